/*
 * Runs the object commands of a real main window against scripted prompts and compares what
 * reaches the project, the canvas, the status bar and the settings file. Each test opens its own
 * board in a local fixture, so no state passes between tests. An answer or dialog handler has to
 * be in place before the command that asks for it, because the outcome is checked as soon as the
 * call returns. Refusals are table driven: a row names a situation, the test body turns that name
 * into a project or canvas state, and the command must then leave the board alone and give the
 * expected message.
 */
#include "wiringfixtures.h"

#include "asyncconnectivityrebuild.h"
#include "canvasselection.h"
#include "coppervoideditordialog.h"
#include "editfollowing.h"
#include "electricalrebuild.h"
#include "objectcommands.h"
#include "smdpadtool.h"
#include "smdpadtooldialog.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>
#include <QtTest>

using namespace WiringFixtures;

// The main window's object commands on the real window: the SMD pad tool behind its dialog, the copper void
// commands and moving a pad to another CAD layer.
class TestAppObjectCommands : public QObject {
    Q_OBJECT

private slots:
    void padDialogChoosesTheToolAndSavesIt();
    void cancelledPadDialogChangesNothing();
    void padMovesAsOneUndoStep();
    void padMoveOffersTheOtherUnlockedCadLayers();
    // Qt Test pairs a test with its table by name: the slot with _data appended runs first, then
    // the test runs once per row. Renaming one without the other breaks the pair.
    void refusedPadMovesChangeNothing_data();
    void refusedPadMovesChangeNothing();
    void copperVoidCommandNeedsAUsableLayer_data();
    void copperVoidCommandNeedsAUsableLayer();
    void copperVoidToolsAndEditor();

private:
    // currentMessage() returns the temporary message, so the result is empty once that message is
    // cleared or has timed out.
    static QString status(const MainWindowContext &context) { return context.window->statusBar()->currentMessage(); }
    // Every pad id on every layer, sorted: a pad is never lost or doubled.
    static QStringList allPads(const CADProject &project) {
        QStringList ids;
        for (const ProjectImage &layer : project.layers())
            for (const CADPad &pad : layer.pads())
                ids.append(layer.id() + QLatin1Char(':') + pad.id);
        // Sorting makes the comparison independent of the order of layers and pads, so a test can
        // list the expected ids alphabetically.
        ids.sort();
        return ids;
    }
};

void TestAppObjectCommands::padDialogChoosesTheToolAndSavesIt() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    int offeredShape = -1;
    // The handler stands in for the user while the dialog is open, and its return value is the
    // dialog result the command sees. It writes to offeredShape by reference, so that variable has
    // to live until the action has been triggered.
    fixture.prompts.setDialogHandler([&offeredShape](QDialog &dialog) {
        // Some other dialog would be rejected here, which leaves offeredShape at -1 and fails the
        // comparison after the trigger.
        auto *pad = dynamic_cast<SmdPadToolDialog *>(&dialog);
        if (!pad)
            return int(QDialog::Rejected);
        auto *shape = pad->findChild<QComboBox *>(QStringLiteral("smdPadShape"));
        // Read before the selection is changed: this is the shape the command preselected for the
        // oval action, not the one chosen below.
        offeredShape = shape->currentData().toInt();
        shape->setCurrentIndex(3); // "Round"
        // Just the width is entered. The expected settings have 1.5 for the height as well, so for
        // a round pad the height has to follow the width.
        pad->findChild<QDoubleSpinBox *>(QStringLiteral("smdPadWidth"))->setValue(1.5);
        return int(QDialog::Accepted);
    });
    context.actions.ovalPad->trigger();
    QCOMPARE(offeredShape, int(SmdPadShapeOval));
    // The dialog's shape wins: the round pad tool runs and its action is the checked one.
    QCOMPARE(int(context.canvas->drawingTool()), int(PCBDrawingToolRoundPad));
    QVERIFY(context.actions.roundPad->isChecked());
    QVERIFY(!context.actions.ovalPad->isChecked());
    // The expected settings pass through normalized() too, so the comparison holds whatever that
    // step adjusts in them.
    const SmdPadToolSettings expected = [] {
        SmdPadToolSettings s;
        s.shape = SmdPadShapeRound;
        s.widthMillimeters = 1.5;
        s.heightMillimeters = 1.5;
        return s.normalized();
    }();
    QCOMPARE(context.canvas->smdPadToolSettings(), expected);
    // The raw keys are checked first, with the shape stored as a word and not as its enum number.
    // The loader must then turn the same file back into equal settings.
    QSettings stored(fixture.settingsPath(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("drawing/smdPad/shape")).toString(), QStringLiteral("ROUND"));
    QCOMPARE(stored.value(QStringLiteral("drawing/smdPad/widthMillimeters")).toDouble(), 1.5);
    QCOMPARE(loadSmdPadToolSettings(fixture.settingsPath()), expected);
}

void TestAppObjectCommands::cancelledPadDialogChangesNothing() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    const SmdPadToolSettings before = context.canvas->smdPadToolSettings();
    // No dialog handler is set here, so the scripted dialog has to come back without being
    // accepted.
    context.actions.roundedRectanglePad->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts().first().kind, QStringLiteral("dialog"));
    QCOMPARE(int(context.canvas->drawingTool()), int(PCBDrawingToolNone));
    // Triggering the pad action must not leave it checked: after the cancel the selection action
    // is the checked one again.
    QVERIFY(context.actions.selectObject->isChecked());
    QCOMPARE(context.canvas->smdPadToolSettings(), before);
    // The key must be absent altogether; writing the unchanged settings on a cancel would fail
    // here too.
    QVERIFY(!QSettings(fixture.settingsPath(), QSettings::IniFormat).contains(QStringLiteral("drawing/smdPad/shape")));
}

void TestAppObjectCommands::padMovesAsOneUndoStep() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    CADProject &project = *context.project;
    // Collects how each edit was followed up. The hook is installed before the move so that the
    // list can be compared with exactly one background run.
    QList<EditFollowing> runs;
    context.editFollowed = [&runs](EditFollowing run) { runs.append(run); };
    const quint64 changes = context.session->changeCount;
    // Queued background work must not later overwrite what the move rebuilt.
    context.connectivityRebuild->enqueueCommit(project);
    QVERIFY(context.connectivityRebuild->commitOutstanding());
    // The pad is selected so that the later check for an empty selection means something: the
    // index would no longer refer to this pad after the move.
    selectByIndex(*context.canvas, ObjectKind::Pad, 0);

    // The answer is the layer's display name, not its id, and it must be queued before the move
    // asks for a destination.
    fixture.prompts.addAnswer(QStringLiteral("CAD BOTTOM"));
    // The last argument is the pad's index within the source layer.
    moveSmdPadToLayer(context, project.findLayer(QStringLiteral("cad_top")), 0);
    QCOMPARE(fixture.prompts.itemChoices().size(), 1);
    // The source layer is not offered as a destination, which leaves one entry on this board.
    QCOMPARE(fixture.prompts.itemChoices().first().items, QStringList{QStringLiteral("CAD BOTTOM")});
    QCOMPARE(allPads(project), QStringList{QStringLiteral("cad_bottom:pad_1")});
    // Both layers at 0.1 mm per pixel outside any group: the pad keeps its place and its 2 x 1 mm.
    QCOMPARE(project.findLayer(QStringLiteral("cad_bottom"))->pads().first().rect, QRect(150, 100, 20, 10));
    QCOMPARE(status(context), QStringLiteral("SMD PAD moved to CAD BOTTOM"));
    QVERIFY(context.session->changeCount > changes);
    // Without a reference yet the move is rebuilt in the background, which takes in what was queued before it.
    QCOMPARE(runs, QList<EditFollowing>{EditFollowing::Background});
    // The result of the background run arrives through the event loop, so the test keeps the loop
    // turning until the commit is no longer outstanding.
    QTRY_VERIFY(!context.connectivityRebuild->commitOutstanding());
    // A copy rebuilt in full on this thread is the reference: the background result must have the
    // same connections as a rebuild from scratch.
    CADProject rebuilt = project;
    Electrical::rebuildAll(rebuilt);
    QCOMPARE(project.electricalConnections(), rebuilt.electricalConnections());
    QCOMPARE(context.canvas->selectedObjectKind(), std::nullopt);

    // Undo puts the pad back where it was and nowhere else; redo moves it again.
    QVERIFY(context.actions.undo->isEnabled());
    // allPads() covers all layers, so a pad left behind on cad_bottom would show up as a second
    // entry.
    context.actions.undo->trigger();
    QCOMPARE(allPads(project), QStringList{QStringLiteral("cad_top:pad_1")});
    context.actions.redo->trigger();
    QCOMPARE(allPads(project), QStringList{QStringLiteral("cad_bottom:pad_1")});
    // An undo that would write a layer locked since is refused whole and says so.
    project.findLayer(QStringLiteral("cad_bottom"))->setLocked(true);
    // Undoing the move would take the pad out of cad_bottom and put it back on cad_top. With
    // cad_bottom locked neither half may happen, or the pad would be doubled or lost.
    context.actions.undo->trigger();
    QCOMPARE(allPads(project), QStringList{QStringLiteral("cad_bottom:pad_1")});
    QCOMPARE(status(context), QStringLiteral("Undo is not possible: layer “CAD BOTTOM” is locked or deleted."));
}

void TestAppObjectCommands::padMoveOffersTheOtherUnlockedCadLayers() {
    CADProject project = board();
    // This layer has an empty name, so the list has to offer it under its id, cad_unnamed.
    ProjectImage unnamed = cadLayer(QStringLiteral("cad_unnamed"), QString(), QStringLiteral("TOP"));
    // Same display name as cad_bottom but another id. It is inserted ahead of cad_bottom below, so
    // the layer that receives the pad shows which of the two was picked.
    ProjectImage twin = cadLayer(QStringLiteral("cad_twin"), QStringLiteral("CAD BOTTOM"), QStringLiteral("BOTTOM"));
    ProjectImage locked = cadLayer(QStringLiteral("cad_locked"), QStringLiteral("Locked"), QStringLiteral("TOP"));
    locked.setLocked(true);
    // In project order: crop_top, cad_twin, cad_top, cad_bottom, cad_unnamed, cad_locked.
    project.layers().insert(1, twin);
    project.layers().append(unnamed);
    project.layers().append(locked);
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, project);
    // The answer is plain text and fits both entries called CAD BOTTOM.
    fixture.prompts.addAnswer(QStringLiteral("CAD BOTTOM"));
    moveSmdPadToLayer(context, context.project->findLayer(QStringLiteral("cad_top")), 0);
    QCOMPARE(fixture.prompts.itemChoices().first().items,
             QStringList({QStringLiteral("CAD BOTTOM"), QStringLiteral("CAD BOTTOM"), QStringLiteral("cad_unnamed")}));
    QCOMPARE(fixture.prompts.itemChoices().first().current, 0);
    // Two layers of one name: the first of them takes the pad.
    QCOMPARE(allPads(*context.project), QStringList{QStringLiteral("cad_twin:pad_1")});
}

// An empty promptKind means that no prompt may appear, and an empty statusText means that the
// status bar must keep the message it had before the command.
void TestAppObjectCommands::refusedPadMovesChangeNothing_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("promptKind");
    QTest::addColumn<QString>("promptText");
    QTest::addColumn<QString>("statusText");
    QTest::newRow("no other unlocked CAD layer") << "destination locked"
                                                 << "information"
                                                 << "No other unlocked CAD layer is available." << QString();
    QTest::newRow("transform of the group cannot be inverted")
        << "singular group"
        << "warning"
        << "Destination synchronization transform is invalid." << QString();
    QTest::newRow("locked source") << "source locked" << QString() << QString()
                                   << "Layer “CAD TOP” is locked: the SMD PAD was not moved.";
    QTest::newRow("dialog cancelled") << "cancel"
                                      << "item"
                                      << "Destination CAD layer:" << QString();
}

void TestAppObjectCommands::refusedPadMovesChangeNothing() {
    QFETCH(QString, situation);
    QFETCH(QString, promptKind);
    QFETCH(QString, promptText);
    QFETCH(QString, statusText);
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    CADProject &project = *context.project;
    ProjectImage *top = project.findLayer(QStringLiteral("cad_top"));
    ProjectImage *bottom = project.findLayer(QStringLiteral("cad_bottom"));
    // The row "cancel" has no branch here: nothing is changed and no answer is queued, so the
    // destination prompt ends as cancelled.
    if (situation == QLatin1String("destination locked")) {
        bottom->setLocked(true);
    } else if (situation == QLatin1String("singular group")) {
        // Both layers join one group with cad_top as the reference, so the destination's
        // synchronization transform takes part in placing the pad.
        for (ProjectImage *layer : {top, bottom}) {
            layer->setSynchronizationGroupId(QStringLiteral("group"));
            layer->setSynchronizationReferenceLayerId(top->id());
        }
        // The linear part is all zeros, so its determinant is 0 * 0 - 0 * 0 = 0 and the matrix has
        // no inverse.
        bottom->setSynchronizationTransform(QTransform(0, 0, 0, 0, 0, 0));
        // This row needs an answer because the warning is expected after a destination has been
        // chosen.
        fixture.prompts.addAnswer(QStringLiteral("CAD BOTTOM"));
    } else if (situation == QLatin1String("source locked")) {
        top->setLocked(true);
    }
    // The copy is taken after the situation has been set up, so the comparisons below see the
    // effect of the command alone.
    const CADProject before = project;
    const quint64 changes = context.session->changeCount;
    const QString statusBefore = status(context);
    moveSmdPadToLayer(context, top, 0);
    QCOMPARE(allPads(project), allPads(before));
    QCOMPARE(project.findLayer(QStringLiteral("cad_top"))->pads(), before.findLayer(QStringLiteral("cad_top"))->pads());
    QCOMPARE(context.session->changeCount, changes);
    // A refused move must not leave an empty step on the undo stack either.
    QVERIFY(!context.canvas->canUndo());
    const QList<ScriptedUserPrompts::Prompt> &prompts = fixture.prompts.prompts();
    if (promptKind.isEmpty()) {
        QVERIFY(prompts.isEmpty());
    } else {
        // The last prompt is compared because the singular group shows two: the choice of
        // destination and then the warning.
        QCOMPARE(prompts.last().kind, promptKind);
        QCOMPARE(prompts.last().text, promptText);
        if (promptKind != QLatin1String("item"))
            QCOMPARE(prompts.last().title, QStringLiteral("Move SMD PAD"));
    }
    QCOMPARE(status(context), statusText.isEmpty() ? statusBefore : statusText);
}

// The situations fall into two kinds: locked, uncalibrated and silkscreen change the project
// before it is opened, while drawing and photo are states of the open window.
void TestAppObjectCommands::copperVoidCommandNeedsAUsableLayer_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString english = QStringLiteral("Select an editable calibrated copper CAD layer and finish drawing.");
    QTest::newRow("locked") << "locked"
                            << "en"
                            << "Copper void" << english;
    QTest::newRow("uncalibrated") << "uncalibrated"
                                  << "en"
                                  << "Copper void" << english;
    QTest::newRow("silkscreen") << "silkscreen"
                                << "en"
                                << "Copper void" << english;
    QTest::newRow("drawing") << "drawing"
                             << "en"
                             << "Copper void" << english;
    QTest::newRow("photo shown") << "photo"
                                 << "en"
                                 << "Copper void" << english;
    QTest::newRow("locked, Russian")
        << "locked"
        << "ru"
        << "Пустая площадь"
        << "Выберите доступный откалиброванный медный CAD-слой и завершите текущий рисунок.";
}

void TestAppObjectCommands::copperVoidCommandNeedsAUsableLayer() {
    QFETCH(QString, situation);
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    MainWindowFixture fixture;
    // The language is stored before the board is opened, so that the window comes up with it.
    fixture.setSetting(QStringLiteral("ui/language"), language);
    CADProject project = board();
    // Points into the local project. Its copper areas serve as the reference at the end of the
    // test.
    ProjectImage *top = project.findLayer(QStringLiteral("cad_top"));
    if (situation == QLatin1String("locked"))
        top->setLocked(true);
    else if (situation == QLatin1String("uncalibrated"))
        top->setCalibrationMillimeters(0.0);
    else if (situation == QLatin1String("silkscreen"))
        top->setGerberLayerType(QStringLiteral("SILKSCREEN"));
    MainWindowContext &context = openBoard(fixture, project);
    if (situation == QLatin1String("drawing")) {
        // One point of a trace leaves a drawing pending, which the command must neither finish nor
        // drop in order to start its own tool.
        context.canvas->startTrace();
        QVERIFY(context.canvas->layerEditor().addTracePoint(QPointF(200, 150), 1.0));
        QVERIFY(context.canvas->hasPendingDrawing());
    } else if (situation == QLatin1String("photo")) {
        // With a photo layer active there is no CAD layer for the void tools to work on, although
        // the board still has a usable one.
        QVERIFY(switchActiveLayerById(context, QStringLiteral("image_top"), false));
    }
    // Remembers the canvas tool before the commands run. The loop variable of the same name hides
    // it inside the loop only, so the comparison after the loop uses this value.
    const int tool = context.canvas->drawingTool();
    // Drops whatever was recorded while the board was opened and prepared, so the count below
    // covers the loop alone.
    fixture.prompts.clearPrompts();
    for (int tool = 0; tool < CopperVoid::kVoidToolCount; ++tool)
        openCopperVoidEditor(context, CopperVoid::VoidTool(tool));
    const QList<ScriptedUserPrompts::Prompt> &prompts = fixture.prompts.prompts();
    // One message per void tool: the loop makes kVoidToolCount calls and all of them must be
    // refused. A change in the number of tools changes this count.
    QCOMPARE(prompts.size(), 5);
    for (const ScriptedUserPrompts::Prompt &prompt : prompts) {
        QCOMPARE(prompt.kind, QStringLiteral("information"));
        QCOMPARE(prompt.title, title);
        QCOMPARE(prompt.text, text);
    }
    QCOMPARE(int(context.canvas->drawingTool()), tool);
    QCOMPARE(context.project->findLayer(QStringLiteral("cad_top"))->copperAreas(), top->copperAreas());
}

void TestAppObjectCommands::copperVoidToolsAndEditor() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    CADCanvas &canvas = *context.canvas;

    // Removal by points starts drawing at once, without a dialog or a question first.
    openCopperVoidEditor(context, CopperVoid::VoidTool::RemoveCopperByPoints);
    QCOMPARE(int(canvas.drawingTool()), int(PCBDrawingToolCopperVoidPolygon));
    QCOMPARE(status(context),
             QStringLiteral("Copper removal: click the corners of the area. Enter closes and removes, Esc cancels."));
    // Clears the running tool, so that finding no tool after the cancelled width prompt says
    // something about that command.
    canvas.cancelCurrentOperation();

    // The width of a shovel is asked first; a cancel starts nothing.
    openCopperVoidEditor(context, CopperVoid::VoidTool::SplineSeparation);
    // No answer has been queued yet, so this first width prompt counts as cancelled.
    QCOMPARE(fixture.prompts.prompts().last().kind, QStringLiteral("double"));
    QCOMPARE(fixture.prompts.prompts().last().title, QStringLiteral("Break width"));
    QCOMPARE(fixture.prompts.prompts().last().text, QStringLiteral("Shovel width, mm:"));
    QCOMPARE(int(canvas.drawingTool()), int(PCBDrawingToolNone));
    // The same command again, now with a width. The value has to arrive on the canvas unchanged as
    // the break width.
    fixture.prompts.addAnswer(1.5);
    openCopperVoidEditor(context, CopperVoid::VoidTool::SplineSeparation);
    QCOMPARE(int(canvas.drawingTool()), int(PCBDrawingToolCopperBreakSpline));
    QCOMPARE(canvas.copperBreakWidth(), 1.5);
    QCOMPARE(status(context),
             QStringLiteral("Shovel: click at least two points on the copper layer. Enter breaks, Esc cancels."));
    canvas.cancelCurrentOperation();

    // The editor's accepted result is committed as one undo step of the layer.
    bool editorShown = false;
    // The handler accepts nothing but the void editor, so editorShown also tells whether the right
    // dialog was opened.
    fixture.prompts.setDialogHandler([&editorShown](QDialog &dialog) {
        editorShown = dynamic_cast<CopperVoid::EditorDialog *>(&dialog) != nullptr;
        return int(editorShown ? QDialog::Accepted : QDialog::Rejected);
    });
    const quint64 changes = context.session->changeCount;
    // The tools above were cancelled before they committed anything, so the undo step found
    // afterwards comes from this accepted editor.
    openCopperVoidEditor(context, CopperVoid::VoidTool::RectangleVoid);
    QVERIFY(editorShown);
    QVERIFY(canvas.canUndo());
    QVERIFY(context.session->changeCount > changes);

    // A commit the canvas refuses (the layer was locked meanwhile) is reported with its reason.
    fixture.prompts.setDialogHandler([&context](QDialog &) {
        // The lock is set while the dialog is open, after the command has let it open. The refusal
        // therefore comes from the commit, and its text differs from the one shown when the
        // command is refused at the start.
        context.project->findLayer(QStringLiteral("cad_top"))->setLocked(true);
        return int(QDialog::Accepted);
    });
    fixture.prompts.clearPrompts();
    openCopperVoidEditor(context, CopperVoid::VoidTool::CircleVoid);
    // The two prompts are the editor dialog itself and the warning that follows it.
    QCOMPARE(fixture.prompts.prompts().size(), 2);
    QCOMPARE(fixture.prompts.prompts().last().kind, QStringLiteral("warning"));
    QCOMPARE(fixture.prompts.prompts().last().title, QStringLiteral("Copper void"));
    QCOMPARE(fixture.prompts.prompts().last().text,
             QStringLiteral("Select an editable copper layer and finish drawing."));
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAppObjectCommands)
#include "test_app_objectcommands.moc"
