#include "catalogfile.h"
#include "catalogimport.h"
#include "libraryfixtures.h"

#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace ComponentLibrary;
namespace L = LibraryFixtures;

namespace {

const QChar kUnit(0x001F);

} // namespace

class TestCatalogImport : public QObject {
    Q_OBJECT

private slots:
    void importAddsThenCountsPresent();
    void importIntoEmptyFolderWritesNewFile();
    void conflictStopsWholeImport();
    void newVersionIsAddedBeside();
    void refusedPacks_data();
    void refusedPacks();
    void packSizeLimit();
    void packFileMustBeARegularFile();
    void linkedLibraryCatalogIsReplacedNotWrittenThrough();
    void brokenLibraryIsNotTouched();
    void liveLockIsNeverTakenOver();
    void lockOfDeadProcessIsTakenOver();
    void mergeChecksTheMergedCatalog();
    void backupNamesAreDistinct();
};

void TestCatalogImport::importAddsThenCountsPresent() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(library, L::builtinCatalog(), &error));
    const QByteArray before = L::readFile(catalogFilePath(library));
    QVERIFY(writeCatalogFile(packFolder, L::smallPack(), &error));

    CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.componentsAdded, 1);
    QCOMPARE(result.footprintsAdded, 1);
    QCOMPARE(result.alreadyPresent, 0);
    QVERIFY(result.message.isEmpty());
    QVERIFY(QRegularExpression(QStringLiteral("/catalog\\.json\\.before-import-\\d{8}-\\d{6}-[0-9a-f]{8}-[0-9a-f]{4}-"
                                              "[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.bak$"))
                .match(result.backupPath)
                .hasMatch());
    QCOMPARE(L::readFile(result.backupPath), before);
    ComponentCatalog expected = L::builtinCatalog();
    expected.footprints += L::smallPack().footprints;
    expected.components += L::smallPack().components;
    QCOMPARE(result.catalog, expected);
    ComponentCatalog onDisk;
    QVERIFY(readCatalogFile(library, onDisk, &error));
    QCOMPARE(onDisk, expected);
    QVERIFY(!QFile::exists(QDir(library).filePath(QLatin1String(kCatalogImportLockName))));

    // The same pack again: nothing to add, nothing written, no backup.
    const QByteArray after = L::readFile(catalogFilePath(library));
    result = importCatalogPack(packFolder, library);
    QVERIFY(result.ok);
    QCOMPARE(result.componentsAdded, 0);
    QCOMPARE(result.footprintsAdded, 0);
    QCOMPARE(result.alreadyPresent, 2);
    QVERIFY(result.backupPath.isEmpty());
    QCOMPARE(result.catalog, expected);
    QCOMPARE(L::readFile(catalogFilePath(library)), after);
    QCOMPARE(L::backupsIn(library).size(), 1);
}

void TestCatalogImport::importIntoEmptyFolderWritesNewFile() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("deep/new/library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(packFolder, L::smallPack(), &error));
    const CatalogImportResult result = importCatalogPack(packFolder + QStringLiteral("/./"), library);
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(result.backupPath.isEmpty());
    QVERIFY(L::backupsIn(library).isEmpty());
    ComponentCatalog onDisk;
    QVERIFY(readCatalogFile(library, onDisk, &error));
    QCOMPARE(onDisk, L::smallPack());
    QVERIFY(QFileInfo(library + QStringLiteral("/assets")).isDir());
}

void TestCatalogImport::conflictStopsWholeImport() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(library, L::builtinCatalog(), &error));
    const auto before = L::folderContents(library);

    // New definitions first, then a built-in footprint with the same id and version but another pad size.
    ComponentCatalog pack = L::smallPack();
    FootprintDefinition changed = chip0603Footprint();
    changed.pads[1].size_mm = QSizeF(1.02, 0.98);
    changed.source_document_reference.clear();
    pack.footprints.append(changed);
    QVERIFY(writeCatalogFile(packFolder, pack, &error));

    const CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Catalog conflict: footprint.0603_1608metric") + kUnit +
                                 QStringLiteral("2.0. Existing definition differs; nothing was replaced. Use a new "
                                                "version or a distinct ID."));
    QVERIFY(result.backupPath.isEmpty());
    QCOMPARE(L::folderContents(library), before);
}

void TestCatalogImport::newVersionIsAddedBeside() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(library, L::builtinCatalog(), &error));
    ComponentCatalog pack;
    pack.footprints = {chip0603Footprint()};
    pack.footprints[0].version = QStringLiteral("2.1");
    pack.footprints[0].pads[0].size_mm = QSizeF(1.1, 0.9);
    pack.footprints[0].source_document_reference.clear();
    pack.footprints.append(chip0805Footprint()); // identical: present
    QVERIFY(writeCatalogFile(packFolder, pack, &error));

    const CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.footprintsAdded, 1);
    QCOMPARE(result.alreadyPresent, 1);
    QCOMPARE(result.catalog.footprints.size(), 9);
    QCOMPARE(result.catalog.footprints.last().version, QStringLiteral("2.1"));
    QCOMPARE(result.catalog.footprints.at(1), chip0603Footprint());
}

void TestCatalogImport::refusedPacks_data() {
    QTest::addColumn<ComponentCatalog>("pack");
    QTest::addColumn<QString>("expected");

    const QString requirement =
        QStringLiteral("Component component.pack_a requires manufacturer, exact part number and HTTPS datasheet.");
    // Datasheets on this machine or a private network count as none.
    const char *badUrls[] = {"http://example.com/r.pdf",       "https:///r.pdf",
                             "https://user@example.com/r.pdf", "https://user:secret@example.com/r.pdf",
                             "ftp://example.com/r.pdf",        "https://127.0.0.1/r.pdf",
                             "https://0x7f000001/r.pdf",       "https://localhost/r.pdf",
                             "https://10.0.0.8/r.pdf"};
    for (const char *url : badUrls) {
        ComponentCatalog pack = L::smallPack();
        pack.components[0].datasheets[0].official_url = QLatin1String(url);
        QTest::newRow(url) << pack << requirement;
    }
    ComponentCatalog pack = L::smallPack();
    pack.footprints[0].pads[0].size_mm = QSizeF(1e308, 1e308);
    QTest::newRow("footprint pad of 1e308 mm")
        << pack
        << QStringLiteral("Invalid catalog footprint[0]: Invalid footprint definition: Pad size must be at most 1000 "
                          "mm, the largest a board can be: ") +
               pack.footprints[0].pads[0].id;
    pack = L::smallPack();
    pack.components[0].manufacturer = QStringLiteral(" ");
    QTest::newRow("blank manufacturer") << pack << requirement;
    pack = L::smallPack();
    pack.components[0].part_number.clear();
    QTest::newRow("no part number") << pack << requirement;
    pack = L::smallPack();
    pack.components[0].datasheets[0].official_url.clear();
    pack.components[0].datasheets[0].local_cache_key = QStringLiteral("pdf");
    pack.assets = {CatalogAsset{QStringLiteral("pdf"), CatalogAssetKind::DATASHEET, QStringLiteral("Data sheet"),
                                QStringLiteral("assets/r.pdf"), QStringLiteral("application/pdf"),
                                L::sha256Hex("%PDF-1.4 fake")}};
    QTest::newRow("asset") << pack
                           << QStringLiteral("This importer accepts definition-only packs with HTTPS datasheets. Local "
                                             "image/PDF asset import is not supported yet.");
    // A pack must carry every footprint its components name.
    pack = L::smallPack();
    pack.components[0].compatible_footprint_ids.append(QStringLiteral("footprint.0603_1608metric"));
    QTest::newRow("footprint only in library")
        << pack
        << QStringLiteral("Invalid component catalog: Component 'component.pack_a") + kUnit +
               QStringLiteral("1.0' references missing footprint 'footprint.0603_1608metric'.");
}

void TestCatalogImport::refusedPacks() {
    QFETCH(ComponentCatalog, pack);
    QFETCH(QString, expected);

    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(library, L::builtinCatalog(), &error));
    const auto before = L::folderContents(library);
    QVERIFY(L::writeFile(packFolder + QStringLiteral("/assets/r.pdf"), "%PDF-1.4 fake"));
    QVERIFY(L::writeCatalogJson(packFolder, L::catalogObject(pack)));

    const CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, expected);
    QCOMPARE(L::folderContents(library), before);
}

void TestCatalogImport::packSizeLimit() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QByteArray bytes = QJsonDocument(L::catalogObject(L::smallPack())).toJson();
    bytes.append(QByteArray(kMaximumCatalogPackBytes - bytes.size(), ' '));
    QCOMPARE(bytes.size(), 16777216);
    QVERIFY(L::writeFile(catalogFilePath(packFolder), bytes));
    CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.componentsAdded, 1);

    const QString library2 = temp.filePath(QStringLiteral("library2"));
    QVERIFY(L::writeFile(catalogFilePath(packFolder), bytes + ' '));
    result = importCatalogPack(packFolder, library2);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Select a catalog.json pack no larger than 16 MiB."));
    QVERIFY(!QFileInfo::exists(library2));
}

void TestCatalogImport::packFileMustBeARegularFile() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString message = QStringLiteral("Select a catalog.json pack no larger than 16 MiB.");
    QCOMPARE(importCatalogPack(temp.filePath(QStringLiteral("missing")), library).message, message);
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("dir/catalog.json"))));
    QCOMPARE(importCatalogPack(temp.filePath(QStringLiteral("dir")), library).message, message);
#ifdef Q_OS_UNIX
    // Neither an endless device nor a pipe is read: both would hang the import.
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("zero"))));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), temp.filePath(QStringLiteral("zero/catalog.json"))));
    QCOMPARE(importCatalogPack(temp.filePath(QStringLiteral("zero")), library).message, message);
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("fifo"))));
    QCOMPARE(::mkfifo(QFile::encodeName(temp.filePath(QStringLiteral("fifo/catalog.json"))).constData(), 0600), 0);
    QCOMPARE(importCatalogPack(temp.filePath(QStringLiteral("fifo")), library).message, message);
#endif
    QVERIFY(!QFileInfo::exists(library));

    // A broken pack gets the reader's message.
    QVERIFY(L::writeFile(temp.filePath(QStringLiteral("broken/catalog.json")), "{\"format_version\": \"1.0\"}"));
    QCOMPARE(importCatalogPack(temp.filePath(QStringLiteral("broken")), library).message,
             QStringLiteral("Component catalog field 'components' must be an array."));
}

void TestCatalogImport::linkedLibraryCatalogIsReplacedNotWrittenThrough() {
    // A library folder from someone else whose catalog.json links to a file of the user's elsewhere: the import
    // reads what the link shows, and writes the merged catalog in the link's place.
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(elsewhere, L::builtinCatalog(), &error));
    const QByteArray before = L::readFile(catalogFilePath(elsewhere));
    QVERIFY(QDir().mkpath(library));
    QVERIFY(QFile::link(catalogFilePath(elsewhere), catalogFilePath(library)));
    QVERIFY(writeCatalogFile(packFolder, L::smallPack(), &error));

    const CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(L::readFile(catalogFilePath(elsewhere)), before);
    QVERIFY(!QFileInfo(catalogFilePath(library)).isSymLink());
    ComponentCatalog onDisk;
    QVERIFY(readCatalogFile(library, onDisk, &error));
    QCOMPARE(onDisk, result.catalog);
    QCOMPARE(onDisk.components.size(), L::builtinCatalog().components.size() + 1);
}

void TestCatalogImport::brokenLibraryIsNotTouched() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(packFolder, L::smallPack(), &error));
    QVERIFY(L::writeFile(catalogFilePath(library), "{\"format_version\": \"0.9\"}"));
    const CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Unsupported component catalog format '0.9'; expected 1.0."));
    QCOMPARE(L::readFile(catalogFilePath(library)), QByteArray("{\"format_version\": \"0.9\"}"));
    QVERIFY(L::backupsIn(library).isEmpty());
}

void TestCatalogImport::liveLockIsNeverTakenOver() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(library, L::builtinCatalog(), &error));
    QVERIFY(writeCatalogFile(packFolder, L::smallPack(), &error));
    const auto before = L::folderContents(library);

    const QString lockPath = QDir(library).filePath(QLatin1String(kCatalogImportLockName));
    QLockFile holder(lockPath);
    QVERIFY(holder.tryLock(0));
    // A long-running holder: its lock file is an hour old, far past any default stale time.
    {
        QFile lockFile(lockPath);
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(
            lockFile.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Another catalog import is active. Try again after it finishes."));
    QCOMPARE(L::folderContents(library), before);
    QVERIFY(holder.isLocked());

    // The same live holder where the file system keeps no native lock for it (a network share): only the
    // lock file's text names the owner, and an old file must still not be taken for stale.
    const QByteArray ownerText = L::readFile(lockPath);
    holder.unlock();
    QVERIFY(!QFile::exists(lockPath));
    QVERIFY(L::writeFile(lockPath, ownerText));
    {
        QFile lockFile(lockPath);
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(
            lockFile.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const CatalogImportResult second = importCatalogPack(packFolder, library);
    QCOMPARE(second.message, QStringLiteral("Another catalog import is active. Try again after it finishes."));
    QCOMPARE(L::folderContents(library), before);
    QCOMPARE(L::readFile(lockPath), ownerText);

    QVERIFY(QFile::remove(lockPath));
    QVERIFY2(importCatalogPack(packFolder, library).ok, "the import runs once the lock is free");
}

void TestCatalogImport::lockOfDeadProcessIsTakenOver() {
#ifdef Q_OS_UNIX
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    const QString packFolder = temp.filePath(QStringLiteral("pack"));
    QString error;
    QVERIFY(writeCatalogFile(library, L::builtinCatalog(), &error));
    QVERIFY(writeCatalogFile(packFolder, L::smallPack(), &error));
    const QString lockPath = QDir(library).filePath(QLatin1String(kCatalogImportLockName));

    // A process that took the lock and died without releasing it.
    const pid_t child = fork();
    if (child == 0) {
        QLockFile lock(lockPath);
        const bool locked = lock.tryLock(0);
        _exit(locked ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFile::exists(lockPath));

    const CatalogImportResult result = importCatalogPack(packFolder, library);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.componentsAdded, 1);
#else
    QSKIP("needs fork()");
#endif
}

void TestCatalogImport::mergeChecksTheMergedCatalog() {
    // Library and pack are each consistent, but the pack component also fits against the library's other
    // version of its footprint, which lacks a pad.
    ComponentCatalog library;
    library.footprints = {L::packFootprint(QStringLiteral("footprint.pack_a"), QStringLiteral("0.9"))};
    library.footprints[0].pads.removeLast();
    ComponentCatalog pack = L::smallPack();

    CatalogImportResult result = mergeDefinitionOnlyPack(library, pack);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Compatibility 'component.pack_a") + kUnit +
                                 QStringLiteral("1.0' -> 'footprint.pack_a") + kUnit +
                                 QStringLiteral("0.9': Component pin has no footprint pad: 2"));
    QCOMPARE(result.componentsAdded, 1);
    QCOMPARE(result.footprintsAdded, 1);

    // An inconsistent library is reported with one problem per line.
    ComponentCatalog broken = L::builtinCatalog();
    broken.components[0].compatible_footprint_ids << QStringLiteral("x") << QStringLiteral("y");
    result = mergeDefinitionOnlyPack(broken, pack);
    const QString bc = QStringLiteral("component.nexperia.bc817_40") + kUnit + QStringLiteral("1.0");
    QCOMPARE(result.message,
             QStringLiteral("Component '") + bc + QStringLiteral("' references missing footprint 'x'.\n") +
                 QStringLiteral("Component '") + bc + QStringLiteral("' references missing footprint 'y'."));
    QVERIFY(result.catalog.components.isEmpty());

    // The building blocks: counts accumulate, the target keeps what was appended before a conflict.
    QList<FootprintDefinition> target = {chip0402Footprint()};
    FootprintDefinition other = chip0402Footprint();
    other.display_name = QStringLiteral("renamed");
    qint32 added = 5, present = 7;
    QString message;
    QVERIFY(!mergeFootprintDefinitions(target, {chip0603Footprint(), chip0402Footprint(), other},
                                       writeFootprintDefinition, added, present, message));
    QCOMPARE(added, 6);
    QCOMPARE(present, 8);
    QCOMPARE(target.size(), 2);
    QVERIFY(message.startsWith(QStringLiteral("Catalog conflict: footprint.0402_1005metric") + kUnit));
}

void TestCatalogImport::backupNamesAreDistinct() {
    QTemporaryDir temp;
    const QString library = temp.filePath(QStringLiteral("library"));
    QString error;
    QVERIFY(writeCatalogFile(library, L::builtinCatalog(), &error));
    QStringList backups;
    for (const char *suffix : {"a", "b", "c"}) {
        const QString packFolder = temp.filePath(QStringLiteral("pack_") + QLatin1String(suffix));
        QVERIFY(writeCatalogFile(packFolder, L::smallPack(QLatin1String(suffix)), &error));
        const CatalogImportResult result = importCatalogPack(packFolder, library);
        QVERIFY2(result.ok, qPrintable(result.message));
        backups << result.backupPath;
    }
    QCOMPARE(L::backupsIn(library).size(), 3);
    QVERIFY(backups[0] != backups[1] && backups[1] != backups[2]);
    ComponentCatalog onDisk;
    QVERIFY(readCatalogFile(library, onDisk, &error));
    QCOMPARE(onDisk.components.size(), 4);
}

QTEST_GUILESS_MAIN(TestCatalogImport)
#include "test_library_catalogimport.moc"
