/*
 * Assembles one catalog from the user library, the built-in definitions and the bundled packs, and
 * adds a listing of KiCad footprints. The built-ins must be saved before the first pack, because
 * each import reads the library from disk again and returns that state as the new catalog. When
 * the save fails, the packs are skipped. Problems end up in the message while the load goes on
 * with what it has.
 */
#include "catalogload.h"

#include "builtinfootprints.h"
#include "catalogfile.h"
#include "catalogimport.h"
#include "librarylock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ComponentLibrary {

namespace {

void appendLine(QString &message, const QString &line) {
    if (!message.isEmpty())
        message += QLatin1Char('\n');
    message += line;
}

bool holdsCatalog(const QDir &folder) {
    return QFileInfo(folder.filePath(QStringLiteral("catalog.json"))).isFile();
}

} // namespace

QString factoryCatalogDirectory() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("component-catalogs"));
}

// Sub-folders are searched one level deep. The order has an effect: when two packs define the same
// key differently, the first one imported stays and the later pack is refused as a whole.
QStringList findFactoryCatalogPacks(const QString &factoryDirectory) {
    const QDir folder(factoryDirectory);
    if (holdsCatalog(folder))
        return {folder.absolutePath()};
    QStringList packs;
    const QFileInfoList children = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &child : children) {
        if (holdsCatalog(QDir(child.absoluteFilePath())))
            packs.append(child.absoluteFilePath());
    }
    return packs;
}

CatalogLoadResult loadLibrary(const QString &root, const QString &factoryDirectory) {
    CatalogLoadResult result;
    QString error;
    // An existing library is read once; a missing one is created first.
    bool opened = QFileInfo::exists(catalogFilePath(root)) || ensureLibrary(root, &error);
    if (opened)
        opened = readCatalogFile(root, result.catalog, &error);
    if (!opened)
        result.message = error;

    // Runs even when the library could not be opened, so the user still gets the built-ins. They
    // then stay in memory, because the check of opened below keeps the unreadable file from being
    // overwritten.
    const qint32 added = addBuiltinFootprints(result.catalog).added + addBuiltinComponents(result.catalog).added;

    if (opened) {
        bool written = true;
        if (added > 0) {
            // Written under the lock as imports and footprint saves are, so that none of them is overwritten.
            const std::unique_ptr<QLockFile> lock = tryLockLibrary(root);
            if (!lock) {
                result.message = QStringLiteral("Another catalog import is active. Try again after it finishes.");
                written = false;
            } else if (!writeCatalogFile(root, result.catalog, &error)) {
                result.message = error;
                written = false;
            }
        }
        if (written && !factoryDirectory.isEmpty()) {
            const QStringList packs = findFactoryCatalogPacks(factoryDirectory);
            if (packs.isEmpty())
                result.message =
                    QStringLiteral("No bundled component catalogs found in ") + QDir(factoryDirectory).absolutePath();
            for (const QString &pack : packs) {
                // Takes the library lock itself, so the lock for the built-ins must be released by
                // now; its scope ends with the block above. A pack that fails leaves the catalog
                // as it was, and the next one is still tried.
                const CatalogImportResult imported = importCatalogPack(pack, root);
                if (imported.ok)
                    result.catalog = imported.catalog;
                else
                    appendLine(result.message, QStringLiteral("Bundled catalog ") + QFileInfo(pack).fileName() +
                                                   QStringLiteral(": ") + imported.message);
            }
        }
    }

    result.externalFootprints = scanKicadLibraries(QString());
    // Says that there is something to show, not that nothing failed: with a damaged library the
    // built-ins can make this true while the message holds the error.
    result.ok = !result.catalog.components.isEmpty() || !result.catalog.footprints.isEmpty() ||
                !result.externalFootprints.entries.isEmpty();
    return result;
}

} // namespace ComponentLibrary
