/*
 * Drives the layer editor through whole drags, from press over steps to release, and checks what
 * the layers, the undo stack and a saved file hold afterwards. A drag writes its preview into the
 * layer as it goes; finishing it records one undo step or reports that there was nothing to
 * record, and cancelling puts the state at the press back. Steps are measured from the press, not
 * from the previous step, so rounding does not add up. The through VIA tests use a fixture with
 * several layers, since such a VIA has a contact on each of them that must move, fail and be
 * undone together.
 */
#include "cadlayereditor.h"
#include "editorfixture.h"
#include "objectat.h"
#include "objecttranslation.h"
#include "viaeditorfixture.h"

#include <QtTest>

namespace {

using namespace fixtures;

CADTrace straightTrace(const QString &id, const QPoint &from, const QPoint &to) {
    CADTrace trace;
    trace.id = id;
    trace.points = {from, to};
    trace.width_mm = 0.2;
    return trace;
}

CADPad pad(const QString &id, const QRect &rect) {
    CADPad result;
    result.id = id;
    result.rect = rect;
    result.width_mm = 1.0;
    result.height_mm = 1.0;
    return result;
}

// Writes the project to a temporary file and reads it back. An empty result means both went
// through; the project read is not compared with the one written. The word "failed" stands in for
// an empty error text, so that a failure without a message cannot pass for success.
QString roundTrip(const CADProject &project) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("moves.vlm"));
    QString error;
    CADProject read;
    if (!writeProjectFile(path, project, &error) || !readProjectFile(path, &read, &error))
        return error.isEmpty() ? QStringLiteral("failed") : error;
    return QString();
}

} // namespace

class ObjectMovesTest : public QObject {
    Q_OBJECT

private slots:
    void padStepsAlwaysStartFromThePress();
    void traceMovesKeepTheSubPixelRest();
    void noMoveNoStep_data();
    void noMoveNoStep();
    void eachKindMovesAsOneStepAndSaves();
    void crossingVertexDragShowsTheStartButStillCounts();
    void escapeTakesTheDragBack();
    void throughViaMovesOnEveryLayerAsOneStep();
    void throughViaMoveIntoAPassageConflictIsTakenBack();
    void throughViaDragStepsEndWhereOneStepEnds_data();
    void throughViaDragStepsEndWhereOneStepEnds();
};

void ObjectMovesTest::padStepsAlwaysStartFromThePress() {
    EditorFixture f;
    f.layer().setPads({pad(QStringLiteral("pad_1"), QRect(100, 100, 10, 10))});
    f.editor.setTool(PCBDrawingToolMoveObject);
    QVERIFY(f.editor.beginObjectMove(objectAt(f.editor, ObjectKind::Pad, 0), QPointF(105, 105), 0));
    // The pointer goes to 0.4, 0.8 and back to 0.4 px from the press. Summed, these steps would be
    // 1.6 px and shift the rect by 2; measured from the press the last one is 0.4, which leaves
    // the rect at 100 and goes into the offset.
    for (const QPointF &step : {QPointF(0.4, 0.4), QPointF(0.8, 0.8), QPointF(0.4, 0.4)})
        QVERIFY(f.editor.dragObject(QPointF(105, 105) + step));
    QCOMPARE(f.layer().pads().first().rect, QRect(100, 100, 10, 10));
    QCOMPARE(f.layer().pads().first().placement_offset_px, QPointF(0.4, 0.4));
    QVERIFY(f.editor.finishObjectMove());
    QCOMPARE(f.editor.undoStepCount(), 1);
}

void ObjectMovesTest::traceMovesKeepTheSubPixelRest() {
    EditorFixture f;
    f.layer().setTraces({straightTrace(QStringLiteral("trace_1"), QPoint(10, 10), QPoint(50, 10))});
    f.editor.setTool(PCBDrawingToolMoveObject);
    const auto moveBy = [&f](double dx) {
        QVERIFY(f.editor.beginObjectMove(objectAt(f.editor, ObjectKind::Trace, 0), QPointF(20, 10), 0));
        QVERIFY(f.editor.dragObject(QPointF(20 + dx, 10)));
        QVERIFY(f.editor.finishObjectMove());
    };
    // 10 + 0.6 = 10.6 rounds to 11, and the rest of -0.4 is kept in the offset, so that points and
    // offset together still give 10.6.
    moveBy(0.6);
    QCOMPARE(f.layer().traces().first().points, QList<QPoint>({QPoint(11, 10), QPoint(51, 10)}));
    QCOMPARE(f.layer().traces().first().placement_offset_px.x(), -0.4);
    // The second move starts from the kept rest: -0.4 + 0.6 = 0.2, which is too little to change
    // the whole-pixel points. The true place is 11.2, that is 10 plus both moves; without the rest
    // the points would jump to 12.
    moveBy(0.6);
    QCOMPARE(f.layer().traces().first().points, QList<QPoint>({QPoint(11, 10), QPoint(51, 10)}));
    QVERIFY(qAbs(f.layer().traces().first().placement_offset_px.x() - 0.2) < 1e-12);
    QVERIFY(qAbs(tracePoint(f.layer().traces().first(), 0).x() - 11.2) < 1e-12);
    QCOMPARE(f.editor.undoStepCount(), 2);
}

void ObjectMovesTest::noMoveNoStep_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QPointF>("release");
    QTest::newRow("trace vertex, no move") << int(PCBDrawingToolTraceVertexEdit) << QPointF(50, 10);
    QTest::newRow("area vertex, no move") << int(PCBDrawingToolCopperAreaVertexEdit) << QPointF(200, 200);
    // The release is 5e-7 px from the press, so a move this small counts as none, although the two
    // points are not identical.
    QTest::newRow("object, back within 1e-6 px") << int(PCBDrawingToolMoveObject) << QPointF(50.0000005, 10);
}

void ObjectMovesTest::noMoveNoStep() {
    QFETCH(int, tool);
    QFETCH(QPointF, release);
    EditorFixture f;
    f.layer().setTraces({straightTrace(QStringLiteral("trace_1"), QPoint(10, 10), QPoint(50, 10))});
    f.layer().setCopperAreas(
        {makeRectangleCopperArea(QStringLiteral("copper_area_1"), QPoint(100, 100), QPoint(200, 200))});
    const QList<CADTrace> traces = f.layer().traces();
    const QList<CopperArea> areas = f.layer().copperAreas();
    // The tool has to be chosen before the drag begins, and each tool has its own begin, drag and
    // finish calls.
    f.editor.setTool(tool);
    if (tool == PCBDrawingToolTraceVertexEdit) {
        QVERIFY(f.editor.beginTraceVertexDrag(QPoint(50, 10), 3.0));
        QVERIFY(f.editor.dragTraceVertex(release.toPoint()));
        QVERIFY(!f.editor.finishTraceVertexDrag());
    } else if (tool == PCBDrawingToolCopperAreaVertexEdit) {
        QVERIFY(f.editor.beginAreaVertexDrag(QPoint(200, 200), 3.0));
        // The corner really leaves its place before it returns, so the decision at the end depends
        // on where the drag ends and not on whether it ever moved.
        QVERIFY(f.editor.dragAreaVertex(QPoint(230, 230)));
        QVERIFY(f.editor.dragAreaVertex(release.toPoint()));
        QVERIFY(!f.editor.finishAreaVertexDrag());
    } else {
        QVERIFY(f.editor.beginObjectMove(objectAt(f.editor, ObjectKind::Trace, 0), QPointF(50, 10), 0));
        QVERIFY(f.editor.dragObject(QPointF(70, 30)));
        QVERIFY(f.editor.dragObject(release));
        QVERIFY(!f.editor.finishObjectMove());
    }
    // No step may be recorded, and the preview written during the drag must be gone from the layer
    // too.
    QCOMPARE(f.editor.undoStepCount(), 0);
    QCOMPARE(f.layer().traces().first().points, traces.first().points);
    QCOMPARE(f.layer().copperAreas().first().outline, areas.first().outline);
}

void ObjectMovesTest::eachKindMovesAsOneStepAndSaves() {
    EditorFixture f;
    f.layer().setTraces({straightTrace(QStringLiteral("trace_1"), QPoint(10, 10), QPoint(50, 10))});
    f.layer().setPads({pad(QStringLiteral("pad_1"), QRect(100, 100, 10, 10))});
    CADVia via;
    via.id = QStringLiteral("via_1");
    via.center = QPoint(300, 300);
    via.radius_px = 4.0;
    via.drill_diameter_mm = 0.3;
    f.layer().setVias({via});
    f.layer().setCopperAreas(
        {makeRectangleCopperArea(QStringLiteral("copper_area_1"), QPoint(400, 400), QPoint(500, 500))});
    const LayerSnapshot start = f.editor.captureSnapshot();
    f.editor.setTool(PCBDrawingToolMoveObject);
    // The drag runs from (0, 0), far from the objects: the press point is just the origin of the
    // shift, and the object is named by the reference. Each kind gets the same shift of (10.25,
    // -3.5), so the trace start (10, 10) ends at (20.25, 6.5) and the pad corner (100, 100) at
    // (110.25, 96.5).
    for (const ObjectKind kind : {ObjectKind::Trace, ObjectKind::Pad, ObjectKind::Via, ObjectKind::CopperArea}) {
        QVERIFY(f.editor.beginObjectMove(objectAt(f.editor, kind, 0), QPointF(0, 0), 0));
        QVERIFY(f.editor.dragObject(QPointF(10.25, -3.5)));
        QVERIFY(f.editor.finishObjectMove());
    }
    QCOMPARE(f.editor.undoStepCount(), 4);
    QCOMPARE(tracePoint(f.layer().traces().first(), 0), QPointF(20.25, 6.5));
    QCOMPARE(QRectF(f.layer().pads().first().rect).translated(f.layer().pads().first().placement_offset_px),
             QRectF(110.25, 96.5, 10, 10));
    QCOMPARE(*f.layer().vias().first().precise_image_center, QPointF(310.25, 296.5));
    QCOMPARE(f.layer().vias().first().center, QPoint(310, 297)); // halves away from zero
    QCOMPARE(CopperArea::outlinePolygon(f.layer().copperAreas().first()).first(), QPointF(410.25, 396.5));
    QCOMPARE(roundTrip(f.project), QString());
    // Four undos, one for each kind, have to lead back to the snapshot taken before the first
    // drag, offsets included.
    for (int i = 0; i < 4; ++i)
        QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().traces(), start.traces);
    QCOMPARE(f.layer().pads(), start.pads);
    QCOMPARE(f.layer().vias(), start.vias);
    QCOMPARE(f.layer().copperAreas(), start.copperAreas);
}

void ObjectMovesTest::crossingVertexDragShowsTheStartButStillCounts() {
    EditorFixture f;
    f.layer().setCopperAreas(
        {makeRectangleCopperArea(QStringLiteral("copper_area_1"), QPoint(100, 100), QPoint(200, 200))});
    const QList<QPoint> start = f.layer().copperAreas().first().outline;
    f.editor.setTool(PCBDrawingToolCopperAreaVertexEdit);
    // The press takes the corner (200, 200), which is index 2 of the outline, with a reach of 3
    // px.
    QVERIFY(f.editor.beginAreaVertexDrag(QPoint(200, 200), 3.0, objectAt(f.editor, ObjectKind::CopperArea, 0)));
    QVERIFY(f.editor.dragAreaVertex(QPoint(220, 230)));
    QCOMPARE(f.layer().copperAreas().first().outline.at(2), QPoint(220, 230));
    // Past the opposite edge the outline would cross itself: the layer shows the drag-start shape.
    QVERIFY(!f.editor.dragAreaVertex(QPoint(50, 150)));
    QCOMPARE(f.layer().copperAreas().first().outline, start);
    // The drag still ends as one step although the layer shows the shape from the start at that
    // moment. What counts here is the drag, not a comparison of the outline on show.
    QVERIFY(f.editor.finishAreaVertexDrag());
    QCOMPARE(f.editor.undoStepCount(), 1);
}

void ObjectMovesTest::escapeTakesTheDragBack() {
    EditorFixture f;
    f.layer().setTraces({straightTrace(QStringLiteral("trace_1"), QPoint(10, 10), QPoint(50, 10))});
    const QList<CADTrace> start = f.layer().traces();
    f.editor.setTool(PCBDrawingToolMoveObject);
    QVERIFY(f.editor.beginObjectMove(objectAt(f.editor, ObjectKind::Trace, 0), QPointF(10, 10), 0));
    QVERIFY(f.editor.dragObject(QPointF(40, 40)));
    QVERIFY(f.layer().traces() != start);
    // Cancelling restores the trace and also ends the drag, so the finish that follows finds
    // nothing to record.
    f.editor.cancelPendingOperations();
    QCOMPARE(f.layer().traces(), start);
    QVERIFY(!f.editor.isObjectMoveActive());
    QVERIFY(!f.editor.finishObjectMove());
    QCOMPARE(f.editor.undoStepCount(), 0);
}

void ObjectMovesTest::throughViaMovesOnEveryLayerAsOneStep() {
    ViaEditorFixture f;
    const ViaLinking::Link link = f.throughVia();
    // Taken after the VIA was placed and before the drag, so one undo has to lead back to exactly
    // this state, with the placement still in it.
    const ProjectState before = f.state();
    f.editor.setTool(PCBDrawingToolMoveObject);
    const int index = f.indexOf(QStringLiteral("top"), link.master_via_id);
    QVERIFY(f.editor.isThroughViaMember(objectAt(f.editor, ObjectKind::Via, index)));
    QVERIFY2(f.editor.beginObjectMove(objectAt(f.editor, ObjectKind::Via, index), kMaster, index),
             qPrintable(f.editor.lastError()));
    const QPointF target = kMaster + QPointF(12, -7);
    QVERIFY2(f.editor.dragObject(target), qPrintable(f.editor.lastError()));
    // While dragging, the contact on BOTTOM already sits under the new place.
    QString bottomVia;
    // The link lists its contact on each layer by layer id and VIA id. The contact's index on
    // BOTTOM has to be looked up, since it need not equal the index on TOP.
    for (const ViaLinking::Member &member : f.project.viaLinks().last().members) {
        if (member.layer_id == QLatin1String("bottom"))
            bottomVia = member.via_id;
    }
    const CADVia &onBottom =
        f.layer(QStringLiteral("bottom")).vias().at(f.indexOf(QStringLiteral("bottom"), bottomVia));
    // The layers have pixel grids of their own, so the target on TOP is converted to BOTTOM before
    // the two centres are compared.
    const QPointF expected = f.onLayer(QStringLiteral("bottom"), target);
    QVERIFY(QLineF(ViaStack::viaCentre(onBottom), expected).length() < 1e-6);
    QVERIFY(f.editor.finishObjectMove());
    QCOMPARE(f.editor.undoStepCount(), 2); // the placement and the move
    QCOMPARE(f.roundTrip(), QString());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.state(), before);
}

void ObjectMovesTest::throughViaMoveIntoAPassageConflictIsTakenBack() {
    ViaEditorFixture f;
    const ViaLinking::Link link = f.throughVia();
    CADTrace trace;
    trace.id = QStringLiteral("trace_1");
    // An upright trace of 40 px on INNER1, placed under the point 40 px to the right of the VIA.
    // The drag below ends on that point, so the VIA would pass through the copper of the trace.
    const QPoint near = f.onLayer(QStringLiteral("inner1"), kMaster + QPointF(40, 0)).toPoint();
    trace.points = {near - QPoint(0, 20), near + QPoint(0, 20)};
    trace.width_mm = 0.2;
    f.layer(QStringLiteral("inner1")).setTraces({trace});
    // The trace is written straight into the layer, so the reference state is taken after it;
    // otherwise the comparison at the end would miss the trace.
    f.snap();
    f.editor.setTool(PCBDrawingToolMoveObject);
    const int master = f.indexOf(QStringLiteral("top"), link.master_via_id);
    QVERIFY(f.editor.beginObjectMove(objectAt(f.editor, ObjectKind::Via, master), kMaster, master));
    // The conflict does not stop the drag: the step is accepted and shown. The check comes at the
    // release, which refuses the move, puts all layers back and leaves the number of undo steps as
    // it was.
    QVERIFY(f.editor.dragObject(kMaster + QPointF(40, 0)));
    QVERIFY(f.state() != f.mark);
    QVERIFY(!f.editor.finishObjectMove());
    QCOMPARE(f.editor.lastError(),
             QStringLiteral("INNER1 [inner1]: проход VIA пересекает медь trace_1 или её зазор (0.2 мм)."));
    QCOMPARE(f.state(), f.mark);
    QCOMPARE(f.editor.undoStepCount(), f.markSteps);
}

void ObjectMovesTest::throughViaDragStepsEndWhereOneStepEnds_data() {
    QTest::addColumn<QList<QPointF>>("steps");
    QTest::addColumn<bool>("rewriteBetween");
    // A place so far out that the drag refuses it. The rows use it in the middle, where a later
    // step has to recover, and at the end, where the drag ends on a refusal.
    const QPointF offCanvas(1.0e7, 0.0);
    QTest::newRow("steps") << QList<QPointF>{{5, 3}, {-8, 10}, {12, -7}} << false;
    QTest::newRow("a refused step between") << QList<QPointF>{{5, 3}, offCanvas, {12, -7}} << false;
    QTest::newRow("refused last") << QList<QPointF>{{5, 3}, offCanvas} << false;
    QTest::newRow("back to the press") << QList<QPointF>{{5, 3}, {0, 0}} << false;
    QTest::newRow("a layer written between steps") << QList<QPointF>{{5, 3}, {-8, 10}, {12, -7}} << true;
}

// However many steps a drag of a through VIA takes (refused ones too, and with its layers written by someone else
// between them), the project ends as one step from the press to the last place leaves it, and the move's undo
// step and its redo give back the press state and that end.
void ObjectMovesTest::throughViaDragStepsEndWhereOneStepEnds() {
    QFETCH(QList<QPointF>, steps);
    QFETCH(bool, rewriteBetween);
    ViaEditorFixture f;
    const ViaLinking::Link link = f.throughVia();
    f.throughVia(kMaster + QPointF(60, 0)); // the moved link is not the last one
    // objectAt is given the editor and no layer name, so TOP has to be the active layer before the
    // reference is made.
    f.activate(QStringLiteral("top"));
    f.editor.setTool(PCBDrawingToolMoveObject);
    const int index = f.indexOf(QStringLiteral("top"), link.master_via_id);
    const ObjectRef via = objectAt(f.editor, ObjectKind::Via, index);

    QVERIFY2(f.editor.beginObjectMove(via, kMaster, index), qPrintable(f.editor.lastError()));
    QList<bool> accepted;
    for (const QPointF &step : std::as_const(steps)) {
        accepted.append(f.editor.dragObject(kMaster + step));
        if (rewriteBetween) {
            // The same VIAs in a list of its own: the drag can no longer tell that the layer holds what it wrote.
            ProjectImage &bottom = f.layer(QStringLiteral("bottom"));
            QList<CADVia> copy = bottom.vias();
            // A QList shares its data until it is written. Without the detach the layer would get
            // the same buffer back and the rewrite would change nothing that the drag could
            // notice.
            copy.detach();
            bottom.setVias(copy);
        }
    }
    // A refusal is allowed just in the rows that contain the far-out place; in the others every
    // step has to be accepted.
    QVERIFY(!accepted.contains(false) || steps.contains(QPointF(1.0e7, 0.0)));
    const ProjectState dragged = f.state();

    // The same drag in one step from its press.
    f.editor.cancelPendingOperations();
    // Cancelling also has to undo the steps of the first drag, including those made after a layer
    // was rewritten. The second drag then starts from this state with the same reference and
    // index.
    const ProjectState pressed = f.state();
    QVERIFY2(f.editor.beginObjectMove(via, kMaster, index), qPrintable(f.editor.lastError()));
    QCOMPARE(f.editor.dragObject(kMaster + steps.last()), accepted.last());
    // The many-step drag was captured before it was cancelled, so both results can be compared
    // while the single-step drag is still open.
    QCOMPARE(dragged, f.state());

    const bool recorded = f.editor.finishObjectMove();
    // Two ends leave nothing to record: a last step that was refused, and a return to the press.
    // In both cases the project has to be in the state of the press.
    QCOMPARE(recorded, accepted.last() && steps.last() != QPointF(0, 0));
    if (!recorded) {
        QCOMPARE(f.state(), pressed);
        return;
    }
    const ProjectState moved = f.state();
    QCOMPARE(f.roundTrip(), QString());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.state(), pressed);
    QVERIFY(f.editor.redo());
    QCOMPARE(f.state(), moved);
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc file below is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ObjectMovesTest)
#include "test_editing_objectmoves.moc"
