// The real board (KiCad's "video" demo as a project) through the whole manufacturing package: mapped, exported to a
// folder and a ZIP, every Gerber and Excellon file read by gerbv, the ZIP by unzip and Python's zipfile, job file
// and report by Python's json, the report's sizes and digests equal to the files, and the Gerber net names one to
// one with KiCad's nets. The package bytes of the board and of the board tiled four times are pinned by digest.

#include "electricalrebuild.h"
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
    void packageDigests_data();
    void packageDigests();
    void checkWarnsOnlyAboutCutOffTraceEnds();
    void currentConnectionsGiveTheSamePackage();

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

void TestPackageRealBoard::packageDigests_data() {
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("digests"); // "file name sha256", in package order
    // The inner layers' copper clearance is cut into other contours since it is worked area by area and opened
    // through balanced cuts (the region they cover is the same: test_manufacturing_copperclearance), and their
    // planes' rings come in one order, each from its lowest vertex, since the fill is put together from groups of
    // cut-outs; every other file is as it was. A piece with many holes is cut open in upright strips through all of
    // them at once, so the clearance of the second inner layer, whose plane has many islands, comes in other
    // contours again (every reader draws them as the program does: test_manufacturing_gerberreaders). What the
    // cut-outs at a plane's edges take out of it comes in that one form too (each ring from its lowest vertex, the
    // holes of each part in ring order), so the clearance of both inner layers is opened from other vertices again.

    QTest::newRow("video")
        << QStringLiteral("video.vlm.xz")
        << QStringList{
               QStringLiteral("Board_Outline.gbr dbaee62a6029f5a6261328f63ab395340336fa4b2649cc7a62f6c7d6845d2626"),
               QStringLiteral("Bottom_Copper.gbr ccfa96e7711f3e8ee08d3bbdc8573e1858cac64866d45095d6d6674c5b80b11c"),
               QStringLiteral("Bottom_Paste.gbr 290ee016c65dc762a9e83823c6906971ba4f3b23b98f5d1fe415411308a69f9b"),
               QStringLiteral("Bottom_Silkscreen.gbr b622050e53d41e4b3be5fdb4a1fbc85c59e6a67ab55f0be0f7538ca294ee7f0f"),
               QStringLiteral(
                   "Bottom_Solder_Mask.gbr d1f5749ce95e6a0cb9c18d8275662608eb85ad277c5762a6710822c7e5c6af3c"),
               QStringLiteral("Inner_Copper_L2.gbr 87474f83951e05c17768ded1d4a65819d4ab011fc317d105ff7138b842daeef2"),
               QStringLiteral("Inner_Copper_L3.gbr 3a36622a968cefd813b73a12e39bac2306eaecea5681e92239845a33f8ff7070"),
               QStringLiteral("KiCad_demo.gbrjob f2f12e50d9e49dec8007f25f95bf95b8d09fd89e08d7188b92732601ef29af2c"),
               QStringLiteral("PTH.drl 0c7dc17cb983c71f98a0072c6ed26b5b60fa455f262ef6cf486e76dea0d4c799"),
               QStringLiteral("Top_Copper.gbr 1ce477cd3c2cca0cf90dc5f68c22e89d11c1873c9af0bfe02c3805e1be5e691b"),
               QStringLiteral("Top_Paste.gbr 955fd5edcb51ed4dea9c71b7a7e9d58c2891304d6d90b5ae1ac5abf9c3547197"),
               QStringLiteral("Top_Silkscreen.gbr b575f308a9671f03a09eb1c1b07228c78f1ee014c48d13e558d641cd232997b0"),
               QStringLiteral("Top_Solder_Mask.gbr b4a4f3d5ed0964c179cf4f7051d1cc892bf5e7eb6f98cfc518028886079ce643"),
               QStringLiteral(
                   "manufacturing_report.json 9f83e6038a694c303b95fb7e61224208f484e26b60c294983e8f151c4f5dfa83"),
           };
    QTest::newRow("video4")
        << QStringLiteral("video4.vlm.xz")
        << QStringList{
               QStringLiteral("Board_Outline.gbr e9d0ece32607f4ce165da849dab1354e72058e8142dd030863b7323217ab1099"),
               QStringLiteral("Bottom_Copper.gbr 37e8873faa10f79558cb0d4895d4533caa95c078e136c38a954bf01b9726d700"),
               QStringLiteral("Bottom_Paste.gbr a7e9afe11a114c3be5e6f30cf1eac847c2b4f5b530725bb773c9e8c3ae218834"),
               QStringLiteral("Bottom_Silkscreen.gbr b622050e53d41e4b3be5fdb4a1fbc85c59e6a67ab55f0be0f7538ca294ee7f0f"),
               QStringLiteral(
                   "Bottom_Solder_Mask.gbr 1810fea04ea09039d38ec09ed8bfa2480a05424382f782de5208806e91f8983b"),
               QStringLiteral("Inner_Copper_L2.gbr ffe74a424aca556fb5acc8c94ee01c9f89ab97901261ca301eae5963145067c8"),
               QStringLiteral("Inner_Copper_L3.gbr d023dac8660a8eb447a5d0187d243f5f292e3ed6668011484339132c7a498e3c"),
               QStringLiteral("KiCad_demo.gbrjob a8b5cefea8815e1bc7f7ca00a640b130ec116c431eaccb3087822abc7e8540c5"),
               QStringLiteral("PTH.drl f781ff99ce4b277b04388a0f4a8b2c214a0c4448704fa99f83da3aedcadb44c6"),
               QStringLiteral("Top_Copper.gbr 434cfc2caf820669bb88efd538a6f8e004f682ec436e2d0f981be55c448bb405"),
               QStringLiteral("Top_Paste.gbr b4f9f68b7818ed0dc17a73dee3d1a348742135b64a571bf53e734abaa868c429"),
               QStringLiteral("Top_Silkscreen.gbr b575f308a9671f03a09eb1c1b07228c78f1ee014c48d13e558d641cd232997b0"),
               QStringLiteral("Top_Solder_Mask.gbr 1a9ddccf1e8ea8855ba539f9dcc23edba1b52cb381d8950a1a2d798936ed1385"),
               QStringLiteral(
                   "manufacturing_report.json 31a89702765c2639957eb4443713176cac0e6f21946c8da7e9fe2a3136dc4328"),
           };
}

// The same project, revision, creation time and identity give the same package, byte for byte.
void TestPackageRealBoard::packageDigests() {
    QFETCH(QString, board);
    QFETCH(QStringList, digests);
    CADProject tiled;
    const CADProject *project = &m_project;
    if (board != QLatin1String("video.vlm.xz")) {
        const QString path = QFileInfo(realBoardPath()).dir().filePath(board);
        if (!QFileInfo::exists(path))
            QSKIP(qPrintable(board + QStringLiteral(" is not beside the real board")));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString unpacked = dir.filePath(QStringLiteral("board.vlm"));
        QFile file(unpacked);
        const QByteArray bytes = unpackXz(path);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QString error;
        QVERIFY2(readProjectFile(unpacked, &tiled, &error), qPrintable(error));
        project = &tiled;
    }
    QString error;
    const std::optional<ManufacturingData> data = mapProjectToManufacturing(*project, 1767346200000, &error);
    QVERIFY2(data, qPrintable(error));
    ManufacturingOutputRecord record;
    const std::optional<PackageFiles> files =
        buildManufacturingPackage(data->document, data->drill, &record, m_options, &error);
    QVERIFY2(files, qPrintable(error));
    QStringList actual;
    for (const PackageFile &file : *files)
        actual << file.name + QLatin1Char(' ') +
                      QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex());
    if (actual != digests)
        qInfo("%s", qPrintable(actual.join(QLatin1Char('\n'))));
    QCOMPARE(actual, digests);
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

// An opened board's connections are those its rebuild gives: the package named from them without rebuilding is the
// one a rebuild gives, byte for byte. Connections that are not current are not taken as they are.
void TestPackageRealBoard::currentConnectionsGiveTheSamePackage() {
    const auto package = [this](const CADProject &project, bool connectionsCurrent) {
        QString error;
        const std::optional<ManufacturingData> data =
            mapProjectToManufacturing(project, 1767346200000, &error, nullptr, nullptr, nullptr, connectionsCurrent);
        if (!data)
            return PackageFiles();
        ManufacturingOutputRecord record;
        return buildManufacturingPackage(data->document, data->drill, &record, m_options, &error)
            .value_or(PackageFiles());
    };
    CADProject opened = m_project;
    QVERIFY(Electrical::rebuildAll(opened).crowding.isEmpty());
    const PackageFiles rebuilt = package(opened, false);
    QVERIFY(!rebuilt.isEmpty());
    QVERIFY(package(opened, true) == rebuilt);
    // The check's warnings found on the opened board as it is are those found after a rebuild of its copy.
    QCOMPARE(packageCheckWarnings(opened, m_data.document, m_data.drill, true),
             packageCheckWarnings(opened, m_data.document, m_data.drill, false));

    // Connections a rebuild would not give: the export rebuilds them to the same package, and takes them as they are
    // only when told they are current.
    CADProject stale = opened;
    stale.setElectricalConnections({});
    QVERIFY(package(stale, false) == rebuilt);
    const PackageFiles taken = package(stale, true);
    QVERIFY(!taken.isEmpty());
    QVERIFY(taken != rebuilt);
    QVERIFY(packageCheckWarnings(stale, m_data.document, m_data.drill, true) !=
            packageCheckWarnings(stale, m_data.document, m_data.drill, false));
}

QTEST_GUILESS_MAIN(TestPackageRealBoard)
#include "tst_packagerealboard.moc"
