/*
 * Calls the canvas's start methods on a new CanvasInputScene in each test and checks what is left
 * behind: the active tool number, the selection, the recorded prompts, the undo state and the list
 * of layer modifications. Nothing carries over from one test to the next. Where setup itself would
 * raise notifications, resetCounts() or clearPrompts() comes right before the call under test, so
 * that the later checks see that call alone. Tool 0 is the state with no tool running, as after a
 * refused start or a cancel.
 */
#include "canvasinputfixture.h"
#include "canvasselection.h"

#include <QDialog>

#include <cmath>
#include <limits>

using namespace CanvasFixture;
using testing::CanvasInputScene;

class CanvasToolStartsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot once per row of the slot with the same name plus _data, so each such
    // pair must be renamed together.
    void preconditions_data();
    void preconditions();
    void fillBreakWithoutWidthChangesNothing_data();
    void fillBreakWithoutWidthChangesNothing();
    void moveKeepsTheSelection();
    void vertexEditsKeepTheirSelection();
    void cancelEndsEveryMode();
    void viaArrayNeedsASourceVia();
    void viaArrayCancelledLeavesNothing();
    void viaArrayRefusedCommitWarns();
    void viaFieldRefusedWhileTheUnderlayLoads();
    void mirrorOfTheOriginalPhotoIsNoEdit();
};

void CanvasToolStartsTest::preconditions_data() {
    QTest::addColumn<QString>("gerberType");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("which"); // 0 trace, 1 polygon area, 2 rectangle area, 3 copper void, 4 VIA
    QTest::addColumn<int>("tool");  // the tool afterwards

    // Tracing asks only for an unlocked layer, so silkscreen is enough.
    QTest::newRow("trace on any editable layer") << QStringLiteral("SILKSCREEN") << 0.05 << false << 0 << 1;
    QTest::newRow("trace on a locked layer") << QStringLiteral("COPPER") << 0.05 << true << 0 << 0;
    // Lower case and surrounding spaces still count as copper, so the layer type cannot be
    // compared as a raw string.
    QTest::newRow("polygon area on ' copper '") << QStringLiteral(" copper ") << 0.05 << false << 1 << 8;
    QTest::newRow("rectangle area off copper") << QStringLiteral("SILKSCREEN") << 0.05 << false << 2 << 0;
    QTest::newRow("copper void calibrated") << QStringLiteral("COPPER") << 0.05 << false << 3 << 14;
    // The void is refused at scale 0 although the layer is unlocked copper; the row above differs
    // only in its scale of 0.05.
    QTest::newRow("copper void uncalibrated") << QStringLiteral("COPPER") << 0.0 << false << 3 << 0;
    QTest::newRow("VIA on a locked layer") << QStringLiteral("COPPER") << 0.05 << true << 4 << 0;
}

void CanvasToolStartsTest::preconditions() {
    QFETCH(QString, gerberType);
    QFETCH(double, scale);
    QFETCH(bool, locked);
    QFETCH(int, which);
    QFETCH(int, tool);
    CanvasInputScene scene(scale, gerberType);
    // The lock has to be set before the start call, because the start is what gets refused.
    scene.layer().setLocked(locked);
    switch (which) {
    case 0:
        scene.canvas.startTrace();
        break;
    case 1:
        scene.canvas.startPolygonCopperArea();
        break;
    case 2:
        scene.canvas.startRectangularCopperArea();
        break;
    case 3:
        scene.canvas.startCopperVoid();
        break;
    default:
        scene.canvas.startViaPlacement();
        break;
    }
    QCOMPARE(int(scene.canvas.drawingTool()), tool);
    // A successful void start also sets the break width to 1.0. Refused rows skip this check,
    // since only the tool number is specified for them.
    if (which == 3 && tool != 0)
        QCOMPARE(scene.canvas.copperBreakWidth(), 1.0);
}

void CanvasToolStartsTest::fillBreakWithoutWidthChangesNothing_data() {
    QTest::addColumn<double>("width");
    QTest::newRow("0") << 0.0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
}

void CanvasToolStartsTest::fillBreakWithoutWidthChangesNothing() {
    QFETCH(double, width);
    CanvasInputScene scene;
    scene.layer().setTraces({trace(QStringLiteral("t0"), {QPoint(20, 20), QPoint(100, 20)}, 0.2)});
    // A running pad tool and a selected trace are both in place before the call, so a start that
    // cancels first and validates afterwards would be caught.
    scene.canvas.startRectangularPad();
    selectByIndex(scene.canvas, ObjectKind::Trace, 0);
    scene.resetCounts();
    scene.canvas.startCopperFillBreak(true, width);
    // Not even a cancel: the running tool and the selection stay, nothing is reported.
    QCOMPARE(int(scene.canvas.drawingTool()), 2);
    QCOMPARE(scene.canvas.selectedObjectKind(), ObjectKind::Trace);
    // The sum stands for two checks: neither counter may have moved since resetCounts().
    QCOMPARE(scene.selectionChanges + scene.stateChanges, 0);
    // The same call with a finite positive width goes through, which shows that the width alone
    // caused the refusal above.
    scene.canvas.startCopperFillBreak(true, 0.3);
    QCOMPARE(int(scene.canvas.drawingTool()), 10);
    QCOMPARE(scene.canvas.copperBreakWidth(), 0.3);
}

// The first start has nothing selected and must leave tool 0. The second has a trace to move and
// must enter tool 12 without dropping the selection, since the move acts on it.
void CanvasToolStartsTest::moveKeepsTheSelection() {
    CanvasInputScene scene;
    scene.layer().setTraces({trace(QStringLiteral("t0"), {QPoint(20, 20), QPoint(100, 20)}, 0.2)});
    scene.canvas.startMoveSelection();
    QCOMPARE(int(scene.canvas.drawingTool()), 0);
    selectByIndex(scene.canvas, ObjectKind::Trace, 0);
    scene.canvas.startMoveSelection();
    QCOMPARE(int(scene.canvas.drawingTool()), 12);
    QCOMPARE(scene.canvas.selectedObjectKind(), ObjectKind::Trace);
    QCOMPARE(scene.canvas.selectedTraceIndex(), 0);
}

void CanvasToolStartsTest::vertexEditsKeepTheirSelection() {
    CanvasInputScene scene;
    scene.layer().setTraces({trace(QStringLiteral("t0"), {QPoint(20, 20), QPoint(100, 20)}, 0.2)});
    selectByIndex(scene.canvas, ObjectKind::Trace, 0);
    scene.canvas.editSelectedTraceNodes();
    QCOMPARE(int(scene.canvas.drawingTool()), 13);
    QCOMPARE(scene.canvas.selectedTraceIndex(), 0);
    // Without copper areas the corner edit of areas does not start.
    scene.canvas.editSelectedCopperAreaCorners();
    // The refused start also leaves the running node edit alone, so the tool is still 13 and has
    // not fallen back to 0.
    QCOMPARE(int(scene.canvas.drawingTool()), 13);
}

void CanvasToolStartsTest::cancelEndsEveryMode() {
    CanvasInputScene scene;
    bool called = false;
    scene.canvas.startViaPlacement();
    QVERIFY(scene.canvas.isLoupeVisible());
    scene.canvas.startManualComponentFrame();
    // Crop and calibration state is written directly into the input state, so that one cancel has
    // several leftovers to clear without the clicks that normally set them.
    scene.canvas.inputToolState().cropStartSet = true;
    scene.canvas.inputToolState().cropStart = QPoint(5, 5);
    scene.canvas.inputToolState().cropEndArmed = true;
    scene.canvas.inputToolState().selectedCalibrationBound = 0;
    scene.canvas.cancelActiveTool();
    // The guide pick is armed after the first cancel, so only cancelCurrentOperation() can be what
    // ends it.
    scene.canvas.pickGuidePosition(0, 1.0, 1.0, [&](const QPointF &) { called = true; });
    scene.canvas.cancelCurrentOperation();
    // A reference is enough here, because both cancels have already run and the checks read the
    // live state.
    const CADCanvas::InputToolState &input = scene.canvas.inputToolState();
    QVERIFY(!input.manualFrameArmed && !input.cropEndArmed && !input.guidePickArmed);
    // -1 means that no bound is selected; 0 would not do, as it is the valid index set above.
    QCOMPARE(input.selectedCalibrationBound, -1);
    // The corners themselves stay.
    QVERIFY(input.cropStartSet);
    QCOMPARE(int(scene.canvas.drawingTool()), 0);
    // Leaving the VIA tool gives the loupe back to the user's choice (off).
    QVERIFY(!scene.canvas.isLoupeVisible());
    // A released callback is never called.
    scene.click(QPointF(50, 50));
    QVERIFY(!called);
}

void CanvasToolStartsTest::viaArrayNeedsASourceVia() {
    CanvasInputScene scene;
    scene.canvas.startLinearViaPattern();
    // QCOMPARE leaves the test on failure, so first() below is only reached when the list holds a
    // prompt.
    QCOMPARE(scene.prompts.prompts().size(), 1);
    QCOMPARE(scene.prompts.prompts().first().kind, QStringLiteral("information"));
    QCOMPARE(scene.prompts.prompts().first().title, QStringLiteral("Линейный массив VIA"));
    QCOMPARE(scene.prompts.prompts().first().text,
             QStringLiteral("Сначала выберите исходную VIA на редактируемом CAD-слое."));
}

void CanvasToolStartsTest::viaArrayCancelledLeavesNothing() {
    CanvasInputScene scene;
    CADVia source = via(QStringLiteral("v1"), QPoint(10, 50), 4.0);
    source.drill_diameter_mm = 0.1;
    scene.layer().setVias({source});
    selectByIndex(scene.canvas, ObjectKind::Via, 0);
    bool previewRunning = false;
    // The runner takes the place of the modal dialog and answers at once. Its flag proves that the
    // dialog was reached; without it, an early refusal would pass the checks for an unchanged
    // layer as well.
    scene.canvas.setDialogRunner([&](QDialog &) {
        previewRunning = true;
        return int(QDialog::Rejected);
    });
    scene.canvas.startLinearViaPattern();
    // The last prompt is added to the failure message to tell why no dialog opened; last() needs a
    // list that is not empty, hence the test before it.
    QVERIFY2(previewRunning,
             qPrintable(scene.prompts.prompts().isEmpty() ? QString() : scene.prompts.prompts().last().text));
    QCOMPARE(scene.layer().vias().size(), 1);
    QVERIFY(!scene.canvas.canUndo());
    QVERIFY(scene.layerModified.isEmpty());
}

void CanvasToolStartsTest::viaArrayRefusedCommitWarns() {
    CanvasInputScene scene;
    scene.layer().setVias({via(QStringLiteral("v1"), QPoint(50, 50), 4.0)});
    selectByIndex(scene.canvas, ObjectKind::Via, 0);
    // The answer is queued before the start call because the dialog asks for it while that call is
    // still running.
    scene.prompts.addAnswer(int(QDialog::Accepted));
    scene.canvas.startRectangularViaPattern();
    // Dialogs are recorded as prompts too, so the warning is looked for at the end of the list and
    // not at its start.
    QCOMPARE(scene.prompts.prompts().last().kind, QStringLiteral("warning"));
    QCOMPARE(scene.prompts.prompts().last().title, QStringLiteral("Прямоугольный массив VIA"));
    QCOMPARE(scene.layer().vias().size(), 1);
    QVERIFY(scene.layerModified.isEmpty());
}

void CanvasToolStartsTest::viaFieldRefusedWhileTheUnderlayLoads() {
    CanvasInputScene scene;
    scene.canvas.setOverlayLoading(true);
    scene.canvas.startViaField();
    QCOMPARE(scene.prompts.prompts().size(), 1);
    QCOMPARE(scene.prompts.prompts().first().title, QStringLiteral("Поле переходов"));
    // Loaded, the field dialog opens; cancelled, nothing changes.
    scene.canvas.setOverlayLoading(false);
    // Dropping the earlier refusal lets the size of 1 below count the second attempt alone.
    scene.prompts.clearPrompts();
    scene.canvas.startViaField();
    QCOMPARE(scene.prompts.prompts().size(), 1);
    QCOMPARE(scene.prompts.prompts().first().kind, QStringLiteral("dialog"));
    QVERIFY(scene.layerModified.isEmpty());
}

// While the original is shown, a mirror toggle changes only how the source is viewed. The two
// toggles use different axes, so the real horizontal edit cannot be mistaken for the effect of the
// second one.
void CanvasToolStartsTest::mirrorOfTheOriginalPhotoIsNoEdit() {
    CanvasInputScene scene;
    scene.canvas.toggleMirrorHorizontal();
    QVERIFY(scene.layer().isMirroredHorizontally());
    QCOMPARE(scene.layerModified.size(), 1);
    scene.canvas.setShowingOriginal(true);
    // The first toggle left one entry in layerModified, which would fail the isEmpty() check at
    // the end.
    scene.resetCounts();
    scene.canvas.toggleMirrorVertical();
    QVERIFY(scene.layer().sourceViewMirrorVertical);
    QVERIFY(!scene.layer().isMirroredVertically());
    QVERIFY(scene.layerModified.isEmpty());
}

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(CanvasToolStartsTest)
#include "test_canvas_toolstarts.moc"
