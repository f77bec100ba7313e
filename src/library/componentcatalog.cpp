/*
 * Checks whether a catalog is consistent as a whole and puts definition versions in order.
 * validateCatalog gathers problems instead of stopping at the first, and goes through assets,
 * footprints and components in that order, because components refer to the other two and need
 * their lookup tables complete. definitionKey provides the identity by which duplicates are found
 * here and definitions are matched during an import. All of this works on the catalog in memory;
 * the asset files are not opened.
 */
#include "componentcatalog.h"

#include "catalogassets.h"
#include "componentvalidation.h"
#include "objectidentity.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ComponentLibrary {

namespace {

// An enum variable can hold a value outside its named ones, so the kind is tested rather than
// assumed.
bool isKnownKind(CatalogAssetKind kind) {
    return kind == CatalogAssetKind::IMAGE || kind == CatalogAssetKind::DATASHEET;
}

// Besides reporting problems, fills assetKinds with the trimmed ID and kind of each asset for the
// reference checks that follow. With a duplicate ID the first kind stays. The tests are
// independent, so one asset can report several problems.
void validateAssets(const QList<CatalogAsset> &assets, QHash<QString, CatalogAssetKind> &assetKinds,
                    QStringList &problems) {
    // Compiled once per process; a function-local static is initialised safely on concurrent first use.
    static const QRegularExpression digestPattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
    QSet<QString> pathKeys;
    for (const CatalogAsset &asset : assets) {
        const QString id = asset.id.trimmed();
        const QString prefix = QStringLiteral("Asset '") + id + QStringLiteral("': ");
        if (id.isEmpty())
            problems << QStringLiteral("Every catalog asset requires an ID.");
        else if (assetKinds.contains(id))
            problems << QStringLiteral("Duplicate catalog asset ID: ") + id;
        else
            assetKinds.insert(id, asset.kind);
        if (!isKnownKind(asset.kind))
            problems << prefix + QStringLiteral("unknown asset kind.");
        if (asset.title.trimmed().isEmpty())
            problems << prefix + QStringLiteral("title is required.");
        if (asset.media_type.trimmed().isEmpty())
            problems << prefix + QStringLiteral("media type is required.");
        if (isSafeAssetRelativePath(asset.relative_path)) {
            // Separators and case are levelled before comparing, because on some file systems such
            // paths lead to the same file: "assets\A.png" and "assets/a.png" both become the key
            // "assets/a.png".
            QString cleaned = asset.relative_path.trimmed();
            cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
            cleaned = QDir::cleanPath(cleaned);
            const QString key = cleaned.toLower();
            if (pathKeys.contains(key))
                problems << QStringLiteral("Duplicate catalog asset path: ") + cleaned;
            else
                pathKeys.insert(key);
        } else {
            problems << prefix + QStringLiteral("relative path is unsafe.");
        }
        if (!digestPattern.match(asset.sha256.trimmed()).hasMatch())
            problems << prefix + QStringLiteral("SHA-256 must contain 64 hex digits.");
    }
}

} // namespace

// The control character between the parts keeps pairs apart that would join to the same text, such
// as "R1" with "10" and "R11" with "0". An empty key means that the ID or the version is blank;
// validateCatalog reports it as a problem.
QString definitionKey(const QString &id, const QString &version) {
    const QString trimmedId = id.trimmed();
    const QString trimmedVersion = version.trimmed();
    if (trimmedId.isEmpty() || trimmedVersion.isEmpty())
        return QString();
    return trimmedId + QChar(0x001F) + trimmedVersion;
}

QStringList validateCatalog(const ComponentCatalog &catalog) {
    QStringList problems;
    QHash<QString, CatalogAssetKind> assetKinds;
    validateAssets(catalog.assets, assetKinds, problems);

    QSet<QString> footprintKeys;
    QHash<QString, QList<qsizetype>> footprintsById; // footprint id as stored -> indices in catalog order
    for (qsizetype i = 0; i < catalog.footprints.size(); ++i) {
        const FootprintDefinition &footprint = catalog.footprints.at(i);
        const QString key = definitionKey(footprint.id, footprint.version);
        prefixEach(problems, validateFootprintDefinition(footprint),
                   QStringLiteral("Footprint '") + key + QStringLiteral("': "));
        if (key.isEmpty() || footprintKeys.contains(key))
            problems << QStringLiteral("Empty or duplicate footprint definition key: ") + key;
        else
            footprintKeys.insert(key);
        // A footprint with a bad or duplicate key is indexed too, so that components naming it do
        // not also report it as missing.
        footprintsById[footprint.id].append(i);
    }

    QSet<QString> componentKeys;
    for (const ComponentDefinition &component : catalog.components) {
        const QString key = definitionKey(component.id, component.version);
        const QString named = QStringLiteral("Component '") + key + QStringLiteral("'");
        prefixEach(problems, validateComponentDefinition(component), named + QStringLiteral(": "));
        if (key.isEmpty() || componentKeys.contains(key))
            problems << QStringLiteral("Empty or duplicate component definition key: ") + key;
        else
            componentKeys.insert(key);

        // The key is looked up as stored while the table holds trimmed IDs, so a reference with
        // surrounding blanks is reported as missing. An unknown kind gets no message here, since
        // validateAssets has already reported it.
        for (const QString &assetKey : component.image_asset_keys) {
            const auto found = assetKinds.constFind(assetKey);
            if (found == assetKinds.cend())
                problems << named + QStringLiteral(" references missing image asset '") + assetKey +
                                QStringLiteral("'.");
            else if (found.value() == CatalogAssetKind::DATASHEET)
                problems << named + QStringLiteral(" asset '") + assetKey + QStringLiteral("' is not an image.");
        }
        for (const DatasheetReference &datasheet : component.datasheets) {
            const QString &assetKey = datasheet.local_cache_key;
            // A blank key means that there is no local copy, which is allowed.
            if (assetKey.trimmed().isEmpty())
                continue;
            const auto found = assetKinds.constFind(assetKey);
            if (found == assetKinds.cend() || !isKnownKind(found.value()))
                problems << named + QStringLiteral(" references missing datasheet asset '") + assetKey +
                                QStringLiteral("'.");
            else if (found.value() == CatalogAssetKind::IMAGE)
                problems << named + QStringLiteral(" asset '") + assetKey + QStringLiteral("' is not a datasheet.");
        }
        // A component names a footprint without a version, so it must fit each version stored
        // under that ID. With versions 1.0 and 2.0 two pairs are checked, and a problem in either
        // makes the catalog invalid.
        for (const QString &footprintId : component.compatible_footprint_ids) {
            const auto found = footprintsById.constFind(footprintId);
            if (found == footprintsById.cend()) {
                problems << named + QStringLiteral(" references missing footprint '") + footprintId +
                                QStringLiteral("'.");
                continue;
            }
            for (const qsizetype index : found.value()) {
                const FootprintDefinition &footprint = catalog.footprints.at(index);
                const QString prefix = QStringLiteral("Compatibility '") + key + QStringLiteral("' -> '") +
                                       definitionKey(footprint.id, footprint.version) + QStringLiteral("': ");
                prefixEach(problems, validateDefinitionSnapshot(DefinitionSnapshot{component, footprint}), prefix);
            }
        }
    }
    return problems;
}

namespace {

// isDigit also accepts digits of other scripts, whose character codes would spoil the comparison
// by text in compareDecimal; the limit of 128 keeps to 0 to 9.
bool isDecimalNumber(QStringView part) {
    return !part.isEmpty() &&
           std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// Two runs of decimal digits by value, however long: without leading zeros the longer run is the larger number.
int compareDecimal(QStringView a, QStringView b) {
    // Stops before the last digit, so "007" becomes "7" and "000" becomes "0" rather than an empty
    // text.
    const auto significant = [](QStringView digits) {
        qsizetype zeros = 0;
        while (zeros + 1 < digits.size() && digits.at(zeros) == QLatin1Char('0'))
            ++zeros;
        return digits.mid(zeros);
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // With equal lengths, text order is number order. Nothing is converted to an integer, so long
    // runs cannot overflow.
    return a.compare(b);
}

} // namespace

// Compares part by part: "1.10" is above "1.9" because 10 > 9, and "1.02" equals "1.2". If either
// part is not a plain number, both are compared as text. When all common parts are equal, the
// version with fewer parts is lower, so "1.0" comes before "1.0.0".
int compareDefinitionVersions(const QString &a, const QString &b) {
    const QList<QStringView> left = QStringView(a).split(QLatin1Char('.'));
    const QList<QStringView> right = QStringView(b).split(QLatin1Char('.'));
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QStringView x = left.at(i);
        const QStringView y = right.at(i);
        const int order = isDecimalNumber(x) && isDecimalNumber(y) ? compareDecimal(x, y) : x.compare(y);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

// The ID must match exactly, without trimming. Of equal versions the first in the catalog wins.
// The result is null when none matches; otherwise it points into the catalog's list, so it must
// not be used after that list has changed or gone.
const FootprintDefinition *highestVersionFootprint(const ComponentCatalog &catalog, const QString &id) {
    const FootprintDefinition *best = nullptr;
    for (const FootprintDefinition &footprint : catalog.footprints) {
        if (footprint.id != id)
            continue;
        if (!best || compareDefinitionVersions(footprint.version, best->version) > 0)
            best = &footprint;
    }
    return best;
}

} // namespace ComponentLibrary
