/*
 * Adds the definitions of a pack to a library without changing or removing those already there.
 * importCatalogPack reads the pack, takes the library lock, reads the library, merges in memory
 * and writes only when something was added. The lock is held from before the library is read until
 * the function returns, so another holder of the lock cannot change the file between reading and
 * writing. The merge functions touch no files and report through counters and a message.
 */
#include "catalogimport.h"

#include "catalogfile.h"
#include "componentjson.h"
#include "objectidentity.h"
#include "weblink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace ComponentLibrary {

namespace {

// Definitions with the same key are compared by their JSON, so a field the writer leaves out does
// not count as a difference. With A 1.0 in the target and an equal A 1.0 plus a new B 1.0 in the
// pack, present and added each grow by 1. The counters are increased, not reset, so that several
// calls can share one.
template <typename Definition, typename Writer>
bool mergeDefinitions(QList<Definition> &target, const QList<Definition> &pack, const Writer &writer, qint32 &added,
                      qint32 &present, QString &message) {
    QHash<QString, QJsonObject> index;
    for (const Definition &definition : target)
        index.insert(definitionKey(definition.id, definition.version), writer(definition));
    for (const Definition &definition : pack) {
        const QString key = definitionKey(definition.id, definition.version);
        const QJsonObject object = writer(definition);
        const auto found = index.constFind(key);
        if (found == index.cend()) {
            target.append(definition);
            // Indexing the new entry makes a second equal one in the same pack count as present
            // instead of being appended twice.
            index.insert(key, object);
            ++added;
        } else if (found.value() == object) {
            ++present;
        } else {
            message = QStringLiteral("Catalog conflict: ") + key +
                      QStringLiteral(". Existing definition differs; nothing was replaced. Use a new version or a "
                                     "distinct ID.");
            return false;
        }
    }
    return true;
}

// One public link among the datasheets is enough; a component without datasheets is refused.
bool hasRequiredProvenance(const ComponentDefinition &component) {
    if (component.manufacturer.trimmed().isEmpty() || component.part_number.trimmed().isEmpty())
        return false;
    for (const DatasheetReference &datasheet : component.datasheets) {
        // A datasheet the user can reach without a local copy, on the public internet.
        if (isPublicWebLink(datasheet.official_url))
            return true;
    }
    return false;
}

// The UUID text keeps two imports within the same second apart. That matters because QFile::copy
// does not overwrite an existing file and would fail.
QString backupFileName(const QString &catalogFile) {
    return catalogFile + QStringLiteral(".before-import-") +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
           makeUuidText() + QStringLiteral(".bak");
}

} // namespace

bool mergeFootprintDefinitions(QList<FootprintDefinition> &target, const QList<FootprintDefinition> &pack,
                               const FootprintJsonWriter &writer, qint32 &added, qint32 &present, QString &message) {
    return mergeDefinitions(target, pack, writer, added, present, message);
}

bool mergeComponentDefinitions(QList<ComponentDefinition> &target, const QList<ComponentDefinition> &pack,
                               const ComponentJsonWriter &writer, qint32 &added, qint32 &present, QString &message) {
    return mergeDefinitions(target, pack, writer, added, present, message);
}

// On failure the result's catalog stays empty, but after a conflict the counters may already be
// above zero, so they mean something only when ok is true.
CatalogImportResult mergeDefinitionOnlyPack(const ComponentCatalog &library, const ComponentCatalog &pack) {
    CatalogImportResult result;
    for (const ComponentCatalog *catalog : {&library, &pack}) {
        const QStringList problems = validateCatalog(*catalog);
        if (!problems.isEmpty()) {
            result.message = problems.join(QLatin1Char('\n'));
            return result;
        }
    }
    // The merge below carries no assets over, so a component that refers to a pack asset would
    // point to nothing in the library.
    if (!pack.assets.isEmpty()) {
        result.message = QStringLiteral("This importer accepts definition-only packs with HTTPS datasheets. Local "
                                        "image/PDF asset import is not supported yet.");
        return result;
    }
    for (const ComponentDefinition &component : pack.components) {
        if (!hasRequiredProvenance(component)) {
            result.message = QStringLiteral("Component ") + component.id +
                             QStringLiteral(" requires manufacturer, exact part number and HTTPS datasheet.");
            return result;
        }
    }

    // Merging into a copy lets a conflict halfway simply drop the partial result. Both calls add
    // to the same alreadyPresent counter.
    ComponentCatalog merged = library;
    if (!mergeFootprintDefinitions(merged.footprints, pack.footprints, writeFootprintDefinition, result.footprintsAdded,
                                   result.alreadyPresent, result.message) ||
        !mergeComponentDefinitions(merged.components, pack.components, writeComponentDefinition, result.componentsAdded,
                                   result.alreadyPresent, result.message))
        return result;
    // Two valid catalogs can form an invalid one: components name footprints by ID without a
    // version, so a footprint version from the pack is now also checked against the library's
    // components.
    const QStringList problems = validateCatalog(merged);
    if (!problems.isEmpty()) {
        result.message = problems.join(QLatin1Char('\n'));
        return result;
    }
    result.catalog = std::move(merged);
    result.ok = true;
    return result;
}

CatalogImportResult importCatalogPack(const QString &packFolder, const QString &libraryRoot) {
    CatalogImportResult result;
    const QString packRoot = libraryRootPath(packFolder);
    const QFileInfo packFile(catalogFilePath(packRoot));
    // A missing file and a folder of that name both fail isFile. The limit is inclusive: 16 * 1024
    // * 1024 = 16777216 bytes pass, one more is refused.
    if (!packFile.isFile() || packFile.size() > kMaximumCatalogPackBytes) {
        result.message = QStringLiteral("Select a catalog.json pack no larger than 16 MiB.");
        return result;
    }
    ComponentCatalog pack;
    if (!readCatalogFile(packRoot, pack, &result.message))
        return result;

    if (!QDir().mkpath(libraryRoot)) {
        result.message = QStringLiteral("Cannot create destination catalog directory.");
        return result;
    }
    const std::unique_ptr<QLockFile> lock = tryLockLibrary(libraryRoot);
    if (!lock) {
        result.message = QStringLiteral("Another catalog import is active. Try again after it finishes.");
        return result;
    }

    const QString libraryFile = catalogFilePath(libraryRoot);
    // Without a file the library counts as an empty catalog, and there is nothing to back up
    // later.
    const bool libraryExisted = QFileInfo::exists(libraryFile);
    ComponentCatalog library;
    if (libraryExisted && !readCatalogFile(libraryRoot, library, &result.message))
        return result;

    const CatalogImportResult merged = mergeDefinitionOnlyPack(library, pack);
    result.ok = merged.ok;
    result.componentsAdded = merged.componentsAdded;
    result.footprintsAdded = merged.footprintsAdded;
    result.alreadyPresent = merged.alreadyPresent;
    result.message = merged.message;
    result.catalog = merged.catalog;
    // Importing the same pack again ends here with ok true, without a backup or a write.
    if (!result.ok || (result.componentsAdded == 0 && result.footprintsAdded == 0))
        return result;

    // The merge's success is not yet the import's: ok stays false until the file is written. The
    // merged catalog is already in the result, so callers must check ok before using it.
    result.ok = false;
    if (libraryExisted) {
        result.backupPath = backupFileName(libraryFile);
        if (!QFile::copy(libraryFile, result.backupPath)) {
            result.message = QStringLiteral("Cannot back up existing catalog; import was not applied.");
            return result;
        }
    }
    result.ok = writeCatalogFile(libraryRoot, result.catalog, &result.message);
    return result;
}

} // namespace ComponentLibrary
