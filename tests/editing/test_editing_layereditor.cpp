/*
 * Drives a layer editor the way a canvas would, with tools, drags, placements, undo and redo, and
 * then compares the layer's own objects with the expected ones. Each test builds its own editor,
 * so no state passes from one test to the next. Several tests write to the layer directly; such
 * writes bypass the history, which keeps the step counts down to the edits under test. The editor
 * works on layers it is bound to by pointer, so the later tests change what lies behind that
 * pointer and check that an old step is refused or dropped.
 */
#include "editorfixture.h"

#include <QtTest>

#include <cmath>
#include <functional>

using fixtures::EditorFixture;

namespace {

// Position and radius are fixed, so two VIAs made with the same link and drill differ just in
// their id. Tests put one on each layer to form a linked pair.
CADVia linkedVia(const QString &id, const QString &link, double drill) {
    CADVia via;
    via.id = id;
    via.inter_layer_link_id = link;
    via.center = QPoint(40, 40);
    via.radius_px = 4.0;
    via.drill_diameter_mm = drill;
    return via;
}

// The result depends on id and y alone, so a second call with the same arguments gives the
// untouched trace to compare with after a revert. The middle vertex is at x = 50 and the end at x
// = 100, which is where the drags take hold.
CADTrace straightTrace(const QString &id, int y) {
    CADTrace trace;
    trace.id = id;
    trace.points = {QPoint(0, y), QPoint(50, y), QPoint(100, y)};
    return trace;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot it is named after. A renamed test therefore needs its _data slot renamed with it.
class LayerEditorTest : public QObject {
    Q_OBJECT

private slots:
    void settersClampMillimeters_data();
    void settersClampMillimeters();
    void padToolFollowsTheTool();
    void unitsOfAnUncalibratedLayer();
    void historyKeepsOneHundredSteps();
    void editAfterUndoClearsRedo();
    void toolChangeRevertsRunningDrag();
    void layerSwitchClearsHistoryAndRevertsDragOnOldLayer();
    void historyBelongsToTheLayerNotItsAddress();
    void newProjectListsClearHistory();
    void movedLayerListIsNeverWritten();
    void lockedLayerKeepsHistoryButRefusesUndo();
    void undoRestoresOtherLayersAndLinksOfThroughViaStep();
    void undoOfLinkedDrillRefusedWhenViaGone();
    void undoStepsRestoreInsertsAndRemovalsExactly();
};

// The setter column picks the method under test: 0 is the trace width, 1 the copper diameter, 2
// the drill diameter. Together the rows pin the stored range to 0.001 through 1000.
void LayerEditorTest::settersClampMillimeters_data() {
    QTest::addColumn<int>("setter");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    QTest::newRow("trace width 0") << 0 << 0.0 << 0.001;
    // NaN compares false with every number, so a clamp built on plain comparisons can let it
    // through. It has to end at the lower bound.
    QTest::newRow("trace width NaN") << 0 << std::nan("") << 0.001;
    QTest::newRow("trace width 0.3") << 0 << 0.3 << 0.3;
    QTest::newRow("copper negative") << 1 << -2.0 << 0.001;
    // HUGE_VAL is positive infinity here and has to end at the upper bound, unlike NaN, which goes
    // to the lower one.
    QTest::newRow("copper infinite") << 1 << HUGE_VAL << 1000.0;
    QTest::newRow("drill 5000") << 2 << 5000.0 << 1000.0;
}

void LayerEditorTest::settersClampMillimeters() {
    QFETCH(int, setter);
    QFETCH(double, value);
    QFETCH(double, stored);
    // A new editor for each row lets the defaults be checked before a setter runs and keeps one
    // row's value out of the next.
    CADLayerEditor editor;
    QCOMPARE(editor.traceWidth(), 0.25);
    QCOMPARE(editor.viaCopperDiameter(), 0.8);
    QCOMPARE(editor.viaDrillDiameter(), 0.4);
    if (setter == 0) {
        editor.setTraceWidth(value);
        QCOMPARE(editor.traceWidth(), stored);
    } else if (setter == 1) {
        editor.setViaCopperDiameter(value);
        QCOMPARE(editor.viaCopperDiameter(), stored);
    } else {
        editor.setViaDrillDiameter(value);
        QCOMPARE(editor.viaDrillDiameter(), stored);
    }
}

// What the pad settings read back depends on the active tool. With the round pad tool the height
// of 0.6 reads as the width, 1.5, and the rotation reads as 0 even after a turn.
void LayerEditorTest::padToolFollowsTheTool() {
    EditorFixture f;
    SmdPadToolSettings settings;
    settings.shape = SmdPadShapeRect;
    settings.widthMillimeters = 1.5;
    settings.heightMillimeters = 0.6;
    settings.rotationDegrees = 270.0;
    f.editor.setSmdPadToolSettings(settings);
    f.editor.setTool(PCBDrawingToolRoundPad);
    QCOMPARE(f.editor.smdPadToolSettings().shape, int(SmdPadShapeRound));
    QCOMPARE(f.editor.smdPadToolSettings().heightMillimeters, 1.5);
    f.editor.rotatePendingPad();
    QCOMPARE(f.editor.smdPadToolSettings().rotationDegrees, 0.0);
    // Leaving the round tool brings back the rectangle set at the start, so the round form must
    // not overwrite the stored shape.
    f.editor.setTool(PCBDrawingToolTrace);
    QCOMPARE(f.editor.smdPadToolSettings().shape, int(SmdPadShapeRect));
    f.editor.rotatePendingPad();
    QCOMPARE(f.editor.smdPadToolSettings().rotationDegrees, 0.0);
}

// The fixture's second argument is the scale in millimeters per pixel: 1.2 / 0.05 gives 24 pixels.
// With a scale of 0 a division is impossible, and 1.2 mm must give 12, which is 10 pixels per
// millimeter.
void LayerEditorTest::unitsOfAnUncalibratedLayer() {
    EditorFixture f(QStringLiteral("COPPER"), 0.0);
    QCOMPARE(f.editor.millimetersToPixels(1.2), 12.0);
    f.editor.setViaCopperDiameter(0.001);
    // At 10 pixels per millimeter a diameter of 0.001 mm would give a radius of 0.005 pixels. The
    // expected 2.0 shows that the preview radius has a lower limit.
    QCOMPARE(f.editor.viaPreviewRadiusPixels(), 2.0);
    EditorFixture calibrated(QStringLiteral("COPPER"), 0.05);
    QCOMPARE(calibrated.editor.millimetersToPixels(1.2), 24.0);
}

void LayerEditorTest::historyKeepsOneHundredSteps() {
    EditorFixture f;
    // The x coordinate encodes the order, from 10 for the first VIA to 110 for the last, so the
    // checks below can tell which edits survived.
    for (int i = 0; i < 101; ++i)
        QVERIFY(f.placeVia(QPointF(10 + i, 10)));
    QCOMPARE(f.editor.undoStepCount(), qsizetype(100));
    // QVERIFY leaves the test on the first failed undo, so the loop cannot spin when canUndo() and
    // undo() disagree.
    while (f.editor.canUndo())
        QVERIFY(f.editor.undo());
    // The oldest step was dropped: undoing everything leaves the first edit.
    QCOMPARE(f.layer().vias().size(), qsizetype(1));
    QCOMPARE(f.layer().vias().first().center, QPoint(10, 10));
    QCOMPARE(f.editor.redoStepCount(), qsizetype(100));
    while (f.editor.canRedo())
        QVERIFY(f.editor.redo());
    // One VIA that could not be undone plus 100 redone ones make 101, and the last sits at 10 +
    // 100 = 110.
    QCOMPARE(f.layer().vias().size(), qsizetype(101));
    QCOMPARE(f.layer().vias().last().center, QPoint(110, 10));
}

void LayerEditorTest::editAfterUndoClearsRedo() {
    EditorFixture f;
    QVERIFY(f.placeVia(QPointF(10, 10)));
    QVERIFY(f.placeVia(QPointF(20, 10)));
    QVERIFY(f.editor.undo());
    QVERIFY(f.editor.canRedo());
    // At this point there is one step to undo and one to redo. The new edit drops the redo step
    // and adds its own, hence two undo steps below.
    QVERIFY(f.placeVia(QPointF(30, 10)));
    QVERIFY(!f.editor.canRedo());
    QCOMPARE(f.editor.undoStepCount(), qsizetype(2));
    // A refused edit records nothing.
    f.editor.setViaDrillDiameter(0.8);
    // The drill is now as wide as the editor's default copper diameter of 0.8 mm, and the
    // placement has to fail without leaving a step behind.
    QVERIFY(!f.placeVia(QPointF(40, 10)));
    QCOMPARE(f.editor.undoStepCount(), qsizetype(2));
}

void LayerEditorTest::toolChangeRevertsRunningDrag() {
    EditorFixture f;
    // Set directly on the layer, the trace adds no undo step, so the counts below reflect the
    // drags alone.
    f.layer().setTraces({straightTrace(QStringLiteral("t"), 20)});
    // The same tool keeps a running trace draft.
    f.editor.setTool(PCBDrawingToolTrace);
    QVERIFY(f.editor.addTracePoint(QPointF(200, 200), 0.0));
    f.editor.setTool(PCBDrawingToolTrace);
    QCOMPARE(f.editor.traceDraftPoints().size(), qsizetype(1));

    f.editor.setTool(PCBDrawingToolTraceVertexEdit);
    QVERIFY(f.editor.traceDraftPoints().isEmpty());
    // The press is one pixel off the vertex at (50, 20), within the tolerance of 3.0, so it takes
    // hold of the middle point.
    QVERIFY(f.editor.beginTraceVertexDrag(QPoint(50, 21), 3.0));
    QVERIFY(f.editor.dragTraceVertex(QPoint(50, 60)));
    // A drag writes to the layer while it is still running. That is why a tool change has to put
    // the old points back and not just forget the drag.
    QCOMPARE(f.layer().traces().first().points.at(1), QPoint(50, 60));
    f.editor.setTool(PCBDrawingToolNone);
    QVERIFY(!f.editor.isTraceVertexDragActive());
    QCOMPARE(f.layer().traces().first(), straightTrace(QStringLiteral("t"), 20));
    QCOMPARE(f.editor.undoStepCount(), qsizetype(0));

    // Released after a move, the drag is one undo step.
    f.editor.setTool(PCBDrawingToolTraceVertexEdit);
    QVERIFY(f.editor.beginTraceVertexDrag(QPoint(50, 20), 3.0));
    QVERIFY(f.editor.dragTraceVertex(QPoint(50, 30)));
    QVERIFY(f.editor.dragTraceVertex(QPoint(50, 40)));
    QVERIFY(f.editor.finishTraceVertexDrag());
    QCOMPARE(f.editor.undoStepCount(), qsizetype(1));
    // One undo must return to y = 20, the position before the press, and not to the intermediate
    // 30.
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().traces().first(), straightTrace(QStringLiteral("t"), 20));
}

void LayerEditorTest::layerSwitchClearsHistoryAndRevertsDragOnOldLayer() {
    EditorFixture f;
    f.layer().setTraces({straightTrace(QStringLiteral("t"), 20)});
    QVERIFY(f.placeVia(QPointF(10, 10)));
    f.editor.setTool(PCBDrawingToolTraceVertexEdit);
    QVERIFY(f.editor.beginTraceVertexDrag(QPoint(100, 20), 3.0));
    QVERIFY(f.editor.dragTraceVertex(QPoint(100, 90)));

    // The drag has to be reverted on the layer being left. Otherwise its end point would stay at y
    // = 90 there, with the history cleared and no step to bring it back.
    f.editor.setActiveLayer(&f.otherLayer());
    QCOMPARE(f.layer().traces().first(), straightTrace(QStringLiteral("t"), 20));
    QCOMPARE(f.editor.tool(), int(PCBDrawingToolNone));
    QCOMPARE(f.editor.undoStepCount(), qsizetype(0));
    QCOMPARE(f.editor.cursorPoint(), QPoint(-1, -1));
    QVERIFY(!f.editor.hasPendingOperation());
}

void LayerEditorTest::historyBelongsToTheLayerNotItsAddress() {
    EditorFixture f;
    QVERIFY(f.placeVia(QPointF(10, 10)));
    QVERIFY(f.placeVia(QPointF(20, 10)));
    QVERIFY(f.editor.canUndo());

    // Another layer record is written into the same place of the list (as when a project is replaced in place).
    ProjectImage replacement = fixtures::editorLayer(QStringLiteral("cad_new"));
    CADVia kept;
    kept.id = QStringLiteral("via_kept");
    replacement.setVias({kept});
    // The address stays the same while the record behind it changes. An editor that compared
    // pointers alone would undo the old layer's steps into the new one.
    f.project.layers()[0] = replacement;
    QVERIFY(!f.editor.canUndo());
    QVERIFY(!f.editor.undo());
    QCOMPARE(f.layer().vias(), QList<CADVia>{kept});

    // The canvas hands the same pointer again: it is another layer, and the history is gone.
    f.editor.setActiveLayer(&f.project.layers()[0]);
    QCOMPARE(f.editor.undoStepCount(), qsizetype(0));
    QVERIFY(f.placeVia(QPointF(30, 10)));
    // The new history starts from the replacement's content, so undo returns to the one kept VIA
    // and not to the old layer's objects.
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().vias(), QList<CADVia>{kept});
}

void LayerEditorTest::newProjectListsClearHistory() {
    EditorFixture f;
    QVERIFY(f.placeVia(QPointF(10, 10)));
    // Handing over the lists already in use must keep the step; the history goes when a different
    // list arrives. The same holds for the patterns below.
    f.editor.setProjectData(&f.project.layers(), &f.project.viaLinks());
    QCOMPARE(f.editor.undoStepCount(), qsizetype(1));
    QList<ViaLinking::Link> otherLinks;
    f.editor.setProjectData(&f.project.layers(), &otherLinks);
    QCOMPARE(f.editor.undoStepCount(), qsizetype(0));

    QVERIFY(f.placeVia(QPointF(20, 10)));
    f.editor.setPatterns(&f.project.patterns());
    QCOMPARE(f.editor.undoStepCount(), qsizetype(1));
    QList<PatternTools::Pattern> otherPatterns;
    f.editor.setPatterns(&otherPatterns);
    QCOMPARE(f.editor.undoStepCount(), qsizetype(0));
}

void LayerEditorTest::movedLayerListIsNeverWritten() {
    EditorFixture f;
    QVERIFY(f.placeVia(QPointF(10, 10)));
    // A copy shares the list; writing to the project's list then moves its layers elsewhere.
    const QList<ProjectImage> shared = f.project.layers();
    const ProjectImage *before = f.project.layers().constData();
    // The non-const access detaches the shared list: the project gets new storage, while the old
    // block lives on through the copy. The editor's pointer still leads to valid memory, but no
    // longer to the project's layer.
    f.project.layers()[1].setName(QStringLiteral("renamed"));
    QVERIFY(f.project.layers().constData() != before);
    QVERIFY(!f.editor.isEditableLayerActive());
    QVERIFY(!f.editor.canUndo());
    QVERIFY(!f.editor.undo());
    QVERIFY(!f.placeVia(QPointF(20, 10)));
    // A write through the old pointer would show up here as a second VIA.
    QCOMPARE(shared.at(0).vias().size(), qsizetype(1));
    // Bound again to the layer where it now lives, the editor works with a fresh history.
    f.editor.setActiveLayer(&f.project.layers()[0]);
    QCOMPARE(f.editor.undoStepCount(), qsizetype(0));
    QVERIFY(f.placeVia(QPointF(20, 10)));
    QCOMPARE(f.layer().vias().size(), qsizetype(2));
}

void LayerEditorTest::lockedLayerKeepsHistoryButRefusesUndo() {
    EditorFixture f;
    QVERIFY(f.placeVia(QPointF(10, 10)));
    // The lock is set on the layer without telling the editor, so the editor has to read it at
    // each call. The step is held back, not dropped, and works again after unlocking.
    f.layer().setLocked(true);
    QVERIFY(!f.editor.isEditableLayerActive());
    QVERIFY(!f.editor.canUndo());
    QVERIFY(!f.editor.undo());
    QVERIFY(!f.placeVia(QPointF(20, 10)));
    f.layer().setLocked(false);
    QVERIFY(f.editor.canUndo());
    QVERIFY(f.editor.undo());
    QVERIFY(f.layer().vias().isEmpty());
}

void LayerEditorTest::undoRestoresOtherLayersAndLinksOfThroughViaStep() {
    EditorFixture f;
    // A multi-layer operation: one VIA on each layer and a new link, recorded as one step of the active layer.
    ViaStack::ThroughViaChange change;
    change.handled = true;
    QList<CADVia> activeVias{linkedVia(QStringLiteral("via_a"), QStringLiteral("link_1"), 0.3)};
    QList<CADVia> otherVias{linkedVia(QStringLiteral("via_b"), QStringLiteral("link_1"), 0.3)};
    // Both layers must be recorded while they still hold their old VIAs, because change.before is
    // what undo puts back.
    change.recordLayerVias(f.layer(), activeVias);
    change.recordLayerVias(f.otherLayer(), otherVias);
    ViaLinking::Link link;
    link.id = QStringLiteral("link_1");
    link.synchronization_group_id = QStringLiteral("group");
    // The link had no earlier state, so undoing the step removes it from the project's links and
    // redoing it adds it again.
    change.recordLink(link, std::nullopt);
    // The order follows a real edit: capture the state before the change, push it as a step, then
    // apply change.after to the project.
    LayerSnapshot before = f.editor.captureSnapshot();
    before.throughViaState = change.before;
    before.hasThroughViaState = true;
    f.editor.pushUndoSnapshot(before);
    ViaStack::restoreUndoState(f.project.layers(), f.project.viaLinks(), change.after);

    QVERIFY(f.editor.undo());
    QVERIFY(f.layer().vias().isEmpty());
    QVERIFY(f.otherLayer().vias().isEmpty());
    QVERIFY(f.project.viaLinks().isEmpty());
    QVERIFY(f.editor.redo());
    QCOMPARE(f.layer().vias(), activeVias);
    QCOMPARE(f.otherLayer().vias(), otherVias);
    QCOMPARE(f.project.viaLinks(), QList<ViaLinking::Link>{link});

    // With a touched layer locked the undo does nothing.
    f.otherLayer().setLocked(true);
    // The active layer itself is unlocked, yet the step is all or nothing. It stays on the undo
    // side and no redo step appears.
    QVERIFY(!f.editor.undo());
    QCOMPARE(f.layer().vias(), activeVias);
    QCOMPARE(f.editor.undoStepCount(), qsizetype(1));
    QCOMPARE(f.editor.redoStepCount(), qsizetype(0));
}

void LayerEditorTest::undoOfLinkedDrillRefusedWhenViaGone() {
    EditorFixture f;
    f.layer().setSynchronizationGroupId(QStringLiteral("group"));
    f.otherLayer().setSynchronizationGroupId(QStringLiteral("group"));
    f.layer().setVias({linkedVia(QStringLiteral("via_a"), QStringLiteral("link_1"), 0.3)});
    f.otherLayer().setVias({linkedVia(QStringLiteral("via_b"), QStringLiteral("link_1"), 0.3)});
    // A linked drill edit: the step holds the other layer's old drill.
    LayerSnapshot before = f.editor.captureSnapshot();
    before.linkedViaDrills = {LinkedViaDrillEntry{QStringLiteral("cad_b"), QStringLiteral("via_b"),
                                                  QStringLiteral("link_1"), QStringLiteral("group"), 0.3}};
    f.editor.pushUndoSnapshot(before);
    // The entry names the other layer's VIA alone, so the active layer's drill is set by hand
    // below to complete the edit from 0.3 to 0.5.
    ViaEditing::applyLinkedViaDrills(&f.project.layers(),
                                     {LinkedViaDrillEntry{QStringLiteral("cad_b"), QStringLiteral("via_b"),
                                                          QStringLiteral("link_1"), QStringLiteral("group"), 0.5}});
    QList<CADVia> activeVias = f.layer().vias();
    activeVias[0].drill_diameter_mm = 0.5;
    f.layer().setVias(activeVias);

    QVERIFY(f.editor.undo());
    QCOMPARE(f.otherLayer().vias().first().drill_diameter_mm, 0.3);
    QCOMPARE(f.layer().vias().first().drill_diameter_mm, 0.3);
    // Redo can bring back 0.5 on the other layer only if undo saved that layer's current drill
    // before writing 0.3.
    QVERIFY(f.editor.redo());
    QCOMPARE(f.otherLayer().vias().first().drill_diameter_mm, 0.5);

    // With via_b gone the entry has no target. Undo must refuse before it touches the active
    // layer, which keeps its 0.5, and the step stays in place.
    f.otherLayer().setVias({});
    QVERIFY(!f.editor.undo());
    QCOMPARE(f.layer().vias().first().drill_diameter_mm, 0.5);
    QCOMPARE(f.editor.undoStepCount(), qsizetype(1));
}

void LayerEditorTest::undoStepsRestoreInsertsAndRemovalsExactly() {
    // Steps stored next to each other share their unchanged runs of objects; every step must still come back
    // exactly as it was, whatever was inserted, removed or changed between them.
    EditorFixture f;
    QList<CADTrace> traces;
    for (int i = 0; i < 300; ++i)
        traces.append(straightTrace(QStringLiteral("t%1").arg(i), i));
    f.layer().setTraces(traces);
    QList<QList<CADTrace>> states{traces};
    // Records the step before the change, as the editor's history expects, and keeps the result.
    // After n edits states.at(n) is the current list, with states.at(0) the starting one.
    auto edit = [&](const std::function<void(QList<CADTrace> &)> &change) {
        f.editor.recordUndoStep();
        QList<CADTrace> next = f.layer().traces();
        change(next);
        f.layer().setTraces(next);
        states.append(next);
    };
    edit([](QList<CADTrace> &t) { t[150].width_mm = 0.9; });
    edit([](QList<CADTrace> &t) { t.insert(10, straightTrace(QStringLiteral("new"), -5)); });
    edit([](QList<CADTrace> &t) { t.removeAt(200); });
    edit([](QList<CADTrace> &t) { t.removeFirst(); });
    edit([](QList<CADTrace> &t) { t.append(straightTrace(QStringLiteral("end"), 999)); });
    // Removes indexes 64 to 133 in one go, taking the list from 300 to 230 traces. The edits
    // around it cover the front, the end, an empty list and a full refill.
    edit([](QList<CADTrace> &t) { t.remove(64, 70); });
    edit([](QList<CADTrace> &t) { t.clear(); });
    edit([&traces](QList<CADTrace> &t) { t = traces; });
    // Eight edits make nine states. The layer already holds the last one, index 8, so the first
    // undo is compared with index 7.
    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        QVERIFY(f.editor.undo());
        QCOMPARE(f.layer().traces(), states.at(i));
    }
    for (qsizetype i = 1; i < states.size(); ++i) {
        QVERIFY(f.editor.redo());
        QCOMPARE(f.layer().traces(), states.at(i));
    }
}

// Runs with a QCoreApplication, so tests here must not need widgets or a window system. The moc
// include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(LayerEditorTest)
#include "test_editing_layereditor.moc"
