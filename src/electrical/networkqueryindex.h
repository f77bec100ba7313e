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
        bool operator==(const EndKey &other) const;
    };

private:
    // The records of one network id and their ends. A network whose every record took another id in one change
    // is renamed, or merged into the network of that id; the objects that counted it find it through `parent`.
    struct Network {
        QString id;      // empty once it has no records or was merged
        int parent = -1; // the network it was merged into
        int records = 0;
        QHash<EndKey, int> ends;
    };
    struct ObjectEntry {
        int records = 0;
        QVarLengthArray<std::pair<int, int>, 2> networks; // network (index in m_networkSlots), records of it
    };
    // Records of the new list whose network id alone changed, by the two ids.
    struct Moves {
        int count = 0;
        QList<const ElectricalConnection *> records;
    };

    void follow(const CADProject &project);
    void followChange(const ConnectionListChange &change);
    void followByWalk(const QList<ElectricalConnection> &connections);
    struct MoveKey {
        const std::pair<QString, QString> *ids; // network id before, after
        Moves *moves;
    };
    static std::vector<MoveKey> moveOrder(QHash<std::pair<QString, QString>, Moves> &moves);
    void applyAllMoves(QHash<std::pair<QString, QString>, Moves> &moves);
    void countAll();
    void countRecord(const ElectricalConnection &record, int delta);
    void countRecord(const ElectricalConnection &record, const QString &networkId, int delta);
    void countObject(const EndKey &key, int network, int delta);
    void moveObject(const EndKey &key, int from, int to, int records);
    void followVias(const ProjectImage &layer);
    void countVia(const CADVia &via, int delta);
    void applyMoves(const QString &from, const QString &to, const Moves &moves);
    int rootOf(int network);
    const ObjectEntry *objectEntry(const CADProject &project, ObjectKind type, const QString &layerId,
                                   const QString &objectId);
    const Network *network(const CADProject &project, const QString &networkId);
    const NetNameLookups &netNames(const CADProject &project);

    bool m_indexed = false;
    std::shared_ptr<const ConnectionChangeLog> m_changes;
    QList<ElectricalConnection> m_connections;
    QHash<EndKey, ObjectEntry> m_objects;
    std::vector<Network> m_networkSlots;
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

size_t qHash(const NetworkQueryIndex::EndKey &key, size_t seed = 0);

} // namespace Electrical
