/*
 * Checks that copper hit testing through a LayerSpatialIndex gives exactly the answers of the
 * plain scans in the literal namespace, and pins down the picking rules with small hand-made
 * layers. Helpers build layers, components and probe points; each query then runs once with an
 * index and once without, and snapDifference reports a mismatch. Two tests keep one index alive
 * while the layer changes underneath it, since stale answers only show up when an index is reused.
 * The remaining tests state expected kinds, ids, positions or picks directly.
 */
#include "cadlayereditor.h"
#include "generatedboard.h"
#include "hittesting.h"
#include "literalhittests.h"
#include "smdpadtool.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

namespace {

ProjectImage cadLayer(const QString &type = QStringLiteral("COPPER")) {
    ProjectImage layer;
    layer.setId(QStringLiteral("layer_a"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(type);
    return layer;
}

// The exact centre goes into precise_image_center while center gets the rounded one, so the two
// can differ: x = 50.5 is stored as 51 in center. Tests that depend on half pixels therefore rely
// on the precise value.
CADVia via(const QString &id, const QPointF &centre, double radius) {
    CADVia v;
    v.id = id;
    v.center = QPoint(int(std::lround(centre.x())), int(std::lround(centre.y())));
    v.precise_image_center = centre;
    v.radius_px = radius;
    return v;
}

CADTrace trace(const QString &id, const QList<QPoint> &points, double widthMillimeters = 0.25) {
    CADTrace t;
    t.id = id;
    t.points = points;
    t.width_mm = widthMillimeters;
    return t;
}

CADPad pad(const QString &id, const QRect &rect) {
    CADPad p;
    p.id = id;
    p.rect = rect;
    return p;
}

// Footprints placed on the layer at random, for the component-pad step.
QList<ComponentLibrary::ComponentInstance> placedComponents(const ProjectImage &layer, fixtures::BoardRandom &random,
                                                            int count) {
    QList<ComponentLibrary::ComponentInstance> instances;
    for (int i = 0; i < count; ++i) {
        ComponentLibrary::ComponentInstance instance;
        instance.id = QStringLiteral("instance_%1").arg(i);
        // Every seventh instance, starting with the first, names another layer. With the count of
        // 7 used here, instance 0 is foreign and instances 1 to 6 belong to the layer, so both
        // sides of the layer check occur.
        instance.layer_id = i % 7 == 0 ? QStringLiteral("elsewhere") : layer.id();
        instance.position_mm = layer.mapPixelToMillimeters(QPointF(random.uniform(0, 1200), random.uniform(0, 1200)));
        // Mostly right-angle rotations, with 17 degrees added now and then so that some pad
        // outlines are not parallel to the axes.
        instance.rotation_degrees = random.below(4) * 90.0 + (random.chance(0.2) ? 17.0 : 0.0);
        instance.mirrored = random.chance(0.3);
        for (int p = 0; p < 4; ++p) {
            ComponentLibrary::FootprintPad pad;
            pad.id = QStringLiteral("pad_%1").arg(p);
            pad.center_mm = QPointF(p * 1.27, (p % 2) * 0.8);
            pad.size_mm = QSizeF(0.6, 0.9);
            instance.definition_snapshot.footprint.pads.append(pad);
        }
        instances.append(instance);
    }
    return instances;
}

// Points that make ties likely: object centres, midpoints between neighbouring VIAs, trace vertices, and random
// points.
QList<QPointF> probePoints(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
                           fixtures::BoardRandom &random, int count) {
    // Just outside a box: on its edge, pushed outwards by up to 30 pixels.
    auto outside = [&random](const QRectF &box) {
        const double angle = random.uniform(0, 2.0 * M_PI);
        const QPointF direction(std::cos(angle), std::sin(angle));
        // The reach starts at half the longer side, and the clamp then holds each axis to half its
        // own side plus 30. For a box 40 wide and 4 high probed straight along y, the reach is 20
        // to 50, but y stops at 2 + 30 = 32. Without the clamp, probes of long thin boxes would
        // land too far off to test their edges.
        const double reach = std::max(box.width(), box.height()) / 2.0 + random.uniform(0, 30);
        return box.center() +
               QPointF(std::clamp(direction.x() * reach, -box.width() / 2.0 - 30, box.width() / 2.0 + 30),
                       std::clamp(direction.y() * reach, -box.height() / 2.0 - 30, box.height() / 2.0 + 30));
    };
    QList<QPointF> points;
    const QList<CADVia> &vias = layer.vias();
    const QList<CADTrace> &traces = layer.traces();
    const QList<CADPad> &pads = layer.pads();
    // The loop counts points, not draws, because a trace without points adds nothing in its case.
    // The VIA, trace, pad and instance lists must not be empty, as each is indexed with a random
    // position.
    while (points.size() < count) {
        switch (random.below(8)) {
        case 0: {
            const CADVia &v = vias.at(random.below(int(vias.size())));
            points.append(v.precise_image_center.value_or(QPointF(v.center)) +
                          QPointF(random.uniform(-12, 12), random.uniform(-12, 12)));
            break;
        }
        case 1: {
            // Both VIAs are drawn independently, so they may be far apart or even the same one, in
            // which case the midpoint is simply its centre. A true midpoint is equally far from
            // both centres, which is where the order of candidates decides.
            const CADVia &a = vias.at(random.below(int(vias.size())));
            const CADVia &b = vias.at(random.below(int(vias.size())));
            points.append((a.precise_image_center.value_or(QPointF(a.center)) +
                           b.precise_image_center.value_or(QPointF(b.center))) /
                          2.0);
            break;
        }
        case 2: {
            const CADTrace &t = traces.at(random.below(int(traces.size())));
            if (!t.points.isEmpty())
                points.append(tracePoint(t, random.below(int(t.points.size()))));
            break;
        }
        case 3:
            points.append(QRectF(pads.at(random.below(int(pads.size()))).rect).center() +
                          QPointF(random.uniform(-20, 20), random.uniform(-20, 20)));
            break;
        case 4:
            points.append(outside(padBoundingRect(layer, pads.at(random.below(int(pads.size()))))));
            break;
        case 5: {
            const ComponentLibrary::ComponentInstance &instance = instances.at(random.below(int(instances.size())));
            // The bound 4 matches the four pads that placedComponents gives each footprint; change
            // both together.
            const ComponentLibrary::FootprintPad &pad = instance.definition_snapshot.footprint.pads.at(random.below(4));
            // The pad outline is defined in millimetres, so its corners are mapped to pixels one
            // by one. A rotated or stretched pad is no longer an upright rectangle, hence the
            // bounding box of the mapped polygon.
            QPolygonF polygon;
            for (const QPointF &corner : footprintPadBoardPolygon(instance, pad))
                polygon.append(layer.mapMillimetersToPixel(corner));
            points.append(outside(polygon.boundingRect()));
            break;
        }
        default:
            // Takes the draws not handled above, and reaches 20 px past each side of a 1200 px
            // board so that points off the board are queried too.
            points.append(QPointF(random.uniform(-20, 1220), random.uniform(-20, 1220)));
            break;
        }
    }
    return points;
}

// Empty when both results are the same to the bit; otherwise what differs.
QString snapDifference(const CopperSnapResult &indexed, const CopperSnapResult &plain, const QPointF &point) {
    // Coordinates are compared one at a time with ==, because QPointF's own comparison is fuzzy
    // and would hide small deviations. The message prints 17 significant digits, enough to tell
    // any two different doubles apart.
    if (indexed.kind == plain.kind && indexed.objectId == plain.objectId && indexed.point.x() == plain.point.x() &&
        indexed.point.y() == plain.point.y() && indexed.distance == plain.distance)
        return QString();
    auto text = [](const CopperSnapResult &r) {
        return QStringLiteral("kind %1 id '%2' point (%3, %4) distance %5")
            .arg(r.kind)
            .arg(r.objectId)
            .arg(r.point.x(), 0, 'g', 17)
            .arg(r.point.y(), 0, 'g', 17)
            .arg(r.distance, 0, 'g', 17);
    };
    return QStringLiteral("at (%1, %2): indexed %3, plain %4")
        .arg(point.x(), 0, 'g', 17)
        .arg(point.y(), 0, 'g', 17)
        .arg(text(indexed), text(plain));
}

} // namespace

// Qt Test runs a slot ending in _data before the test of the same name and then calls that test
// once per row. Column names and types there must match the QFETCH calls in the test.
class HitTestingTest : public QObject {
    Q_OBJECT

private slots:
    void indexedQueriesMatchPlainScans_data();
    void indexedQueriesMatchPlainScans();
    void indexFollowsEveryChange();
    void indexFollowsTraceEditsExactly();
    void snapRules_data();
    void snapRules();
    void gridSnapping_data();
    void gridSnapping();
    void vertexAndCornerPicks();
    void padContainsPointGrowsByTolerance();
};

void HitTestingTest::indexedQueriesMatchPlainScans_data() {
    QTest::addColumn<int>("layerIndex");
    QTest::addColumn<bool>("oddities");
    QTest::addColumn<bool>("stretched");
    QTest::newRow("plain layer") << 0 << false << false;
    QTest::newRow("directional calibration") << 1 << false << false;
    QTest::newRow("strongly stretched calibration") << 1 << false << true;
    QTest::newRow("odd records") << 0 << true << false;
}

// Compares index and plain scan on a dense generated board, for copper snapping, trace vertices
// and the editor's VIA snap. One index serves all the points, so answers from an already filled
// index are covered as well.
void HitTestingTest::indexedQueriesMatchPlainScans() {
    QFETCH(int, layerIndex);
    QFETCH(bool, oddities);
    QFETCH(bool, stretched);
    fixtures::BoardRecipe recipe;
    recipe.layers = 2;
    recipe.traceSegments = 4000;
    recipe.vias = 1200;
    recipe.pads = 40;
    recipe.sizePx = 1200.0;
    recipe.oddities = oddities;
    const CADProject board = fixtures::generateBoard(recipe);
    ProjectImage layer = board.layers().at(layerIndex);
    if (stretched)
        QVERIFY(layer.setDirectionalCalibration(layer.directionalCalibrationBase(),
                                                QTransform(0.55, 0.1, -0.05, 1.4, 0, 0)));
    fixtures::BoardRandom random(99 + layerIndex);
    // Two VIAs on one centre, so that the later one must lose the tie.
    QList<CADVia> vias = layer.vias();
    // The twin copies centre and radius of VIA 7 and is appended, which gives it the higher list
    // position. The dereference needs VIA 7 to have a precise centre.
    vias.append(via(QStringLiteral("via_twin"), *vias.at(7).precise_image_center, vias.at(7).radius_px));
    layer.setVias(vias);
    const QList<ComponentLibrary::ComponentInstance> instances = placedComponents(layer, random, 7);

    LayerSpatialIndex index;
    const QList<QPointF> points = probePoints(layer, instances, random, 1500);
    static const double tolerances[] = {0.0, 0.5, 3.0, 10.0, 40.0};
    int found[kCopperSnapKindCount] = {};
    for (int i = 0; i < points.size(); ++i) {
        const QPointF p = points.at(i);
        CopperSnapOptions options;
        // Tolerance, grid and excluded trace follow i modulo 5, 3 and 4. These share no factor, so
        // each combination returns every 60 points, 25 times over the 1500. The component list
        // follows the same modulo 5 as the tolerance, so the null list goes with tolerance 40.
        options.tolerance = tolerances[i % 5];
        options.gridSnapping = i % 3 == 0;
        options.gridSpacing = 7.5;
        options.gridOrigin = QPointF(3, -2);
        options.gridTransform = QTransform().rotate(10);
        if (i % 4 == 0)
            options.excludedTraceId = layer.traces().at(random.below(int(layer.traces().size()))).id;
        const QList<ComponentLibrary::ComponentInstance> *components = i % 5 == 4 ? nullptr : &instances;
        const CopperSnapResult indexed = findCopperObjectAt(layer, components, p, options, index);
        const QString difference =
            snapDifference(indexed, literal::findCopperObjectAt(layer, components, p, options), p);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        ++found[indexed.kind];

        // Shifted by two places so that the vertex query uses another tolerance than the snap at
        // the same point: for i = 0 the snap has 0.0 and the vertex pick 3.0.
        const double tolerance = tolerances[(i + 2) % 5];
        QCOMPARE(findTraceVertexAt(layer, p, tolerance, index), literal::findTraceVertexAt(layer, p, tolerance));
    }
    // Every kind of result was met, so that the comparison covered each step.
    for (int kind = CopperSnapNone; kind < kCopperSnapKindCount; ++kind)
        QVERIFY2(found[kind] > 10, qPrintable(QStringLiteral("kind %1 found %2 times").arg(kind).arg(found[kind])));

    // The editor's VIA snap reads the same index.
    CADProject project;
    // The layer is appended before any address is taken, because growing the list later could move
    // its records and leave the editor's active layer pointer dangling. The project is declared
    // before the editor and so outlives it.
    project.layers().append(layer);
    CADLayerEditor editor;
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setActiveLayer(&project.layers()[0]);
    for (int i = 0; i < 800; ++i) {
        const QPointF p = points.at(i);
        const double t = tolerances[i % 5];
        const QPointF indexed = editor.snapToViaCenter(p, t);
        const QPointF plain = literal::snapToViaCenter(layer, p, t);
        QVERIFY(indexed.x() == plain.x() && indexed.y() == plain.y());
    }
}

// Walks one layer through editor edits, undo, redo, direct setters and a calibration change,
// querying the same probe point after each. A step that failed to refresh the editor's index would
// repeat the previous answer.
void HitTestingTest::indexFollowsEveryChange() {
    CADProject project;
    ProjectImage layer = cadLayer();
    layer.setCalibrationPixels(10.0);
    layer.setCalibrationMillimeters(1.0);
    project.layers().append(layer);
    CADLayerEditor editor;
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setActiveLayer(&project.layers()[0]);
    // Refers to the very record the editor works on, so the setters called on it below change the
    // layer without going through the editor.
    ProjectImage &active = project.layers()[0];
    const QPointF probe(50, 50);
    // The values follow the declaration order of the fields. The grid is off, so a miss is
    // reported as none and not as a grid crossing.
    const CopperSnapOptions options{2.0, false, 0.0, QPointF(), QString(), QTransform()};
    // A failing check returns from the lambda only, so the steps after it still run.
    auto check = [&](int expectedKind) {
        const CopperSnapResult result = findCopperObjectAt(active, nullptr, probe, options, editor.spatialIndex());
        const QString difference =
            snapDifference(result, literal::findCopperObjectAt(active, nullptr, probe, options), probe);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(int(result.kind), expectedKind);
    };
    check(CopperSnapNone);

    // An edit through the editor.
    editor.setTool(PCBDrawingToolVia);
    QVERIFY(editor.placeVia(QPointF(51, 50), 0.0));
    check(CopperSnapVia);
    // Undo and redo.
    QVERIFY(editor.undo());
    check(CopperSnapNone);
    QVERIFY(editor.redo());
    check(CopperSnapVia);
    // A setter called by other code, with a list of the same size.
    active.setVias({via(QStringLiteral("moved"), QPointF(200, 200), 3.0)});
    check(CopperSnapNone);
    // The trace runs 10 px from the probe. At 0.1 mm per pixel its 0.25 mm are 2.5 px, so it
    // reaches 1.25 px plus the tolerance of 2, or 3.25 px, and misses.
    active.setTraces({trace(QStringLiteral("t"), {QPoint(0, 60), QPoint(100, 60)})});
    check(CopperSnapNone);
    // A new calibration widens the trace (0.25 mm at 0.01 mm per pixel) without touching the list.
    active.setCalibrationMillimeters(0.1);
    // The trace is now 25 px wide. Its half width of 12.5 px covers the 10 px gap to the probe.
    check(CopperSnapTrace);
    // The pad ends about 1 px short of the probe on both axes, within the tolerance of 2. The
    // trace still covers the probe, but the pad takes precedence.
    active.setPads({pad(QStringLiteral("p"), QRect(45, 45, 4, 4))});
    check(CopperSnapPad);

    // Another layer record in the same storage, as after the layer list was replaced: the index of the old record
    // must not answer for the new one.
    std::optional<ProjectImage> slot(active);
    LayerSpatialIndex index;
    QCOMPARE(findCopperObjectAt(*slot, nullptr, probe, options, index).kind, CopperSnapPad);
    // An optional holds its value inside itself, so emplace builds the new layer at the old
    // address. Both layers also carry the id layer_a, so neither address nor id tells them apart;
    // an index relying on those would still answer with the pad.
    slot.reset();
    ProjectImage other = cadLayer();
    other.setVias({via(QStringLiteral("v2"), QPointF(50.5, 50), 1.0)});
    slot.emplace(other);
    const CopperSnapResult replaced = findCopperObjectAt(*slot, nullptr, probe, options, index);
    QCOMPARE(replaced.kind, CopperSnapVia);
    QCOMPARE(replaced.objectId, QStringLiteral("v2"));
}

void HitTestingTest::indexFollowsTraceEditsExactly() {
    // Trace edits patch the index in place up to a point and rebuild it past that point; either way every
    // answer stays that of the plain scan.
    fixtures::BoardRecipe recipe;
    recipe.layers = 1;
    recipe.traceSegments = 3000;
    recipe.vias = 200;
    recipe.pads = 4;
    recipe.sizePx = 1200.0;
    ProjectImage layer = fixtures::generateBoard(recipe).layers().first();
    fixtures::BoardRandom random(31);
    // Kept through all rounds, so an error in one in-place patch would carry over into the later
    // ones.
    LayerSpatialIndex index;
    CopperSnapOptions options;
    options.tolerance = 4.0;
    for (int round = 0; round < 40; ++round) {
        QList<CADTrace> traces = layer.traces();
        // Rounds 9, 19, 29 and 39 make 100 edits in one go, the others one to three, so that small
        // and large changes both reach the index.
        const int edits = round % 10 == 9 ? 100 : 1 + random.below(3);
        for (int e = 0; e < edits; ++e) {
            const int t = random.below(int(traces.size()));
            switch (random.below(6)) {
            case 0: // a vertex drag
                traces[t].points[0] += QPoint(random.below(60) - 30, random.below(60) - 30);
                // Precise points left over from before the drag would contradict the moved vertex.
                traces[t].precise_points.clear();
                break;
            case 1: // a trace drawn further
                traces[t].points.append(traces[t].points.last() + QPoint(random.below(80), random.below(80)));
                break;
            case 2:
                // An infinite width gives the trace no finite extent, a case the index must still
                // answer like the scan.
                traces[t].width_mm = random.chance(0.2) ? HUGE_VAL : random.uniform(0.1, 3.0);
                break;
            case 3:
                traces[t].placement_offset_px = QPointF(random.uniform(-3, 3), random.uniform(-3, 3));
                break;
            case 4: { // a new trace
                // The copy lies exactly on its source, and appending leaves the positions of the
                // existing traces unchanged.
                CADTrace added = traces.at(t);
                added.id = QStringLiteral("added_%1_%2").arg(round).arg(e);
                added.width_mm = 0.2;
                traces.append(added);
                break;
            }
            default:
                // Removal shifts every later trace down by one, and vertex picks report trace
                // positions, so the index has to follow even for traces that were not edited. The
                // comment change is the opposite case: a new list with the same geometry.
                if (random.chance(0.3))
                    traces.removeAt(t);
                else
                    traces[t].comment = QStringLiteral("no change to the geometry");
                break;
            }
        }
        layer.setTraces(traces);
        for (int i = 0; i < 80; ++i) {
            // Odd passes probe anywhere; even ones stay within 8 px per axis of a trace's first
            // vertex, the one the drag edit moves.
            const QPointF p = i % 2 ? QPointF(random.uniform(0, 1200), random.uniform(0, 1200))
                                    : tracePoint(traces.at(random.below(int(traces.size()))), 0) +
                                          QPointF(random.uniform(-8, 8), random.uniform(-8, 8));
            const QString difference = snapDifference(findCopperObjectAt(layer, nullptr, p, options, index),
                                                      literal::findCopperObjectAt(layer, nullptr, p, options), p);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            QCOMPARE(findTraceVertexAt(layer, p, 3.0, index), literal::findTraceVertexAt(layer, p, 3.0));
        }
    }
}

void HitTestingTest::snapRules_data() {
    QTest::addColumn<QString>("layerType");
    QTest::addColumn<QList<CADVia>>("vias");
    QTest::addColumn<QList<CADPad>>("pads");
    QTest::addColumn<QList<CADTrace>>("traces");
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("excluded");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");

    const QList<CADVia> none;
    const QList<CADPad> noPads;
    const QList<CADTrace> noTraces;
    const QList<CADVia> oneVia{via(QStringLiteral("v"), QPointF(10, 10), 3.0)};
    // Radius 3 plus tolerance 0.5 gives a reach of 3.5, and the limit itself counts. All these
    // numbers are exact in binary, so the result does not hang on rounding.
    QTest::newRow("via reach 3.5 snaps") << "COPPER" << oneVia << noPads << noTraces << 0.1 << QPointF(13.5, 10) << 0.5
                                         << QString() << int(CopperSnapVia) << "v";
    QTest::newRow("via reach 3.6 misses") << "COPPER" << oneVia << noPads << noTraces << 0.1 << QPointF(13.6, 10) << 0.5
                                          << QString() << int(CopperSnapNone) << "";
    // The point sits right on the VIA centre, yet an outline layer yields nothing.
    QTest::newRow("board outline, trimmed and any case")
        << " board_outline " << oneVia << noPads << noTraces << 0.1 << QPointF(10, 10) << 5.0 << QString()
        << int(CopperSnapNone) << "";
    // Pad centre (20, 10) and VIA centre (10, 10) both 5 px away: the VIA wins the tie.
    const QList<CADPad> widePad{pad(QStringLiteral("p"), QRect(0, 0, 41, 21))};
    QTest::newRow("via and pad tie") << "COPPER" << QList<CADVia>{via(QStringLiteral("v"), QPointF(10, 10), 6.0)}
                                     << widePad << noTraces << 0.0 << QPointF(15, 10) << 0.0 << QString()
                                     << int(CopperSnapVia) << "v";
    // Half a pixel further right, the pad centre is 4.5 px away and the VIA centre 5.5, still
    // inside its radius of 6. Both qualify and the nearer centre wins.
    QTest::newRow("pad nearer than via") << "COPPER" << QList<CADVia>{via(QStringLiteral("v"), QPointF(10, 10), 6.0)}
                                         << widePad << noTraces << 0.0 << QPointF(15.5, 10) << 0.0 << QString()
                                         << int(CopperSnapPad) << "p";
    const QList<CADTrace> nearTrace{trace(QStringLiteral("t"), {QPoint(0, 12), QPoint(40, 12)})};
    // The trace would qualify as well: it is 4 px away and reaches 1.25 + 4 = 5.25 px. The VIA, 3
    // px away and within its radius, keeps it from being considered.
    QTest::newRow("traces only when nothing else qualifies")
        << "COPPER" << QList<CADVia>{via(QStringLiteral("v"), QPointF(10, 5), 3.0)} << noPads << nearTrace << 0.1
        << QPointF(10, 8) << 4.0 << QString() << int(CopperSnapVia) << "v";
    // 0.1 mm at 0.1 mm per pixel is one pixel, so the point lies exactly on the trace's edge and
    // is hit with no tolerance at all.
    QTest::newRow("thin trace still half a pixel wide")
        << "COPPER" << none << noPads << QList<CADTrace>{trace(QStringLiteral("t"), {QPoint(0, 0), QPoint(20, 0)}, 0.1)}
        << 0.1 << QPointF(5, 0.5) << 0.0 << QString() << int(CopperSnapTrace) << "t";
    QTest::newRow("the trace being drawn never snaps to itself")
        << "COPPER" << none << noPads << nearTrace << 0.1 << QPointF(10, 12) << 1.0 << QStringLiteral("t")
        << int(CopperSnapNone) << "";
}

void HitTestingTest::snapRules() {
    QFETCH(QString, layerType);
    QFETCH(QList<CADVia>, vias);
    QFETCH(QList<CADPad>, pads);
    QFETCH(QList<CADTrace>, traces);
    QFETCH(double, millimetersPerPixel);
    QFETCH(QPointF, point);
    QFETCH(double, tolerance);
    QFETCH(QString, excluded);
    QFETCH(int, kind);
    QFETCH(QString, id);
    ProjectImage layer = cadLayer(layerType);
    // A row with 0.0 leaves the layer uncalibrated. Otherwise one pixel is set to the given
    // length, so the column is the ratio itself.
    if (millimetersPerPixel > 0.0) {
        layer.setCalibrationPixels(1.0);
        layer.setCalibrationMillimeters(millimetersPerPixel);
    }
    layer.setVias(vias);
    layer.setPads(pads);
    layer.setTraces(traces);
    CopperSnapOptions options;
    options.tolerance = tolerance;
    options.excludedTraceId = excluded;
    options.gridSnapping = true; // never reached when an object or the outline decides
    LayerSpatialIndex index;
    const CopperSnapResult result = findCopperObjectAt(layer, nullptr, point, options, index);
    const QString difference =
        snapDifference(result, literal::findCopperObjectAt(layer, nullptr, point, options), point);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // With the grid on, a copper row that finds no object may still end on a grid crossing.
    // Expected none is therefore compared only for outlines; the other such rows rest on agreement
    // with the plain scan.
    if (kind != CopperSnapNone || layerType.trimmed().toUpper() == QLatin1String("BOARD_OUTLINE")) {
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.objectId, id);
    }
}

void HitTestingTest::gridSnapping_data() {
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPointF>("snapped");
    // With a spacing of zero or NaN there is no grid to snap to, so the point comes back unchanged
    // with kind none.
    QTest::newRow("spacing 0") << 0.0 << QPointF(3.3, 4.4) << int(CopperSnapNone) << QPointF(3.3, 4.4);
    QTest::newRow("spacing NaN") << std::nan("") << QPointF(3.3, 4.4) << int(CopperSnapNone) << QPointF(3.3, 4.4);
    // A point already on a crossing is reported as none, not as a grid snap, since nothing moves.
    QTest::newRow("on a crossing") << 5.0 << QPointF(10, 15) << int(CopperSnapNone) << QPointF(10, 15);
    // -2.5 / 5 = -0.5 rounds to -1 and gives -5; 2.5 / 5 = 0.5 rounds to 1 and gives 5.
    QTest::newRow("halves away from zero") << 5.0 << QPointF(-2.5, 2.5) << int(CopperSnapGrid) << QPointF(-5, 5);
    // 6 / 5 = 1.2 rounds to 1 and 8 / 5 = 1.6 rounds to 2, giving (5, 10).
    QTest::newRow("nearest crossing") << 5.0 << QPointF(6.0, 8.0) << int(CopperSnapGrid) << QPointF(5, 10);
}

void HitTestingTest::gridSnapping() {
    QFETCH(double, spacing);
    QFETCH(QPointF, point);
    QFETCH(int, kind);
    QFETCH(QPointF, snapped);
    // The layer holds no objects, so only the grid can move the point.
    const ProjectImage layer = cadLayer();
    CopperSnapOptions options;
    options.gridSnapping = true;
    options.gridSpacing = spacing;
    LayerSpatialIndex index;
    const CopperSnapResult result = findCopperObjectAt(layer, nullptr, point, options, index);
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.point, snapped);
}

void HitTestingTest::vertexAndCornerPicks() {
    ProjectImage layer = cadLayer();
    // Two traces share the vertex (10, 0): the lower index wins; within a trace the later vertex wins.
    layer.setTraces({trace(QStringLiteral("a"), {QPoint(0, 0), QPoint(10, 0)}),
                     trace(QStringLiteral("b"), {QPoint(10, 0), QPoint(10, 0), QPoint(30, 0)})});
    LayerSpatialIndex index;
    QCOMPARE(findTraceVertexAt(layer, QPointF(10, 0), 2.0, index), (VertexPick{0, 1, 0.0}));
    // The values are trace position, vertex position and distance. Even with tolerance 0 the reach
    // is half a pixel, limit included.
    QCOMPARE(findTraceVertexAt(layer, QPointF(30, 0.5), 0.0, index), (VertexPick{1, 2, 0.5}));
    // On a miss both positions are -1 and the third value is the reach of 0.5, not the actual
    // distance of 0.6.
    QCOMPARE(findTraceVertexAt(layer, QPointF(30, 0.6), 0.0, index), (VertexPick{-1, -1, 0.5}));

    CADTrace zigzag = trace(QStringLiteral("z"), {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(20, 10)});
    QCOMPARE(findTraceCornerAt(zigzag, QPointF(0, 0), 5.0), -1); // never the ends
    QCOMPARE(findTraceCornerAt(zigzag, QPointF(10, 5), 5.0), 2); // equal distance: the later corner
    QCOMPARE(findTraceCornerAt(zigzag, QPointF(10, 0.4), 0.0), 1);
    // A rounded trace is picked by its sharp corners.
    zigzag.corner_control_points = {QPoint(0, 0), QPoint(50, 0), QPoint(50, 50)};
    // The result is a position in corner_control_points, where (50, 0) is entry 1.
    QCOMPARE(findTraceCornerAt(zigzag, QPointF(50, 1), 2.0), 1);
    // (10, 10) is still a vertex in points, but once control points exist it can no longer be
    // picked.
    QCOMPARE(findTraceCornerAt(zigzag, QPointF(10, 10), 2.0), -1);
}

// The pad's right edge counts as x = 10, although QRect::right() would say 9. Tolerance 2 moves it
// to 12, so 11.5 is inside and 13 is not.
void HitTestingTest::padContainsPointGrowsByTolerance() {
    ProjectImage layer = cadLayer();
    const CADPad square = pad(QStringLiteral("p"), QRect(0, 0, 10, 10));
    QVERIFY(padContainsPoint(layer, square, QPointF(5, 5), 0.0));
    QVERIFY(!padContainsPoint(layer, square, QPointF(11.5, 5), 0.0));
    QVERIFY(padContainsPoint(layer, square, QPointF(11.5, 5), 2.0));
    QVERIFY(!padContainsPoint(layer, square, QPointF(13, 5), 2.0));
}

// Runs the tests under a QCoreApplication, without a display. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(HitTestingTest)
#include "test_editing_hittesting.moc"
