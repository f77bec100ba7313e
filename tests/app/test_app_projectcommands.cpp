/*
 * Drives a main window through its menu actions and checks what the user would see and what ends
 * up on disk. Each test body builds its own fixture, so windows, temporary folders and recorded
 * prompts are not shared between tests. A test queues answers first, then triggers an action, then
 * reads the recorded prompts, the context and the bytes of the project file. Answers are used up
 * in the order the prompts appear, so the order of the addAnswer calls is itself part of what is
 * tested. A prompt that finds no queued answer behaves as if it was cancelled or took its default.
 */
#include "mainwindowfixture.h"
#include "newprojectdialog.h"
#include "projectfilefixtures.h"
#include "projectfilename.h"

#include "cadproject.h"
#include "mainwindowcontext.h"
#include "objectkindtext.h"
#include "projectcommands.h"
#include "projectrecovery.h"
#include "recentprojects.h"
#include "waitingmastervias.h"

#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace ProjectFileFixtures;
using Prompt = ScriptedUserPrompts::Prompt;

// Open, Save, Save As and Close from the File menu, with real files in a temporary folder and the prompts
// answered from a script.
class TestAppProjectCommands : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared. A slot whose name ends in
    // _data is not a test: it supplies the rows for the slot of the same name without the suffix,
    // which then runs once per row.
    void openAndSave();
    void openStartFolder();
    void openRecentEntry();
    void failedOpenKeepsTheOpenProject();
    void failedSaveKeepsTheOldFile();
    void saveAsNames_data();
    void saveAsNames();
    void saveAsProposesOneSafeFileName_data();
    void saveAsProposesOneSafeFileName();
    void closeProject();
    void unsavedWorkIsAskedAbout();
    void unchangedProjectIsNotAskedAbout();
    void quittingAsksAboutUnsavedWork();
    void recoverySnapshotIsOffered();
    void lostComponentInstances();
    void waitingMasterViasAfterOpen();
    void realBoardOpensWithNothingWaiting();

private:
    static bool open(MainWindowFixture &fixture, const QString &path);
};

// Answers the file picker with path and reports whether that file is now the current project. The
// answer has to be queued before the trigger, because the whole open runs inside it. A failed open
// leaves the earlier path in place, so the result is false; it says something only when path was
// not already the open project. The caller queues any answer that an earlier prompt needs.
bool TestAppProjectCommands::open(MainWindowFixture &fixture, const QString &path) {
    fixture.prompts.addAnswer(path);
    fixture.context->actions.openProject->trigger();
    return fixture.context->projectPath() == QFileInfo(path).absoluteFilePath();
}

void TestAppProjectCommands::openAndSave() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("boards/alpha.vlm"));
    // Written by another program state: the connections are not rebuilt yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(writeProjectFile(path, board(QStringLiteral("Alpha"))));
    // Nothing is open yet, so there is nothing to save; the same action is checked again after the
    // open.
    QVERIFY(!context.actions.saveProject->isEnabled());

    fixture.prompts.addAnswer(path);
    context.actions.openProject->trigger();
    const QList<Prompt> prompts = fixture.prompts.prompts();
    QCOMPARE(prompts.size(), 2);
    QCOMPARE(prompts[0].kind, QStringLiteral("openFile"));
    QCOMPARE(prompts[0].title, QStringLiteral("Open Project"));
    // No recent project yet: the projects folder, created for the dialog.
    QCOMPARE(prompts[0].text, fixture.projectsFolder());
    QVERIFY(QFileInfo(fixture.projectsFolder()).isDir());
    QCOMPARE(prompts[1].kind, QStringLiteral("information"));
    QCOMPARE(prompts[1].title, QStringLiteral("Open Project"));
    // The box shows the project's own name, Alpha, and not the file name alpha.vlm.
    QCOMPARE(prompts[1].text, QStringLiteral("Project opened:\nAlpha"));

    QCOMPARE(context.projectPath(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(context.window->windowTitle(), QStringLiteral("Velmora Corvane — Alpha"));
    QVERIFY(context.actions.saveProject->isEnabled());
    QVERIFY(context.actions.saveProjectAs->isEnabled());
    QVERIFY(context.actions.closeProject->isEnabled());
    // The list holds paths in normalised form, so the expected path has to go through the same
    // function before the two are compared.
    QCOMPARE(context.recentProjects->list().first(), RecentProjects::normalizePath(path));
    // The saved active photo is shown; the connectivity was rebuilt after reading.
    QCOMPARE(context.activeImageId(), QStringLiteral("image_2"));
    QVERIFY(!context.activeImageIsLayer());
    QCOMPARE(context.project->electricalConnections().size(), 1);
    QVERIFY(context.recoveryTimer->isActive());
    // The interval is in milliseconds: 20 * 60000 is 1,200,000, which is 20 minutes.
    QCOMPARE(context.recoveryTimer->interval(), 20 * 60000);

    fixture.prompts.clearPrompts();
    // An edit made only in memory. Finding M-2 in the file later shows that the save wrote the
    // current state and not the one that was read.
    context.project->setModel(QStringLiteral("M-2"));
    context.actions.saveProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("information"));
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Save Project"));
    QCOMPARE(fixture.prompts.prompts()[0].text, QStringLiteral("Project saved:\n") + context.projectPath());
    // Reads the file again into a separate project, so the checks below rest on what reached the
    // disk and not on the project still open in the window.
    const CADProject saved = read(path);
    QCOMPARE(saved.model(), QStringLiteral("M-2"));
    QCOMPARE(saved.activeImageId(), QStringLiteral("image_2"));
    QCOMPARE(saved.electricalConnections().size(), 1);
    QCOMPARE(connectionKindText(saved.electricalConnections().first().kind), QStringLiteral("TRACE_VIA"));
}

void TestAppProjectCommands::openStartFolder() {
    MainWindowFixture fixture;
    const QString existing = fixture.dir.filePath(QStringLiteral("second/b.vlm"));
    QVERIFY(write(existing, board(QStringLiteral("B"))));
    {
        // This list lives only inside the block, so it is gone before build() creates a window
        // that starts from the same settings file.
        RecentProjects recent(fixture.settingsPath(), 10);
        recent.add(existing);
        // Added last, so it stands first in the list, but the file is never written. The picker
        // has to pass over gone/a.vlm and take the folder of second/b.vlm.
        recent.add(fixture.dir.filePath(QStringLiteral("gone/a.vlm")));
    }
    MainWindowContext &context = fixture.build();
    // No answer is queued, so the picker counts as cancelled: one prompt is recorded and the
    // project path stays empty.
    context.actions.openProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    // The folder of the first listed project that still exists.
    QCOMPARE(fixture.prompts.prompts()[0].text, QFileInfo(existing).absolutePath());
    QVERIFY(context.projectPath().isEmpty());
}

void TestAppProjectCommands::openRecentEntry() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString alpha = fixture.dir.filePath(QStringLiteral("one/alpha.vlm"));
    const QString beta = fixture.dir.filePath(QStringLiteral("two/beta.vlm"));
    QVERIFY(write(alpha, board(QStringLiteral("Alpha"))));
    QVERIFY(write(beta, board(QStringLiteral("Beta"))));
    QVERIFY(open(fixture, alpha));
    QVERIFY(open(fixture, beta));
    QMenu *menu = context.actions.openRecent;
    // Beta was opened last and therefore comes first. An entry is its number, the file name
    // without suffix and the name of the folder; "-" stands for the separator before the clear
    // command.
    QCOMPARE(menuEntries(menu), QStringList({"&1 beta — two", "&2 alpha — one", "-", "Clear Recent Projects"}));

    fixture.prompts.clearPrompts();
    // Index 1 is the second entry, alpha. No answer is queued, since an entry already names its
    // file and needs no picker.
    menu->actions()[1]->trigger();
    QCOMPARE(context.project->name(), QStringLiteral("Alpha"));
    QCOMPARE(fixture.prompts.prompts().last().text, QStringLiteral("Project opened:\nAlpha"));
    // Opening an entry moves it to the front and renumbers the menu. The list still has two
    // projects, so alpha was moved and not added a second time.
    QCOMPARE(menuEntries(menu), QStringList({"&1 alpha — one", "&2 beta — two", "-", "Clear Recent Projects"}));
}

void TestAppProjectCommands::failedOpenKeepsTheOpenProject() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString alpha = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    QVERIFY(write(alpha, board(QStringLiteral("Alpha"))));
    QVERIFY(open(fixture, alpha));
    const QString broken = fixture.dir.filePath(QStringLiteral("broken.vlm"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text stops after the key, where a value has to follow, so it cannot be parsed as JSON.
    // The file itself exists and can be read, which places the failure in the parsing.
    file.write("{\"format_version\": ");
    file.close();
    // Taken before the failed attempt, so that the comparison below shows both that broken.vlm was
    // not added and that the order did not change.
    const QStringList recent = context.recentProjects->list();

    fixture.prompts.clearPrompts();
    // False here means that the path is still alpha's. The checks that follow go through the rest
    // of the state, because a half-finished open could keep the path and still have replaced the
    // project, the photo or the title.
    QVERIFY(!open(fixture, broken));
    const Prompt failure = fixture.prompts.prompts().last();
    QCOMPARE(failure.kind, QStringLiteral("critical"));
    QCOMPARE(failure.title, QStringLiteral("Open Project"));
    QVERIFY(failure.text.startsWith(QStringLiteral("Failed to open project.\n\nInvalid project JSON")));
    QCOMPARE(context.projectPath(), QFileInfo(alpha).absoluteFilePath());
    QCOMPARE(context.project->name(), QStringLiteral("Alpha"));
    QCOMPARE(context.window->windowTitle(), QStringLiteral("Velmora Corvane — Alpha"));
    QCOMPARE(context.activeImageId(), QStringLiteral("image_2"));
    QCOMPARE(context.recentProjects->list(), recent);
    // The periodic recovery has to go on for Alpha, which is still open and can still be edited.
    QVERIFY(context.recoveryTimer->isActive());
}

void TestAppProjectCommands::failedSaveKeepsTheOldFile() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    QVERIFY(write(path, board(QStringLiteral("Alpha"))));
    QVERIFY(open(fixture, path));
    const QByteArray before = bytesOf(path);

    // Two photos with one id: the writer refuses the document.
    context.project->images()[1].setId(QStringLiteral("image_1"));
    // With a new name the written bytes would differ from the old ones, so equal bytes below mean
    // that the file was not touched.
    context.project->setName(QStringLiteral("Alpha, edited"));
    fixture.prompts.clearPrompts();
    context.actions.saveProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("critical"));
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Save Project"));
    QVERIFY(fixture.prompts.prompts()[0].text.startsWith(QStringLiteral("Failed to save project.\n\n")));
    // The fixed lead alone is not enough: some reason has to follow it.
    QVERIFY(fixture.prompts.prompts()[0].text.size() > QStringLiteral("Failed to save project.\n\n").size());
    QCOMPARE(bytesOf(path), before);
    QCOMPARE(context.projectPath(), QFileInfo(path).absoluteFilePath());
}

// The suffix is compared without regard to case, and a name that has it is kept exactly as typed.
// Another suffix is not replaced but extended, so copy.json becomes copy.json.vlm.
void TestAppProjectCommands::saveAsNames_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("vlm in other case") << QStringLiteral("copy.Vlm") << QStringLiteral("copy.Vlm");
    QTest::newRow("other suffix") << QStringLiteral("copy.json") << QStringLiteral("copy.json.vlm");
    QTest::newRow("no suffix") << QStringLiteral("copy") << QStringLiteral("copy.vlm");
}

// Saves once under the chosen name, then, where a suffix was added, a second time under the same
// choice. The first save has to succeed, as it creates the file that the second one meets.
void TestAppProjectCommands::saveAsNames() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    QVERIFY(write(path, board(QStringLiteral("Alpha"))));
    QVERIFY(open(fixture, path));

    fixture.prompts.clearPrompts();
    fixture.prompts.addAnswer(fixture.dir.filePath(chosen));
    context.actions.saveProjectAs->trigger();
    const QString target = QFileInfo(fixture.dir.filePath(written)).absoluteFilePath();
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("saveFile"));
    // The picker starts from the file of the open project, not from a name made out of the project
    // name.
    QCOMPARE(fixture.prompts.prompts()[0].text, QFileInfo(path).absoluteFilePath());
    QCOMPARE(fixture.prompts.prompts().last().title, QStringLiteral("Save Project As"));
    QCOMPARE(fixture.prompts.prompts().last().text, QStringLiteral("Project saved:\n") + target);
    // After Save As the new file is the current project, so a later plain save goes there and no
    // longer to alpha.vlm.
    QCOMPARE(context.projectPath(), target);
    QCOMPARE(read(target).name(), QStringLiteral("Alpha"));
    QCOMPARE(context.recentProjects->list().first(), RecentProjects::normalizePath(target));

    // Runs for the two rows where the suffix was appended. There the picker was answered with,
    // say, copy.json and never saw copy.json.vlm, so the question about replacing that file has to
    // come from the save itself.
    if (written != chosen) {
        // The appended name already exists now: it is not replaced without asking.
        const QByteArray before = bytesOf(target);
        // Makes the project differ from the file on disk; otherwise a wrongful overwrite could
        // leave the same bytes and go unnoticed.
        context.project->setName(QStringLiteral("Other"));
        fixture.prompts.clearPrompts();
        fixture.prompts.addAnswer(fixture.dir.filePath(chosen));
        fixture.prompts.addAnswer(int(QMessageBox::No));
        context.actions.saveProjectAs->trigger();
        // The picker and the question, and no third prompt: after No there is neither a saved box
        // nor an error.
        QCOMPARE(fixture.prompts.prompts().size(), 2);
        QCOMPARE(fixture.prompts.prompts()[1].kind, QStringLiteral("question"));
        QCOMPARE(bytesOf(target), before);
    }
}

void TestAppProjectCommands::saveAsProposesOneSafeFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    // Each unwanted character turns into one underscore and runs are not merged. In the second row
    // the literal holds one backslash after x and six reserved characters after y, which gives one
    // underscore and then six. Tab, line feed and the delete character are treated alike in the
    // third row.
    QTest::newRow("separators and a drive colon") << QStringLiteral("A/B:C") << QStringLiteral("A_B_C.vlm");
    QTest::newRow("backslash and reserved characters")
        << QStringLiteral("x\\y*?<>|\"z") << QStringLiteral("x_y______z.vlm");
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x7f") << QStringLiteral("a_b_c_.vlm");
    // Once the blanks around it are gone only dots remain, which would give no usable name, so the
    // fallback project.vlm is used, as it is for a blank name.
    QTest::newRow("dots only") << QStringLiteral(" .. ") << QStringLiteral("project.vlm");
    QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("project.vlm");
    // The part after an inner dot is not taken for a suffix: Board 1.2 keeps its ".2" and still
    // gets .vlm.
    QTest::newRow("trimmed, inner dots kept") << QStringLiteral("  Board 1.2  ") << QStringLiteral("Board 1.2.vlm");
}

void TestAppProjectCommands::saveAsProposesOneSafeFileName() {
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    // The name has to be the same whether it comes from the shared function or from the New
    // Project dialog, so both are checked against one expected value.
    QCOMPARE(projectFileNameForName(name), fileName);
    QCOMPARE(NewProjectDialog::projectFileName(name), fileName);

    // A project never saved proposes that name in the projects folder.
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    // The empty path marks a project that has no file yet, so Save As cannot propose the current
    // file and has to build a name.
    beginProjectSession(context, QString(), board(name));
    // The session is begun directly and not through the menu, and triggering a disabled action
    // does nothing, so the action is enabled by hand.
    context.actions.saveProjectAs->setEnabled(true);
    context.actions.saveProjectAs->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("saveFile"));
    QCOMPARE(QFileInfo(fixture.prompts.prompts()[0].text).fileName(), fileName);
    // Folder and file name are compared separately. A separator left in the name would move part
    // of it into the folder and fail both checks.
    QCOMPARE(QFileInfo(fixture.prompts.prompts()[0].text).absolutePath(),
             QFileInfo(fixture.projectsFolder()).absoluteFilePath());
}

void TestAppProjectCommands::closeProject() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    // The name is stored with blanks around it, while the window title checked below shows it
    // trimmed.
    QVERIFY(write(path, board(QStringLiteral("  Alpha  "))));
    QVERIFY(open(fixture, path));
    QCOMPARE(context.window->windowTitle(), QStringLiteral("Velmora Corvane — Alpha"));
    // Copied now because closing destroys the session. The old id is then used to show that work
    // begun for this session no longer counts as current.
    const quint64 session = context.session->id;

    // No (the default) changes nothing.
    fixture.prompts.clearPrompts();
    // No answer is queued, so the question takes its default.
    context.actions.closeProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Close Project"));
    QCOMPARE(fixture.prompts.prompts()[0].text, QStringLiteral("Close the current project?"));
    QCOMPARE(context.projectPath(), QFileInfo(path).absoluteFilePath());

    // Yes on an unchanged project closes it without a further question.
    fixture.prompts.clearPrompts();
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    context.actions.closeProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QVERIFY(context.projectPath().isEmpty());
    // Both halves matter: the session object is gone, and its id is not accepted as current
    // either.
    QVERIFY(!context.session && !context.isCurrentSession(session));
    QVERIFY(!context.project);
    QVERIFY(context.activeImageId().isEmpty());
    QVERIFY(!context.actions.saveProject->isEnabled());
    QVERIFY(!context.actions.saveProjectAs->isEnabled());
    QVERIFY(!context.actions.closeProject->isEnabled());
    QCOMPARE(context.window->windowTitle(), QStringLiteral("Velmora Corvane"));
    QCOMPARE(context.window->statusBar()->currentMessage(), QStringLiteral("Project closed"));
    // The tree is not left empty but shows one placeholder row, disabled so that it cannot be
    // selected like a real item.
    QCOMPARE(context.projectTree->topLevelItemCount(), 1);
    QCOMPARE(context.projectTree->topLevelItem(0)->text(0), QStringLiteral("(no project open)"));
    QVERIFY(context.projectTree->topLevelItem(0)->isDisabled());
    QVERIFY(!context.recoveryTimer->isActive());
    // The recent list keeps the file.
    QCOMPARE(context.recentProjects->list().first(), RecentProjects::normalizePath(path));
}

void TestAppProjectCommands::unsavedWorkIsAskedAbout() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    QVERIFY(write(path, board(QStringLiteral("Alpha"))));
    QVERIFY(open(fixture, path));
    context.project->setModel(QStringLiteral("changed"));

    // Cancel keeps the project open.
    fixture.prompts.clearPrompts();
    // Close asks twice when there are changes: first whether to close at all, then what to do with
    // the unsaved work. Yes answers the first question and Cancel the second, and Cancel there
    // undoes the earlier Yes.
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    fixture.prompts.addAnswer(int(QMessageBox::Cancel));
    context.actions.closeProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 2);
    QCOMPARE(fixture.prompts.prompts()[1].kind, QStringLiteral("question"));
    QCOMPARE(fixture.prompts.prompts()[1].title, QStringLiteral("Close Project"));
    QVERIFY(fixture.prompts.prompts()[1].text.startsWith(QStringLiteral("The open project has changes")));
    QCOMPARE(context.projectPath(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(context.project->model(), QStringLiteral("changed"));

    // Opening another project asks too; Save writes the work first.
    const QString beta = fixture.dir.filePath(QStringLiteral("beta.vlm"));
    QVERIFY(write(beta, board(QStringLiteral("Beta"))));
    fixture.prompts.clearPrompts();
    // For an open the question about unsaved work comes before the picker, so Save has to be
    // queued ahead of the path.
    fixture.prompts.addAnswer(int(QMessageBox::Save));
    fixture.prompts.addAnswer(beta);
    context.actions.openProject->trigger();
    // This is the question about the changes, titled after the command that led to it. The box for
    // the saved file is prompt 1, and the picker follows only after that.
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Open Project"));
    QCOMPARE(fixture.prompts.prompts()[1].text,
             QStringLiteral("Project saved:\n") + QFileInfo(path).absoluteFilePath());
    QCOMPARE(read(path).model(), QStringLiteral("changed"));
    QCOMPARE(context.project->name(), QStringLiteral("Beta"));

    // Discard drops the work and leaves the file as it was.
    const QByteArray betaSaved = bytesOf(beta);
    context.project->setModel(QStringLiteral("dropped"));
    fixture.prompts.clearPrompts();
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    fixture.prompts.addAnswer(int(QMessageBox::Discard));
    context.actions.closeProject->trigger();
    QVERIFY(context.projectPath().isEmpty());
    QCOMPARE(bytesOf(beta), betaSaved);
}

void TestAppProjectCommands::unchangedProjectIsNotAskedAbout() {
    MainWindowFixture fixture;
    fixture.build();
    const QString alpha = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    const QString beta = fixture.dir.filePath(QStringLiteral("beta.vlm"));
    QVERIFY(write(alpha, board(QStringLiteral("Alpha"))));
    QVERIFY(write(beta, board(QStringLiteral("Beta"))));
    QVERIFY(open(fixture, alpha));
    fixture.prompts.clearPrompts();
    QVERIFY(open(fixture, beta));
    // The file picker and the opened box only.
    QCOMPARE(fixture.prompts.prompts().size(), 2);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("openFile"));
}

void TestAppProjectCommands::quittingAsksAboutUnsavedWork() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    // The window has to be shown first; otherwise the later checks that it is hidden would hold
    // without any exit.
    context.window->show();
    const QString path = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    QVERIFY(write(path, board(QStringLiteral("Alpha"))));
    QVERIFY(open(fixture, path));
    context.project->setModel(QStringLiteral("changed"));

    fixture.prompts.clearPrompts();
    fixture.prompts.addAnswer(int(QMessageBox::Cancel));
    context.actions.exit->trigger();
    QVERIFY(context.window->isVisible());
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Exit"));

    fixture.prompts.addAnswer(int(QMessageBox::Discard));
    context.actions.exit->trigger();
    // Discard lets the window close, but the project stays open in the context and still has its
    // change.
    QVERIFY(!context.window->isVisible());

    // A project without a file is asked about unless it is empty.
    context.window->show();
    // That is why closing it here needs two answers again: Yes to close and Discard for the
    // change.
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    fixture.prompts.addAnswer(int(QMessageBox::Discard));
    context.actions.closeProject->trigger();
    QVERIFY(context.projectPath().isEmpty());
    fixture.prompts.clearPrompts();
    // With no project open the window closes without a prompt.
    context.window->close();
    QVERIFY(fixture.prompts.prompts().isEmpty());
    QVERIFY(!context.window->isVisible());
    context.window->show();
    beginProjectSession(context, QString());
    // The name makes the new project differ from an empty one, so although it has no file there is
    // now work to lose.
    context.project->setName(QStringLiteral("Scratch"));
    fixture.prompts.addAnswer(int(QMessageBox::Cancel));
    // Closing the window directly has to ask just as the exit action does, and Cancel has to keep
    // it open.
    context.window->close();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QVERIFY(context.window->isVisible());
}

void TestAppProjectCommands::recoverySnapshotIsOffered() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    QVERIFY(write(path, board(QStringLiteral("Alpha"))));
    // The same board as in the file except for the model, so the model alone tells below which of
    // the two was opened.
    CADProject unsaved = board(QStringLiteral("Alpha"));
    unsaved.setModel(QStringLiteral("unsaved work"));
    const ProjectRecovery::SnapshotResult snapshot =
        ProjectRecovery::writeSnapshot(path, unsaved, fixture.recoveryFolder());
    // A snapshot equal to the saved file would leave nothing to offer, so the rest of the test
    // depends on this.
    QVERIFY(snapshot.differsFromSaved);

    // Cancel: nothing opens.
    fixture.prompts.addAnswer(path);
    // Only the picker has an answer. The choice that follows is left unanswered and counts as
    // cancelled.
    context.actions.openProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 2);
    QCOMPARE(fixture.prompts.prompts()[1].kind, QStringLiteral("choice"));
    QCOMPARE(fixture.prompts.prompts()[1].title, QStringLiteral("Восстановление проекта"));
    QCOMPARE(fixture.prompts.prompts()[1].text, QStringLiteral("Найдена более новая восстановительная копия проекта."));
    QVERIFY(context.projectPath().isEmpty());

    // The saved file.
    fixture.prompts.clearPrompts();
    fixture.prompts.addAnswer(path);
    // Answers to a choice are indexes: 1 takes the saved file and 0, used further down, takes the
    // snapshot.
    fixture.prompts.addAnswer(1);
    context.actions.openProject->trigger();
    QCOMPARE(context.project->model(), QString());
    QCOMPARE(fixture.prompts.prompts().last().text, QStringLiteral("Project opened:\nAlpha"));
    // Opening the saved file does not delete the snapshot, so the unsaved work can still be chosen
    // at the next open, as the next step does.
    QVERIFY(QFileInfo::exists(snapshot.snapshotFilePath));

    // The snapshot: its contents under the project's own path, with a hint instead of a box.
    fixture.prompts.clearPrompts();
    fixture.prompts.addAnswer(path);
    fixture.prompts.addAnswer(0);
    context.actions.openProject->trigger();
    // The picker and the choice only. The project from the step before is open but unchanged, so
    // no question comes ahead of the picker.
    QCOMPARE(fixture.prompts.prompts().size(), 2);
    QCOMPARE(context.project->model(), QStringLiteral("unsaved work"));
    QCOMPARE(context.projectPath(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(context.window->windowTitle(), QStringLiteral("Velmora Corvane — Alpha"));
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("Recovery copy opened. Save the project to confirm the changes."));

    // The next save writes the project file and removes the snapshot.
    fixture.prompts.clearPrompts();
    context.actions.saveProject->trigger();
    QCOMPARE(read(path).model(), QStringLiteral("unsaved work"));
    // The snapshot may go only once its contents are in the project file, which the line above has
    // just confirmed.
    QVERIFY(!QFileInfo::exists(snapshot.snapshotFilePath));
}

void TestAppProjectCommands::lostComponentInstances() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    QVERIFY(write(path, board(QStringLiteral("Alpha"))));
    QVERIFY(open(fixture, path));
    const QByteArray before = bytesOf(path);
    QList<ComponentLibrary::ComponentInstance> instances;
    for (int i = 1; i <= 5; ++i) {
        ComponentLibrary::ComponentInstance instance;
        instance.id = QStringLiteral("component_%1").arg(i);
        // Instances 1 to 4 name a layer that is not in the project and the fifth names none, so
        // all five count as lost, for two different reasons.
        instance.layer_id = i == 5 ? QString() : QStringLiteral("cad_gone");
        instances.append(instance);
    }
    // Set after the open, so that it is the save that meets them.
    context.project->setComponentInstances(instances);

    fixture.prompts.clearPrompts();
    fixture.prompts.addAnswer(int(QMessageBox::Cancel));
    context.actions.saveProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("warningQuestion"));
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Восстановление проекта"));
    // The count covers all five, while each missing layer is listed once and an empty id appears
    // as <empty>. Four instance ids are written out and the rest are counted: 5 - 4 leaves 1.
    QCOMPARE(fixture.prompts.prompts()[0].text,
             QStringLiteral("Найдено компонентов без существующего CAD-слоя: 5.\nОтсутствующие слои: <empty>, "
                            "cad_gone\n\nЭкземпляры:\ncomponent_1\ncomponent_2\ncomponent_3\ncomponent_4\n…и ещё "
                            "1\n\nУдалить только эти потерянные экземпляры и продолжить?"));
    // Cancel stops the save as a whole: the file keeps its bytes and the project keeps its five
    // instances.
    QCOMPARE(bytesOf(path), before);
    QCOMPARE(context.project->componentInstances().size(), 5);

    fixture.prompts.clearPrompts();
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    context.actions.saveProject->trigger();
    // Yes removes the lost instances from the open project as well, and the save then goes through
    // in the same trigger.
    QVERIFY(context.project->componentInstances().isEmpty());
    QCOMPARE(fixture.prompts.prompts().last().text, QStringLiteral("Project saved:\n") + context.projectPath());
}

void TestAppProjectCommands::waitingMasterViasAfterOpen() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    CADProject project = board(QStringLiteral("Alpha"));
    // A MASTER CAD layer and a second copper layer of its group; the VIA of link_1 is on the MASTER only.
    ProjectImage &master = project.layers()[0];
    master.setSynchronizationGroupId(QStringLiteral("grp"));
    master.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
    // This list is a local copy, so the link id reaches the layer only through setVias below.
    QList<CADVia> vias = master.vias();
    vias[0].inter_layer_link_id = QStringLiteral("link_1");
    master.setVias(vias);
    ProjectImage bottom;
    bottom.setId(QStringLiteral("cad_bottom"));
    bottom.setLayerKind(QStringLiteral("CAD"));
    bottom.setGerberLayerType(QStringLiteral("COPPER"));
    bottom.setGerberLayerSide(QStringLiteral("BOTTOM"));
    bottom.setSynchronizationGroupId(QStringLiteral("grp"));
    bottom.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
    // Appending can move the list's elements in memory, so the master reference must not be used
    // from here on; the later change goes through layers() again.
    project.layers().append(bottom);
    const QString path = fixture.dir.filePath(QStringLiteral("alpha.vlm"));
    QVERIFY(write(path, project));
    QVERIFY(open(fixture, path));
    // The key joins the layer and the via, since a via id alone does not say which layer it is on.
    QCOMPARE(context.session->waitingMasterVias,
             QSet<QString>({waitingMasterViaKey(QStringLiteral("cad_top"), QStringLiteral("via_1"))}));

    // Linked on the other layer as well: nothing waits.
    CADVia linked = vias[0];
    // Only the via id changes; the copy keeps link_1. The shared link id is what ties the two vias
    // together, so the different id does not matter.
    linked.id = QStringLiteral("via_2");
    project.layers()[1].setVias({linked});
    const QString linkedPath = fixture.dir.filePath(QStringLiteral("linked.vlm"));
    QVERIFY(write(linkedPath, project));
    QVERIFY(open(fixture, linkedPath));
    QVERIFY(context.session->waitingMasterVias.isEmpty());
}

// The converted KiCad demo board kept beside the repository (../shared/boards), unpacked into the folder.
static QString unpackRealBoard(const QString &folder) {
    const QString packed = QStringLiteral("shared/boards/video.vlm.xz");
    QString source;
    // Looks one folder above the source folder and then two, and takes the first match.
    for (const QString &root :
         {QStringLiteral(VELMORA_SOURCE_DIR "/.."), QStringLiteral(VELMORA_SOURCE_DIR "/../..")}) {
        if (QFileInfo::exists(root + QLatin1Char('/') + packed)) {
            source = root + QLatin1Char('/') + packed;
            break;
        }
    }
    // An empty result tells the caller to skip the test, and a failed unpacking below is reported
    // in the same way.
    if (source.isEmpty())
        return QString();
    const QString target = folder + QStringLiteral("/video.vlm");
    QProcess xz;
    // The output goes straight into the target file. The -dc option makes xz decompress to
    // standard output, so the packed file stays as it is.
    xz.setStandardOutputFile(target);
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), source});
    // Waits up to 120,000 ms, that is two minutes. A program that does not start, runs too long,
    // crashes or returns an error gives an empty path, so a partly written file is never handed
    // on.
    return xz.waitForFinished(120000) && xz.exitStatus() == QProcess::NormalExit && xz.exitCode() == 0 ? target
                                                                                                       : QString();
}

void TestAppProjectCommands::realBoardOpensWithNothingWaiting() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = unpackRealBoard(fixture.dir.path());
    if (path.isEmpty())
        QSKIP("The real board ../shared/boards/video.vlm.xz is not available here.");
    beginProjectSession(context, QString());
    // Planted so that the empty set checked below proves that opening replaced the old one, and
    // not just that nothing was ever added.
    context.session->waitingMasterVias.insert(QStringLiteral("left over"));
    // The session begun above has no file and is still empty, so no question comes before the
    // picker and the single answer queued by open() is enough.
    QVERIFY(open(fixture, path));
    // Without links nothing could ever wait and the next check would pass for no reason, so the
    // board has to bring a good number of them.
    QVERIFY(context.project->viaLinks().size() > 100);
    // Every link of the board is a through VIA: none waits for a copper layer.
    QVERIFY(context.session->waitingMasterVias.isEmpty());

    // Also not one that only passes an inner layer, without a VIA record there.
    CADProject passage = *context.project;
    const ViaLinking::Link &through = passage.viaLinks().first();
    // The case needs a link that records its stack, because after the loop that record is all that
    // says the via passes the other layers.
    QVERIFY(through.through_stack.has_value());
    for (ProjectImage &layer : passage.layers()) {
        // The master layer keeps its via; without it there would be no via left that could wait.
        if (layer.id() == through.master_layer_id)
            continue;
        QList<CADVia> vias = layer.vias();
        // Removes this link's vias and leaves those of other links, so the result depends on this
        // one link.
        vias.removeIf([&through](const CADVia &via) { return via.inter_layer_link_id == through.id; });
        layer.setVias(vias);
    }
    // Calls the search directly on the changed copy, without writing and opening another file.
    QVERIFY(findWaitingMasterVias(passage).isEmpty());
}

// Supplies main() with the application object that the widgets need. The class with Q_OBJECT is
// defined in this .cpp file, so its generated moc code has to be included here, after the class.
QTEST_MAIN(TestAppProjectCommands)
#include "test_app_projectcommands.moc"
