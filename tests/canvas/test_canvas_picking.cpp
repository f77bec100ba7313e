/*
 * Checks which object a click on a layer picks, first on the picking functions and then through a
 * canvas. A plain loop over the layer's objects serves as the reference: small hand-made cases pin
 * down its priority rules, and a random layer then compares it with the indexed search at many
 * points, under several calibrations and tolerances. The canvas tests cover what is built on
 * picking: the tolerance at a very small zoom, selection and its callback, grid snapping and the
 * pins of placed components. They give positions in layer pixels or millimetres and map them to
 * the widget through the current view.
 */
#include "cadcanvas.h"
#include "canvasfixture.h"
#include "hittesting.h"
#include "layerspatialindex.h"
#include "objectidentity.h"
#include "objectpicking.h"
#include "projectimage.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace CanvasFixture;

namespace {

// The pick written as the plain loop over every object, for comparison with the indexed search.
ObjectPick literalPick(const ProjectImage &layer, const QPointF &point, double t, bool tracesOnly) {
    // Trace and VIA distances are measured after this transform, with the point and the object
    // both mapped. Pads and copper areas get the unmapped point further down.
    const QTransform d = layer.directionalCalibrationTransform();
    const QPointF p = d.map(point);
    const double s = layer.millimetersPerPixel();
    bool found = false;
    ObjectPick result;
    // Even with zero tolerance a centre line within half a pixel is hit. After the first hit this
    // holds the distance to beat.
    double best = std::max(t, 0.5);
    // Runs from the last trace to the first, so with the strict comparison below the later trace
    // wins a tie.
    for (int i = int(layer.traces().size()) - 1; i >= 0; --i) {
        const CADTrace &trace = layer.traces().at(i);
        // Half the width in pixels: 0.4 mm at 0.05 mm per pixel gives 4. Without a usable scale or
        // width, 1 pixel stands in, which also keeps the division away from a zero scale.
        const double h = (std::isfinite(s) && s > 1e-9 && trace.width_mm > 0.0) ? trace.width_mm / s / 2.0 : 1.0;
        // A trace of a single point has no segment and can't be picked.
        for (int k = 0; k + 1 < trace.points.size(); ++k) {
            const QPointF a = d.map(tracePoint(trace, k));
            const QPointF b = d.map(tracePoint(trace, k + 1));
            const QPointF v = b - a;
            const double length = std::hypot(v.x(), v.y());
            double dist;
            // Below about 1.5e-8 pixels the segment counts as a point, since the projection in the
            // other branch divides by its squared length.
            if (length < std::sqrt(2.22e-16)) {
                dist = QLineF(p, a).length();
            } else {
                // Position of the nearest point along the segment, 0 at a and 1 at b. The clamp
                // makes a point beyond an end measure its distance to that end.
                const double u =
                    std::clamp(((p.x() - a.x()) * v.x() + (p.y() - a.y()) * v.y()) / (length * length), 0.0, 1.0);
                dist = QLineF(p, a + u * v).length();
            }
            // The first hit has to lie within half the width plus the tolerance. Later ones just
            // have to be strictly nearer, even outside their own width: after a wide trace hit at
            // 6 pixels, a thin one at 5 wins.
            if (dist <= std::max(h + t, best) && (!found || dist < best)) {
                found = true;
                best = dist;
                result = objectPickAt(layer, ObjectKind::Trace, i, dist);
            }
        }
    }
    // The reference for pickTraceAt(), which ignores the other kinds.
    if (tracesOnly)
        return result;
    for (int i = int(layer.vias().size()) - 1; i >= 0; --i) {
        const CADVia &via = layer.vias().at(i);
        const QPointF c = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        const double dist = QLineF(p, d.map(c)).length();
        // A VIA competes with its distance from the rim, 0 inside it, against the trace's distance
        // from the centre line. At (50, 53) in the rule table the VIA's 0 beats the trace's 1; at
        // (50, 52) both are 0 and the trace stays.
        if (dist <= via.radius_px + t && (!found || std::max(0.0, dist - via.radius_px) < result.distance)) {
            found = true;
            result = objectPickAt(layer, ObjectKind::Via, i, std::max(0.0, dist - via.radius_px));
        }
    }
    // A pad hit returns at once, ahead of any trace or VIA found so far; among overlapping pads
    // the last one wins.
    for (int i = int(layer.pads().size()) - 1; i >= 0; --i) {
        if (padContainsPoint(layer, layer.pads().at(i), point, t))
            return objectPickAt(layer, ObjectKind::Pad, i, 0.0);
    }
    // Copper areas are asked only when nothing else was hit, so a plane can't hide the objects
    // lying on it.
    if (found)
        return result;
    for (int i = int(layer.copperAreas().size()) - 1; i >= 0; --i) {
        if (layer.copperAreas().at(i).hitTest(point, t))
            return objectPickAt(layer, ObjectKind::CopperArea, i, 0.0);
    }
    return ObjectPick();
}

// The layer depends only on the seed and the order of the draws, so a failing comparison can be
// repeated. Adding or moving a draw changes what follows it.
ProjectImage randomLayer(quint32 seed, const QTransform &calibration) {
    QRandomGenerator random(seed);
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 1000, 1000, 0.02);
    layer.setDirectionalCalibration(0.02, calibration);
    auto coordinate = [&random] { return int(random.bounded(1000)); };
    QList<CADTrace> traces;
    for (int i = 0; i < 300; ++i) {
        QList<QPoint> points;
        // 1 to 4 points, so some traces have no segment at all; each step moves up to 40 pixels
        // either way.
        const int count = 1 + int(random.bounded(4));
        QPoint at(coordinate(), coordinate());
        for (int k = 0; k < count; ++k) {
            points.append(at);
            at += QPoint(int(random.bounded(81)) - 40, int(random.bounded(81)) - 40);
        }
        // 0.05 to 0.55 mm at 0.02 mm per pixel, which is 2.5 to 27.5 pixels wide.
        traces.append(trace(QStringLiteral("t%1").arg(i), points, 0.05 + random.bounded(0.5)));
    }
    traces[7].width_mm = 0.0; // drawn 1 px either side whatever the scale
    layer.setTraces(traces);
    QList<CADVia> vias;
    for (int i = 0; i < 100; ++i)
        vias.append(via(QStringLiteral("v%1").arg(i), QPoint(coordinate(), coordinate()), 2.0 + random.bounded(8.0)));
    layer.setVias(vias);
    QList<CADPad> pads;
    for (int i = 0; i < 30; ++i)
        pads.append(pad(QStringLiteral("p%1").arg(i),
                        QRect(coordinate(), coordinate(), 6 + int(random.bounded(20)), 6 + int(random.bounded(20)))));
    layer.setPads(pads);
    return layer;
}

} // namespace

class CanvasPickingTest : public QObject {
    Q_OBJECT

private slots:
    void pickRules_data();
    void pickRules();
    void indexedPickEqualsThePlainLoop_data();
    void indexedPickEqualsThePlainLoop();
    void toleranceAtTinyZoom();
    void selectObjectAtReportsTheSelection();
    void traceOverlayStopsGridSnapping();
    void placedComponentPins();
};

void CanvasPickingTest::pickRules_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<std::optional<ObjectKind>>("kind");
    QTest::addColumn<int>("index");
    // Traces 0 and 1 run at y = 20 and y = 26, trace 2 at y = 52 past the VIA at (50, 50) of radius 5; a pad
    // covers (140..160, 15..31) where trace 0 also runs.
    QTest::newRow("pad over a trace") << 0.05 << QPointF(150, 20) << std::optional(ObjectKind::Pad) << 0;
    // 3 pixels from both centre lines, and each reaches 4 + 1 pixels.
    QTest::newRow("tie goes to the later trace") << 0.05 << QPointF(60, 23) << std::optional(ObjectKind::Trace) << 1;
    QTest::newRow("inside a VIA beats a nearer centre line")
        << 0.05 << QPointF(50, 53) << std::optional(ObjectKind::Via) << 0;
    QTest::newRow("on the centre line") << 0.05 << QPointF(50, 52) << std::optional(ObjectKind::Trace) << 2;
    // 4 pixels off the centre line of trace 0, inside its reach of 5.
    QTest::newRow("within the width") << 0.05 << QPointF(100, 16) << std::optional(ObjectKind::Trace) << 0;
    QTest::newRow("nothing") << 0.05 << QPointF(100, 80) << std::optional<ObjectKind>() << -1;
    // 0.2 mm at 1e-300 mm per pixel would be 1e299 pixels wide; an unusable scale counts as uncalibrated.
    QTest::newRow("absurd scale is uncalibrated") << 1e-300 << QPointF(100, 14) << std::optional<ObjectKind>() << -1;
}

void CanvasPickingTest::pickRules() {
    QFETCH(double, scale);
    QFETCH(QPointF, point);
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    // Replaces the 0.05 given to cadLayer() with the row's scale. At 1e-300 the traces fall back
    // to 1 pixel either side, so with the tolerance they reach 2 pixels, and (100, 14) is 6 away
    // from trace 0.
    layer.setDirectionalCalibration(scale, QTransform());
    layer.setTraces({trace(QStringLiteral("a"), {QPoint(10, 20), QPoint(190, 20)}, 0.4),
                     trace(QStringLiteral("b"), {QPoint(10, 26), QPoint(120, 26)}, 0.4),
                     trace(QStringLiteral("c"), {QPoint(10, 52), QPoint(90, 52)}, 0.1)});
    layer.setVias({via(QStringLiteral("v"), QPoint(50, 50), 5.0)});
    layer.setPads({pad(QStringLiteral("p"), QRect(140, 15, 21, 17))});
    LayerSpatialIndex index;
    const ObjectPick pick = pickObjectAt(layer, point, 1.0, index);
    QTEST(pick.kind(), "kind");
    QTEST(pick.index, "index");
    // Holds the reference loop to the same hand-written answers, so the random comparison rests on
    // checked rules.
    QCOMPARE(pick, literalPick(layer, point, 1.0, false));
}

void CanvasPickingTest::indexedPickEqualsThePlainLoop_data() {
    QTest::addColumn<QTransform>("calibration");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("isotropic") << QTransform() << 3.5;
    QTest::newRow("stretched in x") << QTransform::fromScale(2.0, 1.0) << 3.5;
    // Maps (x, y) to (x + 0.1y, 0.3x + 0.8y), so distances differ by direction and boxes no longer
    // stay upright.
    QTest::newRow("sheared, small tolerance") << QTransform(1.0, 0.3, 0.1, 0.8, 0.0, 0.0) << 0.2;
    // The tolerance the canvas reports at a tiny zoom, as toleranceAtTinyZoom() checks.
    QTest::newRow("wide tolerance") << QTransform() << 140.0;
}

void CanvasPickingTest::indexedPickEqualsThePlainLoop() {
    QFETCH(QTransform, calibration);
    QFETCH(double, tolerance);
    const ProjectImage layer = randomLayer(23, calibration);
    // One index serves the whole run, so nothing it keeps from one query may change the answer of
    // the next.
    LayerSpatialIndex index;
    QRandomGenerator random(99);
    int picked = 0;
    for (int n = 0; n < 1500; ++n) {
        // From -50 to 1050, so some points fall outside the 1000 x 1000 layer.
        const QPointF point(random.bounded(1100.0) - 50.0, random.bounded(1100.0) - 50.0);
        const ObjectPick expected = literalPick(layer, point, tolerance, false);
        QCOMPARE(pickObjectAt(layer, point, tolerance, index), expected);
        QCOMPARE(pickTraceAt(layer, point, tolerance, index), literalPick(layer, point, tolerance, true));
        picked += expected.kind() ? 1 : 0;
    }
    QVERIFY(picked > 100); // the comparison covered hits, not only misses
}

void CanvasPickingTest::toleranceAtTinyZoom() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 100000, 100, 0.05);
    CADCanvas canvas;
    // The view keeps 14 pixels free on each side, which leaves 1000 for 100000 layer pixels: a
    // zoom of about 0.01.
    canvas.resize(1028, 628);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(layer.imageData()));
    QVERIFY(canvas.zoom() < 0.011);
    QCOMPARE(canvas.pickTolerance(), 140.0);
}

void CanvasPickingTest::selectObjectAtReportsTheSelection() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    layer.setTraces({trace(QStringLiteral("a"), {QPoint(10, 20), QPoint(190, 20)}, 0.4)});
    CADCanvas canvas;
    canvas.resize(228, 128);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(layer.imageData()));
    std::optional<ObjectKind> reported;
    canvas.setSelectionChangedCallback([&reported](ProjectImage *, const std::optional<ObjectRef> &object) {
        reported = object ? std::optional(object->kind) : std::nullopt;
    });
    // One pixel off the centre line, well within the half width of 4. selectObjectAt() takes
    // widget coordinates, hence the mapping.
    QVERIFY(canvas.selectObjectAt(canvas.viewTransform().map(QPointF(100, 21))));
    QCOMPARE(canvas.selectedObjectKind(), ObjectKind::Trace);
    QCOMPARE(canvas.selectedTraceIndex(), 0);
    QCOMPARE(reported, ObjectKind::Trace);
    QVERIFY(!canvas.selectObjectAt(canvas.viewTransform().map(QPointF(100, 90))));
    QCOMPARE(canvas.selectedObjectKind(), ObjectKind::Trace); // a miss changes nothing
}

void CanvasPickingTest::traceOverlayStopsGridSnapping() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    CADCanvas canvas;
    canvas.setActiveLayer(&layer);
    CanvasGridSettings settings;
    settings.snapDrawing = true;
    settings.unit = 1;
    settings.spacing = 10.0;
    canvas.setGridSettings(settings);
    // The grid has lines at multiples of 10 here, so 13 goes down to 10 and 17 up to 20. No
    // picture is loaded, because the point is already in layer coordinates.
    const CopperSnapResult snapped = canvas.snapDrawingPoint(QPointF(13, 17));
    QCOMPARE(snapped.kind, CopperSnapGrid);
    QCOMPARE(snapped.point, QPointF(10, 20));
    canvas.setTraceOverlay(true);
    // snapDrawing is still set, but with the overlay on the point comes back unchanged and with
    // kind 0.
    const CopperSnapResult free = canvas.snapDrawingPoint(QPointF(13, 17));
    QCOMPARE(free.kind, 0);
    QCOMPARE(free.point, QPointF(13, 17));
}

void CanvasPickingTest::placedComponentPins() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 400, 400, 0.05);
    ComponentLibrary::ComponentInstance instance;
    instance.id = QStringLiteral("component_1");
    instance.reference_designator = QStringLiteral("U1");
    instance.layer_id = layer.id();
    instance.board_side = ComponentLibrary::BoardSide::TOP;
    // The 6 x 4 mm body is centred here and covers (7, 8) to (13, 12) mm; the pin at (-2, 0) from
    // the centre covers (7.5, 9.5) to (8.5, 10.5).
    instance.position_mm = QPointF(10.0, 10.0);
    instance.definition_snapshot.footprint.body_size_mm = QSizeF(6.0, 4.0);
    ComponentLibrary::FootprintPad pin;
    pin.id = QStringLiteral("pad_1");
    pin.pin_number = QStringLiteral("1");
    pin.center_mm = QPointF(-2.0, 0.0);
    pin.size_mm = QSizeF(1.0, 1.0);
    instance.definition_snapshot.footprint.pads = {pin};
    // The canvas gets a pointer to this list, so the list is declared first and outlives it.
    QList<ComponentLibrary::ComponentInstance> instances = {instance};

    CADCanvas canvas;
    canvas.resize(428, 428);
    canvas.setComponentInstances(&instances);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(layer.imageData()));
    QStringList calls;
    canvas.setFootprintPinNetCallback(
        [&calls](ProjectImage *, const QString &padId, const QString &label, const QString &component) {
            calls.append(padId + QLatin1Char('|') + label + QLatin1Char('|') + component);
        });
    auto widgetAt = [&](const QPointF &millimeters) {
        return canvas.viewTransform().map(layer.mapMillimetersToPixel(millimeters));
    };
    // Near the body's outline (the inside of a body picks only through its pads).
    QVERIFY(!canvas.selectPlacedComponentAt(widgetAt(QPointF(11.5, 10.5))));
    // 0.2 mm inside the right edge, which is 4 pixels. The miss before it was 1.5 mm from the
    // nearest edge, or 30 pixels.
    QVERIFY(canvas.selectPlacedComponentAt(widgetAt(QPointF(12.8, 10.5))));
    QCOMPARE(canvas.placement().selectedIndex(), 0);
    // Selecting by the outline must not report a pin; the callback belongs to the pad hit that
    // follows.
    QVERIFY(calls.isEmpty());
    QVERIFY(canvas.selectPlacedComponentAt(widgetAt(QPointF(8.0, 10.0))));
    // The label joins the reference designator and the pin number, while the pad id is built from
    // the instance and the pin, so equal pins of two instances stay apart.
    QCOMPARE(calls, QStringList{makeComponentPadId(instance.id, pin.id) + QStringLiteral("|U1:1|component_1")});
    QVERIFY(!canvas.selectPlacedComponentAt(widgetAt(QPointF(18.0, 18.0))));
}

QTEST_MAIN(CanvasPickingTest)
#include "test_canvas_picking.moc"
