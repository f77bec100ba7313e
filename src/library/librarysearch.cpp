/*
 * Filters and orders the components and footprints of a catalog for a search query. The search
 * functions split the query text into words once, walk the catalog in result order and copy each
 * definition that passes its match function. The match functions test the cheap field filters
 * first and the free text last, and every condition has to hold. Nothing here keeps state between
 * calls apart from one constant regular expression, so the results depend only on the arguments.
 */
#include "librarysearch.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace ComponentLibrary {

namespace {

// Orders by name without regard to case, then by version compared as text.
template <typename Definition> bool resultOrder(const Definition &a, const Definition &b) {
    const int byName = a.display_name.compare(b.display_name, Qt::CaseInsensitive);
    if (byName != 0)
        return byName < 0;
    return a.version < b.version;
}

// The positions of the list in result order; of two definitions equal in name and version the earlier first.
template <typename Definition> QList<qsizetype> resultOrderOf(const QList<Definition> &definitions) {
    QList<qsizetype> order(definitions.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Sorting positions instead of definitions avoids moving whole definitions around and lets
    // callers index the original list.
    std::stable_sort(order.begin(), order.end(), [&definitions](qsizetype a, qsizetype b) {
        return resultOrder(definitions.at(a), definitions.at(b));
    });
    return order;
}

QString joined(const QStringList &parts) {
    return parts.join(QLatin1Char(' '));
}

} // namespace

// A blank filter accepts every field. Otherwise the trimmed filter may occur anywhere in it, so "
// res " accepts "Resistors".
bool containsFilterText(const QString &field, const QString &filter) {
    const QString trimmed = filter.trimmed();
    return trimmed.isEmpty() || field.contains(trimmed, Qt::CaseInsensitive);
}

QStringList searchWords(const QString &text) {
    // Unicode white space too: words pasted from a data sheet are often split by a no-break space.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Skipping empty parts drops leading and trailing blanks, so a blank text gives no words: "
    // 10k  0603 " becomes "10k" and "0603".
    return text.split(whiteSpace, Qt::SkipEmptyParts);
}

bool matchesAllWords(const QString &haystack, const LibrarySearchQuery &query) {
    return containsAllWords(haystack, searchWords(query.text));
}

// The words may occur in any order and inside longer words. An empty list matches everything, as
// all_of is true for an empty range.
bool containsAllWords(const QString &haystack, const QStringList &words) {
    return std::all_of(words.cbegin(), words.cend(),
                       [&haystack](const QString &word) { return haystack.contains(word, Qt::CaseInsensitive); });
}

QList<qsizetype> componentResultOrder(const ComponentCatalog &catalog) {
    return resultOrderOf(catalog.components);
}

QList<qsizetype> footprintResultOrder(const ComponentCatalog &catalog) {
    return resultOrderOf(catalog.footprints);
}

// words must be the result of searchWords(query.text); the text itself is not read here, which
// spares splitting it for each definition.
bool componentMatches(const ComponentCatalog &catalog, const ComponentDefinition &definition,
                      const LibrarySearchQuery &query, const QStringList &words) {
    if (!containsFilterText(definition.category, query.category) ||
        !containsFilterText(definition.manufacturer, query.manufacturer) ||
        !containsFilterText(definition.version, query.version))
        return false;
    if (!query.footprintId.trimmed().isEmpty() && !definition.compatible_footprint_ids.contains(query.footprintId))
        return false;
    if (query.technologyFilter) {
        // One compatible footprint of the wanted technology is enough, but it must exist in the
        // catalog; an id without a footprint there does not count.
        const bool hasTechnology = std::any_of(catalog.footprints.cbegin(), catalog.footprints.cend(),
                                               [&](const FootprintDefinition &footprint) {
                                                   return qint32(footprint.mount_technology) == query.technology &&
                                                          definition.compatible_footprint_ids.contains(footprint.id);
                                               });
        if (!hasTechnology)
            return false;
    }
    if (words.isEmpty())
        return true;
    // The fields are joined with spaces and the words contain none, so a word cannot match across
    // the border of two fields. Different words may match in different fields.
    const QString haystack = joined({definition.display_name, definition.manufacturer, definition.part_number,
                                     definition.category, definition.description, definition.version,
                                     joined(definition.markings), joined(definition.compatible_footprint_ids)});
    return containsAllWords(haystack, words);
}

bool footprintMatches(const FootprintDefinition &footprint, const LibrarySearchQuery &query, const QStringList &words) {
    if (!containsFilterText(footprint.version, query.version))
        return false;
    if (!query.footprintId.trimmed().isEmpty() && footprint.id != query.footprintId)
        return false;
    if (query.technologyFilter && qint32(footprint.mount_technology) != query.technology)
        return false;
    if (words.isEmpty())
        return true;
    // The id is searchable here, so typing a footprint id finds it as well.
    return containsAllWords(joined({footprint.display_name, footprint.package_name, footprint.id, footprint.version}),
                            words);
}

QList<ComponentDefinition> searchComponents(const ComponentCatalog &catalog, const LibrarySearchQuery &query) {
    const QStringList words = searchWords(query.text);
    QList<ComponentDefinition> results;
    for (const qsizetype index : componentResultOrder(catalog)) {
        const ComponentDefinition &definition = catalog.components.at(index);
        if (componentMatches(catalog, definition, query, words))
            results.append(definition);
    }
    return results;
}

QList<FootprintDefinition> searchFootprints(const ComponentCatalog &catalog, const LibrarySearchQuery &query) {
    const QStringList words = searchWords(query.text);
    QList<FootprintDefinition> results;
    for (const qsizetype index : footprintResultOrder(catalog)) {
        const FootprintDefinition &footprint = catalog.footprints.at(index);
        if (footprintMatches(footprint, query, words))
            results.append(footprint);
    }
    return results;
}

// Collects the distinct trimmed categories and leaves out blank ones. "IC" and "ic" remain two
// entries.
QStringList componentCategories(const QList<ComponentDefinition> &components) {
    QSet<QString> categories;
    for (const ComponentDefinition &definition : components) {
        const QString category = definition.category.trimmed();
        if (!category.isEmpty())
            categories.insert(category);
    }
    // A QSet has no dependable order, so the list gets its order entirely from the sort below.
    QStringList sorted(categories.cbegin(), categories.cend());
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        // Exact text decides between entries that differ only in case, so the box never reshuffles.
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return sorted;
}

} // namespace ComponentLibrary
