#include "mainwindowfixture.h"

#include "featureunavailable.h"
#include "librarypanel.h"
#include "pcbboardviewpanel.h"
#include "recentprojects.h"
#include "recentprojectsmenu.h"

#include <QActionGroup>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

// What the menu commands do in this build: each one either works or says that it is not available yet.
class TestAppCommands : public QObject {
    Q_OBJECT

private slots:
    void everyEnabledCommandAnswers();
    void unavailableMessageNamesTheCommand();
    void saveWithoutProjectDoesNothing();
    void unavailableToolLeavesSelectionChecked();
    void unavailableToggleStaysOff();
    void resistorPathSwitch();
    void cleanPcbTab();
    void exitClosesWindow();
    void programmerLaunch();
    void recentProjectsMenu();
    void recentProjectsMenuKeepsTen();
    void imageToolsLayoutRoundTrip();
    void splitButtonsKeepTheirLabels();
};

void TestAppCommands::everyEnabledCommandAnswers() {
    qputenv("VELMORA_PROG_PATH", "/nonexistent/velmora-prog");
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QMainWindow *window = context.window.get();

    // Commands that do their own visible work, checked elsewhere.
    QSet<QAction *> ownWork = {context.actions.exit,
                               context.actions.cleanPcbView,
                               context.actions.newProject,
                               context.actions.openProject,
                               context.actions.recoverySettings,
                               context.actions.openLibrary,
                               context.actions.openFootprintLibrary,
                               context.actions.footprintEditor,
                               context.actions.aiComponentFrame,
                               context.actions.analyzeTopComponents,
                               context.actions.rebuildConnections,
                               context.actions.auditConnections,
                               context.actions.showElectricalState,
                               context.actions.resistorPath,
                               context.actions.linearArray,
                               context.actions.rectangularArray,
                               context.actions.circularArray};
    // The commutation button's role commands answer in the status bar (test_app_electricalviews).
    for (QAction *action : context.commutationButton->menu()->actions())
        ownWork.insert(action);
    for (QDockWidget *dock : window->findChildren<QDockWidget *>()) {
        ownWork.insert(dock->toggleViewAction());
    }
    for (QToolBar *toolbar : window->findChildren<QToolBar *>()) {
        ownWork.insert(toolbar->toggleViewAction());
    }
    // The Help menu and About open their dialogs.
    ownWork.insert(context.actions.about);
    QList<QMenu *> helpMenus = context.menus.help->findChildren<QMenu *>();
    helpMenus.append(context.menus.help);
    for (const QMenu *menu : std::as_const(helpMenus)) {
        for (QAction *action : menu->actions()) {
            ownWork.insert(action);
        }
    }
    // The library dock's own controls (the search field's clear button) are the dock's, tested with it.
    for (QAction *action : context.componentLibrary.panel->findChildren<QAction *>())
        ownWork.insert(action);

    int checked = 0;
    const QList<QAction *> actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (!action->isEnabled() || action->isSeparator() || action->menu() || qobject_cast<QWidgetAction *>(action) ||
            ownWork.contains(action)) {
            continue;
        }
        fixture.prompts.clearPrompts();
        action->trigger();
        QVERIFY2(fixture.prompts.prompts().size() == 1, qPrintable(action->text()));
        const ScriptedUserPrompts::Prompt prompt = fixture.prompts.prompts().first();
        if (action == context.actions.programmer) {
            QCOMPARE(prompt.kind, QStringLiteral("warning"));
        } else {
            QCOMPARE(prompt.kind, QStringLiteral("information"));
            QCOMPARE(prompt.text, featureUnavailableText(0));
        }
        ++checked;
    }
    // Commands of parts not built yet remain; the loop must have reached them.
    QVERIFY(checked > 0);
    qunsetenv("VELMORA_PROG_PATH");
}

void TestAppCommands::unavailableMessageNamesTheCommand() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    context.actions.coordinateOrigin->setEnabled(true);
    context.actions.coordinateOrigin->trigger();
    context.actions.silkscreenEditor->trigger();
    const QList<ScriptedUserPrompts::Prompt> &prompts = fixture.prompts.prompts();
    QCOMPARE(prompts.size(), 2);
    QCOMPARE(prompts[0].title, QStringLiteral("Set Coordinate Origin"));
    QCOMPARE(prompts[1].title, QStringLiteral("Silkscreen — text and outlines"));

    context.languageButton->click();
    fixture.prompts.clearPrompts();
    context.actions.coordinateOrigin->setEnabled(true);
    context.actions.coordinateOrigin->trigger();
    QCOMPARE(fixture.prompts.prompts().first().title, QStringLiteral("Установить начало координат"));
    QCOMPARE(fixture.prompts.prompts().first().text, featureUnavailableText(1));
}

void TestAppCommands::saveWithoutProjectDoesNothing() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    context.actions.saveProject->setEnabled(true);
    context.actions.saveProject->trigger();
    QVERIFY(fixture.prompts.prompts().isEmpty());
    QVERIFY(!QFileInfo::exists(fixture.dir.filePath(QStringLiteral("board.vlm"))));
}

void TestAppCommands::unavailableToolLeavesSelectionChecked() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const MainWindowActions &a = context.actions;
    for (QAction *action : {a.drawTrace, a.ovalPad, a.routing90, a.footprintPresets.last()}) {
        action->setEnabled(true);
        fixture.prompts.clearPrompts();
        action->trigger();
        QCOMPARE(fixture.prompts.prompts().size(), 1);
        QVERIFY2(!action->isChecked(), qPrintable(action->text()));
    }
    QVERIFY(a.selectObject->isChecked());
    QVERIFY(a.routingFree->isChecked());
    QCOMPARE(a.footprintPresetGroup->checkedAction()->property("smdPresetCode").toString(),
             QStringLiteral("resistor_0603"));
}

void TestAppCommands::unavailableToggleStaysOff() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    for (QAction *action : {context.actions.viaLoupe, context.actions.traceOverlay, context.actions.centerAndGuides}) {
        action->setEnabled(true);
        fixture.prompts.clearPrompts();
        action->trigger();
        QCOMPARE(fixture.prompts.prompts().size(), 1);
        QVERIFY2(!action->isChecked(), qPrintable(action->text()));
    }
}

void TestAppCommands::resistorPathSwitch() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QCOMPARE(context.commutationButton->toolTip(),
             QStringLiteral("Path through components: resistors are available, other components are in development."));
    context.actions.resistorPath->trigger();
    QVERIFY(context.actions.resistorPath->isChecked());
    QVERIFY(context.cleanPcbPanel->showElectricalPath());
    QCOMPARE(context.commutationButton->toolTip(),
             QStringLiteral("Путь через двухвыводные резисторы включён. Другие элементы в разработке."));
    // With no pin selected the status bar says what to pick; nothing asks.
    QVERIFY(fixture.prompts.prompts().isEmpty());
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("Pick a single footprint pin to show its net."));
    QCOMPARE(context.commutationButton->menu()->actions().first(), context.actions.resistorPath);
}

void TestAppCommands::cleanPcbTab() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    context.actions.cleanPcbView->trigger();
    QCOMPARE(context.mainTabs->currentWidget(), context.cleanPcbPanel);
    QCOMPARE(context.cleanPcbPanel->objectName(), QStringLiteral("cleanPcbPanel"));
    QVERIFY(fixture.prompts.prompts().isEmpty());
}

void TestAppCommands::exitClosesWindow() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    context.window->show();
    QVERIFY(context.window->isVisible());
    context.actions.exit->trigger();
    QVERIFY(!context.window->isVisible());
    QVERIFY(fixture.prompts.prompts().isEmpty());
}

void TestAppCommands::programmerLaunch() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();

    const QString missing = fixture.dir.filePath(QStringLiteral("missing/velmora-prog"));
    qputenv("VELMORA_PROG_PATH", missing.toLocal8Bit());
    context.actions.programmer->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("warning"));
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Velmora-Prog"));
    QCOMPARE(fixture.prompts.prompts()[0].text,
             QStringLiteral("Velmora ECU Programmer executable was not found.\nConfigured path:\n") + missing);

    // A folder exists but cannot be started.
    const QString folder = fixture.dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    qputenv("VELMORA_PROG_PATH", folder.toLocal8Bit());
    fixture.prompts.clearPrompts();
    context.actions.programmer->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("critical"));
    QCOMPARE(fixture.prompts.prompts()[0].text, QStringLiteral("Failed to start:\n") + folder);

    // An executable starts detached and nothing is reported.
    const QString script = fixture.dir.filePath(QStringLiteral("prog/velmora-prog.sh"));
    QVERIFY(QDir().mkpath(QFileInfo(script).absolutePath()));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\npwd > started.txt\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VELMORA_PROG_PATH", script.toLocal8Bit());
    fixture.prompts.clearPrompts();
    context.actions.programmer->trigger();
    QVERIFY(fixture.prompts.prompts().isEmpty());
    const QString marker = fixture.dir.filePath(QStringLiteral("prog/started.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 5000);
    qunsetenv("VELMORA_PROG_PATH");
}

void TestAppCommands::recentProjectsMenu() {
    MainWindowFixture fixture;
    const QString existing = fixture.dir.filePath(QStringLiteral("boards/board.rev.vlm"));
    QVERIFY(QDir().mkpath(QFileInfo(existing).absolutePath()));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = fixture.dir.filePath(QStringLiteral("old/gone.vlm"));
    {
        RecentProjects recent(fixture.settingsPath(), 10);
        recent.add(missing);
        recent.add(existing);
    }
    MainWindowContext &context = fixture.build();
    QMenu *menu = context.actions.openRecent;
    QCOMPARE(menuEntries(menu), QStringList({"&1 board.rev — boards", "&2 gone — old", "-", "Clear Recent Projects"}));
    QCOMPARE(menu->actions()[1]->toolTip(), RecentProjects::normalizePath(missing));

    // Choosing a file that is gone drops it and says why.
    menu->actions()[1]->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("warning"));
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Open Recent"));
    QCOMPARE(fixture.prompts.prompts()[0].text,
             QStringLiteral("Project file no longer exists:\n") + RecentProjects::normalizePath(missing));
    QCOMPARE(menuEntries(menu), QStringList({"&1 board.rev — boards", "-", "Clear Recent Projects"}));

    // The file is not a project: opening fails and the entry stays.
    fixture.prompts.clearPrompts();
    menu->actions()[0]->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("critical"));
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Open Project"));
    QCOMPARE(context.recentProjects->list().size(), 1);

    // The clear entry follows the language; clearing leaves the placeholder.
    context.languageButton->click();
    QCOMPARE(menu->actions().last()->text(), QStringLiteral("Очистить список"));
    menu->actions().last()->trigger();
    QCOMPARE(menuEntries(menu), QStringList({"(Нет недавних проектов)"}));
    QVERIFY(context.recentProjects->list().isEmpty());
}

void TestAppCommands::recentProjectsMenuKeepsTen() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    for (int i = 1; i <= 11; ++i)
        context.recentProjects->add(fixture.dir.filePath(QStringLiteral("p%1/board%1.vlm").arg(i)));
    rebuildRecentProjectsMenu(context);
    const QStringList entries = menuEntries(context.actions.openRecent);
    // Newest first; the oldest of eleven went; the tenth has the mnemonic 1 of "&10".
    QCOMPARE(entries.size(), 12);
    QCOMPARE(entries.first(), QStringLiteral("&1 board11 — p11"));
    QCOMPARE(entries.at(9), QStringLiteral("&10 board2 — p2"));
    QCOMPARE(entries.mid(10), QStringList({"-", "Clear Recent Projects"}));
}

void TestAppCommands::imageToolsLayoutRoundTrip() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QToolBar *toolbar = context.toolbars.canvasTools;
    auto *layoutButton = toolbar->findChild<QToolButton *>(QStringLiteral("imageToolsLayoutButton"));
    auto *menuButton = toolbar->findChild<QToolButton *>(QStringLiteral("imageToolsMenuButton"));
    QVERIFY(layoutButton && menuButton);
    QCOMPARE(menuButton->menu()->objectName(), QStringLiteral("imageToolsPopupMenu"));
    const QList<QAction *> before = toolbar->actions();

    layoutButton->click();
    // Nine tools and two separators.
    QCOMPARE(toolbar->actions().size(), before.size() + 11);
    QVERIFY(toolbar->actions().contains(context.actions.rotate90));
    QCOMPARE(layoutButton->toolTip(), QStringLiteral("Свернуть инструменты изображения в меню"));
    bool menuButtonShown = false;
    for (QAction *action : toolbar->actions()) {
        if (toolbar->widgetForAction(action) == menuButton) {
            menuButtonShown = action->isVisible();
        }
    }
    QVERIFY(!menuButtonShown);

    layoutButton->click();
    QCOMPARE(toolbar->actions(), before);
    QCOMPARE(layoutButton->toolTip(), QStringLiteral("Показать инструменты изображения на панели"));
    // The tools are still in their menus.
    QVERIFY(context.actions.canvasTransform->actions().contains(context.actions.rotate90));
}

void TestAppCommands::splitButtonsKeepTheirLabels() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    auto *padButton = context.window->findChild<QToolButton *>(QStringLiteral("smdPadButton"));
    auto *arrayButton = context.window->findChild<QToolButton *>(QStringLiteral("viaPatternButton"));
    QVERIFY(padButton && arrayButton);
    const QString padTip = QStringLiteral("SMD PAD: click to repeat last shape, arrow for other shapes.");
    QCOMPARE(padButton->toolTip(), padTip);
    QCOMPARE(padButton->defaultAction(), context.actions.rectanglePad);
    // A change of the default action (enabled, language) keeps the button's own tool tip.
    context.actions.rectanglePad->setEnabled(true);
    QCOMPARE(padButton->toolTip(), padTip);

    context.actions.ovalPad->setEnabled(true);
    context.actions.ovalPad->trigger();
    QCOMPARE(padButton->defaultAction(), context.actions.ovalPad);
    QCOMPARE(padButton->toolTip(), QStringLiteral("Oval..."));

    context.actions.circularArray->setEnabled(true);
    context.actions.circularArray->trigger();
    QCOMPARE(arrayButton->defaultAction(), context.actions.circularArray);
    QCOMPARE(arrayButton->toolTip(), QStringLiteral("Create a full circle or an arc from the selected source VIA."));

    QToolButton *outline = context.boardOutlineButton;
    QCOMPARE(outline->text(), QStringLiteral("Outline / cutouts / NPTH"));
    context.actions.editBoardOutline->setEnabled(true);
    QCOMPARE(outline->text(), QStringLiteral("Outline / cutouts / NPTH"));
    QCOMPARE(outline->menu()->actions(),
             QList<QAction *>({context.actions.editBoardOutline, context.actions.rebuildOutlineFromPhoto}));

    auto *viaField = context.window->findChild<QToolButton *>(QStringLiteral("viaFieldToolbarButton"));
    QVERIFY(viaField);
    QCOMPARE(viaField->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

QTEST_MAIN(TestAppCommands)
#include "test_app_commands.moc"
