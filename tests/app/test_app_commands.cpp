/*
 * Drives the main window's actions and buttons from code and compares check marks, menus, tool
 * tips and recorded prompts with exact expected values. Each test builds its own
 * MainWindowFixture, which supplies the window context, a folder for files, a settings path and a
 * list of the prompts raised. That list grows until clearPrompts() empties it, so a count belongs
 * to one step only if the list was empty before it. Input that the window reads while it is built,
 * such as the recent projects, has to be written before build(). The VELMORA_PROG_PATH environment
 * variable is shared by the whole process, not by one fixture.
 */
#include "mainwindowfixture.h"

#include "librarypanel.h"
#include "pcbboardviewpanel.h"
#include "programmerlaunch.h"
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
    void saveWithoutProjectDoesNothing();
    void unstartedToolLeavesSelectionChecked();
    void centreAidWithoutLayerStaysOff();
    void resistorPathSwitch();
    void cleanPcbTab();
    void exitClosesWindow();
    void programmerLaunch_data();
    void programmerLaunch();
    void recentProjectsMenu();
    void recentProjectsMenuKeepsTen();
    void imageToolsLayoutRoundTrip();
    void splitButtonsKeepTheirLabels();
};

void TestAppCommands::saveWithoutProjectDoesNothing() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    // trigger() does nothing on a disabled QAction, so without this line the checks below would
    // pass without the save handler ever running.
    context.actions.saveProject->setEnabled(true);
    context.actions.saveProject->trigger();
    QVERIFY(fixture.prompts.prompts().isEmpty());
    QVERIFY(!QFileInfo::exists(fixture.dir.filePath(QStringLiteral("board.vlm"))));
}

void TestAppCommands::unstartedToolLeavesSelectionChecked() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const MainWindowActions &a = context.actions;
    // A tool that does not start (a question cancelled, no CAD layer to draw on, a preset without a CAD layer)
    // leaves the check mark where the canvas's tool is.
    for (QAction *action : {a.drawTrace, a.ovalPad, a.placeVia, a.footprintPresets.last()}) {
        action->setEnabled(true);
        // Emptied on each pass, so that the count of one below belongs to this action and not to
        // the one before it.
        fixture.prompts.clearPrompts();
        action->trigger();
        QCOMPARE(fixture.prompts.prompts().size(), 1);
        // The actions share this line, so the action's text is added to show which one failed.
        QVERIFY2(!action->isChecked(), qPrintable(action->text()));
    }
    // The earlier choices must still be checked: an unchecked new action alone would also be the
    // result if a group had ended up with nothing selected. The last preset was the one triggered
    // above, so resistor_0603 must not be the last in the list.
    QVERIFY(a.selectObject->isChecked());
    QVERIFY(a.routingFree->isChecked());
    QCOMPARE(a.footprintPresetGroup->checkedAction()->property("smdPresetCode").toString(),
             QStringLiteral("resistor_0603"));
}

void TestAppCommands::centreAidWithoutLayerStaysOff() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QAction *guides = context.actions.centerAndGuides;
    guides->setEnabled(true);
    // Without a layer on the canvas the centre aid unchecks itself silently.
    guides->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 0);
    // trigger() flips a checkable action before its handler runs, so an unchecked state here means
    // that the handler set it back.
    QVERIFY(!guides->isChecked());
    // Switches that work stay as the user set them.
    for (QAction *action :
         {context.actions.viaLoupe, context.actions.traceOverlay, context.actions.showElectricalState}) {
        action->setEnabled(true);
        fixture.prompts.clearPrompts();
        action->trigger();
        QVERIFY2(fixture.prompts.prompts().isEmpty(), qPrintable(action->text()));
        // One trigger flips the state once, so this also relies on the three switches starting
        // unchecked.
        QVERIFY2(action->isChecked(), qPrintable(action->text()));
    }
}

void TestAppCommands::resistorPathSwitch() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QCOMPARE(context.commutationButton->toolTip(),
             QStringLiteral("Path through components: resistors are available, other components are in development."));
    context.actions.resistorPath->trigger();
    QVERIFY(context.actions.resistorPath->isChecked());
    // The check mark changes by itself on a trigger; this shows that the switch also reached the
    // panel.
    QVERIFY(context.cleanPcbPanel->showElectricalPath());
    QCOMPARE(context.commutationButton->toolTip(),
             QStringLiteral("Путь через двухвыводные резисторы включён. Другие элементы в разработке."));
    // With no pin selected the status bar says what to pick; nothing asks.
    QVERIFY(fixture.prompts.prompts().isEmpty());
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("Pick a single footprint pin to show its net."));
    // The menu holds the same QAction object, not a copy, so the check mark and enabled state
    // cannot differ between the two places.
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
    // A window that was never shown is not visible either, so the check after the exit command
    // means something only if the window is shown first.
    context.window->show();
    QVERIFY(context.window->isVisible());
    context.actions.exit->trigger();
    QVERIFY(!context.window->isVisible());
    QVERIFY(fixture.prompts.prompts().isEmpty());
}

// Qt Test runs programmerLaunch() once for each row here. The kind column selects what is put at
// the configured path, and started selects which outcome is checked.
void TestAppCommands::programmerLaunch_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("started");
    QTest::newRow("executable script") << "executable" << true;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("plain file") << "plain" << false;
    QTest::newRow("missing file") << "missing" << false;
    // This row needs a test program folder with no runnable Velmora-Prog/velmora-prog in it,
    // because it expects the warning.
    QTest::newRow("variable unset: the default inside the program folder") << "unset" << false;
}

void TestAppCommands::programmerLaunch() {
    QFETCH(QString, kind);
    QFETCH(bool, started);
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QString path = fixture.dir.filePath(QStringLiteral("prog/velmora-prog.sh"));
    // Opening a file for writing does not create its parent folders.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (kind == QLatin1String("executable") || kind == QLatin1String("plain")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script writes to a relative name, so the place where started.txt appears reveals the
        // working directory it was started in.
        file.write("#!/bin/sh\npwd > started.txt\n");
        file.close();
        // The two kinds differ only in the execute permission, so the plain row shows that an
        // existing file is not enough.
        file.setPermissions(kind == QLatin1String("executable") ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                : QFile::ReadOwner | QFile::WriteOwner);
    } else if (kind == QLatin1String("folder")) {
        // Folders normally carry the execute permission on Unix, so this row fails if only that
        // permission is tested.
        path = QFileInfo(path).absolutePath();
    } else if (kind == QLatin1String("missing")) {
        path = fixture.dir.filePath(QStringLiteral("missing/velmora-prog"));
    }
    if (kind == QLatin1String("unset")) {
        qunsetenv("VELMORA_PROG_PATH");
        path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Velmora-Prog/velmora-prog"));
        QCOMPARE(programmerToolPath(), path);
    } else {
        // Set after the window is built, so the path must be read when the command runs, not at
        // construction. The local 8-bit encoding is the one Qt uses to read the variable back as
        // text.
        qputenv("VELMORA_PROG_PATH", path.toLocal8Bit());
    }
    context.actions.programmer->trigger();
    if (started) {
        // It starts detached, in its own folder, and nothing is reported.
        QVERIFY(fixture.prompts.prompts().isEmpty());
        const QString marker = fixture.dir.filePath(QStringLiteral("prog/started.txt"));
        // A detached process gives no finish signal, so the marker is polled for up to five
        // seconds. The shell creates the file before pwd writes to it, hence the wait for a size
        // above zero and not for mere existence.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 5000);
    } else {
        QCOMPARE(fixture.prompts.prompts().size(), 1);
        QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("warning"));
        QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Velmora-Prog"));
        QCOMPARE(fixture.prompts.prompts()[0].text,
                 QStringLiteral("Velmora ECU Programmer executable was not found.\nConfigured path:\n") + path);
    }
    // The environment outlives the fixture, so the value is removed by hand for the tests that
    // follow.
    qunsetenv("VELMORA_PROG_PATH");
}

void TestAppCommands::recentProjectsMenu() {
    MainWindowFixture fixture;
    const QString existing = fixture.dir.filePath(QStringLiteral("boards/board.rev.vlm"));
    QVERIFY(QDir().mkpath(QFileInfo(existing).absolutePath()));
    QFile file(existing);
    // The file is left empty: it exists, so the menu keeps it, but it cannot be opened as a
    // project.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = fixture.dir.filePath(QStringLiteral("old/gone.vlm"));
    {
        // This object fills the settings file and is gone before the window reads it. The newest
        // entry comes first, so the missing file, added first, ends up second.
        RecentProjects recent(fixture.settingsPath(), 10);
        recent.add(missing);
        recent.add(existing);
    }
    MainWindowContext &context = fixture.build();
    QMenu *menu = context.actions.openRecent;
    // A label is the position, the file name without its last suffix and the parent folder's name:
    // boards/board.rev.vlm becomes "board.rev — boards". The missing file is listed too, so
    // existence is checked only when an entry is chosen.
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
    // With the list empty, the separator and the clear entry go as well.
    QCOMPARE(menuEntries(menu), QStringList({"(Нет недавних проектов)"}));
    QVERIFY(context.recentProjects->list().isEmpty());
}

void TestAppCommands::recentProjectsMenuKeepsTen() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    for (int i = 1; i <= 11; ++i)
        context.recentProjects->add(fixture.dir.filePath(QStringLiteral("p%1/board%1.vlm").arg(i)));
    // The projects were added to the list directly, so the menu is rebuilt before it is read.
    rebuildRecentProjectsMenu(context);
    const QStringList entries = menuEntries(context.actions.openRecent);
    // Newest first; the oldest of eleven went; the tenth has the mnemonic 1 of "&10".
    QCOMPARE(entries.size(), 12);
    QCOMPARE(entries.first(), QStringLiteral("&1 board11 — p11"));
    // Index 0 holds board 11 and each step goes one back, so index 9 holds 11 - 9 = board 2. Board
    // 1 fell off the list of ten, and the separator and clear entry make twelve.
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
        // A toolbar wraps each added widget in an action, and that action's visibility decides
        // whether the widget appears. The window is never shown here, so the button's own
        // isVisible() would be false in either layout.
        if (toolbar->widgetForAction(action) == menuButton) {
            menuButtonShown = action->isVisible();
        }
    }
    QVERIFY(!menuButtonShown);

    layoutButton->click();
    // Compares the same action objects in the same order, so a tool left behind or put back in
    // another place fails.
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
    // QToolButton copies text, icon and tool tip from its default action whenever that action
    // changes, so the button's own tip has to be put back after each change.
    QCOMPARE(padButton->toolTip(), padTip);

    context.actions.ovalPad->setEnabled(true);
    context.actions.ovalPad->trigger();
    // Choosing another shape makes it the default action, so the next plain click on the button
    // repeats it.
    QCOMPARE(padButton->defaultAction(), context.actions.ovalPad);
    QCOMPARE(padButton->toolTip(), QStringLiteral("Oval..."));

    context.actions.circularArray->setEnabled(true);
    context.actions.circularArray->trigger();
    QCOMPARE(arrayButton->defaultAction(), context.actions.circularArray);
    QCOMPARE(arrayButton->toolTip(), QStringLiteral("Create a full circle or an arc from the selected source VIA."));

    QToolButton *outline = context.boardOutlineButton;
    QCOMPARE(outline->text(), QStringLiteral("Outline / cutouts / NPTH"));
    context.actions.editBoardOutline->setEnabled(true);
    // Enabling the action is a change that could copy the action's text over the button's label.
    QCOMPARE(outline->text(), QStringLiteral("Outline / cutouts / NPTH"));
    QCOMPARE(outline->menu()->actions(),
             QList<QAction *>({context.actions.editBoardOutline, context.actions.rebuildOutlineFromPhoto}));

    auto *viaField = context.window->findChild<QToolButton *>(QStringLiteral("viaFieldToolbarButton"));
    QVERIFY(viaField);
    QCOMPARE(viaField->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

// Creates the QApplication that widgets need, then runs the test slots.
QTEST_MAIN(TestAppCommands)
#include "test_app_commands.moc"
