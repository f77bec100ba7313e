/*
 * Runs recovery snapshots through a real main window: a test builds it with MainWindowFixture,
 * opens a small board, changes the project and starts a snapshot. startRecoverySnapshot() starts a
 * job on a worker and returns, and the result arrives later through the event loop, so a test has
 * to let the loop run before it looks at the files or the prompt. An edit is followed by
 * markProjectChanged(), since an unchanged project starts no job. fixture.prompts plays the user:
 * answers are queued before the action that asks for them, and the messages shown can be read back
 * afterwards.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"
#include "workercopywatch.h"

#include "cadproject.h"
#include "mainwindowcontext.h"
#include "projectcommands.h"
#include "projectrecovery.h"
#include "recoverytimer.h"
#include "workerpool.h"

#include <QCheckBox>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <thread>

using namespace ProjectFileFixtures;

namespace {

// A snapshot of the project file is still being written, and a save has discarded it.
bool discarded(const MainWindowContext &context, const QString &path) {
    // The context holds weak references only, so an entry whose file object is already gone gives
    // null from lock() and is passed over.
    for (const std::weak_ptr<RecoverySnapshotFile> &entry : context.recoverySnapshotFiles) {
        const std::shared_ptr<RecoverySnapshotFile> file = entry.lock();
        if (file && file->projectPath() == path && file->isDiscarded() && !file->isFinished())
            return true;
    }
    return false;
}

} // namespace

// The recovery timer of the main window: when snapshots are taken, what their results do, the prompt that
// offers to save and the settings dialog.
class TestAppRecovery : public QObject {
    Q_OBJECT

private slots:
    void timerFollowsTheSettings();
    void settingsDialog();
    void busyProgramRetriesEveryMinute();
    void differingSnapshotPromptsOnce();
    void equalSnapshotIsDeleted();
    void saveDuringSnapshotDeletesIt();
    void closeDuringSnapshotKeepsIt();
    void quitAfterSaveDuringSnapshotDeletesIt();
    void failedSnapshotIsReported();
    void promptAfterAnotherProjectDoesNothing();
    void nothingChangedWritesNoSnapshot();
    void leftoverEqualSnapshotGoesOnOpen();
    void snapshotGetsPathsOfItsOwn();

private:
    // Builds the window and opens a fresh project file.
    static MainWindowContext &openBoard(MainWindowFixture &fixture, const QString &name = QStringLiteral("alpha"));
    // Takes one snapshot and lets its result arrive.
    static void snapshot(MainWindowContext &context);
    static int openPrompts(const MainWindowContext &context);
    // Derived from the project open at the time of the call, so a test that closes the project or
    // destroys the window takes the path beforehand.
    static QString snapshotOf(const MainWindowFixture &fixture, const MainWindowContext &context) {
        return ProjectRecovery::snapshotPath(context.projectPath(), fixture.recoveryFolder());
    }
};

MainWindowContext &TestAppRecovery::openBoard(MainWindowFixture &fixture, const QString &name) {
    // A window that exists already is kept. A test can therefore prepare settings or build its own
    // window first, and a second call opens another project in the same window.
    if (!fixture.context)
        fixture.build();
    const QString path = fixture.dir.filePath(name + QStringLiteral(".vlm"));
    write(path, board(name));
    // Taken by the open action as the chosen file, so it has to be queued before trigger().
    fixture.prompts.addAnswer(path);
    fixture.context->actions.openProject->trigger();
    return *fixture.context;
}

void TestAppRecovery::snapshot(MainWindowContext &context) {
    startRecoverySnapshot(context);
    // Fails when nothing has changed since the last save or snapshot, because no job starts then.
    // QVERIFY leaves only this helper: the failure is recorded, but the calling test goes on.
    QVERIFY(recoverySnapshotRunning(context));
    // The wait keeps the event loop running, which is what lets the result of the worker arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!recoverySnapshotRunning(context), 20000);
}

int TestAppRecovery::openPrompts(const MainWindowContext &context) {
    int count = 0;
    for (QMessageBox *box : context.window->findChildren<QMessageBox *>(QStringLiteral("recoveryPrompt"))) {
        // A box that is closed but not deleted yet is still a child of the window and must not
        // count.
        if (box->isVisible())
            ++count;
    }
    return count;
}

void TestAppRecovery::timerFollowsTheSettings() {
    MainWindowFixture fixture;
    ProjectRecovery::Settings disabled;
    disabled.enabled = false;
    // Stored before build(), because the window reads its recovery settings while it is built.
    ProjectRecovery::saveSettings(fixture.recoverySettingsPath(), disabled);
    MainWindowContext &context = fixture.build();
    QVERIFY(!context.recoverySettings.enabled);
    openBoard(fixture);
    QVERIFY(!context.projectPath().isEmpty());
    QVERIFY(!context.recoveryTimer->isActive());
    // A timeout that comes anyway does nothing.
    startRecoverySnapshot(context);
    QVERIFY(!recoverySnapshotRunning(context));
    QVERIFY(!context.recoveryTimer->isActive());

    context.recoverySettings.enabled = true;
    context.recoverySettings.intervalMinutes = 3;
    // Applies the fields changed above: 3 minutes become an interval of 180000 ms.
    restartRecoveryTimer(context);
    QVERIFY(context.recoveryTimer->isActive());
    // A single-shot timer stops at its timeout, so snapshots continue only if each attempt starts
    // it again.
    QVERIFY(context.recoveryTimer->isSingleShot());
    QCOMPARE(context.recoveryTimer->interval(), 3 * 60000);
}

void TestAppRecovery::settingsDialog() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    // Start from disabled, so that the dialog opens with its interval and reminder fields greyed
    // out and ticking the box can be seen to enable them.
    context.recoverySettings.enabled = false;
    restartRecoveryTimer(context);

    // Set at the end of the checks in the lambda. If the dialog never opened or a check left the
    // lambda early, the test would otherwise go on as if all were well.
    bool checked = false;
    // trigger() does not return until the modal dialog is closed, so the steps are queued first
    // and run inside the event loop of the dialog.
    QTimer::singleShot(0, context.window.get(), [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("recoverySettingsDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Project save and recovery"));
        auto *enabled = dialog->findChild<QCheckBox *>(QStringLiteral("recoveryEnabled"));
        auto *interval = dialog->findChild<QSpinBox *>(QStringLiteral("recoveryInterval"));
        auto *remind = dialog->findChild<QCheckBox *>(QStringLiteral("recoveryRemindToSave"));
        QVERIFY(enabled && interval && remind);
        QVERIFY(!enabled->isChecked());
        QVERIFY(!interval->isEnabled());
        QVERIFY(!remind->isEnabled());
        QCOMPARE(interval->minimum(), 1);
        QCOMPARE(interval->maximum(), 120);
        QCOMPARE(interval->suffix(), QStringLiteral(" min"));
        enabled->setChecked(true);
        QVERIFY(interval->isEnabled());
        QVERIFY(remind->isEnabled());
        // Out of range on purpose: the spin box cuts 500 down to its maximum of 120.
        interval->setValue(500);
        QCOMPARE(interval->value(), 120);
        interval->setValue(7);
        remind->setChecked(false);
        checked = true;
        dialog->accept();
    });
    context.actions.recoverySettings->trigger();
    QVERIFY(checked);
    // Enabled with a project open: the timer starts at once with the chosen interval, and the store has it.
    QVERIFY(context.recoveryTimer->isActive());
    // 7 minutes are 420000 ms. The timer was stopped before the dialog opened, so accepting it
    // must have started the timer.
    QCOMPARE(context.recoveryTimer->interval(), 7 * 60000);
    const ProjectRecovery::Settings stored = ProjectRecovery::loadSettings(fixture.recoverySettingsPath());
    QVERIFY(stored.enabled);
    QCOMPARE(stored.intervalMinutes, 7);
    QVERIFY(!stored.remindToSave);

    // Cancel changes nothing.
    QTimer::singleShot(0, context.window.get(), [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Cleared before the reject, so a dialog that wrote its fields back regardless would be
        // caught by the checks below.
        dialog->findChild<QCheckBox *>(QStringLiteral("recoveryEnabled"))->setChecked(false);
        dialog->reject();
    });
    context.actions.recoverySettings->trigger();
    QVERIFY(context.recoverySettings.enabled);
    QVERIFY(context.recoveryTimer->isActive());
    QVERIFY(ProjectRecovery::loadSettings(fixture.recoverySettingsPath()).enabled);
}

void TestAppRecovery::busyProgramRetriesEveryMinute() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    context.project->setModel(QStringLiteral("changed"));
    // Without a change no job would start even with no dialog open, and the test would prove
    // nothing about the busy case.
    context.markProjectChanged();
    {
        // Lives only in this block; its destruction at the closing brace ends the busy state.
        QDialog modal(context.window.get());
        modal.setModal(true);
        modal.show();
        QCOMPARE(QApplication::activeModalWidget(), &modal);
        // An open modal dialog counts as busy: no job starts, and the timer is set to one minute
        // instead of the regular interval.
        startRecoverySnapshot(context);
        QVERIFY(!recoverySnapshotRunning(context));
        QVERIFY(context.recoveryTimer->isActive());
        QCOMPARE(context.recoveryTimer->interval(), 60000);
    }
    QVERIFY(!QApplication::activeModalWidget());
    snapshot(context);
    QVERIFY(QFileInfo::exists(snapshotOf(fixture, context)));
    // The next regular attempt follows the interval again.
    QCOMPARE(context.recoveryTimer->interval(), 20 * 60000);
}

void TestAppRecovery::differingSnapshotPromptsOnce() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    const QString path = context.projectPath();
    context.project->setModel(QStringLiteral("changed"));
    context.markProjectChanged();
    snapshot(context);
    const QString file = snapshotOf(fixture, context);
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(read(file).model(), QStringLiteral("changed"));
    // Connections are current in the snapshot.
    QCOMPARE(read(file).electricalConnections().size(), 1);
    QVERIFY(context.recoveryPrompt);
    // Shown in the interface language (English here).
    QCOMPARE(context.recoveryPrompt->windowTitle(), QStringLiteral("Saving the project"));
    QCOMPARE(context.recoveryPrompt->text(), QStringLiteral("A recovery copy of the changes was created."));
    QCOMPARE(context.recoveryPrompt->informativeText(), QStringLiteral("Save the main project file now?"));
    // A modal prompt would itself make the program busy and hold up later snapshots. This one lets
    // the next snapshot run while it is still open.
    QVERIFY(!context.recoveryPrompt->isModal());
    QCOMPARE(openPrompts(context), 1);

    context.markProjectChanged();
    snapshot(context);
    // The prompt of the first snapshot is still on screen, so the second snapshot adds no other
    // box.
    QCOMPARE(openPrompts(context), 1);

    // "Позже" only closes the box; the snapshot stays.
    QPointer<QMessageBox> prompt = context.recoveryPrompt;
    for (QAbstractButton *button : prompt->buttons()) {
        if (button->text() == QStringLiteral("Later"))
            button->click();
    }
    // QPointer becomes null once the box is deleted, which can take a turn of the event loop,
    // hence the wait.
    QTRY_VERIFY(!prompt);
    QVERIFY(QFileInfo::exists(file));

    // "Сохранить" saves the project file and the snapshot goes.
    context.markProjectChanged();
    snapshot(context);
    // "Later" holds only for the prompt it closed: the next differing snapshot opens a new one.
    QVERIFY(context.recoveryPrompt);
    // Drops the messages recorded so far, so that last() below can only come from this save.
    fixture.prompts.clearPrompts();
    for (QAbstractButton *button : context.recoveryPrompt->buttons()) {
        if (button->text() == QStringLiteral("Save"))
            button->click();
    }
    QCOMPARE(fixture.prompts.prompts().last().text, QStringLiteral("Project saved:\n") + path);
    QCOMPARE(read(path).model(), QStringLiteral("changed"));
    QVERIFY(!QFileInfo::exists(file));
    QTRY_COMPARE(openPrompts(context), 0);
}

void TestAppRecovery::equalSnapshotIsDeleted() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    // A change that is undone again: the snapshot is written and equals the saved file.
    context.markProjectChanged();
    // The changed mark is enough to start the job, though the content is as saved. That nothing
    // differs is found only by comparing the snapshot with the project file.
    snapshot(context);
    QVERIFY(!QFileInfo::exists(snapshotOf(fixture, context)));
    QVERIFY(!context.recoveryPrompt);
    QVERIFY(!context.window->statusBar()->currentMessage().startsWith(QStringLiteral("Восстановительная копия")));
}

void TestAppRecovery::saveDuringSnapshotDeletesIt() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    context.project->setModel(QStringLiteral("changed"));
    context.markProjectChanged();
    startRecoverySnapshot(context);
    QVERIFY(recoverySnapshotRunning(context));
    // The save follows the start at once, with the worker at whatever stage it has reached. In
    // either order no snapshot file and no prompt may remain.
    context.actions.saveProject->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!recoverySnapshotRunning(context), 10000);
    // Lets whatever the end of the job has queued run first; a late prompt would otherwise escape
    // the checks below.
    QCoreApplication::processEvents();
    QVERIFY(!QFileInfo::exists(snapshotOf(fixture, context)));
    QCOMPARE(openPrompts(context), 0);
}

void TestAppRecovery::closeDuringSnapshotKeepsIt() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    const QString file = snapshotOf(fixture, context);
    context.project->setModel(QStringLiteral("changed"));
    context.markProjectChanged();
    startRecoverySnapshot(context);
    QVERIFY(recoverySnapshotRunning(context));
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    // With Discard the changes are not saved, so the snapshot still being written is their only
    // copy and has to survive the close.
    fixture.prompts.addAnswer(int(QMessageBox::Discard));
    context.actions.closeProject->trigger();
    QVERIFY(context.projectPath().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!recoverySnapshotRunning(context), 10000);
    QCoreApplication::processEvents();
    // Offered again when the project is opened next.
    QVERIFY(QFileInfo::exists(file));
    // The result arrives with no project open, so there is nothing a prompt could offer to save.
    QCOMPARE(openPrompts(context), 0);
}

void TestAppRecovery::quitAfterSaveDuringSnapshotDeletesIt() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    const QString path = context.projectPath();
    const QString file = snapshotOf(fixture, context);
    const QString folder = fixture.recoveryFolder();
    context.project->setModel(QStringLiteral("snapshot"));
    context.markProjectChanged();
    // A snapshot job that is still writing when the save ends, and ends itself only as the program quits.
    QSemaphore proceed;
    // Replaces the job with one that waits for the semaphore before doing the regular work. The
    // snapshot is thus certain to be unwritten when the save ends, instead of depending on timing.
    context.recoverySnapshotTask = [&proceed](CADProject project, const QString &projectPath,
                                              const QString &snapshotFolder) {
        proceed.acquire();
        return runRecoverySnapshotTask(std::move(project), projectPath, snapshotFolder);
    };
    startRecoverySnapshot(context);
    QVERIFY(recoverySnapshotRunning(context));
    // The job was started with the model "snapshot", and the project file is about to get "saved".
    // A snapshot left behind would both differ from the project file and be written after it, and
    // so pass for newer work.
    context.project->setModel(QStringLiteral("saved"));
    context.markProjectChanged();
    context.actions.saveProject->trigger();
    // There is no written snapshot yet that the save could delete, so it marks the file object
    // shared with the job instead.
    QVERIFY(discarded(context, path));

    // Destroying the window may wait for the job, and the main thread could not release the
    // semaphore meanwhile. Another thread does so after 200 ms, by which time the reset should be
    // under way.
    std::thread release([&proceed] {
        QThread::msleep(200);
        proceed.release();
    });
    // From here on context refers to a destroyed object, which is why path, file and folder were
    // copied above.
    fixture.context.reset();
    // A std::thread that is destroyed without being joined ends the program, and the thread also
    // uses proceed, a local of this function.
    release.join();
    // Wait for the job itself, which might outlast the window; before that, a missing file would
    // not show that the snapshot was deleted.
    workerPool()->waitForDone();
    // The snapshot predates the save: it must not be offered as newer work at the next opening.
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!ProjectRecovery::checkForNewerSnapshot(path, folder).available);
}

void TestAppRecovery::failedSnapshotIsReported() {
    MainWindowFixture fixture;
    // Opening for writing creates a plain file where the recovery folder would be. No directory
    // can be made below it, so the failure needs no change of permissions.
    QFile blocker(fixture.recoveryFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Snapshots would go into a folder inside a plain file.
    MainWindowOptions options;
    options.settingsPath = fixture.settingsPath();
    options.prompts = &fixture.prompts;
    options.recoverySettingsPath = fixture.recoverySettingsPath();
    options.recoveryFolder = fixture.recoveryFolder() + QStringLiteral("/inside");
    fixture.setSetting(QStringLiteral("projects/folder"), fixture.projectsFolder());
    // Built by hand because the recovery folder differs from the one the fixture uses. openBoard()
    // finds this window and does not build another.
    fixture.context = buildMainWindow(*qApp, options);
    MainWindowContext &context = openBoard(fixture);
    context.project->setModel(QStringLiteral("changed"));
    context.markProjectChanged();
    snapshot(context);
    QCOMPARE(context.window->statusBar()->currentMessage(),
             QStringLiteral("Recovery copy not created: Cannot create the recovery directory."));
    QVERIFY(!context.recoveryPrompt);
    // A failed attempt does not end the series: the timer is already running for the next one.
    QVERIFY(context.recoveryTimer->isActive());
}

void TestAppRecovery::promptAfterAnotherProjectDoesNothing() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, QStringLiteral("alpha"));
    const QString alpha = context.projectPath();
    // Kept as raw bytes, so that any rewrite with other content is noticed, even one that loads as
    // the same project.
    const QByteArray alphaBytes = bytesOf(alpha);
    context.project->setModel(QStringLiteral("changed"));
    context.markProjectChanged();
    snapshot(context);
    QVERIFY(context.recoveryPrompt);

    // Answers are used in the order they were queued: Discard for the unsaved changes first, then
    // the path openBoard() adds for the file to open.
    fixture.prompts.addAnswer(int(QMessageBox::Discard));
    openBoard(fixture, QStringLiteral("beta"));
    QVERIFY(context.projectPath() != alpha);
    // Opening closed the prompt; its Save would no longer belong to the open project.
    QTRY_COMPARE(openPrompts(context), 0);
    const QByteArray betaBytes = bytesOf(context.projectPath());
    QPushButton save(QStringLiteral("Сохранить"));
    fixture.prompts.clearPrompts();
    // Called directly with the path of alpha, as a click would do that is handled only after the
    // switch to beta. The handler has to notice that this path is no longer the open project.
    onRecoveryPromptSave(context, &save, alpha);
    // A save reports "Project saved", so an empty record shows that none was made; the bytes
    // confirm it for both files.
    QVERIFY(fixture.prompts.prompts().isEmpty());
    QCOMPARE(bytesOf(alpha), alphaBytes);
    QCOMPARE(bytesOf(context.projectPath()), betaBytes);
}

void TestAppRecovery::nothingChangedWritesNoSnapshot() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    const QString file = snapshotOf(fixture, context);

    // Opened and untouched: no job, no file, and the timer waits for the next interval.
    startRecoverySnapshot(context);
    QVERIFY(!recoverySnapshotRunning(context));
    QCoreApplication::processEvents();
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(context.recoveryTimer->interval(), context.recoverySettings.intervalMinutes * 60000);

    // A change is written, and once written not again until the next change.
    context.project->setModel(QStringLiteral("changed"));
    context.markProjectChanged();
    snapshot(context);
    QVERIFY(QFileInfo::exists(file));
    // Removed by hand to show that the next attempt goes by what has changed since the last
    // snapshot, not by whether the file exists.
    QVERIFY(QFile::remove(file));
    startRecoverySnapshot(context);
    QVERIFY(!recoverySnapshotRunning(context));
    QVERIFY(!QFileInfo::exists(file));

    // Another active image is a change of the saved workspace: the snapshot differs from the file.
    context.session->activeImageId = QStringLiteral("image_1");
    snapshot(context);
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(read(file).activeImageId(), QStringLiteral("image_1"));

    // After a save nothing is left to write.
    context.actions.saveProject->trigger();
    startRecoverySnapshot(context);
    QVERIFY(!recoverySnapshotRunning(context));
}

void TestAppRecovery::leftoverEqualSnapshotGoesOnOpen() {
    MainWindowFixture fixture;
    fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("left.vlm"));
    write(path, board(QStringLiteral("left")));
    // No project is open yet, so the snapshot path is worked out from the project path directly.
    const QString file = ProjectRecovery::snapshotPath(path, fixture.recoveryFolder());
    // A run that died between writing an equal snapshot and deleting it, and an older one of the same bytes.
    for (const QDateTime &modified :
         {QDateTime::currentDateTime().addSecs(60), QFileInfo(path).lastModified().addSecs(-60)}) {
        // In the first round the snapshot is dated 60 seconds ahead of now, in the second 60
        // seconds before the project file. Equal content makes it go in both, whatever its age.
        QDir().mkpath(fixture.recoveryFolder());
        // QFile::copy() does not overwrite, so a file still there from an earlier round would make
        // it fail.
        QFile::remove(file);
        QVERIFY(QFile::copy(path, file));
        QFile touched(file);
        // Setting the time needs an open file. ReadWrite keeps the bytes, while WriteOnly alone
        // would empty the file and make it differ.
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(modified, QFileDevice::FileModificationTime));
        touched.close();
        fixture.prompts.clearPrompts();
        QVERIFY(openProjectFromPath(*fixture.context, path));
        QVERIFY(!QFileInfo::exists(file));
        // Nothing was offered.
        QCOMPARE(fixture.prompts.prompts().size(), 1);
        QCOMPARE(fixture.prompts.prompts().first().kind, QStringLiteral("information"));
    }
    // A differing older snapshot is neither offered nor removed.
    CADProject other = board(QStringLiteral("left"));
    other.setModel(QStringLiteral("other"));
    QVERIFY(write(file, other));
    QFile touched(file);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // Dated before the project file, so the file counts as the later work although the contents
    // differ.
    QVERIFY(touched.setFileTime(QFileInfo(path).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    touched.close();
    QVERIFY(openProjectFromPath(*fixture.context, path));
    QVERIFY(QFileInfo::exists(file));
}

void TestAppRecovery::snapshotGetsPathsOfItsOwn() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture);
    ProjectImage *layer = context.project->findLayer(QStringLiteral("cad_top"));
    QVERIFY(layer);
    layer->setCopperAreas({WorkerCopyWatch::probedArea(QStringLiteral("probe"), QPoint(0, 0), QPoint(40, 40))});
    context.markProjectChanged();
    // Created once the probed area is in the layer and before the job starts, so it is in place
    // for the whole snapshot.
    WorkerCopyWatch watch(QStringLiteral("cad_top"), QStringLiteral("probe"));
    snapshot(context);
    // The area is looked up again in the project of the window, to be compared with the one seen
    // during the job.
    QVERIFY(watch.sawPathsOfItsOwn(context.project->findLayer(QStringLiteral("cad_top"))->copperAreas().first()));
}

// Creates a full QApplication, which the widgets need and which qApp refers to in
// failedSnapshotIsReported().
QTEST_MAIN(TestAppRecovery)
#include "test_app_recovery.moc"
