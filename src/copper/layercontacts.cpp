#include "layercontacts.h"

#include "coppergeometrycache.h"
#include "copperlayerhelpers.h"
#include "footprintpadgeometry.h"
#include "listchange.h"
#include "perftrace.h"
#include "releaseonpool.h"
#include "sharedregions.h"
#include "sidebyside.h"
#include "uniformgrid.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>

namespace {

const QChar kUnitSeparator(0x001F);

quint64 nextSerial() {
    static std::atomic<quint64> serial{0};
    return ++serial;
}

using LabelOfKey = LayerContacts::Entry::LabelOfKey;

// The entry of a contact, its serial not given yet.
std::shared_ptr<LayerContacts::Entry> unnumberedEntryOf(const std::optional<CopperContact> &contact,
                                                        LabelOfKey labelOfKey = LabelOfKey::None) {
    return contact ? std::make_shared<LayerContacts::Entry>(*contact, labelOfKey) : nullptr;
}

std::shared_ptr<const LayerContacts::Entry> numbered(std::shared_ptr<LayerContacts::Entry> entry) {
    if (entry)
        entry->serial = nextSerial();
    return entry;
}

std::shared_ptr<const LayerContacts::Entry> entryOf(const std::optional<CopperContact> &contact,
                                                    LabelOfKey labelOfKey = LabelOfKey::None) {
    return numbered(unnumberedEntryOf(contact, labelOfKey));
}

// Whether two transforms hold the very same numbers (a copy of one maps every point exactly as the other).
bool sameBits(const QTransform &a, const QTransform &b) {
    const double x[] = {a.m11(), a.m12(), a.m13(), a.m21(), a.m22(), a.m23(), a.m31(), a.m32(), a.m33()};
    const double y[] = {b.m11(), b.m12(), b.m13(), b.m21(), b.m22(), b.m23(), b.m31(), b.m32(), b.m33()};
    return std::memcmp(x, y, sizeof(x)) == 0;
}

// Entries are copied by the thousand from one collection into the next, and each copy of a shared pointer waits for
// the line of its count: the lines of the entries a few places ahead are asked for while the copies go on. The count
// of an entry made by make_shared sits just before it (a hint only: any other layout costs a wasted fetch).
constexpr qsizetype kCountsAhead = 8;
inline void fetchCountAhead(const LayerContacts::Entry *entry) {
#if defined(__GNUC__)
    if (entry)
        __builtin_prefetch(reinterpret_cast<const char *>(entry) - sizeof(void *), 1, 0);
#else
    (void)entry;
#endif
}

// Below this many entries to make, they are made one after another: a layer's objects made anew (a layer's first
// collection, thousands of traces) are made side by side.
constexpr qsizetype kEntriesMadeSideBySide = 256;
// The same for placed components, each of several pads.
constexpr qsizetype kComponentsMadeSideBySide = 32;

// The entries makeEntry(i) (unnumbered) of the positions given, side by side, numbered afterwards in the order of the
// positions (as numbering them one after another does). Null where there is no contact.
template <typename MakeEntry>
std::vector<std::shared_ptr<const LayerContacts::Entry>> entriesMadeSideBySide(const QList<qsizetype> &positions,
                                                                               const MakeEntry &makeEntry) {
    std::vector<std::shared_ptr<LayerContacts::Entry>> made(size_t(positions.size()));
    constexpr qsizetype kRun = 32;
    SideBySide::forEach(
        positions.size(), [&](qsizetype k) { made[size_t(k)] = makeEntry(positions.at(k)); }, kRun);
    std::vector<std::shared_ptr<const LayerContacts::Entry>> entries(made.size());
    for (size_t k = 0; k < made.size(); ++k)
        entries[k] = numbered(std::move(made[k]));
    return entries;
}

// unchangedPositions from the change between the lists, worked out already.
template <typename T>
QList<qsizetype> unchangedPositionsOf(const QList<T> &before, const QList<T> &after, const ListChange<T> &change) {
    QList<qsizetype> from(after.size(), -1);
    if (!change.ok)
        return from;
    for (qsizetype i = 0; i < change.head; ++i)
        from[i] = i;
    for (qsizetype k = 0; k < change.tail; ++k)
        from[after.size() - 1 - k] = before.size() - 1 - k;
    for (const qsizetype i : change.changedAt)
        from[i] = -1;
    // Records between the head and the tail that are still in the list, elsewhere, keep their entries.
    const std::vector<qsizetype> moved = unchangedInChangedSpan(before, after, change);
    for (size_t k = 0; k < moved.size(); ++k) {
        if (moved[k] >= 0)
            from[change.head + qsizetype(k)] = moved[k];
    }
    return from;
}

// For every record of `after`, its position in `before` when it is the same record there, else -1. `followed` tells
// whether the change could be followed (else every record counts as new).
template <typename T>
QList<qsizetype> unchangedPositions(const QList<T> &before, const QList<T> &after, bool *followed = nullptr) {
    if (followed)
        *followed = true;
    if (before.constData() == after.constData() && before.size() == after.size()) {
        QList<qsizetype> from(after.size());
        std::iota(from.begin(), from.end(), qsizetype(0));
        return from;
    }
    const ListChange<T> change = compareLists(before, after, -1);
    if (followed)
        *followed = change.ok;
    return unchangedPositionsOf(before, after, change);
}

// Whether the records found in the list before (positions of at least 0) keep their order.
bool inTheirOrder(const QList<qsizetype> &from) {
    qsizetype last = -1;
    for (const qsizetype at : from) {
        if (at < 0)
            continue;
        if (at <= last)
            return false;
        last = at;
    }
    return true;
}

// Membership in a set of ids. An edit changes a few: they are compared one by one (their lengths first), which costs
// less than hashing each id asked about along a list of thousands.
class IdMatcher {
public:
    explicit IdMatcher(const QSet<QString> &ids) : m_ids(ids) {
        if (ids.size() <= kFew)
            m_few = QList<QString>(ids.cbegin(), ids.cend());
    }
    bool isEmpty() const { return m_ids.isEmpty(); }
    bool contains(const QString &id) const {
        if (m_ids.size() > kFew)
            return m_ids.contains(id);
        // Ids of one kind share their length and a long prefix ("via_link_" and a UUID): their last characters set
        // nearly every pair apart before the texts are compared.
        const qsizetype n = id.size();
        return std::any_of(m_few.cbegin(), m_few.cend(), [&id, n](const QString &few) {
            return few.size() == n && (n == 0 || few.constData()[n - 1] == id.constData()[n - 1]) && few == id;
        });
    }

private:
    static constexpr qsizetype kFew = 8;
    QSet<QString> m_ids;
    QList<QString> m_few;
};

// unchangedPositions of two lists and whether the change could be followed; where it could, what the comparison would
// name as come (the records changed in the head or the tail, then the changed span of the new list) and whether it
// names anything at all (gone or come).
struct ListPositions {
    QList<qsizetype> from;
    bool followed = false;
    QList<qsizetype> changedAt; // positions in the new list
    qsizetype spanBegin = 0;    // the changed span of the new list
    qsizetype spanEnd = 0;
    bool names = false;
};
using LinkPositions = ListPositions;

// unchangedPositions of two lists, read without copying the records that changed: a through VIA moved or deleted
// takes its link out of the list (and puts its new form at the end), and an undo state can do the same with a VIA,
// so that every record after its old place is in the changed span, which the comparison would copy twice. The same
// head, tail, changed records and span; `followed` tells what keepsIdsApart tells of the records the comparison
// would name.
template <typename T> ListPositions positionsOf(const QList<T> &before, const QList<T> &after) {
    ListPositions made;
    const qsizetype n0 = before.size();
    const qsizetype n1 = after.size();
    made.from = QList<qsizetype>(n1, -1);
    QList<qsizetype> changedAt; // positions in `after`; the record before is at the same place in the head, the
                                // place as far from the end in the tail
    qsizetype head = 0;
    for (; head < n0 && head < n1 && before.at(head).id == after.at(head).id; ++head) {
        if (before.at(head) == after.at(head))
            made.from[head] = head;
        else
            changedAt.append(head);
    }
    const qsizetype inHead = changedAt.size();
    qsizetype tail = 0;
    for (; tail < n0 - head && tail < n1 - head && before.at(n0 - 1 - tail).id == after.at(n1 - 1 - tail).id; ++tail) {
        if (before.at(n0 - 1 - tail) == after.at(n1 - 1 - tail))
            made.from[n1 - 1 - tail] = n0 - 1 - tail;
        else
            changedAt.append(n1 - 1 - tail);
    }
    // The records the comparison names as gone and come: the changed ones and the spans. One table of the ids, which
    // views the lists' own texts (no id is copied), holds what the comparison's sets of ids gone and come and its
    // lookup of the span before (the last place of an id there) hold.
    struct Seen {
        qsizetype lastBefore = -1; // in the span of the list before
        bool went = false;
        bool came = false;
    };
    QHash<QStringView, Seen> seen;
    seen.reserve(std::max<qsizetype>(n0 - tail - head, 0) + changedAt.size() + 1);
    bool apart = true;
    const auto went = [&](const T &link) -> Seen & {
        apart = apart && !link.id.isEmpty();
        Seen &s = seen[QStringView(link.id)];
        s.went = true;
        return s;
    };
    const auto came = [&](const T &link) -> Seen & {
        Seen &s = seen[QStringView(link.id)];
        apart = apart && !link.id.isEmpty() && !s.came;
        s.came = true;
        return s;
    };
    for (qsizetype k = 0; k < changedAt.size(); ++k) {
        const qsizetype at = changedAt.at(k);
        went(k < inHead ? before.at(at) : before.at(n0 - (n1 - at)));
        came(after.at(at));
    }
    for (qsizetype i = head; i < n0 - tail; ++i)
        went(before.at(i)).lastBefore = i;
    for (qsizetype i = head; i < n1 - tail; ++i) {
        const qsizetype was = came(after.at(i)).lastBefore;
        if (was >= 0 && before.at(was) == after.at(i))
            made.from[i] = was;
    }
    if (apart) {
        // The ids that came and did not go must each stand once in the new list.
        qsizetype fresh = 0;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            fresh += it->came && !it->went ? 1 : 0;
        if (fresh > 0) {
            qsizetype found = 0;
            for (const T &link : after) {
                const auto it = seen.constFind(QStringView(link.id));
                found += it != seen.cend() && it->came && !it->went ? 1 : 0;
            }
            apart = found == fresh;
        }
    }
    made.followed = apart;
    if (!apart) {
        made.from = QList<qsizetype>(n1, -1);
        return made;
    }
    made.changedAt = std::move(changedAt);
    made.spanBegin = head;
    made.spanEnd = n1 - tail;
    made.names = !made.changedAt.isEmpty() || n0 - tail > head || n1 - tail > head;
    return made;
}

// What differs between two VIA lists: whether some VIA went, came or changed, where the new forms of those new or
// changed stand in the new list, and where each VIA that stayed the same record stands in the other list. Where the
// change cannot be followed every VIA of either list counts as changed (`followed` false).
struct ViaChange {
    bool changed = false;
    QList<qsizetype> addedAt; // the new forms, positions in the new list
    QList<qsizetype> from;    // per VIA of the new list, its position in the old one (-1: new or changed)
    std::vector<qint32> to;   // per VIA of the old list, its position in the new one (-1: gone or changed)
    bool followed = true;
};

std::shared_ptr<const ViaChange> comparedVias(const QList<CADVia> &before, const QList<CADVia> &after) {
    auto made = std::make_shared<ViaChange>();
    if (before.constData() == after.constData() && before.size() == after.size()) {
        made->from.resize(after.size());
        std::iota(made->from.begin(), made->from.end(), qsizetype(0));
        made->to.resize(size_t(before.size()));
        std::iota(made->to.begin(), made->to.end(), qint32(0));
        return made;
    }
    const auto addSpan = [&made](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            made->addedAt.append(i);
    };
    if (onApplicationThread() || handedComparison(before, after)) {
        // The window's thread keeps its comparisons (and elsewhere one it handed over is read).
        const ListChange<CADVia> change = compareLists(before, after, -1);
        made->changed = !change.removed.isEmpty() || !change.added.isEmpty();
        made->addedAt = change.changedAt;
        if (change.ok)
            addSpan(change.head, after.size() - change.tail);
        made->from = unchangedPositionsOf(before, after, change);
        made->followed = change.ok;
    } else {
        ListPositions positions = positionsOf(before, after);
        made->changed = positions.names;
        made->addedAt = std::move(positions.changedAt);
        if (positions.followed)
            addSpan(positions.spanBegin, positions.spanEnd);
        made->from = std::move(positions.from);
        made->followed = positions.followed;
    }
    made->to.assign(size_t(before.size()), -1);
    for (qsizetype i = 0; i < made->from.size(); ++i) {
        if (made->from.at(i) >= 0)
            made->to[size_t(made->from.at(i))] = qint32(i);
    }
    if (!made->followed)
        made->changed = made->changed || !before.isEmpty() || !after.isEmpty();
    return made;
}

// What `compute` makes of two lists, remembered for the last `Capacity` pairs: the collections of every layer of a
// synchronization group follow the same change of the board's lists, which the first of them works out while the
// others wait for it. An entry holds copies of its lists, so that a list still shared with one holds what was
// compared. Safe from several threads.
template <typename T, typename Result, qsizetype Capacity> class ListPairMemo {
public:
    template <typename Compute>
    std::shared_ptr<const Result> of(const QList<T> &before, const QList<T> &after, const Compute &compute) {
        std::shared_ptr<Entry> entry;
        std::shared_ptr<Entry> dropped;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const std::shared_ptr<Entry> &held : std::as_const(m_entries)) {
                if (held->before.isSharedWith(before) && held->after.isSharedWith(after)) {
                    entry = held;
                    break;
                }
            }
            if (!entry) {
                entry = std::make_shared<Entry>(before, after);
                m_entries.prepend(entry);
                if (m_entries.size() > Capacity)
                    dropped = m_entries.takeLast();
            }
        }
        // The lists of the entry dropped are often the last copies of a board's old lists: freed on the pool, not here.
        if (dropped)
            releaseOnPool(std::move(dropped));
        std::call_once(entry->once, [&entry, &compute] { entry->result = compute(entry->before, entry->after); });
        return entry->result;
    }

private:
    struct Entry {
        Entry(QList<T> b, QList<T> a) : before(std::move(b)), after(std::move(a)) {}
        QList<T> before;
        QList<T> after;
        std::once_flag once;
        std::shared_ptr<const Result> result;
    };
    std::mutex m_mutex;
    QList<std::shared_ptr<Entry>> m_entries;
};

// comparedVias of the VIA lists of a group's layers, remembered for a few pairs.
std::shared_ptr<const ViaChange> changedVias(const QList<CADVia> &before, const QList<CADVia> &after) {
    static ListPairMemo<CADVia, ViaChange, 32> memo;
    return memo.of(before, after, comparedVias);
}

// The positions in `before` of the links of `after` that are the same links there (-1 for the others), and whether
// the change could be followed.
QList<qsizetype> unchangedLinkPositions(const QList<ViaLinking::Link> &before, const QList<ViaLinking::Link> &after,
                                        bool *followed) {
    if (before.constData() == after.constData() && before.size() == after.size())
        return unchangedPositions(before, after, followed);
    static ListPairMemo<ViaLinking::Link, LinkPositions, 4> memo;
    const std::shared_ptr<const LinkPositions> positions =
        memo.of(before, after, [](const QList<ViaLinking::Link> &b, const QList<ViaLinking::Link> &a) {
            // A whole answer the window's thread found is read; otherwise the positions are found without it.
            if (std::optional<ListChange<ViaLinking::Link>> handed = handedComparison(b, a)) {
                auto made = std::make_shared<LinkPositions>();
                made->from = unchangedPositionsOf(b, a, *handed);
                made->followed = true;
                return std::shared_ptr<const LinkPositions>(std::move(made));
            }
            return std::shared_ptr<const LinkPositions>(std::make_shared<LinkPositions>(positionsOf(b, a)));
        });
    *followed = positions->followed;
    return positions->from;
}

} // namespace

// The frame of the layer that the copper of its traces is made in.
struct LayerContacts::Frame {
    QTransform toMillimeters; // pixelToMillimeterTransform
    QTransform calibration;   // directionalCalibrationTransform
    double millimetersPerPixel = 0.0;

    explicit Frame(const ProjectImage &layer)
        : toMillimeters(layer.pixelToMillimeterTransform()), calibration(layer.directionalCalibrationTransform()),
          millimetersPerPixel(layer.millimetersPerPixel()) {
        // A transform works out its kind when first used and keeps it: done here, so that the copper of several
        // entries made at once on several threads only reads the frame.
        (void)toMillimeters.type();
        (void)calibration.type();
    }
    bool sameAs(const Frame &other) const {
        return sameBits(toMillimeters, other.toMillimeters) && sameBits(calibration, other.calibration) &&
               std::memcmp(&millimetersPerPixel, &other.millimetersPerPixel, sizeof(double)) == 0;
    }
};

// A trace's copper as traceContact makes it: its points stroked in the layer's frame, in millimetres.
class LayerContacts::TraceCopper final : public Entry::Source {
public:
    TraceCopper(std::shared_ptr<const Frame> frame, const CADTrace &trace)
        : m_frame(std::move(frame)), m_points(tracePolygon(trace)), m_widthMillimeters(trace.width_mm) {}
    QPainterPath copperPath() const override {
        return m_frame->toMillimeters.map(
            traceStrokePath(m_frame->calibration, m_frame->millimetersPerPixel, m_points, m_widthMillimeters));
    }

private:
    std::shared_ptr<const Frame> m_frame;
    QPolygonF m_points;
    double m_widthMillimeters = 0.0;
};

// A pad's copper as footprintPadContacts makes it, from the placed component (shared by the entries of its pads).
class LayerContacts::FootprintPadCopper final : public Entry::Source {
public:
    FootprintPadCopper(std::shared_ptr<const ComponentLibrary::ComponentInstance> instance, qsizetype pad)
        : m_instance(std::move(instance)), m_pad(pad) {}
    QPainterPath copperPath() const override {
        return footprintPadCopperPath(*m_instance, m_instance->definition_snapshot.footprint.pads.at(m_pad));
    }

private:
    std::shared_ptr<const ComponentLibrary::ComponentInstance> m_instance;
    qsizetype m_pad = 0;
};

LayerContacts::Entry::Entry(CopperContact madeContact, LabelOfKey labelOfKey)
    : contact(std::move(madeContact)), m_labelOfKey(labelOfKey) {
    // A physical VIA's circle is the same on every layer of its board: held once.
    m_copper = CopperGeometry::sharedRegionOfPath(contact.copperPath, contact.center, contact.radius,
                                                  kFillFlatnessMillimeters);
    contact.copperPath = QPainterPath();
}

LayerContacts::Entry::Entry(CopperContact madeContact, std::shared_ptr<const Source> source, LabelOfKey labelOfKey)
    : contact(std::move(madeContact)), m_labelOfKey(labelOfKey), m_source(std::move(source)) {
    contact.copperPath = QPainterPath();
}

QString LayerContacts::Entry::label() const {
    // The key is the kind, ':' and the id (makeContactOverrideKey).
    switch (m_labelOfKey) {
    case LabelOfKey::Trace:
        return traceContactLabel(QStringView(contact.key).sliced(qsizetype(sizeof("trace:") - 1)));
    case LabelOfKey::Via:
        return viaContactLabel(QStringView(contact.key).sliced(qsizetype(sizeof("via:") - 1)));
    case LabelOfKey::None:
        break;
    }
    return contact.label;
}

const CopperGeometry::Region &LayerContacts::Entry::copper() const {
    std::call_once(m_copperMade, [this] {
        if (!m_source)
            return;
        m_copper = CopperGeometry::sharedRegionOfPath(m_source->copperPath(), contact.center, contact.radius,
                                                      kFillFlatnessMillimeters);
        m_source.reset();
    });
    return m_copper;
}

void LayerContacts::FollowedIds::settle() {
    constexpr qsizetype kMostApart = 64;
    if (m_joined.size() + m_left.size() <= kMostApart)
        return;
    if (m_whole.isEmpty()) {
        m_whole = std::exchange(m_joined, {});
        return;
    }
    for (const QString &id : std::as_const(m_left))
        m_whole.remove(id);
    for (const QString &id : std::as_const(m_joined))
        m_whole.insert(id);
    m_left.clear();
    m_joined.clear();
}

bool LayerContacts::readsTheSame(const ProjectImage &layer, const QList<ProjectImage> &layers,
                                 const QList<ViaLinking::Link> &viaLinks,
                                 const QList<ComponentLibrary::ComponentInstance> *instances) const {
    if (layer.id() != m_layerId || layer.layerKind() != m_kind || layer.gerberLayerType() != m_manufacturingType ||
        layer.synchronizationGroupId() != m_group || layer.millimetersPerPixel() != m_millimetersPerPixel ||
        layer.pixelToMillimeterTransform() != m_toMillimeters ||
        layer.directionalCalibrationTransform() != m_calibration ||
        layer.synchronizationTransform() != m_synchronization)
        return false;
    if (!layer.traces().isSharedWith(m_traces) || !layer.pads().isSharedWith(m_pads) ||
        !layer.vias().isSharedWith(m_vias) || !viaLinks.isSharedWith(m_links))
        return false;
    if ((instances != nullptr) != m_hasInstances || (instances && !instances->isSharedWith(m_instances)))
        return false;
    if (layers.size() != m_others.size())
        return false;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &other = layers.at(i);
        const OtherLayer &held = m_others.at(i);
        if (other.id() != held.id || isCopperCadLayer(other) != held.copper ||
            other.synchronizationGroupId() != held.group || other.synchronizationTransform() != held.synchronization ||
            !other.vias().isSharedWith(held.vias))
            return false;
    }
    return true;
}

std::shared_ptr<const LayerContacts> LayerContacts::collect(const ProjectImage &layer,
                                                            const QList<ProjectImage> &layers,
                                                            const QList<ViaLinking::Link> &viaLinks,
                                                            const QList<ComponentLibrary::ComponentInstance> *instances,
                                                            const std::shared_ptr<const LayerContacts> &previous) {
    if (previous && previous->readsTheSame(layer, layers, viaLinks, instances))
        return previous;
    PerfTrace trace("copper.rules.contacts", 0.0);
    auto made = std::shared_ptr<LayerContacts>(new LayerContacts);
    LayerContacts &c = *made;
    c.m_serial = nextSerial();
    c.m_layerId = layer.id();
    c.m_kind = layer.layerKind();
    c.m_manufacturingType = layer.gerberLayerType();
    c.m_group = layer.synchronizationGroupId();
    c.m_millimetersPerPixel = layer.millimetersPerPixel();
    c.m_toMillimeters = layer.pixelToMillimeterTransform();
    c.m_calibration = layer.directionalCalibrationTransform();
    c.m_synchronization = layer.synchronizationTransform();
    c.m_traces = layer.traces();
    c.m_pads = layer.pads();
    c.m_vias = layer.vias();
    c.m_links = viaLinks;
    c.m_hasInstances = instances != nullptr;
    if (instances)
        c.m_instances = *instances;
    for (const ProjectImage &other : layers)
        c.m_others.append({other.id(), isCopperCadLayer(other), other.synchronizationGroupId(),
                           other.synchronizationTransform(), other.vias()});

    // What the collection before this one made (the last one that had no problem), when it read the same layer
    // in the same frame: its entries are taken over for the objects that are the same.
    const LayerContacts *base =
        previous ? (previous->m_error.isEmpty() ? previous.get() : previous->m_base.get()) : nullptr;
    if (base && (base->m_layerId != c.m_layerId || base->m_group != c.m_group ||
                 base->m_millimetersPerPixel != c.m_millimetersPerPixel || base->m_toMillimeters != c.m_toMillimeters ||
                 base->m_calibration != c.m_calibration || base->m_synchronization != c.m_synchronization))
        base = nullptr;
    // The entries made here make their copper in the layer's frame: the base's where it is the very same.
    {
        auto frame = std::make_shared<const Frame>(layer);
        c.m_frame = base && base->m_frame && base->m_frame->sameAs(*frame) ? base->m_frame : std::move(frame);
    }
    const QString &layerId = c.m_layerId;
    const QString &group = c.m_group;
    // Which of the base's entries are taken over, per source list: the others are gone.
    struct Taken {
        std::vector<char> links, vias, traces, pads, instances;
    } taken;
    // Which of this collection's entries are made here, per source list.
    Taken fresh;
    if (base) {
        taken.links.assign(size_t(base->m_linkEntries.size()), 0);
        taken.vias.assign(size_t(base->m_viaEntries.size()), 0);
        taken.traces.assign(size_t(base->m_traceEntries.size()), 0);
        taken.pads.assign(size_t(base->m_padEntries.size()), 0);
        taken.instances.assign(size_t(base->m_instanceEntries.size()), 0);
    }

    std::optional<PerfTrace> step(std::in_place, "copper.rules.contacts.links", 0.0);
    // The VIA lists of the group's copper layers that changed since the base are compared side by side, each once for
    // all the collections that follow the same edit: the steps below ask for them one after another.
    if (base && base->m_others.size() == c.m_others.size()) {
        QList<int> changedLists;
        for (int i = 0; i < c.m_others.size(); ++i) {
            const OtherLayer &now = c.m_others.at(i);
            const OtherLayer &was = base->m_others.at(i);
            if (now.copper && now.group == c.m_group && was.id == now.id && !was.vias.isSharedWith(now.vias))
                changedLists.append(i);
        }
        if (changedLists.size() > 1) {
            SideBySide::forEach(changedLists.size(), [&](qsizetype k) {
                const int i = changedLists.at(k);
                (void)changedVias(base->m_others.at(i).vias, c.m_others.at(i).vias);
            });
        }
    }
    // 1. Layers by id; 2. the VIAs of other layers linked to one of this layer without a through stack.
    const QHash<QString, int> layerIndex = layerIndexById(layers);
    c.m_covered = viasLinkedToLayer(layer, layers, layerIndex, viaLinks);

    // 3. Physical VIAs: a link's contact stands while the link, its MASTER VIA and the MASTER layer's frame do. The set
    // of physical VIAs is the base's with the links that came or went (unless the base's ids repeat).
    bool linksFollowed = false;
    const QList<qsizetype> linkFrom =
        base ? unchangedLinkPositions(base->m_links, viaLinks, &linksFollowed) : QList<qsizetype>(viaLinks.size(), -1);
    const bool physicalFromBase = base && linksFollowed && base->m_physical.size() == base->m_physicalLinks;
    c.m_keepsOrder = inTheirOrder(linkFrom);
    QSet<QString> leftPhysical;   // ids physical in the base and no longer
    QSet<QString> joinedPhysical; // ids physical now and not in the base
    if (physicalFromBase) {
        c.m_physical = base->m_physical;
        QList<bool> kept(base->m_links.size(), false);
        for (const qsizetype from : linkFrom) {
            if (from >= 0)
                kept[from] = true;
        }
        for (qsizetype b = 0; b < base->m_links.size(); ++b) {
            if (!kept.at(b) && base->m_linkPhysical.at(b)) {
                c.m_physical.remove(base->m_links.at(b).id);
                leftPhysical.insert(base->m_links.at(b).id);
            }
        }
    }
    // Per MASTER layer, whether it is the base's in the same frame and where its VIAs that stayed the same stand now
    // (worked out when a link first names it). A link's MASTER VIA stands while its record does: it is then still the
    // first VIA of its id (ids that repeat where the list changed are not followed).
    struct MasterState {
        bool checked = false;
        std::shared_ptr<const ViaChange> change; // null: the layer or its frame changed
    };
    std::vector<MasterState> masters(size_t(layers.size()));
    // The position of a kept link's MASTER VIA in its list now, -1 when the VIA changed (the base's link `from`).
    const auto keptMasterVia = [&](int masterIndex, qsizetype from) -> qsizetype {
        MasterState &state = masters[size_t(masterIndex)];
        if (!state.checked) {
            state.checked = true;
            const OtherLayer &now = c.m_others.at(masterIndex);
            if (base && masterIndex < base->m_others.size() && base->m_others.at(masterIndex).id == now.id &&
                base->m_others.at(masterIndex).synchronization == now.synchronization)
                state.change = changedVias(base->m_others.at(masterIndex).vias, now.vias);
        }
        const qsizetype was = base->m_linkMaster.at(from);
        if (!state.change || !state.change->followed || was < 0 || size_t(was) >= state.change->to.size())
            return -1;
        return state.change->to[size_t(was)];
    };
    QHash<int, QHash<QString, int>> viaPositions;
    QHash<int, int> lookups; // per MASTER layer, the VIAs looked up by walking its list
    const auto masterVia = [&](int masterIndex, const QString &viaId) -> const CADVia * {
        auto it = viaPositions.find(masterIndex);
        // An edit changes a few links: their VIAs are found by walking the list, which costs less than hashing it.
        constexpr int kWalks = 4;
        if (it == viaPositions.end() && lookups[masterIndex]++ < kWalks) {
            const QList<CADVia> &vias = layers.at(masterIndex).vias();
            const auto found =
                std::find_if(vias.cbegin(), vias.cend(), [&viaId](const CADVia &via) { return via.id == viaId; });
            return found != vias.cend() ? &*found : nullptr;
        }
        if (it == viaPositions.end()) {
            QHash<QString, int> positions;
            const QList<CADVia> &vias = layers.at(masterIndex).vias();
            for (int v = 0; v < vias.size(); ++v) {
                if (!positions.contains(vias.at(v).id))
                    positions.insert(vias.at(v).id, v);
            }
            it = viaPositions.insert(masterIndex, positions);
        }
        const int at = it->value(viaId, -1);
        return at >= 0 ? &layers.at(masterIndex).vias().at(at) : nullptr;
    };
    fresh.links.assign(size_t(viaLinks.size()), 0);
    // Nothing a link reads changed (the base's very links, and every layer as it was with its very VIAs): the base's
    // verdicts and entries are this collection's.
    // A link's entry reads its MASTER layer's VIAs alone: the VIAs of the other layers (a plain VIA added on one of
    // them) do not matter to it.
    const auto layerAsItWas = [base](const OtherLayer &was, const OtherLayer &now) {
        const qsizetype at = &was - base->m_others.constData();
        const bool master = std::binary_search(base->m_masterLayers.cbegin(), base->m_masterLayers.cend(), int(at));
        return was.id == now.id && was.synchronization == now.synchronization &&
               (!master || (was.vias.constData() == now.vias.constData() && was.vias.size() == now.vias.size()));
    };
    const bool linksAsTheyWere =
        physicalFromBase && base->m_links.constData() == viaLinks.constData() &&
        base->m_links.size() == viaLinks.size() && base->m_others.size() == c.m_others.size() &&
        std::equal(base->m_others.cbegin(), base->m_others.cend(), c.m_others.cbegin(), layerAsItWas);
    if (linksAsTheyWere) {
        c.m_linkEntries = base->m_linkEntries;
        c.m_linkPhysical = base->m_linkPhysical;
        c.m_linkMaster = base->m_linkMaster;
        c.m_physicalLinks = base->m_physicalLinks;
        c.m_masterLayers = base->m_masterLayers;
        std::fill(taken.links.begin(), taken.links.end(), char(1));
    } else {
        c.m_linkEntries.resize(viaLinks.size());
        c.m_linkPhysical.resize(viaLinks.size());
        c.m_linkMaster = QList<qsizetype>(viaLinks.size(), -1);
    }
    // Collected from nothing, the contacts of the board's physical VIAs are made side by side first: those of the
    // links the walk below reaches (up to the first link without a recipe or a MASTER VIA), numbered in link order.
    struct MadeLink {
        std::shared_ptr<const Entry> entry;
        QString error;
    };
    QHash<qsizetype, MadeLink> madeLinks;
    if (!base) {
        struct Pending {
            qsizetype link = -1;
            const ThroughViaStackLayer *recipe = nullptr;
            int masterIndex = -1;
            const CADVia *master = nullptr;
        };
        QList<Pending> pending;
        for (const ViaLinking::Link &link : viaLinks) {
            if (!link.through_stack || link.synchronization_group_id != group)
                continue;
            const ThroughViaStackLayer *recipe = layerRecipe(link, layerId);
            const int masterIndex = recipe ? layerIndex.value(link.master_layer_id, -1) : -1;
            const CADVia *master = masterIndex >= 0 ? masterVia(masterIndex, link.master_via_id) : nullptr;
            if (!master)
                break;
            pending.append({qsizetype(&link - viaLinks.constData()), recipe, masterIndex, master});
        }
        if (pending.size() >= kEntriesMadeSideBySide) {
            std::vector<std::shared_ptr<Entry>> made(size_t(pending.size()));
            std::vector<QString> errors(size_t(pending.size()));
            SideBySide::forEach(
                pending.size(),
                [&](qsizetype k) {
                    const Pending &p = pending.at(k);
                    const std::optional<CopperContact> contact =
                        physicalViaContact(layer, viaLinks.at(p.link), *p.recipe, layers.at(p.masterIndex), *p.master,
                                           &errors[size_t(k)], ContactLabel::LeftOut);
                    made[size_t(k)] = unnumberedEntryOf(contact, LabelOfKey::Via);
                },
                16);
            madeLinks.reserve(pending.size());
            for (qsizetype k = 0; k < pending.size(); ++k)
                madeLinks.insert(pending.at(k).link,
                                 {numbered(std::move(made[size_t(k)])), std::move(errors[size_t(k)])});
        }
    }
    QString lastMasterId;
    int lastMasterIndex = -1;
    for (qsizetype l = 0; l < viaLinks.size() && !linksAsTheyWere; ++l) {
        const ViaLinking::Link &link = viaLinks.at(l);
        const qsizetype from = linkFrom.at(l);
        const ThroughViaStackLayer *recipe = nullptr;
        if (from >= 0) {
            // The same link on the same layer of the same group: the base's verdict, which had no problem.
            if (!base->m_linkPhysical.at(from))
                continue;
        } else {
            if (!link.through_stack || link.synchronization_group_id != group)
                continue;
            recipe = layerRecipe(link, layerId);
            if (!recipe) {
                c.m_error = QStringLiteral("Physical VIA is missing a layer recipe: ") + link.id;
                break;
            }
        }
        // The links of a group name a few MASTER layers, mostly one after another the same.
        if (!link.master_layer_id.isSharedWith(lastMasterId)) {
            lastMasterId = link.master_layer_id;
            lastMasterIndex = layerIndex.value(link.master_layer_id, -1);
        }
        const int masterIndex = lastMasterIndex;
        c.m_linkPhysical[l] = true;
        if (masterIndex >= 0 && (c.m_masterLayers.isEmpty() || c.m_masterLayers.constLast() != masterIndex))
            c.m_masterLayers.append(masterIndex);
        ++c.m_physicalLinks;
        if (!physicalFromBase) {
            c.m_physical.insert(link.id);
        } else if (from < 0 && !c.m_physical.contains(link.id)) {
            c.m_physical.insert(link.id);
            if (!leftPhysical.remove(link.id))
                joinedPhysical.insert(link.id);
        }
        if (l + kCountsAhead < viaLinks.size()) {
            const qsizetype ahead = linkFrom.at(l + kCountsAhead);
            if (ahead >= 0)
                fetchCountAhead(base->m_linkEntries.at(ahead).get());
        }
        if (from >= 0 && masterIndex >= 0) {
            const qsizetype masterAt = keptMasterVia(masterIndex, from);
            if (masterAt >= 0) {
                c.m_linkEntries[l] = base->m_linkEntries.at(from);
                c.m_linkMaster[l] = masterAt;
                taken.links[size_t(from)] = 1;
                continue;
            }
        }
        if (!recipe)
            recipe = layerRecipe(link, layerId);
        const CADVia *master = masterIndex >= 0 ? masterVia(masterIndex, link.master_via_id) : nullptr;
        if (!master) {
            c.m_error = QStringLiteral("Missing physical VIA or alignment: ") + link.id;
            break;
        }
        c.m_linkMaster[l] = master - layers.at(masterIndex).vias().constData();
        QString error;
        if (const auto made = madeLinks.find(l); made != madeLinks.end()) {
            c.m_linkEntries[l] = std::move(made->entry);
            error = std::move(made->error);
        } else {
            c.m_linkEntries[l] = entryOf(physicalViaContact(layer, link, *recipe, layers.at(masterIndex), *master,
                                                            &error, ContactLabel::LeftOut),
                                         LabelOfKey::Via);
        }
        fresh.links[size_t(l)] = 1;
        if (!error.isEmpty()) {
            c.m_error = error;
            break;
        }
    }
    std::sort(c.m_masterLayers.begin(), c.m_masterLayers.end());
    c.m_masterLayers.erase(std::unique(c.m_masterLayers.begin(), c.m_masterLayers.end()), c.m_masterLayers.end());
    c.m_physical.settle();
    // Links whose membership in the physical VIAs changed: a VIA linked by one of them is read again.
    const IdMatcher physicalChanged(leftPhysical + joinedPhysical);

    step.emplace("copper.rules.contacts.vias", 0.0);
    if (c.m_error.isEmpty()) {
        // 4. Plain VIAs of this layer: the base's verdicts and entries where its VIAs and the physical VIAs they name
        // are the base's.
        fresh.vias.assign(size_t(c.m_vias.size()), 0);
        const bool viasAsTheyWere = physicalFromBase && physicalChanged.isEmpty() &&
                                    base->m_vias.constData() == c.m_vias.constData() &&
                                    base->m_vias.size() == c.m_vias.size();
        QList<qsizetype> viaFrom;
        if (viasAsTheyWere) {
            c.m_viaEntries = base->m_viaEntries;
            c.m_viaPhysical = base->m_viaPhysical;
            std::fill(taken.vias.begin(), taken.vias.end(), char(1));
        } else {
            viaFrom = base ? changedVias(base->m_vias, c.m_vias)->from : QList<qsizetype>(c.m_vias.size(), -1);
            c.m_keepsOrder = c.m_keepsOrder && inTheirOrder(viaFrom);
            c.m_viaEntries.resize(c.m_vias.size());
            c.m_viaPhysical.resize(c.m_vias.size());
        }
        for (qsizetype v = 0; v < c.m_vias.size() && !viasAsTheyWere; ++v) {
            const CADVia &via = c.m_vias.at(v);
            const qsizetype from = viaFrom.at(v);
            const bool physical =
                physicalFromBase && from >= 0 &&
                        (physicalChanged.isEmpty() || !physicalChanged.contains(via.inter_layer_link_id))
                    ? base->m_viaPhysical.at(from)
                    : c.m_physical.contains(via.inter_layer_link_id);
            c.m_viaPhysical[v] = physical;
            if (physical)
                continue;
            if (from >= 0 && !base->m_viaPhysical.at(from)) {
                c.m_viaEntries[v] = base->m_viaEntries.at(from);
                taken.vias[size_t(from)] = 1;
            } else {
                c.m_viaEntries[v] = entryOf(plainViaContact(layer, via, ContactLabel::LeftOut), LabelOfKey::Via);
                fresh.vias[size_t(v)] = 1;
            }
        }

        // 5. Every VIA of another copper layer of this board must belong to a physical VIA or be linked here. The base
        // had no such VIA: where the VIAs linked here are the base's, only a changed VIA, or one whose link stopped
        // being a physical VIA, can be one.
        const IdMatcher left(leftPhysical);
        const bool sameCoverage =
            physicalFromBase && base->m_covered == c.m_covered && base->m_others.size() == c.m_others.size();
        for (int i = 0; i < layers.size() && c.m_error.isEmpty(); ++i) {
            const OtherLayer &other = c.m_others.at(i);
            if (other.id == layerId || !other.copper || other.group != group)
                continue;
            const auto uncovered = [&](const CADVia &via) {
                return !c.m_physical.contains(via.inter_layer_link_id) &&
                       !c.m_covered.contains(other.id + kUnitSeparator + via.id);
            };
            const OtherLayer *was = sameCoverage ? &base->m_others.at(i) : nullptr;
            if (was && was->id == other.id && was->copper == other.copper && was->group == other.group) {
                const std::shared_ptr<const ViaChange> change = changedVias(was->vias, other.vias);
                if (!change->changed && left.isEmpty())
                    continue;
                // A VIA that stayed the same record was covered in the base, by a link that is still a physical VIA
                // unless it left them, or by the same links here: only the new forms, and the VIAs of links no longer
                // physical, can be uncovered.
                if (change->followed && left.isEmpty()) {
                    // Then the first uncovered VIA of the list is the first uncovered new form (the new forms are
                    // not listed in their order): the list is not walked again for it.
                    qsizetype first = -1;
                    for (const qsizetype at : change->addedAt) {
                        if ((first < 0 || at < first) && uncovered(other.vias.at(at)))
                            first = at;
                    }
                    if (first >= 0)
                        c.m_error = QStringLiteral("VIA on another layer requires a physical layer recipe: ") +
                                    other.vias.at(first).id;
                    continue;
                }
                bool any = !change->followed || std::any_of(change->addedAt.cbegin(), change->addedAt.cend(),
                                                            [&](qsizetype at) { return uncovered(other.vias.at(at)); });
                for (qsizetype v = 0; v < other.vias.size() && !any && !left.isEmpty(); ++v) {
                    const CADVia &via = other.vias.at(v);
                    any = left.contains(via.inter_layer_link_id) && uncovered(via);
                }
                if (!any)
                    continue;
            }
            for (const CADVia &via : other.vias) {
                if (uncovered(via)) {
                    c.m_error = QStringLiteral("VIA on another layer requires a physical layer recipe: ") + via.id;
                    break;
                }
            }
        }
    }

    step.emplace("copper.rules.contacts.traces", 0.0);
    if (c.m_error.isEmpty()) {
        // 6. Finished traces; 7. standalone pads.
        // Each object's entry: the base's where the object is the same there (marked taken), else one made anew. The
        // base's very list of entries where the objects are the base's very list.
        const auto takeOrMake = [base](const auto &objects, const auto &objectsWere,
                                       const QList<std::shared_ptr<const Entry>> LayerContacts::*list,
                                       std::vector<char> &takenFrom, std::vector<char> &made, bool *inOrder,
                                       const auto &make) {
            made.assign(size_t(objects.size()), 0);
            if (base && objects.constData() == objectsWere.constData() && objects.size() == objectsWere.size()) {
                std::fill(takenFrom.begin(), takenFrom.end(), char(1));
                return base->*list;
            }
            const QList<qsizetype> from =
                base ? unchangedPositions(objectsWere, objects) : QList<qsizetype>(objects.size(), -1);
            *inOrder = *inOrder && inTheirOrder(from);
            QList<std::shared_ptr<const Entry>> entries(from.size());
            QList<qsizetype> toMake;
            for (qsizetype i = 0; i < from.size(); ++i) {
                if (i + kCountsAhead < from.size() && from.at(i + kCountsAhead) >= 0)
                    fetchCountAhead((base->*list).at(from.at(i + kCountsAhead)).get());
                if (from.at(i) >= 0) {
                    entries[i] = (base->*list).at(from.at(i));
                    takenFrom[size_t(from.at(i))] = 1;
                } else {
                    toMake.append(i);
                    made[size_t(i)] = 1;
                }
            }
            if (toMake.size() < kEntriesMadeSideBySide) {
                for (const qsizetype i : std::as_const(toMake))
                    entries[i] = numbered(make(i));
            } else {
                std::vector<std::shared_ptr<const Entry>> madeEntries = entriesMadeSideBySide(toMake, make);
                for (qsizetype k = 0; k < toMake.size(); ++k)
                    entries[toMake.at(k)] = std::move(madeEntries[size_t(k)]);
            }
            return entries;
        };
        static const QList<CADTrace> noTraces;
        static const QList<CADPad> noPads;
        // A trace's copper is made when first read, from its points in the layer's frame.
        const auto traceEntry = [&](qsizetype t) -> std::shared_ptr<Entry> {
            const CADTrace &trace = c.m_traces.at(t);
            std::optional<CopperContact> contact = traceContact(layer, trace, ContactLabel::LeftOut);
            if (!contact)
                return nullptr;
            return std::make_shared<Entry>(std::move(*contact), std::make_shared<const TraceCopper>(c.m_frame, trace),
                                           LabelOfKey::Trace);
        };
        c.m_traceEntries = takeOrMake(c.m_traces, base ? base->m_traces : noTraces, &LayerContacts::m_traceEntries,
                                      taken.traces, fresh.traces, &c.m_keepsOrder, traceEntry);
        c.m_padEntries = takeOrMake(c.m_pads, base ? base->m_pads : noPads, &LayerContacts::m_padEntries, taken.pads,
                                    fresh.pads, &c.m_keepsOrder,
                                    [&](qsizetype p) { return unnumberedEntryOf(padContact(layer, c.m_pads.at(p))); });

        // 8. Pads of placed components; a drilled pad anywhere is not modelled.
        if (instances) {
            const bool sameInstances = base && base->m_hasInstances && base->m_instances.isSharedWith(*instances);
            const QList<qsizetype> instanceFrom = base && base->m_hasInstances
                                                      ? unchangedPositions(base->m_instances, *instances)
                                                      : QList<qsizetype>(instances->size(), -1);
            c.m_keepsOrder = c.m_keepsOrder && inTheirOrder(instanceFrom);
            c.m_instanceEntries.resize(instances->size());
            fresh.instances.assign(size_t(instances->size()), 0);
            QList<qsizetype> toMake; // the components on this layer whose pads' entries are made anew
            for (qsizetype k = 0; k < instances->size(); ++k) {
                const ComponentLibrary::ComponentInstance &instance = instances->at(k);
                // The base had no drilled pad: only a changed component can have one.
                if (!sameInstances && instanceFrom.at(k) < 0) {
                    c.m_error = drilledFootprintPadText(instance);
                    if (!c.m_error.isEmpty())
                        break;
                }
                if (instance.layer_id != layerId)
                    continue;
                if (instanceFrom.at(k) >= 0) {
                    c.m_instanceEntries[k] = base->m_instanceEntries.at(instanceFrom.at(k));
                    taken.instances[size_t(instanceFrom.at(k))] = 1;
                } else {
                    toMake.append(k);
                    fresh.instances[size_t(k)] = 1;
                }
            }
            // A pad's copper is made when first read, from the component (a copy shared by its pads' entries).
            const auto padEntries = [](const ComponentLibrary::ComponentInstance &instance) {
                QList<qsizetype> padIndices;
                QList<CopperContact> contacts = footprintPadContacts(instance, &padIndices);
                QList<std::shared_ptr<Entry>> made;
                if (contacts.isEmpty())
                    return made;
                const auto held = std::make_shared<const ComponentLibrary::ComponentInstance>(instance);
                made.reserve(contacts.size());
                for (qsizetype p = 0; p < contacts.size(); ++p)
                    made.append(std::make_shared<Entry>(
                        std::move(contacts[p]), std::make_shared<const FootprintPadCopper>(held, padIndices.at(p))));
                return made;
            };
            if (c.m_error.isEmpty() && toMake.size() < kComponentsMadeSideBySide) {
                for (const qsizetype k : std::as_const(toMake)) {
                    for (std::shared_ptr<Entry> &entry : padEntries(instances->at(k)))
                        c.m_instanceEntries[k].append(numbered(std::move(entry)));
                }
            } else if (c.m_error.isEmpty()) {
                // Each component's pads side by side, numbered afterwards in the components' and their pads' order.
                std::vector<QList<std::shared_ptr<LayerContacts::Entry>>> made(size_t(toMake.size()));
                SideBySide::forEach(
                    toMake.size(), [&](qsizetype m) { made[size_t(m)] = padEntries(instances->at(toMake.at(m))); }, 8);
                for (qsizetype m = 0; m < toMake.size(); ++m) {
                    QList<std::shared_ptr<const Entry>> &entries = c.m_instanceEntries[toMake.at(m)];
                    for (std::shared_ptr<LayerContacts::Entry> &entry : made[size_t(m)]) {
                        entry->serial = nextSerial();
                        entries.append(std::move(entry));
                    }
                }
            }
            // A drilled pad of an earlier component is the one named.
            if (!c.m_error.isEmpty()) {
                for (const ComponentLibrary::ComponentInstance &instance : *instances) {
                    const QString text = drilledFootprintPadText(instance);
                    if (!text.isEmpty()) {
                        c.m_error = text;
                        break;
                    }
                }
            }
        }
    }

    if (!c.m_error.isEmpty()) {
        // Nothing of a collection with a problem is read; the next one starts from the last one without.
        c.m_linkEntries.clear();
        c.m_linkPhysical.clear();
        c.m_linkMaster.clear();
        c.m_viaEntries.clear();
        c.m_viaPhysical.clear();
        c.m_traceEntries.clear();
        c.m_padEntries.clear();
        c.m_instanceEntries.clear();
        c.m_base = previous ? (previous->m_error.isEmpty() ? previous : previous->m_base) : nullptr;
        return made;
    }

    step.emplace("copper.rules.contacts.entries", 0.0);
    const QList<const QList<std::shared_ptr<const Entry>> *> segments{&c.m_linkEntries, &c.m_viaEntries,
                                                                      &c.m_traceEntries, &c.m_padEntries};
    qsizetype count = 0;
    for (const QList<std::shared_ptr<const Entry>> *segment : segments)
        count += segment->size();
    for (const QList<std::shared_ptr<const Entry>> &pads : std::as_const(c.m_instanceEntries))
        count += pads.size();
    c.m_entries.reserve(count);
    // What the entries made here and those gone bring to the index of the base (counted where there is one).
    qsizetype freshNets = 0, goneNets = 0;
    double freshReach = 0.0, goneReach = 0.0;
    const auto reachOf = [](double reach, const CopperContact &contact) {
        return std::max({reach, contact.radius, contact.passageClearance});
    };
    const auto changed = [&c](const Entry &entry) {
        c.m_changedBounds.append(entry.contact.bounds);
        c.m_changedKeys.append(entry.contact.key);
    };
    // The entries made here, in order; then the base's entries not taken over, which are gone, in the base's order.
    const auto append = [&](const std::shared_ptr<const Entry> &entry, bool madeHere) {
        if (base && madeHere) {
            changed(*entry);
            c.m_madeAnew.append(int(c.m_entries.size()));
            freshNets += entry->contact.net.isEmpty() ? 0 : 1;
            freshReach = reachOf(freshReach, entry->contact);
        }
        c.m_entries.append(entry);
    };
    const std::vector<const std::vector<char> *> madeIn{&fresh.links, &fresh.vias, &fresh.traces, &fresh.pads};
    for (size_t k = 0; k < size_t(segments.size()); ++k) {
        const QList<std::shared_ptr<const Entry>> &segment = *segments.at(qsizetype(k));
        for (qsizetype i = 0; i < segment.size(); ++i) {
            if (i + kCountsAhead < segment.size())
                fetchCountAhead(segment.at(i + kCountsAhead).get());
            if (segment.at(i))
                append(segment.at(i), (*madeIn[k])[size_t(i)] != 0);
        }
    }
    for (qsizetype k = 0; k < c.m_instanceEntries.size(); ++k) {
        for (const std::shared_ptr<const Entry> &entry : std::as_const(c.m_instanceEntries.at(k)))
            append(entry, fresh.instances[size_t(k)] != 0);
    }
    // Where the kept entries keep their order, the base's positions of the entries gone are known (walking the base's
    // lists as its entries were made of them), so that a kept entry's position now follows from its position there;
    // the base's table of positions is followed too where the base made it.
    const bool followsBase = base && c.m_keepsOrder;
    if (base) {
        c.m_madeFrom = base->m_serial;
        int at = 0; // the base's position of the entry looked at
        const auto wentAway = [&](const Entry &entry) {
            if (followsBase)
                c.m_goneAt.push_back(at);
            changed(entry);
            goneNets += entry.contact.net.isEmpty() ? 0 : 1;
            goneReach = reachOf(goneReach, entry.contact);
        };
        const auto gone = [&](const QList<std::shared_ptr<const Entry>> &entries, const std::vector<char> &kept) {
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (!entries.at(i))
                    continue;
                if (!kept[size_t(i)])
                    wentAway(*entries.at(i));
                ++at;
            }
        };
        gone(base->m_linkEntries, taken.links);
        gone(base->m_viaEntries, taken.vias);
        gone(base->m_traceEntries, taken.traces);
        gone(base->m_padEntries, taken.pads);
        for (qsizetype k = 0; k < base->m_instanceEntries.size(); ++k) {
            for (const std::shared_ptr<const Entry> &entry : base->m_instanceEntries.at(k)) {
                if (!entry)
                    continue;
                if (!taken.instances[size_t(k)])
                    wentAway(*entry);
                ++at;
            }
        }
    }
    c.m_followsBase = followsBase;
    if (followsBase && base->m_positionsReady.load() && !base->m_positionsRepeat)
        c.m_positionsFrom = previous->m_error.isEmpty() ? previous : previous->m_base;
    step.emplace("copper.rules.contacts.index", 0.0);
    // The base's index with the entries that came and went: its largest reach stands while no entry that went
    // reached as far (one that stays reaches it then).
    if (base && base->m_indexed && goneReach < base->m_largestReach) {
        c.m_netCount = base->m_netCount - goneNets + freshNets;
        c.m_carriesNets = c.m_netCount > 0;
        c.m_largestReach = std::max(base->m_largestReach, freshReach);
        c.m_indexed = true;
    } else {
        c.index();
    }
    step.emplace("copper.rules.contacts.analyse", 0.0);
    c.analyse();
    return made;
}

void LayerContacts::index() {
    for (const std::shared_ptr<const Entry> &entry : std::as_const(m_entries)) {
        const CopperContact &contact = entry->contact;
        m_netCount += contact.net.isEmpty() ? 0 : 1;
        m_largestReach = std::max({m_largestReach, contact.radius, contact.passageClearance});
    }
    m_carriesNets = m_netCount > 0;
    m_indexed = true;
}

QList<int> LayerContacts::near(const QRectF &box) const {
    if (!m_indexed)
        return {};
    // The grid is made when a fill first asks: after an edit most planes of a layer are not reached by it and ask
    // nothing.
    std::call_once(m_gridMade, [this] {
        PerfTrace trace("copper.rules.contacts.grid", 0.0);
        QList<QRectF> boxes;
        boxes.reserve(m_entries.size());
        for (const std::shared_ptr<const Entry> &entry : std::as_const(m_entries))
            boxes.append(entry->contact.bounds);
        m_grid = std::make_shared<const UniformGrid>(boxes);
    });
    UniformGrid::Scratch scratch;
    QList<int> found;
    for (const int i : m_grid->candidates(box, scratch)) {
        const QRectF &bounds = m_entries.at(i)->contact.bounds;
        if (bounds.left() <= box.right() && box.left() <= bounds.right() && bounds.top() <= box.bottom() &&
            box.top() <= bounds.bottom())
            found.append(i);
    }
    return found;
}

QList<int> LayerContacts::indicesOfKey(const QString &key) const {
    std::call_once(m_keysMade, [this] {
        m_keys.reserve(m_entries.size());
        for (int i = 0; i < m_entries.size(); ++i)
            m_keys[m_entries.at(i)->contact.key].append(i);
        m_keysReady = true;
    });
    return m_keys.value(key);
}

QHash<QString, QList<int>> LayerContacts::indicesOfKeys(const QSet<QString> &keys) const {
    // Beyond this many keys the map of every key is made once and asked.
    constexpr qsizetype kKeysLookedFor = 64;
    QHash<QString, QList<int>> found;
    if (keys.isEmpty())
        return found;
    if (m_keysReady.load() || keys.size() > kKeysLookedFor) {
        for (const QString &key : keys) {
            QList<int> at = indicesOfKey(key);
            if (!at.isEmpty())
                found.insert(key, std::move(at));
        }
        return found;
    }
    // A key's length is compared before the key itself is looked up.
    qsizetype shortest = std::numeric_limits<qsizetype>::max();
    qsizetype longest = 0;
    for (const QString &key : keys) {
        shortest = std::min(shortest, key.size());
        longest = std::max(longest, key.size());
    }
    for (int i = 0; i < m_entries.size(); ++i) {
        const QString &key = m_entries.at(i)->contact.key;
        if (key.size() >= shortest && key.size() <= longest && keys.contains(key))
            found[key].append(i);
    }
    return found;
}

int LayerContacts::positionFromBase(int basePosition) const {
    if (!m_followsBase || basePosition < 0 || std::binary_search(m_goneAt.cbegin(), m_goneAt.cend(), basePosition))
        return -1;
    // The kept entries stand in the base's order: the k-th of them comes after every entry made anew that has at most
    // k kept entries before it (the j-th made anew at position m has m - j), and before the others.
    const int k =
        basePosition - int(std::lower_bound(m_goneAt.cbegin(), m_goneAt.cend(), basePosition) - m_goneAt.cbegin());
    qsizetype low = 0, high = m_madeAnew.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (m_madeAnew.at(middle) - middle <= k)
            low = middle + 1;
        else
            high = middle;
    }
    return k + int(low);
}

int LayerContacts::positionOf(quint64 entrySerial) const {
    // Made when a fill first follows the inputs of its last fill: after an edit that is the few planes it reaches.
    // A table of at least twice as many slots as entries, a power of two, probed one slot after another.
    const auto slotOf = [](quint64 serial, size_t mask) {
        return size_t((serial * 0x9E3779B97F4A7C15ull) >> 17) & mask;
    };
    std::call_once(m_positionsMade, [this, &slotOf] {
        PerfTrace trace("copper.rules.contacts.positions", 0.0);
        const std::shared_ptr<const LayerContacts> from = std::exchange(m_positionsFrom, nullptr);
        // The base's table with its positions moved past the entries that came and went: the kept entries stand in
        // the base's order, so that each moves by the entries gone before it and those made before its new place.
        // A gone entry's slot keeps its serial without a position (-1, as for a serial no entry has).
        if (from) {
            const qsizetype baseCount = from->m_entries.size();
            const qsizetype tombstones = from->m_tombstones + qsizetype(m_goneAt.size());
            if (2 * (m_entries.size() + tombstones) <= qsizetype(from->m_positions.size())) {
                std::vector<int> moved(size_t(baseCount), -1);
                size_t g = 0, f = 0;
                int q = 0;
                for (int p = 0; p < baseCount; ++p) {
                    if (g < m_goneAt.size() && m_goneAt[g] == p) {
                        ++g;
                        continue;
                    }
                    for (; f < size_t(m_madeAnew.size()) && m_madeAnew.at(qsizetype(f)) == q; ++f)
                        ++q;
                    moved[size_t(p)] = q++;
                }
                m_positions = from->m_positions;
                for (Slot &slot : m_positions) {
                    if (slot.serial != 0 && slot.position >= 0)
                        slot.position = moved[size_t(slot.position)];
                }
                const size_t mask = m_positions.size() - 1;
                for (const int i : std::as_const(m_madeAnew)) {
                    const quint64 serial = m_entries.at(i)->serial;
                    size_t at = slotOf(serial, mask);
                    while (m_positions[at].serial != 0 && m_positions[at].serial != serial)
                        at = (at + 1) & mask;
                    Slot &slot = m_positions[at];
                    m_positionsRepeat = m_positionsRepeat || slot.serial == serial;
                    slot.position = slot.serial == serial ? kRepeatedSerial : i;
                    slot.serial = serial;
                }
                m_tombstones = tombstones;
                m_positionsReady = true;
                return;
            }
        }
        size_t size = 16;
        while (size < size_t(m_entries.size()) * 2)
            size *= 2;
        m_positions.assign(size, Slot());
        for (int i = 0; i < m_entries.size(); ++i) {
            const quint64 serial = m_entries.at(i)->serial;
            size_t at = slotOf(serial, size - 1);
            while (m_positions[at].serial != 0 && m_positions[at].serial != serial)
                at = (at + 1) & (size - 1);
            Slot &slot = m_positions[at];
            m_positionsRepeat = m_positionsRepeat || slot.serial == serial;
            slot.position = slot.serial == serial ? kRepeatedSerial : i;
            slot.serial = serial;
        }
        m_positionsReady = true;
    });
    if (entrySerial == 0)
        return -1;
    const size_t mask = m_positions.size() - 1;
    for (size_t at = slotOf(entrySerial, mask);; at = (at + 1) & mask) {
        const Slot &slot = m_positions[at];
        if (slot.serial == entrySerial)
            return slot.position;
        if (slot.serial == 0)
            return -1;
    }
}

bool LayerContacts::hasKey(const QString &key) const {
    if (m_keysReady.load())
        return m_keys.contains(key);
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&key](const std::shared_ptr<const Entry> &entry) { return entry->contact.key == key; });
}

const QString &LayerContacts::rootNet(int i) const {
    static const QString none;
    return m_rootNet.isEmpty() ? none : m_rootNet.at(i);
}

bool LayerContacts::rootConflict(int i) const {
    return !m_rootConflict.isEmpty() && m_rootConflict.at(i);
}

int LayerContacts::root(int i) const {
    return m_root.isEmpty() ? i : m_root.at(i);
}

void LayerContacts::analyse() {
    // Without a confirmed net no root carries one and no two roots conflict: the union-find would change nothing
    // that the fills read.
    if (!m_carriesNets)
        return;
    // The touching of contacts reads their copper: what is not made yet is made side by side first.
    SideBySide::forEach(
        m_entries.size(), [this](qsizetype i) { (void)m_entries.at(i)->copper(); }, 64);
    QList<const CopperContact *> contacts;
    QList<const CopperGeometry::Region *> copper;
    contacts.reserve(m_entries.size());
    copper.reserve(m_entries.size());
    for (const std::shared_ptr<const Entry> &entry : std::as_const(m_entries)) {
        contacts.append(&entry->contact);
        copper.append(&entry->copper());
    }
    TouchingContacts joined = joinTouchingContacts(contacts, copper);
    m_root = std::move(joined.root);
    m_rootNet = std::move(joined.rootNet);
    m_rootConflict = std::move(joined.rootConflict);
    for (const LayerContactAnalysis::Conflict &conflict : std::as_const(joined.conflicts))
        m_conflicts.append({conflict.root, conflict.message});
}
