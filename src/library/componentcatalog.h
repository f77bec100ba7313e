#pragma once

#include "componentrecords.h"

#include <QList>
#include <QString>
#include <QStringList>

// The in-memory component library: component definitions, footprint definitions and the asset files
// (images, datasheets) they refer to.
namespace ComponentLibrary {

enum class CatalogAssetKind : qint32 { IMAGE = 0, DATASHEET = 1 };

struct CatalogAsset {
    QString id;
    CatalogAssetKind kind = CatalogAssetKind::IMAGE;
    QString title;
    QString relative_path; // under "assets/", relative to the library root
    QString media_type;
    QString sha256; // 64 hexadecimal digits

    bool operator==(const CatalogAsset &) const = default;
};

struct ComponentCatalog {
    QList<ComponentDefinition> components;
    QList<FootprintDefinition> footprints;
    QList<CatalogAsset> assets;

    bool operator==(const ComponentCatalog &) const = default;
};

// Identity of a definition in a catalog: trimmed id, U+001F, trimmed version; empty when either is blank.
QString definitionKey(const QString &id, const QString &version);

// Every problem of the catalog, assets first, then footprints, then components; empty means valid.
QStringList validateCatalog(const ComponentCatalog &catalog);

} // namespace ComponentLibrary
