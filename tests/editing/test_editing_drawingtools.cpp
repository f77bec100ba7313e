/*
 * Drives the layer editor through its drawing tools the way a canvas would: choose a tool, send
 * clicks, moves and drags, finish or cancel, then read what landed on the layer. Each test builds
 * its own EditorFixture, so no objects, drafts or undo steps pass from one test to the next. Most
 * checks compare three things: the draft the editor holds, the records written to the layer, and
 * the number of undo steps. The data slots supply rows for the test of the same name. The last
 * test carries one drawing through a project file and compares it with what was drawn.
 */
#include "boardlevelling.h"
#include "editorfixture.h"
#include "objectat.h"
#include "projectfile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <climits>

using fixtures::EditorFixture;

namespace {

// Sets only the pixel points, not the precise ones. The continuation tests need nothing more than
// an id, an end to click on and the unfinished flag.
CADTrace unfinishedTrace(const QString &id, const QList<QPoint> &points) {
    CADTrace trace;
    trace.id = id;
    trace.points = points;
    trace.unfinished = true;
    return trace;
}

// Stops at the first refused click, so later points are never sent. It leaves the draft open: the
// caller finishes or cancels it, or calls again to add more points. With the default tolerance of
// 0 a click beside a VIA or a trace end is taken where it falls.
bool clickTrace(CADLayerEditor &editor, const QList<QPointF> &points, double tolerance = 0.0) {
    for (const QPointF &p : points) {
        if (!editor.addTracePoint(p, tolerance))
            return false;
    }
    return true;
}

} // namespace

class DrawingToolsTest : public QObject {
    Q_OBJECT

private slots:
    void toolRefusals_data();
    void toolRefusals();
    void traceDraftIsOneUndoStep();
    void anEditBetweenSegmentsSplitsTheDraftsStep();
    void traceClicksRouteAndSnap();
    void continuationOfUnfinishedTraces_data();
    void continuationOfUnfinishedTraces();
    void boardOutlineTraceClosesOnFinish();
    void padSizes_data();
    void padSizes();
    void viaRecords();
    void padsStandSquareToTheLevelledBoard_data();
    void padsStandSquareToTheLevelledBoard();
    void copperAreas();
    void polygonDraftStopsAtCap();
    void longOutlineFromFileIsNotDragged();
    void areaVertexDragIsOneStep();
    void drawnObjectsSaveAndReopen();
};

// Refusals come from two sides: the area rows vary the layer type under a fitting tool, while the
// last row keeps a copper layer and uses a tool that places no pads.
void DrawingToolsTest::toolRefusals_data() {
    QTest::addColumn<QString>("layerType");
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("accepted");
    // The enum is cast because QtTest requires the streamed value to have exactly the column's
    // type, here int.
    QTest::newRow("rectangle area on copper") << "COPPER" << int(PCBDrawingToolRectangularCopperArea) << true;
    QTest::newRow("rectangle area on silkscreen") << "SILKSCREEN" << int(PCBDrawingToolRectangularCopperArea) << false;
    QTest::newRow("rectangle area on outline") << "BOARD_OUTLINE" << int(PCBDrawingToolRectangularCopperArea) << false;
    // The spaces and lower case are deliberate: the layer type has to be recognised after trimming
    // and without regard to case.
    QTest::newRow("polygon area on copper, any case") << " copper " << int(PCBDrawingToolPolygonCopperArea) << true;
    QTest::newRow("polygon area on silkscreen") << "SILKSCREEN" << int(PCBDrawingToolPolygonCopperArea) << false;
    QTest::newRow("polygon area on outline") << "BOARD_OUTLINE" << int(PCBDrawingToolPolygonCopperArea) << false;
    QTest::newRow("pad with the trace tool") << "COPPER" << int(PCBDrawingToolTrace) << false;
}

// The tool selects which call is tried; any tool other than the two area tools goes to
// placeSmdPad.
void DrawingToolsTest::toolRefusals() {
    QFETCH(QString, layerType);
    QFETCH(int, tool);
    QFETCH(bool, accepted);
    EditorFixture f(layerType);
    f.editor.setTool(tool);
    if (tool == PCBDrawingToolRectangularCopperArea)
        QCOMPARE(f.editor.beginRectangleArea(QPoint(10, 10)), accepted);
    else if (tool == PCBDrawingToolPolygonCopperArea)
        QCOMPARE(f.editor.addAreaPolygonPoint(QPoint(10, 10)), accepted);
    else
        QCOMPARE(f.editor.placeSmdPad(QPoint(10, 10)), accepted);
    // No edit on a layer that is not of kind CAD either.
    f.layer().setLayerKind(QStringLiteral("CROP"));
    f.editor.setTool(PCBDrawingToolVia);
    QVERIFY(!f.editor.placeVia(QPointF(10, 10), 0.0));
    // This holds for the accepted rows too: beginning a rectangle or setting a first polygon
    // vertex only opens a draft, and a draft without a written object is no undo step.
    QCOMPARE(f.editor.undoStepCount(), qsizetype(0));
}

// Follows one draft across two routing modes. The routing mode may change between clicks, and the
// corners already laid stay as they are.
void DrawingToolsTest::traceDraftIsOneUndoStep() {
    EditorFixture f;
    f.editor.setTool(PCBDrawingToolTrace);
    f.editor.setTraceRoutingMode(TraceRouting45Degrees);
    f.editor.setTraceWidth(0.3);
    // The first click creates nothing; the second a trace; the same point again adds nothing.
    QVERIFY(f.editor.addTracePoint(QPointF(0, 0), 0.0));
    QVERIFY(f.layer().traces().isEmpty());
    QVERIFY(f.editor.addTracePoint(QPointF(10, 4), 0.0));
    // A repeated click still returns true: it counts as accepted although it adds no segment.
    QVERIFY(f.editor.addTracePoint(QPointF(10, 4), 0.0));
    QCOMPARE(f.layer().traces().size(), qsizetype(1));
    // A copy, because the next click rewrites the trace in the layer; later checks read the layer
    // again.
    const CADTrace first = f.layer().traces().first();
    // From (0, 0) to (10, 4) the route takes the diagonal first, for the shorter distance of 4,
    // which gives the corner (4, 4). The remaining 6 pixels run horizontally.
    QCOMPARE(first.points, (QList<QPoint>{QPoint(0, 0), QPoint(4, 4), QPoint(10, 4)}));
    QCOMPARE(first.precise_points, (QList<QPointF>{QPointF(0, 0), QPointF(4, 4), QPointF(10, 4)}));
    QVERIFY(first.id.startsWith(QStringLiteral("trace_")));
    // Six characters of prefix and 36 of a UUID written with hyphens but without braces.
    QCOMPARE(first.id.size(), 6 + 36);
    QCOMPARE(first.width_mm, 0.3);
    QCOMPARE(first.status, QStringLiteral("Manual"));
    QVERIFY(!first.unfinished); // a copper trace is never left unfinished
    QCOMPARE(f.editor.draftedTraceId(), first.id);

    f.editor.setTraceRoutingMode(TraceRouting90Degrees);
    QVERIFY(f.editor.addTracePoint(QPointF(20.4, 14.6), 0.0));
    // Three points from the first segment, then a corner and an end. The right-angled route leaves
    // (10, 4) horizontally, so its corner is (20.4, 4), stored as pixel (20, 4) at index 3, and
    // the exact click follows at index 4.
    QCOMPARE(f.layer().traces().first().points.size(), qsizetype(5));
    QCOMPARE(f.layer().traces().first().points.at(3), QPoint(20, 4));
    QCOMPARE(f.layer().traces().first().precise_points.at(4), QPointF(20.4, 14.6));
    // The preview starts from the exact last click, not from its rounded pixel, so the rubber band
    // joins the drawn trace without a jump.
    QCOMPARE(f.editor.tracePreviewSegment().first(), QPointF(20.4, 14.6));
    QVERIFY(f.editor.finishTraceDraft());
    // Both segments were written to the layer as they were clicked, yet they share one step, so
    // the single undo below removes the whole trace.
    QCOMPARE(f.editor.undoStepCount(), qsizetype(1));
    QVERIFY(f.editor.traceDraftPoints().isEmpty());
    QVERIFY(f.editor.undo());
    QVERIFY(f.layer().traces().isEmpty());
}

void DrawingToolsTest::anEditBetweenSegmentsSplitsTheDraftsStep() {
    // A status set while the trace is drawn is a step of its own; the segment drawn after it is another, so that
    // each undo takes back one change and the trace comes back as it was before the segment.
    EditorFixture f;
    f.editor.setTool(PCBDrawingToolTrace);
    QVERIFY(f.editor.addTracePoint(QPointF(0, 0), 0.0));
    QVERIFY(f.editor.addTracePoint(QPointF(10, 0), 0.0));
    // Setting the status does not end the draft: the click after it extends the same trace to
    // three points.
    QVERIFY(f.editor.setObjectStatus(objectAt(f.editor, ObjectKind::Trace, 0), QStringLiteral("Verified"), 0));
    QVERIFY(f.editor.addTracePoint(QPointF(10, 10), 0.0));
    QCOMPARE(f.layer().traces().first().points.size(), qsizetype(3));
    QVERIFY(f.editor.finishTraceDraft());
    // First segment, status, second segment. Had the second segment joined the first one's step,
    // undoing it could not leave the two-point trace with its Verified status.
    QCOMPARE(f.editor.undoStepCount(), qsizetype(3));
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().traces().first().points, (QList<QPoint>{QPoint(0, 0), QPoint(10, 0)}));
    QCOMPARE(f.layer().traces().first().status, QStringLiteral("Verified"));
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().traces().first().status, QStringLiteral("Manual"));
    QVERIFY(f.editor.undo());
    QVERIFY(f.layer().traces().isEmpty());
}

// Gives the VIA a precise centre that differs from its pixel centre, so that the checks can tell
// which of the two a snap returns.
void DrawingToolsTest::traceClicksRouteAndSnap() {
    EditorFixture f;
    CADVia via;
    via.id = QStringLiteral("via");
    via.center = QPoint(50, 50);
    via.precise_image_center = QPointF(50.25, 49.75);
    f.layer().setVias({via});
    f.editor.setTool(PCBDrawingToolTrace);
    QVERIFY(f.editor.addTracePoint(QPointF(52, 51), 3.0));
    // The click at (52, 51) lies about 2.2 pixels from the exact centre (50.25, 49.75), inside the
    // tolerance of 3. The draft therefore starts on the centre and not on the click.
    QCOMPARE(f.editor.traceDraftExactPoints(), QList<QPointF>{QPointF(50.25, 49.75)});
    f.editor.updateCursor(QPoint(200, 48), 3.0);
    QCOMPARE(f.editor.cursorPoint(), QPoint(200, 48));
    f.editor.updateCursor(QPoint(49, 51), 3.0);
    // The cursor is a whole pixel, so the snap shows here as (50, 50), while the trace draft keeps
    // the fractions.
    QCOMPARE(f.editor.cursorPoint(), QPoint(50, 50));

    // No VIA snap on a Board Outline layer.
    EditorFixture outline(QStringLiteral("Board_Outline"));
    outline.layer().setVias({via});
    QCOMPARE(outline.editor.snapToViaCenter(QPointF(52, 51), 5.0), QPointF(52, 51));
    QCOMPARE(f.editor.snapToViaCenter(QPointF(52, 51), 5.0), QPointF(50.25, 49.75));
    // Tolerance 0 turns snapping off for a point that is not on the centre; the same click with
    // tolerance 5 snaps.
    QCOMPARE(f.editor.snapToViaCenter(QPointF(52, 51), 0.0), QPointF(52, 51));
}

// Each row gives the traces already on the layer, one click, and the id of the trace that click
// should pick up. Rows without an id expect a fresh draft.
void DrawingToolsTest::continuationOfUnfinishedTraces_data() {
    QTest::addColumn<QList<CADTrace>>("traces");
    QTest::addColumn<QPointF>("click");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("continued");
    const CADTrace a = unfinishedTrace(QStringLiteral("a"), {QPoint(0, 0), QPoint(50, 50)});
    const CADTrace b = unfinishedTrace(QStringLiteral("b"), {QPoint(100, 0), QPoint(50, 50)});
    const CADTrace c = unfinishedTrace(QStringLiteral("c"), {QPoint(100, 100), QPoint(53, 50)});
    QTest::newRow("on the end, tolerance 0") << QList<CADTrace>{a} << QPointF(50, 50) << 0.0 << "a";
    // The click is only 0.4 pixels off and would round to the end's pixel, but with tolerance 0
    // the exact position decides.
    QTest::newRow("beside the end, tolerance 0") << QList<CADTrace>{a} << QPointF(50.4, 50) << 0.0 << "";
    QTest::newRow("within tolerance") << QList<CADTrace>{a} << QPointF(52, 50) << 3.0 << "a";
    // Both traces end at distance 0, so neither can be preferred; the click continues none of them
    // instead of picking by list order.
    QTest::newRow("two ends on the point") << QList<CADTrace>{a, b} << QPointF(50, 50) << 0.0 << "";
    // The end of a at (50, 50) is 2 pixels from the click and the end of c at (53, 50) is 1 pixel
    // away. Both are within 5, so c wins although it comes later in the list.
    QTest::newRow("nearer end wins") << QList<CADTrace>{a, c} << QPointF(52, 50) << 5.0 << "c";
    CADTrace finished = a;
    // Same points as a, so the flag alone keeps the click from continuing it.
    finished.unfinished = false;
    QTest::newRow("finished trace") << QList<CADTrace>{finished} << QPointF(50, 50) << 1.0 << "";
}

void DrawingToolsTest::continuationOfUnfinishedTraces() {
    QFETCH(QList<CADTrace>, traces);
    QFETCH(QPointF, click);
    QFETCH(double, tolerance);
    QFETCH(QString, continued);
    EditorFixture f;
    f.layer().setTraces(traces);
    f.editor.setTool(PCBDrawingToolTrace);
    QVERIFY(f.editor.addTracePoint(click, tolerance));
    QCOMPARE(f.editor.draftedTraceId(), continued);
    // The draft holds one point in either case: a continued trace contributes its end, not all the
    // points it already has.
    QCOMPARE(f.editor.traceDraftPoints().size(), qsizetype(1));
    if (!continued.isEmpty()) {
        // The next click extends that trace, as one undo step.
        QVERIFY(f.editor.addTracePoint(QPointF(200, 50), 0.0));
        // The count must not grow: the click has to extend the existing trace, not draw a new one
        // from its end.
        QCOMPARE(f.layer().traces().size(), traces.size());
        QCOMPARE(f.editor.undoStepCount(), qsizetype(1));
        QVERIFY(f.editor.undo());
        // The whole lists are compared, so undo must also restore the flag and every other field
        // of the continued trace, not only its points.
        QCOMPARE(f.layer().traces(), traces);
    }
}

// A board outline has to be a closed loop, so its trace stays marked unfinished while it is drawn,
// unlike a copper trace, and finishing it adds the closing segment.
void DrawingToolsTest::boardOutlineTraceClosesOnFinish() {
    EditorFixture f(QStringLiteral("BOARD_OUTLINE"));
    f.editor.setTool(PCBDrawingToolTrace);
    QVERIFY(clickTrace(f.editor, {QPointF(0, 0), QPointF(100, 0)}));
    QVERIFY(f.layer().traces().first().unfinished);
    // Two points cannot enclose an area. The refusal keeps the draft, so the clicks below go on
    // from (100, 0).
    QVERIFY(!f.editor.finishTraceDraft());
    QCOMPARE(f.editor.traceDraftPoints().size(), qsizetype(2));
    // All sides, the closing one included, run along an axis. Routing therefore inserts no
    // corners, and the expected points are the four clicks and the first one again.
    QVERIFY(clickTrace(f.editor, {QPointF(100, 100), QPointF(0, 100)}));
    QVERIFY(f.editor.finishTraceDraft());
    const CADTrace outline = f.layer().traces().first();
    QCOMPARE(outline.points,
             (QList<QPoint>{QPoint(0, 0), QPoint(100, 0), QPoint(100, 100), QPoint(0, 100), QPoint(0, 0)}));
    QCOMPARE(outline.comment, QStringLiteral("Board Outline; automatically closed"));
    QVERIFY(!outline.unfinished);
    QCOMPARE(f.editor.undoStepCount(), qsizetype(1));

    // Cancelling keeps the segments and their unfinished flag; the next click on the end continues the trace.
    QVERIFY(clickTrace(f.editor, {QPointF(300, 300), QPointF(400, 300)}));
    f.editor.cancelPendingOperations();
    QVERIFY(f.layer().traces().last().unfinished);
    // Cancelling dropped the draft but not the trace. The click falls exactly on its end, which
    // tolerance 0 still accepts.
    QVERIFY(f.editor.addTracePoint(QPointF(400, 300), 0.0));
    QCOMPARE(f.editor.draftedTraceId(), f.layer().traces().last().id);
}

void DrawingToolsTest::padSizes_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QRect>("rect");
    // 1.2 / 0.1 gives 12 pixels and 0.6 / 0.1 gives 6. An even size has no middle pixel, so the
    // rectangle covers 45 to 56 and 48 to 53, with the extra pixel to the right of and below the
    // click.
    QTest::newRow("1.2 x 0.6 mm at 0.1") << 0.1 << 1.2 << 0.6 << QPoint(50, 50) << QRect(45, 48, 12, 6);
    // 0.1 mm would be a single pixel here; each side is raised to two.
    QTest::newRow("smaller than two pixels") << 0.1 << 0.1 << 0.1 << QPoint(50, 50) << QRect(50, 50, 2, 2);
    // A scale of 0 means uncalibrated. It must not be divided by, and 10 pixels per mm turn 1.2 mm
    // into 12.
    QTest::newRow("uncalibrated: 10 px per mm") << 0.0 << 1.2 << 1.2 << QPoint(50, 50) << QRect(45, 45, 12, 12);
    // A scale that would give more pixels than 32 bits hold: the size and the edges stop at the range.
    QTest::newRow("absurd scale") << 1e-12 << 1000.0 << 1000.0 << QPoint(0, 0)
                                  << QRect(QPoint(-1073741823, -1073741823), QPoint(1073741823, 1073741823));
    // The size is capped first, so half of it is 1073741823. The left edge is INT_MAX - 10 -
    // 1073741823 = 1073741814; the right edge would pass INT_MAX and stops there instead of
    // wrapping to a negative value.
    QTest::newRow("absurd scale at the edge") << 1e-12 << 1000.0 << 1000.0 << QPoint(INT_MAX - 10, 0)
                                              << QRect(QPoint(1073741814, -1073741823), QPoint(INT_MAX, 1073741823));
}

void DrawingToolsTest::padSizes() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QPoint, click);
    QFETCH(QRect, rect);
    EditorFixture f(QStringLiteral("COPPER"), millimetersPerPixel);
    SmdPadToolSettings settings;
    settings.widthMillimeters = width;
    settings.heightMillimeters = height;
    // The spaces around the pin number are there to be trimmed: the pad below stores A1.
    settings.pinNumber = QStringLiteral(" A1 ");
    f.editor.setSmdPadToolSettings(settings);
    f.editor.setTool(PCBDrawingToolRoundedRectPad);
    QVERIFY(f.editor.placeSmdPad(click));
    const CADPad pad = f.layer().pads().first();
    QCOMPARE(pad.rect, rect);
    QCOMPARE(pad.shape, QStringLiteral("ROUNDED_RECT"));
    QCOMPARE(pad.pin_number, QStringLiteral("A1"));
    QCOMPARE(pad.status, QStringLiteral("Manual"));
    QVERIFY(pad.id.startsWith(QStringLiteral("pad_")));
}

// The member column chooses the layer that gets the pad: cad_a, which follows the MASTER, or
// cad_b, the MASTER itself. The stored column is the angle kept in the layer's own image frame.
void DrawingToolsTest::padsStandSquareToTheLevelledBoard_data() {
    QTest::addColumn<double>("levelling");
    QTest::addColumn<bool>("member");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<double>("stored");
    QTest::newRow("no levelling: as given") << 0.0 << false << false << 90.0;
    QTest::newRow("the levelled MASTER") << 1.5 << false << false << 88.5;
    QTest::newRow("a member shifted against its MASTER") << 1.5 << true << false << 88.5;
    // Mirroring reverses the sense of rotation, so the levelling is added instead of subtracted:
    // 90 + 1.5 = 91.5, against 90 - 1.5 = 88.5 on an unmirrored layer.
    QTest::newRow("a mirrored member, the back of the board") << 1.5 << true << true << 91.5;
}

void DrawingToolsTest::padsStandSquareToTheLevelledBoard() {
    // The board stands levelled on screen by the MASTER's fine rotation: a pad given at 90 degrees stands at 90
    // degrees to the board frame the outputs use, on the MASTER and on every member, mirrored ones too.
    QFETCH(double, levelling);
    QFETCH(bool, member);
    QFETCH(bool, mirrored);
    QFETCH(double, stored);
    EditorFixture f;
    const QString group = QStringLiteral("sync_group_1");
    f.project.layers().append(fixtures::editorLayer(QStringLiteral("outline"), QStringLiteral("BOARD_OUTLINE")));
    // The mirrored member maps x to 1000 - x and keeps y; the other is only shifted. Neither has a
    // turn of its own, so the levelling alone accounts for the difference in angle.
    const QTransform memberTransform = mirrored ? QTransform(-1, 0, 0, 1, 1000, 0) : QTransform::fromTranslate(20, -10);
    for (ProjectImage &layer : f.project.layers()) {
        layer.setSynchronizationGroupId(group);
        layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_b"));
        if (layer.id() == QLatin1String("cad_a") && member)
            layer.setSynchronizationTransform(memberTransform);
    }
    // Only the MASTER carries the levelling. The member has to find it through the synchronization
    // group, which is why the group and reference ids are set on every layer.
    f.project.findLayer(QStringLiteral("cad_b"))->setCanvasFineRotationDegrees(levelling);
    // The list grew: the editor is given its layer again.
    f.editor.setActiveLayer(f.project.findLayer(member ? QStringLiteral("cad_a") : QStringLiteral("cad_b")));
    SmdPadToolSettings settings;
    settings.widthMillimeters = 2.0;
    settings.heightMillimeters = 0.6;
    settings.rotationDegrees = 90.0;
    f.editor.setSmdPadToolSettings(settings);
    f.editor.setTool(PCBDrawingToolRectPad);
    QVERIFY(f.editor.placeSmdPad(QPoint(500, 500)));
    const ProjectImage &layer = *f.editor.activeLayer();
    const CADPad pad = layer.pads().last();
    QVERIFY2(std::abs(pad.rotation_degrees - stored) < 1e-9, qPrintable(QString::number(pad.rotation_degrees)));
    // The way back from the stored angle: both 88.5 on an unmirrored layer and 91.5 on a mirrored
    // one read as 90 on the board.
    QVERIFY(std::abs(f.editor.boardPadRotation(pad.rotation_degrees) - 90.0) < 1e-9);

    // In the board frame (the layer's synchronization, then the levelling) the pad's edges run along the axes; a
    // member's own turn against its MASTER would stay in the files as it always has.
    const QTransform toBoard =
        QTransform(layer.synchronizationTransform().m11(), layer.synchronizationTransform().m12(),
                   layer.synchronizationTransform().m21(), layer.synchronizationTransform().m22(), 0.0, 0.0) *
        boardLevelling(f.project.layers());
    // Qt applies the left factor of a transform product first, so the layer's part acts before the
    // levelling. Its translation was set to zero because only the directions of the edges matter
    // here.
    const QPolygonF corners = toBoard.map(smdPadOutlinePath(layer, pad).toFillPolygon());
    for (qsizetype i = 1; i < corners.size(); ++i) {
        const QPointF edge = corners.at(i) - corners.at(i - 1);
        // One component of each edge must vanish relative to the edge's length, which makes the
        // check independent of pad size. An edge 1.5 degrees off would have a ratio of about
        // 0.026. The comparison is strict, so an edge of zero length fails too.
        QVERIFY2(std::min(std::abs(edge.x()), std::abs(edge.y())) < 1e-6 * std::hypot(edge.x(), edge.y()),
                 qPrintable(QStringLiteral("%1, %2").arg(edge.x()).arg(edge.y())));
    }
    // Taken from the pad's dialog and given back, the pad stays as it stood.
    settings.rotationDegrees = f.editor.boardPadRotation(pad.rotation_degrees);
    // The settings hold the board angle, 90. Passing the stored 88.5 instead would subtract the
    // levelling a second time and turn the pad to 87.
    QVERIFY(f.editor.applyPadSettings(objectAt(f.editor, ObjectKind::Pad, int(layer.pads().size()) - 1), settings));
    QVERIFY(std::abs(f.editor.activeLayer()->pads().last().rotation_degrees - stored) < 1e-9);
}

void DrawingToolsTest::viaRecords() {
    EditorFixture f(QStringLiteral("COPPER"), 0.05);
    f.editor.setViaCopperDiameter(0.6);
    f.editor.setViaDrillDiameter(0.3);
    QVERIFY(f.placeVia(QPointF(10.5, -3.5)));
    const CADVia via = f.layer().vias().first();
    QCOMPARE(f.editor.lastViaId(), via.id);
    QVERIFY(via.id.startsWith(QStringLiteral("via_")));
    // Halves round away from zero, so 10.5 becomes 11 and -3.5 becomes -4. The precise centre
    // keeps the position as clicked.
    QCOMPARE(via.center, QPoint(11, -4));
    QCOMPARE(via.precise_image_center, std::optional<QPointF>(QPointF(10.5, -3.5)));
    // 0.6 mm at 0.05 mm per pixel is a diameter of 12 pixels, hence a radius of 6.
    QCOMPARE(via.radius_px, 6.0);
    QCOMPARE(via.drill_diameter_mm, 0.3);
    QCOMPARE(via.copper_diameter_mm, std::optional<double>(0.6));
    QCOMPARE(viaCopperDiameterMillimeters(via, 0.05), 0.6);
    CADVia unsized = via;
    unsized.copper_diameter_mm.reset();
    // Without a recorded diameter the size is derived from the radius: 2 * 6 * 0.05 = 0.6 mm.
    QCOMPARE(viaCopperDiameterMillimeters(unsized, 0.05), 0.6);
    // The through-VIA path leaves an ordinary layer to the ordinary VIA; drill not below copper is refused.
    f.editor.setViaDrillDiameter(0.6);
    QVERIFY(!f.placeVia(QPointF(30, 30)));
    QVERIFY(f.editor.lastError().isEmpty());
    // A drill equal to the copper diameter would leave no ring, so the second VIA is not added.
    QCOMPARE(f.layer().vias().size(), qsizetype(1));
}

void DrawingToolsTest::copperAreas() {
    EditorFixture f;
    f.editor.setTool(PCBDrawingToolRectangularCopperArea);
    QVERIFY(f.editor.beginRectangleArea(QPoint(40, 30)));
    f.editor.updateCursor(QPoint(10, 60), 0.0);
    // The cursor is left of and below the starting corner, so the two x values have to be swapped
    // for a valid rectangle.
    QCOMPARE(f.editor.rectangleDraftRect(), QRect(QPoint(10, 30), QPoint(40, 60)));
    QVERIFY(f.editor.commitRectangleArea(QPoint(10, 60)));
    const CopperArea rectangle = f.layer().copperAreas().first();
    QCOMPARE(rectangle.outline, (QList<QPoint>{QPoint(10, 30), QPoint(40, 30), QPoint(40, 60), QPoint(10, 60)}));
    QVERIFY(rectangle.id.startsWith(QStringLiteral("copper_area_")));
    QVERIFY(rectangle.ground_plane && rectangle.explicit_copper_rules && rectangle.has_copper_contact_rules);
    QVERIFY(rectangle.auto_refill);
    QCOMPARE(rectangle.ground_clearance_mm, 0.2);
    // A rectangle one pixel high is refused, and the draft ends anyway.
    QVERIFY(f.editor.beginRectangleArea(QPoint(0, 0)));
    QVERIFY(!f.editor.commitRectangleArea(QPoint(50, 0)));
    QVERIFY(!f.editor.isRectangleDraftActive());

    f.editor.setTool(PCBDrawingToolPolygonCopperArea);
    for (const QPoint &p : {QPoint(0, 0), QPoint(100, 100), QPoint(100, 0), QPoint(0, 100)})
        QVERIFY(f.editor.addAreaPolygonPoint(p));
    // A vertex equal to the previous one is refused, whereas a trace accepts a repeated click
    // without adding to it.
    QVERIFY(!f.editor.addAreaPolygonPoint(QPoint(0, 100)));
    // The first edge, (0, 0) to (100, 100), and the third, (100, 0) to (0, 100), cross at (50,
    // 50). Crossings are checked on commit, not as the vertices are added.
    QVERIFY(!f.editor.commitCopperArea()); // crossing edges: refused, draft kept
    QCOMPARE(f.editor.areaDraftPoints().size(), qsizetype(4));
    // The refused commit kept its four vertices; without this the next polygon would be appended
    // to them.
    f.editor.cancelPendingOperations();
    for (const QPoint &p : {QPoint(0, 0), QPoint(100, 0), QPoint(100, 100), QPoint(0, 0)})
        QVERIFY(f.editor.addAreaPolygonPoint(p));
    QVERIFY(f.editor.commitCopperArea());
    // The fourth click returned to the start. It was accepted as a vertex because it differs from
    // the one before it, and commit drops it since the outline closes by itself.
    QCOMPARE(f.layer().copperAreas().last().outline, (QList<QPoint>{QPoint(0, 0), QPoint(100, 0), QPoint(100, 100)}));
    QCOMPARE(f.layer().copperAreas().last().shape, QStringLiteral("POLYGON"));
    QVERIFY(f.editor.areaDraftPoints().isEmpty());
    // One step for the rectangle and one for the polygon; the refused commits and the cancelled
    // draft left none.
    QCOMPARE(f.editor.undoStepCount(), qsizetype(2));
    // A move to the first vertex, two lines, and the line that closes the path.
    QCOMPARE(CopperArea::outlinePath(f.layer().copperAreas().last()).elementCount(), 4);
}

void DrawingToolsTest::polygonDraftStopsAtCap() {
    EditorFixture f;
    f.editor.setTool(PCBDrawingToolPolygonCopperArea);
    // The points alternate between y = 7 and y = 0, starting (1, 7), (1, 0), (3, 7), so no vertex
    // repeats the one before it and only the cap can refuse a click.
    for (int i = 0; i < CADLayerEditor::kMaximumOutlineVertices; ++i)
        QVERIFY(f.editor.addAreaPolygonPoint(QPoint(i % 2 ? i : i + 1, i % 2 ? 0 : 7)));
    QVERIFY(f.editor.lastError().isEmpty());
    QVERIFY(!f.editor.addAreaPolygonPoint(QPoint(5000, 5000)));
    QCOMPARE(
        f.editor.lastError(),
        QStringLiteral("A copper area outline holds at most 4096 vertices. Finish the outline or start a new area."));
    // The refused click leaves the full draft in place, so the user can still finish it as the
    // message says.
    QCOMPARE(f.editor.areaDraftPoints().size(), qsizetype(CADLayerEditor::kMaximumOutlineVertices));
}

void DrawingToolsTest::longOutlineFromFileIsNotDragged() {
    // An outline whose edges all share the same cells of the crossing check: a zigzag between two lines, closed
    // outside them. Checking it takes quadratic time, so no mouse move may run that check on it.
    EditorFixture f;
    CopperArea area;
    area.id = QStringLiteral("copper_area_long");
    area.shape = QStringLiteral("POLYGON");
    const int vertices = 100000;
    // Two vertices fewer than the total: the two appended below lead back along x = 0, left of the
    // zigzag, which starts at x = 10. The outline thus reaches 100000 vertices without crossing
    // itself, and its length is the only ground for refusal.
    for (int i = 0; i < vertices - 2; ++i)
        area.outline.append(QPoint(i % 2 ? 900 : 10, 10 + i));
    area.outline.append(QPoint(0, 10 + vertices));
    area.outline.append(QPoint(0, 0));
    f.layer().setCopperAreas({area});
    f.editor.setTool(PCBDrawingToolCopperAreaVertexEdit);
    // The press falls exactly on the first vertex, so a failure to find one cannot explain the
    // refusal.
    QVERIFY(!f.editor.beginAreaVertexDrag(QPoint(10, 10), 3.0));
    QCOMPARE(f.editor.lastError(),
             QStringLiteral("This copper area has 100000 vertices; vertices can be dragged on outlines of at most 4096 "
                            "vertices."));
    // With no drag begun, a move has to be refused and leave the area as it was.
    QVERIFY(!f.editor.dragAreaVertex(QPoint(20, 20)));
    QVERIFY(!f.editor.isAreaVertexDragActive());
    QCOMPARE(f.layer().copperAreas().first(), area);
}

void DrawingToolsTest::areaVertexDragIsOneStep() {
    EditorFixture f;
    const CopperArea square = makeRectangleCopperArea(QStringLiteral("copper_area_sq"), QPoint(0, 0), QPoint(50, 50));
    f.layer().setCopperAreas({square});
    f.editor.setTool(PCBDrawingToolCopperAreaVertexEdit);
    QVERIFY(f.editor.beginAreaVertexDrag(QPoint(51, 51), 3.0));
    // The corners run from the top left by the top right, so index 2 is (50, 50), about 1.4 pixels
    // from the press.
    QCOMPARE(f.editor.areaVertexDragTarget().vertexIndex, 2);
    QVERIFY(f.editor.dragAreaVertex(QPoint(70, 60)));
    // Moving the corner to (-10, 25) takes the edge from (50, 0) across the left side at about y =
    // 21. The area falls back to the square it had at the start, not to the last accepted
    // position, and the drag stays active.
    QVERIFY(!f.editor.dragAreaVertex(QPoint(-10, 25))); // would cross itself: the drag-start shape shows
    QCOMPARE(f.layer().copperAreas().first(), square);
    QVERIFY(f.editor.dragAreaVertex(QPoint(70, 60)));
    QVERIFY(f.editor.finishAreaVertexDrag());
    QCOMPARE(f.layer().copperAreas().first().outline.at(2), QPoint(70, 60));
    // Three moves were sent, two of them accepted, yet a single undo leads straight back to the
    // square.
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().copperAreas().first(), square);
}

void DrawingToolsTest::drawnObjectsSaveAndReopen() {
    EditorFixture f;
    f.project.setName(QStringLiteral("Drawn"));
    f.editor.setTool(PCBDrawingToolTrace);
    // Fractional clicks, so that a file holding only whole pixels would fail the comparison below.
    QVERIFY(clickTrace(f.editor, {QPointF(10.25, 10), QPointF(60, 20.5), QPointF(60, 80)}));
    QVERIFY(f.editor.finishTraceDraft());
    f.editor.setTool(PCBDrawingToolOvalPad);
    QVERIFY(f.editor.placeSmdPad(QPoint(120, 40)));
    QVERIFY(f.placeVia(QPointF(200.5, 40.25)));
    f.editor.setTool(PCBDrawingToolRectangularCopperArea);
    QVERIFY(f.editor.beginRectangleArea(QPoint(300, 300)));
    QVERIFY(f.editor.commitRectangleArea(QPoint(400, 380)));
    f.editor.setTool(PCBDrawingToolPolygonCopperArea);
    for (const QPoint &p : {QPoint(500, 500), QPoint(600, 520), QPoint(560, 600)})
        QVERIFY(f.editor.addAreaPolygonPoint(p));
    QVERIFY(f.editor.commitCopperArea());
    TraceCornerOptions corners;
    corners.style = TraceCornerRounded;
    corners.sizeMillimeters = 1.0;
    // The corners are rounded before saving, so the trace that has to survive the file is one
    // altered after it was drawn.
    QVERIFY(f.editor.editSelectedTraceCorners(objectAt(f.editor, ObjectKind::Trace, 0), corners));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("drawn.vlm"));
    QString error;
    QVERIFY2(writeProjectFile(path, f.project, &error), qPrintable(error));
    CADProject reopened;
    QVERIFY2(readProjectFile(path, &reopened, &error), qPrintable(error));
    // Everything was drawn on one layer, and the comparison relies on that layer being the first
    // in the project.
    const ProjectImage &layer = reopened.layers().first();
    QCOMPARE(layer.traces(), f.layer().traces());
    QCOMPARE(layer.pads(), f.layer().pads());
    QCOMPARE(layer.vias(), f.layer().vias());
    // Checked before the loop, which reads two areas by index.
    QCOMPARE(layer.copperAreas().size(), qsizetype(2));
    // Areas are compared field by field, unlike the other objects, so a field not listed here,
    // such as auto_refill, is not covered by this test.
    for (int i = 0; i < 2; ++i) {
        const CopperArea &read = layer.copperAreas().at(i);
        const CopperArea &drawn = f.layer().copperAreas().at(i);
        QCOMPARE(read.id, drawn.id);
        QCOMPARE(read.outline, drawn.outline);
        QCOMPARE(read.shape, drawn.shape);
        QCOMPARE(read.ground_plane, drawn.ground_plane);
        QCOMPARE(read.explicit_copper_rules, drawn.explicit_copper_rules);
        QCOMPARE(read.has_copper_contact_rules, drawn.has_copper_contact_rules);
        QCOMPARE(read.ground_clearance_mm, drawn.ground_clearance_mm);
    }
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(DrawingToolsTest)
#include "test_editing_drawingtools.moc"
