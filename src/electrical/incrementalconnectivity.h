#pragma once

#include "cadproject.h"
#include "connectionlistchange.h"
#include "detector.h"
#include "electricalconnection.h"
#include "electricalrebuild.h"
#include "layerislands.h"
#include "listchange.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include "layercontactsahead.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// Keeps the connection list of one open project current after edits at the cost of what each edit touched.
//
// After a full rebuild the engine takes the project as its reference. A commit that changed CAD layers marks
// them dirty; an update then compares only those layers' object lists (and, as a safeguard, any list that is no
// longer the one the reference holds) with the reference, object by object, which gives the objects the edit
// touched. Only pairs with a touched object are searched again, by the detectors' own scans, over the touched
// objects and the objects whose boxes come near them; only the networks the changed contacts belong to are
// named again. The result (records, network ids, statistics) is exactly what a full rebuild of the edited
// project gives.
//
// An edit that a contact search alone cannot follow is left to a full rebuild: anything that changes a copper
// fill (a layer holding a GND plane or a copper void, an NPTH hole on a board with planes), the layers
// themselves, the VIA links or the placed components, a layer with a directional calibration, ids that are
// empty or repeated, a VIA that becomes or stops being common to several layers, or more touched objects than
// one interactive edit makes.
namespace Electrical {

class IncrementalConnectivity {
public:
    enum class Outcome {
        Updated,          // the project's connections follow the edit; `stats` says what a full rebuild says
        NeedsFullRebuild, // nothing was changed; the edit needs a full rebuild (after which adopt() is called)
        Deferred,         // nothing was changed and the reference stands: the edit needs more than the budget
                          // (the planes' refill); an update without a budget, on a copy on a worker, follows it
    };

    // The most objects one update takes; beyond that a full rebuild on the thread pool is the faster way.
    static constexpr int kMaximumTouchedObjects = 256;

    // Takes the project as the reference: its connection list must be the one a full rebuild gave for its
    // current geometry (right after rebuildAll, or after a background rebuild was published).
    void adopt(const CADProject &project);
    // The reference prepared beside a background rebuild: `prepare` runs on the worker right after rebuildAll of
    // its copy (it may run on any thread); `adoptPrepared` then takes it on the GUI thread for the open project
    // once the copy's results were published into it (their equal input fingerprints make the two projects'
    // geometry equal), instead of adopting the whole board there. False when no prepared reference belongs to
    // the open project's connection list.
    std::function<void(const CADProject &rebuiltCopy)> preparer() const;
    bool adoptPrepared(const CADProject &project);
    // After an update of a copy (on the worker) whose results were published into the open project: the project's
    // area lists, which now hold the copy's fills, are those the reference reads from, so that an untouched list is
    // recognised as such. Layers whose areas do not hold the same fills keep what they were.
    void takePublishedLists(const CADProject &project);

    // Forgets the reference; the next update asks for a full rebuild.
    void invalidate();
    bool hasReference() const { return m_valid; }

    // The commit of an edit marks the layers it changed.
    void markLayerDirty(const QString &layerId) { m_dirtyLayers.insert(layerId); }
    const QSet<QString> &dirtyLayers() const { return m_dirtyLayers; }

    // Brings the project's connections, and the copper fills of its planes, up to date with everything that
    // changed since the reference: the planes are refilled at the cost of the edit (fillCopperAreas from their
    // last fills), then contacts are found again for the touched objects and where a plane's copper changed.
    // With a budget (milliseconds, >= 0) an edit that needs the refill is deferred at once, and an update whose
    // search takes longer gives up before it changes anything (Deferred); once it has begun to change the graph it
    // finishes.
    Outcome update(CADProject &project, RebuildStats *stats = nullptr, double budgetMs = -1.0);

    // Whether the project holds an edit since the reference that the planes' refill must follow (an edit on a
    // layer with a plane or a copper void, a VIA on a board with planes, a VIA link). Cheap.
    bool planeWorkPending(const CADProject &project) const;

    // The statistics of the reference, as the last full rebuild or update gave them.
    const RebuildStats &stats() const { return m_stats; }

    // Where the views find what each update did to the connection list (also after an update on a worker's copy
    // whose result was published); the same log for the engine's whole life.
    std::shared_ptr<const ConnectionChangeLog> changes() const { return m_changes; }
    // Tells the views of a change made elsewhere (a whole rebuild published into the open project).
    void tellListChange(std::shared_ptr<const ConnectionListChange> change) { m_changes->record(std::move(change)); }

    // Begins at once the spare copy of the record list that the last update asked for (see prepareSpareList),
    // for a caller that has just shared the list with others, so that the next edit finds it made.
    void beginSpareList();

private:
    struct FootprintPadBox {
        int instance = 0; // in the reference's component list
        int pad = 0;      // in the instance's footprint
        QRectF box;       // layer pixels, grown by the contact tolerance
    };
    struct NearBoxes {
        QList<QRectF> traces;
        QList<QRectF> pads;
        QList<QRectF> vias;
    };
    struct LayerState {
        QString id;
        QString kind;
        double millimetersPerPixel = 0.0;
        QTransform calibration;
        bool synchronized = false;
        QString group;
        QList<CADTrace> traces;
        QList<CADPad> pads;
        QList<CADVia> vias;
        // The areas as the reference reads them, taken over from the state before where an area is the same. Their
        // painter paths may be the project's: their bounds were made before the reference took them, so that the
        // worker reading them and the window painting the project's write nothing the other reads.
        QList<CopperArea> areas;
        // The list they were copied from, only to tell by its identity that the project still holds it.
        QList<CopperArea> areasRead;
        // The fills the project's areas had when this state was taken (before the refill of the update that took
        // it): a project whose area still has that one has not taken the reference's fill since.
        QList<std::shared_ptr<const CopperFillCache>> fillsReadFrom;
        QList<MechanicalHole> holes; // every plane of the board keeps its clearance around them
        bool planeOrVoid = false;
        qint32 usableTraces = 0;
        qint32 nonVoidAreas = 0;
        qint32 contactAreas = 0;
        qint32 componentPads = 0;
        QList<FootprintPadBox> footprintPadBoxes;
        // Per object of the lists above, the box within which it can touch another (CAD layers only).
        NearBoxes near;
    };
    struct Node {
        QString key;
        QString layerId;
        std::vector<int> edges; // alive edges only
        int component = -1;
    };
    struct Edge {
        int a = -1;
        int b = -1;
        int detector = -1; // -1: a kind no detector owns
        QString id;
        ConnectionKind kind = ConnectionKind::Foreign;
        QString firstTerminal;
        bool segmentPair = false;
        bool alive = false;
    };

    // The layer as the reference holds it; the footprint pad boxes are taken from `sameFootprints`, the objects'
    // boxes from `near` when given, the own copies of its areas from `ownAreas` (else made anew). With `areaChange`
    // (what changed in the areas since `sameFootprints` was taken) the area counts follow that change instead of
    // testing every area's outline again, and with `traceChange` the usable traces are counted the same way.
    LayerState captureLayer(const ProjectImage &layer, const LayerState *sameFootprints = nullptr,
                            NearBoxes *near = nullptr, const QList<CopperArea> *ownAreas = nullptr,
                            const ListChange<CopperArea> *areaChange = nullptr,
                            const ListChange<CADTrace> *traceChange = nullptr) const;
    int nodeOf(ObjectKind type, const QString &layerId, const QString &objectId);
    // The node of a record's end by its key (a Foreign record's by the type text it was read with).
    int nodeOfKey(const QString &key, ObjectKind type, const QString &layerId, const QString &objectId);
    int findNode(ObjectKind type, const QString &layerId, const QString &objectId) const;
    int addEdge(const ElectricalConnection &record);
    // The same with the nodes of its ends already found (nodeOf).
    int addEdge(const ElectricalConnection &record, int first, int second);
    void removeEdge(int edge);
    void countEdge(const Edge &edge, int sign);
    // A record's network id as naming the networks again sets it: the record's edge and the id.
    struct NamedEdge {
        int edge = -1;
        QString network;
    };
    // The networks after a change that hold the nodes it touched: network g is nodes[begin[g], begin[g + 1]); an
    // isolated one is a single node left without contacts.
    struct TouchedNetworks {
        std::vector<int> nodes;
        std::vector<size_t> begin;
        std::vector<char> isolated;
    };
    // Names again the networks `after` holds, those that hold a seed node (every seed is in one); `named` gets the
    // edges of the records whose network id changes and of every added record (those whose flag in `addedEdge` is
    // set), network by network in their order. Reads the list before the change.
    void nameComponents(const QList<int> &seeds, const TouchedNetworks &after, const std::vector<char> &addedEdge,
                        std::vector<NamedEdge> *named);
    // Moves the node to another component number (-1: none), keeping the nodes per number.
    void setComponent(int node, int component);
    void fillStats(RebuildStats &stats) const;
    // A copy of the list of its own for the next update to change in place: a list the open project shares
    // (with a waiting audit, a queued rebuild, the views' caches) would otherwise be copied whole on the GUI
    // thread by the first change. Made on the worker for a prepared reference; else begun on the pool once the
    // event loop runs again (or at beginSpareList), so that updates that follow each other at once keep changing
    // the list they hold alone.
    void prepareSpareList(bool here);
    void adoptReference(const CADProject &project);
    // The islands of the reference's areas split ahead of the first edit, which would otherwise find every contact
    // of every island again.
    void splitReferenceIslands();
    // Gives the project's areas the reference's fills where the project has not taken them (a follow whose result
    // was not published), then refills the planes; only when planeWorkPending.
    void refillFromReference(CADProject &project) const;
    // The spare copy when it is made from the list's data and ready; else the list itself.
    QList<ElectricalConnection> takeList(QList<ElectricalConnection> list);

    struct Prepared {
        QMutex lock;
        std::unique_ptr<IncrementalConnectivity> engine;
    };
    std::shared_ptr<Prepared> m_prepared = std::make_shared<Prepared>();
    std::shared_ptr<ConnectionChangeLog> m_changes = std::make_shared<ConnectionChangeLog>();
    // The contacts of the copper layers without a rules plane, kept current on the pool after each reference, for
    // the first fill of a plane drawn on one of them.
    std::shared_ptr<LayerContactsAhead> m_contactsAhead = std::make_shared<LayerContactsAhead>();

    bool m_valid = false;
    QSet<QString> m_dirtyLayers;
    QList<LayerState> m_layers;
    QList<ViaLinking::Link> m_links;
    QList<ComponentLibrary::ComponentInstance> m_instances;
    QList<ElectricalConnection> m_list;
    // The records before the last update that changed them: a project that still holds them has not taken that
    // update's result.
    QList<ElectricalConnection> m_listBefore;
    RebuildStats m_stats;
    // What updates within a budget have cost per object of the CAD layers they compared (milliseconds, smoothed): an
    // update whose layers would take longer than its budget is deferred before it begins. It begins at what a layer
    // of 30,000 traces and 14,000 VIAs cost on a busy machine of ours (6-8 ms), so that the first edit of such a layer
    // does not spend the budget only to be deferred.
    double m_msPerObject = 150e-6;
    // The same for the phases after the search, per record the splice moves (a node of the networks the change touches
    // counts as thirty); it begins at what the largest boards of ours cost on a quiet machine.
    double m_msPerListWork = 25e-6;
    struct SpareList {
        QList<ElectricalConnection> source; // shares the data the copy was made from
        QList<ElectricalConnection> copy;
        QFuture<QList<ElectricalConnection>> making;
        std::shared_ptr<int> request; // alive while a copy asked for is to be begun
    };
    SpareList m_spare;
    // Empties m_spare; its request (if any) has ended when this returns.
    SpareList takeSpare();

    // The graph of the list: one node per object key, one edge per complete record.
    QHash<QString, int> m_nodeOfKey;
    std::vector<Node> m_nodes;
    std::vector<Edge> m_edges;
    // Per edge, its ends as m_edges holds them: the walks over a board's large networks read these alone, which stay
    // in the caches where the edges do not.
    struct EdgeEnds {
        int a = -1;
        int b = -1;
    };
    std::vector<EdgeEnds> m_ends;
    std::vector<int> m_freeEdges;
    QHash<QString, int> m_edgeOfId;
    QHash<QString, QList<int>> m_islandNodes; // layer id U+001F area id -> nodes of its islands
    int m_componentCount = 0;
    int m_nextComponent = 0;
    // Per component number, the nodes that carry it: a walk that meets only nodes of one component, as many as it
    // has, found that network again as it was, under the same name.
    std::vector<int> m_componentNodes;
    std::vector<unsigned> m_visit;
    unsigned m_visitStamp = 0;
    // Per edge, flags of one update's walks (clear between updates).
    std::vector<char> m_edgeFlags;
    // Per node, the piece of a touched network it was found in by one update's walk (valid where m_visit says so).
    std::vector<int> m_nodePiece;

    // Counts behind the statistics.
    std::array<qint32, kDetectorCount> m_connections{};
    qint32 m_segmentPairs = 0;
    AreaContactStats m_areaKinds;
    // A record's first end and its terminal, as the ambiguous terminals are counted.
    struct TerminalUse {
        int node = -1;
        QString terminal;
        bool operator==(const TerminalUse &other) const = default;
        friend size_t qHash(const TerminalUse &use, size_t seed = 0) { return qHashMulti(seed, use.node, use.terminal); }
    };
    std::array<QHash<TerminalUse, int>, kDetectorCount> m_terminalUse; // detector: first node and terminal -> records
    std::array<qint32, kDetectorCount> m_ambiguous{};
    QHash<QString, QHash<QString, int>> m_linkLayers; // VIA link key -> layer id -> VIAs
    QSet<QString> m_commonKeys;                       // the keys carried on two or more layers
    qint32 m_commonVias = 0;
    qint32 m_synchronizedCadLayers = 0;

    CopperIslandCache m_islands;
};

} // namespace Electrical
