#include "librarysearch.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ComponentLibrary {

namespace {

template <typename Definition> bool resultOrder(const Definition &a, const Definition &b) {
    const int byName = a.display_name.compare(b.display_name, Qt::CaseInsensitive);
    if (byName != 0)
        return byName < 0;
    return a.version < b.version;
}

QString joined(const QStringList &parts) {
    return parts.join(QLatin1Char(' '));
}

} // namespace

bool containsFilterText(const QString &field, const QString &filter) {
    const QString trimmed = filter.trimmed();
    return trimmed.isEmpty() || field.contains(trimmed, Qt::CaseInsensitive);
}

bool matchesAllWords(const QString &haystack, const LibrarySearchQuery &query) {
    // Unicode white space too: words pasted from a data sheet are often split by a no-break space.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = query.text.split(whiteSpace, Qt::SkipEmptyParts);
    return std::all_of(words.cbegin(), words.cend(),
                       [&haystack](const QString &word) { return haystack.contains(word, Qt::CaseInsensitive); });
}

QList<ComponentDefinition> searchComponents(const ComponentCatalog &catalog, const LibrarySearchQuery &query) {
    QList<ComponentDefinition> results;
    for (const ComponentDefinition &definition : catalog.components) {
        if (!containsFilterText(definition.category, query.category) ||
            !containsFilterText(definition.manufacturer, query.manufacturer) ||
            !containsFilterText(definition.version, query.version))
            continue;
        if (!query.footprintId.trimmed().isEmpty() && !definition.compatible_footprint_ids.contains(query.footprintId))
            continue;
        if (query.technologyFilter) {
            const bool hasTechnology = std::any_of(
                catalog.footprints.cbegin(), catalog.footprints.cend(), [&](const FootprintDefinition &footprint) {
                    return qint32(footprint.mount_technology) == query.technology &&
                           definition.compatible_footprint_ids.contains(footprint.id);
                });
            if (!hasTechnology)
                continue;
        }
        const QString haystack = joined({definition.display_name, definition.manufacturer, definition.part_number,
                                         definition.category, definition.description, definition.version,
                                         joined(definition.markings), joined(definition.compatible_footprint_ids)});
        if (matchesAllWords(haystack, query))
            results.append(definition);
    }
    std::sort(results.begin(), results.end(), resultOrder<ComponentDefinition>);
    return results;
}

QList<FootprintDefinition> searchFootprints(const ComponentCatalog &catalog, const LibrarySearchQuery &query) {
    QList<FootprintDefinition> results;
    for (const FootprintDefinition &footprint : catalog.footprints) {
        if (!containsFilterText(footprint.version, query.version))
            continue;
        if (!query.footprintId.trimmed().isEmpty() && footprint.id != query.footprintId)
            continue;
        if (query.technologyFilter && qint32(footprint.mount_technology) != query.technology)
            continue;
        const QString haystack =
            joined({footprint.display_name, footprint.package_name, footprint.id, footprint.version});
        if (matchesAllWords(haystack, query))
            results.append(footprint);
    }
    std::sort(results.begin(), results.end(), resultOrder<FootprintDefinition>);
    return results;
}

QStringList componentCategories(const QList<ComponentDefinition> &components) {
    QSet<QString> categories;
    for (const ComponentDefinition &definition : components) {
        const QString category = definition.category.trimmed();
        if (!category.isEmpty())
            categories.insert(category);
    }
    QStringList sorted(categories.cbegin(), categories.cend());
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        // Exact text decides between entries that differ only in case, so the box never reshuffles.
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return sorted;
}

} // namespace ComponentLibrary
