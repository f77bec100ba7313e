#include "detectorscans.h"

#include "connectionmodel.h"
#include "layerislands.h"
#include "workerwait.h"

#include <QHash>

#include <numeric>

namespace Electrical {

void collectFound(const FoundRecords &found, ConnectionCollector &collector, qint32 *ambiguous,
                  const std::function<void(const ElectricalConnection &)> &added) {
    qsizetype next = 0;
    QHash<QString, int> atTerminal;
    const auto addUpTo = [&](qsizetype end) {
        atTerminal.clear();
        for (; next < end; ++next) {
            const ElectricalConnection &record = found.records.at(next);
            if (!collector.add(record))
                continue;
            if (added)
                added(record);
            if (ambiguous)
                ++atTerminal[record.first_terminal];
        }
        if (ambiguous) {
            for (const int count : std::as_const(atTerminal))
                *ambiguous += count >= 2 ? 1 : 0;
        }
    };
    for (const qsizetype end : found.groupEnds)
        addUpTo(end);
    addUpTo(found.records.size());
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
    entry.islands = splitCopperIslands(area);
    QHash<QString, const ShapeContactTarget *> targetsBefore;
    if (previous) {
        for (qsizetype k = 0; k < previous->islands.size(); ++k)
            targetsBefore.insert(previous->islands.at(k).key, previous->targets[size_t(k)].get());
    }
    for (const KeyedPath &island : std::as_const(entry.islands)) {
        const ShapeContactTarget *before = targetsBefore.value(island.key, nullptr);
        entry.boxes.append(island.path.boundingRect());
        entry.targets.push_back(std::make_shared<ShapeContactTarget>(island.path, before));
    }
}

std::shared_ptr<const LayerIslands> splitLayerIslands(const QList<CopperArea> &areas, bool parallel) {
    const std::shared_ptr<LayerIslands> result = unsplitLayerIslands(areas);
    std::vector<int> order(size_t(areas.size()));
    std::iota(order.begin(), order.end(), 0);
    const auto split = [&result](int index) { splitAreaIslands(*result, index); };
    if (parallel && areas.size() > 1)
        Workers::blockingMap(order, split);
    else
        std::for_each(order.begin(), order.end(), split);
    return result;
}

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
    case ConnectionKind::Foreign:
        return -1;
    }
    return -1;
}

} // namespace Electrical
