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

// Orders two definition versions: below 0 when a is older, 0 when equal, above 0 when newer. The versions are
// compared part by part at their dots; two parts of decimal digits compare as numbers ("1.10" is newer than
// "1.2", "01" equals "1"), any other pair by code units; of two versions equal as far as the shorter goes, the
// longer is newer.
int compareDefinitionVersions(const QString &a, const QString &b);

// Among the footprints whose id equals the id exactly, the one with the highest version (the first of equal
// versions); null when there is none. The pointer refers into the catalog and lives as long as it is unchanged.
const FootprintDefinition *highestVersionFootprint(const ComponentCatalog &catalog, const QString &id);

} // namespace ComponentLibrary
