#include "snapshothistory.h"

#include <algorithm>

namespace {

// Objects per run when a run is made new.
constexpr qsizetype kRunLength = 64;

// A list kept as implicitly shared runs of objects.
template <typename T> class SharedRuns {
public:
    // The list as runs, taking over the leading and trailing runs of `like` that it holds unchanged.
    static SharedRuns from(const QList<T> &list, const SharedRuns *like) {
        SharedRuns stored;
        stored.m_size = list.size();
        const qsizetype n = list.size();
        qsizetype prefixEnd = 0;
        qsizetype prefixRuns = 0;
        QList<QList<T>> suffix;
        if (like) {
            for (const QList<T> &run : like->m_runs) {
                if (!matches(list, prefixEnd, run))
                    break;
                stored.m_runs.append(run);
                prefixEnd += run.size();
                ++prefixRuns;
            }
            qsizetype suffixStart = n;
            for (qsizetype r = like->m_runs.size() - 1; r >= prefixRuns; --r) {
                const QList<T> &run = like->m_runs.at(r);
                if (suffixStart - run.size() < prefixEnd || !matches(list, suffixStart - run.size(), run))
                    break;
                suffix.prepend(run);
                suffixStart -= run.size();
            }
            stored.appendNew(list, prefixEnd, suffixStart);
        } else {
            stored.appendNew(list, 0, n);
        }
        stored.m_runs.append(suffix);
        return stored;
    }

    QList<T> toList() const {
        QList<T> list;
        list.reserve(m_size);
        for (const QList<T> &run : m_runs)
            list.append(run);
        return list;
    }

private:
    static bool matches(const QList<T> &list, qsizetype at, const QList<T> &run) {
        if (at < 0 || at + run.size() > list.size())
            return false;
        return std::equal(run.cbegin(), run.cend(), list.cbegin() + at);
    }

    void appendNew(const QList<T> &list, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; i += kRunLength)
            m_runs.append(list.mid(i, std::min(kRunLength, to - i)));
    }

    QList<QList<T>> m_runs;
    qsizetype m_size = 0;
};

} // namespace

struct SnapshotHistory::Stored {
    SharedRuns<CADTrace> traces;
    SharedRuns<CADPad> pads;
    SharedRuns<CADVia> vias;
    SharedRuns<MechanicalHole> mechanicalHoles;
    SharedRuns<CopperArea> copperAreas;
    SharedRuns<PatternTools::Pattern> patterns;
    QList<LinkedViaDrillEntry> linkedViaDrills;
    QList<ViaLinking::Link> linkDrills;
    ViaStack::UndoState throughViaState;
    bool hasThroughViaState = false;
    QList<LayerPads> otherLayerPads;
};

SnapshotHistory::SnapshotHistory() = default;
SnapshotHistory::~SnapshotHistory() = default;

bool SnapshotHistory::isEmpty() const {
    return m_steps.isEmpty();
}

qsizetype SnapshotHistory::size() const {
    return m_steps.size();
}

void SnapshotHistory::clear() {
    m_steps.clear();
}

void SnapshotHistory::append(const LayerSnapshot &snapshot, const SnapshotHistory *like) {
    const Stored *reference = nullptr;
    if (like && !like->m_steps.isEmpty())
        reference = &like->m_steps.last();
    else if (!m_steps.isEmpty())
        reference = &m_steps.last();
    Stored stored;
    stored.traces = SharedRuns<CADTrace>::from(snapshot.traces, reference ? &reference->traces : nullptr);
    stored.pads = SharedRuns<CADPad>::from(snapshot.pads, reference ? &reference->pads : nullptr);
    stored.vias = SharedRuns<CADVia>::from(snapshot.vias, reference ? &reference->vias : nullptr);
    stored.mechanicalHoles =
        SharedRuns<MechanicalHole>::from(snapshot.mechanicalHoles, reference ? &reference->mechanicalHoles : nullptr);
    stored.copperAreas =
        SharedRuns<CopperArea>::from(snapshot.copperAreas, reference ? &reference->copperAreas : nullptr);
    stored.patterns =
        SharedRuns<PatternTools::Pattern>::from(snapshot.patterns, reference ? &reference->patterns : nullptr);
    stored.linkedViaDrills = snapshot.linkedViaDrills;
    stored.linkDrills = snapshot.linkDrills;
    stored.throughViaState = snapshot.throughViaState;
    stored.hasThroughViaState = snapshot.hasThroughViaState;
    stored.otherLayerPads = snapshot.otherLayerPads;
    m_steps.append(std::move(stored));
}

void SnapshotHistory::removeFirst() {
    if (!m_steps.isEmpty())
        m_steps.removeFirst();
}

LayerSnapshot SnapshotHistory::last() const {
    LayerSnapshot snapshot;
    if (m_steps.isEmpty())
        return snapshot;
    const Stored &stored = m_steps.last();
    snapshot.traces = stored.traces.toList();
    snapshot.pads = stored.pads.toList();
    snapshot.vias = stored.vias.toList();
    snapshot.mechanicalHoles = stored.mechanicalHoles.toList();
    snapshot.copperAreas = stored.copperAreas.toList();
    snapshot.patterns = stored.patterns.toList();
    snapshot.linkedViaDrills = stored.linkedViaDrills;
    snapshot.linkDrills = stored.linkDrills;
    snapshot.throughViaState = stored.throughViaState;
    snapshot.hasThroughViaState = stored.hasThroughViaState;
    snapshot.otherLayerPads = stored.otherLayerPads;
    return snapshot;
}

void SnapshotHistory::removeLast() {
    if (!m_steps.isEmpty())
        m_steps.removeLast();
}
