#pragma once

#include "cadobjects.h"
#include "componentrecords.h"
#include "connectionreplacement.h"
#include "copperislands.h"
#include "detector.h"
#include "electricalconnection.h"
#include "projectimage.h"
#include "shapecontact.h"
#include "uniformgrid.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

// The detectors split into one scan per CAD layer. A scan is prepared once (its candidates and their grid) and
// then run over any range of its probe objects (the layer's traces, islands or VIAs); the ranges may run on
// different threads at once, and their records, put together in range order, are exactly those of the plain
// loop over the layer. The detectors, the parallel rebuild and the incremental update all run these scans.
namespace Electrical {

// What one scan found, in the order of the plain loop. A group closes after each probe object, so that the
// terminals a trace touches two or more objects at can be counted as the loop counts them.
struct FoundRecords {
    QList<ElectricalConnection> records;
    QList<qsizetype> groupEnds;

    void closeGroup() { groupEnds.append(records.size()); }
};

// The records of a detector's scans moved into the collector in order (`found` is left empty); `ambiguous` (when
// given) counts, per group, the terminals that two or more newly added records share at their first end. `added`
// is called for every record kept.
void collectFound(FoundRecords &&found, ConnectionCollector &collector, qint32 *ambiguous,
                  const std::function<void(const ElectricalConnection &)> &added = {});

// The islands of one layer's copper areas and their contact geometry, by the area's position in the layer's
// list (an area that takes no part in contacts has none). Read only once built: scans on several threads share
// it.
struct LayerIslands {
    struct Area {
        bool contact = false; // the area takes part in contacts (isContactArea)
        CopperIslands islands;
        QList<QRectF> boxes;
        std::vector<std::shared_ptr<ShapeContactTarget>> targets;
    };
    QList<CopperArea> areas; // the list they were split from
    std::vector<Area> byArea;

    // Whether two of these islands share copper within a reach, asked once per pair and reach for as long as the
    // islands are kept: the test converts both islands whole (a plane's island of tens of thousands of edges).
    class PairAnswers {
    public:
        template <typename Ask>
        bool answer(const ShapeContactTarget *first, const ShapeContactTarget *second, double reach, Ask &&ask) {
            const Key key{first, second, reach};
            {
                const std::lock_guard<std::mutex> guard(m_lock);
                const auto found = m_answers.find(key);
                if (found != m_answers.end())
                    return found->second;
            }
            const bool result = ask();
            const std::lock_guard<std::mutex> guard(m_lock);
            m_answers.emplace(key, result);
            return result;
        }

    private:
        using Key = std::tuple<const ShapeContactTarget *, const ShapeContactTarget *, double>;
        std::mutex m_lock;
        std::map<Key, bool> m_answers;
    };
    std::shared_ptr<PairAnswers> pairs = std::make_shared<PairAnswers>();
};

// Splits the contact areas of the layer's list (each area on its own thread when `parallel`).
std::shared_ptr<const LayerIslands> splitLayerIslands(const QList<CopperArea> &areas, bool parallel);
// The same in steps, for a caller that splits the areas of many layers side by side: the entry of every area
// empty, then one area's islands (each area from one thread only). An island of `previous` (the area's entry of an
// earlier split) with the same key lends its contact geometry to the island's, which is then made at the cost of
// what changed.
std::shared_ptr<LayerIslands> unsplitLayerIslands(const QList<CopperArea> &areas);
void splitAreaIslands(LayerIslands &islands, qsizetype index, const LayerIslands::Area *previous = nullptr);
// The islands the last full rebuilds split of a layer whose area list is still the very list they were split from
// (the same shared data); null otherwise. Whoever needs that layer's islands shares them instead of splitting again.
std::shared_ptr<const LayerIslands> islandsOfLastFullRebuild(const QString &layerId, const QList<CopperArea> &areas);

// What every scan of one rebuild shares.
struct ScanInputs {
    double tolerance = -1.0; // pixels; negative or NaN: each layer's default
    QSet<QString> commonViaKeys;
    const QList<ComponentLibrary::ComponentInstance> *instances = nullptr;
    // Whether the footprint pads placed from `instances` are held for later rebuilds of the layer: not when they are
    // some of the layer's components only, which would push out the pads of all of them.
    bool holdFootprintPads = true;
    // Area-to-area pairs are tested only when this is empty or accepts the two area ids.
    std::function<bool(const QString &, const QString &)> areaPairWanted;
};

// One detector's scan of one layer.
class LayerScan {
public:
    virtual ~LayerScan() = default;
    // The probe objects the scan runs over.
    virtual int probeCount() const = 0;
    // Appends what the probes [begin, end) find. Safe to call from several threads at once.
    virtual void run(int begin, int end, FoundRecords &found) const = 0;
};

// The seven detectors' scans, in the order of a full rebuild. Each returns null for a layer it skips.
std::unique_ptr<LayerScan> traceViaScan(const ProjectImage &layer, const ScanInputs &inputs);
std::unique_ptr<LayerScan> tracePadScan(const ProjectImage &layer, const ScanInputs &inputs);
std::unique_ptr<LayerScan> traceTraceScan(const ProjectImage &layer, const ScanInputs &inputs);
std::unique_ptr<LayerScan> traceAreaScan(const ProjectImage &layer, const ScanInputs &inputs,
                                         std::shared_ptr<const LayerIslands> islands);
std::unique_ptr<LayerScan> areaContactScan(const ProjectImage &layer, const ScanInputs &inputs,
                                           std::shared_ptr<const LayerIslands> islands);
std::unique_ptr<LayerScan> traceComponentPadScan(const ProjectImage &layer, const ScanInputs &inputs);
std::unique_ptr<LayerScan> viaComponentPadScan(const ProjectImage &layer, const ScanInputs &inputs);

// The record kinds each detector owns.
QList<ConnectionKind> detectorKinds(Detector detector);
// The detector that owns a record kind, or -1.
int detectorOfKind(ConnectionKind kind);

} // namespace Electrical
