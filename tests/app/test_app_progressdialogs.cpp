/*
 * Checks the dialogs shown while a project is saved or opened, and the background runs behind
 * them. The first tests look at the dialogs alone: texts in both languages, size, phases and their
 * refusal to close. The others save, load and compare real files in a temporary directory, where a
 * run returns its outcome as a value once the worker is done. They also pin down what passes
 * between the open project and the worker: the worker gets a copy with paths of its own, hands
 * connections back in the result, and turns an exception into an error text.
 */
#include "projectbackgroundwork.h"
#include "projectfilefixtures.h"
#include "projectprogressdialogs.h"
#include "workercopywatch.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <new>
#include <stdexcept>

// The save and opening dialogs: their texts, their phases, and that the user cannot close them.
class TestAppProgressDialogs : public QObject {
    Q_OBJECT

private slots:
    void openingPhases_data();
    void openingPhases();
    void openingDialog();
    void saveDialog();
    void userCannotClose();
    void backgroundRunsReturnTheirResults();
    void saveAndComparisonGetPathsOfTheirOwn();
    void saveTakesConnectionsOfCurrentInputs();
    void workerFailureIsAFailure_data();
    void workerFailureIsAFailure();
};

void TestAppProgressDialogs::openingPhases_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("text");
    // Phases outside 0 to 2 are allowed and take the nearest text: -1 reads like 0, and 7 in the
    // last row like 2.
    QTest::newRow("below") << -1 << false << QStringLiteral("Reading and validating file…");
    QTest::newRow("0") << 0 << true << QStringLiteral("Читаем файл и проверяем структуру…");
    QTest::newRow("1") << 1 << false << QStringLiteral("Preparing images and layers…");
    QTest::newRow("1 ru") << 1 << true << QStringLiteral("Подготавливаем изображения и слои…");
    QTest::newRow("2") << 2 << false << QStringLiteral("Rebuilding copper and electrical connections…");
    QTest::newRow("above") << 7 << true << QStringLiteral("Пересчитываем медь и электрические связи…");
}

void TestAppProgressDialogs::openingPhases() {
    QFETCH(int, phase);
    QFETCH(bool, russian);
    QFETCH(QString, text);
    LoadingAnimation::ProjectProgress dialog(nullptr, QStringLiteral("board.vlm"), russian);
    dialog.setPhase(phase);
    // The label is found by its object name, so the dialog need not be shown.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("projectLoadingPhase"))->text(), text);
}

void TestAppProgressDialogs::openingDialog() {
    LoadingAnimation::ProjectProgress english(nullptr, QStringLiteral("<b>board</b>.vlm"), false);
    QCOMPARE(english.objectName(), QStringLiteral("projectLoadingAnimation"));
    QCOMPARE(english.windowTitle(), QStringLiteral("Opening project"));
    QCOMPARE(english.windowModality(), Qt::ApplicationModal);
    QVERIFY(!(english.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(english.size(), QSize(610, 350));
    // No phase was set, so the dialog has to start with the text of phase 0.
    QCOMPARE(english.phaseText(), QStringLiteral("Reading and validating file…"));
    QStringList texts;
    for (const QLabel *label : english.findChildren<QLabel *>())
        texts.append(label->text());
    QVERIFY(texts.contains(QStringLiteral("Assembling your project layers")));
    // The file name is shown as written.
    for (const QLabel *label : english.findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("<b>board</b>.vlm"))
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    LoadingAnimation::ProjectProgress russian(nullptr, QStringLiteral("board.vlm"), true);
    QCOMPARE(russian.windowTitle(), QStringLiteral("Открытие проекта"));

    // The circuit view paints without trouble at its smallest height.
    english.show();
    // Grabbing renders the dialog into a picture, so its paint code runs at once.
    const QImage picture = english.grab().toImage();
    QVERIFY(!picture.isNull());
}

void TestAppProgressDialogs::saveDialog() {
    SaveProgress dialog;
    prepareSaveProgress(dialog, false);
    QCOMPARE(dialog.objectName(), QStringLiteral("projectSaveProgress"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Saving project"));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog.size(), QSize(480, 170));
    QCOMPARE(dialog.phaseLabel()->text(), QStringLiteral("Checking connectivity and copper fill…"));
    QVERIFY(dialog.phaseLabel()->wordWrap());
    QCOMPARE(dialog.noteLabel()->text(), QStringLiteral("Please wait. The project is written safely; editing and "
                                                        "another save are temporarily unavailable."));
    const QProgressBar *bar = dialog.findChild<QProgressBar *>();
    // With both ends at 0 a QProgressBar shows a busy indicator instead of a percentage.
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    // Preparing the dialog has already set the text of phase 0; from there the caller moves it on,
    // naming the language each time.
    showSavePhase(dialog, 1, false);
    QCOMPARE(dialog.phaseLabel()->text(), QStringLiteral("Preparing and writing the file…"));

    SaveProgress russian;
    prepareSaveProgress(russian, true);
    QCOMPARE(russian.windowTitle(), QStringLiteral("Сохранение проекта"));
    QCOMPARE(russian.phaseLabel()->text(), QStringLiteral("Проверка связей и заливки…"));
    showSavePhase(russian, 1, true);
    QCOMPARE(russian.phaseLabel()->text(), QStringLiteral("Подготовка и запись файла…"));
}

void TestAppProgressDialogs::userCannotClose() {
    SaveProgress save;
    LoadingAnimation::ProjectProgress load(nullptr, QStringLiteral("board.vlm"), false);
    for (QDialog *dialog : {static_cast<QDialog *>(&save), static_cast<QDialog *>(&load)}) {
        dialog->show();
        // Escape, closing the window and a direct reject() are separate ways out of a QDialog, so
        // each is tried and must leave it visible.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        dialog->close();
        QVERIFY(dialog->isVisible());
        dialog->reject();
        QVERIFY(dialog->isVisible());
        // Only the owner ends it.
        dialog->accept();
        QVERIFY(!dialog->isVisible());
    }
}

void TestAppProgressDialogs::backgroundRunsReturnTheirResults() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.vlm"));
    CADProject project = ProjectFileFixtures::board(QStringLiteral("Board"));
    const ProjectSave::Result saved = ProjectSave::runWithProgress(nullptr, path, project, false);
    QVERIFY2(saved.ok, qPrintable(saved.errorText));
    // The connections found during the save come back in the result. The caller has to store them
    // itself, as the check below finds none in the project.
    QCOMPARE(saved.electricalConnections.size(), 1);
    // The open project itself is not touched by the save.
    QVERIFY(project.electricalConnections().isEmpty());

    ProjectLoad::Result loaded = ProjectLoad::runWithAnimation(nullptr, path, true);
    QVERIFY2(loaded.ok, qPrintable(loaded.errorText));
    QCOMPARE(loaded.project.name(), QStringLiteral("Board"));
    // The project in memory still has no connections, so this one was read from the file.
    QCOMPARE(loaded.project.electricalConnections().size(), 1);

    const ProjectLoad::Result missing =
        ProjectLoad::runWithAnimation(nullptr, dir.filePath(QStringLiteral("missing.vlm")), false);
    // A file that cannot be opened ends in a normal result with an error text, not in an
    // exception.
    QVERIFY(!missing.ok);
    QVERIFY(missing.errorText.startsWith(QStringLiteral("Cannot open project for reading")));

    QVERIFY(!compareWithSavedFileWithProgress(nullptr, path, loaded.project, false).differs);
    // A single changed text field is enough to count as a difference.
    loaded.project.setModel(QStringLiteral("M"));
    QVERIFY(compareWithSavedFileWithProgress(nullptr, path, loaded.project, false).differs);
}

void TestAppProgressDialogs::saveAndComparisonGetPathsOfTheirOwn() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.vlm"));
    CADProject project = ProjectFileFixtures::board(QStringLiteral("Board"));
    // The area carries an id by which the watch finds it again in the worker's copy of the layer.
    project.layers()[0].setCopperAreas(
        {WorkerCopyWatch::probedArea(QStringLiteral("probe"), QPoint(0, 0), QPoint(40, 40))});
    {
        // The block ends this watch before the next one begins, so the save and the comparison are
        // each observed by their own.
        WorkerCopyWatch watch(QStringLiteral("cad_top"), QStringLiteral("probe"));
        QVERIFY(ProjectSave::runWithProgress(nullptr, path, project, false).ok);
        // The area of the open project is passed in to be set against the one the worker saw.
        QVERIFY(watch.sawPathsOfItsOwn(project.layers().at(0).copperAreas().first()));
    }
    WorkerCopyWatch watch(QStringLiteral("cad_top"), QStringLiteral("probe"));
    // The result does not matter here; the call is made for the copy it hands to the worker.
    compareWithSavedFileWithProgress(nullptr, path, project, false);
    QVERIFY(watch.sawPathsOfItsOwn(project.layers().at(0).copperAreas().first()));
}

// A save of a project whose inputs and connections are those of its reference writes its connections as they are;
// any other project is rebuilt first.
void TestAppProgressDialogs::saveTakesConnectionsOfCurrentInputs() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.vlm"));
    // Opens the file anew on each call, so it gives what the latest save wrote. A file that cannot
    // be opened gives empty bytes.
    const auto bytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    CADProject project = ProjectFileFixtures::board(QStringLiteral("Board"));
    // Gives the project image data, so the empty image list of the reference below means that
    // images were left out of it.
    project.images()[0].setImageData(QByteArray("photo"));
    // Without a reference nothing counts as current, so the first save has to rebuild.
    QVERIFY(!connectionsStillCurrent(project, nullptr));
    ProjectSave::Result saved = ProjectSave::runWithProgress(nullptr, path, project, false);
    QVERIFY2(saved.ok, qPrintable(saved.errorText));
    QCOMPARE(saved.electricalConnections.size(), 1);
    // Has to come before the reference is taken, because the reference covers the connections as
    // well as the inputs.
    project.setElectricalConnections(saved.electricalConnections);
    const QByteArray rebuilt = bytes();
    const std::shared_ptr<const CADProject> reference = connectivityReference(project);
    QVERIFY(reference->images().isEmpty());
    QVERIFY(connectionsStillCurrent(project, reference));
    QVERIFY(connectionsStillCurrent(CADProject(project), reference));

    // Still current: the same file, from the same connections.
    QVERIFY(
        ProjectSave::runWithProgress(nullptr, path, project, false, connectionsStillCurrent(project, reference)).ok);
    // Byte for byte the same file, so leaving out the rebuild cannot be seen in the result.
    QCOMPARE(bytes(), rebuilt);

    // Connections that no rebuild gives are no longer those of the reference, and a moved trace neither.
    CADProject edited = project;
    QList<ElectricalConnection> connections = edited.electricalConnections();
    // Only the connections differ here, while the inputs are still those of the reference. That
    // alone must be enough to make them not current.
    connections[0].network_id = QStringLiteral("net_given");
    edited.setElectricalConnections(connections);
    QVERIFY(!connectionsStillCurrent(edited, reference));
    saved = ProjectSave::runWithProgress(nullptr, path, edited, false, connectionsStillCurrent(edited, reference));
    QVERIFY(saved.ok);
    // The rebuild works from the inputs and drops the given name, so result and file are those of
    // the first save.
    QCOMPARE(saved.electricalConnections, project.electricalConnections());
    QCOMPARE(bytes(), rebuilt);
    CADProject moved = project;
    QList<CADTrace> traces = moved.layers().at(0).traces();
    QVERIFY(!traces.isEmpty());
    // One pixel at one end of one trace is already a changed input.
    traces[0].points[0] += QPoint(1, 0);
    moved.layers()[0].setTraces(traces);
    QVERIFY(!connectionsStillCurrent(moved, reference));

    // Given as current, they are written as they are.
    saved = ProjectSave::runWithProgress(nullptr, path, edited, false, true);
    QCOMPARE(saved.electricalConnections, connections);
    QVERIFY(bytes().contains("net_given"));
}

void TestAppProgressDialogs::workerFailureIsAFailure_data() {
    // The two rows throw different exception types, and both must end as a result with an error
    // text.
    QTest::addColumn<bool>("outOfMemory");
    QTest::newRow("memory ran out") << true;
    QTest::newRow("exception") << false;
}

// Work behind the dialog that fails on the worker (here: memory runs out as the copy is looked at) ends as a failure
// of its own kind: the save fails with the reason, and a comparison that could not be made counts as a difference, so
// that the user is asked before the project is replaced.
void TestAppProgressDialogs::workerFailureIsAFailure() {
    QFETCH(bool, outOfMemory);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.vlm"));
    const CADProject project = ProjectFileFixtures::board(QStringLiteral("Board"));
    QVERIFY(ProjectSave::runWithProgress(nullptr, path, project, false).ok);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Kept to show later that the failed save left the earlier file as it was.
    const QByteArray before = file.readAll();
    file.close();

    // The probe is called with the worker's copy, so throwing from it stands in for a failure in
    // the middle of the work.
    setWorkerCopyProbe([outOfMemory](const CADProject &) {
        if (outOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error("disk on fire");
    });
    const QString reason = outOfMemory ? QStringLiteral("std::bad_alloc") : QStringLiteral("disk on fire");
    const UnsavedChanges::Comparison compared = compareWithSavedFileWithProgress(nullptr, path, project, false);
    const ProjectSave::Result saved = ProjectSave::runWithProgress(nullptr, path, project, false);
    // Removed before the checks, because a failed check leaves the test at once and the probe
    // would then break later runs.
    setWorkerCopyProbe(nullptr);
    // Project and file are the same here, so the difference can only come from the failed
    // comparison.
    QVERIFY(compared.differs);
    QCOMPARE(compared.error, reason);
    QVERIFY(!saved.ok);
    QCOMPARE(saved.errorText, reason);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

QTEST_MAIN(TestAppProgressDialogs)
#include "test_app_progressdialogs.moc"
