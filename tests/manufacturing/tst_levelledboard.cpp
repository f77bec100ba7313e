// A hand-held photo stands askew: the real board (KiCad's "video" demo as a project) drawn over a picture turned by
// 1.5 degrees, then levelled with the precise fit's turn of its MASTER picture, comes out as the unturned board:
// every drill hole and copper flash within 5 micrometres, the same board size, no tilt warning. Unlevelled it comes
// out turned, and the package check says so with the angle.

#include "boardlevelling.h"
#include "cadproject.h"
#include "manufacturingdata.h"
#include "objectidentity.h"
#include "packagecheckwarnings.h"
#include "precisefit.h"
#include "realboard.h"

#include <QLineF>
#include <QtTest>

#include <cmath>

using namespace Gerber;

namespace {

constexpr double kTurnDegrees = 1.5;
constexpr double kMicrometres5 = 0.005;

QPoint rounded(const QPointF &p) {
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// Everything drawn on the layer, turned with its picture about the picture's centre.
void turnLayer(ProjectImage &layer, const QTransform &turn, double degrees,
               QList<ComponentLibrary::ComponentInstance> &components) {
    QList<CADTrace> traces = layer.traces();
    for (CADTrace &trace : traces) {
        QList<QPointF> precise;
        for (int i = 0; i < trace.points.size(); ++i)
            precise.append(turn.map(tracePoint(trace, i)));
        trace.precise_points = precise;
        trace.points.clear();
        for (const QPointF &p : precise)
            trace.points.append(rounded(p));
        trace.placement_offset_px = QPointF();
        for (OutlineControl &control : trace.outline_controls)
            control.point = turn.map(control.point);
        for (QPoint &point : trace.corner_control_points)
            point = rounded(turn.map(QPointF(point)));
    }
    layer.setTraces(traces);
    QList<CADPad> pads = layer.pads();
    for (CADPad &pad : pads) {
        const QPointF centre = turn.map(QRectF(pad.rect).center() + finiteOffsetOrZero(pad.placement_offset_px));
        const QRect moved(rounded(centre - QPointF(pad.rect.width(), pad.rect.height()) / 2.0), pad.rect.size());
        pad.placement_offset_px = centre - QRectF(moved).center();
        pad.rect = moved;
        pad.rotation_degrees += degrees;
    }
    layer.setPads(pads);
    QList<CADVia> vias = layer.vias();
    for (CADVia &via : vias) {
        const QPointF centre = turn.map(via.precise_image_center ? *via.precise_image_center : QPointF(via.center));
        via.precise_image_center = centre;
        via.center = rounded(centre);
    }
    layer.setVias(vias);
    QList<MechanicalHole> holes = layer.mechanicalHoles();
    for (MechanicalHole &hole : holes)
        hole.center = turn.map(hole.center);
    layer.setMechanicalHoles(holes);
    QList<CopperArea> areas = layer.copperAreas();
    for (CopperArea &area : areas) {
        for (QPoint &point : area.outline)
            point = rounded(turn.map(QPointF(point) + finiteOffsetOrZero(area.placement_offset_px)));
        area.placement_offset_px = QPointF();
        for (QPointF &point : area.void_points)
            point = turn.map(point);
        area.precise_outline_path = turn.map(area.precise_outline_path);
    }
    layer.setCopperAreas(areas);
    for (ComponentLibrary::ComponentInstance &instance : components) {
        if (instance.layer_id != layer.id())
            continue;
        instance.position_mm = layer.mapPixelToMillimeters(turn.map(layer.mapMillimetersToPixel(instance.position_mm)));
        instance.rotation_degrees += degrees;
    }
}

// The real board drawn over its picture turned by `degrees` (clockwise on the screen) about the picture's centre.
CADProject turnedBoard(const CADProject &board, double degrees) {
    CADProject turned = board;
    QList<ComponentLibrary::ComponentInstance> components = turned.componentInstances();
    for (ProjectImage &layer : turned.layers()) {
        const QPointF centre(layer.imageWidth() / 2.0, layer.imageHeight() / 2.0);
        const QTransform turn = QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform().rotate(degrees) *
                                QTransform::fromTranslate(centre.x(), centre.y());
        turnLayer(layer, turn, degrees, components);
    }
    turned.componentInstances() = components;
    return turned;
}

// Levels the board as the user does: "Fine rotation around a point..." on the MASTER, turned about its centre.
bool levelBoard(CADProject &project, double degrees) {
    QList<ProjectImage> &layers = project.layers();
    const ProjectImage *outline = nullptr;
    for (const ProjectImage &layer : std::as_const(layers)) {
        if (layer.gerberLayerType() == QLatin1String("BOARD_OUTLINE"))
            outline = &layer;
    }
    if (!outline)
        return false;
    const QString masterId = levellingPictureOf(layers, *outline)->id();
    const ProjectImage *master = std::as_const(project).findLayer(masterId);
    PreciseFitSession session;
    session.fittedLayerId = masterId;
    session.movingLayerIds = boardLevellingLayerIds(layers, masterId);
    session.fittedImageSize = QSize(master->imageWidth(), master->imageHeight());
    session.backups = backupPreciseFitLayers(layers, session.movingLayerIds);
    PreciseFitValues values;
    values.angleDegrees = degrees;
    const PreciseFitPreview preview = applyPreciseFitPreview(layers, session, values);
    return preview.ok && preview.objectCount > 0;
}

// The flashes of the copper layers by their stable ids: where each pad and VIA of copper goes.
QHash<QString, QPointF> copperFlashes(const Document &document) {
    QHash<QString, QPointF> flashes;
    for (const Layer &layer : document.layers) {
        if (!layer.fileFunction.startsWith(QLatin1String("Copper,")))
            continue;
        for (const Primitive &primitive : layer.primitives) {
            if (primitive.kind == PrimitiveKind::Flash && !primitive.points.isEmpty())
                flashes.insert(primitive.id, primitive.points.first());
        }
    }
    return flashes;
}

} // namespace

class TestLevelledBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void levelledBoardComesOutAsTheUnturnedOne();
    void unlevelledBoardComesOutTurnedAndIsWarned();

private:
    CADProject m_board;
    std::optional<ManufacturingData> m_straight;
    QTemporaryDir m_dir;
};

void TestLevelledBoard::initTestCase() {
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    QString error;
    QVERIFY2(readRealBoard(m_dir, &m_board, &error), qPrintable(error));
    m_straight = mapProjectToManufacturing(m_board, 1, &error);
    QVERIFY2(m_straight, qPrintable(error));
    QVERIFY(outlineTiltWarnings(m_straight->document).isEmpty());
}

void TestLevelledBoard::levelledBoardComesOutAsTheUnturnedOne() {
    CADProject levelled = turnedBoard(m_board, -kTurnDegrees);
    QVERIFY(levelBoard(levelled, kTurnDegrees));
    QString error;
    const std::optional<ManufacturingData> data = mapProjectToManufacturing(levelled, 1, &error);
    QVERIFY2(data, qPrintable(error));

    QCOMPARE(data->drill.holes.size(), m_straight->drill.holes.size());
    QHash<QString, const DrillHole *> straight;
    for (const DrillHole &hole : m_straight->drill.holes)
        straight.insert(hole.id, &hole);
    double worst = 0.0;
    for (const DrillHole &hole : data->drill.holes) {
        const DrillHole *expected = straight.value(hole.id);
        QVERIFY2(expected, qPrintable(hole.id));
        worst = std::max(worst, QLineF(hole.center, expected->center).length());
        QCOMPARE(hole.diameter, expected->diameter);
    }
    QVERIFY2(worst < kMicrometres5, qPrintable(QString::number(worst)));

    // Pads and VIAs of copper, footprint pads included, stand where they stood.
    const QHash<QString, QPointF> flashes = copperFlashes(data->document);
    const QHash<QString, QPointF> straightFlashes = copperFlashes(m_straight->document);
    QCOMPARE(flashes.size(), straightFlashes.size());
    QVERIFY(flashes.size() > 1000);
    for (auto it = flashes.cbegin(); it != flashes.cend(); ++it)
        QVERIFY2(QLineF(it.value(), straightFlashes.value(it.key())).length() < kMicrometres5, qPrintable(it.key()));

    // The board's size is the outline's, as the report and the job file state it.
    QVERIFY(std::abs(data->boardSize.width() - m_straight->boardSize.width()) < 1e-6);
    QVERIFY(std::abs(data->boardSize.height() - m_straight->boardSize.height()) < 1e-6);
    QVERIFY(outlineTiltWarnings(data->document).isEmpty());
}

void TestLevelledBoard::unlevelledBoardComesOutTurnedAndIsWarned() {
    const CADProject turned = turnedBoard(m_board, -kTurnDegrees);
    QString error;
    const std::optional<ManufacturingData> data = mapProjectToManufacturing(turned, 1, &error);
    QVERIFY2(data, qPrintable(error));
    // The box of the turned board is larger than the board.
    QVERIFY(data->boardSize.width() > m_straight->boardSize.width() + 1.0);
    QVERIFY(data->boardSize.height() > m_straight->boardSize.height() + 1.0);
    const std::optional<double> tilt = outlineTiltDegrees(data->document);
    QVERIFY(tilt);
    QVERIFY2(std::abs(*tilt - kTurnDegrees) < 1e-6, qPrintable(QString::number(*tilt)));
    const QStringList warnings = outlineTiltWarnings(data->document);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QStringLiteral("1.50°")) &&
                 warnings.first().contains(QStringLiteral("«Точный поворот относительно точки...»")),
             qPrintable(warnings.first()));
}

QTEST_GUILESS_MAIN(TestLevelledBoard)
#include "tst_levelledboard.moc"
