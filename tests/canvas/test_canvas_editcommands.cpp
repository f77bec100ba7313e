/*
 * Drives the canvas's edit commands directly, without mouse events, and checks the changed data,
 * the selection and the callbacks that report each edit. The canvas works through pointers on
 * layers and links owned by the test, so results are read back from those objects. Dialogs are
 * replaced by scripted prompts: answers are queued before a command runs, and the prompts it
 * showed are inspected afterwards. Callback counters are attached after the setup, so they count
 * only what the tested command fires.
 */
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvasfixture.h"
#include "canvasselection.h"
#include "linecalibration.h"
#include "objectannotationlabel.h"
#include "projectimage.h"
#include "scripteduserprompts.h"

#include <QTest>

using namespace CanvasFixture;

namespace {

// Counts what the canvas reports.
struct Reports {
    int selections = 0;
    int layerModified = 0;
    int states = 0;
    int calibrations = 0;

    // Installs the counting callbacks, replacing those set before. The final assignment zeroes the
    // counters in place, so anything fired while the callbacks were being set is not counted, and
    // the lambdas, which hold this, go on counting in the same object.
    void attach(CADCanvas &canvas) {
        canvas.setSelectionChangedCallback([this](ProjectImage *, const std::optional<ObjectRef> &) { ++selections; });
        canvas.setStateChangedCallback([this] { ++states; });
        canvas.setLayerModifiedCallback([this](ProjectImage *, const EditRecord &) { ++layerModified; });
        canvas.setCalibrationChangedCallback([this](ProjectImage *) { ++calibrations; });
        *this = Reports();
    }
};

// A project with one COPPER layer holding a trace and a VIA of a through VIA.
CADProject throughViaProject(bool lockedMember) {
    CADProject project;
    ProjectImage top = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    top.setTraces({trace(QStringLiteral("t1"), {QPoint(10, 10), QPoint(100, 10)}, 0.2)});
    CADVia topVia = via(QStringLiteral("via_1"), QPoint(50, 50), 4.0);
    // The two vias belong together through this shared link id, the link's member list and its
    // stack. All three must name the same ids for the project to be consistent.
    topVia.inter_layer_link_id = QStringLiteral("via_physical_1");
    top.setVias({topVia});
    ProjectImage bottom = cadLayer(QStringLiteral("cad_layer_2"), 200, 100, 0.05);
    CADVia bottomVia = via(QStringLiteral("via_2"), QPoint(50, 50), 4.0);
    bottomVia.inter_layer_link_id = QStringLiteral("via_physical_1");
    bottom.setVias({bottomVia});
    // Only the second layer can be locked. The layer the test deletes from stays editable, so a
    // refusal must come from checking the other member.
    bottom.setLocked(lockedMember);
    // The layers are copied into the project here, so they must be complete by now; later changes
    // to top or bottom would not reach it.
    project.layers() = {top, bottom};
    ViaLinking::Link link;
    link.id = QStringLiteral("via_physical_1");
    link.master_layer_id = top.id();
    link.master_via_id = QStringLiteral("via_1");
    link.members = {{top.id(), QStringLiteral("via_1")}, {bottom.id(), QStringLiteral("via_2")}};
    ThroughViaStack stack;
    stack.layers = {ThroughViaStackLayer{top.id(), ThroughViaStackLayer::Contact, 0.8, false},
                    ThroughViaStackLayer{bottom.id(), ThroughViaStackLayer::Contact, 0.8, false}};
    // The stack is set on the link before the link is copied into the project on the next line.
    link.through_stack = stack;
    project.viaLinks() = {link};
    return project;
}

} // namespace

class CanvasEditCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void undoWithNothingFiresNothing();
    void undoAndRedoReportTheEdit();
    void throughViaDelete_data();
    void throughViaDelete();
    void deleteContextDuringTheCallbacks();
    void finishingWithoutDraftDoesNothing();
    void cornerDialogStartsOnTheCurrentChoice();
    void cornerEditAppliedAfterThePreview();
    void annotationLabels_data();
    void annotationLabels();
    void lineCalibrationNumbers_data();
    void lineCalibrationNumbers();
    void calibrationDialogStep_data();
    void calibrationDialogStep();
};

// Both calls must return false and stay silent: a callback on an empty history would announce a
// change that did not happen.
void CanvasEditCommandsTest::undoWithNothingFiresNothing() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    CADCanvas canvas;
    canvas.setActiveLayer(&layer);
    Reports reports;
    reports.attach(canvas);
    QVERIFY(!canvas.undo());
    QVERIFY(!canvas.redo());
    QCOMPARE(reports.selections + reports.layerModified + reports.states, 0);
}

void CanvasEditCommandsTest::undoAndRedoReportTheEdit() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    CADCanvas canvas;
    canvas.setActiveLayer(&layer);
    canvas.applyToolCursor(PCBDrawingToolVia);
    QVERIFY(canvas.layerEditor().placeVia(QPointF(50, 50), 1.0));
    // Selecting the new via before the undo makes the undo remove a selected object, so the
    // selection has to be cleared and reported as well.
    selectByIndex(canvas, ObjectKind::Via, 0);
    Reports reports;
    reports.attach(canvas);
    QVERIFY(canvas.undo());
    QVERIFY(layer.vias().isEmpty());
    QCOMPARE(canvas.selectedObjectKind(), std::nullopt);
    // One undo gives one report of each kind, even though it changes both the layer and the
    // selection.
    QCOMPARE(reports.selections, 1);
    QCOMPARE(reports.layerModified, 1);
    QCOMPARE(reports.states, 1);
    QVERIFY(canvas.redo());
    QCOMPARE(layer.vias().size(), 1);
    // The count runs on from the undo, so 2 means that the redo added exactly one report.
    QCOMPARE(reports.layerModified, 2);
}

void CanvasEditCommandsTest::throughViaDelete_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("member layer locked: refused with the reason") << true;
    QTest::newRow("whole through VIA: gone from every layer") << false;
}

void CanvasEditCommandsTest::throughViaDelete() {
    QFETCH(bool, locked);
    CADProject project = throughViaProject(locked);
    ScriptedUserPrompts prompts;
    CADCanvas canvas;
    canvas.setUserPrompts(&prompts);
    // The canvas gets pointers to the layers and links inside project, so project must stay alive
    // and its layer list must not be replaced while the canvas uses it.
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setActiveLayer(&project.layers()[0]);
    selectByIndex(canvas, ObjectKind::Via, 0);
    Reports reports;
    reports.attach(canvas);
    if (locked) {
        // Deleting is all or nothing: with one member locked, both vias stay, the selection is
        // kept and no change is reported. The user sees one message with the reason.
        QVERIFY(!canvas.commitDelete());
        QCOMPARE(prompts.prompts().size(), 1);
        QCOMPARE(prompts.prompts().first().kind, QStringLiteral("information"));
        QCOMPARE(prompts.prompts().first().title, QStringLiteral("Сквозная VIA"));
        QCOMPARE(prompts.prompts().first().text, QStringLiteral("Связанный слой отсутствует или заблокирован."));
        QCOMPARE(canvas.selectedObjectKind(), ObjectKind::Via);
        QCOMPARE(canvas.selectedObjectIndex(), 0);
        QCOMPARE(project.layers()[0].vias().size(), 1);
        QCOMPARE(project.layers()[1].vias().size(), 1);
        QCOMPARE(reports.layerModified, 0);
    } else {
        QVERIFY(canvas.commitDelete());
        QVERIFY(prompts.prompts().isEmpty());
        QVERIFY(project.layers()[0].vias().isEmpty());
        QVERIFY(project.layers()[1].vias().isEmpty());
        QVERIFY(project.viaLinks().isEmpty());
        // Two layers lose a via and the link goes too, yet the deletion is reported once.
        QCOMPARE(reports.layerModified, 1);
    }

    // Another kind refused (nothing at that index) shows nothing.
    prompts.clearPrompts();
    // The canvas accepts a reference to a measurement that the layer does not hold, which gives a
    // selection whose deletion has to fail. Only the failure is expected, with no message.
    canvas.setSelectedObject(
        ObjectRef{ObjectKind::Measurement, canvas.activeLayerId(), QStringLiteral("measurement_3")});
    QCOMPARE(canvas.selectedObjectKind(), std::optional(ObjectKind::Measurement));
    QVERIFY(!canvas.commitDelete());
    QVERIFY(prompts.prompts().isEmpty());
}

void CanvasEditCommandsTest::deleteContextDuringTheCallbacks() {
    CADProject project = throughViaProject(false);
    CADCanvas canvas;
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setActiveLayer(&project.layers()[0]);
    selectByIndex(canvas, ObjectKind::Trace, 0);
    // Starts with a value other than the expected one, so finding Delete later proves that the
    // callback ran and that the cause was already set at that time.
    EditCause seenDuring = EditCause::Edit;
    EditRecord seen;
    canvas.setLayerModifiedCallback([&](ProjectImage *, const EditRecord &record) {
        seenDuring = canvas.reportCause();
        seen = record;
    });
    // The id has to be read before the deletion, because afterwards the trace is no longer in the
    // layer.
    const QString traceId = project.layers()[0].traces().first().id;
    QVERIFY(canvas.commitDelete());
    QCOMPARE(seenDuring, EditCause::Delete);
    QCOMPARE(seen.cause, EditCause::Delete);
    // The record names the object by kind, layer and id, so it can still be understood after the
    // object is gone.
    QCOMPARE(seen.removed, (QList<ObjectRef>{{ObjectKind::Trace, project.layers()[0].id(), traceId}}));
    QVERIFY(seen.added.isEmpty() && seen.changed.isEmpty());
    // The delete cause holds only while the callbacks run; afterwards the canvas is back at the
    // plain edit cause.
    QCOMPARE(canvas.reportCause(), EditCause::Edit);
    QVERIFY(project.layers()[0].traces().isEmpty());
    QCOMPARE(canvas.selectedObjectKind(), std::nullopt);
    QVERIFY(canvas.undo());
    QCOMPARE(project.layers()[0].traces().size(), 1);
}

void CanvasEditCommandsTest::finishingWithoutDraftDoesNothing() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    ScriptedUserPrompts prompts;
    CADCanvas canvas;
    canvas.setUserPrompts(&prompts);
    canvas.setActiveLayer(&layer);
    // Each of these tools builds its shape from several points. With no point placed, finishing
    // must return false, add nothing and ask nothing.
    for (int tool : {int(PCBDrawingToolCopperBreakPolyline), int(PCBDrawingToolCopperVoidPolygon),
                     int(PCBDrawingToolTrace), int(PCBDrawingToolPolygonCopperArea)}) {
        canvas.applyToolCursor(tool);
        // A new set of counters for each tool, so a report is charged to the tool that caused it.
        Reports reports;
        reports.attach(canvas);
        QVERIFY(!canvas.finishDrawing());
        QCOMPARE(reports.layerModified, 0);
    }
    QVERIFY(prompts.prompts().isEmpty());
    QVERIFY(layer.copperAreas().isEmpty());
}

// The dialog must open on the entry that matches the trace. The three traces differ only in style
// or radius, and no answers are queued, so each dialog counts as cancelled.
void CanvasEditCommandsTest::cornerDialogStartsOnTheCurrentChoice() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    CADTrace rounded = trace(QStringLiteral("t1"), {QPoint(10, 10), QPoint(100, 10), QPoint(100, 80)}, 0.5);
    rounded.corner_style = QStringLiteral("ROUNDED");
    // With a width of 0.5 mm the automatic radius is 1.2 x 0.5 = 0.6 mm, so this trace counts as
    // automatic rounding, entry 2. The third trace, at 0.7 mm, does not match and opens on the
    // manual entry 3.
    rounded.corner_radius_mm = 0.6;
    CADTrace chamfered = rounded;
    chamfered.id = QStringLiteral("t2");
    chamfered.corner_style = QStringLiteral("CHAMFER");
    CADTrace manual = rounded;
    manual.id = QStringLiteral("t3");
    manual.corner_radius_mm = 0.7;
    layer.setTraces({rounded, chamfered, manual});
    ScriptedUserPrompts prompts;
    CADCanvas canvas;
    canvas.setUserPrompts(&prompts);
    canvas.setActiveLayer(&layer);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!canvas.editTraceCorners(i, -1)); // cancelled
    QCOMPARE(prompts.itemChoices().size(), 3);
    QCOMPARE(prompts.itemChoices().at(0).current, 2);
    QCOMPARE(prompts.itemChoices().at(1).current, 1);
    QCOMPARE(prompts.itemChoices().at(2).current, 3);
    QCOMPARE(prompts.prompts().first().title, QStringLiteral("Углы Trace"));
    QCOMPARE(prompts.prompts().first().text, QStringLiteral("Тип всех углов:"));
    // The second argument selects the corner: -1 stands for all corners of the trace, 0 for a
    // single one, and the question changes to match.
    QVERIFY(!canvas.editTraceCorners(0, 0));
    QCOMPARE(prompts.prompts().last().text, QStringLiteral("Тип выбранного угла:"));
}

void CanvasEditCommandsTest::cornerEditAppliedAfterThePreview() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 200, 100, 0.05);
    layer.setTraces({trace(QStringLiteral("t1"), {QPoint(10, 10), QPoint(100, 10), QPoint(100, 80)}, 0.5)});
    ScriptedUserPrompts prompts;
    CADCanvas canvas;
    canvas.setUserPrompts(&prompts);
    canvas.setActiveLayer(&layer);
    Reports reports;
    reports.attach(canvas);

    // Answers are used up in the order the dialogs appear: first the corner type, chosen by its
    // text, then the button of the preview question.
    prompts.addAnswer(QStringLiteral("Скругление — авто (R = 1,2 × ширина)"));
    prompts.addAnswer(int(QMessageBox::Cancel));
    QVERIFY(!canvas.editTraceCorners(0, -1));
    QCOMPARE(layer.traces().first().points.size(), 3);
    QCOMPARE(prompts.prompts().last().title, QStringLiteral("Предпросмотр углов Trace"));
    QCOMPARE(prompts.prompts().last().text,
             QStringLiteral("Голубая линия показывает будущую геометрию.\nАвторадиус: R = 1,2 × 0.500 мм = 0.600 мм.\n"
                            "Применить изменение?"));

    // A chamfer asks for one more value than automatic rounding, so three answers are needed:
    // type, size and confirmation. Leaving out the size would shift the confirmation to the wrong
    // dialog.
    prompts.addAnswer(QStringLiteral("Фаска"));
    prompts.addAnswer(0.5);
    prompts.addAnswer(int(QMessageBox::Yes));
    QVERIFY(canvas.editTraceCorners(0, -1));
    QCOMPARE(layer.traces().first().corner_style, QStringLiteral("CHAMFER"));
    // The counter was attached before the cancelled attempt, so a total of 1 also shows that
    // cancelling the preview reported nothing.
    QCOMPARE(reports.layerModified, 1);
    QVERIFY(canvas.canUndo());
}

void CanvasEditCommandsTest::annotationLabels_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("label");
    // Without a function the label is empty even if there is a comment.
    QTest::newRow("no function") << QString() << QStringLiteral("x") << QString();
    QTest::newRow("blank comment") << QStringLiteral("GND") << QStringLiteral("   ") << QStringLiteral("GND");
    // NOTE is the one function here whose name is left out: only the comment is shown. In both
    // rows with text, outer blanks are dropped and inner runs shrink to one space.
    QTest::newRow("note") << QStringLiteral("NOTE") << QStringLiteral("  check   this  ")
                          << QStringLiteral("check this");
    QTest::newRow("function and comment")
        << QStringLiteral("VCC") << QStringLiteral(" 3.3  V ") << QStringLiteral("VCC — 3.3 V");
}

void CanvasEditCommandsTest::annotationLabels() {
    QFETCH(QString, function);
    QFETCH(QString, comment);
    QTEST(formatObjectAnnotationLabel(function, comment), "label");
}

void CanvasEditCommandsTest::lineCalibrationNumbers_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<double>("millimeters");
    QTest::addColumn<bool>("directional");
    QTest::addColumn<double>("base");
    QTest::addColumn<QTransform>("matrix");
    // The first calibration sets the base scale itself, 10 mm / 200 pixels = 0.05, and needs no
    // correction matrix.
    QTest::newRow("uncalibrated, free line") << 0.0 << QPoint(200, 0) << 10.0 << false << 0.05 << QTransform();
    // On a calibrated layer the base stays and the matrix takes the correction. The line measures
    // 200 x 0.05 = 10 mm and 12 was typed, so both axes are stretched by 1.2.
    QTest::newRow("calibrated, free line")
        << 0.05 << QPoint(0, 200) << 12.0 << false << 0.05 << QTransform::fromScale(1.2, 1.2);
    // A directional line corrects only its own axis: 100 x 0.1 = 10 mm against the typed 12 gives
    // 1.2 for x, while y stays at 1.
    QTest::newRow("horizontal line") << 0.1 << QPoint(100, 0) << 12.0 << true << 0.1 << QTransform::fromScale(1.2, 1.0);
    QTest::newRow("absurd scale counts as none") << 1e-300 << QPoint(200, 0) << 10.0 << false << 0.05 << QTransform();
}

void CanvasEditCommandsTest::lineCalibrationNumbers() {
    QFETCH(double, scale);
    QFETCH(QPoint, end);
    QFETCH(double, millimeters);
    QFETCH(bool, directional);
    QFETCH(double, base);
    QFETCH(QTransform, matrix);
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 400, 400, 0.0);
    // A scale of 0 skips this call, which leaves the layer uncalibrated as cadLayer() made it.
    if (scale > 0.0)
        layer.setDirectionalCalibration(scale, QTransform());
    CADCanvas canvas;
    QVERIFY(canvas.applyCalibrationLine(&layer, QPoint(0, 0), end, millimeters, directional));
    QVERIFY(qFuzzyCompare(layer.millimetersPerPixel(), base));
    const QTransform stored = layer.directionalCalibrationTransform();
    // The off-diagonal values are expected to be 0, where a relative comparison such as
    // qFuzzyCompare() is of no use, so absolute differences are checked.
    for (const double value : {stored.m11() - matrix.m11(), stored.m12() - matrix.m12(), stored.m21() - matrix.m21(),
                               stored.m22() - matrix.m22()})
        QVERIFY2(std::abs(value) < 1e-12, qPrintable(QString::number(value)));
    QCOMPARE(layer.calibrationStart(), QPoint(0, 0));
    QCOMPARE(layer.calibrationEnd(), end);
    QCOMPARE(layer.calibrationMillimeters(), millimeters);
    // The stored length is the plain pixel length of the line, without the correction matrix.
    QCOMPARE(layer.calibrationPixels(), std::hypot(end.x(), end.y()));
    // The line measures what was typed, and a horizontal correction keeps vertical distances.
    QVERIFY(std::abs(layer.distanceMillimeters(QPointF(0, 0), QPointF(end)) - millimeters) < 1e-9);
    // 100 pixels down at 0.1 mm each are still 10 mm. The number is tied to the scale of the
    // single directional row, so another such row with a different scale would need its own value.
    if (directional)
        QVERIFY(std::abs(layer.distanceMillimeters(QPointF(0, 0), QPointF(0, 100)) - 10.0) < 1e-9);
}

void CanvasEditCommandsTest::calibrationDialogStep_data() {
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<int>("calibrations");
    QTest::addColumn<bool>("stillArmed");
    QTest::newRow("accepted") << QVariant(5.0) << QPoint(100, 0) << 1 << false;
    // An empty QVariant is the scripted form of closing the dialog without a value.
    QTest::newRow("cancelled") << QVariant() << QPoint(100, 0) << 0 << false;
    // The dialog is still shown for a line of no length; the value typed is then dropped and the
    // tool is put away, just as after a cancel.
    QTest::newRow("line of no length") << QVariant(5.0) << QPoint(0, 0) << 0 << false;
    // 0.001 mm over a line already measuring 2 km: the correction collapses the layer, which refuses it.
    QTest::newRow("refused by the layer") << QVariant(0.001) << QPoint(2000, 0) << 0 << true;
}

void CanvasEditCommandsTest::calibrationDialogStep() {
    QFETCH(QVariant, answer);
    QFETCH(QPoint, end);
    QFETCH(bool, stillArmed);
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 400, 400, 1e6);
    ScriptedUserPrompts prompts;
    CADCanvas canvas;
    canvas.setUserPrompts(&prompts);
    canvas.setActiveLayer(&layer);
    Reports reports;
    reports.attach(canvas);
    // This is a reference to the canvas's own state, so the checks at the end see what
    // finishCalibrationLine() left in it. Setting the drag by hand also allows an end point
    // outside the 400-pixel layer.
    CADCanvas::InputToolState &input = canvas.inputToolState();
    input.calibrationLineArmed = true;
    input.calibrationLineDragging = true;
    input.calibrationHorizontal = true;
    input.calibrationLineStart = QPoint(0, 0);
    input.calibrationLineEnd = end;
    prompts.addAnswer(answer);
    canvas.finishCalibrationLine();
    QCOMPARE(prompts.prompts().size(), 1);
    QCOMPARE(prompts.prompts().first().title, QStringLiteral("Canvas calibration"));
    QTEST(reports.calibrations, "calibrations");
    // Both counters are compared with the same column: an accepted calibration is reported once
    // through each callback, and any other outcome through neither.
    QTEST(reports.layerModified, "calibrations");
    // Only a refusal by the layer keeps the tool armed, with its horizontal mode, so the line can
    // be drawn again. The drag itself ends in each case.
    QCOMPARE(input.calibrationLineArmed, stillArmed);
    QCOMPARE(input.calibrationHorizontal, stillArmed);
    QVERIFY(!input.calibrationLineDragging);
}

QTEST_MAIN(CanvasEditCommandsTest)
#include "test_canvas_editcommands.moc"
