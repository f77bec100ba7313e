/*
 * Exercises a CADCanvas through its public calls and callbacks. Tests that need a layer build
 * ProjectImage records, hand them to the canvas by address, change either side and compare what
 * the canvas then reports. The main theme is identity: project and canvas work on the same
 * records, so the selection and the active layer must be found again by id once the lists change,
 * while a copied project keeps its old content. Other tests cover the state dropped on a layer
 * switch, the loupe and out-of-range settings. Where setProjectData is used, it comes before
 * setActiveLayer.
 */
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvasfixture.h"
#include "canvasselection.h"
#include "copperislandcache.h"
#include "projectimage.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace CanvasFixture;

// Qt Test runs the private slots in turn. A slot ending in _data only fills the table; the slot of
// the same name without the suffix then runs once per row.
class CanvasInterfaceTest : public QObject {
    Q_OBJECT

private slots:
    void sameLayerAgainClearsStateButKeepsIslands();
    void cropLayerLeavesTheEditorWithoutLayer();
    void selectedObjectIsChecked_data();
    void selectedObjectIsChecked();
    void selectionFollowsItsObjectAcrossListChanges_data();
    void selectionFollowsItsObjectAcrossListChanges();
    void viaToolShowsTheLoupe();
    void loupePanelPlacement();
    void placementRotationStepIgnoresBadValues();
    void gridSettingsAreNormalised();
    void layerIsFoundByIdAfterTheListMoves();
    void editsNeverReachASnapshotCopy();
    void aRemovedLayerIsNoLayer();
};

// Puts the canvas into as many transient states as possible, activates the same layer again, and
// expects them gone while the island cache stays. A different layer at the end shows when the
// cache does go.
void CanvasInterfaceTest::sameLayerAgainClearsStateButKeepsIslands() {
    CADProject project;
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    layer.setTraces({trace(QStringLiteral("t1"), {QPoint(10, 10), QPoint(100, 10)}, 0.2)});
    project.layers().append(layer);
    CADCanvas canvas;
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setMeasurements(&project.measurements());
    canvas.setActiveLayer(&project.layers()[0]);
    QVERIFY(canvas.loadLayerPixmap(project.layers()[0].imageData()));

    // From here to the trace point, each call sets one piece of state that a check after the
    // switch expects to be reset. A new kind of transient state needs a line in both places.
    selectByIndex(canvas, ObjectKind::Trace, 0);
    ViaProjectionGuide guide;
    guide.center = QPointF(20, 20);
    canvas.setViaProjections({guide});
    canvas.setOverlayPixmap(QPixmap(10, 10), QTransform());
    canvas.setSynchronizedOverlay(QImage(10, 10, QImage::Format_ARGB32));
    canvas.inputToolState().cropStartSet = true;
    canvas.inputToolState().selectedCalibrationBound = 2;
    canvas.applyToolCursor(PCBDrawingToolTrace);
    // One point leaves the trace unfinished. This pending drawing makes the coming switch report a
    // cause other than LayerSwitch.
    QVERIFY(canvas.layerEditor().addTracePoint(QPointF(20, 40), 1.0));
    // Holding the shared pointer keeps the cache object alive, so a new cache could not reuse its
    // address and pass the comparison below by chance.
    const std::shared_ptr<CopperIslandCache> islands = canvas.copperIslandCache();

    // One entry per callback, true when the cause was LayerSwitch, so the list shows both the
    // number and the order of the reports.
    QList<bool> switches;
    ProjectImage *reported = nullptr;
    canvas.setLayerModifiedCallback([&](ProjectImage *modified, const EditRecord &record) {
        switches.append(record.cause == EditCause::LayerSwitch);
        reported = modified;
    });
    canvas.setActiveLayer(&project.layers()[0]);
    // A trace was being drawn: not a plain switch.
    QCOMPARE(switches, QList<bool>{false});
    QCOMPARE(reported, &project.layers()[0]);
    QCOMPARE(canvas.selectedObjectKind(), std::nullopt);
    QCOMPARE(canvas.selectedObjectIndex(), -1);
    QCOMPARE(canvas.selectedTraceIndex(), -1);
    QVERIFY(canvas.viaProjections().isEmpty());
    QVERIFY(!canvas.hasOverlayPixmap());
    QVERIFY(canvas.synchronizedOverlay().isNull());
    QVERIFY(!canvas.inputToolState().cropStartSet);
    QCOMPARE(canvas.inputToolState().selectedCalibrationBound, -1);
    QVERIFY(!canvas.dimensionTool().active);
    QVERIFY(!canvas.hasPendingDrawing());
    QCOMPARE(canvas.drawingTool(), PCBDrawingToolNone);
    // Compares the pointers, not the contents: the very same cache object must still be in use.
    QCOMPARE(canvas.copperIslandCache(), islands);

    ProjectImage other = cadLayer(QStringLiteral("cad_layer_2"), 200, 100, 0.05);
    canvas.setActiveLayer(&other);
    // Nothing was being drawn this time, so the second report does carry LayerSwitch.
    QCOMPARE(switches, (QList<bool>{false, true}));
    QCOMPARE(reported, &other);
    QVERIFY(!canvas.hasCopperIslandCache());
}

// A layer of kind CROP can be active on the canvas, but the layer editor gets none. Undo and
// delete must then return false.
void CanvasInterfaceTest::cropLayerLeavesTheEditorWithoutLayer() {
    ProjectImage crop = cadLayer(QStringLiteral("layer_1"), 50, 50, 0.05);
    crop.setLayerKind(QStringLiteral("CROP"));
    CADCanvas canvas;
    canvas.setActiveLayer(&crop);
    QVERIFY(!canvas.layerEditor().activeLayer());
    QVERIFY(!canvas.undo());
    selectByIndex(canvas, ObjectKind::Trace, 0);
    QVERIFY(!canvas.commitDelete());
}

// Rows pair an object with what the canvas should make of it: the kind and index it reads back,
// and the trace index, which is -1 for anything but a trace.
void CanvasInterfaceTest::selectedObjectIsChecked_data() {
    QTest::addColumn<std::optional<ObjectRef>>("object");
    QTest::addColumn<std::optional<ObjectKind>>("wantedKind");
    QTest::addColumn<int>("wantedIndex");
    QTest::addColumn<int>("wantedTrace");
    const QString layer = QStringLiteral("cad_layer_1");
    const auto ref = [](ObjectKind kind, const QString &layerId, const char *id) {
        return std::optional(ObjectRef{kind, layerId, QString::fromLatin1(id)});
    };
    QTest::newRow("trace not on the layer")
        << ref(ObjectKind::Trace, layer, "z") << std::optional<ObjectKind>() << -1 << -1;
    // Trace c is the third of a, b, c, so both the object index and the trace index are 2. For the
    // pad below only the object index is set.
    QTest::newRow("last trace") << ref(ObjectKind::Trace, layer, "c") << std::optional(ObjectKind::Trace) << 2 << 2;
    QTest::newRow("pad") << ref(ObjectKind::Pad, layer, "p") << std::optional(ObjectKind::Pad) << 0 << -1;
    // The id exists on the layer, but as a trace. Kind and id must match together, so the
    // selection becomes empty.
    QTest::newRow("trace id as a pad") << ref(ObjectKind::Pad, layer, "a") << std::optional<ObjectKind>() << -1 << -1;
    QTest::newRow("another layer") << ref(ObjectKind::Trace, QStringLiteral("cad_layer_2"), "a")
                                   << std::optional<ObjectKind>() << -1 << -1;
    QTest::newRow("nothing") << std::optional<ObjectRef>() << std::optional<ObjectKind>() << -1 << -1;
    // A measurement is not checked against the layer: the kind is kept although nothing called m9
    // was added, and both indexes are -1.
    QTest::newRow("unknown kind unchecked")
        << ref(ObjectKind::Measurement, layer, "m9") << std::optional(ObjectKind::Measurement) << -1 << -1;
}

void CanvasInterfaceTest::selectedObjectIsChecked() {
    QFETCH(std::optional<ObjectRef>, object);
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 100, 100, 0.05);
    layer.setTraces({trace(QStringLiteral("a"), {QPoint(1, 1), QPoint(9, 9)}, 0.2),
                     trace(QStringLiteral("b"), {QPoint(1, 1), QPoint(9, 9)}, 0.2),
                     trace(QStringLiteral("c"), {QPoint(1, 1), QPoint(9, 9)}, 0.2)});
    layer.setPads({pad(QStringLiteral("p"), QRect(20, 20, 5, 5))});
    CADCanvas canvas;
    canvas.setActiveLayer(&layer);
    // Starts with an object that no row uses. In the rows expecting no selection, the later
    // comparison can then pass only if the callback really ran and delivered an empty value.
    std::optional<ObjectRef> reported = ObjectRef{ObjectKind::Pattern, QString(), QStringLiteral("x")};
    canvas.setSelectionChangedCallback(
        [&](ProjectImage *, const std::optional<ObjectRef> &selected) { reported = selected; });
    canvas.setSelectedObject(object);
    QTEST(canvas.selectedObjectKind(), "wantedKind");
    QTEST(canvas.selectedObjectIndex(), "wantedIndex");
    QTEST(canvas.selectedTraceIndex(), "wantedTrace");
    QCOMPARE(reported, canvas.selectedObject());
    QTEST(reported ? std::optional(reported->kind) : std::nullopt, "wantedKind");
    // An accepted object must come back unchanged, with its layer id and object id, not just its
    // kind.
    if (reported)
        QCOMPARE(*reported, *object);
}

void CanvasInterfaceTest::selectionFollowsItsObjectAcrossListChanges_data() {
    // Trace c is selected at index 2 of a, b, c; then the layer's list changes without the canvas (a command, an
    // undo of another view, a follow of the connectivity).
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("wantedIndex"); // of c in `after`; -1: the selection reads as gone
    QTest::newRow("reordered") << QStringList{"c", "a", "b"} << 0;
    QTest::newRow("one put before") << QStringList{"n", "a", "b", "c"} << 3;
    QTest::newRow("one before taken out") << QStringList{"b", "c"} << 1;
    // Trace n now sits at index 2, where c was. The expected -1 shows that the selection goes by
    // id and does not slide onto the new neighbour.
    QTest::newRow("taken out, another in its place") << QStringList{"a", "b", "n"} << -1;
}

// Replaces the layer's traces behind the canvas's back, then checks that the index is worked out
// afresh from the id and that Delete acts on that index.
void CanvasInterfaceTest::selectionFollowsItsObjectAcrossListChanges() {
    QFETCH(QStringList, after);
    QFETCH(int, wantedIndex);
    const auto traces = [](const QStringList &ids) {
        QList<CADTrace> list;
        for (const QString &id : ids)
            list.append(trace(id, {QPoint(1, 1), QPoint(9, 9)}, 0.2));
        return list;
    };
    CADProject project;
    project.layers().append(cadLayer(QStringLiteral("cad_layer_1"), 100, 100, 0.05));
    project.layers()[0].setTraces(traces({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    CADCanvas canvas;
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setActiveLayer(&project.layers()[0]);
    selectByIndex(canvas, ObjectKind::Trace, 2);
    const ObjectRef c{ObjectKind::Trace, QStringLiteral("cad_layer_1"), QStringLiteral("c")};
    QCOMPARE(canvas.selectedObject(), std::optional(c));

    // The canvas is not told about this change. An index remembered from the selection would still
    // say 2.
    project.layers()[0].setTraces(traces(after));
    // The reference itself stays c even in the row where c is gone; only the indexes turn to -1.
    QCOMPARE(canvas.selectedObject(), std::optional(c));
    QCOMPARE(canvas.selectedObjectIndex(), wantedIndex);
    QCOMPARE(canvas.selectedTraceIndex(), wantedIndex);
    // Delete removes the selected trace, or nothing once it is gone.
    QCOMPARE(canvas.commitDelete(), wantedIndex >= 0);
    QStringList left;
    for (const CADTrace &kept : project.layers()[0].traces())
        left.append(kept.id);
    // What must remain is the new list without c: c, a, b leaves a, b. In the row without c the
    // list stays as it is, which shows that Delete did not take n instead.
    QStringList wanted = after;
    wanted.removeAll(QStringLiteral("c"));
    QCOMPARE(left, wanted);
}

// The VIA tool shows the loupe for as long as it is chosen, whereas setLoupeEnabled keeps it
// visible whatever tool follows.
void CanvasInterfaceTest::viaToolShowsTheLoupe() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 100, 100, 0.05);
    CADCanvas canvas;
    canvas.setActiveLayer(&layer);
    QList<bool> reported;
    canvas.setLoupeCallback([&reported](bool visible) { reported.append(visible); });
    canvas.applyToolCursor(PCBDrawingToolVia);
    QVERIFY(canvas.isLoupeVisible());
    canvas.applyToolCursor(PCBDrawingToolTrace);
    QVERIFY(!canvas.isLoupeVisible());
    canvas.setLoupeEnabled(true);
    canvas.applyToolCursor(PCBDrawingToolVia);
    canvas.applyToolCursor(PCBDrawingToolNone);
    QVERIFY(canvas.isLoupeVisible());
    // A false comes ahead of the VIA tool's true, then the trace tool's false and the true from
    // enabling. The last two tool changes leave the loupe visible and add no entry.
    QCOMPARE(reported, (QList<bool>{false, true, false, true}));
}

void CanvasInterfaceTest::loupePanelPlacement() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 100, 100, 0.05);
    CADCanvas canvas;
    // The rectangle expected below holds for this widget size: its right edge is 503 + 280 = 783,
    // near the width of 800, on the side away from the cursor at x = 100.
    canvas.resize(800, 600);
    canvas.setActiveLayer(&layer);
    canvas.setLoupeVisible(true);
    QVERIFY(canvas.loupePanelRect().isEmpty()); // the cursor is not over the canvas
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers the move before it returns, so the panel can be asked for on the next
    // line without running the event loop.
    QApplication::sendEvent(&canvas, &move);
    QCOMPARE(canvas.loupePanelRect(), QRectF(503, 52, 280, 346));
}

void CanvasInterfaceTest::placementRotationStepIgnoresBadValues() {
    CADCanvas canvas;
    QCOMPARE(canvas.placementRotationStep(), 5.0);
    // Zero, a value above 180, NaN and a tiny step are each ignored, not clamped, so the step
    // stays 5. The next call shows that 180 itself is accepted.
    for (double bad : {0.0, 200.0, std::numeric_limits<double>::quiet_NaN(), 0.0009})
        canvas.setPlacementRotationStep(bad);
    QCOMPARE(canvas.placementRotationStep(), 5.0);
    canvas.setPlacementRotationStep(180.0);
    QCOMPARE(canvas.placementRotationStep(), 180.0);
}

// Here bad values are replaced instead of ignored. A spacing of -2 becomes 1, an opacity of 150 is
// cut to 100, and the unknown modes 7 and 9 fall back to 1 and 0.
void CanvasInterfaceTest::gridSettingsAreNormalised() {
    CADCanvas canvas;
    CanvasGridSettings settings;
    settings.spacing = -2.0;
    settings.opacityPercent = 150;
    settings.guideMode = 7;
    settings.backgroundMode = 9;
    canvas.setGridSettings(settings);
    QCOMPARE(canvas.gridSettings().spacing, 1.0);
    QCOMPARE(canvas.gridSettings().opacityPercent, 100);
    QCOMPARE(canvas.gridSettings().guideMode, 1);
    QCOMPARE(canvas.gridSettings().backgroundMode, 0);
}

// A recovery snapshot copies the project; the lists then share their storage until the next write, and an
// append moves every record. The canvas must keep editing the project's own record.
void CanvasInterfaceTest::layerIsFoundByIdAfterTheListMoves() {
    CADProject project;
    project.layers().append(cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05));
    CADCanvas canvas;
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setMeasurements(&project.measurements());
    canvas.setActiveLayer(&project.layers()[0]);

    const CADProject snapshot = project;
    // With the storage shared, this append makes the project's list detach. The old records live
    // on in the snapshot, so a pointer kept from before would still be readable but would edit the
    // snapshot.
    project.layers().append(cadLayer(QStringLiteral("cad_layer_2"), 200, 100, 0.05));
    QCOMPARE(canvas.activeLayer(), &project.layers()[0]);
    // The dimension tool holds a layer pointer of its own, which has to be renewed along with the
    // canvas's.
    QCOMPARE(canvas.dimensionTool().layer, &project.layers()[0]);

    canvas.applyToolCursor(PCBDrawingToolVia);
    QVERIFY(canvas.layerEditor().placeVia(QPointF(50, 50), 1.0));
    QCOMPARE(project.layers()[0].vias().size(), 1);
    QCOMPARE(snapshot.layers()[0].vias().size(), 0);

    // The history survives the move: the edit undoes in the project.
    project.layers().append(cadLayer(QStringLiteral("cad_layer_3"), 200, 100, 0.05));
    QVERIFY(canvas.canUndo());
    QVERIFY(canvas.undo());
    QCOMPARE(project.layers()[0].vias().size(), 0);
}

void CanvasInterfaceTest::editsNeverReachASnapshotCopy() {
    CADProject project;
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    layer.setTraces({trace(QStringLiteral("t1"), {QPoint(10, 10), QPoint(100, 10)}, 0.2)});
    project.layers().append(layer);
    CADCanvas canvas;
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setActiveLayer(&project.layers()[0]);
    selectByIndex(canvas, ObjectKind::Trace, 0);

    const CADProject snapshot = project; // shares the layer list, nothing appended
    // No append has separated the lists here, so the edit itself must make the project's list
    // detach before it writes. Writing through an old pointer would empty the snapshot's traces as
    // well.
    QVERIFY(canvas.commitDelete());
    QVERIFY(project.layers()[0].traces().isEmpty());
    QCOMPARE(snapshot.layers()[0].traces().size(), 1);
}

void CanvasInterfaceTest::aRemovedLayerIsNoLayer() {
    CADProject project;
    project.layers().append(cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05));
    project.layers().append(cadLayer(QStringLiteral("cad_layer_2"), 200, 100, 0.05));
    CADCanvas canvas;
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setActiveLayer(&project.layers()[1]);
    // The active layer moves from index 1 to index 0. Going by position would end past the end of
    // the list; going by id finds cad_layer_2 again.
    project.layers().removeFirst();
    QCOMPARE(canvas.activeLayer(), &project.layers()[0]);
    QCOMPARE(canvas.activeLayerId(), QStringLiteral("cad_layer_2"));
    project.layers().clear();
    QVERIFY(!canvas.activeLayer());
    QVERIFY(!canvas.layerEditor().activeLayer());
    // Grabbing renders the widget, so this runs the paint code with no layer to paint.
    QVERIFY(!canvas.grab().isNull());
}

// The class is declared in a source file, so the moc output for Q_OBJECT has to be included after
// it.
QTEST_MAIN(CanvasInterfaceTest)
#include "test_canvas_interface.moc"
