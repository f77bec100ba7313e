/*
 * Qt Test cases that drive a PCB canvas with synthetic mouse and key events and check what the
 * layer, the selection, the active tool and the change reports look like afterwards. A table test
 * runs the tools through one shared path: fill the layer, start a tool, play a list of gestures,
 * compare the outcome. The other cases cover pick tolerances, ways to finish or cancel a drawing,
 * and selection by rubber band and keys. Each test builds its own CanvasInputScene, so no state
 * passes from one to the next. Points given to the scene are in layer pixels, while events sent
 * straight to the canvas use widget pixels. Reports collect in scene.layerModified until
 * resetCounts, so tests that count them reset just before the action under test.
 */
#include "builtinfootprints.h"
#include "canvasinputfixture.h"
#include "canvasselection.h"
#include "copperarea.h"
#include "smdfootprintpresets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

using namespace CanvasFixture;
using testing::CanvasInputScene;
using testing::LayerModifiedCall;

namespace {

// Gives the placement tests a footprint to hold at the cursor; both of them require
// startFootprintPlacement to accept it.
ComponentLibrary::DefinitionSnapshot chipFootprint() {
    return ComponentLibrary::makeUnassignedFootprintComponent(ComponentLibrary::chip1206Footprint(), QString());
}

// One gesture of a tool row: a click, a drag from a to b, or a key.
struct Gesture {
    enum Kind { Click, Drag, Key, DoubleClick } kind = Click;
    // The place of a click or the start of a drag. Key gestures leave both points null, and b is
    // read for a drag alone.
    QPointF a;
    QPointF b;
    int key = 0;
};

// Coordinates are layer pixels; the scene turns them into widget positions when the gesture is
// played.
Gesture click(double x, double y) {
    return {Gesture::Click, QPointF(x, y), QPointF(), 0};
}
Gesture drag(double x0, double y0, double x1, double y1) {
    return {Gesture::Drag, QPointF(x0, y0), QPointF(x1, y1), 0};
}
Gesture key(int key) {
    return {Gesture::Key, QPointF(), QPointF(), key};
}

// How a row starts its tool on the scene.
enum class Start {
    Trace,
    RectPad,
    Via,
    RectArea,
    PolygonArea,
    FillBreak,
    CopperVoid,
    AreaCorners,
    MovePad,
    TraceNodes
};

// Which notification context the layer-modified callback must have seen.
enum class Context { None, Via, Pad, Area, Move };

// The geometry a row checks besides the counts: nothing, the pad's top-left corner, the trace's last vertex, or a
// vertex of the first copper area.
enum class Moved { Nothing, Pad, TraceEnd, AreaVertex };

// The layer every row starts from: a trace, a pad and a rectangular copper area away from where rows draw.
void fillLayer(ProjectImage &layer) {
    // The setters replace whole lists, so these objects have index 0 and a trace, pad or area that
    // a row adds gets index 1. The last three rows of the table grab objects by these coordinates,
    // so a change here must be carried over to them.
    layer.setTraces({trace(QStringLiteral("t0"), {QPoint(20, 80), QPoint(80, 80)}, 0.2)});
    layer.setPads({pad(QStringLiteral("p0"), QRect(150, 20, 10, 10))});
    layer.setCopperAreas({makeRectangleCopperArea(QStringLiteral("a0"), QPoint(120, 60), QPoint(180, 90))});
}

// Puts the canvas into the tool of a row through its public start methods. The test resets the
// recorded reports afterwards, so anything reported during this setup does not count.
void startTool(CanvasInputScene &scene, Start start) {
    CADCanvas &canvas = scene.canvas;
    switch (start) {
    case Start::Trace:
        canvas.startTrace();
        break;
    case Start::RectPad:
        canvas.startRectangularPad();
        break;
    case Start::Via:
        canvas.startViaPlacement();
        break;
    case Start::RectArea:
        canvas.startRectangularCopperArea();
        break;
    case Start::PolygonArea:
        canvas.startPolygonCopperArea();
        break;
    case Start::FillBreak:
        canvas.startCopperFillBreak(false, 0.5);
        break;
    case Start::CopperVoid:
        canvas.startCopperVoid();
        break;
    case Start::AreaCorners:
        // The three editing tools act on an existing object, so it has to be selected before the
        // tool starts.
        selectByIndex(canvas, ObjectKind::CopperArea, 0);
        canvas.editSelectedCopperAreaCorners();
        break;
    case Start::MovePad:
        selectByIndex(canvas, ObjectKind::Pad, 0);
        canvas.startMoveSelection();
        break;
    case Start::TraceNodes:
        selectByIndex(canvas, ObjectKind::Trace, 0);
        canvas.editSelectedTraceNodes();
        break;
    }
}

// Maps the context of a row to the cause expected in the report. None falls to the default and
// gives the plain Edit cause, which traces, fill breaks, voids and vertex edits use.
EditCause causeOf(Context context) {
    switch (context) {
    case Context::Via:
        return EditCause::ViaPlacement;
    case Context::Pad:
        return EditCause::PadPlacement;
    case Context::Area:
        return EditCause::AreaPlacement;
    case Context::Move:
        return EditCause::ObjectMove;
    default:
        return EditCause::Edit;
    }
}

// A report of the cause, which the canvas also said while the callback ran.
bool sawContext(const QList<LayerModifiedCall> &calls, Context context) {
    // One matching call is enough, as a gesture may report more than once. Both values must agree
    // in the same call: the cause stored in the record and the one the canvas gave during the
    // callback.
    const EditCause cause = causeOf(context);
    return std::any_of(calls.cbegin(), calls.cend(), [cause](const LayerModifiedCall &call) {
        return call.record.cause == cause && call.causeDuring == cause;
    });
}

// The check for rows without a context. It is stricter than looking for one Edit report, because a
// single report with another cause makes it true and fails the row.
bool sawAnyContext(const QList<LayerModifiedCall> &calls) {
    return std::any_of(calls.cbegin(), calls.cend(),
                       [](const LayerModifiedCall &call) { return call.record.cause != EditCause::Edit; });
}

} // namespace

// Qt Test needs these declarations before a type can be a data column. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace, and ahead of the
// first addColumn that uses the type.
Q_DECLARE_METATYPE(QList<Gesture>)
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Context)
Q_DECLARE_METATYPE(Moved)

class CanvasInputTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and pairs a slot with the one of the same name
    // ending in _data, which supplies its rows. Renaming one of a pair means renaming the other.
    void everyToolThroughTheMouse_data();
    void everyToolThroughTheMouse();
    void tolerancesAtZoomTwo();
    void toolPressOutsideTheImageIsIgnored();
    void traceVertexMissSelectsTheTraceOnly();
    void refusedViaWithoutReasonShowsNothing();
    void polygonAreaClosesNearItsFirstVertex_data();
    void polygonAreaClosesNearItsFirstVertex();
    void fillBreakIgnoresARepeatedPoint();
    void multiPointToolsFinish_data();
    void multiPointToolsFinish();
    void rightClickEndsTheTraceBeingDrawn_data();
    void rightClickEndsTheTraceBeingDrawn();
    void escapeOrder();
    void spaceRotatesAPlacement();
    void selectionKeys();
    void rubberBandSelects();
    void doubleClickFitsUnlessAFrameIsArmed();
};

// The values of a row must follow the column order and have exactly the column types, hence the
// explicit empty optional for rows that end without a selection.
void CanvasInputTest::everyToolThroughTheMouse_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<QList<Gesture>>("gestures");
    QTest::addColumn<QList<int>>("counts"); // traces, pads, VIAs, copper areas afterwards
    QTest::addColumn<std::optional<ObjectKind>>("selectedKind");
    // Goes with selectedKind: -1 where no object is selected.
    QTest::addColumn<int>("selectedIndex");
    QTest::addColumn<Context>("context");
    // The tool number as an int. Trace, pad and the two area tools stay armed and keep the number
    // from their row name; the other rows end at 0.
    QTest::addColumn<int>("toolAfter");
    QTest::addColumn<Moved>("moved");
    // Read only when moved is not Nothing; the other rows pass a null point.
    QTest::addColumn<QPoint>("movedTo");

    // Two clicks set the vertices and Return ends the trace. The layer had one trace, so the new
    // one is the second, at index 1, and stays selected.
    QTest::newRow("1 trace") << Start::Trace << QList<Gesture>{click(20, 20), click(60, 20), key(Qt::Key_Return)}
                             << QList<int>{2, 1, 0, 1} << std::optional(ObjectKind::Trace) << 1 << Context::None << 1
                             << Moved::Nothing << QPoint();
    QTest::newRow("2 pad") << Start::RectPad << QList<Gesture>{click(50, 50)} << QList<int>{1, 2, 0, 1}
                           << std::optional(ObjectKind::Pad) << 1 << Context::Pad << 2 << Moved::Nothing << QPoint();
    // Left of the loupe panel that the VIA tool shows.
    QTest::newRow("6 VIA, one shot") << Start::Via << QList<Gesture>{click(40, 30)} << QList<int>{1, 1, 1, 1}
                                     << std::optional<ObjectKind>() << -1 << Context::Via << 0 << Moved::Nothing
                                     << QPoint();
    // The two ends of the drag are opposite corners of the rectangle.
    QTest::newRow("7 rectangle area") << Start::RectArea << QList<Gesture>{drag(10, 10, 40, 40)}
                                      << QList<int>{1, 1, 0, 2} << std::optional(ObjectKind::CopperArea) << 1
                                      << Context::Area << 7 << Moved::Nothing << QPoint();
    // The fourth click is about 1.4 layer pixels from the first vertex at (10, 10), so it closes
    // the area instead of adding a vertex.
    QTest::newRow("8 polygon area") << Start::PolygonArea
                                    << QList<Gesture>{click(10, 10), click(40, 10), click(40, 40), click(11, 11)}
                                    << QList<int>{1, 1, 0, 2} << std::optional(ObjectKind::CopperArea) << 1
                                    << Context::Area << 8 << Moved::Nothing << QPoint();
    // The break is stored among the copper areas, so that count goes from 1 to 2, yet nothing is
    // left selected.
    QTest::newRow("9 fill break") << Start::FillBreak
                                  << QList<Gesture>{click(100, 10), click(100, 50), key(Qt::Key_Return)}
                                  << QList<int>{1, 1, 0, 2} << std::optional<ObjectKind>() << -1 << Context::None << 0
                                  << Moved::Nothing << QPoint();
    // Also counted as a copper area. This row ends with the keypad Enter, so both keys are tried
    // across the table.
    QTest::newRow("14 copper void") << Start::CopperVoid
                                    << QList<Gesture>{click(60, 5), click(90, 5), click(90, 25), key(Qt::Key_Enter)}
                                    << QList<int>{1, 1, 0, 2} << std::optional<ObjectKind>() << -1 << Context::None << 0
                                    << Moved::Nothing << QPoint();
    // Grabs the corner (180, 90) of the area a0 and drops it 5 pixels further right and down.
    QTest::newRow("11 area vertex, one shot")
        << Start::AreaCorners << QList<Gesture>{drag(180, 90, 185, 95)} << QList<int>{1, 1, 0, 1}
        << std::optional(ObjectKind::CopperArea) << 0 << Context::None << 0 << Moved::AreaVertex << QPoint(185, 95);
    // The press is at the centre of the pad p0. The drag is 10 pixels both ways, so its top-left
    // corner goes from (150, 20) to (160, 30).
    QTest::newRow("12 move, one shot") << Start::MovePad << QList<Gesture>{drag(155, 25, 165, 35)}
                                       << QList<int>{1, 1, 0, 1} << std::optional(ObjectKind::Pad) << 0 << Context::Move
                                       << 0 << Moved::Pad << QPoint(160, 30);
    // Grabs the last vertex of t0 at (80, 80); the first vertex is not involved.
    QTest::newRow("13 trace vertex, one shot")
        << Start::TraceNodes << QList<Gesture>{drag(80, 80, 90, 70)} << QList<int>{1, 1, 0, 1}
        << std::optional(ObjectKind::Trace) << 0 << Context::None << 0 << Moved::TraceEnd << QPoint(90, 70);
}

void CanvasInputTest::everyToolThroughTheMouse() {
    QFETCH(Start, start);
    QFETCH(QList<Gesture>, gestures);
    QFETCH(QList<int>, counts);
    QFETCH(std::optional<ObjectKind>, selectedKind);
    QFETCH(int, selectedIndex);
    QFETCH(Context, context);
    QFETCH(int, toolAfter);
    QFETCH(Moved, moved);
    QFETCH(QPoint, movedTo);

    CanvasInputScene scene;
    fillLayer(scene.layer());
    startTool(scene, start);
    // Guards against a tool that failed to start, which would otherwise show up as a puzzling
    // mismatch in the counts.
    QVERIFY(scene.canvas.drawingTool() != PCBDrawingToolNone);
    // From here on the recorded reports come from the gestures alone, not from starting the tool.
    scene.resetCounts();
    for (const Gesture &gesture : gestures) {
        switch (gesture.kind) {
        case Gesture::Click:
            // A real pointer reaches a point before it presses there, so the canvas gets a move
            // event first.
            scene.move(gesture.a);
            scene.click(gesture.a);
            break;
        case Gesture::Drag:
            scene.drag(gesture.a, gesture.b);
            break;
        case Gesture::Key:
            scene.key(gesture.key);
            break;
        case Gesture::DoubleClick:
            break;
        }
    }

    const ProjectImage &layer = scene.layer();
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE((QList<int>{int(layer.traces().size()), int(layer.pads().size()), int(layer.vias().size()),
                         int(layer.copperAreas().size())}),
             counts);
    QCOMPARE(scene.canvas.selectedObjectKind(), selectedKind);
    QCOMPARE(scene.canvas.selectedObjectIndex(), selectedIndex);
    QCOMPARE(int(scene.canvas.drawingTool()), toolAfter);
    // Each row changes the layer, so at least one report must have arrived. Without this check,
    // the one for rows without a context would pass on an empty list.
    QVERIFY(!scene.layerModified.isEmpty());
    if (context == Context::None)
        QVERIFY(!sawAnyContext(scene.layerModified));
    else
        QVERIFY(sawContext(scene.layerModified, context));
    // The record names what the gesture placed.
    if (context == Context::Via)
        QCOMPARE(scene.layerModified.last().record.onlyAdded(ObjectKind::Via), layer.vias().first().id);
    // New pads go to the end of the list, behind p0. The VIA above could be taken from the front
    // because the layer started without any.
    if (context == Context::Pad)
        QCOMPARE(scene.layerModified.last().record.onlyAdded(ObjectKind::Pad), layer.pads().last().id);
    // The cause holds only while the callbacks run.
    QCOMPARE(scene.canvas.reportCause(), EditCause::Edit);
    switch (moved) {
    case Moved::Nothing:
        break;
    case Moved::Pad:
        QCOMPARE(layer.pads().at(0).rect.topLeft(), movedTo);
        break;
    case Moved::TraceEnd:
        QCOMPARE(layer.traces().at(0).points.last(), movedTo);
        break;
    case Moved::AreaVertex:
        // Searches the whole outline, so the check does not depend on which vertex the outline
        // starts with.
        QVERIFY(CopperArea::outlinePolygon(layer.copperAreas().at(0)).contains(QPointF(movedTo)));
        break;
    }
    // One undo step takes the edit back.
    QVERIFY(scene.canvas.canUndo());
}

void CanvasInputTest::tolerancesAtZoomTwo() {
    // TOP and BOTTOM of one synchronized group: the VIA tool places through VIAs, and a click within the pick
    // tolerance of one only selects it.
    CanvasInputScene scene;
    // The reference is valid only until the list of layers grows below, so all changes to the top
    // layer are made first.
    ProjectImage &top = scene.layer();
    top.setGerberLayerSide(QStringLiteral("TOP"));
    top.setSynchronizationGroupId(QStringLiteral("group"));
    top.setSynchronizationReferenceLayerId(top.id());
    // Copied after the group fields are set, so the bottom layer gets the same group and the same
    // reference layer; only its id and side then differ.
    ProjectImage bottom = top;
    bottom.setId(QStringLiteral("cad_layer_2"));
    bottom.setGerberLayerSide(QStringLiteral("BOTTOM"));
    scene.project.layers().append(bottom);
    // Appending may move the layers in memory, so the active layer is set again from the list
    // itself.
    scene.canvas.setActiveLayer(&scene.project.layers()[0]);
    scene.canvas.setZoomAt(2.0, QPointF(100, 50));
    QCOMPARE(scene.canvas.zoom(), 2.0);
    // With this on, one click gives a VIA on the active layer and one link in the project, as the
    // two counts below show.
    scene.canvas.layerEditor().setThroughViaPlacement(true);
    scene.canvas.startViaPlacement();
    scene.click(QPointF(50, 50));
    QCOMPARE(scene.layer().vias().size(), 1);
    QCOMPARE(scene.project.viaLinks().size(), 1);

    // 4.5 layer pixels (9 screen pixels) away: within 5, the VIA is selected, nothing placed or reported.
    scene.canvas.startViaPlacement();
    // Clears the report of the first VIA, so that the empty list below proves the second click
    // edited nothing.
    scene.resetCounts();
    scene.click(QPointF(54.5, 50));
    QCOMPARE(scene.layer().vias().size(), 1);
    QCOMPARE(scene.canvas.selectedObjectKind(), ObjectKind::Via);
    QCOMPARE(scene.canvas.selectedObjectIndex(), 0);
    QVERIFY(scene.layerModified.isEmpty());
    // Selecting the VIA also ends the tool, which is why it is started again before the next
    // click.
    QCOMPARE(int(scene.canvas.drawingTool()), 0);
    // 5.5 layer pixels away: beyond it, a second through VIA.
    scene.canvas.startViaPlacement();
    scene.click(QPointF(55.5, 50));
    QCOMPARE(scene.layer().vias().size(), 2);

    // Vertex picks: 3.5 layer pixels from a vertex starts a drag, 4.5 does not.
    CanvasInputScene vertices;
    // The two presses lie 3.5 and 4.5 layer pixels below the vertex at (100, 20). At zoom 2 that
    // is 7 and 9 screen pixels, on either side of the limit of 8.
    vertices.layer().setTraces({trace(QStringLiteral("t0"), {QPoint(20, 20), QPoint(100, 20)}, 0.2)});
    vertices.canvas.editSelectedTraceNodes();
    vertices.press(QPointF(100, 23.5));
    QVERIFY(vertices.canvas.layerEditor().isTraceVertexDragActive());
    vertices.release(QPointF(100, 23.5));
    // Started afresh, so the second press is judged on its own and not by what the first press and
    // release left behind.
    vertices.canvas.editSelectedTraceNodes();
    vertices.press(QPointF(100, 24.5));
    QVERIFY(!vertices.canvas.layerEditor().isTraceVertexDragActive());
}

void CanvasInputTest::toolPressOutsideTheImageIsIgnored() {
    CanvasInputScene scene;
    scene.canvas.startRectangularPad();
    // Built by hand in widget pixels, without the scene's mapping from layer coordinates, to reach
    // a spot of the canvas that the picture does not cover.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&scene.canvas, &press);
    // A Qt event starts out accepted, so a false flag here means that the canvas explicitly
    // ignored the press.
    QVERIFY(!press.isAccepted());
    QVERIFY(scene.layer().pads().isEmpty());
}

void CanvasInputTest::traceVertexMissSelectsTheTraceOnly() {
    CanvasInputScene scene;
    scene.layer().setTraces({trace(QStringLiteral("t0"), {QPoint(20, 20), QPoint(100, 20)}, 0.2),
                             trace(QStringLiteral("t1"), {QPoint(20, 60), QPoint(100, 60)}, 0.2)});
    // Started with no trace selected, so the press itself has to find its target among both
    // traces.
    scene.canvas.editSelectedTraceNodes();
    scene.resetCounts();
    // On the middle of the second trace: no vertex within 8 screen pixels, the trace within them.
    scene.press(QPointF(60, 62));
    // The press is 2 layer pixels from the line at y = 60 but 40 pixels along it from the nearest
    // vertex, so it hits the trace and no vertex.
    QCOMPARE(scene.canvas.selectedObjectKind(), ObjectKind::Trace);
    QCOMPARE(scene.canvas.selectedTraceIndex(), 1);
    QVERIFY(!scene.canvas.layerEditor().isTraceVertexDragActive());
    scene.release(QPointF(60, 62));
    // A miss does not use up the tool: it stays armed for another try, whereas a finished vertex
    // drag returns to 0.
    QCOMPARE(int(scene.canvas.drawingTool()), 13);
    QVERIFY(scene.layerModified.isEmpty());
}

void CanvasInputTest::refusedViaWithoutReasonShowsNothing() {
    CanvasInputScene scene;
    // A drill of 0.6 in copper of 0.4 leaves no ring, so the placement must be refused.
    scene.canvas.setViaCopperDiameter(0.4);
    scene.canvas.setViaDrillDiameter(0.6);
    scene.canvas.startViaPlacement();
    scene.click(QPointF(30, 30));
    QVERIFY(scene.layer().vias().isEmpty());
    // The editor refuses a drill wider than the copper without a reason: nothing is shown, the tool stays.
    QVERIFY(scene.prompts.prompts().isEmpty());
    // A successful placement would have set the tool to 0, so 6 shows that the user can correct
    // the sizes and click again.
    QCOMPARE(int(scene.canvas.drawingTool()), 6);
}

void CanvasInputTest::polygonAreaClosesNearItsFirstVertex_data() {
    QTest::addColumn<int>("vertices");
    QTest::addColumn<int>("areas");
    // An area needs three vertices, so the same click near the first one closes the shape in this
    // row and is an ordinary vertex in the next.
    QTest::newRow("3 vertices: closed") << 3 << 1;
    QTest::newRow("2 vertices: a third vertex") << 2 << 0;
}

void CanvasInputTest::polygonAreaClosesNearItsFirstVertex() {
    QFETCH(int, vertices);
    QFETCH(int, areas);
    CanvasInputScene scene;
    scene.canvas.startPolygonCopperArea();
    const QList<QPointF> corners = {QPointF(10, 10), QPointF(60, 10), QPointF(60, 60)};
    for (int i = 0; i < vertices; ++i)
        scene.click(corners.at(i));
    // 4.5 layer pixels = 9 screen pixels from the first vertex.
    scene.click(QPointF(14.5, 10));
    QCOMPARE(int(scene.layer().copperAreas().size()), areas);
    // With two corners placed, the click is kept as the third draft point although it lies within
    // the closing distance.
    if (areas == 0)
        QCOMPARE(scene.canvas.layerEditor().areaDraftPoints().size(), vertices + 1);
}

void CanvasInputTest::fillBreakIgnoresARepeatedPoint() {
    CanvasInputScene scene;
    scene.canvas.startCopperFillBreak(false, 0.5);
    // The zoom is changed before the position is computed, so that the offsets below are true
    // screen pixels at zoom 10.
    scene.canvas.setZoomAt(10.0, QPointF(50, 50));
    // At zoom 10 one screen pixel is 0.1 layer pixel.
    const QPoint first = scene.at(QPointF(50, 50));
    QTest::mouseClick(&scene.canvas, Qt::LeftButton, {}, first);
    // Two screen pixels are 0.2 layer pixel, too little for a new point. The click at 30 screen
    // pixels is 3 layer pixels away and counts.
    QTest::mouseClick(&scene.canvas, Qt::LeftButton, {}, first + QPoint(2, 0));
    QCOMPARE(scene.canvas.draftPoints().size(), 1);
    QTest::mouseClick(&scene.canvas, Qt::LeftButton, {}, first + QPoint(30, 0));
    QCOMPARE(scene.canvas.draftPoints().size(), 2);
}

void CanvasInputTest::multiPointToolsFinish_data() {
    QTest::addColumn<bool>("polygon");
    QTest::addColumn<int>("ending"); // 0 Return, 1 Enter, 2 double click
    QTest::newRow("trace, Return") << false << 0;
    QTest::newRow("trace, Enter") << false << 1;
    QTest::newRow("trace, double click") << false << 2;
    QTest::newRow("polygon area, Return") << true << 0;
    QTest::newRow("polygon area, double click") << true << 2;
}

// Draws the same three corners with either tool and ends them in the way the row names. One object
// must result, however it was ended.
void CanvasInputTest::multiPointToolsFinish() {
    QFETCH(bool, polygon);
    QFETCH(int, ending);
    CanvasInputScene scene;
    if (polygon)
        scene.canvas.startPolygonCopperArea();
    else
        scene.canvas.startTrace();
    scene.click(QPointF(10, 10));
    scene.click(QPointF(60, 10));
    scene.click(QPointF(60, 60));
    // The double click falls on the last corner, as it does when a user finishes there.
    if (ending == 2)
        QTest::mouseDClick(&scene.canvas, Qt::LeftButton, {}, scene.at(QPointF(60, 60)));
    else
        scene.key(ending == 0 ? Qt::Key_Return : Qt::Key_Enter);
    if (polygon) {
        QCOMPARE(scene.layer().copperAreas().size(), 1);
    } else {
        QCOMPARE(scene.layer().traces().size(), 1);
        // A trace is already in the layer while it is drawn, so its presence proves little; the
        // cleared flag and the empty draft show that it was finished.
        QVERIFY(!scene.layer().traces().at(0).unfinished);
        QVERIFY(scene.canvas.layerEditor().traceDraftPoints().isEmpty());
    }
}

void CanvasInputTest::rightClickEndsTheTraceBeingDrawn_data() {
    QTest::addColumn<QString>("layerType");
    QTest::addColumn<QPointF>("rightClick");
    // The point lies on the second segment, which runs from (60, 20) to (60, 60), so the click has
    // an object under it.
    QTest::newRow("copper, on the trace") << "COPPER" << QPointF(60, 40);
    QTest::newRow("copper, on empty board") << "COPPER" << QPointF(150, 80);
    // The contour stays open: a click on its end continues it, nothing else does.
    QTest::newRow("board outline") << "BOARD_OUTLINE" << QPointF(60, 40);
}

void CanvasInputTest::rightClickEndsTheTraceBeingDrawn() {
    // A trace of three points; a right click ends it and opens no menu (not even that of a VIA or pad under it); the
    // next right click opens the menu, Escape closes it. A stray click then starts a new trace instead of adding to
    // the one drawn, and an undo takes back only the new trace.
    QFETCH(QString, layerType);
    QFETCH(QPointF, rightClick);
    CanvasInputScene scene(0.05, layerType);
    // The context menu is a popup, so the canvas has to be on screen before one can be expected.
    scene.canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scene.canvas));
    scene.canvas.startTrace();
    scene.click(QPointF(20, 20));
    scene.click(QPointF(60, 20));
    scene.click(QPointF(60, 60));
    // A copy, not a reference: the list of traces changes below, and the later checks compare
    // against this state.
    const CADTrace drawn = scene.layer().traces().first();
    QCOMPARE(drawn.points.size(), qsizetype(3));

    bool menuShown = false;
    QTimer closer;
    // An open menu would wait for input that the test cannot give in sequence. The timer looks for
    // a popup every 10 ms, notes that it was shown and closes it with Escape.
    QObject::connect(&closer, &QTimer::timeout, [&menuShown] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            menuShown = true;
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    closer.start(10);
    scene.press(rightClick, Qt::RightButton);
    scene.release(rightClick, Qt::RightButton);
    // Leaves the timer time for several ticks, so a menu that opens with a delay is noticed too.
    QTest::qWait(50);
    QVERIFY(!menuShown);
    QCOMPARE(int(scene.canvas.drawingTool()), int(PCBDrawingToolTrace));
    // The trace tool is still on but holds no points, so the next left click cannot continue the
    // old trace.
    QVERIFY(scene.canvas.layerEditor().traceDraftPoints().isEmpty());
    scene.press(rightClick, Qt::RightButton);
    scene.release(rightClick, Qt::RightButton);
    closer.stop();
    QVERIFY(menuShown);
    QCOMPARE(int(scene.canvas.drawingTool()), int(PCBDrawingToolTrace));

    scene.click(QPointF(150, 80));
    // One point does not make a trace yet, so the count stays at 1 until the second click at (150,
    // 40).
    QCOMPARE(scene.layer().traces().size(), qsizetype(1));
    QCOMPARE(scene.layer().traces().first().points, drawn.points);
    scene.click(QPointF(150, 40));
    QCOMPARE(scene.layer().traces().size(), qsizetype(2));
    QCOMPARE(scene.layer().traces().first().points, drawn.points);
    // One undo removes the whole new trace, and the first must come out unchanged in its points
    // and its unfinished flag.
    QVERIFY(scene.canvas.undo());
    QCOMPARE(scene.layer().traces().size(), qsizetype(1));
    QCOMPARE(scene.layer().traces().first().points, drawn.points);
    QCOMPARE(scene.layer().traces().first().unfinished, drawn.unfinished);
}

// Each block sets up two things that Escape could end and checks which one goes first. The blocks
// share one scene, so each relies on the state the previous one left.
void CanvasInputTest::escapeOrder() {
    CanvasInputScene scene;
    scene.layer().setTraces({trace(QStringLiteral("t0"), {QPoint(20, 20), QPoint(100, 20)}, 0.2)});
    // A rubber band selection, then a running tool: the first Escape clears only the selection.
    scene.drag(QPointF(10, 10), QPointF(120, 40));
    QVERIFY(scene.canvas.objectSelection().hasSelection());
    // Sets the tool while the selection is still there, which is the overlap this block needs. The
    // later blocks use the same call after starting their own mode.
    scene.canvas.applyToolCursor(PCBDrawingToolRectPad);
    scene.key(Qt::Key_Escape);
    QVERIFY(!scene.canvas.objectSelection().hasSelection());
    QCOMPARE(int(scene.canvas.drawingTool()), 2);
    scene.key(Qt::Key_Escape);
    QCOMPARE(int(scene.canvas.drawingTool()), 0);

    // A running dimension goes before a tool.
    scene.canvas.startDimensionTool();
    QVERIFY(scene.canvas.dimensionTool().active);
    scene.canvas.applyToolCursor(PCBDrawingToolRectPad);
    scene.key(Qt::Key_Escape);
    QVERIFY(!scene.canvas.dimensionTool().active);
    QCOMPARE(int(scene.canvas.drawingTool()), 2);

    // A placement before a tool.
    QVERIFY(scene.canvas.startFootprintPlacement(chipFootprint()));
    scene.canvas.applyToolCursor(PCBDrawingToolRectPad);
    scene.key(Qt::Key_Escape);
    QVERIFY(!scene.canvas.placement().isActive());
    QCOMPARE(int(scene.canvas.drawingTool()), 2);

    // The calibration line ends everything.
    scene.canvas.startHorizontalCalibrationLine();
    scene.canvas.applyToolCursor(PCBDrawingToolRectPad);
    scene.key(Qt::Key_Escape);
    QVERIFY(!scene.canvas.inputToolState().calibrationLineArmed);
    // Unlike the blocks before it, one Escape ends both the calibration line and the tool.
    QCOMPARE(int(scene.canvas.drawingTool()), 0);

    // Escape during a trace also clears the selection; a waiting pick ends too.
    scene.canvas.startTrace();
    scene.click(QPointF(30, 50));
    scene.click(QPointF(60, 50));
    // The trace being drawn is selected as soon as it has two points, so there is a selection for
    // Escape to clear.
    QCOMPARE(scene.canvas.selectedObjectKind(), ObjectKind::Trace);
    scene.key(Qt::Key_Escape);
    QCOMPARE(scene.canvas.selectedObjectKind(), std::nullopt);
    scene.canvas.pickPoints(2, [](const QList<QPoint> &) {});
    scene.key(Qt::Key_Escape);
    QVERIFY(!scene.canvas.inputToolState().pointPickArmed);
}

void CanvasInputTest::spaceRotatesAPlacement() {
    CanvasInputScene scene;
    scene.canvas.show();
    // Key events depend on focus, so the window must be active before the canvas asks for it.
    QVERIFY(QTest::qWaitForWindowActive(&scene.canvas));
    scene.canvas.setFocus();
    QVERIFY(scene.canvas.startFootprintPlacement(chipFootprint()));
    scene.canvas.setPlacementRotationStep(15.0);
    // Reads the draft again on each call, so it sees the current angle. It needs an active
    // placement.
    const auto rotation = [&] { return scene.canvas.placement().draft()->rotation_degrees; };
    scene.key(Qt::Key_Space);
    QCOMPARE(rotation(), 15.0);
    scene.key(Qt::Key_Space, Qt::ShiftModifier);
    scene.key(Qt::Key_Space, Qt::ShiftModifier);
    // Shift turns the other way: 15 minus two steps of 15 is -15, which is kept as 345.
    QCOMPARE(rotation(), 345.0);
    scene.key(Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(rotation(), 345.0);
    // An auto-repeated Space is swallowed.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(&scene.canvas, &repeated);
    QVERIFY(repeated.isAccepted());
    QCOMPARE(rotation(), 345.0);
}

void CanvasInputTest::selectionKeys() {
    CanvasInputScene scene;
    scene.canvas.show();
    QVERIFY(QTest::qWaitForWindowActive(&scene.canvas));
    scene.layer().setTraces({trace(QStringLiteral("t0"), {QPoint(20, 20), QPoint(60, 20)}, 0.2)});
    scene.layer().setPads({pad(QStringLiteral("p0"), QRect(30, 40, 10, 10))});
    // The band from (10, 10) to (80, 60) encloses both the trace and the pad.
    scene.drag(QPointF(10, 10), QPointF(80, 60));
    QCOMPARE(scene.canvas.objectSelection().count(), 2);

    // Copy, then paste with the cursor off the widget: the copy lands at the centre of the picture.
    scene.key(Qt::Key_C, Qt::ControlModifier);
    QVERIFY(scene.canvas.objectSelection().clipboard().hasObjects());
    // Tells the canvas that the pointer has left, so that the paste cannot use a cursor position.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&scene.canvas, &leave);
    scene.resetCounts();
    scene.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(scene.layer().traces().size(), 2);
    QCOMPARE(scene.layer().pads().size(), 2);
    const QRectF pasted = selectionBounds(scene.canvas.objectSelection());
    // The picture is 200 by 100, so its centre is (100, 50). One pixel of slack allows for
    // whole-pixel coordinates.
    QVERIFY2(QLineF(pasted.center(), QPointF(100, 50)).length() <= 1.0, qPrintable(QString::number(pasted.x())));
    // Two objects were pasted but the change is reported once.
    QCOMPARE(scene.layerModified.size(), 1);

    // Delete takes the pasted selection as one step, reporting a deletion.
    scene.resetCounts();
    scene.key(Qt::Key_Delete);
    QCOMPARE(scene.layer().traces().size(), 1);
    QCOMPARE(scene.layerModified.size(), 1);
    QCOMPARE(scene.layerModified.first().record.cause, EditCause::Delete);
    // The pasted trace and pad are still selected after the paste, so Delete takes these two and
    // leaves the originals.
    QCOMPARE(scene.layerModified.first().record.removed.size(), 2);

    // Delete of a single selected object.
    selectByIndex(scene.canvas, ObjectKind::Pad, 0);
    scene.key(Qt::Key_Delete);
    QVERIFY(scene.layer().pads().isEmpty());
}

void CanvasInputTest::rubberBandSelects() {
    CanvasInputScene scene;
    scene.layer().setTraces({trace(QStringLiteral("t0"), {QPoint(20, 20), QPoint(60, 20)}, 0.2)});
    // A click on the trace selects it; a press on empty board clears it and starts a band.
    scene.click(QPointF(40, 20));
    QCOMPARE(scene.canvas.selectedObjectKind(), ObjectKind::Trace);
    scene.press(QPointF(10, 50));
    QCOMPARE(scene.canvas.selectedObjectKind(), std::nullopt);
    QVERIFY(scene.canvas.objectSelection().isRubberBandActive());
    // Dragged beyond the picture, the band stops at its edge.
    scene.move(QPointF(250, 5));
    scene.release(QPointF(250, 5));
    QVERIFY(!scene.canvas.objectSelection().isRubberBandActive());
    // The pointer went to x = 250 but the picture ends at 200. The band then covers x from 10 to
    // 200 and y from 5 to 50, which takes in the whole trace at y = 20.
    QCOMPARE(scene.canvas.objectSelection().rubberBandRect().right(), 200.0);
    QVERIFY(scene.canvas.objectSelection().traceIds().contains(QStringLiteral("t0")));
}

void CanvasInputTest::doubleClickFitsUnlessAFrameIsArmed() {
    CanvasInputScene scene;
    QTest::mouseDClick(&scene.canvas, Qt::LeftButton, {}, QPoint(250, 150));
    QVERIFY(scene.canvas.isViewFitted());
    // Takes the view out of its fitted state, so the last check can tell whether the second double
    // click fitted it again.
    scene.canvas.setZoomAt(2.0, QPointF(100, 50));
    scene.canvas.startManualComponentFrame();
    QTest::mouseDClick(&scene.canvas, Qt::LeftButton, {}, QPoint(250, 150));
    QVERIFY(!scene.canvas.isViewFitted());
}

// Provides main with a QApplication. The moc output is included after it because the class with
// Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(CanvasInputTest)
#include "test_canvas_input.moc"
