// The package in memory and its report: the files of a small board sorted by name with their record, the job file
// name from the project name, the consistency refusals, the layer warnings, the report's checks, rule statuses,
// sizes and digests.

#include "derivedlayers.h"
#include "filedigest.h"
#include "manufacturingdata.h"
#include "manufacturingpackage.h"
#include "packagefixtures.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

using namespace Gerber;

namespace {

// The fixed offset, given in seconds, and the milliseconds let the report's time be compared as
// exact text, 2024-03-05T14:07:09.123+03:00, whatever time zone the machine has.
const QDateTime kCreated(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::OffsetFromUTC, 3 * 3600);

// Hands back the data itself and ends the whole run through qFatal on failure. QVERIFY would not
// compile here, because it returns without a value and this function has to return one.
ManufacturingData mapped(const CADProject &project, qint64 revision = 1709636829123) {
    QString error;
    const std::optional<ManufacturingData> data = mapProjectToManufacturing(project, revision, &error);
    if (!data)
        qFatal("the test board does not map: %s", qPrintable(error));
    return *data;
}

// The GUID goes in with braces and capitals and is expected in the job file without braces and in
// lower case. The revision is the same number as the default in mapped(), the one the report must
// show. The rule check is left at its default, and the report then has no rule entries.
PackageOptions options() {
    PackageOptions result;
    result.creationTime = kCreated;
    result.projectGuid = QStringLiteral("{6BA7B811-9DAD-11D1-80B4-00C04FD430C8}");
    result.revision = QStringLiteral("1709636829123");
    return result;
}

// Returns the first layer whose function starts with the prefix. The pointer leads into the
// document's own list, so writing through it changes that document, and it is good until the list
// changes or the document goes. It is never null: with no match qFatal ends the run, which is why
// no return follows.
Layer *layerWithFunction(Document &document, const QString &prefix) {
    for (Layer &layer : document.layers) {
        if (layer.fileFunction.startsWith(prefix))
            return &layer;
    }
    qFatal("no layer %s", qPrintable(prefix));
}

using Change = std::function<void(ManufacturingData &)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class TestManufacturingPackage : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once ahead of the tests, so m_data is filled by the time they run.
    void initTestCase();
    void smallBoardPackage();
    void jobFileName_data();
    void jobFileName();
    void refusals_data();
    void refusals();
    void maskExpansionWarning_data();
    void maskExpansionWarning();
    void reportRules_data();
    void reportRules();
    void warningsSection();
    void fileDigests();

private:
    // The mapped small board, shared by the tests to save mapping it again. A test that changes
    // the data works on a copy; a direct change would reach the tests that run later.
    ManufacturingData m_data;
};

void TestManufacturingPackage::initTestCase() {
    m_data = mapped(PackageFixtures::smallBoard());
}

void TestManufacturingPackage::smallBoardPackage() {
    ManufacturingOutputRecord record;
    // Set so that the later check for an empty path proves the record is reset. The package stays
    // in memory, so neither path is filled.
    record.zipPath = QStringLiteral("stale");
    QString error;
    const std::optional<PackageFiles> files =
        buildManufacturingPackage(m_data.document, m_data.drill, &record, options(), &error);
    QVERIFY2(files, qPrintable(error));
    // Sorted by character code: capitals come before small letters, so manufacturing_report.json
    // stands last. This order lets the tests reach the job at index 7 and the report with last().
    // The 13 names are 9 Gerber files, 2 drill files, the job and the report.
    const QStringList names = {"Board_Outline.gbr",
                               "Bottom_Copper.gbr",
                               "Bottom_Paste.gbr",
                               "Bottom_Silkscreen.gbr",
                               "Bottom_Solder_Mask.gbr",
                               "NPTH.drl",
                               "PTH.drl",
                               "Small_board.gbrjob",
                               "Top_Copper.gbr",
                               "Top_Paste.gbr",
                               "Top_Silkscreen.gbr",
                               "Top_Solder_Mask.gbr",
                               "manufacturing_report.json"};
    QStringList written;
    for (const PackageFile &file : *files)
        written.append(file.name);
    QCOMPARE(written, names);
    QCOMPARE(record.fileNames, names);
    QCOMPARE(record.jobFileName, QStringLiteral("Small_board.gbrjob"));
    QCOMPARE(record.reportFileName, QStringLiteral("manufacturing_report.json"));
    QVERIFY(record.zipPath.isEmpty() && record.outputDirectory.isEmpty());
    QCOMPARE(record.gerberFileCount, 9);
    QCOMPARE(record.drillFileCount, 2);
    // One line for each Gerber and drill file, 9 + 2; the job and the report get none.
    QCOMPARE(record.summaryLines.size(), 11);
    QVERIFY(record.summaryLines.contains(QStringLiteral("PTH.drl: отверстий 1")));
    QVERIFY(record.summaryLines.contains(QStringLiteral("NPTH.drl: отверстий 1")));
    QVERIFY(record.summaryLines.contains(QStringLiteral("Top_Copper.gbr: линий 1, площадок 2, областей 0")));
    // Nothing on the legends and the bottom paste; the top mask is derived from the pad with zero expansion.
    QCOMPARE(record.warnings,
             (QStringList{"Top_Solder_Mask.gbr: маска построена по контактным площадкам с нулевым расширением; VIA "
                          "закрыты маской. Проверьте перед заказом.",
                          "Top_Silkscreen.gbr: шелкография пустая. Добавьте надписи и контуры компонентов, если они "
                          "нужны на готовой плате.",
                          "Bottom_Paste.gbr: слой пасты пустой; трафарет для этой стороны не содержит апертур.",
                          "Bottom_Silkscreen.gbr: шелкография пустая. Добавьте надписи и контуры компонентов, если "
                          "они нужны на готовой плате."}));

    // The job lists every file but itself and the report, each once, with its function.
    const QJsonObject job = QJsonDocument::fromJson(files->at(7).bytes).object();
    QStringList listed;
    for (const QJsonValue &value : job.value("FilesAttributes").toArray())
        listed.append(value.toObject().value("Path").toString());
    // The job's own order is not under test, so the paths are sorted to match the names.
    listed.sort();
    QStringList expectedListed = names;
    expectedListed.removeAll("Small_board.gbrjob");
    expectedListed.removeAll("manufacturing_report.json");
    QCOMPARE(listed, expectedListed);
    QCOMPARE(job.value("GeneralSpecs").toObject().value("ProjectId").toObject().value("GUID").toString(),
             QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));

    // The report: every other file with its size and digest, the source revision as text.
    const QByteArray reportBytes = files->last().bytes;
    QJsonParseError parse;
    const QJsonObject report = QJsonDocument::fromJson(reportBytes, &parse).object();
    QCOMPARE(parse.error, QJsonParseError::NoError);
    // QJsonObject::keys() returns the keys sorted, so this checks which sections exist and not
    // their place in the text.
    QCOMPARE(report.keys(),
             (QStringList{"BoardSizeMillimeters", "Checks", "CopperLayerCount", "Files", "GeneratedAt", "Geometry",
                          "ManufacturerRules", "ProjectName", "SourceRevision", "Status", "Warnings"}));
    QCOMPARE(report.value("Status").toString(), QStringLiteral("PASS_WITH_WARNINGS"));
    QVERIFY(report.value("SourceRevision").isString());
    QCOMPARE(report.value("SourceRevision").toString(), QStringLiteral("1709636829123"));
    QCOMPARE(report.value("GeneratedAt").toString(), QStringLiteral("2024-03-05T14:07:09.123+03:00"));
    QCOMPARE(report.value("BoardSizeMillimeters").toObject().value("X").toDouble(), 40.0);
    QCOMPARE(report.value("BoardSizeMillimeters").toObject().value("Y").toDouble(), 30.0);
    QCOMPARE(report.value("CopperLayerCount").toInt(), 2);
    QCOMPARE(report.value("Warnings").toArray().size(), 4);
    QCOMPARE(report.value("Geometry").toArray().size(), 11);
    // An absent key would also read as an empty object; the list of keys above proves that the
    // section is there, empty because the rules were not checked.
    QCOMPARE(report.value("ManufacturerRules").toObject(), QJsonObject());
    QCOMPARE(report.value("Checks").toObject().size(), 8);
    const QJsonArray reported = report.value("Files").toArray();
    // 12 of the 13 files: a report cannot hold its own digest, as writing it in would change the
    // bytes it is made from. The job is among the 12, so its bytes must be final before the report
    // is built.
    QCOMPARE(reported.size(), 12);
    for (const QJsonValue &value : reported) {
        const QJsonObject entry = value.toObject();
        const auto file = std::find_if(files->cbegin(), files->cend(),
                                       [&](const PackageFile &f) { return f.name == entry.value("Path").toString(); });
        QVERIFY(file != files->cend());
        QCOMPARE(entry.value("SizeBytes").toInteger(), file->bytes.size());
        QCOMPARE(entry.value("SHA256").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(file->bytes, QCryptographicHash::Sha256).toHex()));
    }
}

void TestManufacturingPackage::jobFileName_data() {
    QTest::addColumn<QString>("projectName");
    QTest::addColumn<QString>("jobName");
    // The blank and the bracket before rev share one underscore. The closing bracket leaves
    // another at the end, which stays.
    QTest::newRow("Cyrillic with blanks and brackets")
        << QStringLiteral("Плата (rev 2)") << QStringLiteral("Плата_rev_2_.gbrjob");
    QTest::newRow("200 letters") << QString(200, QLatin1Char('x')) << QString(80, QLatin1Char('x')) + ".gbrjob";
    QTest::newRow("a Windows device name") << "nul"
                                           << "nul_.gbrjob";
}

void TestManufacturingPackage::jobFileName() {
    QFETCH(QString, projectName);
    QFETCH(QString, jobName);
    ManufacturingData data = m_data;
    data.document.projectName = projectName;
    // Both documents get the new name, as the builder refuses a pair that names different
    // projects.
    data.drill.projectName = projectName;
    ManufacturingOutputRecord record;
    QString error;
    QVERIFY2(buildManufacturingPackage(data.document, data.drill, &record, options(), &error), qPrintable(error));
    QCOMPARE(record.jobFileName, jobName);
    QVERIFY(record.fileNames.contains(jobName));
    // packageBaseName must agree with the job file's name, so that it gives the same base without
    // building the package.
    QCOMPARE(packageBaseName(data.document) + ".gbrjob", jobName);
}

void TestManufacturingPackage::refusals_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("message");
    // A count of 1 also disagrees with the Gerber document's 2, so this row fixes the order as
    // well: the drill document is checked by itself before the two are compared.
    QTest::newRow("drill document invalid")
        << Change([](ManufacturingData &d) { d.drill.copperLayerCount = 1; }) << "Invalid drill document: ";
    QTest::newRow("other project") << Change([](ManufacturingData &d) { d.drill.projectName = "Other"; })
                                   << "Gerber and drill data belong to different projects.";
    QTest::newRow("other revision") << Change([](ManufacturingData &d) { d.drill.sourceRevision += 1; })
                                    << "Gerber and drill data belong to different source revisions.";
    QTest::newRow("other copper count") << Change([](ManufacturingData &d) {
        d.drill.copperLayerCount = 4;
        // Plated holes are made to end at the new last layer, 4, so that the drill document stays
        // valid in itself. Otherwise it could be refused as invalid before the counts are
        // compared.
        for (DrillHole &hole : d.drill.holes)
            hole.lastCopperLayer = hole.plating == DrillPlating::Plated ? 4 : hole.lastCopperLayer;
    }) << "Gerber and drill data use different copper-layer counts.";
    // The width becomes 40.000002 against 40 mm, so the tolerance has to be smaller than 2e-6 mm.
    QTest::newRow("board size 2e-6 mm off")
        << Change([](ManufacturingData &d) { d.drill.boardSize.setWidth(d.drill.boardSize.width() + 2e-6); })
        << "Gerber profile and drill data use different board sizes.";
}

void TestManufacturingPackage::refusals() {
    QFETCH(Change, change);
    QFETCH(QString, message);
    ManufacturingData data = m_data;
    change(data);
    ManufacturingOutputRecord record;
    // A refusal must leave nothing of an earlier export behind: the stale job name has to give way
    // to a default record.
    record.jobFileName = QStringLiteral("stale");
    QString error;
    QVERIFY(!buildManufacturingPackage(data.document, data.drill, &record, options(), &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QCOMPARE(record, ManufacturingOutputRecord());
}

void TestManufacturingPackage::maskExpansionWarning_data() {
    QTest::addColumn<QString>("expansion");
    QTest::addColumn<bool>("warned");
    QTest::newRow("0.0000004 counts as zero") << "0.0000004" << true;
    QTest::newRow("0.0000005 does not") << "0.0000005" << false;
    QTest::newRow("negative") << "-0.05" << false;
    QTest::newRow("not a number") << "abc" << true;
}

void TestManufacturingPackage::maskExpansionWarning() {
    QFETCH(QString, expansion);
    QFETCH(bool, warned);
    ManufacturingData data = m_data;
    Layer *mask = layerWithFunction(data.document, QStringLiteral("Soldermask,Top"));
    mask->attributes.insert(QStringLiteral("MaskExpansionMillimeters"), expansion);
    // Changes the end of the zero warning: the untouched small board says that the VIAs are
    // covered, this mode that windows are open for selected ones.
    mask->attributes.insert(QStringLiteral("ViaOpeningMode"), QStringLiteral("OPEN_SELECTED"));
    // Raises a second warning that does not depend on the expansion. Count and width are attribute
    // text, and 0.100000 is expected in the message with its zeros.
    mask->attributes.insert(QStringLiteral("MinimumMaskWebViolationCount"), QStringLiteral("3"));
    mask->attributes.insert(QStringLiteral("MinimumMaskWebMillimeters"), QStringLiteral("0.100000"));
    ManufacturingOutputRecord record;
    QString error;
    QVERIFY2(buildManufacturingPackage(data.document, data.drill, &record, options(), &error), qPrintable(error));
    const QString zero = QStringLiteral("Top_Solder_Mask.gbr: маска построена по контактным площадкам с нулевым "
                                        "расширением; окна открыты только для выбранных VIA. Проверьте перед заказом.");
    QCOMPARE(record.warnings.contains(zero), warned);
    QVERIFY(record.warnings.contains(QStringLiteral(
        "Top_Solder_Mask.gbr: 3 пар окон не выдерживают заданную минимальную перемычку маски 0.100000 мм.")));
}

// Five numbers follow the profile's name, and 0 means that a rule is not set. A zero maximum drill
// makes the VIA limits PARTIAL; the trace limit is a single number, so its zero gives
// NOT_CONFIGURED. Either one makes the whole profile PARTIAL. Empty statuses stand for entries
// missing from the report, since toString() of an absent value is empty.
void TestManufacturingPackage::reportRules_data() {
    QTest::addColumn<bool>("check");
    QTest::addColumn<std::optional<ManufacturerRules>>("rules");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("viaLimits");
    QTest::addColumn<QString>("traceLimit");
    QTest::addColumn<QStringList>("ruleWarnings");
    const QString absent = QStringLiteral("Правила изготовителя для меди не заданы: проверка VIA и дорожек по "
                                          "ограничениям фабрики не выполнялась.");
    const QString partial = QStringLiteral("Профиль изготовителя для меди неполон: нулевые правила не проверялись.");
    using Rules = std::optional<ManufacturerRules>;
    QTest::newRow("not checked, no rules") << false << Rules() << ""
                                           << ""
                                           << "" << QStringList{};
    QTest::newRow("checked without rules") << true << Rules() << "NOT_CONFIGURED"
                                           << "NOT_CONFIGURED"
                                           << "NOT_CONFIGURED" << QStringList{absent};
    QTest::newRow("all five set") << true << Rules(ManufacturerRules{"Fab", 0.2, 0.1, 0.2, 3.0, 0.2}) << "CHECKED"
                                  << "PASS"
                                  << "PASS" << QStringList{};
    QTest::newRow("no maximum drill") << true << Rules(ManufacturerRules{"Fab", 0.2, 0.1, 0.2, 0, 0.2}) << "PARTIAL"
                                      << "PARTIAL"
                                      << "PASS" << QStringList{partial};
    QTest::newRow("no trace limit") << true << Rules(ManufacturerRules{"Fab", 0.2, 0.1, 0.2, 3.0, 0}) << "PARTIAL"
                                    << "PASS"
                                    << "NOT_CONFIGURED" << QStringList{partial};
    // The warning depends on the profile and not on the check flag, so it appears though the
    // report has no status for it.
    QTest::newRow("incomplete rules warn even unchecked")
        << false << Rules(ManufacturerRules{"Fab", 0.2, 0.1, 0.2, 3.0, 0}) << ""
        << ""
        << "" << QStringList{partial};
}

void TestManufacturingPackage::reportRules() {
    QFETCH(bool, check);
    QFETCH(std::optional<ManufacturerRules>, rules);
    QFETCH(QString, status);
    QFETCH(QString, viaLimits);
    QFETCH(QString, traceLimit);
    QFETCH(QStringList, ruleWarnings);
    PackageOptions packageOptions = options();
    packageOptions.checkManufacturerRules = check;
    packageOptions.manufacturerRules = rules;
    ManufacturingOutputRecord record;
    QString error;
    const std::optional<PackageFiles> files =
        buildManufacturingPackage(m_data.document, m_data.drill, &record, packageOptions, &error);
    QVERIFY2(files, qPrintable(error));
    // Rule warnings come before the layer warnings, so just the front of the list is compared.
    QCOMPARE(record.warnings.mid(0, ruleWarnings.size()), ruleWarnings);
    const QJsonObject report = QJsonDocument::fromJson(files->last().bytes).object();
    const QJsonObject checks = report.value("Checks").toObject();
    const QJsonObject profile = report.value("ManufacturerRules").toObject();
    QCOMPARE(profile.value("Status").toString(), status);
    QCOMPARE(checks.value("ManufacturerViaLimits").toString(), viaLimits);
    QCOMPARE(checks.value("ManufacturerTraceEdgeLimit").toString(), traceLimit);
    // The VIA and trace limits are the two checks added to the 8 that the report has without a
    // rule check.
    QCOMPARE(checks.size(), check ? 10 : 8);
    if (check && rules) {
        QCOMPARE(profile.value("ProfileName").toString(), QStringLiteral("Fab"));
        QCOMPARE(profile.value("Source").toString(), QStringLiteral("USER_SUPPLIED"));
        QCOMPARE(profile.value("MinimumViaCopperToEdgeMillimeters").toDouble(), 0.2);
        // The limit is reported as it was given, 0 included when it is not set.
        QCOMPARE(profile.value("MinimumTraceCopperToEdgeMillimeters").toDouble(), rules->traceCopperToEdgeMm);
    }
}

void TestManufacturingPackage::warningsSection() {
    Document blank;
    blank.projectName = QStringLiteral("   ");
    // A name of blanks counts as no name and falls back to PCB.
    QCOMPARE(packageBaseName(blank), QStringLiteral("PCB"));
    ManufacturingOutputRecord record;
    record.summaryLines = {QStringLiteral("a.gbr: линий 1, площадок 0, областей 0"),
                           QStringLiteral("PTH.drl: отверстий 2")};
    // Without warnings the text ends at the last summary line, with no line break and no heading.
    // With them an empty line and the heading come in between.
    QCOMPARE(formatWarningsSection(record),
             QStringLiteral("a.gbr: линий 1, площадок 0, областей 0\nPTH.drl: отверстий 2"));
    record.warnings = {QStringLiteral("w1"), QStringLiteral("w2")};
    QCOMPARE(formatWarningsSection(record), QStringLiteral("a.gbr: линий 1, площадок 0, областей 0\nPTH.drl: "
                                                           "отверстий 2\n\nВнимание:\nw1\nw2"));
}

// The report's digests are made with the processor's SHA instructions where it has them: the same as the Qt hash
// for every length of the last block (the length's own block or one more) and for a file of many blocks.
void TestManufacturingPackage::fileDigests() {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(20260102);
    const auto bytesOf = [&random](qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.generate());
        return bytes;
    };
    const auto qtDigest = [](const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    // SHA-256 works in blocks of 64 bytes and closes with a marker byte and an 8-byte length. Up
    // to 55 bytes in the last block leave room for both, while 56 to 63 need one more block. Sizes
    // 0 to 200 pass through every remainder, the empty input included.
    for (qsizetype size = 0; size <= 200; ++size) {
        const QByteArray bytes = bytesOf(size);
        QCOMPARE(fileDigestHex(bytes), qtDigest(bytes));
    }
    // 3 MiB is a whole number of 64-byte blocks, so 57 bytes remain; with the 9 closing bytes that
    // makes 66, which takes one block more.
    const QByteArray large = bytesOf(3 * 1024 * 1024 + 57);
    QCOMPARE(fileDigestHex(large), qtDigest(large));
}

QTEST_GUILESS_MAIN(TestManufacturingPackage)
#include "tst_manufacturingpackage.moc"
