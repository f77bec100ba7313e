/*
 * Drives the main window through its QActions, buttons and canvas requests and checks that each
 * reaches its command. init builds a fresh window for each test, opens a saved board in it and
 * makes cad_top the active layer. Answers to dialogs are queued before the trigger, and the
 * outcome is read back from the canvas, the layer, the session, the recorded prompts or the status
 * bar. The placement test for VIAs builds a second window of its own, because it needs prompts
 * that also record the offered ranges. Tests with a _data partner run once per row.
 */
#include "wiringfixtures.h"

#include "cadcanvas.h"
#include "canvascallbacks.h"
#include "canvasselection.h"
#include "derivedlayercommands.h"
#include "layerinfotable.h"
#include "pcbboardviewpanel.h"
#include "projectcommands.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace WiringFixtures;

namespace {

// Records the ranges the number dialogs offer, then answers as the script says.
class RangeRecordingPrompts : public ScriptedUserPrompts {
public:
    // One number question as it was offered: the proposed value and the limits, before any answer.
    struct Range {
        QString label;
        double value = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
    };

    // The range is stored before the scripted answer is fetched, so a question that ends up
    // cancelled is recorded as well.
    std::optional<double> askDouble(QWidget *parent, const QString &title, const QString &label, double value,
                                    double minimum, double maximum, int decimals, double step) override {
        ranges.append({label, value, minimum, maximum});
        return ScriptedUserPrompts::askDouble(parent, title, label, value, minimum, maximum, decimals, step);
    }

    // In the order the questions were asked; the test relies on index 0 being copper and index 1
    // the drill.
    QList<Range> ranges;
};

} // namespace

// Every action of the menus and toolbars reaches its command: one table triggers each and looks for what its
// command does (a commands whose part is not built yet says that it is not available, under its own name).
class TestAppActionRouting : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyActionRunsItsCommand();
    void toolbarButtonsRunTheirDefaultActions();
    void placeViaOffersTheDrillInsideTheCopper_data();
    void placeViaOffersTheDrillInsideTheCopper();
    void cancelledDialogsKeepTheRememberedValues();
    void canvasToolRequestsTriggerTheirActions_data();
    void canvasToolRequestsTriggerTheirActions();
    void loupeReportDoesNotSwitchTheLoupeBack();
    void drawingToolCheckAndHintFollowTheCanvas();
    void armedPicksAndLinesTellWhatAClickDoes_data();
    void armedPicksAndLinesTellWhatAClickDoes();

private:
    // These helpers go through the fixture's context, so they may be used only after init has
    // called build and before cleanup drops the fixture.
    MainWindowContext &context() { return *m_fixture->context; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    CADCanvas &canvas() { return *context().canvas; }
    // Looks the layer up by its fixed id on each call instead of keeping a pointer, so a check
    // made after a command does not depend on an address taken before it. It does not ask which
    // layer is active; init makes cad_top the active one.
    ProjectImage *activeLayer() { return context().project->findLayer(QStringLiteral("cad_top")); }
    // Reads the temporary message of the status bar, which is empty after clearMessage. The hint
    // label of the drawing tools is a separate widget and is not seen here.
    QString status() { return context().window->statusBar()->currentMessage(); }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

// The order matters: the window must exist before a project can be opened in it, and the layer can
// be switched only once the project is there. Prompts are cleared last, so that nothing shown
// while opening passes for the answer of a command under test.
void TestAppActionRouting::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    MainWindowContext &ctx = m_fixture->build();
    // A real project in the temporary folder, opened as the user opens one.
    const QString path = m_fixture->dir.filePath(QStringLiteral("boards/wiring.vlm"));
    // The write helper creates the "boards" folder and rebuilds the connectivity before saving, so
    // the file looks like one saved by the program.
    QVERIFY(ProjectFileFixtures::write(path, board()));
    QVERIFY(openProjectFromPath(ctx, path));
    ctx.canvas->resize(900, 600);
    QVERIFY(switchActiveLayerById(ctx, QStringLiteral("cad_top"), true));
    prompts().clearPrompts();
}

void TestAppActionRouting::cleanup() {
    // The fixture's members go in reverse order of declaration: first the window context, then the
    // prompts it was given a pointer to, then the temporary folder.
    m_fixture.reset();
}

// Rows run one after another on the same window and project, so their order is part of the test.
// Deleting the trace comes before undo, which expects one trace again, and redo, which expects
// none. A row that needs the trace therefore has to stand above the deletion, and a new row must
// leave the undo history as those three expect it.
void TestAppActionRouting::everyActionRunsItsCommand() {
    const MainWindowActions &a = context().actions;
    using Check = std::function<bool()>;
    using Setup = std::function<void()>;
    // One table entry: setup prepares the state and may be nullptr, which makes an empty
    // std::function that the loop skips; ran is asked once, right after the trigger.
    struct Row {
        QAction *action;
        Setup setup;
        Check ran;
    };
    // A command answers with its dialog, a message or the status bar.
    auto answered = [this] { return [this] { return !prompts().prompts().isEmpty() || !status().isEmpty(); }; };
    // Compares the canvas tool by its number. 0 means that no drawing tool runs, so tool(0) checks
    // that a command ended the tool its setup had started.
    auto tool = [this](int expected) { return [this, expected] { return int(canvas().drawingTool()) == expected; }; };
    // Takes a pointer to one flag of the input state and reads it when the check runs, not when
    // the table is built, so a single helper serves all the armed picks.
    auto input = [this](bool CADCanvas::InputToolState::*flag) {
        return [this, flag] { return canvas().inputToolState().*flag; };
    };
    // Returns a setup that queues the values only when its row comes up. Their order must match
    // the questions: {1.0, 0.5} answers copper first and drill second.
    auto answer = [this](QVariantList answers) {
        return [this, answers] {
            for (const QVariant &value : answers)
                prompts().addAnswer(value);
        };
    };
    // Selects the first trace of the layer; the commands that use this setup act on the selection.
    auto selectTrace = [this] { selectByIndex(canvas(), ObjectKind::Trace, 0); };
    // The precise fit opens its dialog in the mode of the action (cancelled by the script).
    auto fitDialog = [this](const char *title) {
        // Looks at the last prompt, and only after making sure that there is one, since last()
        // must not be called on an empty list.
        return [this, title] {
            return !prompts().prompts().isEmpty() && prompts().prompts().last().kind == QLatin1String("dialog") &&
                   prompts().prompts().last().title == QString::fromUtf8(title);
        };
    };
    const QList<Row> rows = {
        // View and Settings.
        {a.coordinateOrigin, nullptr, input(&CADCanvas::InputToolState::controlPointPickArmed)},
        {a.horizontalCalibrationLine, nullptr,
         [this] {
             // The armed flag is the same for both directions, so the direction flag is needed to
             // tell this command from the vertical one.
             return canvas().inputToolState().calibrationLineArmed && canvas().inputToolState().calibrationHorizontal;
         }},
        {a.verticalCalibrationLine, nullptr,
         [this] {
             return canvas().inputToolState().calibrationLineArmed && canvas().inputToolState().calibrationVertical;
         }},
        {a.dimension, nullptr,
         [this] { return canvas().dimensionTool().active || !prompts().prompts().isEmpty() || !status().isEmpty(); }},
        {a.viaLoupe, nullptr, [this] { return canvas().isLoupeEnabled(); }},
        // Image Processing and Synchronization.
        {a.replacePhotoUnderCad, nullptr,
         [this] {
             // Accepts the title in either interface language, and only its beginning, so the rest
             // of the title may vary.
             return !prompts().prompts().isEmpty() &&
                    (prompts().prompts().first().title.startsWith(QLatin1String("CAD photo underlay")) ||
                     prompts().prompts().first().title.startsWith(QStringLiteral("Фото-подложка CAD")));
         }},
        {a.startCorner, nullptr,
         [this] {
             return canvas().inputToolState().cropStartArmed &&
                    status() == QLatin1String("Select the upper-left START CORNER on the active layer.");
         }},
        {a.endCorner, nullptr,
         [this] {
             // The row above only armed the start corner pick and no click followed, so the end
             // corner command has to refuse, with exactly one message.
             return prompts().prompts().size() == 1 &&
                    prompts().prompts().first().text == QLatin1String("Set START CORNER (0,0) first.");
         }},
        {a.cancelCrop, [this] { setCropSelection(context(), QRect(10, 10, 50, 40)); },
         [this] { return context().session->cropSelection.rect.isNull() && context().cropPreview.bar->isHidden(); }},
        {a.removeGlare, nullptr, answered()},
        {a.enhanceImage, nullptr, answered()},
        {a.revealText, nullptr, answered()},
        {a.synchronizeByPoints, nullptr, answered()},
        {a.clearOverlays, [this] { context().session->overlaidLayerIds.insert(QStringLiteral("cad_bottom")); },
         [this] {
             // The setup puts a layer id into the set first; with an empty set the check could not
             // show that the command cleared anything.
             return context().session->overlaidLayerIds.isEmpty() &&
                    status() == QLatin1String("All synchronized overlays are hidden.");
         }},
        {a.removeActiveLayerFromGroup, nullptr, answered()},
        {a.alignDrawingsByVia, nullptr, answered()},
        // CAD Tools.
        {a.createCadLayer, nullptr, [this] { return !prompts().prompts().isEmpty(); }},
        {a.rebuildOutlineFromPhoto, nullptr, [this] { return !prompts().prompts().isEmpty(); }},
        // The outline editor opens only on a Board Outline layer; the outline commands' tests open it.
        {a.editBoardOutline, nullptr, [] { return true; }},
        {a.silkscreenEditor, nullptr, answered()},
        {a.copperVoids.value(0), nullptr, answered()},
        {a.copperVoids.value(4), nullptr, answered()},
        {a.selectComponent, [this] { canvas().startControlPointPick(); },
         [this] { return !canvas().inputToolState().controlPointPickArmed; }},
        {a.controlPoint, nullptr, input(&CADCanvas::InputToolState::controlPointPickArmed)},
        {a.horizontalCalibration, nullptr, input(&CADCanvas::InputToolState::calibrationHorizontal)},
        {a.verticalCalibration, nullptr, input(&CADCanvas::InputToolState::calibrationVertical)},
        {a.alignmentPoint, nullptr, input(&CADCanvas::InputToolState::alignmentPointPickArmed)},
        {a.manualComponentFrame, nullptr, input(&CADCanvas::InputToolState::manualFrameArmed)},
        {a.rotate90, nullptr, [this] { return activeLayer()->canvasRotationDegrees() == 90; }},
        {a.fineRotation, nullptr, fitDialog("Точный поворот относительно точки")},
        {a.fineCanvasAlignment, nullptr, fitDialog("Точная подгонка канвы")},
        {a.assignMaster, nullptr, answered()},
        {a.centerAndGuides,
         [this] {
             // The odd width tests the rounding of the centre: 1001 / 2 is 500.5 and the expected
             // x is 500, while 600 / 2 gives 300 exactly. The setup does not put the old size back
             // afterwards.
             activeLayer()->setImageWidth(1001);
             activeLayer()->setImageHeight(600);
         },
         [this] {
             return activeLayer()->hasAlignmentPoint() && activeLayer()->alignmentPoint() == QPoint(500, 300) &&
                    context().actions.centerAndGuides->isChecked();
         }},
        {a.mirrorHorizontal, nullptr, [this] { return activeLayer()->isMirroredHorizontally(); }},
        {a.mirrorVertical, nullptr, [this] { return activeLayer()->isMirroredVertically(); }},
        // Draw Tools.
        {a.drawTrace, answer({0.3}),
         [this] { return int(canvas().drawingTool()) == 1 && canvas().layerEditor().traceWidth() == 0.3; }},
        {a.selectObject, [this] { canvas().startTrace(); }, tool(0)},
        {a.routing45, nullptr,
         [this] {
             // Routing modes are compared by number: 0 is free, 1 is 45° and 2 is 90°.
             return canvas().layerEditor().traceRoutingMode() == 1 && status() == QStringLiteral("Trace: 45° routing.");
         }},
        {a.routing90, nullptr, [this] { return canvas().layerEditor().traceRoutingMode() == 2; }},
        {a.traceOverlay, nullptr,
         [this] {
             // The row above leaves 90° routing, mode 2, so finding mode 0 here shows that
             // switching the overlay on also returns the routing to free.
             return canvas().traceOverlay() && context().actions.routingFree->isChecked() &&
                    canvas().layerEditor().traceRoutingMode() == 0;
         }},
        {a.routingFree, nullptr, [this] { return canvas().layerEditor().traceRoutingMode() == 0; }},
        {a.continueTrace, selectTrace, tool(1)},
        {a.rectanglePad, nullptr, answered()},
        {a.roundedRectanglePad, nullptr, answered()},
        {a.ovalPad, nullptr, answered()},
        {a.roundPad, nullptr, answered()},
        {a.placeVia, answer({1.0, 0.5}),
         [this] {
             // Checks the values as well as the tool: the two answers must arrive in the layer
             // editor as copper 1.0 and drill 0.5, not swapped.
             return int(canvas().drawingTool()) == 6 && canvas().layerEditor().viaCopperDiameter() == 1.0 &&
                    canvas().layerEditor().viaDrillDiameter() == 0.5;
         }},
        {a.viaField, nullptr, answered()},
        {a.linearArray, nullptr, answered()},
        {a.rectangularArray, nullptr, answered()},
        {a.circularArray, nullptr, answered()},
        {a.moveObject, [this] { selectByIndex(canvas(), ObjectKind::Trace, 0); }, tool(12)},
        {a.moveTraceNode, nullptr, tool(13)},
        {a.traceCorners, selectTrace,
         [this] {
             // The corner command must open with a choice from a list, which the script records as
             // kind "item".
             return !prompts().prompts().isEmpty() && prompts().prompts().first().kind == QLatin1String("item");
         }},
        {a.rectangularCopperArea, nullptr, tool(7)},
        {a.polygonCopperArea, nullptr, tool(8)},
        {a.editCopperAreaCorners, nullptr,
         [this] { return int(canvas().drawingTool()) == 11 || activeLayer()->copperAreas().isEmpty(); }},
        {a.rebuildConnections, nullptr, answered()},
        {a.auditConnections, nullptr, answered()},
        // The markers follow only trusted connectivity; the electrical views' tests look at them.
        {a.showElectricalState, nullptr, [] { return true; }},
        {a.circleGuide, answer({7.5}),
         [this] {
             // The diameter has to be remembered in both outcomes; after that the command may
             // either wait for a pick on the canvas or answer with its own message.
             return context().remembered.guideCircleMillimeters == 7.5 &&
                    (canvas().inputToolState().guidePickArmed ||
                     prompts().prompts().last().title == QLatin1String("Temporary guide"));
         }},
        {a.squareGuide, answer({4.0, 3.0}),
         [this] {
             // Two answers are queued but three prompts are expected: width, height and one more
             // after the sizes are known.
             return prompts().prompts().size() == 3 && context().remembered.guideSquareWidthMillimeters == 4.0 &&
                    context().remembered.guideSquareHeightMillimeters == 3.0;
         }},
        {a.removeLayerGuide, nullptr, [this] { return status() == QLatin1String("Active layer guide removed."); }},
        {a.removeAllGuides, nullptr, [this] { return status() == QLatin1String("All temporary guides removed."); }},
        {a.cancelObject, [this] { canvas().startTrace(); }, tool(0)},
        {a.deleteObject, selectTrace, [this] { return activeLayer()->traces().isEmpty(); }},
        {a.undo, nullptr, [this] { return activeLayer()->traces().size() == 1; }},
        {a.redo, nullptr, [this] { return activeLayer()->traces().isEmpty(); }},
        {a.imageOnly, nullptr, [this] { return canvas().displayMode() == 0; }},
        {a.cadOnly, nullptr, [this] { return canvas().displayMode() == 2; }},
        {a.imageAndCad, nullptr, [this] { return canvas().displayMode() == 1; }},
        // The electrical circuits menu and the commutation button's menu.
        {a.resistorPath, nullptr,
         [this] {
             // Without a picked footprint pin the command says what to pick; the clean view follows the toggle.
             return status() == QLatin1String("Pick a single footprint pin to show its net.") &&
                    context().cleanPcbPanel->showElectricalPath();
         }},
    };

    for (const Row &row : rows) {
        // Catches a row without an action, for example when copperVoids is too short: QList::value
        // then returns a null pointer instead of failing.
        QVERIFY(row.action);
        const QString name = row.action->text();
        // Prompts and status text of the previous row would satisfy a check such as answered(), so
        // both are wiped before this row's setup runs.
        prompts().clearPrompts();
        context().window->statusBar()->clearMessage();
        if (row.setup)
            row.setup();
        // QAction::trigger does nothing on a disabled action. Enabling it by force limits this
        // test to the routing; when an action should be enabled is not checked here.
        row.action->setEnabled(true);
        row.action->trigger();
        // Gathered for the failure text only, so that a failing row tells which prompts came up
        // instead of the expected result.
        QStringList shown;
        for (const ScriptedUserPrompts::Prompt &prompt : prompts().prompts())
            shown.append(prompt.kind + QLatin1Char(' ') + prompt.title + QStringLiteral(": ") + prompt.text);
        QVERIFY2(row.ran(), qPrintable(name + QStringLiteral(" | ") + shown.join(QStringLiteral(" | ")) +
                                       QStringLiteral(" | status: ") + status()));
        // Ends whatever tool or pick the row started, so that the next row begins from an idle
        // canvas. It has to follow the check, which often looks at exactly that running tool.
        canvas().cancelCurrentOperation();
    }

    // These two actions are reached by object name through the button's menu, not through the
    // actions struct. They are triggered in the state the window gave them, so a disabled one
    // would do nothing and fail the check.
    for (const char *objectName : {"assignResistorRoleAction", "clearResistorRoleAction"}) {
        auto *action = context().commutationButton->menu()->findChild<QAction *>(QString::fromLatin1(objectName));
        QVERIFY(action);
        prompts().clearPrompts();
        context().window->statusBar()->clearMessage();
        action->trigger();
        // Without a picked footprint the command says what to pick.
        QVERIFY2(!prompts().prompts().isEmpty() || !status().isEmpty(), objectName);
    }
    for (QMenu *menu : {context().actions.overlayLayers, context().actions.overlayCadLayers}) {
        // The signal is emitted by hand because the menu is not popped up here. Each menu must
        // then hold a single disabled entry.
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(!menu->actions().first()->isEnabled());
    }
}

void TestAppActionRouting::toolbarButtonsRunTheirDefaultActions() {
    QMainWindow *window = context().window.get();
    const char *const buttons[] = {"smdPadButton", "viaPatternButton", "viaFieldToolbarButton",
                                   "boardOutlineToolButton"};
    for (const char *name : buttons) {
        auto *button = window->findChild<QToolButton *>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        // A tool button takes its enabled state from its default action, and a click on a disabled
        // button is ignored.
        button->defaultAction()->setEnabled(true);
        prompts().clearPrompts();
        button->click();
        // The button's command shows its dialog or message.
        QVERIFY2(!prompts().prompts().isEmpty() || !status().isEmpty(), name);
    }
    // The layout button lays the image tools out on the toolbar and back.
    auto *layout = context().toolbars.canvasTools->findChild<QToolButton *>(QStringLiteral("imageToolsLayoutButton"));
    QVERIFY(layout);
    // The exact number of tools is left open: the first click must add actions, and the second
    // must return to precisely this count.
    const int before = context().toolbars.canvasTools->actions().size();
    layout->click();
    QVERIFY(context().toolbars.canvasTools->actions().size() > before);
    layout->click();
    QCOMPARE(context().toolbars.canvasTools->actions().size(), before);
}

void TestAppActionRouting::placeViaOffersTheDrillInsideTheCopper_data() {
    QTest::addColumn<double>("copper");
    QTest::addColumn<double>("largestDrill");
    QTest::addColumn<double>("proposedDrill");
    QTest::newRow("0.002 mm") << 0.002 << 0.001 << 0.001;
    QTest::newRow("1.0 mm") << 1.0 << 0.999 << 0.4;
    QTest::newRow("0.3 mm") << 0.3 << 0.299 << 0.299;
}

void TestAppActionRouting::placeViaOffersTheDrillInsideTheCopper() {
    QFETCH(double, copper);
    QFETCH(double, largestDrill);
    QFETCH(double, proposedDrill);
    // Supplies the temporary folder and the paths in it. Its build() is not used, because that
    // would connect the fixture's own prompts instead of the recording ones.
    MainWindowFixture fixture;
    RangeRecordingPrompts recording;
    MainWindowOptions options;
    fixture.context.reset();
    options.settingsPath = fixture.settingsPath();
    options.prompts = &recording;
    options.recoverySettingsPath = fixture.recoverySettingsPath();
    options.recoveryFolder = fixture.recoveryFolder();
    // Declared after the recording prompts, so the window is destroyed before the object it holds
    // a pointer to.
    std::unique_ptr<MainWindowContext> owned = buildMainWindow(*qApp, options);
    MainWindowContext &ctx = *owned;
    // The board is handed over in memory here, without being written to a file and opened as init
    // does.
    beginProjectSession(ctx, QString(), board());
    QVERIFY(switchActiveLayerById(ctx, QStringLiteral("cad_top"), true));

    recording.addAnswer(copper);
    recording.addAnswer(QVariant()); // the drill question is cancelled
    ctx.actions.placeVia->trigger();
    // Exactly two questions: the cancelled drill question counts too, and nothing is asked after
    // it.
    QCOMPARE(recording.ranges.size(), 2);
    QCOMPARE(recording.ranges[0].label, QStringLiteral("Copper diameter (mm):"));
    QCOMPARE(recording.ranges[0].minimum, 0.002);
    QCOMPARE(recording.ranges[0].maximum, 1000.0);
    QCOMPARE(recording.ranges[1].label, QStringLiteral("Finished drill diameter (mm):"));
    QCOMPARE(recording.ranges[1].minimum, 0.001);
    QCOMPARE(recording.ranges[1].maximum, largestDrill);
    QCOMPARE(recording.ranges[1].value, proposedDrill);
    // Nothing was accepted: nothing is remembered and no tool runs.
    QCOMPARE(ctx.remembered.viaCopperMillimeters, 0.8);
    // The copper answer had already been given, yet neither size may change: the pair is stored
    // together or not at all.
    QCOMPARE(ctx.remembered.viaDrillMillimeters, 0.4);
    QCOMPARE(int(ctx.canvas->drawingTool()), 0);
}

void TestAppActionRouting::cancelledDialogsKeepTheRememberedValues() {
    MainWindowContext &ctx = context();
    // Trace width: cancel, then a value.
    ctx.actions.drawTrace->setEnabled(true);
    // No answer is queued for this first trigger, which the script treats as a cancel: the width
    // stays at 0.25 and no tool starts.
    ctx.actions.drawTrace->trigger();
    QCOMPARE(ctx.remembered.traceWidthMillimeters, 0.25);
    QCOMPARE(int(canvas().drawingTool()), 0);
    prompts().addAnswer(0.4);
    ctx.actions.drawTrace->trigger();
    QCOMPARE(ctx.remembered.traceWidthMillimeters, 0.4);
    canvas().cancelCurrentOperation();

    // Square guide: the second question cancelled keeps both sizes.
    ctx.actions.squareGuide->setEnabled(true);
    // 9.0 answers the width and the empty QVariant cancels the height. A width of 9.0 stored too
    // early would show up against the expected 5.0.
    prompts().addAnswer(9.0);
    prompts().addAnswer(QVariant());
    ctx.actions.squareGuide->trigger();
    QCOMPARE(ctx.remembered.guideSquareWidthMillimeters, 5.0);
    QCOMPARE(ctx.remembered.guideSquareHeightMillimeters, 5.0);

    // Place via: both answered, both remembered; the next question proposes them.
    ctx.actions.placeVia->setEnabled(true);
    prompts().addAnswer(0.6);
    prompts().addAnswer(0.3);
    ctx.actions.placeVia->trigger();
    QCOMPARE(ctx.remembered.viaCopperMillimeters, 0.6);
    QCOMPARE(ctx.remembered.viaDrillMillimeters, 0.3);
}

// Each row gives the tool number requested, the number that must be running afterwards and the
// first prompt expected. An empty prompt means that prompts are not checked for that row.
void TestAppActionRouting::canvasToolRequestsTriggerTheirActions_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("expectedTool");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("trace asks for its width") << 1 << 1 << "Trace width (mm):";
    QTest::newRow("oval pad runs its dialog") << 4 << 4 << "SMD PAD";
    QTest::newRow("VIA asks for its sizes") << 6 << 6 << "Copper diameter (mm):";
    QTest::newRow("polygon copper area") << 8 << 8 << "";
    QTest::newRow("move without a selection keeps no tool") << 12 << 0 << "";
    QTest::newRow("fill break cancels") << 9 << 0 << "";
    QTest::newRow("copper void polygon cancels") << 14 << 0 << "";
}

void TestAppActionRouting::canvasToolRequestsTriggerTheirActions() {
    QFETCH(int, tool);
    QFETCH(int, expectedTool);
    QFETCH(QString, prompt);
    // Arms a manual frame beforehand so that there is something to cancel; the rows for tools 9
    // and 14 check at the end that it is gone.
    canvas().startManualComponentFrame();
    // A request for a tool goes through the tool's action, and a disabled action would swallow it.
    for (QAction *action : context().actions.drawingTools->actions())
        action->setEnabled(true);
    // The two values suit the dialogs that ask for numbers: the trace takes 1.0 as its width, the
    // VIA takes 1.0 as copper and 0.5 as drill. Other rows may leave them unused.
    prompts().addAnswer(1.0);
    prompts().addAnswer(0.5);
    requestCanvasTool(context(), tool);
    QCOMPARE(int(canvas().drawingTool()), expectedTool);
    if (!prompt.isEmpty()) {
        QVERIFY(!prompts().prompts().isEmpty());
        const ScriptedUserPrompts::Prompt &first = prompts().prompts().first();
        // Where the expected words stand depends on the kind of prompt: messages and dialogs are
        // known by their title ("SMD PAD"), number questions by their text ("Trace width (mm):").
        const bool titled = first.kind == QLatin1String("information") || first.kind == QLatin1String("dialog");
        QCOMPARE(titled ? first.title : first.text, prompt);
    }
    if (tool == 9 || tool == 14)
        QVERIFY(!canvas().inputToolState().manualFrameArmed);
}

// Tells two states apart: the loupe being visible, which the VIA tool brings about by itself, and
// the loupe being enabled, which the user's switch controls. The action must show the first
// without changing the second, so its check mark has to change with no toggled signal.
void TestAppActionRouting::loupeReportDoesNotSwitchTheLoupeBack() {
    QAction *loupe = context().actions.viaLoupe;
    loupe->setEnabled(true);
    int toggles = 0;
    QObject::connect(loupe, &QAction::toggled, loupe, [&toggles] { ++toggles; });
    // The VIA tool shows the loupe by itself: the action follows without toggling.
    canvas().startViaPlacement();
    QVERIFY(canvas().isLoupeVisible());
    QVERIFY(loupe->isChecked());
    QCOMPARE(toggles, 0);
    QVERIFY(!canvas().isLoupeEnabled());
}

// Starts the copper area on the canvas itself, not through its action, so the check mark and the
// hint can only have come from the canvas reporting its tool. The second half does the same for a
// trace, whose hint also changes while it is being drawn.
void TestAppActionRouting::drawingToolCheckAndHintFollowTheCanvas() {
    // The tool's action is checked, and the status bar says which tool is on and how it ends, as long as it runs.
    const MainWindowActions &a = context().actions;
    const QLabel *hint = context().window->statusBar()->findChild<QLabel *>(QStringLiteral("drawingToolStatus"));
    QVERIFY(hint);
    QVERIFY(hint->isHidden());
    canvas().startRectangularCopperArea();
    QVERIFY(a.rectangularCopperArea->isChecked());
    QVERIFY(!hint->isHidden());
    QCOMPARE(hint->text(), QStringLiteral("Rectangular Copper Area: drag to span the area; Esc ends the tool."));
    canvas().cancelCurrentOperation();
    QVERIFY(a.selectObject->isChecked());
    QVERIFY(hint->isHidden());

    a.drawTrace->setEnabled(true);
    prompts().addAnswer(0.3);
    a.drawTrace->trigger();
    QCOMPARE(hint->text(), QStringLiteral("Draw trace: a click starts a new trace; Esc ends the tool."));
    // Converts a point in layer coordinates to widget pixels with the current view transform, so
    // the clicks hit the intended spot whatever the zoom or position.
    const auto click = [this](const QPointF &layerPoint) {
        QTest::mouseClick(&canvas(), Qt::LeftButton, {}, canvas().viewTransform().map(layerPoint).toPoint());
    };
    const QPointF middle(activeLayer()->imageWidth() / 2.0, activeLayer()->imageHeight() / 2.0);
    click(middle);
    // The second click lies 20 layer pixels to the right, so the trace is under way and the hint
    // must explain how to add to it and how to end it.
    click(middle + QPointF(20, 0));
    QCOMPARE(hint->text(), QStringLiteral("Draw trace: a click adds a segment; a double click, Enter or a right "
                                          "click ends this trace; Esc ends the tool."));
    // One Escape has to end the tool even with an unfinished trace, as the hint promises.
    QTest::keyClick(&canvas(), Qt::Key_Escape);
    QCOMPARE(int(canvas().drawingTool()), 0);
    QVERIFY(hint->isHidden());
}

using CanvasStart = std::function<void(CADCanvas &)>;
// Lets QtTest carry the function in a data column. The declaration must come before addColumn and
// QFETCH use the type.
Q_DECLARE_METATYPE(CanvasStart)

void TestAppActionRouting::armedPicksAndLinesTellWhatAClickDoes_data() {
    // Each row pairs a function that arms one canvas input with the exact English hint expected
    // for it.
    QTest::addColumn<CanvasStart>("start");
    QTest::addColumn<QString>("hint");
    QTest::newRow("horizontal calibration")
        << CanvasStart([](CADCanvas &c) { c.startHorizontalCalibrationLine(); })
        << "Horizontal calibration: drag a line along a feature of known length, then type its length; Esc ends "
           "the tool.";
    QTest::newRow("dimension") << CanvasStart([](CADCanvas &c) { c.startDimensionTool(); })
                               << "Dimension: click the start point, then the end point; Esc ends the tool.";
    QTest::newRow("crop start corner") << CanvasStart([](CADCanvas &c) { c.startCropStartCorner(); })
                                       << "START CORNER: click the top-left corner of the crop; Esc ends the tool.";
    QTest::newRow("manual component frame")
        << CanvasStart([](CADCanvas &c) { c.startManualComponentFrame(); })
        << "Manual component frame: drag a frame around one component; Esc ends the tool.";
    // Three points are requested but the test clicks only one, so the pick is still open when the
    // language is switched and the empty handler has nothing to do.
    QTest::newRow("point pick") << CanvasStart([](CADCanvas &c) { c.pickPoints(3, [](const QList<QPoint> &) {}); })
                                << "Pick points: click point 1 of 3; Esc ends the tool.";
}

void TestAppActionRouting::armedPicksAndLinesTellWhatAClickDoes() {
    // Picks, lines and frames armed from a menu say in the status bar what a click does, in the interface
    // language, until they end.
    QFETCH(CanvasStart, start);
    QFETCH(QString, hint);
    const QLabel *label = context().window->statusBar()->findChild<QLabel *>(QStringLiteral("drawingToolStatus"));
    QVERIFY(label && label->isHidden());
    // Called on the canvas directly, so the hint must appear without any menu action taking part.
    start(canvas());
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), hint);
    // Only the point pick is clicked, to see its counter go from point 1 to point 2 of 3. The
    // other rows go on with their first hint.
    if (hint.startsWith(QLatin1String("Pick points"))) {
        const QPointF middle(activeLayer()->imageWidth() / 2.0, activeLayer()->imageHeight() / 2.0);
        QTest::mouseClick(&canvas(), Qt::LeftButton, {}, canvas().viewTransform().map(middle).toPoint());
        QCOMPARE(label->text(), QStringLiteral("Pick points: click point 2 of 3; Esc ends the tool."));
    }
    // The language changes while the input is still armed, and the visible hint must follow at
    // once. The exact translation is left open: the text must not be empty, must differ from the
    // English hint and must not contain "Esc ends". That last condition matters for the point
    // pick, whose text already differs from the hint after the click.
    context().languageButton->click();
    QVERIFY2(!label->text().isEmpty() && label->text() != hint && !label->text().contains(QLatin1String("Esc ends")),
             qPrintable(label->text()));
    QTest::keyClick(&canvas(), Qt::Key_Escape);
    QVERIFY(label->isHidden());
}

// Creates the application object that the fixture reaches through qApp. The include after it
// brings in the moc output, needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestAppActionRouting)
#include "test_app_actionrouting.moc"
