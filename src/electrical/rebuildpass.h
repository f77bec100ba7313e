#pragma once

#include "cadproject.h"
#include "connectionreplacement.h"
#include "electricalconnection.h"
#include "layerislands.h"
#include "networks.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

// What the detectors of one rebuild share.
namespace Electrical {

// The connection list carried from detector to detector within one rebuild. Each detector's records replace
// those of its kinds exactly as in the project's list, with the same network count and changed flag, but the
// networks are named once, when the rebuild ends: no detector reads the list, and every detector would rename
// them all.
class RebuildConnections {
public:
    explicit RebuildConnections(const QList<ElectricalConnection> &stored);

    ConnectionReplacement replace(const QList<ConnectionKind> &kinds, const QList<ElectricalConnection> &found);
    // The final list with every network id assigned, sorted by id.
    QList<ElectricalConnection> finish();

private:
    // The records added since m_list was last put together, merged into it in id order when it is read.
    void mergePending();
    void listChanged();

    QList<ElectricalConnection> m_list;
    QSet<ConnectionKind> m_listKinds;             // the kinds m_list holds
    QList<QList<ElectricalConnection>> m_pending; // each in id order, none of a kind m_list or another holds
    QSet<ConnectionKind> m_pendingKinds;
    bool m_first = true;
    bool m_sorted = false;       // m_list is in id order
    bool m_namesCurrent = false; // m_list's network ids are those assignNetworks gives it
    int m_networks = 0;          // the networks of m_list's records
    // m_list's records when m_counted; a detector that only adds records adds them to it.
    NetworkCounter m_counter;
    bool m_counted = false;
};

struct RebuildPass {
    explicit RebuildPass(const QList<ElectricalConnection> &stored) : connections(stored) {}

    CopperIslandCache islands; // each area split once for both area detectors
    RebuildConnections connections;
};

// A detector's last step: its records replace those of its kinds, in the pass when one is given, else in the
// project's list.
ConnectionReplacement replaceFoundConnections(CADProject &project, RebuildPass *pass,
                                              const QList<ConnectionKind> &kinds,
                                              const QList<ElectricalConnection> &found);

// The end of a detector that counts its records: they are sorted by id and replace those of its kinds; `stats`
// gets their count, the network count and the changed flag.
template <typename Stats>
void storeDetectedConnections(CADProject &project, RebuildPass *pass, const QList<ConnectionKind> &kinds,
                              ConnectionCollector &found, Stats &stats) {
    found.sortById();
    stats.connections = qint32(found.size());
    const ConnectionReplacement replaced = replaceFoundConnections(project, pass, kinds, found.records());
    stats.networks = replaced.networks;
    stats.changed = replaced.changed;
}

// Trace ends that touch two or more objects of one kind at once (the counts are per terminal).
inline qint32 ambiguousTerminals(const QMap<QString, int> &objectsAtTerminal) {
    qint32 ambiguous = 0;
    for (const int count : objectsAtTerminal) {
        if (count >= 2)
            ++ambiguous;
    }
    return ambiguous;
}

} // namespace Electrical
