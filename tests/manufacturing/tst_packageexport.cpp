// The package published as a folder or a ZIP: whole or nothing, the destination rules, no staging folder left
// after a failure, and outside readers on what was written (gerbv on every Gerber and Excellon file, Python's json
// on the job and the report, unzip and Python's zipfile on the ZIP, sizes and digests as the report lists them).

#include "atomicfile.h"
#include "gerbvharness.h"
#include "manufacturingdata.h"
#include "packageexport.h"
#include "packagefixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Gerber;
using namespace PackageFixtures;

namespace {

// Fixed time, identifier and revision, so that the output does not depend on when the test runs.
// The time is the one in the folder name of publishesANewFolder, and the revision is the number
// that initTestCase gives to the mapping, as text.
PackageOptions options() {
    PackageOptions result;
    result.creationTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    result.projectGuid = QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8");
    result.revision = QStringLiteral("42");
    return result;
}

// Staging names start with a dot, so the listing has to ask for hidden entries; without that flag
// it would be empty even when a folder was left behind.
QStringList stagingFolders(const QString &parent) {
    return QDir(parent).entryList({QStringLiteral(".vlm-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The board is mapped once in initTestCase and the export tests share the result. Tests of
// successful exports work in separate subfolders of m_dir, while those that compare a complete
// listing after a refusal or failure make a temporary folder of their own, where other tests leave
// nothing.
class TestPackageExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void publishesANewFolder();
    void publishesIntoAnEmptyFolder();
    void destinationRefusals_data();
    void destinationRefusals();
    void failedWriteLeavesNothing();
    void failedPackageLeavesNothing();
    void uncheckedNamesNeverReachTheDisk();
    void zipIsReadByUnzipAndZipfile();
    void folderFilesReadByOutsideReaders();
    void readBackComparesEveryByte_data();
    void readBackComparesEveryByte();

private:
    // Set by initTestCase and only read afterwards; a test that needs different data changes a
    // copy.
    ManufacturingData m_data;
    // Shared by several tests and deleted with its contents when the test object goes, so each
    // test has to choose a name no other one uses.
    QTemporaryDir m_dir;
};

// Qt Test runs this before the other slots and does not run them if it fails, so they can use
// m_data without checking it. The project name has Cyrillic letters, spaces and brackets on
// purpose: file names are built from it.
void TestPackageExport::initTestCase() {
    QVERIFY(m_dir.isValid());
    QString error;
    const std::optional<ManufacturingData> data =
        mapProjectToManufacturing(smallBoard(QStringLiteral("Плата (rev 2)")), 42, &error);
    QVERIFY2(data, qPrintable(error));
    m_data = *data;
}

void TestPackageExport::publishesANewFolder() {
    // The parent folder "new" does not exist yet either, so the export has to create the whole
    // path.
    const QString destination = m_dir.filePath(QStringLiteral("new/Плата_Gerber_20240305_140709"));
    ManufacturingOutputRecord record;
    QString error;
    QVERIFY2(exportManufacturingDirectory(destination, m_data.document, m_data.drill, &record, options(), &error),
             qPrintable(error));
    QCOMPARE(record.outputDirectory, QFileInfo(destination).absoluteFilePath());
    QVERIFY(record.zipPath.isEmpty());
    // The record must name exactly what is on disk, in the same order as the sorted-out listing
    // returns it.
    QCOMPARE(entries(destination), record.fileNames);
    QCOMPARE(record.fileNames.size(), 13);
    // The project name "Плата (rev 2)" as a file name: the letters stay, and each run of spaces
    // and brackets becomes one underscore.
    QVERIFY(record.fileNames.contains(QStringLiteral("Плата_rev_2_.gbrjob")));
    QVERIFY(stagingFolders(m_dir.filePath("new")).isEmpty());
    // A folder created with rights for its owner alone, as temporary folders are on Unix, would
    // keep them after a rename. The published one must be readable by others.
    QVERIFY(QFileInfo(destination).permissions().testFlag(QFileDevice::ReadOther));
}

// A folder that already exists is accepted as long as it is empty; the "only a hidden file" row
// below is the other side of this rule.
void TestPackageExport::publishesIntoAnEmptyFolder() {
    const QString destination = m_dir.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(destination));
    ManufacturingOutputRecord record;
    QString error;
    QVERIFY2(exportManufacturingDirectory(destination, m_data.document, m_data.drill, &record, options(), &error),
             qPrintable(error));
    QCOMPARE(record.outputDirectory, destination);
    QCOMPARE(entries(destination).size(), 13);
}

// The mark %1 stands for the destination, whose temporary path is known only when the test runs.
void TestPackageExport::destinationRefusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank") << "blank"
                           << "Manufacturing output directory is empty.";
    QTest::newRow("a file") << "file"
                            << "Invalid manufacturing directory: %1";
    QTest::newRow("the root") << "root"
                              << "Invalid manufacturing directory: /";
    // A hidden file counts as content. A check that lists only visible entries would take this
    // folder for an empty one.
    QTest::newRow("only a hidden file") << "hidden"
                                        << "Manufacturing output directory must be empty: %1";
    // The link's target would be acceptable by itself, so this row shows that the link is refused
    // and not followed.
    QTest::newRow("a symbolic link to an empty folder") << "link"
                                                        << "Invalid manufacturing directory: %1";
}

void TestPackageExport::destinationRefusals() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString destination = dir.filePath(QStringLiteral("target"));
    if (kind == QLatin1String("blank")) {
        destination = QStringLiteral("  ");
    } else if (kind == QLatin1String("file")) {
        QVERIFY(writeFile(destination, "x"));
    } else if (kind == QLatin1String("root")) {
        destination = QStringLiteral("/");
    } else if (kind == QLatin1String("hidden")) {
        QVERIFY(QDir().mkpath(destination));
        QVERIFY(writeFile(destination + QStringLiteral("/.keep"), "x"));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(dir.filePath("real")));
        QVERIFY(QFile::link(dir.filePath("real"), destination));
    }
    // Taken after the setup and before the export, so the comparison at the end shows only what
    // the export added or removed.
    const QStringList before = entries(dir.path());
    ManufacturingOutputRecord record;
    // Old content in the caller's record: a refused export must clear it, or the caller could take
    // it for the result of this one.
    record.jobFileName = QStringLiteral("stale");
    QString error;
    QVERIFY(!exportManufacturingDirectory(destination, m_data.document, m_data.drill, &record, options(), &error));
    // The mark is replaced as plain text because two of the messages have none, and QString::arg
    // would warn about a missing place.
    QCOMPARE(error, QString(message).replace(QStringLiteral("%1"), destination));
    QCOMPARE(record, ManufacturingOutputRecord());
    QCOMPARE(entries(dir.path()), before);
}

void TestPackageExport::failedWriteLeavesNothing() {
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty));
    QString error;
    {
        // Writing fails partway because a file may not grow past 256 bytes. The limit object lives
        // only in this block, so the listings below are made after it is gone.
        FileSizeLimit limit(256);
        if (!limit.isActive())
            QSKIP("the file size limit cannot be set here");
        QVERIFY(!exportManufacturingDirectory(fresh, m_data.document, m_data.drill, nullptr, options(), &error));
        // The path in the message shows where the write failed: in a staging folder next to the
        // destination, not in the destination itself.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot atomically write manufacturing file: ") + dir.path() +
                                  QStringLiteral("/.vlm-gerber-")),
                 qPrintable(error));
        QVERIFY(!exportManufacturingDirectory(empty, m_data.document, m_data.drill, nullptr, options(), &error));
    }
    // The new folder was not created, and the one that existed before is kept, still empty.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("empty")});
    QVERIFY(entries(empty).isEmpty());
}

void TestPackageExport::failedPackageLeavesNothing() {
    // The files may be saved as they are made, before the package as a whole is checked: one that then fails
    // leaves nothing behind, staged or published, into a new folder or an empty one.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty));
    DrillDocument drill = m_data.drill;
    // Only the copy is raised, so its revision no longer matches the Gerber document while m_data
    // stays consistent for the other tests.
    ++drill.sourceRevision;
    for (const QString &destination : {fresh, empty}) {
        QString error;
        QVERIFY(!exportManufacturingDirectory(destination, m_data.document, drill, nullptr, options(), &error));
        QCOMPARE(error, QStringLiteral("Gerber and drill data belong to different source revisions."));
    }
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("empty")});
    QVERIFY(entries(empty).isEmpty());
}

void TestPackageExport::uncheckedNamesNeverReachTheDisk() {
    QTemporaryDir dir;
    const QString destination = dir.filePath(QStringLiteral("out"));
    // Four ways a name can lead out of the folder or below it: a parent step, a subfolder, an
    // absolute path and a drive prefix.
    for (const QString &name : {QStringLiteral("../escape.gbr"), QStringLiteral("sub/top.gbr"),
                                QStringLiteral("/etc/x"), QStringLiteral("c:top.gbr")}) {
        QString error;
        // Calls the publishing step directly with made-up files. The good name comes first, so a
        // check made file by file while writing could leave a.gbr behind.
        QVERIFY(!publishPackageDirectory(destination, {{QStringLiteral("a.gbr"), "a"}, {name, "b"}}, nullptr, &error));
        QCOMPARE(error, QStringLiteral("Manufacturing package contains an invalid file name: ") + name);
        QVERIFY(entries(dir.path()).isEmpty());
    }
}

void TestPackageExport::zipIsReadByUnzipAndZipfile() {
    const QString zipPath = m_dir.filePath(QStringLiteral("zips/Плата_rev_2_Gerber.zip"));
    QVERIFY(QDir().mkpath(m_dir.filePath("zips")));
    // Unlike a folder with content, an existing ZIP is replaced, so the path starts out with a
    // file that is not an archive.
    QVERIFY(writeFile(zipPath, "an older package"));
    ManufacturingOutputRecord record;
    QString error;
    QVERIFY2(exportManufacturingZip(zipPath, m_data.document, m_data.drill, &record, options(), &error),
             qPrintable(error));
    QCOMPARE(record.zipPath, QFileInfo(zipPath).absoluteFilePath());
    // A record names one kind of destination: the ZIP path here, the folder in the directory
    // tests.
    QVERIFY(record.outputDirectory.isEmpty());
    // The single entry shows that the older file was replaced under its own name and that no
    // temporary file stayed beside it.
    QCOMPARE(entries(m_dir.filePath("zips")), QStringList{QStringLiteral("Плата_rev_2_Gerber.zip")});

    // With -t, unzip unpacks every entry in memory and checks it against its stored checksum.
    const ProcessResult test = run(QStringLiteral("unzip"), {QStringLiteral("-t"), zipPath});
    if (!test.ran)
        QSKIP("unzip is not installed");
    QVERIFY2(test.exitCode == 0 && test.output.contains("No errors detected"), qPrintable(test.output));
    const ProcessResult python = readWithPythonZipfile(zipPath);
    QVERIFY2(python.ran && python.exitCode == 0, qPrintable(python.output));

    // Every entry as the report lists it, the report itself aside.
    QHash<QString, QPair<qint64, QString>> listed;
    QStringList names;
    // One line for each entry, with name, size and digest separated by tabs.
    for (const QString &line : python.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        QCOMPARE(parts.size(), 3);
        names.append(parts.at(0));
        listed.insert(parts.at(0), {parts.at(1).toLongLong(), parts.at(2)});
    }
    // Compares the order too: the archive holds its entries in the order of the record.
    QCOMPARE(names, record.fileNames);
    const ProcessResult extracted =
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), zipPath, QStringLiteral("manufacturing_report.json")});
    const QJsonObject report = QJsonDocument::fromJson(extracted.output.toUtf8()).object();
    const QJsonArray files = report.value(QStringLiteral("Files")).toArray();
    // One fewer than the archive holds, since a report cannot contain its own digest: writing it
    // in would change the file.
    QCOMPARE(files.size(), names.size() - 1);
    for (const QJsonValue &value : files) {
        const QJsonObject entry = value.toObject();
        // A path that is not in the archive yields size 0 and an empty digest, which then differ
        // from the report's values.
        const auto found = listed.value(entry.value("Path").toString());
        QCOMPARE(entry.value("SizeBytes").toInteger(), found.first);
        QCOMPARE(entry.value("SHA256").toString(), found.second);
    }
}

void TestPackageExport::folderFilesReadByOutsideReaders() {
    const QString destination = m_dir.filePath(QStringLiteral("readers"));
    ManufacturingOutputRecord record;
    QString error;
    QVERIFY2(exportManufacturingDirectory(destination, m_data.document, m_data.drill, &record, options(), &error),
             qPrintable(error));

    // Python's json module reads the job file and the report.
    static const char script[] = R"PY(
import json, sys
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as handle:
        json.load(handle)
print("ok")
)PY";
    // A file that does not parse raises an exception, so Python ends with a nonzero code and "ok"
    // is not printed. The paths go in as arguments, with no shell to quote them for.
    const ProcessResult json =
        run(QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), destination + QLatin1Char('/') + record.jobFileName,
             destination + QStringLiteral("/manufacturing_report.json")});
    // Without Python this part is passed over and the gerbv part still runs, whereas a missing
    // gerbv marks the test as skipped.
    if (json.ran)
        QVERIFY2(json.exitCode == 0 && json.output.trimmed() == QLatin1String("ok"), qPrintable(json.output));

    const QString gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
    if (gerbv.isEmpty())
        QSKIP("gerbv is not on PATH (install the Debian package gerbv)");
    const GerbvHarness::Window window = GerbvHarness::windowAround(QRectF(0, 0, 40, 30), 5.0);
    for (const QString &name : record.fileNames) {
        // The job file and the report are JSON and were read above; gerbv gets the Gerber and
        // Excellon files.
        if (!name.endsWith(QLatin1String(".gbr")) && !name.endsWith(QLatin1String(".drl")))
            continue;
        const QString path = destination + QLatin1Char('/') + name;
        // The picture is written to m_dir and not into the exported folder, which keeps only the
        // files of the package.
        const GerbvHarness::GerbvRun run = GerbvHarness::runGerbv(gerbv, path, window, m_dir.filePath(name + ".png"));
        QVERIFY2(run.started, qPrintable(name));
        QVERIFY2(GerbvHarness::onlyNotices(run, PackageFixtures::readFile(path)),
                 qPrintable(name + QLatin1Char('\n') + run.unexpectedLines.join('\n')));
    }
}

void TestPackageExport::readBackComparesEveryByte_data() {
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("equal");
    // Five bytes over 3 MiB, so a comparison that reads in blocks also meets an incomplete last
    // block.
    QByteArray large(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    // The pattern repeats every 23 bytes, which does not divide a block size that is a power of
    // two, so a repeated or misplaced block would show.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char('A' + i % 23);
    QByteArray lastDiffers = large;
    // The pattern uses only the letters A to W, so '#' is sure to differ. Here it replaces a W, as
    // the last index 3145732 leaves 22 when divided by 23.
    lastDiffers[lastDiffers.size() - 1] = '#';
    QTest::newRow("same") << large << large << true;
    QTest::newRow("last byte differs") << lastDiffers << large << false;
    // All expected bytes match and one more follows; a comparison that stops at the expected
    // length would call the files equal.
    QTest::newRow("longer file") << large + "x" << large << false;
    // The reverse case: the ten bytes in the file all match, but the expected content goes on.
    QTest::newRow("shorter file") << large.left(10) << large << false;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    QTest::newRow("empty file") << QByteArray() << QByteArray("G04*") << false;
}

void TestPackageExport::readBackComparesEveryByte() {
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    QFETCH(bool, equal);
    const QString path = m_dir.filePath(QStringLiteral("read_back.gbr"));
    // Each row writes to the same path, so a short content replaces the long one of an earlier row
    // and nothing of the old tail may remain.
    QVERIFY(saveFileAtomically(path, written));
    QCOMPARE(fileContentEquals(path, expected), equal);
    // A file that cannot be opened is never equal, not even in the "both empty" row, where a
    // missing file could pass for an empty one.
    QVERIFY(!fileContentEquals(m_dir.filePath(QStringLiteral("missing.gbr")), expected));
}

QTEST_GUILESS_MAIN(TestPackageExport)
#include "tst_packageexport.moc"
