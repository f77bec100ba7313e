#pragma once

#include "cadobjects.h"
#include "vialink.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

class CADProject;

// The VIA link upkeep after an edit of a CAD layer: removeOrphanAutomaticBottomVias, then prunePendingMasterVias,
// then the project's links replaced by rebuildViaLinkIndex where that changes them; with exactly their result, at
// the cost of what changed since the last run. The upkeep keeps, per layer, the VIA list it saw last (a shared copy)
// with the ids it holds and the counts of its automatic Bottom VIAs and of the VIAs the index would form legacy
// links of; per link of the list it saw last, whether its MASTER VIA and its members are there. A changed VIA list is
// walked beside the one seen before (VIAs copied from one list share their texts, so most are passed at once), and
// only the VIAs that came or went are counted and followed to the links that name them. The links that came, went or
// changed in the list seen before (a through VIA placed, moved or deleted) are followed too, also when a changed link
// was put at the end of the list (the inner contact of a through VIA deleted). Whatever the counts cannot answer
// (automatic Bottom VIAs of an orphaned link, VIAs that form legacy links) is left to the plain functions. Layer lists
// with a repeated id, any change of the layers themselves, and link lists with a repeated id or many changed links
// start the counts again. Lives as long as the open project, on the GUI thread.
class ViaLinkUpkeep {
public:
    struct Outcome {
        int removedVias = 0;   // what removeOrphanAutomaticBottomVias removed
        bool relinked = false; // the project's links were replaced
    };
    // Runs the upkeep on the project; `waiting` is replaced by the pruned set.
    Outcome run(CADProject &project, QSet<QString> &waiting);
    // Forgets everything: the next run counts the whole project again.
    void clear();

private:
    struct LayerCounts {
        QString id;
        QString kind;
        QString group; // trimmed
        QList<CADVia> vias;
        QHash<QString, int> ids;
        int automatic = 0;
    };
    using Key = std::pair<QString, QString>; // layer id, VIA id

    bool sameLayers(const CADProject &project) const;
    void start(const CADProject &project);
    struct LinkSteps;
    bool walkLinks(const QList<ViaLinking::Link> &now, LinkSteps &steps) const;
    bool followLinks(const QList<ViaLinking::Link> &now);
    int addLink(const ViaLinking::Link &link);
    void removeLink(int slot);
    void countLinkKind(const ViaLinking::Link &link, int delta);
    void follow(const CADProject &project);
    void countVia(LayerCounts &layer, const CADVia &via, int delta, bool followLinks);
    void presenceChanged(const QString &layerId, const QString &viaId, bool present);
    bool present(const QString &layerId, const QString &viaId) const;
    QString linkKey(const LayerCounts &layer, const CADVia &via) const;

    bool m_valid = false;
    std::vector<LayerCounts> m_layers;
    QHash<QString, int> m_layerById;
    QList<ViaLinking::Link> m_links;
    QSet<QString> m_throughKeys;
    QHash<QString, int> m_viasByKey; // VIAs of each group and link id, through or not
    int m_loose = 0;                 // VIAs the index would form legacy links of
    int m_legacyLinks = 0;
    // Each link of the list seen last has a slot (m_slots, in list order), which it keeps while it stays unchanged
    // in the list; what is kept per link is kept per slot.
    QList<int> m_slots;
    std::vector<ViaLinking::Link> m_slotLinks;
    QHash<Key, QList<int>> m_linksByMaster; // slots
    QHash<Key, QList<int>> m_linksByMember; // a link as often as it names the VIA
    std::vector<bool> m_masterAbsent;
    std::vector<int> m_absentMembers;
    int m_orphans = 0;
    QSet<int> m_incomplete; // slots
};
