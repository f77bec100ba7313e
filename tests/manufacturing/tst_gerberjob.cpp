/*
 * Tests how a Gerber job is checked and written out as JSON text. One valid job and one fixed
 * header serve as the baseline; the cases change a field or two and compare the verdict, the error
 * message or the JSON with literals. The table of invalid jobs goes through both the validator and
 * the builder, which must agree on verdict and message. The written text is compared as a whole,
 * parsed back with Qt, and read by a Python process where one is installed. No state passes
 * between the tests, so their order does not matter.
 */
#include "gerberjob.h"
#include "manufacturingreport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Gerber;

namespace {

// The valid baseline. It is returned by value, so a test can spoil its own copy. expectedJob, the
// validation messages and the Python listing repeat these values, so a change here has to be
// carried into them too. The two drill entries have a null polarity because an XNC file with a
// polarity is rejected.
GerberJob twoLayerJob() {
    GerberJob job;
    job.projectName = QStringLiteral("Board");
    // Braces and capitals are part of the test: expectedJob holds the same GUID in lower case
    // without braces, so the exact comparison also covers that conversion.
    job.projectGuid = QStringLiteral("{2C4E6A80-1B3D-4F5A-9E8D-7C6B5A493827}");
    job.revision = QStringLiteral("1767346200000");
    // One fractional and one whole number: the expected text has 50.5 and 30, with no ".0" added
    // to the whole one.
    job.boardSize = QSizeF(50.5, 30);
    job.copperLayerCount = 2;
    job.files = {
        {QStringLiteral("Top_Copper.gbr"), QStringLiteral("Copper,L1,Top"), QStringLiteral("Positive"),
         QStringLiteral("Gerber")},
        {QStringLiteral("Bottom_Copper.gbr"), QStringLiteral("Copper,L2,Bot"), QStringLiteral("Positive"),
         QStringLiteral("Gerber")},
        {QStringLiteral("Top_Solder_Mask.gbr"), QStringLiteral("Soldermask,Top"), QStringLiteral("Negative"),
         QStringLiteral("Gerber")},
        {QStringLiteral("Board_Outline.gbr"), QStringLiteral("Profile,NP"), QStringLiteral("Positive"),
         QStringLiteral("Gerber")},
        {QStringLiteral("PTH.drl"), QStringLiteral("Plated,1,2,PTH,Drill"), QString(), QStringLiteral("XNC")},
        {QStringLiteral("NPTH.drl"), QStringLiteral("NonPlated,1,2,NPTH,Drill"), QString(), QStringLiteral("XNC")},
    };
    return job;
}

JobHeader fixedHeader() {
    JobHeader header;
    header.vendor = QStringLiteral("Velmora");
    header.application = QStringLiteral("Corvane");
    header.version = QStringLiteral("1.0");
    // The offset is given in seconds: 3 * 3600 = 10800 becomes "+03:00". A fixed offset instead of
    // the local zone keeps the expected text the same on different machines.
    header.creationTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::OffsetFromUTC, 3 * 3600);
    return header;
}

// Compared byte for byte, so the indentation, the key order and the final line feed before the
// closing delimiter all count. Keys are sorted inside an object, while the file entries keep the
// order of job.files. The XNC entries have no FilePolarity key at all, not an empty one.
const char *const expectedJob = R"({
    "FilesAttributes": [
        {
            "FileFormat": "Gerber",
            "FileFunction": "Copper,L1,Top",
            "FilePolarity": "Positive",
            "Path": "Top_Copper.gbr"
        },
        {
            "FileFormat": "Gerber",
            "FileFunction": "Copper,L2,Bot",
            "FilePolarity": "Positive",
            "Path": "Bottom_Copper.gbr"
        },
        {
            "FileFormat": "Gerber",
            "FileFunction": "Soldermask,Top",
            "FilePolarity": "Negative",
            "Path": "Top_Solder_Mask.gbr"
        },
        {
            "FileFormat": "Gerber",
            "FileFunction": "Profile,NP",
            "FilePolarity": "Positive",
            "Path": "Board_Outline.gbr"
        },
        {
            "FileFormat": "XNC",
            "FileFunction": "Plated,1,2,PTH,Drill",
            "Path": "PTH.drl"
        },
        {
            "FileFormat": "XNC",
            "FileFunction": "NonPlated,1,2,NPTH,Drill",
            "Path": "NPTH.drl"
        }
    ],
    "GeneralSpecs": {
        "LayerNumber": 2,
        "ProjectId": {
            "GUID": "2c4e6a80-1b3d-4f5a-9e8d-7c6b5a493827",
            "Name": "Board",
            "Revision": "1767346200000"
        },
        "Size": {
            "X": 50.5,
            "Y": 30
        }
    },
    "Header": {
        "CreationDate": "2024-03-05T14:07:09.123+03:00",
        "GenerationSoftware": {
            "Application": "Corvane",
            "Vendor": "Velmora",
            "Version": "1.0"
        }
    }
}
)";

} // namespace

// Qt Test pairs a slot ending in _data with the slot of the same name and runs that one once per
// row, so the column names must match the QFETCH names.
class TestGerberJob : public QObject {
    Q_OBJECT

private slots:
    void safeRelativePath_data();
    void safeRelativePath();
    void validation_data();
    void validation();
    void exactText();
    void projectIdAndComment();
    void creationTime();
    void outsideReaderListsEveryFile();
    void sizesWithoutFloatNoise();
};

// The accepted form is one or more names joined by single forward slashes. An empty name, "." or
// ".." as a whole name, a backslash and a colon each make the path unsafe.
void TestGerberJob::safeRelativePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("file") << "Top_Copper.gbr" << true;
    QTest::newRow("sub folder") << "gerber/top.gbr" << true;
    // Two dots are refused as a whole name, not as a substring: "a..b" passes while "a/../b"
    // further down fails.
    QTest::newRow("dots inside a name") << "a..b/c.gbr" << true;
    QTest::newRow("hidden name") << ".top.gbr" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("dot slash") << "./top.gbr" << false;
    QTest::newRow("double slash") << "a//b" << false;
    QTest::newRow("trailing slash") << "a/" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("absolute") << "/abs" << false;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("only parent") << ".." << false;
    QTest::newRow("inner parent") << "a/../b" << false;
    QTest::newRow("trailing parent") << "a/.." << false;
    QTest::newRow("inner dot") << "a/./b" << false;
    QTest::newRow("windows parent") << "..\\x" << false;
    QTest::newRow("drive absolute") << "C:/x.gbr" << false;
    // No slash follows the colon here, so a check for absolute paths alone would let this one
    // through.
    QTest::newRow("drive relative") << "c:x.gbr" << false;
    QTest::newRow("unc") << "//server/share/x.gbr" << false;
    // A colon names a drive or an alternate data stream on Windows, wherever it stands.
    QTest::newRow("colon inside") << "top.gbr:stream" << false;
    QTest::newRow("colon in a folder") << "a:b/top.gbr" << false;
}

void TestGerberJob::safeRelativePath() {
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeRelativePath(path), safe);
}

// An empty message means the job must be accepted. Rows with two faults fix which one is reported
// first. The job variable is reused, so a fault stays in place for the following rows until
// twoLayerJob() is assigned again.
void TestGerberJob::validation_data() {
    QTest::addColumn<GerberJob>("job");
    QTest::addColumn<QString>("message");

    QTest::newRow("valid") << twoLayerJob() << "";
    GerberJob job = twoLayerJob();
    job.projectName = QStringLiteral("  ");
    job.boardSize = QSizeF(0, 0);
    QTest::newRow("name first") << job << "Gerber Job project name is empty.";
    job = twoLayerJob();
    job.boardSize = QSizeF(100, 0);
    // This second fault also stays for the infinite and NaN rows below, so in those too the size
    // must be reported before the copper count.
    job.copperLayerCount = 0;
    QTest::newRow("size before copper count") << job << "Gerber Job board size is invalid.";
    // Infinity is greater than zero, so a plain sign test would accept it. NaN in the next row
    // makes every ordered comparison false, so a test written as "width <= 0" would accept that as
    // well.
    job.boardSize = QSizeF(qInf(), 10);
    QTest::newRow("infinite size") << job << "Gerber Job board size is invalid.";
    job.boardSize = QSizeF(qQNaN(), 10);
    QTest::newRow("nan size") << job << "Gerber Job board size is invalid.";
    job = twoLayerJob();
    job.copperLayerCount = 1;
    QTest::newRow("one copper layer") << job << "Gerber Job requires at least two copper layers.";
    const QString projectId = QStringLiteral("Gerber Job ProjectId requires a valid GUID and revision.");
    job = twoLayerJob();
    job.projectGuid.clear();
    job.revision.clear();
    // The project id is optional: with GUID and revision both empty the job is valid. The next row
    // fills in both, so that the malformed GUID is the single fault.
    QTest::newRow("no project id") << job << "";
    job.projectGuid = QStringLiteral("board-1");
    job.revision = QStringLiteral("1");
    QTest::newRow("guid not a uuid") << job << projectId;
    // Well formed as a UUID but null, so checking the notation is not enough.
    job.projectGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    QTest::newRow("null guid") << job << projectId;
    job = twoLayerJob();
    job.revision = QStringLiteral("   ");
    QTest::newRow("blank revision") << job << projectId;
    job = twoLayerJob();
    job.files.clear();
    QTest::newRow("no files") << job << "Gerber Job contains no file attributes.";
    job = twoLayerJob();
    job.files[1].path = QStringLiteral("../Bottom.gbr");
    // The same entry now has a bad path and a bad format; the path has to be reported.
    job.files[1].fileFormat = QStringLiteral("PDF");
    QTest::newRow("unsafe path first") << job << "Gerber Job contains an unsafe relative path: ../Bottom.gbr";
    job = twoLayerJob();
    // Paths are compared with case: "top_copper.gbr" beside "Top_Copper.gbr" is accepted, and the
    // exact repeat assigned next is a duplicate.
    job.files[1].path = QStringLiteral("top_copper.gbr");
    QTest::newRow("case differs") << job << "";
    job.files[1].path = QStringLiteral("Top_Copper.gbr");
    QTest::newRow("duplicate") << job << "Gerber Job contains a duplicate path: Top_Copper.gbr";
    job = twoLayerJob();
    job.files[2].fileFunction = QStringLiteral(" ");
    QTest::newRow("no function") << job << "Gerber Job file function is empty for: Top_Solder_Mask.gbr";
    job = twoLayerJob();
    job.files[4].fileFormat = QStringLiteral("xnc");
    QTest::newRow("format case") << job << "Gerber Job file format must be Gerber or XNC: PTH.drl";
    job = twoLayerJob();
    job.files[4].filePolarity = QStringLiteral("Positive");
    QTest::newRow("drill polarity") << job << "XNC file must not define image polarity: PTH.drl";
    job = twoLayerJob();
    job.files[0].filePolarity = QStringLiteral("positive");
    QTest::newRow("polarity case") << job << "Gerber file polarity is invalid for: Top_Copper.gbr";
    // A missing polarity on a Gerber file gives the same message as the misspelt one in the row
    // before.
    job.files[0].filePolarity.clear();
    QTest::newRow("gerber without polarity") << job << "Gerber file polarity is invalid for: Top_Copper.gbr";
}

void TestGerberJob::validation() {
    QFETCH(GerberJob, job);
    QFETCH(QString, message);
    // Starting with leftover text makes the valid rows prove that a successful check clears the
    // error.
    QString error = QStringLiteral("stale");
    QCOMPARE(validateGerberJob(job, &error), message.isEmpty());
    QCOMPARE(error, message);

    // The builder applies the same rules: a rejected job gives an empty optional instead of
    // partial JSON.
    const std::optional<QByteArray> built = buildGerberJob(job, fixedHeader(), &error);
    QCOMPARE(built.has_value(), message.isEmpty());
    QCOMPARE(error, message);
}

void TestGerberJob::exactText() {
    QString error;
    const std::optional<QByteArray> json = buildGerberJob(twoLayerJob(), fixedHeader(), &error);
    // QVERIFY2 returns from the test on failure, so the empty optional is not dereferenced below.
    QVERIFY2(json, qPrintable(error));
    QCOMPARE(*json, QByteArray(expectedJob));
}

// Blanks decide whether a value counts as empty, but they are not trimmed from a value that is
// written: " Board " and " r2 " come back unchanged, while a comment of three blanks drops its
// key.
void TestGerberJob::projectIdAndComment() {
    GerberJob job = twoLayerJob();
    job.projectName = QStringLiteral(" Board ");
    job.revision = QStringLiteral(" r2 ");
    JobHeader header = fixedHeader();
    header.comment = QStringLiteral("   ");
    QJsonObject root = QJsonDocument::fromJson(*buildGerberJob(job, header)).object();
    QVERIFY(!root.value(QStringLiteral("Header")).toObject().contains(QStringLiteral("Comment")));
    const QJsonObject id =
        root.value(QStringLiteral("GeneralSpecs")).toObject().value(QStringLiteral("ProjectId")).toObject();
    QCOMPARE(id.value(QStringLiteral("Name")).toString(), QStringLiteral(" Board "));
    QCOMPARE(id.value(QStringLiteral("Revision")).toString(), QStringLiteral(" r2 "));

    header.comment = QStringLiteral(" made by hand ");
    // A blank GUID counts as none. The job still builds although the revision " r2 " is set, and
    // the whole ProjectId object is left out.
    job.projectGuid = QStringLiteral("  ");
    root = QJsonDocument::fromJson(*buildGerberJob(job, header)).object();
    QCOMPARE(root.value(QStringLiteral("Header")).toObject().value(QStringLiteral("Comment")).toString(),
             QStringLiteral(" made by hand "));
    QVERIFY(!root.value(QStringLiteral("GeneralSpecs")).toObject().contains(QStringLiteral("ProjectId")));
}

void TestGerberJob::creationTime() {
    JobHeader header = fixedHeader();
    // UTC is written as "Z", not "+00:00", and the milliseconds are padded to ".000" even when the
    // time has none.
    header.creationTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    QJsonObject root = QJsonDocument::fromJson(*buildGerberJob(twoLayerJob(), header)).object();
    QCOMPARE(root.value(QStringLiteral("Header")).toObject().value(QStringLiteral("CreationDate")).toString(),
             QStringLiteral("2024-03-05T14:07:09.000Z"));

    // An invalid time writes the time of the call, in local time with its offset.
    header.creationTime = QDateTime();
    // The window is widened by a millisecond on both sides, so rounding of the written time to
    // whole milliseconds cannot push it outside.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    root = QJsonDocument::fromJson(*buildGerberJob(twoLayerJob(), header)).object();
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    const QString text =
        root.value(QStringLiteral("Header")).toObject().value(QStringLiteral("CreationDate")).toString();
    // "Z" is allowed besides a numeric offset because the local zone of the machine may be UTC.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"))
            .match(text)
            .hasMatch(),
        qPrintable(text));
    // The offset is parsed along with the time, and QDateTime compares instants, so a local time
    // can be held against the two UTC bounds.
    const QDateTime written = QDateTime::fromString(text, Qt::ISODateWithMs);
    QVERIFY(written >= before && written <= after);
}

void TestGerberJob::outsideReaderListsEveryFile() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not on PATH: the job file cannot be read by an outside JSON reader");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Board.gbrjob"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(*buildGerberJob(twoLayerJob(), fixedHeader()));
    // Closing flushes the buffered bytes; the other process could otherwise read a short file.
    file.close();

    // The reader keeps the keys in file order, so it also proves they are sorted.
    const QString script = QStringLiteral(
        "import json, sys\n"
        "def ordered(pairs):\n"
        "    keys = [k for k, _ in pairs]\n"
        "    assert keys == sorted(keys), keys\n"
        "    return dict(pairs)\n"
        "job = json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=ordered)\n"
        "print(job['GeneralSpecs']['LayerNumber'], job['GeneralSpecs']['Size']['X'], "
        "job['GeneralSpecs']['Size']['Y'])\n"
        "for f in job['FilesAttributes']:\n"
        "    print('|'.join([f['Path'], f['FileFunction'], f['FileFormat'], f.get('FilePolarity', '-')]))\n");
    QProcess process;
    // The arguments go to the process as a list without a shell, so the quotes and line feeds in
    // the script need no escaping. With "-c" the path arrives as sys.argv[1].
    process.start(python, {QStringLiteral("-c"), script, path});
    QVERIFY(process.waitForFinished(30000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // A failed assert in the script ends Python with a non-zero code, and its traceback from the
    // error stream becomes the test message.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(errors));
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line holds the layer count and the two sizes; 30 prints without a decimal point
    // because Python reads it as an integer. The "-" is the script's substitute for an absent
    // FilePolarity key.
    QCOMPARE(lines, (QStringList{
                        "2 50.5 30",
                        "Top_Copper.gbr|Copper,L1,Top|Gerber|Positive",
                        "Bottom_Copper.gbr|Copper,L2,Bot|Gerber|Positive",
                        "Top_Solder_Mask.gbr|Soldermask,Top|Gerber|Negative",
                        "Board_Outline.gbr|Profile,NP|Gerber|Positive",
                        "PTH.drl|Plated,1,2,PTH,Drill|XNC|-",
                        "NPTH.drl|NonPlated,1,2,NPTH,Drill|XNC|-",
                    }));
}

// A board size computed from pixels and millimetres per pixel carries float noise; the job file and the report
// write it at the output resolution of the coordinates, a millionth of a millimetre.
void TestGerberJob::sizesWithoutFloatNoise() {
    GerberJob job = twoLayerJob();
    // At six decimals 312.03900000000004 becomes 312.039 and 118.12299999999999 becomes 118.123.
    job.boardSize = QSizeF(312.03900000000004, 118.12299999999999);
    QString error;
    const std::optional<QByteArray> bytes = buildGerberJob(job, fixedHeader(), &error);
    QVERIFY2(bytes, qPrintable(error));
    // The searched text includes what follows the number. Without the comma, "312.039" would also
    // be found at the start of "312.03900000000004".
    QVERIFY2(bytes->contains("\"X\": 312.039,\n") && bytes->contains("\"Y\": 118.123\n"), bytes->constData());

    // The report receives the size as an argument of its own instead of the job, so its rounding
    // needs a separate check.
    const QByteArray report = buildManufacturingReport(Document(), job.boardSize, 2, PackageFiles(), QJsonArray(), {},
                                                       fixedHeader().creationTime, PackageOptions());
    QVERIFY2(report.contains("\"X\": 312.039,\n") && report.contains("\"Y\": 118.123\n"), report.constData());
    // A size finer than the resolution keeps what the resolution shows.
    QCOMPARE(boardSizeObject(QSizeF(0.0000014, 25.0000005)),
             (QJsonObject{{QStringLiteral("X"), 0.000001}, {QStringLiteral("Y"), 25.000001}}));
}

QTEST_GUILESS_MAIN(TestGerberJob)
#include "tst_gerberjob.moc"
