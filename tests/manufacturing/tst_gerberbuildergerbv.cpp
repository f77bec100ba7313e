// Generated boards go through the CAD-to-Gerber builder and the writer and are read back by gerbv: each copper
// layer's picture must equal the copper drawn from the CAD objects themselves, and every region written must be one
// simple contour.

#include "builderfixtures.h"
#include "copperrefill.h"
#include "gerberbuilder.h"
#include "gerberlayerchecks.h"
#include "gerberprimitives.h"
#include "gerberwriter.h"
#include "gerbvharness.h"
#include "objectidentity.h"

#include <QPainterPathStroker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace BuilderFixtures;
using namespace Gerber;
using namespace GerbvHarness;

namespace {

constexpr double kPixelsPerMillimetre = 20.0;

// The affine map that BoardCoordinateSystem::toBoardYUp applies, as a transform for whole paths.
QTransform pixelToBoard(const BoardCoordinateSystem &system) {
    const double k = system.calibrationScale / transformScale(system.synchronizedTransform);
    return system.synchronizedTransform * system.directionalCalibration *
           QTransform::fromTranslate(-system.imageOrigin.x(), -system.imageOrigin.y()) * QTransform::fromScale(k, -k) *
           QTransform::fromTranslate(0, system.boardSize.height());
}

QPainterPath polygonPath(const QPolygonF &polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// The copper of one CAD layer of the refilled project, drawn from its objects in board millimetres: areas as they
// pour, traces as round-ended strokes, pads and footprint pads as their placed rectangles or circles, VIAs as
// circles; copper voids cleared from all of it.
QImage expectedCopper(const CADProject &refilled, const ProjectImage &layer, const CoordinateContext &context,
                      const Window &window) {
    const BoardCoordinateSystem system = coordinateSystemForLayer(context, layer.id());
    const QTransform toBoard = pixelToBoard(system);
    QList<QPainterPath> dark;
    for (const CopperArea &area : layer.copperAreas())
        dark.append(toBoard.map(copperAreaPath(area)));
    for (const CADTrace &trace : layer.traces()) {
        QPainterPath line;
        const QPolygonF points = toBoard.map(tracePolygon(trace));
        line.addPolygon(points);
        QPainterPathStroker stroker;
        stroker.setWidth(trace.width_mm);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        dark.append(stroker.createStroke(line));
    }
    for (const CADPad &pad : layer.pads()) {
        const QPointF center = padRectPixels(pad).center();
        const double w = pad.width_mm / system.calibrationScale / 2;
        const double h = pad.height_mm / system.calibrationScale / 2;
        QTransform placed;
        placed.translate(center.x(), center.y());
        placed.rotate(pad.rotation_degrees);
        if (pad.shape.toUpper() == QLatin1String("ROUND")) {
            QPainterPath circle;
            circle.addEllipse(QPointF(), w, w);
            dark.append(toBoard.map(placed.map(circle)));
        } else {
            dark.append(polygonPath(toBoard.map(placed.map(QPolygonF(QRectF(-w, -h, 2 * w, 2 * h))))));
        }
    }
    for (const CADVia &via : layer.vias()) {
        QPointF center = toBoard.map(via.precise_image_center ? *via.precise_image_center : QPointF(via.center));
        if (context.linkCenters.contains(via.inter_layer_link_id))
            center = context.linkCenters.value(via.inter_layer_link_id);
        const double radius = viaCopperDiameterMillimeters(via, layer.millimetersPerPixel()) / 2;
        QPainterPath circle;
        circle.addEllipse(center, radius, radius);
        dark.append(circle);
    }
    for (const ComponentLibrary::ComponentInstance &instance : refilled.componentInstances()) {
        if (instance.layer_id != layer.id())
            continue;
        for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
            QPolygonF corners;
            for (const QPointF &corner : footprintPadBoardPolygon(instance, pad))
                corners.append(toBoard.map(layer.mapMillimetersToPixel(corner)));
            dark.append(polygonPath(corners));
        }
    }

    QImage image(window.pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(boardToImage(window));
    painter.setPen(Qt::NoPen);
    for (const QPainterPath &path : std::as_const(dark))
        painter.fillPath(path, Qt::black);
    for (const CopperArea &area : layer.copperAreas()) {
        if (area.copper_void)
            painter.fillPath(polygonPath(toBoard.map(CopperArea::outlinePolygon(area))), Qt::white);
    }
    return image;
}

// The contours of every region of a written Gerber file, in millionths of a millimetre, closing point dropped.
QList<QList<QPoint>> writtenRegions(const QByteArray &content, bool *ok) {
    static const QRegularExpression coordinate(QStringLiteral("^X(-?\\d+)Y(-?\\d+)D0[12]\\*$"));
    QList<QList<QPoint>> regions;
    QList<QPoint> *current = nullptr;
    *ok = true;
    for (const QString &line : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("G36*")) {
            regions.append(QList<QPoint>());
            current = &regions.last();
        } else if (line == QLatin1String("G37*")) {
            if (current && current->size() > 1 && current->first() == current->last())
                current->removeLast();
            current = nullptr;
        } else if (current) {
            const QRegularExpressionMatch match = coordinate.match(line);
            bool x = false, y = false;
            current->append(QPoint(match.captured(1).toInt(&x), match.captured(2).toInt(&y)));
            *ok = *ok && match.hasMatch() && x && y;
        }
    }
    return regions;
}

__int128 cross(const QPoint &o, const QPoint &a, const QPoint &b) {
    return __int128(a.x() - o.x()) * (b.y() - o.y()) - __int128(a.y() - o.y()) * (b.x() - o.x());
}

int sign(__int128 value) {
    return (value > 0) - (value < 0);
}

// Edges (a, b) and (c, d) cross (each passes from one side of the other to the other) or lie on one line and
// share a stretch of positive length without being the same edge.
bool crossOrOverlap(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d) {
    const int d1 = sign(cross(a, b, c)), d2 = sign(cross(a, b, d));
    const int d3 = sign(cross(c, d, a)), d4 = sign(cross(c, d, b));
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    if (d1 != 0 || d2 != 0)
        return false;
    if ((a == c && b == d) || (a == d && b == c))
        return false;
    // Collinear: project onto the longer axis and compare the open intervals.
    const bool alongX = std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y());
    const auto at = [alongX](const QPoint &p) { return qint64(alongX ? p.x() : p.y()); };
    const qint64 lo = std::max(std::min(at(a), at(b)), std::min(at(c), at(d)));
    const qint64 hi = std::min(std::max(at(a), at(b)), std::max(at(c), at(d)));
    return hi > lo;
}

// The first pair of edges of the contour that cross or partly overlap, as "i/j"; empty when the contour is simple
// (touching at a vertex is allowed).
QString badEdgePair(const QList<QPoint> &contour) {
    const qsizetype n = contour.size();
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = i + 1; j < n; ++j) {
            if (crossOrOverlap(contour.at(i), contour.at((i + 1) % n), contour.at(j), contour.at((j + 1) % n)))
                return QStringLiteral("%1/%2").arg(i).arg(j);
        }
    }
    return QString();
}

CADProject withLayers(const QList<ProjectImage> &copper) {
    CADProject project;
    project.setName(QStringLiteral("gerbv board"));
    project.layers() = {outlineLayer(400, 300)};
    project.layers() += copper;
    return project;
}

ComponentLibrary::FootprintPad footprintPad(const QString &id, const QPointF &centerMm, const QSizeF &sizeMm,
                                            double rotation = 0.0) {
    ComponentLibrary::FootprintPad pad;
    pad.id = id;
    pad.pin_number = id;
    pad.center_mm = centerMm;
    pad.size_mm = sizeMm;
    pad.rotation_degrees = rotation;
    return pad;
}

ComponentLibrary::ComponentInstance component(const QString &id, const QString &layerId, const QPointF &positionMm,
                                              double rotation, bool bottom,
                                              const QList<ComponentLibrary::FootprintPad> &pads) {
    ComponentLibrary::ComponentInstance instance;
    instance.id = id;
    instance.reference_designator = QStringLiteral("U1");
    instance.layer_id = layerId;
    instance.board_side = bottom ? ComponentLibrary::BoardSide::BOTTOM : ComponentLibrary::BoardSide::TOP;
    instance.position_mm = positionMm;
    instance.rotation_degrees = rotation;
    instance.definition_snapshot.footprint.pads = pads;
    return instance;
}

CADPad rotatedPad(const QString &id, const QPointF &center, double w, double h, double rotation,
                  const QString &shape = QStringLiteral("RECT")) {
    CADPad pad = fixtures::pad(id, QRect(int(center.x()) - 5, int(center.y()) - 5, 10, 10), w, h);
    pad.rotation_degrees = rotation;
    pad.shape = shape;
    return pad;
}

// Top: a plane by explicit rules (net GND, contact rules) holding two islands of plain copper 0.8 mm apart and
// crossed by a trace of no net, so the fill cuts one clearance around both islands (a piece with two holes) and a
// ring around the trace.
CADProject islandBoard() {
    ProjectImage top = copperLayer(QStringLiteral("top"), QStringLiteral("TOP"));
    top.setCopperAreas({fixtures::plane(QStringLiteral("pour"), QRect(20, 20, 300, 220), QStringLiteral("GND"), 0.5),
                        makeRectangleCopperArea(QStringLiteral("island"), QPoint(100, 80), QPoint(160, 140)),
                        makePolygonCopperArea(QStringLiteral("island2"),
                                              {QPoint(168, 70), QPoint(200, 90), QPoint(190, 150), QPoint(170, 130)})});
    top.setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(220, 60), QPointF(280, 200)}, 0.4)});
    return withLayers({top, copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"))});
}

// An inner legacy GND plane: one through VIA makes contact with it, two pass it and leave antipads.
CADProject planeBoard() {
    QList<ProjectImage> copper{copperLayer(QStringLiteral("top"), QStringLiteral("TOP")),
                               copperLayer(QStringLiteral("inner"), QStringLiteral("INNER")),
                               copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"))};
    copper[1].setGerberLayerIndex(1);
    CopperArea plane = makeRectangleCopperArea(QStringLiteral("gnd"), QPoint(20, 20), QPoint(380, 280));
    plane.ground_plane = true;
    plane.ground_clearance_mm = 0.4;
    copper[1].setCopperAreas({plane});
    using fixtures::recipe;
    const auto stack = [](int innerMode) {
        return QList<ThroughViaStackLayer>{recipe("top", ThroughViaStackLayer::Contact),
                                           recipe("inner", innerMode, 0.8),
                                           recipe("bottom", ThroughViaStackLayer::Contact)};
    };
    QList<ViaLinking::Link> links{
        fixtures::throughVia(copper, QStringLiteral("a"), QPointF(100, 100), 0.3, stack(ThroughViaStackLayer::Contact)),
        fixtures::throughVia(copper, QStringLiteral("b"), QPointF(200, 150), 0.3, stack(ThroughViaStackLayer::Passage)),
        fixtures::throughVia(copper, QStringLiteral("c"), QPointF(300, 200), 0.5,
                             stack(ThroughViaStackLayer::Passage))};
    copper[0].setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(100, 100), QPointF(200, 150)}, 0.3)});
    CADProject project = withLayers(copper);
    project.setViaLinks(links);
    return project;
}

// Plain copper, pads, a trace and a placed footprint on top, with a copper void over part of each.
CADProject voidBoard() {
    ProjectImage top = copperLayer(QStringLiteral("top"), QStringLiteral("TOP"));
    top.setCopperAreas({makeRectangleCopperArea(QStringLiteral("area"), QPoint(20, 20), QPoint(180, 140)),
                        fixtures::copperVoid(QStringLiteral("void"), {QPointF(150, 100), QPointF(260, 100),
                                                                      QPointF(260, 200), QPointF(150, 200)})});
    top.setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(200, 60), QPointF(200, 260)}, 0.5)});
    top.setPads({rotatedPad(QStringLiteral("p1"), QPointF(240, 180), 2.0, 1.0, 0)});
    CADProject project = withLayers({top, copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"))});
    project.componentInstances().append(
        component(QStringLiteral("u1"), QStringLiteral("top"), QPointF(22, 18), 0.0, false,
                  {footprintPad(QStringLiteral("1"), QPointF(-1.5, 0), QSizeF(1.2, 2.0)),
                   footprintPad(QStringLiteral("2"), QPointF(1.5, 0), QSizeF(1.2, 2.0))}));
    return project;
}

// The bottom layer is drawn on a photo taken from below: its pixels are mirrored against the board. Rotated
// rectangular and round pads, a trace and a turned footprint on it. No rounded rectangles or turned obrounds: gerbv
// misdraws those two macros (see the writer's own gerbv test).
CADProject mirroredBoard() {
    ProjectImage bottom = copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"));
    bottom.setSynchronizationTransform(QTransform(-1, 0, 0, 1, 400, 0));
    bottom.setPads({rotatedPad(QStringLiteral("p30"), QPointF(80, 80), 3.0, 1.2, 30),
                    rotatedPad(QStringLiteral("p-60"), QPointF(160, 80), 3.0, 1.2, -60),
                    rotatedPad(QStringLiteral("p90"), QPointF(240, 80), 3.0, 1.2, 90),
                    rotatedPad(QStringLiteral("round"), QPointF(320, 80), 2.0, 2.0, 45, QStringLiteral("ROUND"))});
    bottom.setTraces(
        {fixtures::trace(QStringLiteral("t1"), {QPointF(60, 250), QPointF(150, 160), QPointF(340, 160)}, 0.6)});
    CADProject project = withLayers({copperLayer(QStringLiteral("top"), QStringLiteral("TOP")), bottom});
    project.componentInstances().append(
        component(QStringLiteral("u1"), QStringLiteral("bottom"), QPointF(25, 20), 25.0, true,
                  {footprintPad(QStringLiteral("1"), QPointF(-2, 0), QSizeF(1.0, 2.5), 10),
                   footprintPad(QStringLiteral("2"), QPointF(2, 0), QSizeF(1.0, 2.5))}));
    return project;
}

} // namespace

Q_DECLARE_METATYPE(CADProject)

class TestGerberBuilderGerbv : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void copperAsDrawn_data();
    void copperAsDrawn();
    void clearanceKeepsTheIsland();

private:
    // Writes the layer, has gerbv read and draw it, and checks the file for simple regions.
    QImage readBack(const Document &document, const Layer &layer, const Window &window);

    QString m_gerbv;
    QTemporaryDir m_dir;
};

void TestGerberBuilderGerbv::initTestCase() {
    m_gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
    if (m_gerbv.isEmpty())
        QSKIP(
            "gerbv is not on PATH: the independent Gerber reader check cannot run (install the Debian package gerbv)");
    QVERIFY(m_dir.isValid());
}

QImage TestGerberBuilderGerbv::readBack(const Document &document, const Layer &layer, const Window &window) {
    PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    QString error;
    const EncodedGerberFile encoded = writeGerberX2(document, layer, options, &error);
    if (!encoded.ok) {
        QTest::qFail(qPrintable(QStringLiteral("the writer refused the layer: ") + error), __FILE__, __LINE__);
        return QImage();
    }
    bool parsed = false;
    const QList<QList<QPoint>> regions = writtenRegions(encoded.content, &parsed);
    if (!parsed)
        QTest::qFail("a region line could not be read", __FILE__, __LINE__);
    for (qsizetype r = 0; r < regions.size(); ++r) {
        const QString bad = badEdgePair(regions.at(r));
        if (!bad.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("region %1 of %2 has crossing or overlapping edges %3")
                                        .arg(r)
                                        .arg(encoded.fileName, bad)),
                         __FILE__, __LINE__);
            return QImage();
        }
    }
    const QString path = m_dir.filePath(layer.id + QStringLiteral(".gbr"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QImage();
    file.write(encoded.content);
    file.close();
    const GerbvRun run = runGerbv(m_gerbv, path, window, path + QStringLiteral(".png"));
    if (!run.started || !run.unexpectedLines.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("gerbv: ") + run.unexpectedLines.join(QLatin1Char('\n'))), __FILE__,
                     __LINE__);
        return QImage();
    }
    return run.image;
}

void TestGerberBuilderGerbv::copperAsDrawn_data() {
    QTest::addColumn<CADProject>("project");
    QTest::newRow("clearance around an island") << islandBoard();
    QTest::newRow("GND plane with antipads") << planeBoard();
    QTest::newRow("voids after footprint pads") << voidBoard();
    QTest::newRow("rotated pads on a mirrored layer") << mirroredBoard();
}

void TestGerberBuilderGerbv::copperAsDrawn() {
    QFETCH(CADProject, project);
    const CoordinateContext context = *mappingContext(project);
    QString error;
    const std::optional<MappedDocument> mapped = buildGerberDocument(project, context, &error);
    QVERIFY2(mapped, qPrintable(error));
    QVERIFY2(validateManufacturingSet(mapped->document, &error), qPrintable(error));

    CADProject refilled = project;
    QCOMPARE(refillCopperAreas(refilled.layers(), refilled.viaLinks(), &refilled.componentInstances(), true),
             QString());
    const Window window = windowAround(QRectF(0, 0, 40, 30), kPixelsPerMillimetre);
    for (const ProjectImage &layer : refilled.layers()) {
        if (layer.gerberLayerType() != QLatin1String("COPPER"))
            continue;
        const Layer *gerber = findGerberLayerById(mapped->document, QStringLiteral("gerber_layer_") + layer.id());
        QVERIFY(gerber);
        // gerbv takes a file without apertures for an old RS-274D file and says so; there is nothing to draw.
        if (gerber->primitives.isEmpty())
            continue;
        const QImage actual = readBack(mapped->document, *gerber, window);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(actual.size(), window.pixels);
        const QImage expected = expectedCopper(refilled, layer, context, window);
        QPoint first;
        const int differences = interiorDifferences(actual, expected, &first);
        if (differences != 0) {
            actual.save(m_dir.filePath(layer.id() + QStringLiteral(".actual.png")));
            expected.save(m_dir.filePath(layer.id() + QStringLiteral(".expected.png")));
            m_dir.setAutoRemove(false);
        }
        QVERIFY2(differences == 0, qPrintable(QStringLiteral("%1: %2 pixels differ, first at (%3, %4); pictures in %5")
                                                  .arg(layer.id())
                                                  .arg(differences)
                                                  .arg(first.x())
                                                  .arg(first.y())
                                                  .arg(m_dir.path())));
    }
}

void TestGerberBuilderGerbv::clearanceKeepsTheIsland() {
    // The ring of clearance around the island is written as several simple regions, none of which covers the
    // island, and gerbv draws the island's copper.
    const CADProject project = islandBoard();
    const CoordinateContext context = *mappingContext(project);
    QString error;
    const std::optional<MappedDocument> mapped = buildGerberDocument(project, context, &error);
    QVERIFY2(mapped, qPrintable(error));
    const Layer *top = findGerberLayerById(mapped->document, QStringLiteral("gerber_layer_top"));
    const QPointF island(13, 30 - 11); // the island's centre, 130 x 110 px
    int clearances = 0;
    for (const Primitive &primitive : top->primitives) {
        if (primitive.attributes.value(QStringLiteral("ObjectType")) != QLatin1String("COPPER_CLEARANCE"))
            continue;
        ++clearances;
        QVERIFY(!QPolygonF(primitive.points).containsPoint(island, Qt::OddEvenFill));
        QVERIFY(!QPolygonF(primitive.points).containsPoint(island, Qt::WindingFill));
    }
    QVERIFY2(clearances >= 3, qPrintable(QString::number(clearances))); // the trace's ring and the island's halves
    const Window window = windowAround(QRectF(0, 0, 40, 30), kPixelsPerMillimetre);
    const QImage actual = readBack(mapped->document, *top, window);
    QVERIFY(!actual.isNull());
    const QPoint pixel = boardToImage(window).map(island).toPoint();
    QVERIFY(isDark(actual, pixel.x(), pixel.y()));
    const QPoint ring = boardToImage(window).map(QPointF(9.7, 19)).toPoint(); // 0.3 mm left of the island
    QVERIFY(!isDark(actual, ring.x(), ring.y()));
}

QTEST_MAIN(TestGerberBuilderGerbv)
#include "tst_gerberbuildergerbv.moc"
