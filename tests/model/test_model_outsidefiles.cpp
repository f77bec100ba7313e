/*
 * Plants awkward directory entries in a temporary folder and checks how the readers refuse them.
 * The first test calls readRegularFile and isBoundedRegularFile directly with a small limit, and
 * the second goes through readProjectFile and checks the full message shown to the user. Both take
 * a row's kind of entry, build a path from the row's name and let plant create the entry there.
 * The system calls for pipes and links tie these tests to Unix-like platforms.
 */
#include "projectfile.h"
#include "projectfixtures.h"
#include "regularfileread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Paths from someone else that are not what a file reader expects: a FIFO (which would block a reader for ever), a
// link to a device that never ends, a folder, a sparse file far larger than its kind. Each is refused at once.
namespace {

// Names what plant puts at the path. Missing puts nothing there and still counts as success, so
// that a row can test a path that does not exist.
enum class Entry { Regular, LinkToRegular, Fifo, LinkToDevice, Folder, Oversized, Missing };

constexpr qint64 kLimit = 4096;

// Makes the entry at path; a regular file holds `bytes`.
bool plant(const QString &path, Entry entry, const QByteArray &bytes, qint64 oversize) {
    const auto writeFile = [&bytes](const QString &at) {
        QFile file(at);
        // A short write counts as failure, so a row does not go on with a file smaller than it
        // claims.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    switch (entry) {
    case Entry::Regular:
        return writeFile(path);
    case Entry::LinkToRegular:
        // The real file gets a name of its own beside the path, and the path itself is only the
        // link to it.
        return writeFile(path + QStringLiteral(".target")) && QFile::link(path + QStringLiteral(".target"), path);
    case Entry::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Entry::LinkToDevice:
        return ::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0;
    case Entry::Folder:
        return QDir().mkpath(path);
    case Entry::Oversized: {
        // Sparse: its size costs no disk.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(oversize);
    }
    case Entry::Missing:
        return true;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers
    // that warn about unhandled enumerators can point out a new one.
    return false;
}

// A file name of its own for each row.
QString entryName(const QString &prefix) {
    // The rows share one folder, so the name must differ by row, and the prefix keeps the two
    // tests' "FIFO" rows apart. A slash would name a subfolder, so "link to /dev/zero" becomes
    // "link to _dev_zero".
    return prefix + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char('/'), u'_');
}

} // namespace

class TestModelOutsideFiles : public QObject {
    Q_OBJECT

private slots:
    void regularFilesOnly_data();
    void regularFilesOnly();
    void projectReader_data();
    void projectReader();

private:
    // Lives as long as the test object and removes the folder with its contents when destroyed.
    QTemporaryDir m_dir;
};

void TestModelOutsideFiles::regularFilesOnly_data() {
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<RegularFileRead::Outcome>("outcome");
    QTest::newRow("regular file") << Entry::Regular << RegularFileRead::Outcome::Read;
    // The two functions part ways here: readRegularFile follows the link and reads its target,
    // while isBoundedRegularFile must answer false for the same path.
    QTest::newRow("link to a regular file") << Entry::LinkToRegular << RegularFileRead::Outcome::Read;
    QTest::newRow("FIFO") << Entry::Fifo << RegularFileRead::Outcome::NotRegular;
    QTest::newRow("link to /dev/zero") << Entry::LinkToDevice << RegularFileRead::Outcome::NotRegular;
    QTest::newRow("folder") << Entry::Folder << RegularFileRead::Outcome::NotRegular;
    QTest::newRow("sparse file one byte over") << Entry::Oversized << RegularFileRead::Outcome::TooLarge;
    QTest::newRow("missing") << Entry::Missing << RegularFileRead::Outcome::CannotOpen;
}

void TestModelOutsideFiles::regularFilesOnly() {
    QFETCH(Entry, entry);
    QFETCH(RegularFileRead::Outcome, outcome);
    const QString path = m_dir.filePath(entryName(QStringLiteral("entry")));
    // The file is filled to exactly the limit, 4096 bytes, and must still be read; the oversized
    // one has 4097. Together they pin the limit as inclusive.
    const QByteArray bytes(kLimit, 'x');
    QVERIFY(plant(path, entry, bytes, kLimit + 1));
    const RegularFileRead read = readRegularFile(path, kLimit);
    QCOMPARE(read.outcome, outcome);
    QCOMPARE(read.bytes, outcome == RegularFileRead::Outcome::Read ? bytes : QByteArray());
    if (outcome == RegularFileRead::Outcome::TooLarge)
        QCOMPARE(read.size, kLimit + 1);
    // Only the path itself counts for a snapshot: a link is never one.
    QCOMPARE(isBoundedRegularFile(path, kLimit), entry == Entry::Regular);
}

void TestModelOutsideFiles::projectReader_data() {
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("message");
    QTest::newRow("FIFO") << Entry::Fifo
                          << QStringLiteral("Cannot open project for reading: the path names no regular file (a "
                                            "folder, a pipe or a device).");
    QTest::newRow("link to /dev/zero") << Entry::LinkToDevice
                                       << QStringLiteral("Cannot open project for reading: the path names no "
                                                         "regular file (a folder, a pipe or a device).");
    QTest::newRow("3 GB sparse file") << Entry::Oversized
                                      << QStringLiteral("Cannot open project for reading: the file holds 3221225472 "
                                                        "bytes, more than the 2.0 GB such a file may hold.");
}

void TestModelOutsideFiles::projectReader() {
    QFETCH(Entry, entry);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(entryName(QStringLiteral("project")));
    // The first factor is cast so that the product is worked out in 64 bits: 3 * 1024 * 1024 *
    // 1024 is 3221225472, more than a 32-bit int can hold. The empty content does not matter, as
    // no row here plants a regular file.
    QVERIFY(plant(path, entry, QByteArray(), qint64(3) * 1024 * 1024 * 1024));
    CADProject project = ProjectFixtures::stackProject();
    // The project starts with content, so the layer count at the end can show that a refused read
    // did not empty or replace it.
    const CADProject before = project;
    QString error;
    QVERIFY(!readProjectFile(path, &project, &error));
    QCOMPARE(error, message);
    QCOMPARE(project.layers().size(), before.layers().size());
}

QTEST_GUILESS_MAIN(TestModelOutsideFiles)
#include "test_model_outsidefiles.moc"
