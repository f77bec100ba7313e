/*
 * Checks the functions that decide, from a set of facts about a layer edit, how much must be
 * rebuilt and whether the VIA links are maintained. Each table row goes through both decisions
 * with the same facts, since the two answers vary independently. A separate test walks a range of
 * tool numbers to pin which of them count as interactive.
 */
#include "layereditrouting.h"
#include "pcbdrawingtool.h"
#include "traceobjecttype.h"

#include <QtTest>

// Test data columns store their values through Qt's meta type system, which needs these two types
// declared. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LayerEditFacts)
Q_DECLARE_METATYPE(LayerEditRebuild)

namespace {

// Starts from default facts and lets the row change a few, so a row shows just what matters to it.
// The plain function pointer accepts lambdas without captures.
LayerEditFacts facts(void (*set)(LayerEditFacts &)) {
    LayerEditFacts f;
    set(f);
    return f;
}

} // namespace

class TestEditingLayerEditRouting : public QObject {
    Q_OBJECT

private slots:
    void routes_data();
    void routes();
    void interactiveToolsAreTheMask();
};

// Many rows differ from a neighbour in one or two facts, so the pair shows which fact moves the
// result. Keep that when adding rows.
void TestEditingLayerEditRouting::routes_data() {
    QTest::addColumn<LayerEditFacts>("facts");
    QTest::addColumn<LayerEditRebuild>("rebuild");
    QTest::addColumn<bool>("maintainsLinks");
    using R = LayerEditRebuild;

    // The plane and the tool are set on purpose: a layer switch has to win over both and still
    // rebuild nothing.
    QTest::newRow("layer switch: links kept, nothing rebuilt") << facts([](LayerEditFacts &f) {
        f.layerSwitch = true;
        f.planeOrVoidPresent = true;
        f.tool = 2;
    }) << R::None << true;
    QTest::newRow("pad deleted without planes: background, links untouched") << facts([](LayerEditFacts &f) {
        f.deleteCommitted = true;
        f.deletedKind = TraceObjectPad;
    }) << R::Background << false;
    // Compared with the pad row above, the deleted kind alone turns the link upkeep on; the
    // rebuild stays the same.
    QTest::newRow("VIA deleted: background and links") << facts([](LayerEditFacts &f) {
        f.deleteCommitted = true;
        f.deletedKind = TraceObjectVia;
    }) << R::Background << true;
    QTest::newRow("VIA placed without planes: only the VIAs") << facts([](LayerEditFacts &f) {
        f.viaPlaced = true;
        f.tool = PCBDrawingToolVia;
    }) << R::Vias << false;
    QTest::newRow("VIA placed during an alignment keeps the links") << facts([](LayerEditFacts &f) {
        f.viaPlaced = true;
        f.viaAlignmentActive = true;
    }) << R::Vias << true;
    // The plane alone lifts the result from the VIAs to the background, while the links stay
    // untouched.
    QTest::newRow("VIA placed with a ground plane: background") << facts([](LayerEditFacts &f) {
        f.viaPlaced = true;
        f.planeOrVoidPresent = true;
    }) << R::Background << false;
    QTest::newRow("unfinished unconnected trace being drawn: nothing") << facts([](LayerEditFacts &f) {
        f.tool = PCBDrawingToolTrace;
        f.pendingDrawing = true;
        f.selectedKind = TraceObjectTrace;
    }) << R::None << false;
    QTest::newRow("finished trace being drawn: its layer") << facts([](LayerEditFacts &f) {
        f.tool = PCBDrawingToolTrace;
        f.pendingDrawing = true;
        f.selectedKind = TraceObjectTrace;
        f.selectedTraceFinished = true;
    }) << R::TraceLayer << false;
    // The trace is unfinished as in the first drawing row, but its connection widens the rebuild
    // from nothing to the whole project.
    QTest::newRow("connected unfinished trace: whole project") << facts([](LayerEditFacts &f) {
        f.tool = PCBDrawingToolTrace;
        f.pendingDrawing = true;
        f.selectedKind = TraceObjectTrace;
        f.selectedTraceConnected = true;
    }) << R::All << false;
    QTest::newRow("VIA moved: only the VIAs, links untouched") << facts([](LayerEditFacts &f) {
        f.moveCommitted = true;
        f.selectedKind = TraceObjectVia;
    }) << R::Vias << false;
    QTest::newRow("trace moved: whole project") << facts([](LayerEditFacts &f) {
        f.moveCommitted = true;
        f.selectedKind = TraceObjectTrace;
    }) << R::All << false;
    // While the move is pending nothing is rebuilt; the rows above show the rebuild that follows
    // once it is committed.
    QTest::newRow("move still dragged: nothing") << facts([](LayerEditFacts &f) {
        f.tool = PCBDrawingToolMoveObject;
        f.pendingDrawing = true;
    }) << R::None << true;
    QTest::newRow("area created with a void: background, links untouched") << facts([](LayerEditFacts &f) {
        f.areaCreated = true;
        f.tool = PCBDrawingToolPolygonCopperArea;
        f.planeOrVoidPresent = true;
    }) << R::Background << false;
    QTest::newRow("footprint placed with a plane: background") << facts([](LayerEditFacts &f) {
        f.footprintPlaced = true;
        f.planeOrVoidPresent = true;
    }) << R::Background << true;
    QTest::newRow("trace property edit with a plane: not interactive, whole project") << facts([](LayerEditFacts &f) {
        f.selectedKind = TraceObjectTrace;
        f.planeOrVoidPresent = true;
    }) << R::All << true;
    QTest::newRow("pad property edit with a plane: background") << facts([](LayerEditFacts &f) {
        f.selectedKind = TraceObjectPad;
        f.planeOrVoidPresent = true;
    }) << R::Background << true;
    // Default facts give the widest rebuild with link upkeep, so an edit that no rule recognizes
    // is handled in full.
    QTest::newRow("plain edit without anything set: whole project") << LayerEditFacts() << R::All << true;
}

void TestEditingLayerEditRouting::routes() {
    QFETCH(LayerEditFacts, facts);
    QFETCH(LayerEditRebuild, rebuild);
    QFETCH(bool, maintainsLinks);
    QCOMPARE(routeLayerEdit(facts), rebuild);
    QCOMPARE(layerEditMaintainsViaLinks(facts), maintainsLinks);
}

void TestEditingLayerEditRouting::interactiveToolsAreTheMask() {
    const QList<int> interactive{1, 2, 3, 4, 5, 7, 8, 11};
    // The range runs past both ends of the list, so the gaps 0, 6, 9 and 10 and the values from 12
    // to 14 must come out as not interactive. The -1 matters for a bit mask, because shifting by a
    // negative count is undefined in C++.
    for (int tool = -1; tool <= 14; ++tool) {
        LayerEditFacts f;
        f.tool = tool;
        QCOMPARE(layerEditIsInteractive(f), interactive.contains(tool));
    }
}

QTEST_GUILESS_MAIN(TestEditingLayerEditRouting)
#include "test_editing_layereditrouting.moc"
