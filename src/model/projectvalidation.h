#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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

// The object lists of a photo or layer record that a document's head may leave out ("traces", "vias", ...).
const QStringList &recordObjectListKeys();

// validateProjectDocument for a document met record by record, so that a writer never holds all of its records
// at once: the head is the document in which the records of "images" and "layers" may lack their object lists,
// and each record is then examined whole. The verdict and the problem reported are those of
// validateProjectDocument on the whole document.
class ProjectDocumentCheck {
public:
    explicit ProjectDocumentCheck(const QJsonObject &head);
    ~ProjectDocumentCheck();
    ProjectDocumentCheck(const ProjectDocumentCheck &) = delete;
    ProjectDocumentCheck &operator=(const ProjectDocumentCheck &) = delete;

    // False when the document is refused before its records are looked at (finish says why).
    bool readsRecords() const;
    // The parts a record is examined in: each may be examined on its own thread, and so may other records.
    static int recordParts(bool layer);
    // One part of record `index` of "layers" (layer) or "images", given whole; every part of every object record of
    // the head must be examined once before finish.
    void examineRecordPart(bool layer, qsizetype index, int part, const QJsonObject &record);
    // Every part of one record, side by side.
    void examineRecord(bool layer, qsizetype index, const QJsonObject &record);
    // The lists of a record that may be given apart from it, in runs ("pads", "traces", "vias").
    static const QStringList &runListKeys();
    // A run of one of those lists of record `index`, its elements from `first` on, where the record given to
    // examineRecord (`record` again, or the same without any of its lists) held the list empty. The runs of a list
    // come in order, one at a time, once examineRecord of their record is done. The verdict is that of the record
    // examined with its lists whole.
    void examineRecordRun(bool layer, qsizetype index, const QJsonObject &record, const QString &key, qsizetype first,
                          const QList<QJsonObject> &run);
    // The same in two steps: the run looked at on its own (runs of any lists and records side by side, from several
    // threads at once), then what that found taken in the order examineRecordRun would be called in.
    struct RunFindings;
    std::shared_ptr<RunFindings> examineRunAlone(bool layer, qsizetype index, const QJsonObject &record,
                                                 const QString &key, qsizetype first,
                                                 const QList<QJsonObject> &run) const;
    void takeRun(bool layer, qsizetype index, const QJsonObject &record, const QString &key, const RunFindings &found);
    // The ids (link false) and inter-layer link ids (link true) a run keeps of its elements, replaced by `own(k, link)`
    // for element k where that is the same text: the caller's texts the elements were made from, shared with the caller
    // rather than held as copies of their own until the check is done.
    static void shareRunTexts(RunFindings &found, const std::function<const QString &(qsizetype, bool)> &own);
    // The elements of "electrical_connections" or "via_links", which the head holds empty, made again one by one (from
    // several threads at once) when they are checked.
    void takeListFrom(const QString &key, qsizetype count, const std::function<QJsonValue(qsizetype)> &element);
    // The elements of "electrical_connections" as their texts, in the order of projectConnectionKeys(): the same check
    // as for the objects those texts make, without making them.
    void takeConnectionTextsFrom(qsizetype count, const std::function<void(qsizetype, QString *)> &texts);
    // The first problem.
    bool finish(QString *error = nullptr);

private:
    friend bool validateProjectDocument(const QJsonObject &root, QString *error);
    // The checks up to the contents of the layers (which need only the records' own parts examined).
    bool passesBeforeLayerContents(QString *error);
    struct State;
    std::unique_ptr<State> m;
};

// The keys of an element of "electrical_connections", in the order its texts are given in.
const QStringList &projectConnectionKeys();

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
