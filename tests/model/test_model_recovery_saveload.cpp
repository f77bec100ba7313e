/*
 * Runs the save task, the load task and the unsaved-changes comparison on real project files in a
 * temporary folder. The tests pass small lambdas as the rebuild, probe and layer steps; these note
 * when they ran, put in a known connection, or throw. A failure is expected back as a result with
 * ok false and a text, not as an exception leaving runTask. Two helpers tie the tests together:
 * boardWithTrace() builds the input without setting connections, and traceViaRecord() is the
 * connection the stub rebuild adds, so its presence shows that the rebuild took effect.
 */
#include "projectfile.h"
#include "projectfixtures.h"
#include "projectsaveload.h"
#include "unsavedchanges.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUnhandledException>
#include <QtTest>

#include <new>
#include <stdexcept>

// The tasks behind the background save and open, and the comparison that tells whether work would be lost.
class TestModelRecoverySaveLoad : public QObject {
    Q_OBJECT

private slots:
    void init();
    void saveWritesTheRebuiltCopy();
    void failedSaveKeepsTheOldFile();
    void saveExceptions_data();
    void saveExceptions();
    void loadPreparesTheDocument();
    void loadFailures_data();
    void loadFailures();
    void probeFillsOnlyMissingSizes();
    void statedPictureMustBeItsPicture_data();
    void statedPictureMustBeItsPicture();
    void blankProject();
    void comparisonWithTheSavedFile();

private:
    // Joins the name to the folder without creating anything, so a test can also name a file or
    // folder that is meant to be missing.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    static QByteArray readAll(const QString &file);
    // Owns the folder of the running test. Assigning a new one deletes the old folder with its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and again before each data row, so no row sees a
// file left by another. That is why saveExceptions() can check that board.vlm does not exist.
void TestModelRecoverySaveLoad::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check here makes Qt Test skip the test function, so no test works with an unusable
    // folder.
    QVERIFY(m_dir->isValid());
}

// Gives an empty array both for an empty file and for one that cannot be opened. A comparison of
// two results therefore means something only after the file is known to have been written.
QByteArray TestModelRecoverySaveLoad::readAll(const QString &file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

namespace {

// The record is built from fixed values, so two calls compare equal and a test can check a
// returned list against a fresh call. Its trace end names tr_1, the trace that boardWithTrace()
// adds.
ElectricalConnection traceViaRecord() {
    return ProjectFixtures::connection(
        QStringLiteral("connection_1"), QStringLiteral("TRACE_VIA"),
        {QStringLiteral("TRACE"), QStringLiteral("cad_top"), QStringLiteral("tr_1"), QStringLiteral("START")},
        {QStringLiteral("VIA"), QStringLiteral("cad_top"), QStringLiteral("via_top"), QStringLiteral("BODY")});
}

// Builds a new project per call, so a test may change its copy freely. The first layer's traces
// are replaced by one straight trace from (20, 20) to (90, 20); comparisonWithTheSavedFile() moves
// one of these points by a pixel.
CADProject boardWithTrace() {
    CADProject project = ProjectFixtures::stackProject();
    project.layers()[0].setTraces({ProjectFixtures::trace(QStringLiteral("tr_1"), {QPoint(20, 20), QPoint(90, 20)})});
    return project;
}

} // namespace

// Follows one successful save from three sides: the phase counter, the returned result and the
// file read back from disk.
void TestModelRecoverySaveLoad::saveWritesTheRebuiltCopy() {
    const ProjectTaskPhase phase = std::make_shared<std::atomic_int>(0);
    // Starts at a value the counter does not take here, so the comparison with 0 also fails when
    // the rebuild is not called at all.
    int phaseDuringRebuild = -1;
    const ProjectSave::Result result =
        ProjectSave::runTask(path(QStringLiteral("board.vlm")), boardWithTrace(), phase, [&](CADProject &copy) {
            phaseDuringRebuild = phase->load();
            // Changes the copy the task hands in. The project given to runTask has no such record
            // from boardWithTrace(), so finding it later shows that the copy was used.
            copy.setElectricalConnections({traceViaRecord()});
        });
    QVERIFY2(result.ok, qPrintable(result.errorText));
    QCOMPARE(phaseDuringRebuild, 0);
    // The counter still reads 0 inside the rebuild and reads 1 once the task has returned, so it
    // must move on after the rebuild has finished.
    QCOMPARE(phase->load(), 1);
    // The result carries the connections made by the rebuild, which lets a caller take them over
    // without rebuilding again.
    QCOMPARE(result.electricalConnections, QList<ElectricalConnection>({traceViaRecord()}));
    CADProject written;
    QVERIFY(readProjectFile(path(QStringLiteral("board.vlm")), &written));
    QCOMPARE(written.electricalConnections().size(), 1);
    QCOMPARE(written.electricalConnections().first().id, QStringLiteral("connection_1"));
}

// Makes a save fail in two ways, by a document the writer refuses and by a path it cannot open,
// and expects a reason each time and no damage to the file already there.
void TestModelRecoverySaveLoad::failedSaveKeepsTheOldFile() {
    const QString file = path(QStringLiteral("board.vlm"));
    QVERIFY(writeProjectFile(file, boardWithTrace()));
    // Taken as raw bytes, so that even a rewrite with equal content but another layout would show.
    const QByteArray before = readAll(file);

    // Two layers with one id: the writer refuses the document and writes nothing.
    CADProject broken = boardWithTrace();
    broken.layers()[1].setId(broken.layers()[0].id());
    const ProjectSave::Result result =
        ProjectSave::runTask(file, broken, std::make_shared<std::atomic_int>(0), [](CADProject &) {});
    QVERIFY(!result.ok);
    QVERIFY(!result.errorText.isEmpty());
    // On failure the list stays empty, so a caller must look at ok before taking the connections
    // from the result.
    QVERIFY(result.electricalConnections.isEmpty());
    QCOMPARE(readAll(file), before);

    // A folder that does not exist: the writer's reason, nothing created.
    const ProjectSave::Result missing = ProjectSave::runTask(path(QStringLiteral("no/such/folder/board.vlm")),
                                                             boardWithTrace(), nullptr, [](CADProject &) {});
    // This call passes nullptr as the phase, so runTask also has to manage without a counter, at
    // least as far as a file that fails to open.
    QVERIFY(!missing.ok);
    // Compares the start of the text alone, which leaves the details after it free to vary.
    QVERIFY(missing.errorText.startsWith(QStringLiteral("Cannot open project for writing")));
}

void TestModelRecoverySaveLoad::saveExceptions_data() {
    // Selects what the rebuild throws: 0 a std::runtime_error, 1 a plain int, 2 a std::bad_alloc
    // wrapped in a QUnhandledException.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("standard") << 0 << QStringLiteral("no copper");
    // A thrown int carries no text of its own, so the task has to supply this fixed sentence.
    QTest::newRow("other") << 1 << QStringLiteral("Unexpected error while saving the project.");
    // Work spread over the thread pool passes an allocation failure on wrapped; the reason is the failure's own.
    QTest::newRow("out of memory on the pool") << 2 << QString::fromUtf8(std::bad_alloc().what());
}

// Throws from inside the rebuild and checks which text reaches the result. Whatever the type, the
// exception must be caught within runTask, or the test itself would end with it.
void TestModelRecoverySaveLoad::saveExceptions() {
    QFETCH(int, kind);
    QFETCH(QString, error);
    const QString file = path(QStringLiteral("board.vlm"));
    const ProjectSave::Result result =
        ProjectSave::runTask(file, boardWithTrace(), std::make_shared<std::atomic_int>(0), [kind](CADProject &) {
            if (kind == 0)
                throw std::runtime_error("no copper");
            if (kind == 2)
                throw QUnhandledException(std::make_exception_ptr(std::bad_alloc()));
            // Reached for kind 1, since both conditions above fail for it.
            throw 7;
        });
    QVERIFY(!result.ok);
    QCOMPARE(result.errorText, error);
    // The rebuild comes before the writing, so an exception in it must leave no file behind, not
    // even an empty one.
    QVERIFY(!QFileInfo::exists(file));
}

// Loads a valid file with stub steps that write their name, and in part the phase or layer count,
// into one list. Comparing that list pins both the order of the steps and the phase in which they
// run.
void TestModelRecoverySaveLoad::loadPreparesTheDocument() {
    CADProject project = boardWithTrace();
    ProjectImage outline;
    outline.setId(QStringLiteral("cad_outline"));
    outline.setLayerKind(QStringLiteral("CAD"));
    outline.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    CADTrace open = ProjectFixtures::trace(QStringLiteral("tr_outline"), {QPoint(0, 0), QPoint(10, 0)});
    // The writer and the reader must both accept an unfinished trace, as the stub outline step
    // below leaves it as it is.
    open.unfinished = true;
    outline.setTraces({open});
    project.layers().append(outline);
    const QString file = path(QStringLiteral("board.vlm"));
    QString error;
    QVERIFY2(writeProjectFile(file, project, &error), qPrintable(error));

    const ProjectTaskPhase phase = std::make_shared<std::atomic_int>(0);
    // A plain list without a lock, shared by the four lambdas. The test relies on the load calling
    // its steps one after another.
    QStringList order;
    ProjectLoad::Steps steps;
    // Returns an invalid size, as for a picture that cannot be read. The load must still succeed
    // and leave the size missing.
    steps.probeImageSize = [&](const QByteArray &) {
        order.append(QStringLiteral("probe %1").arg(phase->load()));
        return QSize();
    };
    // The count in the entry shows that the step gets the loaded layers, including the outline
    // layer appended above as the fourth.
    steps.finishBoardOutlineTraces = [&](QList<ProjectImage> &layers) {
        order.append(QStringLiteral("outline %1").arg(layers.size()));
    };
    steps.synchronizeTechnologicalLayers = [&](QList<ProjectImage> &) { order.append(QStringLiteral("sync")); };
    // Comes last and in phase 2, so it sees layers that the earlier steps have already prepared.
    steps.rebuild = [&](CADProject &loaded) {
        order.append(QStringLiteral("rebuild %1").arg(phase->load()));
        loaded.setElectricalConnections({traceViaRecord()});
    };
    const ProjectLoad::Result result = ProjectLoad::runTask(file, phase, steps);
    QVERIFY2(result.ok, qPrintable(result.errorText));
    // Every layer lacks its size and is probed while images and layers are prepared.
    QCOMPARE(order, QStringList({QStringLiteral("probe 1"), QStringLiteral("probe 1"), QStringLiteral("probe 1"),
                                 QStringLiteral("probe 1"), QStringLiteral("outline 4"), QStringLiteral("sync"),
                                 QStringLiteral("rebuild 2")}));
    QCOMPARE(result.project.name(), project.name());
    // The record comes from the rebuild step and not from the file, as the project was written
    // without setting it.
    QCOMPARE(result.project.electricalConnections().size(), 1);
}

void TestModelRecoverySaveLoad::loadFailures_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");
    // The text stays empty because kind 0 is checked by the start of the reader's message instead.
    QTest::newRow("not a project") << 0 << QString();
    QTest::newRow("out of memory") << 1 << QString::fromUtf8(std::bad_alloc().what());
    QTest::newRow("other") << 2 << QStringLiteral("Unexpected error while opening the project.");
    QTest::newRow("out of memory on the pool") << 3 << QString::fromUtf8(std::bad_alloc().what());
    // The wrapping can be nested, so the task has to go on unwrapping until it reaches the
    // allocation failure itself.
    QTest::newRow("wrapped twice") << 4 << QString::fromUtf8(std::bad_alloc().what());
}

// Fails either in reading, for kind 0, or in the rebuild of a file that was read well, for the
// other kinds.
void TestModelRecoverySaveLoad::loadFailures() {
    QFETCH(int, kind);
    QFETCH(QString, error);
    const QString file = path(QStringLiteral("board.vlm"));
    if (kind == 0) {
        // The inner scope matters: leaving it destroys the QFile, which writes out its buffer and
        // closes it before the load opens the same path.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("{ not json");
    } else {
        QVERIFY(writeProjectFile(file, boardWithTrace()));
    }
    const ProjectTaskPhase phase = std::make_shared<std::atomic_int>(0);
    // Only the rebuild is set here, so runTask has to accept the other steps being empty.
    ProjectLoad::Steps steps;
    steps.rebuild = [kind](CADProject &) {
        if (kind == 1)
            throw std::bad_alloc();
        if (kind == 3)
            throw QUnhandledException(std::make_exception_ptr(std::bad_alloc()));
        if (kind == 4)
            throw QUnhandledException(
                std::make_exception_ptr(QUnhandledException(std::make_exception_ptr(std::bad_alloc()))));
        throw 3;
    };
    const ProjectLoad::Result result = ProjectLoad::runTask(file, phase, steps);
    QVERIFY(!result.ok);
    // A failed load hands back a project without a name, even for the kinds where the file had
    // already been read before the rebuild threw.
    QCOMPARE(result.project.name(), QString());
    if (kind == 0) {
        // The reader's message; the dialog kept showing the reading phase.
        QVERIFY(result.errorText.startsWith(QStringLiteral("Invalid project JSON")));
        QCOMPARE(phase->load(), 0);
    } else {
        QCOMPARE(result.errorText, error);
    }
}

void TestModelRecoverySaveLoad::statedPictureMustBeItsPicture_data() {
    QTest::addColumn<QSize>("stated");
    QTest::addColumn<QString>("error");
    QTest::newRow("its own size") << QSize(8, 6) << QString();
    // Zero counts as missing, so the probe supplies 8 x 6 and the load succeeds.
    QTest::newRow("not stated: read from the picture") << QSize(0, 0) << QString();
    // What a layer's objects may measure follows the picture a record states: a file cannot state a larger one.
    QTest::newRow("larger than its picture")
        << QSize(2147483647, 2147483647)
        << QStringLiteral(
               "Photo 'photo_top' states a picture of 2147483647 x 2147483647 pixels, but its picture is 8 x "
               "6 pixels.");
}

// Stores a real 8 x 6 PNG beside a size chosen by the row, then loads the file with a probe that
// looks at the bytes.
void TestModelRecoverySaveLoad::statedPictureMustBeItsPicture() {
    QFETCH(QSize, stated);
    QFETCH(QString, error);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer has to be open before save() can write to it, which the order of the two
    // conditions ensures. The encoded bytes land in png.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    CADProject project = boardWithTrace();
    ProjectImage photo;
    photo.setId(QStringLiteral("photo_top"));
    photo.setImageData(png);
    photo.setImageFormat(QStringLiteral("png"));
    photo.setImageWidth(stated.width());
    photo.setImageHeight(stated.height());
    project.images() = {photo};
    const QString file = path(QStringLiteral("board.vlm"));
    QString written;
    // Writing succeeds for all rows, the false size included: the size is compared with the
    // picture when the file is loaded.
    QVERIFY2(writeProjectFile(file, project, &written), qPrintable(written));

    ProjectLoad::Steps steps;
    // QImageReader opens the buffer itself and gives an invalid size when it does not recognise
    // the bytes.
    steps.probeImageSize = [](const QByteArray &bytes) {
        QBuffer in;
        in.setData(bytes);
        return QImageReader(&in).size();
    };
    const ProjectLoad::Result result = ProjectLoad::runTask(file, std::make_shared<std::atomic_int>(0), steps);
    // An empty expected text marks a row that should load, so one column covers both outcomes.
    QCOMPARE(result.ok, error.isEmpty());
    QCOMPARE(result.errorText, error);
    if (result.ok)
        QCOMPARE(QSize(result.project.images().first().imageWidth(), result.project.images().first().imageHeight()),
                 QSize(8, 6));
}

// Calls the probing step directly with three images: one whose probe succeeds, one whose probe
// fails and one that already has a size.
void TestModelRecoverySaveLoad::probeFillsOnlyMissingSizes() {
    QList<ProjectImage> images(3);
    images[0].setImageData("readable");
    images[1].setImageData("unreadable");
    images[2].setImageData("readable");
    // The stated 7 x 9 differs from the 640 x 480 the probe would give for the same bytes, so
    // overwriting it would show.
    images[2].setImageWidth(7);
    images[2].setImageHeight(9);
    int probes = 0;
    ProjectLoad::probeImageSizes(images, [&](const QByteArray &bytes) {
        ++probes;
        return bytes == "readable" ? QSize(640, 480) : QSize();
    });
    QCOMPARE(probes, 2);
    QCOMPARE(QSize(images[0].imageWidth(), images[0].imageHeight()), QSize(640, 480));
    // An invalid QSize is -1 x -1. It must not be stored, so the image keeps 0 x 0 and still
    // counts as having no size.
    QCOMPARE(QSize(images[1].imageWidth(), images[1].imageHeight()), QSize(0, 0));
    QCOMPARE(QSize(images[2].imageWidth(), images[2].imageHeight()), QSize(7, 9));
}

// Starts from a default project and changes one thing at a time: a part number, a layer, the mask
// settings. Any one of them has to end the blank state.
void TestModelRecoverySaveLoad::blankProject() {
    QVERIFY(UnsavedChanges::isBlankProject(CADProject()));
    CADProject named;
    named.setPartNumber(QStringLiteral("PN"));
    QVERIFY(!UnsavedChanges::isBlankProject(named));
    CADProject withLayer;
    // Even a layer with nothing in it counts as content.
    withLayer.layers().append(ProjectImage());
    QVERIFY(!UnsavedChanges::isBlankProject(withLayer));
    CADProject withMask;
    SolderMaskSettings mask;
    // The value has to differ from the default expansion, or the project would still equal a blank
    // one.
    mask.expansionMillimeters = 0.05;
    withMask.setSolderMaskSettings(mask);
    QVERIFY(!UnsavedChanges::isBlankProject(withMask));
}

// The comparison rebuilds the connections of the project it is given and then sets it against the
// file. Differences in the connections alone do not count; a difference elsewhere, a missing file
// or a failed rebuild does.
void TestModelRecoverySaveLoad::comparisonWithTheSavedFile() {
    const QString file = path(QStringLiteral("board.vlm"));
    // Used both to prepare the saved file and inside the comparison, so the two sides end with the
    // same connections.
    const auto rebuild = [](CADProject &copy) { copy.setElectricalConnections({traceViaRecord()}); };
    CADProject saved = boardWithTrace();
    rebuild(saved);
    QVERIFY(writeProjectFile(file, saved));

    // Stale connections are rebuilt as a save would: nothing is lost.
    UnsavedChanges::Comparison same = UnsavedChanges::compareWithSavedFile(file, boardWithTrace(), rebuild);
    QVERIFY(!same.differs);
    QVERIFY(same.error.isEmpty());

    CADProject edited = boardWithTrace();
    edited.setModel(QStringLiteral("M-2"));
    QVERIFY(UnsavedChanges::compareWithSavedFile(file, edited, rebuild).differs);
    // With no file to compare with, the whole project counts as unsaved.
    QVERIFY(UnsavedChanges::compareWithSavedFile(path(QStringLiteral("gone.vlm")), boardWithTrace(), rebuild).differs);

    // The connections are derived from the rest: a file saved without them, or with others, loses nothing to those
    // that opening it derived; anything else still counts.
    const QString bare = path(QStringLiteral("bare.vlm"));
    QVERIFY(writeProjectFile(bare, boardWithTrace()));
    same = UnsavedChanges::compareWithSavedFile(bare, boardWithTrace(), rebuild);
    QVERIFY(!same.differs);
    QVERIFY(same.error.isEmpty());
    // The opposite case: the file holds a connection and the rebuild leaves none, which is still
    // no loss.
    QVERIFY(!UnsavedChanges::compareWithSavedFile(file, boardWithTrace(), [](CADProject &copy) {
                 copy.setElectricalConnections({});
             }).differs);
    // The model was edited as well, so ignoring the connections must not hide that change.
    QVERIFY(UnsavedChanges::compareWithSavedFile(bare, edited, rebuild).differs);
    CADProject moved = boardWithTrace();
    // One end moves from (20, 20) to (20, 21), so a shift of a single pixel has to be noticed.
    moved.layers()[0].setTraces({ProjectFixtures::trace(QStringLiteral("tr_1"), {QPoint(20, 21), QPoint(90, 20)})});
    QVERIFY(UnsavedChanges::compareWithSavedFile(bare, moved, rebuild).differs);

    // A failing rebuild cannot prove that nothing would be lost.
    const UnsavedChanges::Comparison failed = UnsavedChanges::compareWithSavedFile(
        file, boardWithTrace(), [](CADProject &) { throw std::runtime_error("broken"); });
    QVERIFY(failed.differs);
    // The exception's own text is passed on, so a caller can tell a failed comparison from a real
    // difference, although differs is true for both.
    QCOMPARE(failed.error, QStringLiteral("broken"));
}

// Runs on a QCoreApplication; the QImage and QImageReader used here need no GUI application. The
// .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestModelRecoverySaveLoad)
#include "test_model_recovery_saveload.moc"
