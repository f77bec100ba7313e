/*
 * Checks the geometry behind trace editing: routing a new segment, cutting or rounding corners,
 * and moving a vertex. Most tests call the free functions directly on small hand-made traces whose
 * results can be worked out on paper; one goes through the editor to check undo and error
 * reporting. Corner sizes are in millimetres while points are whole pixels, so each corner edit
 * depends on the scale passed with it. A corner edit keeps the sharp polyline in the trace, later
 * corner edits start again from it, and a vertex move discards it.
 */
#include "editorfixture.h"
#include "objectat.h"
#include "tracecorners.h"
#include "tracerouting.h"

#include <QtTest>

namespace {

// The width of 0.5 mm matters to the automatic radius, which is the width times a factor.
CADTrace polyline(const QList<QPoint> &points) {
    CADTrace trace;
    trace.id = QStringLiteral("trace_1");
    trace.points = points;
    trace.width_mm = 0.5;
    return trace;
}

// An index of -1 edits all the corners of the trace; any other value names a single point of the
// polyline.
TraceCornerOptions corners(int style, double size, int index = -1) {
    TraceCornerOptions options;
    options.style = style;
    options.sizeMillimeters = size;
    options.cornerIndex = index;
    return options;
}

// One right-angled corner, at index 1, between two legs of 100 px. At 0.1 mm per pixel a leg is 10
// mm and a 1 mm corner takes 10 px off each.
const QList<QPoint> kLShape{QPoint(0, 0), QPoint(100, 0), QPoint(100, 100)};

} // namespace

class TraceGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void routing_data();
    void routing();
    void roundedCornerPoints();
    void cornerErrors_data();
    void cornerErrors();
    void cornersStartFromTheSharpPolyline();
    void cornerStyleTexts();
    void editSelectedTraceCornersIsOneStep();
    void vertexMoves_data();
    void vertexMoves();
};

void TraceGeometryTest::routing_data() {
    QTest::addColumn<QPointF>("target");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<QPointF>>("route");
    const QPointF o(0, 0);
    QTest::newRow("free") << QPointF(10, 4) << int(TraceRoutingFree) << QList<QPointF>{o, QPointF(10, 4)};
    // The diagonal comes first and covers the shorter of the two distances: min(10, 4) = 4 leads
    // to (4, 4), and a straight run does the rest.
    QTest::newRow("45 degrees") << QPointF(10, 4) << int(TraceRouting45Degrees)
                                << QList<QPointF>{o, QPointF(4, 4), QPointF(10, 4)};
    QTest::newRow("45 degrees up and left")
        << QPointF(-3, -8) << int(TraceRouting45Degrees) << QList<QPointF>{o, QPointF(-3, -3), QPointF(-3, -8)};
    // An exact diagonal needs no second leg, and the target must not appear twice.
    QTest::newRow("45 degrees diagonal") << QPointF(5, -5) << int(TraceRouting45Degrees)
                                         << QList<QPointF>{o, QPointF(5, -5)};
    // The horizontal leg comes first, then the vertical one.
    QTest::newRow("90 degrees") << QPointF(10, 4) << int(TraceRouting90Degrees)
                                << QList<QPointF>{o, QPointF(10, 0), QPointF(10, 4)};
    QTest::newRow("90 degrees straight") << QPointF(10, 0) << int(TraceRouting90Degrees)
                                         << QList<QPointF>{o, QPointF(10, 0)};
    QTest::newRow("45 degrees straight") << QPointF(0, 7) << int(TraceRouting45Degrees)
                                         << QList<QPointF>{o, QPointF(0, 7)};
    // A target on the start gives one point, not a segment of no length.
    QTest::newRow("onto the start") << QPointF(0, 0) << int(TraceRouting90Degrees) << QList<QPointF>{o};
    QTest::newRow("unknown mode routes straight") << QPointF(10, 4) << 7 << QList<QPointF>{o, QPointF(10, 4)};
}

void TraceGeometryTest::routing() {
    QFETCH(QPointF, target);
    QFETCH(int, mode);
    QFETCH(QList<QPointF>, route);
    QCOMPARE(routeTraceSegment(QPointF(0, 0), target, mode), route);
}

void TraceGeometryTest::roundedCornerPoints() {
    CADTrace trace = polyline(kLShape);
    // The precise ends lie a quarter pixel off the whole-pixel points, which shows below that
    // rounding a corner carries them over exactly.
    trace.precise_points = {QPointF(0.25, 0), QPointF(100, 0), QPointF(100, 100.25)};
    const TraceCornerResult result = editTraceCorners(trace, 0.1, corners(TraceCornerRounded, 1.0));
    QVERIFY2(result.ok, qPrintable(result.error));
    // The 1 mm radius is 10 px, so the arc runs from (90, 0) to (100, 10) about (90, 10). Twelve
    // steps give 13 points, and the two ends make 15. Each is rounded to whole pixels: the middle
    // one, at 45 degrees, is (97.07, 2.93) and becomes (97, 3).
    QCOMPARE(result.trace.points,
             (QList<QPoint>{QPoint(0, 0), QPoint(90, 0), QPoint(91, 0), QPoint(93, 0), QPoint(94, 1), QPoint(95, 1),
                            QPoint(96, 2), QPoint(97, 3), QPoint(98, 4), QPoint(99, 5), QPoint(99, 6), QPoint(100, 7),
                            QPoint(100, 9), QPoint(100, 10), QPoint(100, 100)}));
    QCOMPARE(result.trace.corner_control_points, kLShape);
    QCOMPARE(result.trace.corner_style, QStringLiteral("ROUNDED"));
    QCOMPARE(result.trace.corner_radius_mm, 1.0);
    QCOMPARE(result.trace.corner_target_index, -1);
    // The precise points must stay in step with the whole-pixel ones, one for each.
    QCOMPARE(result.trace.precise_points.size(), qsizetype(15));
    QCOMPARE(result.trace.precise_points.first(), QPointF(0.25, 0));
    QCOMPARE(result.trace.precise_points.last(), QPointF(100, 100.25));
    QCOMPARE(result.trace.precise_points.at(1), QPointF(90, 0));
}

void TraceGeometryTest::cornerErrors_data() {
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<TraceCornerOptions>("options");
    QTest::addColumn<QString>("error");
    // A corner may use up to 45% of its shorter leg: 20 px at 1 mm per pixel allows 9 mm. The
    // first two rows stand on either side of that limit.
    const QList<QPoint> shortLegs{QPoint(0, 0), QPoint(20, 0), QPoint(20, 40)};
    QTest::newRow("chamfer at the limit") << shortLegs << 1.0 << corners(TraceCornerChamfer, 9.0) << QString();
    QTest::newRow("chamfer past the limit") << shortLegs << 1.0 << corners(TraceCornerChamfer, 9.01)
                                            << QStringLiteral("Corner 1 is too short for 9.010 mm. Maximum: 9.000 mm.");
    // At a right angle an arc takes as much off each leg as its radius, so the chamfer's limit of
    // 9 mm holds here too.
    QTest::newRow("rounding past the limit")
        << shortLegs << 1.0 << corners(TraceCornerRounded, 10.0)
        << QStringLiteral("Corner 1 is too short for 10.000 mm. Maximum: 9.000 mm.");
    QTest::newRow("two points") << QList<QPoint>{QPoint(0, 0), QPoint(9, 0)} << 0.1 << corners(TraceCornerRounded, 0.1)
                                << QStringLiteral("Trace requires at least one internal corner.");
    // Index 2 is the last point of the L and is refused as invalid. Index 0 in the next row passes
    // that check, but an end point is no corner, so it fails later with another message.
    QTest::newRow("corner n-1") << kLShape << 0.1 << corners(TraceCornerRounded, 0.1, 2)
                                << QStringLiteral("The selected Trace corner is invalid.");
    QTest::newRow("corner 0 edits nothing") << kLShape << 0.1 << corners(TraceCornerRounded, 0.1, 0)
                                            << QStringLiteral("The selected Trace contains no editable corner.");
    // With no scale, millimetres cannot be turned into pixels.
    QTest::newRow("uncalibrated") << kLShape << 0.0 << corners(TraceCornerChamfer, 0.1)
                                  << QStringLiteral("Calibrate the CAD layer before editing corners.");
    QTest::newRow("size 0") << kLShape << 0.1 << corners(TraceCornerChamfer, 0.0)
                            << QStringLiteral("Corner size must be greater than zero.");
    // The size of 0 is not what fails here: the automatic radius is 0.5 * 0 = 0, and that has its
    // own message.
    TraceCornerOptions automatic = corners(TraceCornerRounded, 0.0);
    automatic.automaticRadius = true;
    automatic.radiusFactor = 0.0;
    QTest::newRow("automatic radius without a factor")
        << kLShape << 0.1 << automatic
        << QStringLiteral("Trace width must be greater than zero for automatic rounding.");
    // A leg of a single pixel is turned down before any maximum is worked out for it.
    QTest::newRow("short leg") << QList<QPoint>{QPoint(0, 0), QPoint(1, 0), QPoint(1, 50)} << 0.1
                               << corners(TraceCornerChamfer, 0.1)
                               << QStringLiteral("Corner 1 has a segment that is too short.");
    // The path turns straight back on itself, and no arc of finite size can touch both legs.
    QTest::newRow("hairpin") << QList<QPoint>{QPoint(0, 0), QPoint(100, 0), QPoint(0, 0.0)} << 0.1
                             << corners(TraceCornerRounded, 0.1)
                             << QStringLiteral("Corner 1 cannot be rounded safely.");
    // The middle point does not turn, so it is passed over; an edit that changes no corner counts
    // as an error.
    QTest::newRow("collinear only") << QList<QPoint>{QPoint(0, 0), QPoint(50, 0), QPoint(100, 0)} << 0.1
                                    << corners(TraceCornerRounded, 0.1)
                                    << QStringLiteral("The selected Trace contains no editable corner.");
    // The straight point at (50, 0) is kept and only the real corner is cut, so the row succeeds.
    // The test checks its points by this row's name, so the two texts must stay the same.
    QTest::newRow("collinear and a corner")
        << QList<QPoint>{QPoint(0, 0), QPoint(50, 0), QPoint(100, 0), QPoint(100, 100)} << 0.1
        << corners(TraceCornerChamfer, 1.0) << QString();
    // Every quarter turn rounded in 12 steps: 999 of them would make a trace no project keeps.
    QList<QPoint> zigzag;
    for (int i = 0; i <= 1000; ++i)
        zigzag.append(QPoint(i * 100, (i % 2) * 100));
    // Each corner becomes 13 points, one more than its steps: 999 * 13 + 2 ends = 12989.
    QTest::newRow("more points than a trace may have")
        << zigzag << 0.1 << corners(TraceCornerRounded, 1.0)
        << QStringLiteral("Rounded, the Trace would have 12989 points, more than the 10000 a trace may have.");
}

void TraceGeometryTest::cornerErrors() {
    QFETCH(QList<QPoint>, points);
    QFETCH(double, millimetersPerPixel);
    QFETCH(TraceCornerOptions, options);
    QFETCH(QString, error);
    const CADTrace trace = polyline(points);
    const TraceCornerResult result = editTraceCorners(trace, millimetersPerPixel, options);
    QCOMPARE(result.error, error);
    QCOMPARE(result.ok, error.isEmpty());
    // A refused edit hands back the trace it was given, with nothing half done.
    if (!result.ok)
        QCOMPARE(result.trace, trace);
    if (QTest::currentDataTag() == QLatin1String("collinear and a corner"))
        QCOMPARE(result.trace.points,
                 (QList<QPoint>{QPoint(0, 0), QPoint(50, 0), QPoint(90, 0), QPoint(100, 10), QPoint(100, 100)}));
}

// Rounding an already rounded trace must start from the stored control points. Taken from the
// arc's own points, legs of a pixel or two would leave no room for the 2 mm radius.
void TraceGeometryTest::cornersStartFromTheSharpPolyline() {
    const CADTrace sharp = polyline(kLShape);
    const TraceCornerResult first = editTraceCorners(sharp, 0.1, corners(TraceCornerRounded, 1.0));
    const TraceCornerResult again = editTraceCorners(first.trace, 0.1, corners(TraceCornerRounded, 2.0));
    QVERIFY(again.ok);
    QCOMPARE(again.trace.points, editTraceCorners(sharp, 0.1, corners(TraceCornerRounded, 2.0)).trace.points);
    // Going back to sharp only restores the stored points, so it works with a scale and a size of
    // 0, which a chamfer refuses.
    const TraceCornerResult restored = editTraceCorners(again.trace, 0.0, corners(TraceCornerSharp, 0.0));
    QVERIFY(restored.ok);
    QCOMPARE(restored.trace.points, kLShape);
    QVERIFY(restored.trace.corner_control_points.isEmpty());
    QCOMPARE(restored.trace.corner_style, QStringLiteral("SHARP"));
    QCOMPARE(restored.trace.corner_radius_mm, 0.0);
}

// The style text is matched without regard to case but is not trimmed, so the leading space makes
// it fall back to sharp. The automatic radius is 0.5 * 1.2 = 0.6, and a negative width gives 0,
// not a negative radius.
void TraceGeometryTest::cornerStyleTexts() {
    QCOMPARE(parseCornerStyle(QStringLiteral("rounded")), int(TraceCornerRounded));
    QCOMPARE(parseCornerStyle(QStringLiteral("Chamfer")), int(TraceCornerChamfer));
    QCOMPARE(parseCornerStyle(QStringLiteral(" ROUNDED")), int(TraceCornerSharp));
    CADTrace trace = polyline(kLShape);
    QCOMPARE(autoCornerRadius(trace, 1.2), 0.6);
    trace.width_mm = -1.0;
    QCOMPARE(autoCornerRadius(trace, 1.2), 0.0);
}

void TraceGeometryTest::editSelectedTraceCornersIsOneStep() {
    fixtures::EditorFixture f;
    f.layer().setTraces({polyline(kLShape)});
    QString error;
    // The layer holds one trace, so index 1 names none.
    QVERIFY(!f.editor.editSelectedTraceCorners(objectAt(f.editor, ObjectKind::Trace, 1),
                                               corners(TraceCornerChamfer, 1.0), &error));
    QCOMPARE(error, QStringLiteral("Select an editable Trace first."));
    QVERIFY(!f.editor.editSelectedTraceCorners(objectAt(f.editor, ObjectKind::Trace, 0),
                                               corners(TraceCornerChamfer, 9.0), &error));
    QCOMPARE(error, QStringLiteral("Corner 1 is too short for 9.000 mm. Maximum: 4.500 mm."));
    // Neither refused edit may leave a step behind, or undo would appear to do nothing.
    QCOMPARE(f.editor.undoStepCount(), qsizetype(0));
    QVERIFY(f.editor.editSelectedTraceCorners(objectAt(f.editor, ObjectKind::Trace, 0),
                                              corners(TraceCornerChamfer, 1.0), &error));
    // The string still held the message of the refused edit, so this shows that success clears it.
    QVERIFY(error.isEmpty());
    QCOMPARE(f.layer().traces().first().points,
             (QList<QPoint>{QPoint(0, 0), QPoint(90, 0), QPoint(100, 10), QPoint(100, 100)}));
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().traces().first(), polyline(kLShape));
}

void TraceGeometryTest::vertexMoves_data() {
    QTest::addColumn<CADTrace>("trace");
    QTest::addColumn<int>("vertex");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<QPoint>>("points");
    // These points are the L already chamfered by 10 px, with the sharp L kept as control points.
    // Moving a vertex must drop that record, as a later corner edit would otherwise start from the
    // old L and lose the move.
    CADTrace rounded = polyline({QPoint(0, 0), QPoint(90, 0), QPoint(100, 10), QPoint(100, 100)});
    rounded.corner_control_points = kLShape;
    rounded.corner_style = QStringLiteral("CHAMFER");
    rounded.corner_radius_mm = 1.0;
    QTest::newRow("moves and forgets the corners")
        << rounded << 1 << QPoint(80, 5) << true
        << QList<QPoint>{QPoint(0, 0), QPoint(80, 5), QPoint(100, 10), QPoint(100, 100)};
    // Landing on a neighbour would leave a segment of no length, so the move is refused.
    QTest::newRow("onto the next vertex") << rounded << 1 << QPoint(100, 10) << false << rounded.points;
    // Four points make 3 the last valid index, so 4 is the first one outside.
    QTest::newRow("vertex out of range") << rounded << 4 << QPoint(5, 5) << false << rounded.points;
    CADTrace offset = polyline(kLShape);
    // The target is where the vertex should appear, so the offset is subtracted before storing:
    // (50 - 0.4, 50 + 0.6) = (49.6, 50.6), rounded to (50, 51).
    offset.placement_offset_px = QPointF(0.4, -0.6);
    QTest::newRow("offset taken off") << offset << 2 << QPoint(50, 50) << true
                                      << QList<QPoint>{QPoint(0, 0), QPoint(100, 0), QPoint(50, 51)};
    // The first and last points coincide, which makes the contour closed; moving just one of them
    // would open it.
    const CADTrace closed = polyline({QPoint(0, 0), QPoint(50, 0), QPoint(50, 50), QPoint(0, 0)});
    QTest::newRow("closed contour moves both ends")
        << closed << 0 << QPoint(-5, -5) << true
        << QList<QPoint>{QPoint(-5, -5), QPoint(50, 0), QPoint(50, 50), QPoint(-5, -5)};
    // Vertex 3 is the same place as vertex 0, so its neighbours include vertex 1 at (50, 0), and
    // landing there is refused as well.
    QTest::newRow("closed contour onto its second vertex") << closed << 3 << QPoint(50, 0) << false << closed.points;
}

void TraceGeometryTest::vertexMoves() {
    QFETCH(CADTrace, trace);
    QFETCH(int, vertex);
    QFETCH(QPoint, target);
    QFETCH(bool, accepted);
    QFETCH(QList<QPoint>, points);
    ProjectImage layer = fixtures::editorLayer(QStringLiteral("cad"));
    layer.setTraces({trace});
    QCOMPARE(moveTraceVertex(&layer, 0, vertex, target), accepted);
    const CADTrace &moved = layer.traces().first();
    QCOMPARE(moved.points, points);
    if (accepted) {
        QVERIFY(moved.corner_control_points.isEmpty());
        QCOMPARE(moved.corner_style, QStringLiteral("SHARP"));
        QCOMPARE(moved.corner_radius_mm, 0.0);
    } else {
        // A refused move leaves the whole trace as it was, corner record included.
        QCOMPARE(moved, trace);
    }
    // With one trace on the layer, -1 and 1 lie just outside the valid range on either side.
    QVERIFY(!moveTraceVertex(&layer, -1, 0, target));
    QVERIFY(!moveTraceVertex(&layer, 1, 0, target));
}

QTEST_GUILESS_MAIN(TraceGeometryTest)
#include "test_editing_tracegeometry.moc"
