/*
 * Builds small component catalogs in memory and moves them to and from disk, so that a test can
 * start from a known library folder. A catalog passes through catalogObject into JSON, which a
 * test may alter before writeCatalogJson stores it under the library root. The reading helpers
 * then show what an operation left in that folder. Nothing here keeps state between calls, so
 * tests depend on each other only if they share a folder.
 */
#pragma once

#include "builtinfootprints.h"
#include "componentcatalog.h"
#include "componentjson.h"
#include "librarylock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>

// Helpers shared by the library tests: catalog documents built by hand, files, digests.
namespace LibraryFixtures {

inline bool writeFile(const QString &path, const QByteArray &bytes) {
    // Missing parent folders are created first; if that does not work, the open below fails and
    // the caller gets false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure too.
    return file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path) {
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array, so a test that must
    // tell them apart has to check that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString sha256Hex(const QByteArray &bytes) {
    // The digest comes out as 64 hexadecimal digits in lower case.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Assets are written field by field here, while components and footprints go through the library's
// own writers, so a change to the asset fields has to be repeated in this function. A kind other
// than DATASHEET is written as IMAGE.
inline QJsonObject assetObject(const ComponentLibrary::CatalogAsset &asset) {
    return QJsonObject{{"id", asset.id},
                       {"kind", asset.kind == ComponentLibrary::CatalogAssetKind::DATASHEET ? "DATASHEET" : "IMAGE"},
                       {"title", asset.title},
                       {"relative_path", asset.relative_path},
                       {"media_type", asset.media_type},
                       {"sha256", asset.sha256}};
}

// The document the catalog writer produces, for tests that then break one part of it.
inline QJsonObject catalogObject(const ComponentLibrary::ComponentCatalog &catalog) {
    QJsonArray components, footprints, assets;
    for (const auto &component : catalog.components)
        components.append(ComponentLibrary::writeComponentDefinition(component));
    for (const auto &footprint : catalog.footprints)
        footprints.append(ComponentLibrary::writeFootprintDefinition(footprint));
    for (const auto &asset : catalog.assets)
        assets.append(assetObject(asset));
    return QJsonObject{
        {"format_version", "1.0"}, {"components", components}, {"footprints", footprints}, {"assets", assets}};
}

// Takes the JSON object instead of a catalog, so that a deliberately broken document can be stored
// as well. An existing catalog.json is replaced.
inline bool writeCatalogJson(const QString &root, const QJsonObject &object) {
    return writeFile(QDir(root).filePath("catalog.json"), QJsonDocument(object).toJson());
}

// The built-in footprints with BC817-40: a small valid catalog.
inline ComponentLibrary::ComponentCatalog builtinCatalog() {
    ComponentLibrary::ComponentCatalog catalog;
    catalog.footprints = ComponentLibrary::builtinFootprints();
    catalog.components = {ComponentLibrary::bc817Component()};
    return catalog;
}

// A pack-worthy component on a footprint of its own.
inline ComponentLibrary::FootprintDefinition packFootprint(const QString &id, const QString &version) {
    // Starting from a complete built-in footprint keeps its geometry; only the identity and the
    // source reference change.
    ComponentLibrary::FootprintDefinition footprint = ComponentLibrary::chip0805Footprint();
    footprint.id = id;
    footprint.version = version;
    footprint.display_name = QStringLiteral("Pack ") + id;
    footprint.source_document_reference.clear();
    return footprint;
}

inline ComponentLibrary::ComponentDefinition
packComponent(const QString &id, const QString &footprintId,
              const QString &url = QStringLiteral("https://example.com/r.pdf")) {
    ComponentLibrary::ComponentDefinition component;
    component.id = id;
    component.version = QStringLiteral("1.0");
    component.display_name = QStringLiteral("Resistor ") + id;
    component.manufacturer = QStringLiteral("Maker");
    component.part_number = QStringLiteral("RC0805-") + id;
    component.category = QStringLiteral("Resistor");
    ComponentLibrary::ComponentPin pin1;
    pin1.id = "pin_1";
    pin1.number = "1";
    // The second pin starts as a copy, so the two differ only in id and number.
    ComponentLibrary::ComponentPin pin2 = pin1;
    pin2.id = "pin_2";
    pin2.number = "2";
    component.pins = {pin1, pin2};
    // The footprint id is stored unchecked, so the caller must see to it that the catalog holds a
    // footprint with that id. The default is also listed as compatible.
    component.default_footprint_id = footprintId;
    component.compatible_footprint_ids = {footprintId};
    ComponentLibrary::DatasheetReference datasheet;
    datasheet.id = "ds";
    datasheet.title = "Data sheet";
    datasheet.official_url = url;
    component.datasheets = {datasheet};
    return component;
}

// A pack with one new footprint and one component placed on it.
inline ComponentLibrary::ComponentCatalog smallPack(const QString &suffix = QStringLiteral("a")) {
    ComponentLibrary::ComponentCatalog pack;
    // The suffix goes into both ids and ties the component to its footprint: "a" gives
    // footprint.pack_a and component.pack_a. Packs with different suffixes share no ids, while the
    // same suffix gives the same ids again.
    pack.footprints = {packFootprint(QStringLiteral("footprint.pack_") + suffix, QStringLiteral("1.0"))};
    pack.components = {
        packComponent(QStringLiteral("component.pack_") + suffix, QStringLiteral("footprint.pack_") + suffix)};
    return pack;
}

inline QStringList backupsIn(const QString &root) {
    // Returns bare file names sorted by name, not full paths.
    return QDir(root).entryList({QStringLiteral("catalog.json.before-import-*")}, QDir::Files, QDir::Name);
}

// Everything of the library folder except the lock file, to compare before and after a refused import.
inline QMap<QString, QByteArray> folderContents(const QString &root) {
    // Keyed by file name, so two snapshots can be compared with ==. Subfolders are not entered,
    // but hidden files and import backups count, so a leftover from a refused import shows up as a
    // difference.
    QMap<QString, QByteArray> contents;
    for (const QString &name : QDir(root).entryList(QDir::Files | QDir::Hidden))
        if (name != QLatin1String(ComponentLibrary::kCatalogImportLockName))
            contents.insert(name, readFile(QDir(root).filePath(name)));
    return contents;
}

} // namespace LibraryFixtures

// Lets a catalog travel in a QVariant, as a column of test data does. The macro has to stand
// outside the namespace.
Q_DECLARE_METATYPE(ComponentLibrary::ComponentCatalog)
