// The ZIP writer: CRC-32, MS-DOS time stamps and their clamps, the byte layout of an archive with its names
// sorted, the refusals, and real readers (unzip, Python's zipfile) on archives with Cyrillic names; a failed write
// keeps an older archive as it was.

#include "packagefixtures.h"
#include "zippackage.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace Gerber;
using namespace PackageFixtures;

namespace {

// Reads byte by byte position in little-endian order on any host. The caller must keep both bytes
// inside the array.
quint16 read16(const QByteArray &bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 read32(const QByteArray &bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The odd second is deliberate in its effect: MS-DOS time counts in steps of two seconds, so 59 is
// stored as 29.
const QDateTime kStamp(QDate(2024, 3, 5), QTime(13, 37, 59), Qt::LocalTime);

} // namespace

// The two stamp and CRC tests come first, and archiveLayout() then uses zipCrc32() and
// dosTimestamp() for its expected header fields.
class TestZipPackage : public QObject {
    Q_OBJECT

private slots:
    void crc32_data();
    void crc32();
    void dosTimestamps_data();
    void dosTimestamps();
    void archiveLayout();
    void refusals_data();
    void refusals();
    void readersOpenCyrillicNames();
    void failedWriteKeepsOlderArchive();
};

void TestZipPackage::crc32_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    // The start value and the final inversion cancel out when no byte is processed, which gives 0.
    QTest::newRow("empty") << QByteArray() << quint32(0);
    QTest::newRow("check value") << QByteArray("123456789") << quint32(0xCBF43926u);
    // A register that started at 0 would stay 0 over a zero byte, so this row catches a missing
    // start value.
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << quint32(0xD202EF8Du);
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << quint32(0x414FA339u);
    // 1048579 is 1048576 + 3, so a loop over blocks of eight ends with three bytes that need
    // separate handling.
    QByteArray megabyte(1048579, Qt::Uninitialized); // eight bytes at a time, and three left over
    for (qsizetype i = 0; i < megabyte.size(); ++i)
        megabyte[i] = char((i * 7 + 3) % 256);
    QTest::newRow("a megabyte") << megabyte << quint32(0xA0E9F2B9u); // Python's zlib.crc32
}

void TestZipPackage::crc32() {
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(zipCrc32(data), crc);
}

void TestZipPackage::dosTimestamps_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("clock");
    // The year is stored as 2024 - 1980 = 44 above the month and day, and the seconds as 59 / 2 =
    // 29.
    QTest::newRow("an afternoon") << kStamp << ((44 << 9) | (3 << 5) | 5) << ((13 << 11) | (37 << 5) | 29);
    // Only the year is clamped. One second past midnight halves to 0, so the whole clock field is
    // 0.
    QTest::newRow("before 1980: year field 0, real month and day")
        << QDateTime(QDate(1975, 6, 7), QTime(0, 0, 1)) << ((0 << 9) | (6 << 5) | 7) << 0;
    // 2150 - 1980 = 170 does not fit the seven bits of the year field and must stop at 127 instead
    // of spilling over.
    QTest::newRow("after 2107: year field 127") << QDateTime(QDate(2150, 12, 31), QTime(23, 59, 58))
                                                << ((127 << 9) | (12 << 5) | 31) << ((23 << 11) | (59 << 5) | 29);
    QTest::newRow("first representable") << QDateTime(QDate(1980, 1, 1), QTime(0, 0)) << ((1 << 5) | 1) << 0;
}

void TestZipPackage::dosTimestamps() {
    QFETCH(QDateTime, time);
    QFETCH(int, date);
    QFETCH(int, clock);
    const DosTimestamp stamp = dosTimestamp(time);
    QCOMPARE(int(stamp.date), date);
    QCOMPARE(int(stamp.time), clock);
}

void TestZipPackage::archiveLayout() {
    QString error;
    // The entries are passed with b.gbr first, so the layout below also proves the sorting by
    // name.
    const std::optional<QByteArray> archive = encodeZipArchive({{"b.gbr", "BB"}, {"a.gbr", "A"}}, kStamp, &error);
    QVERIFY2(archive, qPrintable(error));
    const QByteArray &zip = *archive;
    const DosTimestamp stamp = dosTimestamp(kStamp);

    // a.gbr comes first: local header, name, data.
    QCOMPARE(read32(zip, 0), 0x04034B50u);
    QCOMPARE(read16(zip, 4), quint16(20));
    // This flag marks the names as UTF-8. Without it readers may decode Cyrillic names in a legacy
    // code page.
    QCOMPARE(read16(zip, 6), quint16(0x0800));
    // Method 0 stores the data uncompressed, which is why both size fields below are 1 for the
    // content "A".
    QCOMPARE(read16(zip, 8), quint16(0));
    QCOMPARE(read16(zip, 10), stamp.time);
    QCOMPARE(read16(zip, 12), stamp.date);
    QCOMPARE(read32(zip, 14), zipCrc32("A"));
    QCOMPARE(read32(zip, 18), 1u);
    QCOMPARE(read32(zip, 22), 1u);
    QCOMPARE(read16(zip, 26), quint16(5));
    QCOMPARE(read16(zip, 28), quint16(0));
    QCOMPARE(zip.mid(30, 6), QByteArray("a.gbrA"));
    // The first entry takes 30 bytes of header, 5 of name and 1 of data.
    const qsizetype second = 36;
    QCOMPARE(read32(zip, second), 0x04034B50u);
    QCOMPARE(zip.mid(second + 30, 7), QByteArray("b.gbrBB"));

    // Central directory in the same order: a Unix host with regular file permissions.
    const qsizetype directory = second + 37;
    QCOMPARE(read32(zip, directory), 0x02014B50u);
    QCOMPARE(read16(zip, directory + 4), quint16((3 << 8) | 20));
    QCOMPARE(read16(zip, directory + 6), quint16(20));
    QCOMPARE(read16(zip, directory + 8), quint16(0x0800));
    QCOMPARE(read32(zip, directory + 16), zipCrc32("A"));
    QCOMPARE(read16(zip, directory + 36), quint16(0));
    // The upper half holds the Unix mode: a regular file, writable by its owner and readable by
    // all. It only has this meaning with the Unix host number checked above.
    QCOMPARE(read32(zip, directory + 38), 0100644u << 16);
    QCOMPARE(read32(zip, directory + 42), 0u);
    QCOMPARE(zip.mid(directory + 46, 5), QByteArray("a.gbr"));
    // A directory record is 46 bytes plus the 5 of the name; there is no extra field or comment.
    const qsizetype secondRecord = directory + 51;
    // The record points back to the local header of its entry, here b.gbr at 36.
    QCOMPARE(read32(zip, secondRecord + 42), quint32(second));

    const qsizetype end = secondRecord + 51;
    // The end record is 22 bytes without a comment, so the archive has 73 + 102 + 22 = 197 bytes
    // and nothing after it.
    QCOMPARE(zip.size(), end + 22);
    QCOMPARE(read32(zip, end), 0x06054B50u);
    QCOMPARE(read16(zip, end + 8), quint16(2));
    QCOMPARE(read16(zip, end + 10), quint16(2));
    QCOMPARE(read32(zip, end + 12), quint32(end - directory));
    QCOMPARE(read32(zip, end + 16), quint32(directory));
    QCOMPARE(read16(zip, end + 20), quint16(0));
}

void TestZipPackage::refusals_data() {
    QTest::addColumn<PackageFiles>("files");
    QTest::addColumn<QString>("message");
    QTest::newRow("no entry") << PackageFiles{} << "ZIP output path or file list is empty.";
    QTest::newRow("same name twice") << PackageFiles{{"a.gbr", "1"}, {"a.gbr", "2"}}
                                     << "ZIP package contains an invalid file: a.gbr";
    QTest::newRow("parent step") << PackageFiles{{"../x", "1"}} << "ZIP package contains an invalid file: ../x";
    QTest::newRow("absolute") << PackageFiles{{"/x", "1"}} << "ZIP package contains an invalid file: /x";
    QTest::newRow("colon") << PackageFiles{{"a:b", "1"}} << "ZIP package contains an invalid file: a:b";
    PackageFiles many;
    // The entry counts in the end record have 16 bits, so 65,535 is the largest number they hold.
    // The names are all different, so the duplicate check cannot refuse the list first.
    for (int i = 0; i < 65536; ++i)
        many.append({QString::number(i), QByteArray()});
    QTest::newRow("65,536 entries") << many << "ZIP package contains too many files.";
}

void TestZipPackage::refusals() {
    QFETCH(PackageFiles, files);
    QFETCH(QString, message);
    QString error = QStringLiteral("stale");
    QVERIFY(!encodeZipArchive(files, kStamp, &error));
    QCOMPARE(error, message);
    QTemporaryDir dir;
    // The file writer must refuse with the same message as the encoder and leave nothing at the
    // target path.
    QVERIFY(!writeZipPackage(dir.filePath("p.zip"), files, kStamp, &error));
    QCOMPARE(error, message);
    QVERIFY(!QFileInfo::exists(dir.filePath("p.zip")));
    // A path of blanks counts as empty, even with a valid file list.
    QVERIFY(!writeZipPackage(QStringLiteral("  "), {{"a", "1"}}, kStamp, &error));
    QCOMPARE(error, QStringLiteral("ZIP output path or file list is empty."));
}

void TestZipPackage::readersOpenCyrillicNames() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder in this path does not exist yet, so the writer has to create it.
    const QString zipPath = dir.filePath(QStringLiteral("Плата/Плата_Gerber.zip"));
    const PackageFiles files = {{QStringLiteral("Плата_rev_2_.gbrjob"), "{}\n"},
                                {QStringLiteral("Top_Copper.gbr"), "G04 top*\nM02*\n"},
                                {QStringLiteral("empty.txt"), QByteArray()}};
    QString error;
    QVERIFY2(writeZipPackage(zipPath, files, kStamp, &error), qPrintable(error));
    // Only the finished archive may remain in the folder, with no temporary file beside it.
    QVERIFY(entries(dir.filePath(QStringLiteral("Плата"))) == QStringList{QStringLiteral("Плата_Gerber.zip")});

    const ProcessResult test = run(QStringLiteral("unzip"), {QStringLiteral("-t"), zipPath});
    // Skipping ends the whole test, so the Python check below does not run either when unzip is
    // absent.
    if (!test.ran)
        QSKIP("unzip is not installed");
    QVERIFY2(test.exitCode == 0, qPrintable(test.output));
    QVERIFY2(test.output.contains(QStringLiteral("No errors detected")), qPrintable(test.output));

    // Extracted by plain unzip: the Cyrillic name as written, readable content.
    const QString out = dir.filePath(QStringLiteral("out"));
    const ProcessResult extract =
        run(QStringLiteral("unzip"), {QStringLiteral("-q"), zipPath, QStringLiteral("-d"), out});
    QVERIFY2(extract.exitCode == 0, qPrintable(extract.output));
    QCOMPARE(entries(out), (QStringList{QStringLiteral("Top_Copper.gbr"), QStringLiteral("empty.txt"),
                                        QStringLiteral("Плата_rev_2_.gbrjob")}));
    // Each file must come back byte for byte, the empty one included, and be readable by other
    // users, as the mode in the directory record asks.
    for (const PackageFile &file : files) {
        const QString path = out + QLatin1Char('/') + file.name;
        QVERIFY2(QFileInfo(path).isReadable(), qPrintable(path));
        QCOMPARE(readFile(path), file.bytes);
        QVERIFY(QFile::permissions(path).testFlag(QFileDevice::ReadOther));
    }

    const ProcessResult python = readWithPythonZipfile(zipPath);
    if (!python.ran)
        QSKIP("python3 is not installed");
    QVERIFY2(python.exitCode == 0, qPrintable(python.output));
    const QStringList lines = python.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // The entries come in the sorted order of the archive, not in that of the list above. 14 is
    // the length of the two Gerber lines, 9 + 5 bytes with their line ends.
    QVERIFY(lines.at(0).startsWith(QStringLiteral("Top_Copper.gbr\t14\t")));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("empty.txt\t0\t")));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("Плата_rev_2_.gbrjob\t3\t")));
}

void TestZipPackage::failedWriteKeepsOlderArchive() {
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("package.zip"));
    QString error;
    // The older archive is written before the limit is set, and its bytes are kept for comparison.
    QVERIFY2(writeZipPackage(zipPath, {{"old.gbr", "old"}}, kStamp, &error), qPrintable(error));
    const QByteArray older = readFile(zipPath);
    {
        // The 100,000 bytes are stored uncompressed and cannot fit into 4096, so the write fails
        // part way. The braces end the lifetime of the limit before the checks that follow.
        FileSizeLimit limit(4096);
        if (!limit.isActive())
            QSKIP("the file size limit cannot be set here");
        QVERIFY(!writeZipPackage(zipPath, {{"big.gbr", QByteArray(100000, 'x')}}, kStamp, &error));
    }
    QCOMPARE(error, QStringLiteral("Cannot atomically write ZIP package: ") + zipPath);
    // A writer that truncated the target before writing would have lost the old content here. The
    // listing below adds that no partial file stays behind.
    QCOMPARE(readFile(zipPath), older);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("package.zip")});
}

QTEST_GUILESS_MAIN(TestZipPackage)
#include "tst_zippackage.moc"
