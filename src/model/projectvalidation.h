#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

// Whether a parsed project document may be accepted. Every check reports only the first problem, as one
// English sentence, into an optional error text that it clears first; nothing else is changed.

// One reference from a photo or layer record to another record: its name ("layers[2].source_image_id") and
// the id it names.
struct ProjectRecordReference {
    QString name;
    QString targetId;
};

// The whole document: format version and version gates, the shape of every record array, identities and
// every reference between records.
bool validateProjectDocument(const QJsonObject &root, QString *error = nullptr);

// True when the key is absent or holds an array.
bool requireArrayField(const QJsonObject &object, const QString &key, QString *error = nullptr);

// The entries of "images" or "layers" (arrayKey): each id joins *recordIds, each non-empty reference field
// joins *references.
bool validateImageRecordArray(const QJsonArray &records, const QString &arrayKey, QSet<QString> *recordIds,
                              QList<ProjectRecordReference> *references, QString *error = nullptr);

// "START", "END", or "SEGMENT:" and a segment index below segmentCount.
bool isValidTraceTerminal(const QString &terminal, int segmentCount);

// The object id is in the layer's set, or is "<id>_island_<n>" for an id in the set and a canonical decimal n.
bool isKnownOrIslandId(const QHash<QString, QSet<QString>> &idsByLayer, const QString &layerId,
                       const QString &objectId);
