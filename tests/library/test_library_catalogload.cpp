#include "builtinfootprints.h"
#include "catalogfile.h"
#include "catalogload.h"
#include "libraryfixtures.h"
#include "librarymodule.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ComponentLibrary;
namespace L = LibraryFixtures;

namespace {

bool findFootprintIn(const ComponentCatalog &catalog, const QString &id) {
    return std::any_of(catalog.footprints.cbegin(), catalog.footprints.cend(),
                       [&id](const FootprintDefinition &footprint) { return footprint.id == id; });
}

} // namespace

// The one background load of the library: the library folder, the built-ins written back, the factory packs,
// the KiCad listing, and the module that keeps the outcome.
class TestCatalogLoad : public QObject {
    Q_OBJECT

private slots:
    void init();
    void firstStartCreatesWritesAndImports();
    void secondStartWritesNothing();
    void missingFactoryFolder();
    void damagedCatalogIsLeftAlone();
    void conflictingPackLeavesTheOthers();
    void factoryFolderThatIsItselfAPack();
    void kicadListingComesWithTheLoad();
    void moduleStatus_data();
    void moduleStatus();

private:
    QString root() const { return m_dir->filePath(QStringLiteral("library")); }
    QString factory() const { return m_dir->filePath(QStringLiteral("component-catalogs")); }
    void writePack(const QString &name, const ComponentCatalog &pack) {
        QString error;
        QVERIFY2(writeCatalogFile(QDir(factory()).filePath(name), pack, &error), qPrintable(error));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCatalogLoad::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkpath(QStringLiteral("kicad"));
    qputenv("VELMORA_KICAD_FOOTPRINT_PATH", m_dir->filePath(QStringLiteral("kicad")).toLocal8Bit());
}

void TestCatalogLoad::firstStartCreatesWritesAndImports() {
    writePack(QStringLiteral("b_pack"), L::smallPack(QStringLiteral("b")));
    writePack(QStringLiteral("a_pack"), L::smallPack(QStringLiteral("a")));

    const CatalogLoadResult result = loadLibrary(root(), factory());
    QVERIFY2(result.message.isEmpty(), qPrintable(result.message));
    QVERIFY(result.ok);
    QVERIFY(QFileInfo(QDir(root()).filePath(QStringLiteral("assets"))).isDir());
    // The built-ins, then each pack in name order, all written to the file.
    ComponentCatalog stored;
    QVERIFY(readCatalogFile(root(), stored));
    QCOMPARE(stored, result.catalog);
    QCOMPARE(stored.footprints.size(), builtinFootprints().size() + 2);
    QCOMPARE(stored.footprints.at(builtinFootprints().size()).id, QStringLiteral("footprint.pack_a"));
    QCOMPARE(stored.components.size(), 3);
    // Each pack that added something left a backup of the catalog before it.
    QCOMPARE(L::backupsIn(root()).size(), 2);
}

void TestCatalogLoad::secondStartWritesNothing() {
    writePack(QStringLiteral("pack"), L::smallPack());
    const CatalogLoadResult first = loadLibrary(root(), factory());
    QVERIFY(first.message.isEmpty());
    const QMap<QString, QByteArray> before = L::folderContents(root());
    const QDateTime written = QFileInfo(catalogFilePath(root())).lastModified();

    const CatalogLoadResult second = loadLibrary(root(), factory());
    QVERIFY2(second.message.isEmpty(), qPrintable(second.message));
    QCOMPARE(second.catalog, first.catalog);
    QCOMPARE(L::folderContents(root()), before);
    QCOMPARE(QFileInfo(catalogFilePath(root())).lastModified(), written);
}

void TestCatalogLoad::missingFactoryFolder() {
    const CatalogLoadResult result = loadLibrary(root(), factory());
    QCOMPARE(result.message,
             QStringLiteral("No bundled component catalogs found in ") + QDir(factory()).absolutePath());
    QVERIFY(result.ok);
    QCOMPARE(result.catalog.footprints.size(), builtinFootprints().size());
    // A blank factory folder imports nothing and says nothing.
    QVERIFY(loadLibrary(root(), QString()).message.isEmpty());
}

void TestCatalogLoad::damagedCatalogIsLeftAlone() {
    writePack(QStringLiteral("pack"), L::smallPack());
    QVERIFY(QDir().mkpath(QDir(root()).filePath(QStringLiteral("assets"))));
    const QByteArray damaged("{\"format_version\": \"1.0\", \"components\": [");
    QVERIFY(L::writeFile(catalogFilePath(root()), damaged));
    QString readerMessage;
    ComponentCatalog scratch;
    QVERIFY(!readCatalogFile(root(), scratch, &readerMessage));

    const CatalogLoadResult result = loadLibrary(root(), factory());
    QCOMPARE(result.message, readerMessage);
    QVERIFY(result.ok);
    QCOMPARE(result.catalog.footprints, builtinFootprints());
    QCOMPARE(L::readFile(catalogFilePath(root())), damaged);
    QVERIFY(L::backupsIn(root()).isEmpty());
}

void TestCatalogLoad::conflictingPackLeavesTheOthers() {
    writePack(QStringLiteral("a_good"), L::smallPack(QStringLiteral("a")));
    ComponentCatalog conflicting = L::smallPack(QStringLiteral("c"));
    conflicting.footprints.first().id = sot23Footprint().id;
    conflicting.footprints.first().version = sot23Footprint().version;
    conflicting.components.first().default_footprint_id = sot23Footprint().id;
    conflicting.components.first().compatible_footprint_ids = {sot23Footprint().id};
    writePack(QStringLiteral("b_conflict"), conflicting);
    writePack(QStringLiteral("c_good"), L::smallPack(QStringLiteral("d")));

    const CatalogLoadResult result = loadLibrary(root(), factory());
    const QStringList lines = result.message.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("Bundled catalog b_conflict: Catalog conflict: ")),
             qPrintable(result.message));
    QVERIFY(findFootprintIn(result.catalog, QStringLiteral("footprint.pack_a")));
    QVERIFY(findFootprintIn(result.catalog, QStringLiteral("footprint.pack_d")));
}

void TestCatalogLoad::factoryFolderThatIsItselfAPack() {
    writePack(QStringLiteral("nested"), L::smallPack(QStringLiteral("n")));
    QString error;
    QVERIFY(writeCatalogFile(factory(), L::smallPack(QStringLiteral("top")), &error));
    QCOMPARE(findFactoryCatalogPacks(factory()), QStringList{QDir(factory()).absolutePath()});
    const CatalogLoadResult result = loadLibrary(root(), factory());
    QVERIFY(findFootprintIn(result.catalog, QStringLiteral("footprint.pack_top")));
    QVERIFY(!findFootprintIn(result.catalog, QStringLiteral("footprint.pack_n")));
}

void TestCatalogLoad::kicadListingComesWithTheLoad() {
    QVERIFY(L::writeFile(m_dir->filePath(QStringLiteral("kicad/Lib.pretty/Part.kicad_mod")), "(footprint \"Part\")"));
    CatalogLoadResult result = loadLibrary(root(), QString());
    QCOMPARE(result.externalFootprints.entries.size(), 1);
    QCOMPARE(result.externalFootprints.entries.first().library, QStringLiteral("Lib"));
    QVERIFY(result.ok);
}

void TestCatalogLoad::moduleStatus_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("loaded") << 1 << QString() << false << true
                            << QStringLiteral("Component Library catalog browser is ready.");
    QTest::newRow("loaded, blocked") << 1 << QStringLiteral("why") << true << false << QStringLiteral("why");
    QTest::newRow("failed with a message")
        << 0 << QStringLiteral(" disk full ") << false << false << QStringLiteral(" disk full ");
    QTest::newRow("failed without one") << 0 << QStringLiteral("  ") << false << false
                                        << QStringLiteral("The requested Component Library command is not available.");
}

void TestCatalogLoad::moduleStatus() {
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, blocked);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    Module module;
    QCOMPARE(module.id(), QStringLiteral("velmora.component_library"));
    QCOMPARE(module.status(), 0);
    QVERIFY(!module.canExecute(false));
    module.setStatus(code, text);
    QCOMPARE(module.canExecute(blocked), ok);
    const GatewayResult result = module.execute(GatewayRequest(), blocked);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.message, message);
}

QTEST_GUILESS_MAIN(TestCatalogLoad)
#include "test_library_catalogload.moc"
