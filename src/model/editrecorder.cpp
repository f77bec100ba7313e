#include "editrecorder.h"

#include "listchange.h"
#include "workerpool.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// What compareLists reads of a record besides its id: everything but the fill results of a copper area, which
// a refill writes without any edit.
struct StoredArea {
    CopperArea area;
    QString id;
    bool operator==(const StoredArea &other) const { return area.sameStoredFields(other.area); }
};

QList<StoredArea> storedAreas(const QList<CopperArea> &areas) {
    QList<StoredArea> stored;
    stored.reserve(areas.size());
    for (const CopperArea &area : areas)
        stored.append({area, area.id});
    return stored;
}

// Adds what one list of a layer (or of the project, with an empty layer id) changed; a list whose ids cannot be
// followed (empty or repeated) counts all its records as changed.
template <typename T, typename LayerOf>
void addChange(EditRecord &record, ObjectKind kind, const LayerOf &layerOf, const QList<T> &before,
               const QList<T> &after) {
    if (before.constData() == after.constData() && before.size() == after.size())
        return;
    const ListChange<T> change = compareLists(before, after, -1);
    const auto ref = [&](const T &object) { return ObjectRef{kind, layerOf(object), object.id}; };
    if (!change.ok) {
        for (const T &object : before)
            record.removed.append(ref(object));
        for (const T &object : after)
            record.added.append(ref(object));
        return;
    }
    // A record taken out and put back elsewhere unchanged is not one the edit changed: undo states put a changed
    // VIA link back at the end of its list, which leaves every link after its old place in the changed span. When
    // the span holds nothing but such moves (a list merely reordered), they stay counted, so that the list still
    // reads as touched.
    std::vector<char> movedBefore(size_t(change.removed.size()), 0), movedNow(size_t(change.added.size()), 0);
    // `removed` and `added` hold the records changed within the head or the tail first, then the changed spans.
    const qsizetype inPlace = change.changedAt.size();
    const std::vector<qsizetype> moved = unchangedInChangedSpan(before, after, change);
    qsizetype movedCount = 0;
    for (size_t k = 0; k < moved.size(); ++k) {
        if (moved[k] >= 0) {
            movedNow[size_t(inPlace) + k] = 1;
            movedBefore[size_t(inPlace + moved[k] - change.head)] = 1;
            ++movedCount;
        }
    }
    const bool changedOne =
        inPlace > 0 || movedCount < qsizetype(moved.size()) || movedCount < change.removed.size() - inPlace;
    if (!changedOne) {
        std::fill(movedBefore.begin(), movedBefore.end(), 0);
        std::fill(movedNow.begin(), movedNow.end(), 0);
    }
    QSet<QString> removedIds;
    for (qsizetype i = 0; i < change.removed.size(); ++i) {
        if (!movedBefore[size_t(i)])
            removedIds.insert(change.removed.at(i).id);
    }
    QSet<QString> addedIds;
    for (qsizetype i = 0; i < change.added.size(); ++i) {
        if (!movedNow[size_t(i)])
            addedIds.insert(change.added.at(i).id);
    }
    for (qsizetype i = 0; i < change.removed.size(); ++i) {
        const T &object = change.removed.at(i);
        if (!movedBefore[size_t(i)])
            (addedIds.contains(object.id) ? record.changed : record.removed).append(ref(object));
    }
    for (qsizetype i = 0; i < change.added.size(); ++i) {
        const T &object = change.added.at(i);
        if (!movedNow[size_t(i)] && !removedIds.contains(object.id))
            record.added.append(ref(object));
    }
}

// Every record of a layer's list is held by the layer.
auto onLayer(const QString &layerId) {
    return [layerId](const auto &) { return layerId; };
}

void addAreaChange(EditRecord &record, const QString &layerId, const QList<CopperArea> &before,
                   const QList<CopperArea> &after) {
    if (before.constData() == after.constData() && before.size() == after.size())
        return;
    addChange(record, ObjectKind::CopperArea, onLayer(layerId), storedAreas(before), storedAreas(after));
}

void sortUnique(QList<ObjectRef> &refs) {
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
}

} // namespace

EditRecorder::LayerLists EditRecorder::capture(const ProjectImage &layer) {
    LayerLists lists;
    lists.id = layer.id();
    lists.kind = layer.layerKind();
    lists.manufacturingType = layer.gerberLayerType();
    lists.millimetersPerPixel = layer.millimetersPerPixel();
    lists.calibration = layer.directionalCalibrationTransform();
    lists.group = layer.synchronizationGroupId();
    lists.synchronization = layer.synchronizationTransform();
    lists.traces = layer.traces();
    lists.pads = layer.pads();
    lists.vias = layer.vias();
    lists.holes = layer.mechanicalHoles();
    lists.areas = layer.copperAreas();
    return lists;
}

bool EditRecorder::sameFrame(const LayerLists &held, const ProjectImage &layer) {
    return held.id == layer.id() && held.kind == layer.layerKind() &&
           held.manufacturingType == layer.gerberLayerType() &&
           held.millimetersPerPixel == layer.millimetersPerPixel() &&
           held.calibration == layer.directionalCalibrationTransform() &&
           held.group == layer.synchronizationGroupId() && held.synchronization == layer.synchronizationTransform();
}

void EditRecorder::reset(const Sources &sources) {
    m_valid = sources.layers != nullptr;
    // The lists seen last are often held here alone once the project replaced them (a background rebuild's fills
    // published): a board's lists take milliseconds to free, which is left to the pool.
    auto seen = std::make_shared<std::tuple<QList<LayerLists>, QList<ViaLinking::Link>,
                                            QList<ComponentLibrary::ComponentInstance>, QList<PatternTools::Pattern>>>(
        std::exchange(m_layers, {}), std::exchange(m_links, {}), std::exchange(m_instances, {}),
        std::exchange(m_patterns, {}));
    workerPool()->start([seen = std::move(seen)]() mutable { seen.reset(); });
    if (sources.layers) {
        for (const ProjectImage &layer : *sources.layers)
            m_layers.append(capture(layer));
    }
    m_links = sources.viaLinks ? *sources.viaLinks : QList<ViaLinking::Link>();
    m_instances =
        sources.componentInstances ? *sources.componentInstances : QList<ComponentLibrary::ComponentInstance>();
    m_patterns = sources.patterns ? *sources.patterns : QList<PatternTools::Pattern>();
}

EditRecord EditRecorder::take(const Sources &sources, const QString &layerId, EditCause cause) {
    EditRecord record;
    record.cause = cause;
    record.layerId = layerId;
    if (!m_valid || !sources.layers) {
        record.layersChanged = true;
        reset(sources);
        return record;
    }
    const QList<ProjectImage> &layers = *sources.layers;
    record.layersChanged = layers.size() != m_layers.size();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        if (i >= m_layers.size() || m_layers.at(i).id != layer.id()) {
            record.layersChanged = true;
            continue;
        }
        const LayerLists &held = m_layers.at(i);
        if (!sameFrame(held, layer))
            record.layersChanged = true;
        addChange(record, ObjectKind::Trace, onLayer(layer.id()), held.traces, layer.traces());
        addChange(record, ObjectKind::Pad, onLayer(layer.id()), held.pads, layer.pads());
        addChange(record, ObjectKind::Via, onLayer(layer.id()), held.vias, layer.vias());
        addChange(record, ObjectKind::MechanicalHole, onLayer(layer.id()), held.holes, layer.mechanicalHoles());
        addAreaChange(record, layer.id(), held.areas, layer.copperAreas());
    }
    // Links and patterns belong to no layer; a placed component to the layer it is placed on.
    if (sources.viaLinks)
        addChange(record, ObjectKind::ViaLink, onLayer(QString()), m_links, *sources.viaLinks);
    if (sources.componentInstances)
        addChange(
            record, ObjectKind::ComponentInstance,
            [](const ComponentLibrary::ComponentInstance &instance) { return instance.layer_id; }, m_instances,
            *sources.componentInstances);
    if (sources.patterns)
        addChange(record, ObjectKind::Pattern, onLayer(QString()), m_patterns, *sources.patterns);
    sortUnique(record.added);
    sortUnique(record.removed);
    sortUnique(record.changed);
    reset(sources);
    return record;
}
