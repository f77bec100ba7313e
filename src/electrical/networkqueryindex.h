#pragma once

#include "cadobjects.h"
#include "cadproject.h"
#include "componentrecords.h"
#include "connectionlistchange.h"
#include "electricalconnection.h"
#include "netnames.h"
#include "networks.h"
#include "objectref.h"
#include "vialink.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <memory>
#include <utility>
#include <vector>

namespace Electrical {

// The network queries of one project (networksOfObject, hasNetwork, objectsOfNetwork, netNamesOfNetwork,
// networkNetLabel and the number of connections of an object) answered from an index of its connection list instead
// of a scan of the whole list per question. Each query first brings the index up to the project it is given: when
// the connection list is another than the one indexed, the two are walked side by side in id order and only the
// records that differ are counted out and in; what the queries read besides (the VIAs of the asked layer, the
// placed components, copper areas and VIA links behind net names) is taken again only when its list changed. The
// lists are held as shared copies, never as pointers into the project. The answers are exactly those of the plain
// queries. Lives as long as the open project, on the GUI thread.
class NetworkQueryIndex {
public:
    NetworkQueryIndex();
    ~NetworkQueryIndex();
    NetworkQueryIndex(const NetworkQueryIndex &) = delete;
    NetworkQueryIndex &operator=(const NetworkQueryIndex &) = delete;

    // The records that name the object on either end (a record naming it on both counts once) and their sorted
    // distinct non-empty network ids; an empty object id is taken as it is, as the records name it.
    struct ObjectConnections {
        int records = 0;
        QStringList networks;
    };
    ObjectConnections connectionsOf(const CADProject &project, ObjectKind objectType, const QString &layerId,
                                    const QString &objectId);
    // The same for an object named as the connection records name it (connectionEndAt).
    ObjectConnections connectionsOf(const CADProject &project, const ObjectRef &end);
    QStringList networksOfObject(const CADProject &project, ObjectKind objectType, const QString &layerId,
                                 const QString &objectId);
    bool hasNetwork(const CADProject &project, const QString &networkId);
    NetworkObjects objectsOfNetwork(const CADProject &project, const QString &networkId, const ProjectImage &layer);
    QStringList netNamesOfNetwork(const CADProject &project, const QString &networkId);
    QString networkNetLabel(const CADProject &project, const QString &networkId);

    // Forgets everything: the next query indexes the whole list again.
    void clear();
    // Where the changes of the list are told: a change from the list indexed to the project's is then followed
    // from what it took out, put in and renamed, without a walk over the lists.
    void followChangesOf(std::shared_ptr<const ConnectionChangeLog> changes) { m_changes = std::move(changes); }

    struct EndKey {
        ObjectKind type = ObjectKind::Trace;
        QString layerId;
        QString objectId;
    };

private:
    // Every object the records name is held once, as a number (its end): the tables of the networks and of the
    // objects are arrays indexed by it, so that moving a record from one network to another costs one look-up of
    // each of its ends by text and then a few steps in small arrays.
    struct Network {
        QString id; // empty while the slot is free
        int records = 0;
        std::vector<int> ends; // the objects its records name, each once
    };
    // The times the object is named by the records of one network, and where it stands in that network's ends.
    struct Counted {
        int network = -1;
        int named = 0;
        int at = -1;
    };
    struct ObjectEntry {
        int records = 0;
        QVarLengthArray<Counted, 2> networks;
    };
    // The numbers of a record's two ends.
    struct RecordEnds {
        int first = -1;
        int second = -1;
    };
    // Records of the new list whose network id alone changed from one id to the other, by their ends.
    struct Moves {
        QString from;
        QString to;
        std::vector<RecordEnds> records;
    };
    // The moves of one follow, found by the storage of the two ids (records of one network share the text of its
    // id, so that gathering them reads no text), else by the texts.
    class MoveGather {
    public:
        Moves &of(const QString &from, const QString &to);
        std::vector<Moves> &moves() { return m_moves; }

    private:
        std::vector<Moves> m_moves;
        QHash<std::pair<const void *, const void *>, int> m_byStorage;
        QHash<std::pair<QString, QString>, int> m_byIds;
    };

    void follow(const CADProject &project);
    bool followChange(const ConnectionListChange &change);
    void followByWalk(const QList<ElectricalConnection> &connections);
    void applyAllMoves(std::vector<Moves> &moves);
    void countAll();
    RecordEnds endsOf(const ElectricalConnection &record);
    int networkOf(const QString &networkId, int delta);
    RecordEnds countRecord(const ElectricalConnection &record, int delta);
    void countRecord(const RecordEnds &ends, const QString &networkId, int delta);
    void recount(const RecordEnds &ends, const QString &from, const QString &to);
    size_t endHash(ObjectKind type, const QString &layerId, const QString &objectId) const;
    // The slot of the table that holds the end, or the free slot where it would go.
    size_t slotOf(size_t hash, ObjectKind type, const QString &layerId, const QString &objectId) const;
    int endOf(ObjectKind type, const QString &layerId, const QString &objectId) const;
    int endOf(const ObjectRef &end) const { return endOf(end.kind, end.layerId, end.objectId); }
    int addEnd(const ObjectRef &end);
    void resizeEndTable(size_t wanted);
    void releaseEnd(int end);
    int addNetwork(const QString &id);
    void releaseNetwork(int network);
    void countEnd(int end, int network, int records, int named);
    void moveEnd(int end, int from, int to, int named);
    void dropFromNetwork(int end, qsizetype counted);
    void mergeNetwork(int into, int gone);
    void followVias(const ProjectImage &layer);
    void countVia(const CADVia &via, int delta);
    void applyMoves(const Moves &moves);
    const ObjectEntry *objectEntry(const CADProject &project, ObjectKind type, const QString &layerId,
                                   const QString &objectId);
    const Network *network(const CADProject &project, const QString &networkId);
    const NetNameLookups &netNames(const CADProject &project);

    bool m_indexed = false;
    std::shared_ptr<const ConnectionChangeLog> m_changes;
    QList<ElectricalConnection> m_connections;
    // The ends of each record of the list, in its order: a change is followed from the places of the records it
    // took out, put in and renamed, without looking their ends up by their texts.
    std::vector<RecordEnds> m_recordEnds;
    std::vector<RecordEnds> m_spareRecordEnds; // the array of the list before, written over by the next follow
    // The objects named, by number; a free number holds an empty key.
    struct End {
        EndKey key;
        size_t hash = 0;
        ObjectEntry object;
    };
    std::vector<End> m_ends;
    std::vector<int> m_freeEnds;
    // The numbers by the ends' hashes, an open table at most half full: a look-up reads the texts of the one end
    // whose hash it meets, not those of other ids in its way.
    struct EndSlot {
        size_t hash = 0;
        int end = -1;
    };
    std::vector<EndSlot> m_endTable;
    size_t m_endsHeld = 0;
    std::vector<Network> m_networkSlots;
    std::vector<int> m_freeNetworks;
    QHash<QString, int> m_networkById; // the networks that hold records

    // The VIAs of the layer asked last, by id and by link id.
    QString m_viaLayerId;
    QList<CADVia> m_vias;
    bool m_viasIndexed = false;
    QHash<QString, int> m_viaIds; // VIAs of the layer with the id
    QHash<QString, QStringList> m_viasByLink;

    // What the net names were gathered from.
    bool m_namesGathered = false;
    QList<ComponentLibrary::ComponentInstance> m_instances;
    QList<ViaLinking::Link> m_links;
    QStringList m_areaLayerIds;
    QList<QList<CopperArea>> m_areas;
    NetNameLookups m_names;
};

} // namespace Electrical
