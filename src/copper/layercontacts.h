#pragma once

#include "coppercontacts.h"
#include "polygonregion.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTransform>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class UniformGrid;

// The contacts of one CAD copper layer as the copper rules fills of its areas read them: exactly those of
// collectCopperContacts, in its order and with its first problem, each with its copper flattened, and how the
// touching ones carry their confirmed nets (the union-find of analyseLayerContacts). Collected again after an
// edit from the collection before, only the contacts whose objects (or MASTER VIAs, or links) changed are made
// anew; the others are the very entries they were. Immutable once made; the fills of the layer's areas and every
// copy of them share it, from any thread.
class LayerContacts {
public:
    class Entry {
    public:
        // Where a contact's copper is made from again: the trace or pad it is the copper of, in its layer's frame.
        class Source {
        public:
            virtual ~Source() = default;
            // Exactly the copper path the contact was made with.
            virtual QPainterPath copperPath() const = 0;
        };

        // A contact made without its label (ContactLabel::LeftOut), which label() makes from its key: a trace's or a
        // VIA's.
        enum class LabelOfKey : quint8 { None, Trace, Via };

        // Its copper flattened now.
        explicit Entry(CopperContact madeContact, LabelOfKey labelOfKey = LabelOfKey::None);
        // Its copper flattened when first asked, from the source.
        Entry(CopperContact madeContact, std::shared_ptr<const Source> source,
              LabelOfKey labelOfKey = LabelOfKey::None);
        Entry(const Entry &) = delete;
        Entry &operator=(const Entry &) = delete;

        // The contact's copper flattened: made on the first call where the entry was made without it, from any
        // thread; exactly what flattening the contact's copper path gives.
        const CopperGeometry::Region &copper() const;
        // The contact's label (made from its key where it was left out).
        QString label() const;

        // Its copper path left out (copper() is its flattened form), and its label where label() makes it.
        CopperContact contact;
        quint64 serial = 0; // unique for the run: an entry made anew has a new one

    private:
        LabelOfKey m_labelOfKey = LabelOfKey::None;
        // A board's thousands of traces and pads are collected ahead for layers no plane may ever read: their copper,
        // the larger part of an entry, is made when a fill (or the touching of nets) first reads it.
        mutable std::once_flag m_copperMade;
        mutable std::shared_ptr<const Source> m_source; // null once the copper is made
        mutable CopperGeometry::Region m_copper;
    };

    static std::shared_ptr<const LayerContacts> collect(const ProjectImage &layer, const QList<ProjectImage> &layers,
                                                        const QList<ViaLinking::Link> &viaLinks,
                                                        const QList<ComponentLibrary::ComponentInstance> *instances,
                                                        const std::shared_ptr<const LayerContacts> &previous);

    // Whether a collection from these inputs would read exactly what this one read (the same lists, frames and
    // layers): then this one is it.
    bool readsTheSame(const ProjectImage &layer, const QList<ProjectImage> &layers,
                      const QList<ViaLinking::Link> &viaLinks,
                      const QList<ComponentLibrary::ComponentInstance> *instances) const;

    const QString &error() const { return m_error; }
    const QList<std::shared_ptr<const Entry>> &entries() const { return m_entries; }
    quint64 serial() const { return m_serial; }

    // Positions (ascending) of the contacts whose bounds meet the box.
    QList<int> near(const QRectF &box) const;
    // The positions (ascending) of the contacts with the key.
    QList<int> indicesOfKey(const QString &key) const;
    // indicesOfKey of each of the keys (a key no contact carries has none): a few keys are looked for along the
    // contacts, which costs less than the map of every contact's key that indicesOfKey makes on its first call.
    QHash<QString, QList<int>> indicesOfKeys(const QSet<QString> &keys) const;
    // Whether some contact carries a confirmed net (else no two touching contacts carry one between them).
    bool carriesNets() const { return m_carriesNets; }
    // The largest radius and passage clearance of the contacts (how far a contact's cut-out reaches past its box).
    double largestReach() const { return m_largestReach; }

    // The collection this one was made from (its serial; 0 when made from nothing) and what differs from it: the
    // bounds and keys of the contacts that came, went or were made anew.
    quint64 madeFrom() const { return m_madeFrom; }
    const QList<QRectF> &changedBounds() const { return m_changedBounds; }
    const QStringList &changedKeys() const { return m_changedKeys; }
    // Whether the contacts taken over from the collection this one was made from stand in the order they stood there.
    bool keepsOrder() const { return m_keepsOrder; }
    // The positions (ascending) of the contacts made anew, not taken over from the collection this one was made from.
    const QList<int> &madeAnew() const { return m_madeAnew; }
    // The position of the contact whose entry has the serial: -1 when none has it, kRepeatedSerial when several do.
    static constexpr int kRepeatedSerial = -2;
    int positionOf(quint64 entrySerial) const;
    // The position now of the contact that stood at `basePosition` in the collection this one was made from: -1 when
    // it went, or when the kept contacts do not keep their order (then positionOf answers).
    int positionFromBase(int basePosition) const;
    bool followsBase() const { return m_followsBase; }
    // Whether some contact carries the key.
    bool hasKey(const QString &key) const;

    // Of the union-find of touching contacts: per contact the net and conflict of its root and its root, and the
    // conflicts in the order the plain pairwise loop meets them. Empty nets and no conflicts when no contact carries
    // a net.
    const QString &rootNet(int i) const;
    bool rootConflict(int i) const;
    int root(int i) const;
    struct Conflict {
        int root = -1;
        QString message;
    };
    const QList<Conflict> &conflicts() const { return m_conflicts; }

private:
    // A set of ids made from the set of an earlier collection: that set, shared and never written, with the few ids
    // that joined or left since (a board's thousands of ids are then neither copied nor hashed again by an edit).
    class FollowedIds {
    public:
        bool contains(const QString &id) const {
            if (!m_joined.isEmpty() && m_joined.contains(id))
                return true;
            if (!m_left.isEmpty() && m_left.contains(id))
                return false;
            return m_whole.contains(id);
        }
        void insert(const QString &id) {
            if (m_left.remove(id) || m_whole.contains(id))
                return;
            m_joined.insert(id);
        }
        void remove(const QString &id) {
            if (!m_joined.remove(id) && m_whole.contains(id))
                m_left.insert(id);
        }
        qsizetype size() const { return m_whole.size() + m_joined.size() - m_left.size(); }
        // Past a few ids that joined or left, they are taken into the set itself.
        void settle();

    private:
        QSet<QString> m_whole;
        QSet<QString> m_joined; // none of them in m_whole
        QSet<QString> m_left;   // all of them in m_whole
    };

    struct OtherLayer {
        QString id;
        bool copper = false;
        QString group;
        QTransform synchronization;
        QList<CADVia> vias;
    };

    struct Frame;
    class TraceCopper;
    class FootprintPadCopper;

    void analyse();
    void index();

    QString m_error;
    quint64 m_serial = 0;
    quint64 m_madeFrom = 0;
    QList<QRectF> m_changedBounds;
    QStringList m_changedKeys;
    QList<int> m_madeAnew;
    bool m_keepsOrder = true;
    // The last collection without a problem, from which the next one is made (this one when it had none).
    std::shared_ptr<const LayerContacts> m_base;

    // What it read.
    QString m_layerId;
    QString m_kind;
    QString m_manufacturingType;
    QString m_group;
    double m_millimetersPerPixel = 0.0;
    QTransform m_toMillimeters;
    QTransform m_calibration;
    QTransform m_synchronization;
    QList<CADTrace> m_traces;
    QList<CADPad> m_pads;
    QList<CADVia> m_vias;
    QList<ViaLinking::Link> m_links;
    bool m_hasInstances = false;
    QList<ComponentLibrary::ComponentInstance> m_instances;
    QList<OtherLayer> m_others;           // every layer of the list, in order
    std::shared_ptr<const Frame> m_frame; // the layer's frame, which the entries made here make their copper in
    FollowedIds m_physical;               // the physical VIAs of the board
    QSet<QString> m_covered;              // layer id U+001F VIA id of the VIAs linked here without a through stack

    // Per source object, its contacts (null where it has none).
    QList<std::shared_ptr<const Entry>> m_linkEntries;            // per link
    QList<bool> m_linkPhysical;                                   // the link is a physical VIA of this layer's group
    QList<qsizetype> m_linkMaster;                                // per physical link, its MASTER VIA's position
    qsizetype m_physicalLinks = 0;                                // links counted in m_physical (ids may repeat)
    QList<int> m_masterLayers;                                    // the MASTER layers of the physical links, ascending
    QList<std::shared_ptr<const Entry>> m_viaEntries;             // per VIA of the layer
    QList<bool> m_viaPhysical;                                    // the VIA belongs to a physical VIA
    QList<std::shared_ptr<const Entry>> m_traceEntries;           // per trace
    QList<std::shared_ptr<const Entry>> m_padEntries;             // per pad
    QList<QList<std::shared_ptr<const Entry>>> m_instanceEntries; // per placed component

    QList<std::shared_ptr<const Entry>> m_entries; // in collectCopperContacts order
    bool m_carriesNets = false;
    qsizetype m_netCount = 0; // contacts that carry a confirmed net
    double m_largestReach = 0.0;
    bool m_indexed = false; // collected without a problem: near() answers
    mutable std::once_flag m_gridMade;
    mutable std::shared_ptr<const UniformGrid> m_grid;
    mutable std::once_flag m_keysMade;
    mutable std::atomic_bool m_keysReady{false};
    mutable QHash<QString, QList<int>> m_keys;
    // Entry serial -> position, open addressing (a serial is never 0): made once, read from any thread.
    struct Slot {
        quint64 serial = 0;
        int position = -1;
    };
    mutable std::once_flag m_positionsMade;
    mutable std::vector<Slot> m_positions;
    mutable std::atomic_bool m_positionsReady{false};
    mutable bool m_positionsRepeat = false; // some serial is held by several entries
    mutable qsizetype m_tombstones = 0;     // slots of entries gone (their serial kept, no position)
    // Followed from the base's table where the base had made it and kept its order: that table (a copy of its slots),
    // the base's count, and the base's positions of the entries gone, ascending.
    mutable std::shared_ptr<const LayerContacts> m_positionsFrom;
    std::vector<int> m_goneAt;
    bool m_followsBase = false; // made from a base whose kept entries keep their order: m_goneAt is known

    QList<QString> m_rootNet;
    QList<bool> m_rootConflict;
    QList<int> m_root;
    QList<Conflict> m_conflicts;
};
