/*
 * Moves scan results into the connection collector, splits copper areas into islands with their
 * contact geometry, and maps detectors to record kinds and back. Island data starts as one empty
 * entry per area, and each split then fills the entry of its own index, so areas can be split side
 * by side. Records are handed over in scan order and group by group, because the count of
 * ambiguous terminals looks only at records of the same group.
 */
#include "detectorscans.h"

#include "connectionmodel.h"
#include "layerislands.h"
#include "workerwait.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace Electrical {

namespace {

// The terminals that two or more of the records at `kept` share at their first end.
qint32 sharedFirstTerminals(const QList<ElectricalConnection> &records, std::vector<qsizetype> &kept) {
    // Sorts the places rather than the records, so that equal terminals form runs, and counts the
    // runs of two or more. Terminals START, END, START sort to END, START, START: the run of one
    // adds 0, the run of two adds 1, so the result is 1. A run of three would also add just 1.
    const auto terminal = [&records](qsizetype i) -> const QString & { return records.at(i).first_terminal; };
    std::sort(kept.begin(), kept.end(), [&](qsizetype a, qsizetype b) { return terminal(a) < terminal(b); });
    qint32 shared = 0;
    for (size_t i = 0; i < kept.size();) {
        size_t j = i + 1;
        while (j < kept.size() && terminal(kept[j]) == terminal(kept[i]))
            ++j;
        shared += j - i >= 2 ? 1 : 0;
        i = j;
    }
    return shared;
}

} // namespace

void collectFound(FoundRecords &&found, ConnectionCollector &collector, qint32 *ambiguous,
                  const std::function<void(const ElectricalConnection &)> &added) {
    collector.reserve(found.records.size());
    qsizetype next = 0;
    std::vector<qsizetype> kept; // the group's records the collector kept, by their place in it
    // `next` carries over between calls, so each call takes the records from the previous end up
    // to `end`. With group ends 2, 2, 5 and six records, the groups are 0-1, none, 2-4, and the
    // last call below takes record 5.
    const auto addUpTo = [&](qsizetype end) {
        kept.clear();
        for (; next < end; ++next) {
            // A record the collector turns down is neither reported through `added` nor counted as
            // ambiguous.
            if (!collector.add(std::move(found.records[next])))
                continue;
            if (added)
                added(collector.records().last());
            if (ambiguous)
                kept.push_back(collector.size() - 1);
        }
        if (ambiguous && kept.size() >= 2)
            *ambiguous += sharedFirstTerminals(collector.records(), kept);
    };
    for (const qsizetype end : found.groupEnds)
        addUpTo(end);
    addUpTo(found.records.size());
    // The records were moved from one by one, so the list is replaced to leave the caller an empty
    // one.
    found = FoundRecords();
}

std::shared_ptr<LayerIslands> unsplitLayerIslands(const QList<CopperArea> &areas) {
    auto result = std::make_shared<LayerIslands>();
    result->areas = areas;
    result->byArea.resize(size_t(areas.size()));
    return result;
}

void splitAreaIslands(LayerIslands &islands, qsizetype index, const LayerIslands::Area *previous) {
    const CopperArea &area = islands.areas.at(index);
    if (!isContactArea(area))
        return;
    LayerIslands::Area &entry = islands.byArea[size_t(index)];
    entry.contact = true;
    entry.islands = CopperIslands::split(area);
    // Islands are matched by key, as their positions may differ between two splits. The pointers
    // belong to `previous`, which must stay alive through the loop below.
    QHash<QString, const ShapeContactTarget *> targetsBefore;
    if (previous) {
        for (qsizetype k = 0; k < previous->islands.size(); ++k)
            targetsBefore.insert(previous->islands.key(k), previous->targets[size_t(k)].get());
    }
    for (qsizetype k = 0; k < entry.islands.size(); ++k) {
        const ShapeContactTarget *before = targetsBefore.value(entry.islands.key(k), nullptr);
        entry.boxes.append(entry.islands.box(k));
        // An island of straight edges is indexed from the copper's points without making its path first.
        std::optional<CopperGeometry::Region> region = entry.islands.straightRegion(k);
        // Either branch appends exactly one target, which keeps `targets` and `boxes` in step with
        // the island index.
        if (region && !region->isEmpty())
            entry.targets.push_back(
                std::make_shared<ShapeContactTarget>(std::move(*region), entry.islands.box(k), before));
        else
            entry.targets.push_back(std::make_shared<ShapeContactTarget>(entry.islands.path(k), before));
    }
}

std::shared_ptr<const LayerIslands> splitLayerIslands(const QList<CopperArea> &areas, bool parallel) {
    const std::shared_ptr<LayerIslands> result = unsplitLayerIslands(areas);
    std::vector<int> order(size_t(areas.size()));
    std::iota(order.begin(), order.end(), 0);
    // Each call writes only its own entry of `byArea`, which already has its full size, so no
    // entry moves while others are being filled.
    const auto split = [&result](int index) { splitAreaIslands(*result, index); };
    if (parallel && areas.size() > 1)
        Workers::blockingMap(order, split);
    else
        std::for_each(order.begin(), order.end(), split);
    return result;
}

// Must stay the inverse of detectorOfKind: each kind listed for a detector has to lead back to it
// there.
QList<ConnectionKind> detectorKinds(Detector detector) {
    switch (detector) {
    case Detector::TraceVia:
        return {ConnectionKind::TraceVia};
    case Detector::TracePad:
        return {ConnectionKind::TracePad};
    case Detector::TraceTrace:
        return {ConnectionKind::TraceTrace};
    case Detector::TraceArea:
        return {ConnectionKind::TraceCopperArea};
    case Detector::AreaContacts:
        return {ConnectionKind::CopperAreaPad, ConnectionKind::CopperAreaVia, ConnectionKind::CopperAreaArea,
                ConnectionKind::CopperAreaComponentPad};
    case Detector::TraceComponentPad:
        return {ConnectionKind::TraceComponentPad};
    case Detector::ViaComponentPad:
        return {ConnectionKind::ViaComponentPad};
    }
    return {};
}

int detectorOfKind(ConnectionKind kind) {
    switch (kind) {
    case ConnectionKind::TraceVia:
        return int(Detector::TraceVia);
    case ConnectionKind::TracePad:
        return int(Detector::TracePad);
    case ConnectionKind::TraceTrace:
        return int(Detector::TraceTrace);
    case ConnectionKind::TraceCopperArea:
        return int(Detector::TraceArea);
    case ConnectionKind::CopperAreaPad:
    case ConnectionKind::CopperAreaVia:
    case ConnectionKind::CopperAreaArea:
    case ConnectionKind::CopperAreaComponentPad:
        return int(Detector::AreaContacts);
    case ConnectionKind::TraceComponentPad:
        return int(Detector::TraceComponentPad);
    case ConnectionKind::ViaComponentPad:
        return int(Detector::ViaComponentPad);
    // Foreign records belong to no detector, so a caller has to check for -1 before using the
    // result as an index.
    case ConnectionKind::Foreign:
        return -1;
    }
    return -1;
}

} // namespace Electrical
