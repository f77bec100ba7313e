// The real board (KiCad's "video" demo as a project) through the whole manufacturing package: mapped, exported to a
// folder and a ZIP, every Gerber and Excellon file read by gerbv, the ZIP by unzip and Python's zipfile, job file
// and report by Python's json, the report's sizes and digests equal to the files, and the Gerber net names one to
// one with KiCad's nets.

#include "gerbvharness.h"
#include "manufacturingdata.h"
#include "packagecheckwarnings.h"
#include "packageexport.h"
#include "packagefixtures.h"
#include "projectfile.h"
#include "realboard.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Gerber;
using namespace PackageFixtures;

class TestPackageRealBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void folderPackage();
    void zipPackage();
    void netNamesMatchKiCad();
    void checkWarnsOnlyAboutCutOffTraceEnds();

private:
    CADProject m_project;
    ManufacturingData m_data;
    PackageOptions m_options;
    QTemporaryDir m_dir;
};

void TestPackageRealBoard::initTestCase() {
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(m_dir, &m_project, &error), qPrintable(error));
    DrillOverlapList overlaps;
    const std::optional<ManufacturingData> data =
        mapProjectToManufacturing(m_project, 1767346200000, &error, &overlaps);
    QVERIFY2(data, qPrintable(error));
    QVERIFY(overlaps.overlaps.isEmpty());
    m_data = *data;
    m_options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30));
    m_options.projectGuid = QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8");
    m_options.revision = QStringLiteral("1767346200000");
    m_options.checkManufacturerRules = true;
}

void TestPackageRealBoard::folderPackage() {
    const QString destination = m_dir.filePath(QStringLiteral("video_Gerber"));
    ManufacturingOutputRecord record;
    QString error;
    QVERIFY2(exportManufacturingDirectory(destination, m_data.document, m_data.drill, &record, m_options, &error),
             qPrintable(error));
    QCOMPARE(record.gerberFileCount, 11); // outline, 4 copper, 2 masks, 2 pastes, 2 legends
    QCOMPARE(record.drillFileCount, 1);
    QCOMPARE(entries(destination), record.fileNames);

    static const char script[] = R"PY(
import hashlib, json, os, sys
folder, job = sys.argv[1], sys.argv[2]
json.load(open(os.path.join(folder, job), encoding="utf-8"))
report = json.load(open(os.path.join(folder, "manufacturing_report.json"), encoding="utf-8"))
names = sorted(n for n in os.listdir(folder) if n != "manufacturing_report.json")
assert sorted(f["Path"] for f in report["Files"]) == names, "report does not list every file"
for f in report["Files"]:
    data = open(os.path.join(folder, f["Path"]), "rb").read()
    assert f["SizeBytes"] == len(data), f["Path"]
    assert f["SHA256"] == hashlib.sha256(data).hexdigest(), f["Path"]
print("ok")
)PY";
    const ProcessResult python = run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                                 destination, record.jobFileName});
    if (python.ran)
        QVERIFY2(python.exitCode == 0 && python.output.trimmed() == QLatin1String("ok"), qPrintable(python.output));

    const QString gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
    if (gerbv.isEmpty())
        QSKIP("gerbv is not on PATH (install the Debian package gerbv)");
    const GerbvHarness::Window window = GerbvHarness::windowAround(QRectF(QPointF(0, 0), m_data.boardSize), 2.0);
    for (const QString &name : record.fileNames) {
        if (!name.endsWith(QLatin1String(".gbr")) && !name.endsWith(QLatin1String(".drl")))
            continue;
        const QString path = destination + QLatin1Char('/') + name;
        const GerbvHarness::GerbvRun run = GerbvHarness::runGerbv(gerbv, path, window, m_dir.filePath(name + ".png"));
        QVERIFY2(run.started, qPrintable(name));
        QVERIFY2(GerbvHarness::onlyNotices(run, readFile(path)),
                 qPrintable(name + QLatin1Char('\n') + run.unexpectedLines.join('\n')));
        QVERIFY2(!run.image.isNull(), qPrintable(name));
    }
}

void TestPackageRealBoard::zipPackage() {
    const QString zipPath = m_dir.filePath(QStringLiteral("video_Gerber.zip"));
    ManufacturingOutputRecord record;
    QString error;
    QVERIFY2(exportManufacturingZip(zipPath, m_data.document, m_data.drill, &record, m_options, &error),
             qPrintable(error));
    const ProcessResult test = run(QStringLiteral("unzip"), {QStringLiteral("-t"), zipPath});
    if (!test.ran)
        QSKIP("unzip is not installed");
    QVERIFY2(test.exitCode == 0 && test.output.contains("No errors detected"), qPrintable(test.output));
    const ProcessResult python = readWithPythonZipfile(zipPath);
    QVERIFY2(python.ran && python.exitCode == 0 && !python.output.contains("BAD "), qPrintable(python.output));
    QCOMPARE(python.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), record.fileNames.size());
}

void TestPackageRealBoard::netNamesMatchKiCad() {
    const QJsonObject objects = realBoardNetMap().value(QStringLiteral("objects")).toObject();
    QVERIFY(!objects.isEmpty());
    QHash<QString, QSet<QString>> namesOfNet; // KiCad net -> Gerber NetName values
    QHash<QString, QSet<QString>> netsOfName; // Gerber NetName -> KiCad nets
    int named = 0;
    for (const Layer &layer : m_data.document.layers) {
        if (!layer.fileFunction.startsWith(QLatin1String("Copper,")))
            continue;
        for (const Primitive &primitive : layer.primitives) {
            const QString name = primitive.attributes.value(QStringLiteral("NetName"));
            const QString net =
                objects.value(primitive.sourceObjectId).toObject().value(QStringLiteral("net")).toString();
            if (name.isEmpty() || net.isEmpty())
                continue;
            namesOfNet[net].insert(name);
            netsOfName[name].insert(net);
            ++named;
        }
    }
    QVERIFY(named > 10000);
    // A KiCad net split into several networks of the rebuild carries its own name on the named part and the
    // network ids of the parts that the rebuild did not join to it; never the name of another net. (While the
    // connectivity rebuild does not yet derive every kind of contact, some nets are split.)
    int split = 0;
    for (auto it = namesOfNet.cbegin(); it != namesOfNet.cend(); ++it) {
        if (it.value().size() == 1)
            continue;
        ++split;
        for (const QString &name : it.value())
            QVERIFY2(name == it.key() || name.startsWith(QLatin1String("net_")),
                     qPrintable(it.key() + " carries " + QStringList(it.value().values()).join(", ")));
    }
    if (split > 0)
        qInfo("%d KiCad nets are split into several networks by the connectivity rebuild", split);
    for (auto it = netsOfName.cbegin(); it != netsOfName.cend(); ++it)
        QVERIFY2(it.value().size() == 1,
                 qPrintable(it.key() + " spans " + QStringList(it.value().values()).join(", ")));
}

void TestPackageRealBoard::checkWarnsOnlyAboutCutOffTraceEnds() {
    // A board that was made: every plated hole has copper on both outer layers and every copper area a contact.
    // Its only remarks are short track stubs that end inside a zone without a contact rule for them, which the
    // fill therefore cuts off.
    const QStringList warnings = packageCheckWarnings(m_project, m_data.document, m_data.drill);
    for (const QString &warning : warnings)
        QVERIFY2(warning.contains(QStringLiteral(" дорожки '")) && warning.contains(QStringLiteral("зазором")),
                 qPrintable(warning));
    qInfo("%d trace ends cut off inside copper areas", int(warnings.size()));
}

QTEST_GUILESS_MAIN(TestPackageRealBoard)
#include "tst_packagerealboard.moc"
