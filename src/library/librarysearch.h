#pragma once

#include "componentcatalog.h"

#include <QList>
#include <QString>
#include <QStringList>

// The searches behind the library dock's result lists, with their one fixed result order: display name
// case-insensitively, then version by code units.
namespace ComponentLibrary {

struct LibrarySearchQuery {
    QString text;         // free search words
    QString category;     // components only
    QString manufacturer; // components only
    QString version;
    QString footprintId;
    bool technologyFilter = false;
    qint32 technology = 0; // a MountTechnology value
};

QList<ComponentDefinition> searchComponents(const ComponentCatalog &catalog, const LibrarySearchQuery &query);
QList<FootprintDefinition> searchFootprints(const ComponentCatalog &catalog, const LibrarySearchQuery &query);

// The same searches in two steps, for a caller that searches one catalog often: the catalog's positions in
// result order (computed once per catalog), then the test of one definition against a query and its words.
QList<qsizetype> componentResultOrder(const ComponentCatalog &catalog);
QList<qsizetype> footprintResultOrder(const ComponentCatalog &catalog);
bool componentMatches(const ComponentCatalog &catalog, const ComponentDefinition &definition,
                      const LibrarySearchQuery &query, const QStringList &words);
bool footprintMatches(const FootprintDefinition &footprint, const LibrarySearchQuery &query, const QStringList &words);
// The distinct trimmed, non-blank categories, sorted case-insensitively.
QStringList componentCategories(const QList<ComponentDefinition> &components);

// True for a blank filter, else when the field contains the trimmed filter, case-insensitively.
bool containsFilterText(const QString &field, const QString &filter);
// True when every white-space separated word of the query's text occurs in the haystack, case-insensitively.
bool matchesAllWords(const QString &haystack, const LibrarySearchQuery &query);
// The words of a search text, split at runs of (Unicode) white space.
QStringList searchWords(const QString &text);
// True when every word occurs in the haystack, case-insensitively.
bool containsAllWords(const QString &haystack, const QStringList &words);

} // namespace ComponentLibrary
