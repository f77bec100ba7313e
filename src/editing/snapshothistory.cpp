#include "snapshothistory.h"

#include "releaseonpool.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

template <typename T> bool sameList(const QList<T> &a, const QList<T> &b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

// A part of an implicitly shared list: `length` records from `from` on.
template <typename T> struct Slice {
    QList<T> list;
    qsizetype from = 0;
    qsizetype length = 0;

    const T *begin() const { return list.constData() + from; }
};

// A list kept as slices of implicitly shared lists.
template <typename T> class SharedRuns {
public:
    // The list as it is: one slice of it whole, no record copied.
    static SharedRuns whole(const QList<T> &list) {
        SharedRuns stored;
        stored.m_size = list.size();
        stored.push({list, 0, list.size()});
        return stored;
    }

    // The list made from the one `like` holds by `derivation`: the runs carried over are taken from `like`, the
    // records written from the list. The derivation must lead from `like`'s size to the list's.
    static SharedRuns derived(const QList<T> &list, const SharedRuns &like, const ListDerivation &derivation) {
        SharedRuns stored;
        stored.m_size = list.size();
        qsizetype at = 0;
        for (const ListDerivation::Run &run : derivation.runs()) {
            if (run.from >= 0)
                like.appendPart(stored, run.from, run.length);
            else
                stored.appendOwn(list, at, run.length);
            at += run.length;
        }
        return stored;
    }

    // The list, taking over the records at its start and at its end that `like` holds unchanged; the rest is its own.
    static SharedRuns compared(const QList<T> &list, const SharedRuns &like) {
        const qsizetype n = list.size();
        const qsizetype prefix = like.commonPrefix(list);
        const qsizetype suffix = like.commonSuffix(list, std::min(n, like.m_size) - prefix);
        SharedRuns stored;
        stored.m_size = n;
        like.appendPart(stored, 0, prefix);
        stored.appendOwn(list, prefix, n - prefix - suffix);
        like.appendPart(stored, like.m_size - suffix, suffix);
        return stored;
    }

    qsizetype size() const { return m_size; }

    QList<T> toList() const {
        if (m_slices.size() == 1 && m_slices.front().from == 0 && m_slices.front().length == m_slices.front().list.size())
            return m_slices.front().list;
        QList<T> list;
        list.reserve(m_size);
        for (const Slice<T> &slice : m_slices) {
            for (const T *record = slice.begin(); record != slice.begin() + slice.length; ++record)
                list.append(*record);
        }
        return list;
    }

private:
    // Appends a slice, joined to the last one when it goes on in the same list.
    void push(Slice<T> slice) {
        if (slice.length <= 0)
            return;
        if (!m_slices.empty()) {
            Slice<T> &last = m_slices.back();
            if (last.list.constData() == slice.list.constData() && last.from + last.length == slice.from) {
                last.length += slice.length;
                return;
            }
        }
        m_slices.push_back(std::move(slice));
    }

    // `length` records of the list from `from` on as the stored list's own: a large part is held as a slice of the
    // list, a small one is copied (a slice would keep the whole list alive for a few records).
    void appendOwn(const QList<T> &list, qsizetype from, qsizetype length) {
        if (length <= 0)
            return;
        if (2 * length >= list.size())
            push({list, from, length});
        else
            push({QList<T>(list.cbegin() + from, list.cbegin() + from + length), 0, length});
    }

    // Appends this list's records [from, from + length) to `stored`, as slices of the same lists.
    void appendPart(SharedRuns &stored, qsizetype from, qsizetype length) const {
        if (length <= 0)
            return;
        const qsizetype end = from + length;
        qsizetype position = 0;
        for (const Slice<T> &slice : m_slices) {
            const qsizetype sliceEnd = position + slice.length;
            if (sliceEnd > from && position < end) {
                const qsizetype a = std::max(position, from);
                const qsizetype b = std::min(sliceEnd, end);
                stored.push({slice.list, slice.from + (a - position), b - a});
            }
            if (sliceEnd >= end)
                break;
            position = sliceEnd;
        }
    }

    // How many records at the start of `list` this one holds unchanged. A slice of the same records (the very list at
    // the same place) is passed unread.
    qsizetype commonPrefix(const QList<T> &list) const {
        const qsizetype n = list.size();
        qsizetype position = 0;
        for (const Slice<T> &slice : m_slices) {
            const qsizetype count = std::min(slice.length, n - position);
            if (slice.begin() == list.constData() + position) {
                position += count;
            } else {
                qsizetype k = 0;
                while (k < count && slice.begin()[k] == list.at(position + k))
                    ++k;
                position += k;
                if (k < count)
                    return position;
            }
            if (count < slice.length || position == n)
                return position;
        }
        return position;
    }

    // The same at the end, at most `most` records.
    qsizetype commonSuffix(const QList<T> &list, qsizetype most) const {
        const qsizetype n = list.size();
        qsizetype matched = 0;
        for (auto slice = m_slices.crbegin(); slice != m_slices.crend() && matched < most; ++slice) {
            const qsizetype count = std::min(slice->length, most - matched);
            // The last `count` records of the slice against those of the list before the ones matched.
            const T *mine = slice->begin() + slice->length - count;
            const T *theirs = list.constData() + (n - matched - count);
            if (mine == theirs) {
                matched += count;
            } else {
                qsizetype k = 0;
                while (k < count && mine[count - 1 - k] == theirs[count - 1 - k])
                    ++k;
                matched += k;
                if (k < count)
                    return matched;
            }
            if (count < slice->length)
                return matched;
        }
        return matched;
    }

    std::vector<Slice<T>> m_slices;
    qsizetype m_size = 0;
};

// The lists of one kind whose way from the newest step's list is known: the newest step's list itself (`root`), the
// list written last (`latest`) and the one it was written from (`written`), with the splices told from the root on.
template <typename T> struct KnownLists {
    QList<T> root;
    bool hasRoot = false;
    QList<T> latest;
    QList<T> written;
    QList<ListDerivation::Splice> splices;
    qsizetype writtenSplices = 0; // the splices that lead to `written`
    bool hasChain = false;
    bool chainFromRoot = false; // the splices start at the root (otherwise at a list no step holds)

    void clear() {
        if (hasRoot || hasChain)
            releaseOnPool(std::exchange(*this, KnownLists{}));
    }

    // How the list came from the root's, when that is known.
    std::optional<ListDerivation> derivationOf(const QList<T> &list) const {
        if (!hasRoot)
            return std::nullopt;
        if (sameList(list, root))
            return ListDerivation(root.size());
        qsizetype count = -1;
        if (!hasChain || !chainFromRoot)
            return std::nullopt;
        if (sameList(list, latest))
            count = splices.size();
        else if (sameList(list, written))
            count = writtenSplices;
        if (count < 0)
            return std::nullopt;
        ListDerivation derivation(root.size());
        for (qsizetype i = 0; i < count; ++i)
            derivation.replace(splices.at(i));
        if (!derivation.isValid() || derivation.size() != list.size())
            return std::nullopt;
        return derivation;
    }

    void note(const QList<T> &before, const QList<T> &after, const QList<ListDerivation::Splice> &told) {
        // A list given up here is often its records' last holder (a large layer's list): freed on the pool.
        if (hasChain && sameList(before, latest)) {
            releaseOnPool(std::exchange(written, latest));
            writtenSplices = splices.size();
        } else if (hasChain && sameList(before, written)) {
            // Written again from the same list (a drag step starts again from the state at its press).
            splices.resize(writtenSplices);
        } else {
            // From the root, or from a list not known yet (a drag's press before any step): the chain starts there.
            releaseOnPool(std::make_pair(std::exchange(latest, {}), std::exchange(written, {})));
            chainFromRoot = hasRoot && sameList(before, root);
            written = before;
            writtenSplices = 0;
            splices.clear();
        }
        splices.append(told);
        releaseOnPool(std::exchange(latest, after));
        hasChain = true;
    }

    // The list stored as the newest step: what is known from it on.
    void rebase(const QList<T> &list) {
        if (hasRoot && sameList(list, root))
            return;
        if (hasChain && sameList(list, written)) {
            splices = splices.mid(writtenSplices);
            writtenSplices = 0;
            releaseOnPool(std::exchange(root, list));
            hasRoot = true;
            chainFromRoot = true;
            return;
        }
        clear();
        root = list;
        hasRoot = true;
    }
};

} // namespace

struct SnapshotHistory::Known {
    KnownLists<CADTrace> traces;
    KnownLists<CADPad> pads;
    KnownLists<CADVia> vias;
    KnownLists<MechanicalHole> mechanicalHoles;
    KnownLists<CopperArea> copperAreas;

    void clear() {
        traces.clear();
        pads.clear();
        vias.clear();
        mechanicalHoles.clear();
        copperAreas.clear();
    }
};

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

    void setExtras(const LayerSnapshot &snapshot) {
        linkedViaDrills = snapshot.linkedViaDrills;
        linkDrills = snapshot.linkDrills;
        throughViaState = snapshot.throughViaState;
        hasThroughViaState = snapshot.hasThroughViaState;
        otherLayerPads = snapshot.otherLayerPads;
    }
    void takeExtras(LayerSnapshot &snapshot) const {
        snapshot.linkedViaDrills = linkedViaDrills;
        snapshot.linkDrills = linkDrills;
        snapshot.throughViaState = throughViaState;
        snapshot.hasThroughViaState = hasThroughViaState;
        snapshot.otherLayerPads = otherLayerPads;
    }
};

namespace {

// The list stored beside the step `like` (null: none), taking over what it holds unchanged: where the list came from
// `like`'s by known writes, only the records written are its own.
template <typename T>
SharedRuns<T> storedBeside(const QList<T> &list, const SharedRuns<T> *like, const KnownLists<T> *known) {
    if (!like)
        return SharedRuns<T>::whole(list);
    if (known) {
        const std::optional<ListDerivation> derivation = known->derivationOf(list);
        if (derivation && derivation->earlierSize() == like->size())
            return SharedRuns<T>::derived(list, *like, *derivation);
    }
    return SharedRuns<T>::compared(list, *like);
}

} // namespace

SnapshotHistory::SnapshotHistory() : m_known(std::make_unique<Known>()) {}

SnapshotHistory::~SnapshotHistory() = default;

bool SnapshotHistory::isEmpty() const {
    return m_steps.isEmpty();
}

qsizetype SnapshotHistory::size() const {
    return m_steps.size();
}

void SnapshotHistory::clear() {
    // The steps are often the last holders of a large layer's old records: freed on the pool.
    releaseOnPool(std::exchange(m_steps, {}));
    m_known->clear();
}

void SnapshotHistory::append(const LayerSnapshot &snapshot, const SnapshotHistory *like) {
    const SnapshotHistory *reference = like && !like->m_steps.isEmpty() ? like : this;
    const Stored *step = reference->m_steps.isEmpty() ? nullptr : &reference->m_steps.last();
    const Known *known = step ? reference->m_known.get() : nullptr;
    Stored stored;
    stored.traces = storedBeside(snapshot.traces, step ? &step->traces : nullptr, known ? &known->traces : nullptr);
    stored.pads = storedBeside(snapshot.pads, step ? &step->pads : nullptr, known ? &known->pads : nullptr);
    stored.vias = storedBeside(snapshot.vias, step ? &step->vias : nullptr, known ? &known->vias : nullptr);
    stored.mechanicalHoles = storedBeside(snapshot.mechanicalHoles, step ? &step->mechanicalHoles : nullptr,
                                          known ? &known->mechanicalHoles : nullptr);
    stored.copperAreas = storedBeside(snapshot.copperAreas, step ? &step->copperAreas : nullptr,
                                      known ? &known->copperAreas : nullptr);
    stored.patterns =
        storedBeside<PatternTools::Pattern>(snapshot.patterns, step ? &step->patterns : nullptr, nullptr);
    stored.setExtras(snapshot);
    m_steps.append(std::move(stored));
    // What is known from the new newest step on: the lists it was made of, and what was written from them.
    if (reference != this)
        m_known->clear();
    m_known->traces.rebase(snapshot.traces);
    m_known->pads.rebase(snapshot.pads);
    m_known->vias.rebase(snapshot.vias);
    m_known->mechanicalHoles.rebase(snapshot.mechanicalHoles);
    m_known->copperAreas.rebase(snapshot.copperAreas);
}

void SnapshotHistory::removeFirst() {
    if (m_steps.isEmpty())
        return;
    if (m_steps.size() == 1)
        m_known->clear();
    releaseOnPool(m_steps.takeFirst());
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
    stored.takeExtras(snapshot);
    return snapshot;
}

void SnapshotHistory::removeLast() {
    if (m_steps.isEmpty())
        return;
    m_known->clear();
    releaseOnPool(m_steps.takeLast());
}

LayerSnapshot SnapshotHistory::lastWithoutLists() const {
    LayerSnapshot snapshot;
    if (!m_steps.isEmpty())
        m_steps.last().takeExtras(snapshot);
    return snapshot;
}

void SnapshotHistory::replaceLastWithoutLists(const LayerSnapshot &snapshot) {
    if (!m_steps.isEmpty())
        m_steps.last().setExtras(snapshot);
}

template <typename T>
void SnapshotHistory::noteWrite(const QList<T> &before, const QList<T> &after,
                                const QList<ListDerivation::Splice> &splices) {
    if constexpr (std::is_same_v<T, CADTrace>)
        m_known->traces.note(before, after, splices);
    else if constexpr (std::is_same_v<T, CADPad>)
        m_known->pads.note(before, after, splices);
    else if constexpr (std::is_same_v<T, CADVia>)
        m_known->vias.note(before, after, splices);
    else if constexpr (std::is_same_v<T, MechanicalHole>)
        m_known->mechanicalHoles.note(before, after, splices);
    else
        m_known->copperAreas.note(before, after, splices);
}

template void SnapshotHistory::noteWrite(const QList<CADTrace> &, const QList<CADTrace> &,
                                         const QList<ListDerivation::Splice> &);
template void SnapshotHistory::noteWrite(const QList<CADPad> &, const QList<CADPad> &,
                                         const QList<ListDerivation::Splice> &);
template void SnapshotHistory::noteWrite(const QList<CADVia> &, const QList<CADVia> &,
                                         const QList<ListDerivation::Splice> &);
template void SnapshotHistory::noteWrite(const QList<MechanicalHole> &, const QList<MechanicalHole> &,
                                         const QList<ListDerivation::Splice> &);
template void SnapshotHistory::noteWrite(const QList<CopperArea> &, const QList<CopperArea> &,
                                         const QList<ListDerivation::Splice> &);
