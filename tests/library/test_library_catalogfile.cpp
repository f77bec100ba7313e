/*
 * Covers the component library on disk: finding its root, creating it, writing and reading
 * catalog.json, validating the records, and tying asset records to files inside the root. Most
 * tests build a valid catalog in a temporary folder, damage one thing and expect an exact message.
 * Reads that fail must leave the caller's catalog as it was, and refused writes must leave the
 * file as it was. The read errors fall into stages: JSON text, field types, catalog rules, then
 * the digests of the asset files. Paths get special care, since links, pipes and devices can lead
 * out of the library or block a read.
 */
#include "catalogassets.h"
#include "catalogfile.h"
#include "libraryfixtures.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace ComponentLibrary;
namespace L = LibraryFixtures;

namespace {

// Joins id and version in the keys that appear in the expected messages.
const QChar kUnit(0x001F);
// Not a decodable picture; the tests only need the bytes and their digest. The hex escape ends
// before the P because that is no hex digit.
const QByteArray kImageBytes("\x89PNG fake image bytes");

// The digest fits kImageBytes, so the record verifies once a file with those bytes lies at its
// path.
CatalogAsset imageAsset(const QString &id = QStringLiteral("img"),
                        const QString &path = QStringLiteral("assets/images/part.png")) {
    CatalogAsset asset;
    asset.id = id;
    asset.kind = CatalogAssetKind::IMAGE;
    asset.title = QStringLiteral("Top view");
    asset.relative_path = path;
    asset.media_type = QStringLiteral("image/png");
    asset.sha256 = L::sha256Hex(kImageBytes);
    return asset;
}

// The built-in catalog with one image asset whose file lies in the root.
ComponentCatalog catalogWithImage(const QString &root) {
    ComponentCatalog catalog = L::builtinCatalog();
    catalog.assets = {imageAsset()};
    // Links the first component to the asset by id, so a round trip covers the reference as well
    // as the record.
    catalog.components[0].image_asset_keys = {QStringLiteral("img")};
    L::writeFile(QDir(root).filePath(QStringLiteral("assets/images/part.png")), kImageBytes);
    return catalog;
}

// Returns a copy of root with the value at path replaced. Qt's JSON types are values, so each
// level copies its container, changes one child through the recursive call and hands the copy
// back. The path {"assets", 0, "kind"} goes through the object, the array and the record, and the
// call at depth 3 returns the new value.
QJsonValue setAt(const QJsonValue &root, const QVariantList &path, const QJsonValue &value, int depth = 0) {
    if (depth == path.size())
        return value;
    // An int step indexes an array and any other step is taken as an object key, so callers must
    // pass indices as int.
    if (path.at(depth).typeId() == QMetaType::Int) {
        QJsonArray array = root.toArray();
        // The index has to exist already; elements are replaced here, not appended.
        array[path.at(depth).toInt()] = setAt(array.at(path.at(depth).toInt()), path, value, depth + 1);
        return array;
    }
    QJsonObject object = root.toObject();
    const QString key = path.at(depth).toString();
    // An undefined value at the last step removes the key, which is how the rows for missing
    // fields are made.
    if (depth + 1 == path.size() && value.isUndefined())
        object.remove(key);
    else
        object.insert(key, setAt(object.value(key), path, value, depth + 1));
    return object;
}

} // namespace

// Qt Test runs initTestCase() before the other slots. The slots that write files each use a
// temporary folder of their own, so they do not depend on one another's files.
class TestCatalogFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rootPath();
    void newLibraryIsCreated();
    void writeThenReadGivesSameCatalog();
    void readErrors_data();
    void readErrors();
    void unreadableText_data();
    void unreadableText();
    void catalogMustBeARegularFile_data();
    void catalogMustBeARegularFile();
    void failedWriteLeavesFileUnchanged();
    void validation_data();
    void validation();
    void safeAssetPaths_data();
    void safeAssetPaths();
    void resolveRefusesEscapes();
    void verifyAssets();
};

void TestCatalogFile::initTestCase() {
    // Points the standard locations at test folders instead of the user's own data. The
    // application name set next is part of the location that rootPath() computes, so both have to
    // come first.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-library-test"));
}

void TestCatalogFile::rootPath() {
    // An explicit path is used, but cleaned: the dot, the step up and the trailing slashes
    // disappear.
    QCOMPARE(libraryRootPath(QStringLiteral("/tmp/a/./b/../c//")), QStringLiteral("/tmp/a/c"));
    qputenv("VELMORA_COMPONENT_LIBRARY_PATH", "  /tmp/env//lib/../library  ");
    // A blank argument counts as none, so the environment variable decides, trimmed and cleaned;
    // the next line shows that an explicit path still wins over it.
    QCOMPARE(libraryRootPath(QStringLiteral("  ")), QStringLiteral("/tmp/env/library"));
    QCOMPARE(libraryRootPath(QStringLiteral("/explicit")), QStringLiteral("/explicit"));
    // The variable must be gone before the fallback to the application data folder can be seen.
    qunsetenv("VELMORA_COMPONENT_LIBRARY_PATH");
    const QString expected = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                                             QStringLiteral("/ComponentLibrary"));
    QCOMPARE(libraryRootPath(QString()), expected);
    QCOMPARE(catalogFilePath(QStringLiteral("/x/lib")), QStringLiteral("/x/lib/catalog.json"));
}

void TestCatalogFile::newLibraryIsCreated() {
    QTemporaryDir temp;
    // Neither of the two levels exists yet, so the call has to create the whole chain of folders.
    const QString root = temp.filePath(QStringLiteral("new/library"));
    QString error = QStringLiteral("stale");
    QVERIFY2(ensureLibrary(root, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(QFileInfo(root + QStringLiteral("/assets")).isDir());
    const QJsonObject object = QJsonDocument::fromJson(L::readFile(catalogFilePath(root))).object();
    // Compares the whole object, so an extra or missing top-level key would fail as well.
    QCOMPARE(object, (QJsonObject{{"format_version", "1.0"},
                                  {"components", QJsonArray()},
                                  {"footprints", QJsonArray()},
                                  {"assets", QJsonArray()}}));
    // An existing library is read and validated, not rewritten.
    const QByteArray before = L::readFile(catalogFilePath(root));
    QVERIFY(ensureLibrary(root, &error));
    QCOMPARE(L::readFile(catalogFilePath(root)), before);

    // A broken existing library is reported, not replaced.
    L::writeFile(catalogFilePath(root), "{ broken");
    QVERIFY(!ensureLibrary(root, &error));
    QVERIFY(error.startsWith(QStringLiteral("Invalid component catalog JSON: ")));
    QCOMPARE(L::readFile(catalogFilePath(root)), QByteArray("{ broken"));

    // A root that is a file cannot hold the assets folder.
    const QString fileRoot = temp.filePath(QStringLiteral("plain-file"));
    L::writeFile(fileRoot, "x");
    // The library path itself is an ordinary file here, so creating the folder below it fails
    // before any catalog is touched.
    QVERIFY(!ensureLibrary(fileRoot, &error));
    QCOMPARE(error, QStringLiteral("Cannot create component library assets directory: ") + fileRoot +
                        QStringLiteral("/assets"));
}

void TestCatalogFile::writeThenReadGivesSameCatalog() {
    QTemporaryDir temp;
    const QString root = temp.path();
    ComponentCatalog catalog = catalogWithImage(root);
    // The comparison with the file's digest has to ignore case, and since the catalog read back
    // must equal this one, the upper case has to be kept in storage.
    catalog.assets[0].sha256 = catalog.assets[0].sha256.toUpper(); // either case is accepted
    QString error;
    QVERIFY2(writeCatalogFile(root, catalog, &error), qPrintable(error));
    ComponentCatalog read;
    QVERIFY2(readCatalogFile(root, read, &error), qPrintable(error));
    QCOMPARE(read, catalog);

    const QByteArray bytes = L::readFile(catalogFilePath(root));
    QVERIFY(bytes.contains("\n    \"assets\": [")); // indented, keys sorted
    QVERIFY(bytes.indexOf("\"assets\"") < bytes.indexOf("\"components\""));
    QVERIFY(bytes.indexOf("\"footprints\"") < bytes.indexOf("\"format_version\""));
    // Writing the read catalog again gives the same bytes.
    QVERIFY(writeCatalogFile(root, read, &error));
    // Equal bytes mean that saving an unchanged library does not alter its file.
    QCOMPARE(L::readFile(catalogFilePath(root)), bytes);
    // No temporary files are left behind.
    QCOMPARE(QDir(root).entryList(QDir::Files), QStringList{QStringLiteral("catalog.json")});
}

void TestCatalogFile::readErrors_data() {
    QTest::addColumn<QVariantList>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    // setAt() takes this value as the order to delete the key at the end of the path.
    const QJsonValue remove(QJsonValue::Undefined);
    const QString bc817Key = QStringLiteral("component.nexperia.bc817_40") + kUnit + QStringLiteral("1.0");
    // Each row changes one place in a catalog that is otherwise valid, so the message can only
    // come from that change.
    auto row = [](const char *name, const QVariantList &path, const QJsonValue &value, const QString &expected) {
        QTest::newRow(name) << path << value << expected;
    };
    // A number is not read as text, so the message shows an empty format rather than 1.0.
    row("format as number", {"format_version"}, 1.0, "Unsupported component catalog format ''; expected 1.0.");
    row("format 2.0", {"format_version"}, "2.0", "Unsupported component catalog format '2.0'; expected 1.0.");
    row("format missing", {"format_version"}, remove, "Unsupported component catalog format ''; expected 1.0.");
    row("components object", {"components"}, QJsonObject(), "Component catalog field 'components' must be an array.");
    row("footprints missing", {"footprints"}, remove, "Component catalog field 'footprints' must be an array.");
    row("assets missing", {"assets"}, remove, "Component catalog field 'assets' must be an array.");
    row("component not object", {"components", 0}, 5, "Catalog component[0] must be an object.");
    row("component field", {"components", 0, "pins", 1, "electrical_type"}, "input",
        "Invalid catalog component[0]: Unknown PIN electrical type 'input' at 'component_definition.pins[1]'.");
    // The value is numeric but far beyond any integer type, so it must be refused instead of
    // converted.
    row("component absurd page", {"components", 0, "datasheets", 0, "pinout_page"}, 1e20,
        "Invalid catalog component[0]: Component field 'component_definition.datasheets[0].pinout_page' must be "
        "an integer.");
    // The trailing blank makes this a different id: the default is compared exactly with the
    // compatible list, without trimming.
    row("component invalid", {"components", 0, "default_footprint_id"}, "footprint.sot23_3 ",
        "Invalid catalog component[0]: Invalid component definition: Default footprint must be listed as "
        "compatible.");
    row("footprint not object", {"footprints", 3}, QJsonArray(), "Catalog footprint[3] must be an object.");
    // Uses the last pad of the last built-in footprint, so the message proves that both indices
    // are carried into the field path.
    row("footprint field", {"footprints", 7, "pads", 31, "size_mm"}, "1x1",
        "Invalid catalog footprint[7]: Component field 'footprint_definition.pads[31].size_mm' must be an object.");
    row("asset not object", {"assets", 0}, "img", "Catalog record 'assets[0]' must be an object.");
    row("asset kind lower case", {"assets", 0, "kind"}, "image", "Unknown catalog asset kind 'image' at 'assets[0]'.");
    row("asset kind padded", {"assets", 0, "kind"}, " IMAGE", "Unknown catalog asset kind ' IMAGE' at 'assets[0]'.");
    row("asset media type missing", {"assets", 0, "media_type"}, remove,
        "Catalog field 'assets[0].media_type' must be a string.");
    row("asset title blank", {"assets", 0, "title"}, " ", "Catalog field 'assets[0].title' cannot be empty.");
    row("asset id number", {"assets", 0, "id"}, 7, "Catalog field 'assets[0].id' must be a string.");
    row("asset unsafe path", {"assets", 0, "relative_path"}, "../outside.png",
        "Invalid component catalog: Asset 'img': relative path is unsafe.");
    // Every field parses here; the fault shows only when the records are checked against each
    // other, hence the prefix for an invalid catalog.
    row("missing footprint", {"components", 0, "compatible_footprint_ids"}, QJsonArray{"footprint.sot23_3", "nope"},
        "Invalid component catalog: Component '" + bc817Key + "' references missing footprint 'nope'.");
    // Sixty-four zeros are a well-formed digest, so the record passes validation and fails only
    // when the file is hashed. The next row is too short and stops at validation.
    row("digest mismatch", {"assets", 0, "sha256"}, QString(64, QLatin1Char('0')),
        "Catalog asset 'img' SHA-256 mismatch.");
    row("digest short", {"assets", 0, "sha256"}, "abc",
        "Invalid component catalog: Asset 'img': SHA-256 must contain 64 hex digits.");
}

void TestCatalogFile::readErrors() {
    QFETCH(QVariantList, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);

    QTemporaryDir temp;
    const QString root = temp.path();
    const QJsonObject object = setAt(L::catalogObject(catalogWithImage(root)), path, value).toObject();
    // Writes the JSON directly, because writeCatalogFile() would refuse most of these catalogs.
    QVERIFY(L::writeCatalogJson(root, object));
    // Starts from a filled catalog, so that partial results left behind by a failed read would
    // show in the last comparison.
    ComponentCatalog catalog = L::builtinCatalog();
    const ComponentCatalog before = catalog;
    QString error;
    QVERIFY(!readCatalogFile(root, catalog, &error));
    QCOMPARE(error, expected);
    QCOMPARE(catalog, before);
}

void TestCatalogFile::unreadableText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("truncated") << QByteArray("{\"format_version\": \"1.0\", \"components\": [");
    QTest::newRow("array document") << QByteArray("[]");
    QTest::newRow("number overflow") << QByteArray("{\"format_version\": 1e999}");
    // The length is passed because the first byte is zero; without it the array would end there
    // and be empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{}", 5);
}

void TestCatalogFile::unreadableText() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir temp;
    QVERIFY(L::writeFile(catalogFilePath(temp.path()), bytes));
    // Qt's parser supplies the expected ending of the message, so the test does not fix the
    // wording of Qt. The array document parses without an error, and there the ending is the
    // parser's text for no error.
    QJsonParseError parseError;
    QJsonDocument::fromJson(bytes, &parseError);
    ComponentCatalog catalog;
    QString error;
    QVERIFY(!readCatalogFile(temp.path(), catalog, &error));
    QCOMPARE(error, QStringLiteral("Invalid component catalog JSON: ") + parseError.errorString());
}

void TestCatalogFile::catalogMustBeARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString notRegular =
        QStringLiteral("Cannot open component catalog: the path names no regular file (a folder, a pipe or a device).");
    // The rows name what the test is to create; the objects themselves are made in its temporary
    // folder.
    QTest::newRow("pipe") << "fifo" << notRegular;
    QTest::newRow("endless device") << "zero" << notRegular;
    // The size is one byte over the limit: 128 * 1024 * 1024 + 1 = 134217729.
    QTest::newRow("sparse file beyond the limit")
        << "sparse"
        << QStringLiteral("Cannot open component catalog: the file holds 134217729 bytes, more than the 128.0 MB such "
                          "a file may hold.");
}

void TestCatalogFile::catalogMustBeARegularFile() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir temp;
    const QString path = catalogFilePath(temp.path());
    if (kind == QLatin1String("fifo")) {
        // Opening a pipe for reading waits for a writer, so the kind of file has to be found out
        // before it is opened; otherwise this test would hang instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        // The link is followed to a device that never reaches its end, so reading until the end
        // would not finish.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        QFile sparse(path);
        // Resizing sets the length without writing the content, so the oversized file costs hardly
        // any time or space on file systems with sparse files.
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(128 * 1024 * 1024 + 1));
    }
    ComponentCatalog catalog = L::builtinCatalog();
    QString error;
    QVERIFY(!readCatalogFile(temp.path(), catalog, &error));
    QCOMPARE(error, message);
    QCOMPARE(catalog, L::builtinCatalog());
}

void TestCatalogFile::failedWriteLeavesFileUnchanged() {
    QTemporaryDir temp;
    const QString root = temp.path();
    QString error;
    QVERIFY(writeCatalogFile(root, L::builtinCatalog(), &error));
    const QByteArray before = L::readFile(catalogFilePath(root));

    // The same component twice gives a duplicate key, which validation finds before the file is
    // touched.
    ComponentCatalog invalid = L::builtinCatalog();
    invalid.components.append(invalid.components.first());
    QVERIFY(!writeCatalogFile(root, invalid, &error));
    QCOMPARE(error, QStringLiteral("Invalid component catalog: Empty or duplicate component definition key: ") +
                        QStringLiteral("component.nexperia.bc817_40") + kUnit + QStringLiteral("1.0"));
    QCOMPARE(L::readFile(catalogFilePath(root)), before);

    // An asset whose file is missing is not written into the catalog.
    ComponentCatalog missing = L::builtinCatalog();
    // The record is valid and only its file was never created under this root, so the write has to
    // look at the asset files as well as the records.
    missing.assets = {imageAsset()};
    QVERIFY(!writeCatalogFile(root, missing, &error));
    QCOMPARE(error,
             QStringLiteral("Catalog asset 'img' is missing: ") + root + QStringLiteral("/assets/images/part.png"));
    QCOMPARE(L::readFile(catalogFilePath(root)), before);

    // Puts a folder where the catalog file belongs, which makes writing fail here and reading fail
    // further below.
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("dir-root/catalog.json"))));
    QVERIFY(!writeCatalogFile(temp.filePath(QStringLiteral("dir-root")), L::builtinCatalog(), &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot open component catalog for writing: ")), qPrintable(error));

    ComponentCatalog read;
    // Reading does not create a missing library; that is left to ensureLibrary().
    QVERIFY(!readCatalogFile(temp.filePath(QStringLiteral("no-such-root")), read, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot open component catalog: ")), qPrintable(error));
    QVERIFY(!readCatalogFile(temp.filePath(QStringLiteral("dir-root")), read, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot open component catalog: ")), qPrintable(error));
}

void TestCatalogFile::validation_data() {
    QTest::addColumn<ComponentCatalog>("catalog");
    QTest::addColumn<QStringList>("expected");

    const QString bc = QStringLiteral("component.nexperia.bc817_40") + kUnit + QStringLiteral("1.0");

    QTest::newRow("built-ins") << L::builtinCatalog() << QStringList();

    ComponentCatalog c;
    // Five assets with separate faults. The first has a blank id and the second a folder in the
    // wrong case. The third trims to the id of the second, and the fourth cleans to assets/a.png,
    // which collides with assets/A.png because paths are compared without regard to case.
    c.assets = {imageAsset(QStringLiteral(" ")), imageAsset(QStringLiteral("a"), QStringLiteral("Assets/x.png")),
                imageAsset(QStringLiteral(" a "), QStringLiteral("assets/A.png")),
                imageAsset(QStringLiteral("b"), QStringLiteral("./assets/a.png")),
                imageAsset(QStringLiteral("c"), QStringLiteral("assets/c.png"))};
    // Casts a number outside the named kinds, a state that reading a file would refuse earlier.
    // This last asset collects four problems, and all of them are expected, not just the first.
    c.assets[4].kind = CatalogAssetKind(7);
    c.assets[4].title = QStringLiteral("  ");
    c.assets[4].media_type = QString();
    // The length of 64 is right and only the final g is no hex digit, so counting characters is
    // not enough.
    c.assets[4].sha256 = QString(63, QLatin1Char('a')) + QLatin1Char('g');
    QTest::newRow("assets")
        << c << QStringList{"Every catalog asset requires an ID.", "Asset 'a': relative path is unsafe.",
                            "Duplicate catalog asset ID: a",       "Duplicate catalog asset path: assets/a.png",
                            "Asset 'c': unknown asset kind.",      "Asset 'c': title is required.",
                            "Asset 'c': media type is required.",  "Asset 'c': SHA-256 must contain 64 hex digits."};

    c = L::builtinCatalog();
    // Repeats the 0603 under its own key, which is a duplicate. The copy below gets version 1.0
    // and thereby a key of its own, so it draws no message.
    c.footprints.append(c.footprints.at(1));
    c.footprints.append(chip0603Footprint());
    c.footprints.last().version = QStringLiteral("1.0");
    // Everything but the id is filled in below. The missing id is reported by the footprint check
    // and once more as an empty key, although a version is set.
    c.footprints.append(FootprintDefinition());
    c.footprints.last().version = QStringLiteral("1");
    c.footprints.last().display_name = QStringLiteral("x");
    c.footprints.last().package_name = QStringLiteral("x");
    c.footprints.last().body_size_mm = QSizeF(1, 1);
    c.footprints.last().pads = {makeBuiltinPad(1, QPointF(), QSizeF(1, 1), 0)};
    QTest::newRow("footprint keys")
        << c
        << QStringList{QStringLiteral("Empty or duplicate footprint definition key: footprint.0603_1608metric") +
                           kUnit + QStringLiteral("2.0"),
                       "Footprint '': Footprint ID is required.", "Empty or duplicate footprint definition key: "};

    c = L::builtinCatalog();
    // Two copies are added, but the second becomes version 2.0, so a single duplicate is expected.
    c.components.append(c.components.first());
    c.components.append(c.components.first());
    c.components.last().version = QStringLiteral("2.0");
    QTest::newRow("duplicate component key once")
        << c << QStringList{"Empty or duplicate component definition key: " + bc};

    c = L::builtinCatalog();
    // One asset of each kind, so the references below can hit the right kind, the wrong kind or
    // nothing.
    c.assets = {imageAsset(QStringLiteral("img")), imageAsset(QStringLiteral("pdf"), QStringLiteral("assets/ds.pdf"))};
    c.assets[1].kind = CatalogAssetKind::DATASHEET;
    // In order: a correct reference, one to a datasheet, and one to an id that does not exist.
    // Only the last two are reported.
    c.components[0].image_asset_keys = {QStringLiteral("img"), QStringLiteral("pdf"), QStringLiteral("nope")};
    // Points a datasheet at an image. The two copies made below get other keys: one with a leading
    // blank, which matches nothing because keys are compared exactly, and one that is correct and
    // stays silent.
    c.components[0].datasheets[0].local_cache_key = QStringLiteral("img");
    c.components[0].datasheets.append(c.components[0].datasheets[0]);
    c.components[0].datasheets[1].id = QStringLiteral("second");
    c.components[0].datasheets[1].local_cache_key = QStringLiteral(" pdf");
    c.components[0].datasheets.append(c.components[0].datasheets[0]);
    c.components[0].datasheets[2].id = QStringLiteral("third");
    c.components[0].datasheets[2].local_cache_key = QStringLiteral("pdf");
    QTest::newRow("asset references") << c
                                      << QStringList{"Component '" + bc + "' asset 'pdf' is not an image.",
                                                     "Component '" + bc + "' references missing image asset 'nope'.",
                                                     "Component '" + bc + "' asset 'img' is not a datasheet.",
                                                     "Component '" + bc +
                                                         "' references missing datasheet asset ' pdf'."};

    c = L::builtinCatalog();
    // A component names compatible footprints by id without a version, so each version in the
    // catalog has to fit. Version 1.1 still does; this one loses its last pad, which leaves pin 3
    // without a partner.
    c.footprints.append(sot23Footprint());
    c.footprints.last().version = QStringLiteral("2.0");
    c.footprints.last().pads.removeLast();
    // A shortened form of an id that does exist, so the lookup must not accept a matching
    // beginning.
    c.components[0].compatible_footprint_ids.append(QStringLiteral("footprint.sot223"));
    QTest::newRow("compatible footprints in every version")
        << c
        << QStringList{"Compatibility '" + bc + "' -> 'footprint.sot23_3" + kUnit +
                           "2.0': Component pin has no footprint pad: 3",
                       "Component '" + bc + "' references missing footprint 'footprint.sot223'."};

    c = L::builtinCatalog();
    // One fault gives two messages: one from checking the component itself and one from checking
    // it together with its compatible footprint.
    c.components[0].display_name.clear();
    QTest::newRow("component problems prefixed")
        << c
        << QStringList{"Component '" + bc + "': Component display name is required.",
                       "Compatibility '" + bc + "' -> 'footprint.sot23_3" + kUnit +
                           "1.1': Component: Component display name is required."};
}

void TestCatalogFile::validation() {
    QFETCH(ComponentCatalog, catalog);
    QFETCH(QStringList, expected);
    // Compares the full list, so both the order of the messages and the absence of further ones
    // are fixed.
    QCOMPARE(validateCatalog(catalog), expected);
}

void TestCatalogFile::safeAssetPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    // A path must name something below assets once dots are resolved. So assets/. is only the
    // folder itself, assets/../x becomes x, and assets/x/../../../y becomes ../y. The folder name
    // has to match in case, and absolute paths are out.
    const char *unsafe[] = {"",
                            "   ",
                            "assets",
                            "assets/",
                            "assets/.",
                            "Assets/x.png",
                            "../assets/x",
                            "/abs/assets/x",
                            "assets/../x",
                            "assets/../../x",
                            "x/assets/y",
                            "..",
                            "assets/x/../../../y"};
    for (const char *path : unsafe)
        QTest::newRow(qPrintable(QStringLiteral("unsafe '%1'").arg(QLatin1String(path))))
            << QString::fromLatin1(path) << false;
    // Blanks around the path, backslashes, doubled slashes and inner steps up are accepted as long
    // as the cleaned result stays below assets: assets/sub/../x.png becomes assets/x.png.
    const char *safe[] = {"./assets/x.png", "assets\\img\\x.png", " assets/x.png ", "assets/sub/../x.png", "assets//a"};
    for (const char *path : safe)
        QTest::newRow(qPrintable(QStringLiteral("safe '%1'").arg(QLatin1String(path))))
            << QString::fromLatin1(path) << true;
}

void TestCatalogFile::safeAssetPaths() {
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeAssetRelativePath(path), safe);
}

void TestCatalogFile::resolveRefusesEscapes() {
    QTemporaryDir temp;
    // The library sits one level below the temporary folder, so there is room beside it for files
    // that count as outside.
    const QString root = temp.filePath(QStringLiteral("Lib"));
    QVERIFY(L::writeFile(root + QStringLiteral("/assets/real.png"), kImageBytes));
    QVERIFY(L::writeFile(temp.filePath(QStringLiteral("outside.png")), kImageBytes));
    // A sibling whose name differs from the root only in case: outside on a case-sensitive file system.
    QVERIFY(L::writeFile(temp.filePath(QStringLiteral("LIB/secret.png")), kImageBytes));

    QString error;
    // The backslash is treated as a separator, and the result comes back with forward slashes.
    CatalogAsset asset = imageAsset(QStringLiteral("img"), QStringLiteral("assets\\real.png"));
    QCOMPARE(resolveAssetPath(root, asset, &error), root + QStringLiteral("/assets/real.png"));
    QVERIFY(error.isEmpty());

    asset.relative_path = QStringLiteral("assets/../../outside.png");
    QVERIFY(resolveAssetPath(root, asset, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Unsafe catalog asset path: assets/../../outside.png"));

    asset.relative_path = QStringLiteral("assets/not-there.png");
    // Resolving does not ask whether the file exists; a missing file is reported by
    // verifyCatalogAssets().
    QCOMPARE(resolveAssetPath(root, asset, &error), root + QStringLiteral("/assets/not-there.png"));

#ifdef Q_OS_UNIX
    // Three ways out through links: a link to a file outside, a link to a parent folder used in
    // the middle of a path, and a link into the folder whose name differs only in case. The text
    // of each path looks harmless, so the real location has to be compared.
    QVERIFY(QFile::link(temp.filePath(QStringLiteral("outside.png")), root + QStringLiteral("/assets/link.png")));
    QVERIFY(QFile::link(temp.path(), root + QStringLiteral("/assets/up")));
    QVERIFY(QFile::link(temp.filePath(QStringLiteral("LIB/secret.png")), root + QStringLiteral("/assets/case.png")));
    // A link is not refused as such: this one stays inside the library, and the path returned is
    // that of the link, not of its target.
    QVERIFY(QFile::link(root + QStringLiteral("/assets/real.png"), root + QStringLiteral("/assets/inside.png")));
    const char *escaping[] = {"assets/link.png", "assets/up/outside.png", "assets/case.png"};
    for (const char *path : escaping) {
        asset.relative_path = QLatin1String(path);
        QVERIFY2(resolveAssetPath(root, asset, &error).isEmpty(), path);
        QCOMPARE(error, QStringLiteral("Catalog asset symbolic link leaves the library: ") + QLatin1String(path));
    }
    asset.relative_path = QStringLiteral("assets/inside.png");
    QCOMPARE(resolveAssetPath(root, asset, &error), root + QStringLiteral("/assets/inside.png"));
    // Also shows that success clears the message left by the refused links before it.
    QVERIFY(error.isEmpty());

    // The whole assets folder as a link to outside the library.
    const QString linkedRoot = temp.filePath(QStringLiteral("linked"));
    QVERIFY(QDir().mkpath(linkedRoot));
    // The asset itself is a plain file here and only the folder above it is a link, so checking
    // the last part of the path alone would miss the escape.
    QVERIFY(QFile::link(temp.filePath(QStringLiteral("LIB")), linkedRoot + QStringLiteral("/assets")));
    asset.relative_path = QStringLiteral("assets/secret.png");
    QVERIFY(resolveAssetPath(linkedRoot, asset, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Catalog asset symbolic link leaves the library: assets/secret.png"));
#endif
}

void TestCatalogFile::verifyAssets() {
    QTemporaryDir temp;
    const QString root = temp.path();
    ComponentCatalog catalog = catalogWithImage(root);
    QString error;
    QVERIFY(writeCatalogFile(root, catalog, &error));

    const QString file = root + QStringLiteral("/assets/images/part.png");
    // The file changes after the catalog was written, so the stored digest no longer fits; the
    // read must hash the file again instead of relying on the check made when writing.
    QVERIFY(L::writeFile(file, kImageBytes + "changed"));
    ComponentCatalog read;
    QVERIFY(!readCatalogFile(root, read, &error));
    QCOMPARE(error, QStringLiteral("Catalog asset 'img' SHA-256 mismatch."));
    // Restoring the bytes is enough to make the library readable again, since nothing in
    // catalog.json has changed.
    QVERIFY(L::writeFile(file, kImageBytes));
    QVERIFY2(readCatalogFile(root, read, &error), qPrintable(error));

    QString digest;
    QVERIFY(computeAssetSha256(file, digest, &error));
    QCOMPARE(digest, L::sha256Hex(kImageBytes));
    // More than one chunk of 1 MiB.
    const QByteArray big(3 * 1024 * 1024 + 17, 'v');
    QVERIFY(L::writeFile(temp.filePath(QStringLiteral("big.bin")), big));
    QVERIFY(computeAssetSha256(temp.filePath(QStringLiteral("big.bin")), digest, &error));
    QCOMPARE(digest, L::sha256Hex(big));
    // The failure has to replace this text with its own message.
    error = QStringLiteral("kept");
    QVERIFY(!computeAssetSha256(temp.filePath(QStringLiteral("none.bin")), digest, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot read catalog asset '") +
                              temp.filePath(QStringLiteral("none.bin")) + QStringLiteral("': ")),
             qPrintable(error));

    QVERIFY(QFile::remove(file));
    QVERIFY(!verifyCatalogAssets(root, catalog, &error));
    QCOMPARE(error, QStringLiteral("Catalog asset 'img' is missing: ") + file);
    // A folder now stands at the path of the asset. It exists but is no regular file, so it is
    // reported like a missing one.
    QVERIFY(QDir().mkpath(file));
    QVERIFY(!verifyCatalogAssets(root, catalog, &error));
    QCOMPARE(error, QStringLiteral("Catalog asset 'img' is missing: ") + file);
#ifdef Q_OS_UNIX
    // A pipe is never read (it would block forever).
    QVERIFY(QDir().rmdir(file));
    // The folder was removed just before, because mkfifo() needs a free path.
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    QVERIFY(!verifyCatalogAssets(root, catalog, &error));
    QCOMPARE(error, QStringLiteral("Catalog asset 'img' is missing: ") + file);
#endif
}

// File and JSON work needs no GUI application. The moc output is included here because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCatalogFile)
#include "test_library_catalogfile.moc"
