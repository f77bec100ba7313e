#include "rulesfillstate.h"

#include "copperfillstreams.h"
#include "coppergeometrycache.h"
#include "copperlayerhelpers.h"
#include "copperrulesfill.h"
#include "coppersignatures.h"
#include "perftrace.h"
#include "polygonboolean.h"
#include "sharedregions.h"
#include "sidebyside.h"
#include "uniformgrid.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

using CopperGeometry::Region;
using CutKind = CopperFillCache::CutKind;
using Input = CopperFillCache::Input;
using Neighbour = CopperFillCache::Neighbour;

// Contacts further than their clearance plus this from the outline cannot touch what the fill computes.
constexpr double kReachSlackMillimeters = 1e-6;
// The plane's boolean scale is set by its outline grown by this, so that every cut-out that can matter fits.
constexpr double kScaleMarginMillimeters = 20.0;
// Contacts a thread takes at a time when a plane's contacts are decided side by side.
constexpr qsizetype kInputsPerRun = 32;
// At most this many contacts that came, went or changed since the last fill are looked at one by one.
constexpr qsizetype kChangedBoundsLookedAt = 64;

// A rules fill's polygons, made from its plane's cut-outs when read: each piece's polygon in layer pixels.
class PlaneFillPolygons : public CopperFillPolygons::Source {
public:
    PlaneFillPolygons(std::shared_ptr<const CopperGeometry::PlaneGeometry> plane, const QTransform &toPixels)
        : m_plane(std::move(plane)), m_toPixels(toPixels) {}
    QList<QPolygonF> polygons() const override {
        QList<QPolygonF> polygons;
        for (const QPolygonF &polygon : CopperGeometry::fillPolygons(m_plane->cutPieces()))
            polygons.append(m_toPixels.map(polygon));
        return polygons;
    }

private:
    std::shared_ptr<const CopperGeometry::PlaneGeometry> m_plane;
    QTransform m_toPixels;
};

bool boxesMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF grown(const QRectF &box, double by) {
    return box.adjusted(-by, -by, by, by);
}

bool isValidNetName(const QString &net) {
    return net == net.trimmed() && net.size() <= 80 && !net.contains(QLatin1Char('\n')) &&
           !net.contains(QLatin1Char('\r'));
}

bool isPlaneWithRules(const CopperArea &area) {
    return area.ground_plane && area.explicit_copper_rules && !area.copper_void;
}

ContactMode modeIn(const QMap<QString, ContactMode> &overrides, const QString &key) {
    return overrides.value(key, ContactMode::Auto);
}

double passageCutRadius(const CopperContact &contact, double clearance) {
    return std::max(contact.passageClearance, clearance) + contact.radius + 0.002;
}

// The cut-out around an NPTH hole: the 64-gon of the hole grown by the area's clearance.
double holeCutRadius(const NpthHole &hole, double clearance) {
    return hole.radiusMillimeters + clearance + 0.002;
}

bool sameHole(const NpthHole &a, const NpthHole &b) {
    return a.layerId == b.layerId && a.id == b.id && a.centerPixels == b.centerPixels &&
           a.centerMillimeters == b.centerMillimeters && a.radiusMillimeters == b.radiusMillimeters;
}

bool sameHoles(const QList<NpthHole> &a, const QList<NpthHole> &b) {
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), sameHole);
}

// The box that holds everything the fill could cut around the contact.
QRectF reachBox(const CopperContact &contact, double clearance) {
    if (contact.passage)
        return grown(QRectF(contact.center, contact.center), passageCutRadius(contact, clearance))
            .united(grown(contact.bounds, std::max(contact.passageClearance, clearance) + 0.002))
            .adjusted(-kReachSlackMillimeters, -kReachSlackMillimeters, kReachSlackMillimeters, kReachSlackMillimeters);
    QRectF box = grown(contact.bounds, clearance + 0.002);
    if (contact.radius > 0.0)
        box = box.united(grown(QRectF(contact.center, contact.center), contact.radius + clearance + 0.002));
    return grown(box, kReachSlackMillimeters);
}

// The area without its fill results: what a cache keeps of the areas it read (an area's results hold the cache of
// its own last fill, which would keep every earlier cache alive).
CopperArea storedFieldsOf(const CopperArea &area) {
    CopperArea stored = area;
    stored.copyFillStateFrom(CopperArea());
    return stored;
}

QList<CopperArea> storedFieldsOf(const QList<CopperArea> &areas) {
    QList<CopperArea> stored;
    stored.reserve(areas.size());
    for (const CopperArea &area : areas)
        stored.append(storedFieldsOf(area));
    return stored;
}

// Where the inputs of `fill` stand in `contacts`, a collection made from the one the fill read: each input's position
// there followed (-1 where it is not known). Positions are hints: the fill that follows these inputs checks each
// against the entry it names.
QList<int> followedPositions(const CopperFillCache &fill, const LayerContacts &contacts) {
    QList<int> positions;
    if (!fill.contacts || !contacts.followsBase() || contacts.madeFrom() != fill.contacts->serial())
        return positions;
    positions.reserve(fill.inputPositions.size());
    for (const int hint : fill.inputPositions)
        positions.append(contacts.positionFromBase(hint));
    return positions;
}

bool sameStoredAreas(const QList<CopperArea> &a, const QList<CopperArea> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a.at(i).sameStoredFields(b.at(i)))
            return false;
    }
    return true;
}

double largestCoordinate(const QRectF &box) {
    return std::max({std::abs(box.left()), std::abs(box.right()), std::abs(box.top()), std::abs(box.bottom())});
}

// The grown outline of a neighbouring area, exactly as the fill's geometry cache makes it.
Region neighbourCut(const CopperArea &other, const QTransform &toMillimeters, double clearance) {
    const QPainterPath path = toMillimeters.map(CopperArea::outlinePath(other));
    const Region region = CopperGeometry::regionFromPath(path, kFillFlatnessMillimeters);
    return CopperGeometry::grow(region, clearance + 0.002, kFillFlatnessMillimeters);
}

// What the fill read, as its key: the area and its group, the contacts it took in (by their entries) with what
// decides them, its neighbours and the NPTH holes it keeps clear of.
QByteArray fillKey(const CopperFillCache &cache, const CopperArea &area, const AreaContactGroup &group,
                   const QList<QString> &missing, const QList<QString> &conflicts) {
    SignatureStream signature;
    QDataStream &s = signature.stream();
    s << QStringLiteral("explicit") << cache.layerId << cache.toMillimeters;
    streamAreaInputs(s, area);
    s << group.error << group.net << group.clearance << qint64(group.areas.size());
    for (const CopperArea &member : group.areas)
        s << member.id;
    streamOverrides(s, group.overrides);
    s << cache.outline << QStringList(missing) << QStringList(conflicts) << qint64(cache.inputs.size());
    // The inputs as packed records written at once (a plane reads thousands): the serial, the reach and conflict flags,
    // and the root's net with its length.
    QByteArray records;
    records.reserve(cache.inputs.size() * 13);
    for (const Input &input : cache.inputs) {
        const quint64 serial = input.serial;
        const char flags = char((input.inReach ? 1 : 0) | (input.rootConflict ? 2 : 0));
        const quint32 netLength = quint32(input.rootNet.size());
        records.append(reinterpret_cast<const char *>(&serial), sizeof serial);
        records.append(flags);
        records.append(reinterpret_cast<const char *>(&netLength), sizeof netLength);
        records.append(reinterpret_cast<const char *>(input.rootNet.constData()),
                       qsizetype(netLength) * qsizetype(sizeof(QChar)));
    }
    s.writeRawData(records.constData(), int(records.size()));
    s << qint64(cache.neighbours.size());
    for (const Neighbour &n : cache.neighbours) {
        streamAreaInputs(s, n.area);
        s << n.clearance;
    }
    s << qint64(cache.holes.size());
    for (const CopperFillCache::Hole &h : cache.holes)
        s << h.hole.layerId << h.hole.id << h.hole.centerMillimeters << h.hole.radiusMillimeters;
    return signature.digest();
}

// A contact's cut-out key: its entry's serial in twenty digits, so that the keys sort as the serials do. The plane
// geometry orders each group's cut-outs and its groups by key, and so the operands of its booleans: a layer's entries
// are numbered in the order they are collected, but where a count in plain digits crosses a power of ten ("99",
// "100") its place among the others depends on how many serials the layers collected beside it drew first.
QString cutKeyOfSerial(quint64 serial) {
    constexpr int kDigits = 20; // every quint64
    char digits[kDigits];
    for (int i = kDigits - 1; i >= 0; --i, serial /= 10)
        digits[i] = char('0' + serial % 10);
    return QString::fromLatin1(digits, kDigits);
}

} // namespace

RulesFillOutcome fillWithCopperRules(const ProjectImage &layer, CopperArea &area,
                                     const std::shared_ptr<const LayerContacts> &contacts, const QList<NpthHole> &holes,
                                     bool staleIfChanged, bool parallel,
                                     const std::function<void(const CopperArea &)> &madeFill) {
    PerfTrace trace("copper.rules.fill", 0.0);
    RulesFillOutcome outcome;
    // The last fill of this area on this layer: its contacts, decisions, cut-outs and copper are taken over where
    // they are the same.
    std::shared_ptr<const CopperFillCache> previous = area.fill_cache;
    if (previous && (previous->layerId != layer.id() || previous->areaId != area.id))
        previous = nullptr;
    const CopperFillCache *base = previous ? (previous->geometry ? previous.get() : previous->base.get()) : nullptr;

    // What it reads now is what it read: nothing to do.
    if (previous && previous->contacts == contacts && isSettledFill(area) &&
        sameStoredAreas(previous->layerAreas, layer.copperAreas()) && sameHoles(previous->layerHoles, holes) &&
        previous->toMillimeters == layer.pixelToMillimeterTransform()) {
        outcome.current = true;
        return outcome;
    }

    // Nothing the area reads changed: no contact that came, went or changed reaches it or is one it connects, the
    // kept contacts stand in their order, and its layer's areas are as they were. The fill stands; the cache now names
    // the contacts it was read from.
    if (previous && previous->read && previous->contacts && contacts->madeFrom() == previous->contacts->serial() &&
        contacts->error().isEmpty() && contacts->keepsOrder() && !contacts->carriesNets() &&
        !previous->contacts->carriesNets() && isSettledFill(area) &&
        previous->toMillimeters == layer.pixelToMillimeterTransform() &&
        sameStoredAreas(previous->layerAreas, layer.copperAreas()) && sameHoles(previous->layerHoles, holes)) {
        const double reach = previous->clearance + contacts->largestReach() + 0.01;
        bool reached = false;
        for (const QRectF &bounds : contacts->changedBounds()) {
            if (boxesMeet(grown(bounds, reach), previous->box)) {
                reached = true;
                break;
            }
        }
        for (const QString &key : contacts->changedKeys()) {
            if (reached || previous->listedKeys.contains(key)) {
                reached = true;
                break;
            }
        }
        if (!reached) {
            auto same = std::make_shared<CopperFillCache>(*previous);
            same->contacts = contacts;
            same->inputPositions = followedPositions(*previous, *contacts);
            same->layerAreas = storedFieldsOf(layer.copperAreas());
            area.fill_cache = same;
            outcome.current = true;
            return outcome;
        }
    }

    auto cache = std::make_shared<CopperFillCache>();
    cache->layerId = layer.id();
    cache->areaId = area.id;
    cache->contacts = contacts;
    cache->layerAreas = storedFieldsOf(layer.copperAreas());
    cache->layerHoles = holes;
    cache->toMillimeters = layer.pixelToMillimeterTransform();
    cache->base = base ? (base == previous.get() ? previous : previous->base) : nullptr;

    // The early refusals, in the plain fill's order; the cache keeps the last fill that computed copper.
    const auto refuse = [&](const QString &error) {
        area.fill_valid = false;
        area.refill_required = false;
        area.fill_path = QPainterPath();
        area.fill_polygons.clear();
        cache->key = SignatureStream().digest();
        area.fill_cache = cache;
        outcome.error = error;
        return outcome;
    };
    const auto finishWarnings = [&](QStringList warnings) { area.fill_warnings = std::move(warnings); };
    const double mmPerPixel = layer.millimetersPerPixel();
    const bool calibrated = isCopperCadLayer(layer) && std::isfinite(mmPerPixel) && mmPerPixel > 0.0;
    bool invertible = false;
    (void)cache->toMillimeters.inverted(&invertible);
    if (!calibrated) {
        finishWarnings({});
        return refuse(QStringLiteral("Copper rules require a calibrated copper layer."));
    }
    if (!isValidNetName(area.copper_net)) {
        finishWarnings({});
        return refuse(QStringLiteral("Invalid copper net name."));
    }
    const AreaContactGroup group = checkAreaContactRules(layer, area);
    if (!group.error.isEmpty()) {
        finishWarnings({});
        return refuse(group.error);
    }
    const double u = group.clearance;
    if (!std::isfinite(u) || u < 0.05 || u > 10.0) {
        finishWarnings({});
        return refuse(QStringLiteral("Invalid copper clearance."));
    }
    if (!invertible) {
        finishWarnings({});
        return refuse(QStringLiteral("Invalid copper calibration."));
    }
    const QPolygonF outlinePixels = CopperArea::outlinePolygon(area);
    if (outlinePixels.size() > kMaximumAreaOutlineVertices) {
        finishWarnings({});
        return refuse(outlineTooLargeMessage(area.id));
    }
    if (!contacts->error().isEmpty()) {
        finishWarnings({});
        return refuse(contacts->error());
    }

    cache->outline = cache->toMillimeters.map(outlinePixels);
    cache->clearance = u;
    cache->groupNet = group.net;
    cache->hasRules = area.has_copper_contact_rules;
    const bool sameOutline = base && base->outline == cache->outline;
    cache->outlineIndex =
        sameOutline
            ? base->outlineIndex
            : std::make_shared<const CopperGeometry::RegionIndex>(CopperGeometry::regionFromPolygon(cache->outline));
    const CopperGeometry::RegionIndex &outlineIndex = *cache->outlineIndex;
    const Region &outline = outlineIndex.region();
    const QRectF box = outlineIndex.bounds();

    // Override keys of the area that name nothing on the layer, among those not of another area.
    QSet<QString> areaKeys;
    for (const CopperArea &other : layer.copperAreas()) {
        if (other.id != area.id && !other.copper_void)
            areaKeys.insert(makeContactOverrideKey(QStringLiteral("area"), other.id));
    }
    const auto missingNotes = [](const QStringList &keys) {
        QStringList notes;
        notes.reserve(keys.size());
        for (const QString &key : keys)
            notes.append(QStringLiteral("Объект контакта отсутствует / Missing contact: ") + key);
        return notes;
    };

    // The contacts that reach the outline within their clearance, and those the overrides connect, in the layer's
    // contact order.
    std::optional<PerfTrace> step;
    step.emplace("copper.rules.inputs", 0.0);
    cache->read = true;
    cache->box = box;
    const QList<std::shared_ptr<const LayerContacts::Entry>> &entries = contacts->entries();
    const QList<QRectF> &changedSince = contacts->changedBounds();
    // The decisions of the last fill that this one reads, by entry.
    QHash<quint64, const Input *> before;
    // The inputs whose decision is made here (every input when the last fill's are not followed).
    QList<qsizetype> decideAt;
    // The roots of the inputs' touching contacts, and the conflicts of those roots in the order they were met.
    QSet<int> roots;
    QStringList conflicts;
    const auto listedIn = [&](const CopperContact &contact) {
        return modeIn(group.overrides, contact.key) == ContactMode::Connect ||
               modeIn(area.overrides, contact.key) == ContactMode::Connect;
    };
    const auto inputOf = [&](int i, bool inReach) {
        const LayerContacts::Entry &entry = *entries.at(i);
        Input input;
        input.entry = entries.at(i);
        input.serial = entry.serial;
        input.mode = modeIn(group.overrides, entry.contact.key);
        input.ownConnect = modeIn(area.overrides, entry.contact.key) == ContactMode::Connect;
        input.rootNet = contacts->rootNet(i);
        input.rootConflict = contacts->rootConflict(i);
        input.inReach = inReach;
        return input;
    };
    const auto reachesOutline = [&](const CopperContact &contact) {
        const QRectF reach = reachBox(contact, u);
        return boxesMeet(reach, box) && outlineIndex.intersects(CopperGeometry::regionFromRect(reach));
    };

    // After an edit of a few contacts the last fill's inputs are followed, when it computed copper from the collection
    // this one was made from, for the same outline, clearance, group and layer areas. A kept contact's decision reads
    // only that contact, the net and conflict of its root, the outline, the clearance and the overrides: it stands as
    // it was, unless its root's net or conflict changed (touching contacts came or went, anywhere) or it is a passage
    // near a change (what crosses its clearance may have changed). A contact that went is dropped; only those made anew
    // are looked at, and merged in by their position. Kept contacts that the collection put in another order are taken
    // the whole way instead.
    const auto sameArea = [&] {
        const auto was = std::find_if(previous->layerAreas.cbegin(), previous->layerAreas.cend(),
                                      [&](const CopperArea &a) { return a.id == area.id; });
        return was != previous->layerAreas.cend() && was->sameStoredFields(area);
    };
    const bool mayFollow = base && base == previous.get() && previous->read && sameOutline && base->clearance == u &&
                           base->hasRules == cache->hasRules && base->groupNet == group.net && previous->contacts &&
                           contacts->madeFrom() == previous->contacts->serial() &&
                           previous->toMillimeters == cache->toMillimeters &&
                           changedSince.size() <= kChangedBoundsLookedAt &&
                           sameStoredAreas(previous->layerAreas, layer.copperAreas()) && sameArea();
    const auto follow = [&]() -> bool {
        PerfTrace trace("copper.rules.follow", 0.0);
        const QList<Input> &was = base->inputs;
        // Where each kept input stands now (-1: its contact went): from where it stood in the collection it was read
        // from, when that is known, else by its serial.
        const QList<std::shared_ptr<const LayerContacts::Entry>> &baseEntries = previous->contacts->entries();
        const bool fromBase = contacts->followsBase();
        std::vector<int> at(size_t(was.size()), -1);
        std::vector<char> again(size_t(was.size()), 0); // decided again
        const bool nets = contacts->carriesNets() || previous->contacts->carriesNets();
        int last = -1;
        bool dropped = false;
        for (qsizetype k = 0; k < was.size(); ++k) {
            const Input &input = was.at(k);
            const int hint = k < base->inputPositions.size() ? base->inputPositions.at(k) : -1;
            const int position =
                fromBase && hint >= 0 && hint < baseEntries.size() && baseEntries.at(hint) == input.entry
                    ? contacts->positionFromBase(hint)
                    : contacts->positionOf(input.serial);
            if (position == LayerContacts::kRepeatedSerial || (position >= 0 && position <= last))
                return false;
            at[size_t(k)] = position;
            dropped = dropped || position < 0;
            last = position >= 0 ? position : last;
            const CopperContact &contact = input.entry->contact;
            if (position >= 0 && nets &&
                (contacts->rootNet(position) != input.rootNet ||
                 contacts->rootConflict(position) != input.rootConflict))
                again[size_t(k)] = 1;
            else if (position >= 0 && cache->hasRules && contact.passage) {
                const QRectF reach =
                    grown(QRectF(contact.center, contact.center), input.cutSize + kReachSlackMillimeters);
                again[size_t(k)] = std::any_of(changedSince.cbegin(), changedSince.cend(), [&](const QRectF &bounds) {
                    return boxesMeet(grown(bounds, kReachSlackMillimeters), reach);
                });
            }
        }
        // The contacts made anew that reach the outline or that the overrides connect.
        QList<std::pair<int, Input>> made;
        for (const int i : contacts->madeAnew()) {
            const CopperContact &contact = entries.at(i)->contact;
            const bool inReach = reachesOutline(contact);
            if (inReach || listedIn(contact))
                made.append({i, inputOf(i, inReach)});
        }
        const bool anyAgain = std::find(again.cbegin(), again.cend(), 1) != again.cend();
        if (!dropped && made.isEmpty() && !anyAgain) {
            cache->inputs = was;
            cache->inputPositions = QList<int>(at.cbegin(), at.cend());
            if (contacts->carriesNets()) {
                for (const int position : at)
                    roots.insert(contacts->root(position));
            }
        } else {
            QList<Input> inputs;
            QList<int> positions;
            inputs.reserve(was.size() + made.size());
            positions.reserve(was.size() + made.size());
            qsizetype m = 0;
            const auto takeMadeBefore = [&](int position) {
                for (; m < made.size() && made.at(m).first < position; ++m) {
                    decideAt.append(inputs.size());
                    inputs.append(std::move(made[m].second));
                    positions.append(made.at(m).first);
                    if (contacts->carriesNets())
                        roots.insert(contacts->root(made.at(m).first));
                }
            };
            for (qsizetype k = 0; k < was.size(); ++k) {
                if (at[size_t(k)] < 0)
                    continue;
                const int position = at[size_t(k)];
                takeMadeBefore(position);
                if (contacts->carriesNets())
                    roots.insert(contacts->root(position));
                const Input &kept = was.at(k);
                positions.append(position);
                if (again[size_t(k)]) {
                    Input fresh;
                    fresh.entry = kept.entry;
                    fresh.serial = kept.serial;
                    fresh.inReach = kept.inReach;
                    fresh.mode = kept.mode;
                    fresh.ownConnect = kept.ownConnect;
                    fresh.rootNet = contacts->rootNet(position);
                    fresh.rootConflict = contacts->rootConflict(position);
                    decideAt.append(inputs.size());
                    inputs.append(std::move(fresh));
                    before.insert(kept.serial, &kept);
                } else {
                    inputs.append(kept);
                }
            }
            takeMadeBefore(std::numeric_limits<int>::max());
            cache->inputs = std::move(inputs);
            cache->inputPositions = std::move(positions);
        }
        // Their answer to the geometric contact is looked up again.
        for (const Input &kept : was) {
            if (kept.ownConnect && kept.connected)
                before.insert(kept.serial, &kept);
        }
        // Override keys of the contacts that came, went or changed may name something else now; the others name what
        // they named.
        const QSet<QString> changedKeys(contacts->changedKeys().cbegin(), contacts->changedKeys().cend());
        const QSet<QString> wasMissing(base->missingKeys.cbegin(), base->missingKeys.cend());
        for (auto it = area.overrides.cbegin(); it != area.overrides.cend(); ++it) {
            const QString &key = it.key();
            if (areaKeys.contains(key))
                continue;
            if (changedKeys.contains(key) ? !contacts->hasKey(key) : wasMissing.contains(key))
                cache->missingKeys.append(key);
        }
        cache->listedKeys = previous->listedKeys;
        for (const LayerContacts::Conflict &conflict : contacts->conflicts()) {
            if (roots.contains(conflict.root))
                conflicts.append(conflict.message);
        }
        return true;
    };
    const bool followed = mayFollow && follow();
    if (!followed) {
        cache->inputs.clear();
        cache->inputPositions.clear();
        decideAt.clear();
        before.clear();
        roots.clear();
        conflicts.clear();
        cache->missingKeys.clear();
        // The contacts that the overrides of the area and its group name.
        QHash<QString, QList<int>> keyed;
        {
            QSet<QString> keys;
            for (const QMap<QString, ContactMode> *overrides :
                 {&group.overrides, static_cast<const QMap<QString, ContactMode> *>(&area.overrides)}) {
                for (auto it = overrides->cbegin(); it != overrides->cend(); ++it)
                    keys.insert(it.key());
            }
            keyed = contacts->indicesOfKeys(keys);
        }
        for (auto it = area.overrides.cbegin(); it != area.overrides.cend(); ++it) {
            if (!keyed.contains(it.key()) && !areaKeys.contains(it.key()))
                cache->missingKeys.append(it.key());
        }
        QList<int> candidates = contacts->near(grown(box, u + contacts->largestReach() + 0.01));
        for (const QMap<QString, ContactMode> *overrides :
             {&group.overrides, static_cast<const QMap<QString, ContactMode> *>(&area.overrides)}) {
            for (auto it = overrides->cbegin(); it != overrides->cend(); ++it) {
                // Any key the area names may change what it reads (a missing contact, a connected one).
                cache->listedKeys.insert(it.key());
                if (it.value() == ContactMode::Connect)
                    candidates += keyed.value(it.key());
            }
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

        if (base) {
            before.reserve(base->inputs.size());
            for (const Input &input : base->inputs)
                before.insert(input.serial, &input);
        }
        // Whether each candidate reaches the outline, side by side: a large plane asks its outline for thousands.
        std::vector<char> reaches(static_cast<size_t>(candidates.size()), 0);
        SideBySide::forEach(
            candidates.size(),
            [&](qsizetype k) {
                const LayerContacts::Entry &entry = *entries.at(candidates.at(k));
                const Input *was = before.value(entry.serial, nullptr);
                reaches[size_t(k)] =
                    was && sameOutline && base->clearance == u ? was->inReach : reachesOutline(entry.contact);
            },
            kInputsPerRun);
        // The inputs are kept with the fill: room for those taken only (the list is not grown by doubling).
        qsizetype taken = 0;
        for (qsizetype k = 0; k < candidates.size(); ++k)
            taken += reaches[size_t(k)] != 0 || listedIn(entries.at(candidates.at(k))->contact) ? 1 : 0;
        cache->inputs.reserve(taken);
        cache->inputPositions.reserve(taken);
        for (qsizetype k = 0; k < candidates.size(); ++k) {
            const int i = candidates.at(k);
            Input input = inputOf(i, reaches[size_t(k)] != 0);
            if (!input.inReach && input.mode != ContactMode::Connect && !input.ownConnect)
                continue;
            cache->inputs.append(std::move(input));
            cache->inputPositions.append(i);
            // Without a net no root conflicts.
            if (contacts->carriesNets())
                roots.insert(contacts->root(i));
        }
        for (const LayerContacts::Conflict &conflict : contacts->conflicts()) {
            if (roots.contains(conflict.root))
                conflicts.append(conflict.message);
        }
        decideAt.reserve(cache->inputs.size());
        for (qsizetype k = 0; k < cache->inputs.size(); ++k)
            decideAt.append(k);
    }
    const QStringList missing = missingNotes(cache->missingKeys);

    // Other areas whose outline, grown by the larger clearance, reaches this area's box. Where the last fill is
    // followed (the same outline, clearance, group, calibration, this area and every area of the layer as they were),
    // they and their cut-outs are the last fill's; likewise the NPTH holes, when the board's are the same.
    const bool neighboursKept = mayFollow;
    const bool holesKept = mayFollow && sameHoles(base->layerHoles, holes);
    if (neighboursKept)
        cache->neighbours = base->neighbours;
    if (holesKept)
        cache->holes = base->holes;
    QHash<QString, const Neighbour *> neighboursBefore;
    if (base && !neighboursKept) {
        for (const Neighbour &n : base->neighbours)
            neighboursBefore.insert(n.area.id, &n);
    }
    if (!neighboursKept) {
        for (const CopperArea &other : layer.copperAreas()) {
            if (other.id == area.id || other.copper_void)
                continue;
            const QRectF bounds = cache->toMillimeters.map(CopperArea::outlinePath(other)).boundingRect();
            const double m = std::max(other.ground_clearance_mm, u);
            if (!box.intersects(grown(bounds, m + 0.002)))
                continue;
            Neighbour n;
            n.area = storedFieldsOf(other);
            n.clearance = m;
            cache->neighbours.append(n);
        }
    }
    // The board's NPTH holes whose clearance circle reaches the outline.
    if (!holesKept) {
        for (const NpthHole &hole : holes) {
            const QRectF reach = grown(QRectF(hole.centerMillimeters, hole.centerMillimeters),
                                       holeCutRadius(hole, u) + kReachSlackMillimeters);
            if (boxesMeet(reach, box) && outlineIndex.intersects(CopperGeometry::regionFromRect(reach)))
                cache->holes.append({hole, Region()});
        }
    }
    step.emplace("copper.rules.key", 0.0);
    cache->key = fillKey(*cache, area, group, missing, conflicts);
    step.reset();
    const bool settled = isSettledFill(area);
    if (previous && previous->key == cache->key && settled) {
        // The same inputs: the fill stands; the cache now names the contacts and areas it was read from.
        cache->inputs = previous->inputs;
        cache->neighbours = previous->neighbours;
        cache->holes = previous->holes;
        cache->geometry = previous->geometry;
        cache->fillPath = previous->fillPath;
        cache->fillPolygons = previous->fillPolygons;
        cache->contactsAsked = previous->contactsAsked;
        cache->base = previous->base;
        area.fill_cache = cache;
        outcome.current = true;
        return outcome;
    }
    if (staleIfChanged) {
        outcome.stale = true;
        return outcome;
    }

    area.fill_valid = false;
    area.refill_required = false;
    area.fill_path = QPainterPath();
    area.fill_polygons.clear();
    QStringList warnings = missing;
    const bool hasRules = cache->hasRules;
    if (!conflicts.isEmpty()) {
        if (!hasRules) {
            finishWarnings(warnings);
            return refuse(conflicts.first());
        }
        warnings += conflicts;
    }

    // Modes, connections and cut-outs, contact by contact.
    step.emplace("copper.rules.decide", 0.0);
    const QString &groupNet = group.net;
    // The grid of the contacts that may cross a passage's clearance, when a passage is decided.
    const bool passageDecided = hasRules && std::any_of(decideAt.cbegin(), decideAt.cend(), [&](qsizetype k) {
                                    return cache->inputs.at(k).entry->contact.passage;
                                });
    std::optional<UniformGrid> contactGrid;
    if (passageDecided) {
        QList<QRectF> reachBoxes;
        reachBoxes.reserve(cache->inputs.size());
        for (const Input &input : std::as_const(cache->inputs)) {
            const CopperContact &contact = input.entry->contact;
            reachBoxes.append(input.inReach && !contact.passage ? contact.bounds : QRectF());
        }
        contactGrid.emplace(reachBoxes);
    }
    // A passage whose clearance no copper crossed in the last fill, near which no contact came, went or changed since
    // (the last fill read the collection this one was made from), with the same outline and clearance, crosses nothing
    // now either: the contacts that could cross it are the very ones that did not.
    const QString crossingNote = QStringLiteral("Медь пересекает зазор проходной VIA / Copper crosses passage: ");
    const bool crossingsKnown = hasRules && base && base == previous.get() && sameOutline && base->clearance == u &&
                                base->hasRules && previous->contacts &&
                                contacts->madeFrom() == previous->contacts->serial() &&
                                changedSince.size() <= kChangedBoundsLookedAt;
    const auto crossesNothingStill = [&](const Input *was, const CopperContact &contact, double cutSize) {
        if (!crossingsKnown || !was || was->cutSize != cutSize)
            return false;
        if (std::any_of(was->notes.cbegin(), was->notes.cend(),
                        [&](const QString &note) { return note.startsWith(crossingNote); }))
            return false;
        const QRectF reach = grown(QRectF(contact.center, contact.center), cutSize + kReachSlackMillimeters);
        return std::none_of(changedSince.cbegin(), changedSince.cend(), [&](const QRectF &bounds) {
            return boxesMeet(grown(bounds, kReachSlackMillimeters), reach);
        });
    };
    // Each contact's decision and cut-out read that contact alone (and the others' copper): a plane's many contacts are
    // worked side by side.
    Input *const inputData = cache->inputs.data();
    const auto decide = [&](qsizetype k) {
        Input &input = inputData[k];
        const LayerContacts::Entry &entry = *input.entry;
        const CopperContact &contact = entry.contact;
        const Input *was = before.value(entry.serial, nullptr);
        if (contact.passage) {
            input.cutKind = input.inReach ? CutKind::Circle : CutKind::None;
            input.cutSize = passageCutRadius(contact, u);
            if (input.mode == ContactMode::Connect)
                input.notes.append(QStringLiteral("Проходная VIA остаётся изолированной / Passage isolation: ") +
                                   entry.label());
            const bool unchanged = crossesNothingStill(was, contact, input.cutSize);
            const QPainterPath circle = unchanged ? QPainterPath() : circlePolygonPath(contact.center, input.cutSize);
            const QRectF circleBox = circle.boundingRect();
            if (!unchanged && hasRules && box.intersects(circleBox)) {
                const Region circleRegion = CopperGeometry::regionFromPath(circle, kFillFlatnessMillimeters);
                // The grid's own marks are for one searcher: each thread searches with marks of its own.
                thread_local UniformGrid::Scratch scratch;
                for (const int r : contactGrid->candidates(circleBox, scratch)) {
                    const Input &other = cache->inputs.at(r);
                    const LayerContacts::Entry &otherEntry = *other.entry;
                    if (!otherEntry.contact.bounds.intersects(circleBox) || !otherEntry.contact.bounds.intersects(box))
                        continue;
                    if (!CopperGeometry::regionsIntersect(otherEntry.copper(), circleRegion))
                        continue;
                    if (outlineIndex.intersects(CopperGeometry::intersect(circleRegion, otherEntry.copper())))
                        input.notes.append(crossingNote + otherEntry.label() + QStringLiteral(" / ") +
                                           entry.label());
                }
            }
        } else {
            bool joined = false;
            if (contact.isolatedFromPlanes) {
                if (input.mode == ContactMode::Connect)
                    input.notes.append(
                        QStringLiteral("Изоляция VIA имеет приоритет / VIA isolation overrides Connect: ") +
                        entry.label());
            } else if (input.mode == ContactMode::Connect) {
                joined = true;
            } else if (input.mode == ContactMode::Auto) {
                joined = !input.rootConflict && !groupNet.isEmpty() && input.rootNet == groupNet;
            }
            input.connected = joined;
            if (!joined) {
                if (input.inReach && grown(box, u).intersects(contact.bounds)) {
                    input.cutKind = contact.radius > 0.0 ? CutKind::Circle : CutKind::GrownCopper;
                    input.cutSize = contact.radius > 0.0 ? contact.radius + u + 0.002 : u + 0.002;
                }
            } else if (!input.rootNet.isEmpty() && !groupNet.isEmpty() && input.rootNet != groupNet) {
                input.notes.append(QStringLiteral("Ручной контакт с другой цепью / Manual net conflict: ") +
                                   entry.label());
            }
        }
        // The cut-out of the same contact with the same measures is the very region it was.
        const bool sameCut = was && was->cutKind == input.cutKind && was->cutSize == input.cutSize;
        switch (input.cutKind) {
        case CutKind::None:
            break;
        case CutKind::Circle:
            // The same circle round the same VIA in every plane and on every layer that cuts it: held once.
            input.cut = sameCut ? was->cut
                                : CopperGeometry::sharedCirclePolygonRegion(contact.center, input.cutSize,
                                                                            kFillFlatnessMillimeters);
            break;
        case CutKind::GrownCopper:
            input.cut =
                sameCut ? was->cut : CopperGeometry::grow(entry.copper(), input.cutSize, kFillFlatnessMillimeters);
            break;
        }
        // Named and boxed once: a plane passes thousands of cut-outs to its geometry on every fill.
        if (input.cutKind != CutKind::None && !input.cut.isEmpty()) {
            const bool sameBox = sameCut && !was->cutKey.isEmpty();
            input.cutKey = sameBox ? was->cutKey : cutKeyOfSerial(input.serial);
            input.cutBox = sameBox ? was->cutBox : input.cut.bounds();
        }
    };
    SideBySide::forEach(
        decideAt.size(), [&](qsizetype k) { decide(decideAt.at(k)); }, kInputsPerRun);

    step.emplace("copper.rules.neighbours", 0.0);
    // Neighbouring areas keep their clearance unless they are this area's own copper.
    if (!neighboursKept) {
        for (Neighbour &n : cache->neighbours) {
            const CopperArea &other = n.area;
            const bool bothExplicitPlanes = isPlaneWithRules(area) && isPlaneWithRules(other);
            if (bothExplicitPlanes && areaContactMode(area, other) != ContactMode::Isolate &&
                areaContactMode(other, area) != ContactMode::Isolate) {
                const bool inGroup = std::any_of(group.areas.cbegin(), group.areas.cend(),
                                                 [&](const CopperArea &m) { return m.id == other.id; });
                if (inGroup || (!area.copper_net.isEmpty() && other.copper_net == area.copper_net))
                    continue;
            }
            const Neighbour *was = neighboursBefore.value(other.id, nullptr);
            const bool sameNeighbour = was && was->clearance == n.clearance && was->area.sameStoredFields(other) &&
                                       base->toMillimeters == cache->toMillimeters;
            const QRectF bounds = cache->toMillimeters.map(CopperArea::outlinePath(other)).boundingRect();
            if (bothExplicitPlanes && (area.has_copper_contact_rules || other.has_copper_contact_rules) &&
                bounds.left() < box.left() && bounds.top() < box.top() && bounds.right() > box.right() &&
                bounds.bottom() > box.bottom()) {
                const Region otherOutline = CopperGeometry::regionFromPath(
                    cache->toMillimeters.map(CopperArea::outlinePath(other)), kFillFlatnessMillimeters);
                if (CopperGeometry::RegionIndex(otherOutline).containsRegion(outline))
                    continue;
            }
            n.cuts = true;
            n.cut = sameNeighbour && was->cuts ? was->cut : neighbourCut(other, cache->toMillimeters, n.clearance);
        }
    }

    // The drill of an NPTH hole goes through whatever copper lies there: the plane keeps its clearance around it.
    if (!holesKept) {
        for (CopperFillCache::Hole &h : cache->holes) {
            const CopperFillCache::Hole *was = nullptr;
            if (base && base->clearance == u) {
                for (const CopperFillCache::Hole &b : base->holes)
                    was = !was && sameHole(b.hole, h.hole) ? &b : was;
            }
            h.cut = was ? was->cut
                        : CopperGeometry::regionFromPath(
                              circlePolygonPath(h.hole.centerMillimeters, holeCutRadius(h.hole, u)),
                              kFillFlatnessMillimeters);
        }
    }

    // The copper: the outline less every cut-out, at one scale for the plane.
    step.emplace("copper.rules.cuts", 0.0);
    QList<CopperGeometry::PlaneCut> cuts;
    cuts.reserve(cache->inputs.size() + cache->neighbours.size() + cache->holes.size());
    for (const Input &input : std::as_const(cache->inputs)) {
        if (input.cutKind != CutKind::None && !input.cut.isEmpty())
            cuts.append({input.cutKey, input.cut, input.cutBox});
    }
    QSet<QString> neighbourKeys;
    for (const Neighbour &n : std::as_const(cache->neighbours)) {
        if (!n.cuts || n.cut.isEmpty())
            continue;
        QString key = QStringLiteral("area:") + n.area.id;
        while (neighbourKeys.contains(key))
            key += QLatin1Char('#');
        neighbourKeys.insert(key);
        cuts.append({key, n.cut, n.cut.bounds()});
    }
    for (const CopperFillCache::Hole &h : std::as_const(cache->holes)) {
        if (h.cut.isEmpty())
            continue;
        QString key = QStringLiteral("hole:") + h.hole.layerId + QLatin1Char('/') + h.hole.id;
        while (neighbourKeys.contains(key))
            key += QLatin1Char('#');
        neighbourKeys.insert(key);
        cuts.append({key, h.cut, h.cut.bounds()});
    }
    const double scale = CopperGeometry::booleanScale(largestCoordinate(box) + kScaleMarginMillimeters);
    const CopperGeometry::PlaneGeometry *previousGeometry =
        base && base->geometry && base->geometry->scale() == scale ? base->geometry.get() : nullptr;
    step.reset();
    {
        PerfTrace trace("copper.rules.geometry", 0.0);
        cache->geometry = CopperGeometry::PlaneGeometry::make(outline, scale, cuts, previousGeometry, parallel);
    }
    cache->base = nullptr;
    const CopperGeometry::PlaneGeometry &plane = *cache->geometry;
    area.fill_cache = cache;

    for (const Input &input : std::as_const(cache->inputs))
        warnings += input.notes;
    if (plane.isEmpty()) {
        finishWarnings(warnings);
        outcome.error = QStringLiteral("Copper clearances erase the area: ") + area.id;
        return outcome;
    }
    if (plane.topLevelCount() != 1) {
        finishWarnings(warnings);
        outcome.error = QStringLiteral("Copper area is split into disconnected islands: ") + area.id;
        return outcome;
    }

    // The fill path and polygons, into the copy that what reads the new fill is given (the area itself gets its
    // warnings from the contact check meanwhile).
    CopperArea made = area;
    const auto makePaths = [&] {
        PerfTrace pathTrace("copper.rules.paths", 0.0);
        // Copper made of the very pieces of the last fill's, or of pieces ring for ring the same, is that fill's path
        // and polygons (shared, so that whoever compares the two fills finds them the same at once).
        if (previousGeometry && !base->fillPath.isEmpty() && base->toMillimeters == cache->toMillimeters &&
            (plane.sameCopperAs(*previousGeometry) || plane.samePiecesAs(*previousGeometry))) {
            made.fill_path = base->fillPath;
            made.fill_polygons = base->fillPolygons;
        } else {
            const QTransform toPixels = cache->toMillimeters.inverted();
            made.fill_path = CopperGeometry::pathFromMappedRings(plane.rings(), Qt::OddEvenFill, toPixels);
            made.fill_polygons =
                CopperFillPolygons(std::make_shared<const PlaneFillPolygons>(cache->geometry, toPixels));
        }
        cache->fillPath = made.fill_path;
        cache->fillPolygons = made.fill_polygons;
    };

    // A contact the area's own overrides connect but whose copper the fill does not reach; where the copper did not
    // change around an unchanged contact, the answer of the last fill stands. The changed ring boxes name the cut-outs
    // that changed, not the outline: of an outline moved or reshaped nothing is taken over.
    const auto checkContacts = [&] {
        PerfTrace checkTrace("copper.rules.contactcheck", 0.0);
        const bool comparable = previousGeometry && sameOutline;
        QList<QRectF> changed;
        if (comparable)
            changed = plane.changedRingBoxes(*previousGeometry);
        const UniformGrid changedGrid(changed);
        for (Input &input : cache->inputs) {
            if (!input.connected || !input.ownConnect)
                continue;
            const LayerContacts::Entry &entry = *input.entry;
            const Input *was = before.value(entry.serial, nullptr);
            const bool unchangedAround = comparable && base->contactsAsked && was && was->connected &&
                                         was->ownConnect &&
                                         changedGrid.candidates(grown(entry.contact.bounds, 1e-6)).isEmpty();
            input.noGeometricContact = unchangedAround ? was->noGeometricContact : !plane.intersects(entry.copper());
            if (input.noGeometricContact)
                warnings.append(QStringLiteral("Нет контакта с заливкой / No geometric contact: ") +
                                entry.label());
        }
        cache->contactsAsked = true;
        warnings.removeDuplicates();
        finishWarnings(warnings);
    };
    // The check only adds warnings and reads the copper alone: where something reads the new fill as soon as it is
    // made, the check runs beside the paths and that work, which this thread does first.
    if (madeFill) {
        SideBySide::forEach(2, [&](qsizetype k) {
            if (k == 1) {
                checkContacts();
                return;
            }
            makePaths();
            made.fill_valid = true;
            madeFill(made);
        });
    } else {
        makePaths();
        checkContacts();
    }
    area.fill_path = made.fill_path;
    area.fill_polygons = made.fill_polygons;
    area.fill_valid = true;
    return outcome;
}
