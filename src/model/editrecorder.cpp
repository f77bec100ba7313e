#include "editrecorder.h"

#include "listchange.h"
#include "releaseonpool.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <tuple>
#include <type_traits>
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

// Names what went and what came: a record in both (by id) changed. A record taken out and put back elsewhere
// unchanged (`movedBefore`, `movedNow`) is not one the edit changed: undo states put a changed VIA link back at the
// end of its list, which leaves every link after its old place out of step. When nothing but such moves is left (a
// list merely reordered), they stay named, so that the list still reads as touched.
template <typename T, typename Ref>
void nameChanges(EditRecord &record, const Ref &ref, const QList<T> &removed, const QList<T> &added,
                 std::vector<char> &movedBefore, std::vector<char> &movedNow) {
    const bool changedOne = std::find(movedBefore.cbegin(), movedBefore.cend(), 0) != movedBefore.cend() ||
                            std::find(movedNow.cbegin(), movedNow.cend(), 0) != movedNow.cend();
    if (!changedOne) {
        std::fill(movedBefore.begin(), movedBefore.end(), 0);
        std::fill(movedNow.begin(), movedNow.end(), 0);
    }
    QSet<QString> removedIds;
    for (qsizetype i = 0; i < removed.size(); ++i) {
        if (!movedBefore[size_t(i)])
            removedIds.insert(removed.at(i).id);
    }
    QSet<QString> addedIds;
    for (qsizetype i = 0; i < added.size(); ++i) {
        if (!movedNow[size_t(i)])
            addedIds.insert(added.at(i).id);
    }
    for (qsizetype i = 0; i < removed.size(); ++i) {
        const T &object = removed.at(i);
        if (!movedBefore[size_t(i)])
            (addedIds.contains(object.id) ? record.changed : record.removed).append(ref(object));
    }
    for (qsizetype i = 0; i < added.size(); ++i) {
        const T &object = added.at(i);
        if (!movedNow[size_t(i)] && !removedIds.contains(object.id))
            record.added.append(ref(object));
    }
}

// Past this many records the walk beside the old list gives up for the comparison of the whole changed span.
constexpr qsizetype kWalkedChanges = 256;

// A list whose changed span (between the records the same from either end) is long but in which few records
// changed is walked beside the old list, so that only what went and came is read: a record put back at the end
// leaves every one after its old place in the span (the link list after an inner contact of a through VIA was
// deleted: about 11,500 links hashed twice on the window's thread). False when the walk cannot follow the list.
// With `derivation` (how `after` was written from `before`), the walk passes the runs carried over without reading
// them. The places found are kept for the followers of the same lists.
template <typename T, typename Ref>
bool addWalkedChange(EditRecord &record, const Ref &ref, const QList<T> &before, const QList<T> &after,
                     const ListDerivation *derivation = nullptr) {
    QList<qsizetype> went;
    QList<qsizetype> came;
    const auto same = [](const T &a, const T &b) { return a == b; };
    if (derivation ? !walkDerived(before, after, *derivation, 2 * kWalkedChanges, went, came, same)
                   : !walkLists(before, after, 2 * kWalkedChanges, went, came, same, [](qsizetype, qsizetype) {}))
        return false;
    keepWalk(before, after, 2 * kWalkedChanges, went, came);
    QList<T> removed;
    removed.reserve(went.size());
    for (const qsizetype at : std::as_const(went))
        removed.append(before.at(at));
    QList<T> added;
    added.reserve(came.size());
    for (const qsizetype at : std::as_const(came))
        added.append(after.at(at));
    if (!keepsIdsApart(removed, added, after))
        return false;
    std::vector<char> movedBefore(size_t(removed.size()), 0), movedNow(size_t(added.size()), 0);
    QHash<QString, qsizetype> wentAt;
    for (qsizetype i = 0; i < removed.size(); ++i)
        wentAt.insert(removed.at(i).id, i);
    for (qsizetype k = 0; k < added.size(); ++k) {
        const qsizetype was = wentAt.value(added.at(k).id, -1);
        if (was >= 0 && removed.at(was) == added.at(k))
            movedBefore[size_t(was)] = movedNow[size_t(k)] = 1;
    }
    nameChanges(record, ref, removed, added, movedBefore, movedNow);
    return true;
}

// Adds what a comparison that held within its bound found of one list.
template <typename T, typename Ref>
void addComparedChange(EditRecord &record, const Ref &ref, const QList<T> &before, const QList<T> &after,
                       const ListChange<T> &change) {
    std::vector<char> movedBefore(size_t(change.removed.size()), 0), movedNow(size_t(change.added.size()), 0);
    // `removed` and `added` hold the records changed within the head or the tail first, then the changed spans.
    const qsizetype inPlace = change.changedAt.size();
    const std::vector<qsizetype> moved = unchangedInChangedSpan(before, after, change);
    for (size_t k = 0; k < moved.size(); ++k) {
        if (moved[k] >= 0) {
            movedNow[size_t(inPlace) + k] = 1;
            movedBefore[size_t(inPlace + moved[k] - change.head)] = 1;
        }
    }
    nameChanges(record, ref, change.removed, change.added, movedBefore, movedNow);
}

// Adds what one list of a layer (or of the project, with an empty layer id) changed; a list whose ids cannot be
// followed (empty or repeated) counts all its records as changed. A list whose writer told how it came from the one
// seen last (`derivation`, when given) is compared only where it was written.
template <typename T, typename LayerOf>
void addChange(EditRecorder::Counts &counts, EditRecord &record, ObjectKind kind, const LayerOf &layerOf,
               const QList<T> &before, const QList<T> &after, const ListDerivation *derivation = nullptr) {
    if (before.constData() == after.constData() && before.size() == after.size())
        return;
    const auto ref = [&](const T &object) { return ObjectRef{kind, layerOf(object), object.id}; };
    ListChange<T> change;
    bool overLimit = false;
    if (derivation && compareDerived(before, after, *derivation, kWalkedChanges, change, &overLimit)) {
        ++counts.toldLists;
        keepComparison(before, after, change);
        addComparedChange(record, ref, before, after, change);
        return;
    }
    // Too long a changed span to compare one by one (a record taken out and put back at the end, as a link of a through
    // VIA moved or deleted is): walked beside the old list as below, over the writes.
    if (derivation && overLimit) {
        keepGivenUp(before, after, kWalkedChanges);
        if (addWalkedChange(record, ref, before, after, derivation)) {
            ++counts.toldLists;
            return;
        }
    }
    ++counts.wholeLists;
    change = compareLists(before, after, kWalkedChanges);
    if (!change.ok) {
        if (addWalkedChange(record, ref, before, after))
            return;
        change = compareLists(before, after, -1);
    }
    if (!change.ok) {
        for (const T &object : before)
            record.removed.append(ref(object));
        for (const T &object : after)
            record.added.append(ref(object));
        return;
    }
    addComparedChange(record, ref, before, after, change);
}

// Every record of a layer's list is held by the layer.
auto onLayer(const QString &layerId) {
    return [layerId](const auto &) { return layerId; };
}

void addAreaChange(EditRecorder::Counts &counts, EditRecord &record, const QString &layerId,
                   const QList<CopperArea> &before, const QList<CopperArea> &after, const ListDerivation *derivation) {
    if (before.constData() == after.constData() && before.size() == after.size())
        return;
    addChange(counts, record, ObjectKind::CopperArea, onLayer(layerId), storedAreas(before), storedAreas(after),
              derivation);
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
    // published): a board's lists take milliseconds to free, which is left to the pool after the event.
    releaseOnPool(std::make_tuple(std::exchange(m_layers, {}), std::exchange(m_links, {}),
                                  std::exchange(m_instances, {}), std::exchange(m_patterns, {}),
                                  std::exchange(m_notes, {}), std::exchange(m_linkNotes, {})));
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
    m_counts = Counts();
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
        const LayerNotes *notes = notesOf(layer.id());
        const auto told = [notes](const auto member, const auto &seen, const auto &now) -> const ListDerivation * {
            return notes ? (notes->*member).leading(seen, now) : nullptr;
        };
        addChange(m_counts, record, ObjectKind::Trace, onLayer(layer.id()), held.traces, layer.traces(),
                  told(&LayerNotes::traces, held.traces, layer.traces()));
        addChange(m_counts, record, ObjectKind::Pad, onLayer(layer.id()), held.pads, layer.pads(),
                  told(&LayerNotes::pads, held.pads, layer.pads()));
        addChange(m_counts, record, ObjectKind::Via, onLayer(layer.id()), held.vias, layer.vias(),
                  told(&LayerNotes::vias, held.vias, layer.vias()));
        addChange(m_counts, record, ObjectKind::MechanicalHole, onLayer(layer.id()), held.holes,
                  layer.mechanicalHoles(), told(&LayerNotes::holes, held.holes, layer.mechanicalHoles()));
        addAreaChange(m_counts, record, layer.id(), held.areas, layer.copperAreas(),
                      told(&LayerNotes::areas, held.areas, layer.copperAreas()));
    }
    // Links and patterns belong to no layer; a placed component to the layer it is placed on.
    if (sources.viaLinks)
        addChange(m_counts, record, ObjectKind::ViaLink, onLayer(QString()), m_links, *sources.viaLinks,
                  m_linkNotes.leading(m_links, *sources.viaLinks));
    if (sources.componentInstances)
        addChange(
            m_counts, record, ObjectKind::ComponentInstance,
            [](const ComponentLibrary::ComponentInstance &instance) { return instance.layer_id; }, m_instances,
            *sources.componentInstances);
    if (sources.patterns)
        addChange(m_counts, record, ObjectKind::Pattern, onLayer(QString()), m_patterns, *sources.patterns);
    sortUnique(record.added);
    sortUnique(record.removed);
    sortUnique(record.changed);
    reset(sources);
    return record;
}

const EditRecorder::LayerNotes *EditRecorder::notesOf(const QString &layerId) const {
    for (const LayerNotes &notes : m_notes) {
        if (notes.id == layerId)
            return &notes;
    }
    return nullptr;
}

template <typename T>
void EditRecorder::noteWrite(const QString &layerId, const QList<T> &before, const QList<T> &after,
                             const QList<ListDerivation::Splice> &splices) {
    if (!m_valid)
        return;
    const auto layer = std::find_if(m_layers.cbegin(), m_layers.cend(),
                                    [&layerId](const LayerLists &lists) { return lists.id == layerId; });
    if (layer == m_layers.cend())
        return;
    auto notes = std::find_if(m_notes.begin(), m_notes.end(),
                              [&layerId](const LayerNotes &entry) { return entry.id == layerId; });
    if (notes == m_notes.end()) {
        m_notes.append(LayerNotes{layerId, {}, {}, {}, {}, {}});
        notes = m_notes.end() - 1;
    }
    const auto pick = [&](auto &heldLists, auto &notesEntry) -> std::pair<const QList<T> &, NotedList<T> &> {
        if constexpr (std::is_same_v<T, CADTrace>)
            return {heldLists.traces, notesEntry.traces};
        else if constexpr (std::is_same_v<T, CADPad>)
            return {heldLists.pads, notesEntry.pads};
        else if constexpr (std::is_same_v<T, CADVia>)
            return {heldLists.vias, notesEntry.vias};
        else if constexpr (std::is_same_v<T, MechanicalHole>)
            return {heldLists.holes, notesEntry.holes};
        else
            return {heldLists.areas, notesEntry.areas};
    };
    const auto [held, noted] = pick(*layer, *notes);
    noteOn(noted, held, before, after, splices);
}

template <typename T>
void EditRecorder::noteOn(NotedList<T> &noted, const QList<T> &held, const QList<T> &before, const QList<T> &after,
                          const QList<ListDerivation::Splice> &splices) {
    const auto same = [](const QList<T> &a, const QList<T> &b) {
        return a.constData() == b.constData() && a.size() == b.size();
    };
    // The list written on from is the one told of last, or the one seen at the last record; any other was written
    // by someone who did not tell.
    noted.base = held;
    if (!(noted.valid && same(noted.latest, before))) {
        noted.valid = same(held, before);
        noted.derivation = ListDerivation(held.size());
    }
    if (same(held, after)) {
        noted.valid = true;
        noted.derivation = ListDerivation(held.size());
    } else if (noted.valid) {
        for (const ListDerivation::Splice &splice : splices)
            noted.derivation.replace(splice);
        noted.valid = noted.derivation.isValid() && noted.derivation.size() == after.size();
    }
    noted.latest = noted.valid ? after : QList<T>();
}

void EditRecorder::noteLinkWrite(const QList<ViaLinking::Link> &before, const QList<ViaLinking::Link> &after,
                                 const QList<ListDerivation::Splice> &splices) {
    if (m_valid)
        noteOn(m_linkNotes, m_links, before, after, splices);
}

template void EditRecorder::noteWrite(const QString &, const QList<CADTrace> &, const QList<CADTrace> &,
                                      const QList<ListDerivation::Splice> &);
template void EditRecorder::noteWrite(const QString &, const QList<CADPad> &, const QList<CADPad> &,
                                      const QList<ListDerivation::Splice> &);
template void EditRecorder::noteWrite(const QString &, const QList<CADVia> &, const QList<CADVia> &,
                                      const QList<ListDerivation::Splice> &);
template void EditRecorder::noteWrite(const QString &, const QList<MechanicalHole> &, const QList<MechanicalHole> &,
                                      const QList<ListDerivation::Splice> &);
template void EditRecorder::noteWrite(const QString &, const QList<CopperArea> &, const QList<CopperArea> &,
                                      const QList<ListDerivation::Splice> &);
