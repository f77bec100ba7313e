#pragma once

#include "componentcatalog.h"

#include <QString>

// The library folder and its "catalog.json": where the folder is, reading with full validation and asset
// verification, and the atomic write.
namespace ComponentLibrary {

// The explicit path when not blank, else VELMORA_COMPONENT_LIBRARY_PATH, else "ComponentLibrary" in the
// per-user application data folder; always cleaned.
QString libraryRootPath(const QString &explicitRoot);
QString catalogFilePath(const QString &root);

// A valid library exists at the root afterwards: an existing one is fully read, a missing one created.
bool ensureLibrary(const QString &root, QString *error = nullptr);
// On success the whole catalog is replaced; on failure it is left untouched.
bool readCatalogFile(const QString &root, ComponentCatalog &catalog, QString *error = nullptr);
// Validates, verifies the assets and replaces "catalog.json" atomically; a failure leaves the file as it was.
bool writeCatalogFile(const QString &root, const ComponentCatalog &catalog, QString *error = nullptr);

} // namespace ComponentLibrary
