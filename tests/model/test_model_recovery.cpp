/*
 * Exercises the recovery snapshot functions of ProjectRecovery against real files inside a
 * temporary directory. A typical test saves a project file, has a changed or equal project written
 * as a snapshot, and then inspects the returned result, the files on disk and whether the snapshot
 * would be offered. The tests share no state except the current temporary directory, which is
 * replaced before each test function and each data row. Error texts, file modes, hash values and
 * settings keys are compared literally, so changing one of them in the program means changing it
 * here too.
 */
#include "filepathcase.h"
#include "projectfile.h"
#include "projectrecovery.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <stdexcept>

// Recovery snapshots: where they go, when they are kept and offered, and the stored settings.
class TestModelRecovery : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls these slots by name: initTestCase once at the start, init before each test
    // function and data row, and a slot ending in _data to fill the table for the test of the same
    // name. Renaming one of a pair breaks the link without a compile error.
    void initTestCase();
    void init();
    void snapshotPathForms();
    void letterCaseFollowsTheFileSystem();
    void blankProjectPath();
    void snapshotEqualToSavedFileIsDeleted();
    void differingSnapshotIsKeptAndOffered();
    void offerDependsOnTimeAndFile();
    void sameSizeOneByteDifferent();
    void unusableFolder();
    void plantedSnapshots_data();
    void plantedSnapshots();
    void failingRebuildBecomesError_data();
    void failingRebuildBecomesError();
    void hashing();
    void settings_data();
    void settings();
    void settingsAreWrittenClamped();

private:
    // Only builds a name and creates nothing. The name must be relative, because QTemporaryDir
    // refuses absolute ones.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The folder does not exist at the start of a test. writeSnapshot creates it when needed, but
    // a test that puts a file there itself has to call mkpath first.
    QString folder() const { return path(QStringLiteral("snapshots")); }
    static CADProject project(const QString &name);
    static void writeBytes(const QString &file, const QByteArray &bytes);
    // Null until init has run, so path() and folder() may only be used from then on.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestModelRecovery::initTestCase() {
    // Redirects the standard locations to test directories, so the default snapshot folder checked
    // in snapshotPathForms lies apart from the user's real data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestModelRecovery::init() {
    // Assigning the new directory destroys the previous one, which deletes its whole tree. Tests
    // can therefore reuse names such as board.vlm without seeing each other's files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The name is the only thing set, so two projects made with the same name are saved as equal
// content, and a different name is enough to make the files differ.
CADProject TestModelRecovery::project(const QString &name) {
    CADProject project;
    project.setName(name);
    return project;
}

// Replaces earlier content, since WriteOnly truncates. The file is closed on return, so the caller
// can read the bytes at once. A failed QVERIFY leaves only this helper, not the calling test.
void TestModelRecovery::writeBytes(const QString &file, const QByteArray &bytes) {
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

void TestModelRecovery::snapshotPathForms() {
    // Neither the directory a nor the snapshot folder exists here, so the name has to come from
    // the path text alone.
    const QString plain = ProjectRecovery::snapshotPath(path(QStringLiteral("a/board.vlm")), folder());
    // Cleaning drops the "." and lets ".." cancel "b", which leaves a/board.vlm and so the same
    // snapshot.
    QCOMPARE(ProjectRecovery::snapshotPath(path(QStringLiteral("a/./b/../board.vlm")), folder()), plain);
    QCOMPARE(ProjectRecovery::snapshotPath(m_dir->path() + QStringLiteral("//a//board.vlm"), folder()), plain);
    QCOMPARE(QFileInfo(plain).path(), folder());
    QVERIFY(QFileInfo(plain).fileName().endsWith(QStringLiteral(".vlm")));
    // SHA-256 gives 32 bytes, written as 64 hex digits.
    QCOMPARE(QFileInfo(plain).completeBaseName().size(), 64);

    // The key is the SHA-256 of the cleaned absolute path.
    const QByteArray key = QCryptographicHash::hash(
        filePathCompareForm(QDir::cleanPath(path(QStringLiteral("a/board.vlm")))).toUtf8(), QCryptographicHash::Sha256);
    QCOMPARE(QFileInfo(plain).completeBaseName(), QString::fromLatin1(key.toHex()));

    // The program's own folder: "recovery" in the local application data.
    QVERIFY(ProjectRecovery::snapshotPath(path(QStringLiteral("a/board.vlm")))
                .startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                            QStringLiteral("/recovery/")));
}

void TestModelRecovery::letterCaseFollowsTheFileSystem() {
    const QString lower = ProjectRecovery::snapshotPath(path(QStringLiteral("board.vlm")), folder());
    const QString upper = ProjectRecovery::snapshotPath(path(QStringLiteral("BOARD.vlm")), folder());
    // Where the file system tells the two spellings apart they are two projects with two snapshots.
    QCOMPARE(lower == upper, filePathCaseSensitivity() == Qt::CaseInsensitive);
}

void TestModelRecovery::blankProjectPath() {
    // A path of nothing but spaces counts as empty and yields an empty name, not the hash of a
    // blank string.
    QCOMPARE(ProjectRecovery::snapshotPath(QStringLiteral("   "), folder()), QString());
    const ProjectRecovery::SnapshotResult result =
        ProjectRecovery::writeSnapshot(QStringLiteral("  "), project(QStringLiteral("A")), folder());
    QCOMPARE(result.error, QStringLiteral("Project path is empty."));
    QVERIFY(!result.differsFromSaved);
    // Having nothing to delete counts as success.
    QVERIFY(ProjectRecovery::removeSnapshot(QStringLiteral(" "), folder()));
    QVERIFY(!ProjectRecovery::checkForNewerSnapshot(QString(), folder()).available);
}

// A snapshot that adds nothing to the saved file must not stay behind, or the user would be
// offered a recovery without any changes in it.
void TestModelRecovery::snapshotEqualToSavedFileIsDeleted() {
    const QString file = path(QStringLiteral("board.vlm"));
    QVERIFY(writeProjectFile(file, project(QStringLiteral("A"))));
    const ProjectRecovery::SnapshotResult result =
        ProjectRecovery::writeSnapshot(file, project(QStringLiteral("A")), folder());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(!result.differsFromSaved);
    QCOMPARE(result.projectFilePath, QFileInfo(file).absoluteFilePath());
    // The result names the snapshot path even though no file remains there, so callers must look
    // at differsFromSaved and not at whether the path is filled.
    QCOMPARE(result.snapshotFilePath, ProjectRecovery::snapshotPath(file, folder()));
    QVERIFY(!QFileInfo::exists(result.snapshotFilePath));
}

void TestModelRecovery::differingSnapshotIsKeptAndOffered() {
    const QString file = path(QStringLiteral("board.vlm"));
    QVERIFY(writeProjectFile(file, project(QStringLiteral("A"))));
    // Takes the bytes before the snapshot is written, for the comparison below. The lambda's scope
    // closes the file again first.
    const QByteArray saved = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    const ProjectRecovery::SnapshotResult result =
        ProjectRecovery::writeSnapshot(file, project(QStringLiteral("A, edited")), folder());
    QVERIFY(result.error.isEmpty());
    QVERIFY(result.differsFromSaved);
    QVERIFY(QFileInfo::exists(result.snapshotFilePath));
    // The project file itself is never touched.
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), saved);

    CADProject restored;
    // A snapshot is an ordinary project file, so the normal reader can restore it.
    QVERIFY(readProjectFile(result.snapshotFilePath, &restored));
    QCOMPARE(restored.name(), QStringLiteral("A, edited"));

    const ProjectRecovery::SnapshotCheck check = ProjectRecovery::checkForNewerSnapshot(file, folder());
    QVERIFY(check.available);
    QVERIFY(check.error.isEmpty());
    QCOMPARE(check.snapshotFilePath, result.snapshotFilePath);

    QVERIFY(ProjectRecovery::removeSnapshot(file, folder()));
    QVERIFY(!QFileInfo::exists(result.snapshotFilePath));
    // Removing a second time still succeeds, because an absent snapshot is already the wanted
    // state.
    QVERIFY(ProjectRecovery::removeSnapshot(file, folder()));
}

void TestModelRecovery::offerDependsOnTimeAndFile() {
    const QString file = path(QStringLiteral("board.vlm"));
    QVERIFY(writeProjectFile(file, project(QStringLiteral("A"))));
    // The content differs throughout this test, so only the time or the missing project file can
    // change the answer.
    const QString snapshot =
        ProjectRecovery::writeSnapshot(file, project(QStringLiteral("B")), folder()).snapshotFilePath;
    QVERIFY(QFileInfo::exists(snapshot));

    const QDateTime saved = QFileInfo(file).lastModified();
    auto setTime = [](const QString &name, const QDateTime &time) {
        QFile f(name);
        // setFileTime needs an open file, and ReadWrite opens it without truncating, so the
        // content stays as it was.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // An equal time passes; a second earlier does not, whatever the content.
    setTime(snapshot, saved);
    QVERIFY(ProjectRecovery::checkForNewerSnapshot(file, folder()).available);
    setTime(snapshot, saved.addSecs(-1));
    QVERIFY(!ProjectRecovery::checkForNewerSnapshot(file, folder()).available);
    // Offering it again shows that the refusal one second earlier came from the time alone.
    setTime(snapshot, saved.addSecs(5));
    QVERIFY(ProjectRecovery::checkForNewerSnapshot(file, folder()).available);

    // Without the project file nothing is offered.
    QVERIFY(QFile::remove(file));
    const ProjectRecovery::SnapshotCheck check = ProjectRecovery::checkForNewerSnapshot(file, folder());
    QVERIFY(!check.available);
    // A missing project file is a normal answer, not an error.
    QVERIFY(check.error.isEmpty());
}

void TestModelRecovery::sameSizeOneByteDifferent() {
    const QString file = path(QStringLiteral("board.vlm"));
    // Both texts are 15 bytes long, so the size cannot tell them apart and the content has to be
    // compared.
    writeBytes(file, "project bytes 1");
    const QString snapshot = ProjectRecovery::snapshotPath(file, folder());
    QVERIFY(QDir().mkpath(folder()));
    writeBytes(snapshot, "project bytes 2");
    QVERIFY(ProjectRecovery::filesDiffer(snapshot, file));
    // The bytes are no valid project, yet the snapshot is offered: the check compares files and
    // does not parse them.
    QVERIFY(ProjectRecovery::checkForNewerSnapshot(file, folder()).available);

    writeBytes(snapshot, "project bytes 1");
    // Starts with old text to show that a successful comparison clears the caller's error string.
    QString error = QStringLiteral("stale");
    QVERIFY(!ProjectRecovery::filesDiffer(snapshot, file, &error));
    QVERIFY(error.isEmpty());
    // The snapshot is no older than the project file, but equal content leaves nothing to recover.
    QVERIFY(!ProjectRecovery::checkForNewerSnapshot(file, folder()).available);

    // A missing second file or another size is a difference without any hashing.
    QVERIFY(ProjectRecovery::filesDiffer(snapshot, path(QStringLiteral("missing.vlm"))));
    // 24 bytes against 15.
    writeBytes(snapshot, "project bytes 1 and more");
    QVERIFY(ProjectRecovery::filesDiffer(snapshot, file));
}

void TestModelRecovery::unusableFolder() {
    // The snapshot folder would have to be created inside a plain file.
    const QString blocker = path(QStringLiteral("blocker"));
    writeBytes(blocker, "x");
    const QString file = path(QStringLiteral("board.vlm"));
    QVERIFY(writeProjectFile(file, project(QStringLiteral("A"))));
    const ProjectRecovery::SnapshotResult result =
        ProjectRecovery::writeSnapshot(file, project(QStringLiteral("B")), blocker + QStringLiteral("/snapshots"));
    // The failure comes back as text in the result, and differsFromSaved stays false because no
    // snapshot was made.
    QCOMPARE(result.error, QStringLiteral("Cannot create the recovery directory."));
    QVERIFY(!result.differsFromSaved);
}

namespace {

// The permission bits of a path, as the system keeps them.
int modeBits(const QString &path) {
    // The keyword struct is needed because stat is also the name of the function. The mask 0777
    // drops the file type bits, and -1 on failure can never equal a real mode. A symbolic link is
    // followed, so the mode is that of its target.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

} // namespace

// Each row names what occupies the snapshot's path. The test handles any kind other than link and
// fifo as the sparse file.
void TestModelRecovery::plantedSnapshots_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file of the user's") << "link";
    QTest::newRow("pipe") << "fifo";
    QTest::newRow("3 GB sparse file") << "sparse";
}

void TestModelRecovery::plantedSnapshots() {
    // Someone who can write the snapshot folder leaves something at the snapshot's name before the next snapshot.
    QFETCH(QString, kind);
    const QString file = path(QStringLiteral("board.vlm"));
    QVERIFY(writeProjectFile(file, project(QStringLiteral("A"))));
    const QString snapshot = ProjectRecovery::snapshotPath(file, folder());
    // The folder exists before writeSnapshot runs, with a mode set by the umask. The 0700 expected
    // below therefore also holds for a folder that writeSnapshot did not create.
    QVERIFY(QDir().mkpath(folder()));
    const QString victim = path(QStringLiteral("notes.txt"));
    writeBytes(victim, "the user's own notes");
    if (kind == QLatin1String("link")) {
        // The target differs from the project file and was written after it, so neither content
        // nor time explains why this snapshot is not offered.
        QVERIFY(QFile::link(victim, snapshot));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a pipe for reading normally blocks until a writer appears, so a check that
        // simply opened it would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(snapshot).constData(), 0600), 0);
    } else {
        QFile sparse(snapshot);
        // Resizing sets the length without writing data. The qint64 cast is needed because 3 *
        // 1024 * 1024 * 1024 is 3221225472, more than a 32-bit int holds.
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(3) * 1024 * 1024 * 1024));
    }
    // Never offered (and a pipe never waited for).
    QVERIFY(!ProjectRecovery::checkForNewerSnapshot(file, folder()).available);

    // The next snapshot takes the name's place: the link's target keeps its bytes, and the snapshot and its folder
    // are the user's alone.
    const ProjectRecovery::SnapshotResult result =
        ProjectRecovery::writeSnapshot(file, project(QStringLiteral("A, edited")), folder());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QFile in(victim);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Writing through the link would have replaced these bytes with project data.
    QCOMPARE(in.readAll(), QByteArray("the user's own notes"));
    const QFileInfo written(snapshot);
    // isFile follows links, so it would also be true for a link to a plain file; this line rules
    // that out.
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QCOMPARE(modeBits(snapshot), 0600);
    QCOMPARE(modeBits(folder()), 0700);
    QVERIFY(ProjectRecovery::checkForNewerSnapshot(file, folder()).available);
    // System adds pipes and other special files to the listing, and Hidden adds dot files, so a
    // leftover temporary file would show up beside the snapshot.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden),
             QStringList(QFileInfo(snapshot).fileName()));
}

// Kind 0 throws a std::runtime_error, whose own text becomes the error. Kind 1 throws an int,
// which carries no text, so a fixed message is expected.
void TestModelRecovery::failingRebuildBecomesError_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("standard") << 0 << QStringLiteral("rebuild broke");
    QTest::newRow("other") << 1 << QStringLiteral("Unexpected error while writing the recovery snapshot.");
}

void TestModelRecovery::failingRebuildBecomesError() {
    QFETCH(int, kind);
    QFETCH(QString, error);
    const QString file = path(QStringLiteral("board.vlm"));
    QVERIFY(writeProjectFile(file, project(QStringLiteral("A"))));
    // No exception may leave runSnapshotTask; it has to come back as a result. Project B differs
    // from the saved A, so without the throw a snapshot would have been kept.
    const ProjectRecovery::SnapshotResult result = ProjectRecovery::runSnapshotTask(
        file, project(QStringLiteral("B")),
        [kind](CADProject &) {
            if (kind == 0)
                throw std::runtime_error("rebuild broke");
            throw 42;
        },
        folder());
    QCOMPARE(result.error, error);
    QVERIFY(!result.differsFromSaved);
    // The project path is filled in even on failure, so the caller can tell which project the
    // error belongs to.
    QCOMPARE(result.projectFilePath, QFileInfo(file).absoluteFilePath());
    QVERIFY(!QFileInfo::exists(ProjectRecovery::snapshotPath(file, folder())));

    // The task's rebuild runs on its copy before the snapshot is written.
    const ProjectRecovery::SnapshotResult rebuilt = ProjectRecovery::runSnapshotTask(
        file, project(QStringLiteral("A")), [](CADProject &copy) { copy.setName(QStringLiteral("rebuilt")); },
        folder());
    QVERIFY(rebuilt.error.isEmpty());
    // The project passed in equals the saved one, so the difference can only come from the rebuild
    // callback.
    QVERIFY(rebuilt.differsFromSaved);
    CADProject written;
    QVERIFY(readProjectFile(rebuilt.snapshotFilePath, &written));
    QCOMPARE(written.name(), QStringLiteral("rebuilt"));
}

void TestModelRecovery::hashing() {
    const QString empty = path(QStringLiteral("empty"));
    writeBytes(empty, QByteArray());
    QString error = QStringLiteral("stale");
    // An empty file has a real 32-byte digest. An empty return value is reserved for failure, as
    // the missing file below shows.
    QCOMPARE(ProjectRecovery::hashFile(empty, &error),
             QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256));
    QVERIFY(error.isEmpty());

    // More than one block.
    const QString large = path(QStringLiteral("large"));
    // 3145745 bytes: three full mebibytes and a short tail of 17. The single x is the first byte
    // of the second mebibyte, so reading the parts in the wrong order would change the hash.
    QByteArray bytes(3 * 1048576 + 17, 'v');
    bytes[1048576] = 'x';
    writeBytes(large, bytes);
    QCOMPARE(ProjectRecovery::hashFile(large), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));

    QVERIFY(ProjectRecovery::hashFile(path(QStringLiteral("missing")), &error).isEmpty());
    QVERIFY(!error.isEmpty());
    // A first file that cannot be read is reported and counts as different.
    writeBytes(path(QStringLiteral("second")), QByteArray());
    QVERIFY(ProjectRecovery::filesDiffer(path(QStringLiteral("missing")), path(QStringLiteral("second")), &error));
    QVERIFY(!error.isEmpty());
}

// The interval is held within 1 to 120 minutes: 0 and -7 become 1, 500 becomes 120, and 45 stays.
// A missing value or one that is not a number gives the default of 20.
void TestModelRecovery::settings_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("interval");
    QTest::newRow("missing") << QVariant() << 20;
    QTest::newRow("zero") << QVariant(0) << 1;
    QTest::newRow("one") << QVariant(1) << 1;
    QTest::newRow("negative") << QVariant(-7) << 1;
    QTest::newRow("forty five") << QVariant(45) << 45;
    QTest::newRow("five hundred") << QVariant(500) << 120;
    QTest::newRow("text") << QVariant(QStringLiteral("soon")) << 20;
}

void TestModelRecovery::settings() {
    QFETCH(QVariant, stored);
    QFETCH(int, interval);
    const QString store = path(QStringLiteral("recovery.ini"));
    // An invalid QVariant stands for no stored value, so that row does not even create the file.
    // In the other rows the end of this block destroys the QSettings object, which writes the file
    // before loadSettings reads it.
    if (stored.isValid()) {
        QSettings settings(store, QSettings::IniFormat);
        settings.setValue(QStringLiteral("recovery/interval_minutes"), stored);
    }
    const ProjectRecovery::Settings loaded = ProjectRecovery::loadSettings(store);
    QCOMPARE(loaded.intervalMinutes, interval);
    // The two flags are never stored here, so these lines fix their default as true.
    QVERIFY(loaded.enabled);
    QVERIFY(loaded.remindToSave);
}

void TestModelRecovery::settingsAreWrittenClamped() {
    const QString store = path(QStringLiteral("recovery.ini"));
    ProjectRecovery::Settings settings;
    settings.enabled = false;
    settings.intervalMinutes = 500;
    settings.remindToSave = false;
    ProjectRecovery::saveSettings(store, settings);
    // Reads the raw file, because loadSettings clamps too and would hide a 500 stored on disk.
    QSettings written(store, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("recovery/enabled")).toBool(), false);
    QCOMPARE(written.value(QStringLiteral("recovery/interval_minutes")).toInt(), 120);
    QCOMPARE(written.value(QStringLiteral("recovery/remind_to_save")).toBool(), false);
    const ProjectRecovery::Settings loaded = ProjectRecovery::loadSettings(store);
    // Absent flags load as true, so false here shows that both were really stored.
    QVERIFY(!loaded.enabled);
    QVERIFY(!loaded.remindToSave);
    QCOMPARE(loaded.intervalMinutes, 120);

    // The program's own store: organisation "Velmora", application "CAD", INI format.
    const std::unique_ptr<QSettings> own = ProjectRecovery::openSettings();
    // Only the identity of the store is checked; nothing is read from it or written to it.
    QCOMPARE(own->format(), QSettings::IniFormat);
    QCOMPARE(own->organizationName(), QStringLiteral("Velmora"));
    QCOMPARE(own->applicationName(), QStringLiteral("CAD"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestModelRecovery)
#include "test_model_recovery.moc"
