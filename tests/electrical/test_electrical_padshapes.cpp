// Connectivity tests a pad by the copper the fill clears and the Gerber flashes: rounded corners, stadiums and
// ellipses, turned by the pad and by its component. Each fixture puts copper in the gap between a pad's real
// outline and its sharp-cornered box: a pad with a corner is reported touching copper that the board does not
// join to it, and one drawn too small misses copper that does touch it.

#include "connectionmodel.h"
#include "copperfixtures.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"
#include "objectidentity.h"

#include <QtTest>

#include <cmath>
#include <numbers>

using namespace Electrical;
using ComponentLibrary::ComponentInstance;
using ComponentLibrary::FootprintPad;
using ComponentLibrary::PadShape;

namespace {

// 0.01 mm per pixel: 100 pixels a millimetre. The contact tolerance is then 1 pixel.
constexpr double kMmPerPixel = 0.01;
constexpr double kPixelsPerMm = 1.0 / kMmPerPixel;
constexpr double kToleranceMm = 0.01;

// One pad, standing as a footprint pad of a placed component or as a standalone SMD pad.
struct PadCase {
    bool standalone = false;
    PadShape shape = PadShape::RECTANGLE;
    QString standaloneShape; // "ROUNDED_RECT" or "OVAL"
    QSizeF size;             // mm
    double cornerRatio = 0.0;
    double cornerRadiusMm = 0.0; // standalone rounded pad
    double padRotation = 0.0;
    double componentRotation = 0.0;
    bool mirrored = false;
    bool bottom = false;
};

double cornerRadiusMm(const PadCase &c) {
    const double smaller = std::min(c.size.width(), c.size.height());
    if (c.standalone)
        return c.standaloneShape == QLatin1String("OVAL") ? smaller / 2.0 : c.cornerRadiusMm;
    return c.shape == PadShape::OVAL ? smaller / 2.0 : smaller * c.cornerRatio;
}

bool isEllipse(const PadCase &c) {
    return !c.standalone && c.shape == PadShape::ROUND;
}

// Along a pad-local direction n (unit length), the point of the pad's copper that reaches farthest and how far
// it reaches (the support of the shape), and how far the corner of the pad's box reaches along n.
QPointF supportPointMm(const PadCase &c, const QPointF &n) {
    const double a = c.size.width() / 2.0;
    const double b = c.size.height() / 2.0;
    if (isEllipse(c)) {
        const double h = std::sqrt(a * a * n.x() * n.x() + b * b * n.y() * n.y());
        return QPointF(a * a * n.x() / h, b * b * n.y() / h);
    }
    // A rounded rectangle is its inner rectangle grown by the corner radius.
    const double r = cornerRadiusMm(c);
    return QPointF(std::copysign(a - r, n.x()), std::copysign(b - r, n.y())) + n * r;
}

double reachMm(const PadCase &c, const QPointF &n) {
    const QPointF p = supportPointMm(c, n);
    return p.x() * n.x() + p.y() * n.y();
}

double boxCornerReachMm(const PadCase &c, const QPointF &n) {
    return c.size.width() / 2.0 * std::abs(n.x()) + c.size.height() / 2.0 * std::abs(n.y());
}

// The pad's own 45 degree diagonals, in the order the probes take them.
const QPointF kDiagonals[] = {QPointF(std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2),
                              QPointF(-std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2),
                              QPointF(-std::numbers::sqrt2 / 2, -std::numbers::sqrt2 / 2)};

// By symmetry every diagonal leaves the same gap between the copper and the box corner.
double cornerGapMm(const PadCase &c) {
    return boxCornerReachMm(c, kDiagonals[0]) - reachMm(c, kDiagonals[0]);
}

ComponentInstance instanceFor(const PadCase &c, const QString &id, const QPointF &positionMm) {
    FootprintPad pad;
    pad.id = QStringLiteral("1");
    pad.pin_number = QStringLiteral("1");
    pad.shape = c.shape;
    pad.size_mm = c.size;
    pad.roundrect_radius_ratio = c.cornerRatio;
    pad.rotation_degrees = c.padRotation;
    pad.center_mm = QPointF(0.3, -0.2);
    ComponentInstance instance;
    instance.id = id;
    instance.reference_designator = id;
    instance.layer_id = QStringLiteral("top");
    instance.board_side = c.bottom ? ComponentLibrary::BoardSide::BOTTOM : ComponentLibrary::BoardSide::TOP;
    instance.mirrored = c.mirrored;
    instance.rotation_degrees = c.componentRotation;
    // The pad centre lands on the position asked for.
    instance.position_mm = QPointF(0, 0);
    instance.position_mm = positionMm - mapComponentPointToBoard(instance, pad.center_mm);
    instance.definition_snapshot.footprint.pads = {pad};
    return instance;
}

CADPad standalonePad(const PadCase &c, const QString &id, const QPointF &centreMm) {
    const QPointF centre = centreMm * kPixelsPerMm;
    const int w = int(std::lround(c.size.width() * kPixelsPerMm));
    const int h = int(std::lround(c.size.height() * kPixelsPerMm));
    CADPad pad = fixtures::pad(id, QRect(int(centre.x()) - w / 2, int(centre.y()) - h / 2, w, h), c.size.width(),
                               c.size.height());
    pad.shape = c.standaloneShape;
    pad.corner_radius_mm = c.cornerRadiusMm;
    pad.rotation_degrees = c.padRotation;
    return pad;
}

// The record id of the pad placed at `centreMm` under the name `name`.
QString padObjectId(const PadCase &c, const QString &name) {
    return c.standalone ? name : makeComponentPadId(name, QStringLiteral("1"));
}

// A pad-local point (millimetres from the pad's centre, before its rotation) in layer pixels: turned by the pad,
// then placed by its component (side, mirror, rotation, position) or, for a standalone pad, at its centre.
QPointF padPointToLayer(const PadCase &c, const ComponentInstance &instance, const QPointF &centreMm,
                        const QPointF &local) {
    const double t = c.padRotation * std::numbers::pi / 180.0;
    const QPointF turned(local.x() * std::cos(t) - local.y() * std::sin(t),
                         local.x() * std::sin(t) + local.y() * std::cos(t));
    if (c.standalone)
        return (centreMm + turned) * kPixelsPerMm;
    const FootprintPad &pad = instance.definition_snapshot.footprint.pads.first();
    return mapComponentPointToBoard(instance, pad.center_mm + turned) * kPixelsPerMm;
}

QPointF normal(const QPointF &d) {
    return QPointF(-d.y(), d.x());
}

QPoint whole(const QPointF &p) {
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// Copper probes at a pad, each `offsetMm` beyond its real outline along one diagonal (inside it when negative): a
// plain copper area whose straight edge crosses the first diagonal, a trace ending on the second and a VIA on the
// third.
struct Probes {
    CopperArea area;
    CADTrace trace;
    CADVia via;
};

Probes probesAt(const PadCase &c, const QString &name, const QPointF &centreMm, const ComponentInstance &instance,
                double offsetMm) {
    // Where the copper reaches farthest along each diagonal, moved by the offset along it, in layer pixels, and
    // the diagonal's direction there.
    QList<QPointF> at;
    QList<QPointF> direction;
    for (const QPointF &n : kDiagonals) {
        const QPointF support = supportPointMm(c, n);
        const QPointF p = padPointToLayer(c, instance, centreMm, support + n * offsetMm);
        const QPointF q = padPointToLayer(c, instance, centreMm, support + n * (offsetMm + 1.0));
        at.append(p);
        direction.append((q - p) / std::hypot(q.x() - p.x(), q.y() - p.y()));
    }
    Probes probes;
    const QPointF side = normal(direction[0]) * 150.0;
    const QPointF deep = direction[0] * 150.0;
    probes.area =
        makePolygonCopperArea(QStringLiteral("area_") + name, {whole(at[0] - side), whole(at[0] + side),
                                                               whole(at[0] + side + deep), whole(at[0] - side + deep)});
    // A trace 0.02 mm wide: its half width is 1 pixel.
    const QPointF end = at[1] + direction[1];
    probes.trace = fixtures::trace(QStringLiteral("trace_") + name, {end, end + direction[1] * 100.0}, 0.02);
    probes.via = fixtures::via(QStringLiteral("via_") + name, at[2] + direction[2] * 5.0, 5.0);
    return probes;
}

void addShapeRows() {
    QTest::addColumn<PadCase>("pad");
    QTest::addColumn<double>("clearanceMm");
    auto footprint = [](PadShape shape, QSizeF size, double ratio, double padRotation, double componentRotation = 0,
                        bool mirrored = false, bool bottom = false) {
        PadCase c;
        c.shape = shape;
        c.size = size;
        c.cornerRatio = ratio;
        c.padRotation = padRotation;
        c.componentRotation = componentRotation;
        c.mirrored = mirrored;
        c.bottom = bottom;
        return c;
    };
    auto standalone = [](const char *shape, QSizeF size, double radiusMm, double rotation) {
        PadCase c;
        c.standalone = true;
        c.standaloneShape = QLatin1String(shape);
        c.size = size;
        c.cornerRadiusMm = radiusMm;
        c.padRotation = rotation;
        return c;
    };
    // A capacitor pad of a real board: 1.5 x 4 mm, corner ratio 0.333, plane clearance 0.15 mm; the box's corner
    // stands 0.207 mm past the arc.
    QTest::newRow("rounded rectangle 1.5 x 4")
        << footprint(PadShape::ROUNDED_RECTANGLE, QSizeF(1.5, 4), 0.333, 0) << 0.15;
    QTest::newRow("rounded rectangle turned 30 on a component turned 15 and mirrored")
        << footprint(PadShape::ROUNDED_RECTANGLE, QSizeF(2, 1.2), 0.25, 30, 15, true) << 0.06;
    QTest::newRow("rounded rectangle on a bottom component turned 90")
        << footprint(PadShape::ROUNDED_RECTANGLE, QSizeF(1, 2), 0.4, 0, 90, false, true) << 0.08;
    QTest::newRow("oval turned 45") << footprint(PadShape::OVAL, QSizeF(2.4, 1), 0, 45) << 0.1;
    QTest::newRow("round 1 x 1.6 turned 20") << footprint(PadShape::ROUND, QSizeF(1, 1.6), 0, 20, 10) << 0.12;
    QTest::newRow("round 1.2") << footprint(PadShape::ROUND, QSizeF(1.2, 1.2), 0, 0) << 0.12;
    QTest::newRow("standalone rounded pad turned 60") << standalone("ROUNDED_RECT", QSizeF(2, 1), 0.3, 60) << 0.06;
    QTest::newRow("standalone oval turned 120") << standalone("OVAL", QSizeF(1.6, 0.8), 0, 120) << 0.08;
}

// Two pads of one geometry: "A" at (5, 5) mm and "B" at (15, 5) mm.
const QPointF kAt(5, 5);
const QPointF kBt(15, 5);

CADProject boardWithPads(const PadCase &c, QList<ComponentInstance> *instances) {
    ProjectImage layer = fixtures::copperLayer(QStringLiteral("top"), QStringLiteral("TOP"), kMmPerPixel);
    CADProject project;
    if (c.standalone) {
        layer.setPads({standalonePad(c, QStringLiteral("A"), kAt), standalonePad(c, QStringLiteral("B"), kBt)});
        instances->append({ComponentInstance(), ComponentInstance()});
    } else {
        instances->append({instanceFor(c, QStringLiteral("A"), kAt), instanceFor(c, QStringLiteral("B"), kBt)});
        project.setComponentInstances(*instances);
    }
    project.layers() = {layer};
    return project;
}

// The records that name the object, as "KIND other-end".
QStringList recordsOf(const CADProject &project, const QString &objectId) {
    QStringList lines;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.second.objectId == objectId)
            lines.append(connectionKindText(c.kind) + QLatin1Char(' ') + c.first.objectId);
        else if (c.first.objectId == objectId)
            lines.append(connectionKindText(c.kind) + QLatin1Char(' ') + c.second.objectId);
    }
    lines.sort();
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(PadCase)

class PadShapesTest : public QObject {
    Q_OBJECT

private slots:
    void planeKeepsItsClearance_data() { addShapeRows(); }
    void planeKeepsItsClearance();
    void copperAtTheOutline_data() { addShapeRows(); }
    void copperAtTheOutline();
};

// A plane over both pads keeps its clearance around A, which it does not join, and pours over B, which it joins:
// one contact, with B only. The plane's copper does fill the box corner beside A, so a sharp-cornered A would touch.
void PadShapesTest::planeKeepsItsClearance() {
    QFETCH(PadCase, pad);
    QFETCH(double, clearanceMm);
    const double gapMm = cornerGapMm(pad);
    QVERIFY2(clearanceMm + 0.002 > kToleranceMm && clearanceMm + 0.002 + kToleranceMm < gapMm,
             "the clearance must lie between the pad's outline and its box corner");

    QList<ComponentInstance> instances;
    CADProject project = boardWithPads(pad, &instances);
    ProjectImage layer = project.layers().first();
    CopperArea plane =
        fixtures::plane(QStringLiteral("gnd"), QRect(0, 0, 2000, 1000), QStringLiteral("GND"), clearanceMm);
    const QString kind = pad.standalone ? QStringLiteral("pad") : QStringLiteral("footprint");
    plane.overrides.insert(makeContactOverrideKey(kind, padObjectId(pad, QStringLiteral("B"))), ContactMode::Connect);
    layer.setCopperAreas({plane});
    project.layers() = {layer};

    rebuildAll(project);
    const CopperArea &filled = project.layers().first().copperAreas().first();
    QVERIFY2(filled.fill_valid, qPrintable(filled.fill_error));
    // The box corner lies at least the gap away from the copper (along the diagonal already).
    const QPointF corner =
        padPointToLayer(pad, instances.first(), kAt, QPointF(pad.size.width(), pad.size.height()) * (0.999 / 2.0));
    QVERIFY2(filled.fill_path.contains(corner), "the plane must cover the corner of A's box");

    const QString contactKind =
        connectionKindText(pad.standalone ? ConnectionKind::CopperAreaPad : ConnectionKind::CopperAreaComponentPad);
    QCOMPARE(recordsOf(project, padObjectId(pad, QStringLiteral("A"))), QStringList());
    QCOMPARE(recordsOf(project, padObjectId(pad, QStringLiteral("B"))), QStringList(contactKind + " gnd"));
}

// Copper drawn just outside each corner of A's outline touches nothing; the same copper just inside B's outline
// touches B; a full rebuild and the incremental update of the drawing edit agree.
void PadShapesTest::copperAtTheOutline() {
    QFETCH(PadCase, pad);
    QFETCH(double, clearanceMm);
    Q_UNUSED(clearanceMm);
    const double offsetMm = cornerGapMm(pad) / 2.0;
    QVERIFY(offsetMm > 2.0 * kToleranceMm);

    QList<ComponentInstance> instances;
    CADProject project = boardWithPads(pad, &instances);
    rebuildAll(project);
    IncrementalConnectivity engine;
    engine.adopt(project);
    QVERIFY(engine.hasReference());

    const Probes outside = probesAt(pad, QStringLiteral("A"), kAt, instances.at(0), offsetMm);
    const Probes inside = probesAt(pad, QStringLiteral("B"), kBt, instances.at(1), -offsetMm);
    ProjectImage layer = project.layers().first();
    layer.setCopperAreas({outside.area, inside.area});
    layer.setTraces({outside.trace, inside.trace});
    layer.setVias({outside.via, inside.via});
    project.layers() = {layer};
    engine.markLayerDirty(layer.id());

    CADProject rebuilt = project;
    rebuildAll(rebuilt);
    QCOMPARE(engine.update(project), IncrementalConnectivity::Outcome::Updated);
    QCOMPARE(project.electricalConnections(), rebuilt.electricalConnections());

    QStringList expected;
    if (pad.standalone)
        expected = QStringList{connectionKindText(ConnectionKind::CopperAreaPad) + " area_B",
                               connectionKindText(ConnectionKind::TracePad) + " trace_B"};
    else
        expected = QStringList{connectionKindText(ConnectionKind::CopperAreaComponentPad) + " area_B",
                               connectionKindText(ConnectionKind::TraceComponentPad) + " trace_B",
                               connectionKindText(ConnectionKind::ViaComponentPad) + " via_B"};
    for (const CADProject *result : {&rebuilt, &project}) {
        QCOMPARE(recordsOf(*result, padObjectId(pad, QStringLiteral("A"))), QStringList());
        QCOMPARE(recordsOf(*result, padObjectId(pad, QStringLiteral("B"))), expected);
    }
}

QTEST_MAIN(PadShapesTest)
#include "test_electrical_padshapes.moc"
