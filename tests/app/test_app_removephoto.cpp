/*
 * Checks removeOriginalPhoto, which takes an original photo out of the open project but keeps the
 * layers made from it, after a question and a backup. The tests open a small board in a built
 * window, queue the answer to the question, call the removal and then compare the project, the
 * folder on disk, the canvas and the session with what they were before. Projects are compared
 * through the bytes the project writer produces for them. One test covers a successful removal in
 * detail, one what the canvas shows afterwards, one the refusals, which must leave everything as
 * it was, and one a backup big enough for a progress dialog.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "projectcommands.h"
#include "projecttree.h"
#include "removephotocommand.h"

#include <QMainWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <functional>

using namespace ProjectFileFixtures;

namespace {

// Scripted answers, and a hook that runs while the question is open (the user may change the project then).
class HookedPrompts : public ScriptedUserPrompts {
public:
    // May stay empty, and then the question is only answered. When set, it runs before the answer
    // is returned, so the caller finds the changed state as soon as it has its Yes.
    std::function<void()> duringQuestion;

    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override {
        if (duringQuestion)
            duringQuestion();
        return ScriptedUserPrompts::question(parent, title, text, buttons, defaultButton);
    }
};

// Two photos; a Crop cut from the TOP photo and a CAD layer drawn on that Crop. The CAD layer has no pixels of
// its own: its Crop carries it once the photo is gone. The TOP photo's file name looks like markup.
CADProject ampBoard() {
    CADProject project;
    project.setName(QStringLiteral("amp"));
    ProjectImage top =
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::darkGreen);
    top.setOriginalFilename(QStringLiteral("<b>top</b>.png"));
    // BOTTOM must stay second: the large backup test replaces its bytes through index 1. No layer
    // is linked to it, so it also serves as the photo whose removal touches no layer.
    project.images() = {top, photo(QStringLiteral("image_2"), QStringLiteral("BOTTOM"),
                                   QStringLiteral("WITH_COMPONENTS"), Qt::darkBlue)};
    ProjectImage crop;
    crop.setId(QStringLiteral("layer_1"));
    crop.setName(QStringLiteral("Crop top"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setSourceImageId(QStringLiteral("image_1"));
    crop.setImageData(pngBytes(Qt::green));
    crop.setImageFormat(QStringLiteral("png"));
    crop.setImageWidth(16);
    crop.setImageHeight(12);
    ProjectImage cad;
    cad.setId(QStringLiteral("cad_layer_2"));
    cad.setName(QStringLiteral("CAD top"));
    cad.setLayerKind(QStringLiteral("CAD"));
    // The CAD layer has two links, one to the photo, which the removal clears, and one to the
    // Crop, which has pixels of its own.
    cad.setSourceImageId(QStringLiteral("image_1"));
    cad.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    CADTrace trace;
    trace.id = QStringLiteral("trace_1");
    trace.points = {QPoint(2, 2), QPoint(12, 2)};
    trace.width_mm = 0.25;
    cad.setTraces({trace});
    project.layers() = {crop, cad};
    project.setActiveImageId(QStringLiteral("image_1"));
    return project;
}

// The project as a file holds it, for comparing two projects byte for byte.
QByteArray written(const CADProject &project) {
    // Every call writes into a temporary folder of its own, which is deleted on return. Only what
    // the file format stores takes part in a comparison; a failed write gives an empty array.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("compare.vlm"));
    return writeProjectFile(path, project) ? bytesOf(path) : QByteArray();
}

QStringList filesIn(const QString &folder) {
    // Sorted by name and without subfolders, so two listings of an unchanged folder are equal as
    // lists.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The places are filled with the photo's name, its layer kind, its original file name, the summary
// of kept layers and the backup path, in this order.
const QString kQuestionRu = QStringLiteral(
    "Удалить только исходное фото из проекта?\n\n%1 / %2 — %3\n\n%4\n\nCrop, рабочие копии, CAD и новые подложки "
    "останутся. Файл фотографии на диске удалён не будет.\nРезервная копия текущего проекта (потребуется место на "
    "диске):\n%5\nДля восстановления откройте эту копию; обычный Undo CAD это удаление не отменяет.");

} // namespace

class TestAppRemovePhoto : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Both objects are new for each data row, so no queued answer, recorded prompt or hook
        // reaches the next one.
        m_fixture = std::make_unique<MainWindowFixture>();
        m_prompts = std::make_unique<HookedPrompts>();
    }
    void cleanup() {
        // The window goes first because its context may still point to the prompts.
        m_fixture.reset();
        m_prompts.reset();
    }
    void removesTheShownPhotoAfterABackup();
    void showsAgainWhatWasShown_data();
    void showsAgainWhatWasShown();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void largeBackupIsWrittenBehindProgress();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    // Gives write access to the session's project, so checks that only read go through
    // std::as_const. A non-const call on a list still shared with a copy could detach it and move
    // its records.
    CADProject &project() { return *context().project; }
    QString status() { return context().window->statusBar()->currentMessage(); }
    // Writes the board into the temporary folder under the file name, opens it as the user would, and answers
    // every prompt from here on through the hooked prompts.
    QString open(const CADProject &board, const QString &language,
                 const QString &fileName = QStringLiteral("amp.vlm")) {
        // The language has to be stored before build, since the window takes its texts from the
        // settings while it is built.
        m_fixture->setSetting(QStringLiteral("ui/language"), language);
        m_fixture->build();
        context().canvas->resize(900, 600);
        // Boards get a subfolder of their own, so a listing of the project's folder shows just the
        // project file and its backups.
        const QString path = m_fixture->dir.filePath(QStringLiteral("boards/") + fileName);
        if (!write(path, board) || !openProjectFromPath(context(), path))
            return QString();
        // Swapped in only after the project is open, so prompts shown while opening do not count.
        // An empty path returned above means that writing or opening failed, which callers check
        // first.
        context().prompts = m_prompts.get();
        return path;
    }
    bool treeLists(const QString &id) {
        // The iterator visits nested items as well as top-level ones and yields null past the
        // last. Matching uses the stored id, not the visible text, which depends on the language.
        for (QTreeWidgetItemIterator it(context().projectTree); *it; ++it) {
            if ((*it)->data(0, ProjectTree::IdRole).toString() == id)
                return true;
        }
        return false;
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<HookedPrompts> m_prompts;
};

void TestAppRemovePhoto::removesTheShownPhotoAfterABackup() {
    const QString path = open(ampBoard(), QStringLiteral("ru"));
    QVERIFY(!path.isEmpty());
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("image_1"), false));
    // Set by hand so that the check for an empty selection after the removal proves that it was
    // cleared.
    context().session->selectedOriginalId = QStringLiteral("image_1");
    // Shares its data with the open project until one of them changes, so it keeps the state from
    // before the removal for the comparison with the backup.
    const CADProject before = project();
    const QByteArray fileBytes = bytesOf(path);
    const quint64 changes = context().session->changeCount;
    // The answer must be queued before the call, because the question is asked and answered inside
    // it.
    m_prompts->addAnswer(QMessageBox::Yes);

    removeOriginalPhoto(context(), QStringLiteral("image_1"));

    // One backup beside the project, under a fresh UUID; the project file itself is untouched.
    const QStringList files = filesIn(QFileInfo(path).absolutePath());
    QCOMPARE(files.size(), 2);
    QVERIFY(files.contains(QStringLiteral("amp.vlm")));
    // Takes whichever of the two names is not the project's. In sorted order amp.vlm comes before
    // the longer amp.vlm.before-..., so this is normally index 1, but the test does not depend on
    // it.
    const QString backupName = files.at(files.at(0) == QLatin1String("amp.vlm") ? 1 : 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^amp\\.vlm\\.before-original-removal-[0-9a-f]{8}-[0-9a-f]{4}-"
                                               "[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.vlm$"))
                 .match(backupName)
                 .hasMatch(),
             qPrintable(backupName));
    const QString backupPath = QFileInfo(path).absolutePath() + QLatin1Char('/') + backupName;
    QCOMPARE(bytesOf(path), fileBytes);
    CADProject backup;
    QString error;
    QVERIFY2(readProjectFile(backupPath, &backup, &error), qPrintable(error));
    // The backup is compared with the project held in memory, not with the file on disk, since it
    // has to hold the current state, unsaved edits included.
    QCOMPARE(written(backup), written(before));

    // The question names the photo and the kept layers as written, and the backup path.
    QCOMPARE(m_prompts->prompts().size(), 1);
    QCOMPARE(m_prompts->prompts().first().kind, QStringLiteral("question"));
    QCOMPARE(m_prompts->prompts().first().title, QStringLiteral("Удалить оригинал — сохранить слои"));
    const QString summary = QStringLiteral("Можно удалить оригинал — слои сохранятся\nСохраняются без изменения "
                                           "координат и подложек:\n• layer_1 — Crop top\n• cad_layer_2 — CAD top");
    // All five values go into a single arg call, which replaces the places in one pass. With
    // chained calls, a percent sign followed by a digit in a path would be taken for another
    // place.
    QCOMPARE(m_prompts->prompts().first().text,
             kQuestionRu.arg(QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), QStringLiteral("<b>top</b>.png"),
                             summary, QDir::toNativeSeparators(backupPath)));

    // Removed from the project; the layers stay and only lose their link.
    QVERIFY(!std::as_const(project()).findImage(QStringLiteral("image_1")));
    QCOMPARE(project().images().size(), 1);
    QCOMPARE(project().layers().size(), 2);
    for (const ProjectImage &layer : std::as_const(project()).layers())
        QVERIFY(layer.sourceImageId().isEmpty());
    QCOMPARE(project().layers().at(1).traces().size(), 1);
    // Only growth is required; how many changes one removal counts as is left open.
    QVERIFY(context().session->changeCount > changes);
    QVERIFY(!treeLists(QStringLiteral("image_1")));
    QVERIFY(treeLists(QStringLiteral("layer_1")));
    QVERIFY(context().session->selectedOriginalId.isEmpty());

    // The photo was shown: the canvas is empty, in original mode, and nothing is edited.
    QVERIFY(context().activeImageId().isEmpty());
    QVERIFY(!context().activeImageIsLayer());
    QVERIFY(!context().editing());
    QVERIFY(!context().canvas->activeLayer());
    QVERIFY(context().canvas->isShowingOriginal());
    QVERIFY(context().canvas->layerPixmap().isNull());
    QCOMPARE(status(), QStringLiteral("Оригинал удалён: <b>top</b>.png. Crop и CAD сохранены. Резервная копия "
                                      "создана. Сохраните проект, чтобы записать удаление."));
}

// isLayer tells in which list the shown id is looked up. In the last row image_2 moves from index
// 1 to index 0 when image_1 goes, so a position or pointer remembered from before the removal
// would no longer fit.
void TestAppRemovePhoto::showsAgainWhatWasShown_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("isLayer");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("CAD layer, its photo removed") << "cad_layer_2" << true << "image_1"
                                                  << "<b>top</b>.png";
    QTest::newRow("CAD layer, another photo removed") << "cad_layer_2" << true << "image_2"
                                                      << "image_2.png";
    QTest::newRow("another photo") << "image_2" << false << "image_1"
                                   << "<b>top</b>.png";
}

// In an English interface: every text in English, names as written.
void TestAppRemovePhoto::showsAgainWhatWasShown() {
    QFETCH(QString, shown);
    QFETCH(bool, isLayer);
    QFETCH(QString, removed);
    QFETCH(QString, fileName);
    QVERIFY(!open(ampBoard(), QStringLiteral("en")).isEmpty());
    QVERIFY(switchActiveLayerById(context(), shown, isLayer));
    m_prompts->addAnswer(QMessageBox::Yes);
    // A copy shares the lists (as a recovery snapshot does), so the removal moves every record it changes.
    const CADProject held = project();

    removeOriginalPhoto(context(), removed);

    QVERIFY(!std::as_const(project()).findImage(removed));
    QCOMPARE(context().activeImageId(), shown);
    QCOMPARE(context().activeImageIsLayer(), isLayer);
    // Bound to the record of the changed list, found by its id.
    const CADProject &current = project();
    const ProjectImage *record = isLayer ? current.findLayer(shown) : current.findImage(shown);
    QVERIFY(record);
    QCOMPARE(std::as_const(*context().canvas).activeLayer(), record);
    QVERIFY(!context().canvas->layerPixmap().isNull());
    QCOMPARE(m_prompts->prompts().size(), 1);
    QCOMPARE(m_prompts->prompts().first().title, QStringLiteral("Remove original — keep layers"));
    QVERIFY2(
        m_prompts->prompts().first().text.startsWith(
            QStringLiteral("Remove only the original photo from the project?\n\n%1 / WITH_COMPONENTS — %2\n\n")
                .arg(removed == QLatin1String("image_1") ? QStringLiteral("TOP") : QStringLiteral("BOTTOM"), fileName)),
        qPrintable(m_prompts->prompts().first().text));
    QVERIFY(m_prompts->prompts().first().text.contains(
        QStringLiteral("\n\nCrop layers, working copies, CAD layers and new underlays stay.")));
    QCOMPARE(status(), QStringLiteral("Original removed: %1. Crop and CAD layers are kept. Backup created. Save the "
                                      "project to record the removal.")
                           .arg(fileName));
}

// kind, title and textStart describe the last prompt shown. Only the start of the text is given,
// because the rest may hold a random backup name or an error from the system.
void TestAppRemovePhoto::refusalsChangeNothing_data() {
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textStart");
    QTest::newRow("answered No") << "no"
                                 << "question"
                                 << "Удалить оригинал — сохранить слои"
                                 << "Удалить только исходное фото из проекта?";
    QTest::newRow("question closed") << "closed"
                                     << "question"
                                     << "Удалить оригинал — сохранить слои"
                                     << "Удалить только исходное фото из проекта?";
    QTest::newRow("blocked plan") << "blocked"
                                  << "information"
                                  << "Удалить оригинал"
                                  << "Удаление заблокировано\nСохраняются без изменения координат и подложек:\n• "
                                     "layer_1 — Crop top\n• cad_layer_2 — CAD top\n• layer_3 — Copy\nПричины:\n• "
                                     "layer_3 — Copy — нет подтверждённой самостоятельной копии/Crop";
    QTest::newRow("project never saved") << "unsaved"
                                         << "information"
                                         << "Удалить оригинал"
                                         << "Сначала сохраните проект. Перед удалением будет создана отдельная "
                                            "резервная копия.";
    // A name too long for the file system: the backup cannot be created, whoever runs the test.
    QTest::newRow("backup not written") << "backup"
                                        << "warning"
                                        << "Удаление отменено"
                                        << "Не удалось сохранить резервную копию:\n";
    QTest::newRow("project changed during the question") << "changed"
                                                         << "warning"
                                                         << "Удалить оригинал"
                                                         << "Состояние изменилось. Повторите удаление.\nМожно "
                                                            "удалить оригинал — слои сохранятся";
}

void TestAppRemovePhoto::refusalsChangeNothing() {
    QFETCH(QString, refusal);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, textStart);
    CADProject board = ampBoard();
    if (refusal == QLatin1String("blocked")) {
        // The copy gets no image data of its own, unlike the Crop, and the expected text names it
        // as the one reason for the block.
        ProjectImage copy;
        copy.setId(QStringLiteral("layer_3"));
        copy.setName(QStringLiteral("Copy"));
        copy.setLayerKind(QStringLiteral("WORKING_COPY"));
        copy.setSourceImageId(QStringLiteral("image_1"));
        board.layers().append(copy);
    }
    // The project name has 200 + 4 = 204 characters and fits the usual limit of 255. The backup
    // name adds 25 for the infix, 36 for the UUID and 4 for the ending, which makes 269, so the
    // project can be saved but its backup cannot.
    const QString fileName = refusal == QLatin1String("backup")
                                 ? QString(200, QLatin1Char('a')) + QStringLiteral(".vlm")
                                 : QStringLiteral("amp.vlm");
    const QString path = open(board, QStringLiteral("ru"), fileName);
    QVERIFY(!path.isEmpty());
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("image_1"), false));
    context().session->selectedOriginalId = QStringLiteral("image_1");
    // An empty session path is what marks a project as never saved. The file written by open stays
    // on disk, so the checks on the folder below still apply.
    if (refusal == QLatin1String("unsaved"))
        context().session->path.clear();
    // The row for a closed question queues nothing and relies on what the scripted prompts return
    // without an answer. The blocked and unsaved rows queue nothing either, as they must end
    // before a question is asked.
    if (refusal == QLatin1String("no"))
        m_prompts->addAnswer(QMessageBox::No);
    if (refusal == QLatin1String("backup") || refusal == QLatin1String("changed"))
        m_prompts->addAnswer(QMessageBox::Yes);
    if (refusal == QLatin1String("changed")) {
        const QString elsewhere = m_fixture->dir.filePath(QStringLiteral("elsewhere.vlm"));
        // Changes the session's path and not the project's data, so the comparison of contents
        // below still holds for this row. The path is captured by value because the hook runs
        // after this block has ended.
        m_prompts->duringQuestion = [this, elsewhere] { context().session->path = elsewhere; };
    }
    // The state is recorded after all the setup above, so that a difference found later can only
    // come from the removal call.
    const QByteArray before = written(project());
    const QByteArray fileBytes = bytesOf(path);
    const QStringList files = filesIn(QFileInfo(path).absolutePath());
    const quint64 changes = context().session->changeCount;

    removeOriginalPhoto(context(), QStringLiteral("image_1"));

    // A warning comes after the question the user answered.
    QCOMPARE(m_prompts->prompts().size(), kind == QLatin1String("warning") ? 2 : 1);
    const ScriptedUserPrompts::Prompt &prompt = m_prompts->prompts().last();
    QCOMPARE(prompt.kind, kind);
    QCOMPARE(prompt.title, title);
    QVERIFY2(prompt.text.startsWith(textStart), qPrintable(prompt.text));
    if (kind == QLatin1String("warning")) // the writer's error or the new summary follows
        QVERIFY(prompt.text.size() > textStart.size());
    QCOMPARE(written(project()), before);
    QCOMPARE(context().session->changeCount, changes);
    QCOMPARE(filesIn(QFileInfo(path).absolutePath()), files);
    QCOMPARE(bytesOf(path), fileBytes);
    QCOMPARE(context().activeImageId(), QStringLiteral("image_1"));
    // Compares addresses: after a refusal the canvas must still be bound to the very record in the
    // project's list, not to an equal copy.
    QCOMPARE(std::as_const(*context().canvas).activeLayer(),
             std::as_const(project()).findImage(QStringLiteral("image_1")));
    QCOMPARE(context().session->selectedOriginalId, QStringLiteral("image_1"));
    QVERIFY(!status().startsWith(QStringLiteral("Оригинал удалён")));
}

void TestAppRemovePhoto::largeBackupIsWrittenBehindProgress() {
    CADProject board = ampBoard();
    // Incompressible bytes, past what is written without a progress dialog; the photo needs no picture to go.
    QByteArray bytes(9 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run. The 9 MiB are 9437184 bytes, so the division
    // by 4 fills 2359296 whole words and leaves no byte unset.
    QRandomGenerator random(38);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    board.images()[1].setImageData(bytes);
    // The plain board and the enlarged one lie on either side of the size limit, which shows that
    // the added bytes are what calls for the progress dialog.
    QVERIFY(!originalRemovalBackupIsLarge(ampBoard()));
    QVERIFY(originalRemovalBackupIsLarge(board));
    m_fixture->build();
    beginProjectSession(context(), QString(), board);
    // The session starts from memory, so the path only tells where the backup goes and what its
    // name begins with; the test writes no project file there. No language is set either, so no
    // interface text is checked.
    context().session->path = m_fixture->dir.filePath(QStringLiteral("amp.vlm"));
    context().prompts = m_prompts.get();
    m_prompts->addAnswer(QMessageBox::Yes);
    QString modal;
    // Queued before the call, this runs at the first turn of an event loop inside it, which has to
    // be the one under the progress dialog. If the backup were written without such a loop, modal
    // would stay empty and the check of its name would fail.
    QTimer::singleShot(0, context().window.get(), [&modal] {
        if (QWidget *widget = QApplication::activeModalWidget())
            modal = widget->objectName();
    });

    removeOriginalPhoto(context(), QStringLiteral("image_1"));

    QCOMPARE(modal, QStringLiteral("originalRemovalBackupProgress"));
    QVERIFY(!std::as_const(project()).findImage(QStringLiteral("image_1")));
    // The fixture's folder may hold other files as well, so only names with the backup infix are
    // counted.
    const QStringList files = filesIn(m_fixture->dir.path()).filter(QStringLiteral("amp.vlm.before-original-removal-"));
    QCOMPARE(files.size(), 1);
    CADProject backup;
    QVERIFY(readProjectFile(m_fixture->dir.filePath(files.first()), &backup));
    QCOMPARE(written(backup), written(board));
}

QTEST_MAIN(TestAppRemovePhoto)
#include "test_app_removephoto.moc"
