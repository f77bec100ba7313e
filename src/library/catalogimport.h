#pragma once

#include "componentcatalog.h"
#include "librarylock.h"

#include <QJsonObject>
#include <QString>

#include <functional>

// Importing a catalog pack (a folder with a "catalog.json") into the user's library. Import only adds: a
// definition already present with equal content is counted, one with the same identity and other content
// stops the whole import. The library file changes only under its lock file, after a backup copy, through
// the atomic catalog writer.
namespace ComponentLibrary {

struct CatalogImportResult {
    bool ok = false;
    qint32 componentsAdded = 0;
    qint32 footprintsAdded = 0;
    qint32 alreadyPresent = 0; // pack definitions found in the library with equal content
    QString message;           // the reason of a failure
    QString backupPath;        // backup of the previous library file; empty when none was attempted
    ComponentCatalog catalog;  // the library's catalog after the import
};

// The largest pack file accepted.
inline constexpr qint64 kMaximumCatalogPackBytes = 16 * 1024 * 1024;

// Runs on a worker thread; touches only the two folders given.
CatalogImportResult importCatalogPack(const QString &packFolder, const QString &libraryRoot);
// The merge alone, without file effects: ok, counts, message and the merged catalog.
CatalogImportResult mergeDefinitionOnlyPack(const ComponentCatalog &library, const ComponentCatalog &pack);

using FootprintJsonWriter = std::function<QJsonObject(const FootprintDefinition &)>;
using ComponentJsonWriter = std::function<QJsonObject(const ComponentDefinition &)>;
// Appends the pack's new definitions to the target; false with a conflict message when a definition of the
// same key has other content (definitions appended before the conflict stay in the target).
bool mergeFootprintDefinitions(QList<FootprintDefinition> &target, const QList<FootprintDefinition> &pack,
                               const FootprintJsonWriter &writer, qint32 &added, qint32 &present, QString &message);
bool mergeComponentDefinitions(QList<ComponentDefinition> &target, const QList<ComponentDefinition> &pack,
                               const ComponentJsonWriter &writer, qint32 &added, qint32 &present, QString &message);

} // namespace ComponentLibrary
