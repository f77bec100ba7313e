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
// The distinct trimmed, non-blank categories, sorted case-insensitively.
QStringList componentCategories(const QList<ComponentDefinition> &components);

// True for a blank filter, else when the field contains the trimmed filter, case-insensitively.
bool containsFilterText(const QString &field, const QString &filter);
// True when every white-space separated word of the query's text occurs in the haystack, case-insensitively.
bool matchesAllWords(const QString &haystack, const LibrarySearchQuery &query);

} // namespace ComponentLibrary
