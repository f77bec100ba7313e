/*
 * Drives the New Project dialog inside a main window built by a fixture and checks what the
 * operator sees, what lands on disk and what state the window is left in. Each test makes its own
 * fixture, so folders, settings and recorded prompts do not pass from one test to the next.
 * Answers to file pickers, choices and questions are queued before the call that asks for them;
 * where none is queued, the prompt behaves as cancelled or takes its default. Tests call the
 * dialog's methods directly or trigger the window's actions, then compare the window's context
 * with the project file read back. Because prompts accumulate, the record is cleared before a step
 * whose prompts are counted or read from the start.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "cadproject.h"
#include "mainwindowcontext.h"
#include "newprojectdialog.h"
#include "projectrecovery.h"
#include "projectsfolder.h"
#include "recentprojects.h"
#include "recoverytimer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace ProjectFileFixtures;

// File > New Project: the dialog, its photos and the project file it writes into the projects folder.
class TestAppNewProject : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these private slots as test functions in the order they are declared.
    void projectsFolderSetting();
    void dialogLayout();
    void createWritesIntoTheProjectsFolder();
    void nameIsRequired();
    void existingFileIsNotReplacedSilently();
    void replacedProjectLeavesNoSnapshotToOffer();
    void unwritableFolderKeepsTheDialogOpen();
    void photos();
    void projectWithoutPhotosHasNoActiveImage();
    void photoListPreviewAndStartFolder();

private:
    // The helpers stand under plain private, not under the slots, so Qt Test does not run them as
    // tests.
    static QString writeFile(const MainWindowFixture &fixture, const QString &name, const QByteArray &bytes);
    static void addPhoto(MainWindowFixture &fixture, NewProjectDialog &dialog, const QString &file,
                         const QString &slotLabel);
};

// Returns the path whether or not the file could be opened. Missing parent folders are not
// created, so a name such as "a/tall.png" needs its folder made beforehand.
QString TestAppNewProject::writeFile(const MainWindowFixture &fixture, const QString &name, const QByteArray &bytes) {
    const QString path = fixture.dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The answers are queued in the order the dialog asks: the file first, then the slot. Swapping
// them would hand the slot label to the file picker.
void TestAppNewProject::addPhoto(MainWindowFixture &fixture, NewProjectDialog &dialog, const QString &file,
                                 const QString &slotLabel) {
    fixture.prompts.addAnswer(file);
    fixture.prompts.addAnswer(slotLabel);
    dialog.choosePhotoForSlot();
}

void TestAppNewProject::projectsFolderSetting() {
    MainWindowFixture fixture;
    // Unset: "Velmora/Projects" in the user's documents.
    QCOMPARE(projectsFolder(fixture.settingsPath()),
             QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                             QStringLiteral("/Velmora/Projects")));
    QCOMPARE(defaultProjectsFolder(), projectsFolder(fixture.settingsPath()));
    // The trailing slash goes in and does not come out, so the stored folder can be joined with
    // "/name" without doubling the separator.
    setProjectsFolder(fixture.settingsPath(), fixture.dir.filePath(QStringLiteral("mine/")));
    QCOMPARE(projectsFolder(fixture.settingsPath()), fixture.dir.filePath(QStringLiteral("mine")));

    // None of the three levels exists yet, so a single call has to create a, b and c.
    const QString nested = fixture.dir.filePath(QStringLiteral("a/b/c"));
    QVERIFY(ensureProjectsFolder(nested));
    QVERIFY(QFileInfo(nested).isDir());
    // A regular file stands where a parent folder would be needed, so creating "plain/sub" fails
    // whatever permissions the user running the test has.
    writeFile(fixture, QStringLiteral("plain"), "x");
    QString error;
    QVERIFY(!ensureProjectsFolder(fixture.dir.filePath(QStringLiteral("plain/sub")), &error));
    QVERIFY(error.startsWith(QStringLiteral("Cannot create the projects folder: ")));
}

void TestAppNewProject::dialogLayout() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    bool seen = false;
    // Triggering the action does not return while the modal dialog is open, so the checks are
    // queued first and run from the dialog's own event loop. Queued after the trigger, they would
    // come too late.
    QTimer::singleShot(0, context.window.get(), [&] {
        auto *dialog = qobject_cast<NewProjectDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Create Project"));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("projectNameEdit"))->placeholderText(),
                 QStringLiteral("Project name"));
        auto *category = dialog->findChild<QComboBox *>(QStringLiteral("projectCategoryCombo"));
        QCOMPARE(category->count(), 4);
        QCOMPARE(category->currentText(), QStringLiteral("ECU"));
        QVERIFY(!category->isEditable());
        QCOMPARE(dialog->findChild<QGroupBox *>()->title(), QStringLiteral("Photos (max 10)"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("photoPreview"))->text(),
                 QStringLiteral("No photo selected"));
        // A failing check inside the lambda returns only from the lambda. This flag is set after
        // the last of them, so the test body can tell that they ran and passed.
        seen = true;
        // Closing the dialog is what lets the trigger call below return.
        dialog->findChild<QPushButton *>(QStringLiteral("cancelProjectButton"))->click();
    });
    context.actions.newProject->trigger();
    QVERIFY(seen);
    // Cancel writes nothing and opens nothing.
    QVERIFY(context.projectPath().isEmpty());
    QVERIFY(!QFileInfo::exists(fixture.projectsFolder()));
}

void TestAppNewProject::createWritesIntoTheProjectsFolder() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    NewProjectDialog dialog(context, context.window.get());
    // The name has outer spaces and two characters that are replaced in the file name. The project
    // keeps it exactly as typed, the file becomes A_B_C.vlm and the window title shows the trimmed
    // A/B:C.
    dialog.findChild<QLineEdit *>(QStringLiteral("projectNameEdit"))->setText(QStringLiteral("  A/B:C  "));
    dialog.findChild<QComboBox *>(QStringLiteral("projectCategoryCombo"))->setCurrentIndex(2);
    dialog.findChild<QLineEdit *>(QStringLiteral("projectManufacturerEdit"))->setText(QStringLiteral("Maker"));
    dialog.findChild<QLineEdit *>(QStringLiteral("projectPartNumberEdit"))->setText(QStringLiteral("PN-1"));
    // The bottom photo is added first and becomes image_1, the top one image_2. The active image
    // checked further down is image_2, so it is chosen by slot and not by order of adding.
    addPhoto(fixture, dialog, writeFile(fixture, QStringLiteral("bottom.png"), pngBytes(Qt::blue)),
             QStringLiteral("BOTTOM WITH COMPONENTS"));
    addPhoto(fixture, dialog, writeFile(fixture, QStringLiteral("top.png"), pngBytes(Qt::red)),
             QStringLiteral("TOP WITH COMPONENTS"));
    // Adding the photos recorded file and slot prompts; they are dropped so that the empty list
    // below speaks for createProject alone.
    fixture.prompts.clearPrompts();

    // The projects folder does not exist yet: it is created.
    QVERIFY(!QFileInfo::exists(fixture.projectsFolder()));
    // Called directly, without running the dialog modally; the result code then shows whether the
    // dialog accepted itself.
    QVERIFY(dialog.createProject());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(fixture.prompts.prompts().isEmpty());
    const QString file = fixture.projectsFolder() + QStringLiteral("/A_B_C.vlm");
    QVERIFY(QFileInfo::exists(file));
    const CADProject written = read(file);
    QCOMPARE(written.name(), QStringLiteral("  A/B:C  "));
    QCOMPARE(written.category(), QStringLiteral("AIRBAG"));
    QCOMPARE(written.manufacturer(), QStringLiteral("Maker"));
    QCOMPARE(written.partNumber(), QStringLiteral("PN-1"));
    QCOMPARE(written.images().size(), 2);
    QCOMPARE(written.images()[1].id(), QStringLiteral("image_2"));

    QCOMPARE(context.projectPath(), QFileInfo(file).absoluteFilePath());
    QCOMPARE(context.window->windowTitle(), QStringLiteral("Velmora Corvane — A/B:C"));
    // The recent list holds normalized paths, so the expected path goes through the same
    // normalization before the comparison.
    QCOMPARE(context.recentProjects->list().first(), RecentProjects::normalizePath(file));
    QVERIFY(context.actions.saveProject->isEnabled());
    QVERIFY(context.actions.closeProject->isEnabled());
    QVERIFY(context.recoveryTimer->isActive());
    // The TOP photo with components is shown first, as a photo.
    QCOMPARE(context.activeImageId(), QStringLiteral("image_2"));
    QVERIFY(!context.activeImageIsLayer());

    // Nothing was changed since: closing asks only whether to close.
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    context.actions.closeProject->trigger();
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QVERIFY(context.projectPath().isEmpty());
}

void TestAppNewProject::nameIsRequired() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    NewProjectDialog dialog(context, context.window.get());
    dialog.findChild<QLineEdit *>(QStringLiteral("projectNameEdit"))->setText(QStringLiteral("   "));
    // A name made only of spaces counts as missing.
    QVERIFY(!dialog.createProject());
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("warning"));
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Create Project"));
    QCOMPARE(fixture.prompts.prompts()[0].text, QStringLiteral("Project name is required."));
    // Zero is QDialog::Rejected, also the value a dialog starts with, so the refusal has not
    // accepted it.
    QCOMPARE(dialog.result(), 0);
    QVERIFY(context.projectPath().isEmpty());
}

void TestAppNewProject::existingFileIsNotReplacedSilently() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString file = fixture.projectsFolder() + QStringLiteral("/Board.vlm");
    QVERIFY(write(file, board(QStringLiteral("Board"))));
    // The whole content is kept, so that the refused attempt can be shown to leave the file
    // untouched byte for byte.
    const QByteArray before = bytesOf(file);

    NewProjectDialog dialog(context, context.window.get());
    dialog.findChild<QLineEdit *>(QStringLiteral("projectNameEdit"))->setText(QStringLiteral("Board"));
    // No (the default): nothing written, the dialog stays.
    QVERIFY(!dialog.createProject());
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("question"));
    QCOMPARE(fixture.prompts.prompts()[0].title, QStringLiteral("Create Project"));
    QVERIFY(
        fixture.prompts.prompts()[0].text.startsWith(QStringLiteral("A project file with this name already exists")));
    QCOMPARE(bytesOf(file), before);
    QVERIFY(context.projectPath().isEmpty());

    // The same dialog is used again: declining the replacement leaves it ready for another attempt
    // with the same name.
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    QVERIFY(dialog.createProject());
    QVERIFY(read(file).images().isEmpty());
    QCOMPARE(context.projectPath(), QFileInfo(file).absoluteFilePath());
}

void TestAppNewProject::replacedProjectLeavesNoSnapshotToOffer() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    // The absolute path is used throughout, because it is compared with the open project's path
    // and also identifies the snapshot in the recovery folder.
    const QString file = QFileInfo(fixture.projectsFolder() + QStringLiteral("/Board.vlm")).absoluteFilePath();
    const QString folder = fixture.recoveryFolder();
    QVERIFY(write(file, board(QStringLiteral("Board"))));
    fixture.prompts.addAnswer(file);
    context.actions.openProject->trigger();
    QCOMPARE(context.projectPath(), file);

    // A snapshot of the open project is still being written when a new project replaces its file.
    context.project->setModel(QStringLiteral("old work"));
    context.markProjectChanged();
    QSemaphore proceed;
    // Wraps the real snapshot task so that it first waits on the semaphore, which keeps the
    // snapshot running for as long as the test needs. The wait has to happen off the test's
    // thread, since that thread releases it later. The wrapper must be in place before the
    // snapshot is started.
    context.recoverySnapshotTask = [&proceed](CADProject project, const QString &projectPath,
                                              const QString &snapshotFolder) {
        proceed.acquire();
        // The task owns its copy of the project, so replacing the open project meanwhile does not
        // change what it works on.
        return runRecoverySnapshotTask(std::move(project), projectPath, snapshotFolder);
    };
    startRecoverySnapshot(context);
    QVERIFY(recoverySnapshotRunning(context));

    NewProjectDialog dialog(context, context.window.get());
    dialog.findChild<QLineEdit *>(QStringLiteral("projectNameEdit"))->setText(QStringLiteral("Board"));
    fixture.prompts.addAnswer(int(QMessageBox::Yes));
    QVERIFY(dialog.createProject());
    // Released only after the new project has taken over the file. The old snapshot therefore
    // finishes late, which is the order in which it could be left beside the new project.
    proceed.release();
    QTRY_VERIFY_WITH_TIMEOUT(!recoverySnapshotRunning(context), 10000);
    // Handles events still queued when the snapshot stops counting as running, before the recovery
    // folder is inspected.
    QCoreApplication::processEvents();
    // The replaced project's work is not offered as newer work of the new one.
    QVERIFY(!ProjectRecovery::checkForNewerSnapshot(file, folder).available);
    // The snapshot file itself must be gone, not merely judged to be no newer than the project.
    QVERIFY(!QFileInfo::exists(ProjectRecovery::snapshotPath(file, folder)));
}

void TestAppNewProject::unwritableFolderKeepsTheDialogOpen() {
    MainWindowFixture fixture;
    writeFile(fixture, QStringLiteral("plain"), "x");
    // The configured projects folder lies below a regular file, so createProject fails while
    // creating the folder, before any project file can be written.
    fixture.setSetting(QStringLiteral("projects/folder"), fixture.dir.filePath(QStringLiteral("plain/projects")));
    MainWindowContext &context = fixture.build();
    NewProjectDialog dialog(context, context.window.get());
    dialog.findChild<QLineEdit *>(QStringLiteral("projectNameEdit"))->setText(QStringLiteral("Board"));
    QVERIFY(!dialog.createProject());
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("critical"));
    QVERIFY(fixture.prompts.prompts()[0].text.startsWith(
        QStringLiteral("Failed to save project.\n\nCannot create the projects folder: ")));
    QVERIFY(context.projectPath().isEmpty());
}

void TestAppNewProject::photos() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    NewProjectDialog dialog(context, context.window.get());
    const QString top = writeFile(fixture, QStringLiteral("top.PNG"), pngBytes(Qt::red));
    // This label names no content, and the photo is stored as WITH_COMPONENTS. The slot is stored
    // with an underscore in place of the space.
    addPhoto(fixture, dialog, top, QStringLiteral("MIDDLE 2"));
    QCOMPARE(dialog.photos().size(), 1);
    const ProjectImage &first = dialog.photos().first();
    QCOMPARE(first.id(), QStringLiteral("image_1"));
    QCOMPARE(first.slot(), QStringLiteral("MIDDLE_2"));
    QCOMPARE(first.content(), QStringLiteral("WITH_COMPONENTS"));
    QCOMPARE(first.originalFilename(), QStringLiteral("top.PNG"));
    // The format is lower case although the file ends in .PNG; the original file name keeps its
    // case.
    QCOMPARE(first.imageFormat(), QStringLiteral("png"));
    QCOMPARE(QSize(first.imageWidth(), first.imageHeight()), QSize(16, 12));
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("photoPreview"))->pixmap().isNull());

    // The same bytes again, under another name or slot: refused.
    fixture.prompts.clearPrompts();
    // The same colour gives the same bytes, so only name and slot differ. The message names the
    // photo already stored, not the new one.
    addPhoto(fixture, dialog, writeFile(fixture, QStringLiteral("copy.png"), pngBytes(Qt::red)),
             QStringLiteral("BOTTOM WITHOUT COMPONENTS"));
    QCOMPARE(fixture.prompts.prompts().last().title, QStringLiteral("Duplicate photo"));
    QCOMPARE(fixture.prompts.prompts().last().text,
             QStringLiteral("This exact image is already stored as MIDDLE_2 / WITH_COMPONENTS (top.PNG).\nSelect a "
                            "different photo for the new layer."));

    fixture.prompts.clearPrompts();
    // The extension is that of an image but the bytes are not, so the refusal rests on the
    // content.
    addPhoto(fixture, dialog, writeFile(fixture, QStringLiteral("notes.png"), "not an image"),
             QStringLiteral("TOP WITH COMPONENTS"));
    QCOMPARE(fixture.prompts.prompts().last().title, QStringLiteral("Photo"));
    QCOMPARE(fixture.prompts.prompts().last().text, QStringLiteral("The selected file is not a supported image."));

    fixture.prompts.clearPrompts();
    // This file was never written. A failed read has its own message, distinct from that for
    // unsupported content.
    addPhoto(fixture, dialog, fixture.dir.filePath(QStringLiteral("missing.png")),
             QStringLiteral("TOP WITH COMPONENTS"));
    QCOMPARE(fixture.prompts.prompts().last().text, QStringLiteral("Failed to read image."));

    // Cancelling the file or the slot adds nothing.
    fixture.prompts.clearPrompts();
    // With no answer queued the file picker counts as cancelled and records one prompt. The next
    // call gets a file but no slot and records two, which makes three, with the slot prompt at
    // index 2.
    dialog.choosePhotoForSlot();
    fixture.prompts.addAnswer(top);
    dialog.choosePhotoForSlot();
    QCOMPARE(fixture.prompts.prompts().size(), 3);
    QCOMPARE(fixture.prompts.prompts()[2].title, QStringLiteral("Photo type"));
    QCOMPARE(dialog.photos().size(), 1);

    // Ids follow the order of adding; a project holds ten photos at most.
    for (int i = 2; i <= 10; ++i)
        addPhoto(fixture, dialog,
                 writeFile(fixture, QStringLiteral("p%1.png").arg(i), pngBytes(QColor(i * 20, 10, 10))),
                 QStringLiteral("TOP WITHOUT COMPONENTS"));
    // One photo was stored before the loop and the loop adds nine. Their red values run from 40 to
    // 200 in steps of 20, so no two have the same bytes and none is refused as a duplicate.
    QCOMPARE(dialog.photos().size(), 10);
    QCOMPARE(dialog.photos().last().id(), QStringLiteral("image_10"));
    fixture.prompts.clearPrompts();
    dialog.choosePhotoForSlot();
    // At the limit the warning is the only prompt: the file picker is not opened at all.
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("warning"));
    QCOMPARE(dialog.photos().size(), 10);
}

void TestAppNewProject::projectWithoutPhotosHasNoActiveImage() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    NewProjectDialog dialog(context, context.window.get());
    dialog.findChild<QLineEdit *>(QStringLiteral("projectNameEdit"))->setText(QStringLiteral("Bare"));
    QVERIFY(dialog.createProject());
    QVERIFY(context.activeImageId().isEmpty());
    // The file written to disk names no active image either, not just the open window.
    QCOMPARE(read(context.projectPath()).activeImageId(), QString());
}

void TestAppNewProject::photoListPreviewAndStartFolder() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    // Held by pointer so that this dialog can be destroyed before the next one is created at the
    // end of the test.
    auto dialog = std::make_unique<NewProjectDialog>(context, context.window.get());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // It opens at the size it keeps: the preview box is there before any photo.
    const QSize opened = dialog->size();
    QVERIFY(opened.width() >= 640);
    auto *preview = dialog->findChild<QLabel *>(QStringLiteral("photoPreview"));
    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("photoList"));
    auto *count = dialog->findChild<QLabel *>(QStringLiteral("photoCount"));
    QVERIFY(preview && list && count);
    QCOMPARE(count->text(), QStringLiteral("Photos: 0 of 10"));

    // A tall and a wide photo, from two folders.
    QDir().mkpath(fixture.dir.filePath(QStringLiteral("a")));
    QDir().mkpath(fixture.dir.filePath(QStringLiteral("b")));
    fixture.prompts.clearPrompts();
    addPhoto(fixture, *dialog, writeFile(fixture, QStringLiteral("a/tall.png"), pngBytes(Qt::red, QSize(300, 1200))),
             QStringLiteral("TOP WITH COMPONENTS"));
    // Lets pending layout work run, so that a dialog growing with its photo would show in the size
    // check.
    QCoreApplication::processEvents();
    QCOMPARE(dialog->size(), opened);
    // The height limits this one: 260 / 1200 is smaller than 640 / 300, so 300 x 1200 becomes 65 x
    // 260.
    QCOMPARE(preview->pixmap().size(), QSize(65, 260)); // whole, scaled into 640 x 260
    QVERIFY(preview->contentsRect().height() >= 260);
    addPhoto(fixture, *dialog, writeFile(fixture, QStringLiteral("b/wide.png"), pngBytes(Qt::blue, QSize(3200, 400))),
             QStringLiteral("BOTTOM WITHOUT COMPONENTS"));
    // Here the width limits: 3200 is scaled by 0.2 to 640, and 400 becomes 80. The preview has
    // moved on to the photo just added.
    QCOMPARE(preview->pixmap().size(), QSize(640, 80));
    QCOMPARE(list->count(), 2);
    // Entries are numbered from one in the order of adding and show the file name without its
    // folder.
    QCOMPARE(list->item(0)->text(), QStringLiteral("1. tall.png — TOP WITH COMPONENTS"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("2. wide.png — BOTTOM WITHOUT COMPONENTS"));
    QCOMPARE(count->text(), QStringLiteral("Photos: 2 of 10"));
    // Choosing a photo of the list shows it.
    list->setCurrentRow(0);
    QCOMPARE(preview->pixmap().size(), QSize(65, 260));

    // The picker starts where the last photo was chosen, also in the next dialog.
    QCOMPARE(fixture.prompts.prompts()[0].kind, QStringLiteral("openFile"));
    QCOMPARE(fixture.prompts.prompts()[0].text, QString());
    // Each photo records two prompts, file then slot, so index 2 is the second file picker. For a
    // file picker the recorded text is the folder it starts in; the first had none.
    QCOMPARE(fixture.prompts.prompts()[2].text, fixture.dir.filePath(QStringLiteral("a")));
    // The first dialog is gone before the next opens, so the remembered folder cannot live in the
    // dialog object.
    dialog.reset();
    NewProjectDialog next(context, context.window.get());
    fixture.prompts.clearPrompts();
    // No file is queued, so this picker is cancelled; only its start folder matters.
    next.choosePhotoForSlot();
    QCOMPARE(fixture.prompts.prompts()[0].text, fixture.dir.filePath(QStringLiteral("b")));
}

// The test class is declared in this .cpp with Q_OBJECT, so its moc file has to be included here
// at the end.
QTEST_MAIN(TestAppNewProject)
#include "test_app_newproject.moc"
