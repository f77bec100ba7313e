#include "coppervoids.h"

#include "coppergeometrycache.h"
#include "copperlayerhelpers.h"
#include "coppersignatures.h"
#include "coppervoidshapes.h"
#include "objectidentity.h"
#include "perftrace.h"
#include "pointhelpers.h"
#include "polygonboolean.h"
#include "sidebyside.h"

#include <QHash>

#include <bit>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace {

using CopperGeometry::Region;

bool isPlane(const CopperArea &area) {
    return area.ground_plane && !area.copper_void;
}

// The copper of an area before voids: a plane's fill, any other area's outline.
QPainterPath areaCopper(const CopperArea &area) {
    return isPlane(area) ? area.fill_path : CopperArea::outlinePath(area);
}

// The last void signature of each layer, kept with the area list it was taken of. A layer whose list still shares
// that list's data (any change to a list detaches it) and whose head is the same has that signature.
struct KeptSignature {
    QList<CopperArea> areas;
    QString kind;
    QString gerberType;
    quint64 scale = 0;
    QByteArray signature;
};

struct KeptSignatures {
    std::mutex lock;
    QHash<QString, KeptSignature> layers;
};

KeptSignatures &keptSignatures() {
    static KeptSignatures kept;
    return kept;
}

KeptSignature headOf(const ProjectImage &layer) {
    return KeptSignature{layer.copperAreas(),
                         layer.layerKind(),
                         layer.gerberLayerType(),
                         std::bit_cast<quint64>(layer.millimetersPerPixel()),
                         {}};
}

void keepVoidSignature(const ProjectImage &layer, const QByteArray &signature) {
    constexpr qsizetype kKeptLayers = 64;
    KeptSignature entry = headOf(layer);
    entry.signature = signature;
    KeptSignatures &kept = keptSignatures();
    const std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.layers.size() >= kKeptLayers && !kept.layers.contains(layer.id()))
        kept.layers.clear();
    kept.layers.insert(layer.id(), std::move(entry));
}

// The same path element for element, bit for bit, and the same fill rule.
bool samePathBits(const QPainterPath &a, const QPainterPath &b) {
    const int count = a.elementCount();
    if (count != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element &x = a.elementAt(i);
        const QPainterPath::Element &y = b.elementAt(i);
        if (x.type != y.type || std::bit_cast<quint64>(x.x) != std::bit_cast<quint64>(y.x) ||
            std::bit_cast<quint64>(x.y) != std::bit_cast<quint64>(y.y))
            return false;
    }
    return true;
}

bool samePointBits(const QPointF &a, const QPointF &b) {
    return std::bit_cast<quint64>(a.x()) == std::bit_cast<quint64>(b.x()) &&
           std::bit_cast<quint64>(a.y()) == std::bit_cast<quint64>(b.y());
}

bool samePointsBits(const QList<QPointF> &a, const QList<QPointF> &b) {
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), samePointBits);
}

// Whether two area lists give the same void signature: everything copperVoidSignature reads of them is the same,
// bit for bit. A list whose areas are copies of the kept ones (a worker's snapshot copies every fill path) is found
// so at the cost of a comparison instead of a digest of every fill.
bool sameSignedAreas(const QList<CopperArea> &kept, const QList<CopperArea> &areas) {
    if (kept.isSharedWith(areas))
        return true;
    if (kept.size() != areas.size())
        return false;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const CopperArea &a = kept.at(i);
        const CopperArea &b = areas.at(i);
        if (a.id != b.id || a.copper_void != b.copper_void || a.ground_plane != b.ground_plane)
            return false;
        if (a.ground_plane && !a.copper_void) {
            if (a.fill_valid != b.fill_valid || !samePathBits(a.fill_path, b.fill_path))
                return false;
        } else if (a.copper_void) {
            if (!samePointsBits(a.void_points, b.void_points) ||
                !samePointBits(finiteOffsetOrZero(a.placement_offset_px), finiteOffsetOrZero(b.placement_offset_px)))
                return false;
        } else if (a.outline != b.outline || !samePointBits(finiteOffsetOrZero(a.placement_offset_px),
                                                            finiteOffsetOrZero(b.placement_offset_px))) {
            return false;
        }
    }
    return true;
}

QByteArray voidSignatureOf(const ProjectImage &layer) {
    {
        const KeptSignature head = headOf(layer);
        std::optional<KeptSignature> known;
        {
            KeptSignatures &kept = keptSignatures();
            const std::lock_guard<std::mutex> guard(kept.lock);
            const auto found = kept.layers.constFind(layer.id());
            if (found != kept.layers.cend())
                known = *found;
        }
        // Compared outside the lock: the layers are worked side by side.
        if (known && known->kind == head.kind && known->gerberType == head.gerberType && known->scale == head.scale &&
            sameSignedAreas(known->areas, head.areas))
            return known->signature;
    }
    const QByteArray signature = copperVoidSignature(layer);
    keepVoidSignature(layer, signature);
    return signature;
}

double flatnessFor(const ProjectImage &layer) {
    const double mmPerPixel = layer.millimetersPerPixel();
    return mmPerPixel > 0.0 ? kFillFlatnessMillimeters / mmPerPixel : 0.05;
}

// The current vertex is degenerate when its neighbours coincide or it lies on their line.
bool degenerate(const QPoint &previous, const QPoint &current, const QPoint &next) {
    const __int128 ax = qint64(next.x()) - current.x(), ay = qint64(next.y()) - current.y();
    const __int128 bx = qint64(current.x()) - previous.x(), by = qint64(current.y()) - previous.y();
    return previous == next || ax * by - ay * bx == 0;
}

// The layer's voids as refillCopperVoids reads them, in area order; empty when it would refuse one of them.
std::optional<QList<Region>> voidRegionsOf(const ProjectImage &layer) {
    QList<Region> voids;
    for (const CopperArea &area : layer.copperAreas()) {
        if (!area.copper_void)
            continue;
        if (!isCopperCadLayer(layer) || !area.isValidVoid() || !(layer.millimetersPerPixel() > 0.0))
            return std::nullopt;
        voids.append(CopperGeometry::regionFromPolygon(CopperArea::outlinePolygon(area)));
    }
    return voids;
}

bool sameRegions(const QList<Region> &a, const QList<Region> &b) {
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const Region &x, const Region &y) {
               return x.fillRule == y.fillRule && x.rings == y.rings;
           });
}

// The area's copper less the voids, as the refill stores it.
QPainterPath copperLessVoids(const CopperArea &area, const Region &voidUnion, double flatness) {
    const Region copper = CopperGeometry::regionFromPath(areaCopper(area), flatness);
    return CopperGeometry::pathFromRegion(CopperGeometry::subtract(copper, voidUnion));
}

} // namespace

struct CopperVoidsAhead::Layer {
    QString id;
    QList<CopperArea> areas; // as they stood: the outlines and voids read
    QList<Region> voids;
    double flatness = 0.0;
    bool outlinesWanted = false;

    const Region &voidUnion() {
        std::call_once(m_united, [this] { m_voidUnion = CopperGeometry::unite(voids); });
        return m_voidUnion;
    }

    void work(const CopperArea &area) {
        PerfTrace trace("copper.void.ahead", 0.0);
        try {
            const QPainterPath copper = areaCopper(area);
            Result result{copper, copperLessVoids(area, voidUnion(), flatness)};
            const std::lock_guard<std::mutex> guard(m_lock);
            m_results[area.id].append(std::move(result));
        } catch (...) {
            // Left to the refill, which meets the same problem where it reports it.
        }
    }

    // What was made of this very copper, if anything.
    std::optional<QPainterPath> resultFor(const CopperArea &area) const {
        const QPainterPath copper = areaCopper(area);
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_results.constFind(area.id);
        if (found == m_results.cend())
            return std::nullopt;
        for (const Result &result : *found) {
            if (samePathBits(result.copper, copper))
                return result.lessVoids;
        }
        return std::nullopt;
    }

private:
    struct Result {
        QPainterPath copper;
        QPainterPath lessVoids;
    };
    std::once_flag m_united;
    Region m_voidUnion;
    mutable std::mutex m_lock;
    QHash<QString, QList<Result>> m_results;
};

CopperVoidsAhead::CopperVoidsAhead(const QList<ProjectImage> &layers) {
    m_layers.resize(size_t(layers.size()));
    for (qsizetype l = 0; l < layers.size(); ++l) {
        const ProjectImage &layer = layers.at(l);
        const QList<CopperArea> &areas = layer.copperAreas();
        if (std::none_of(areas.cbegin(), areas.cend(), [](const CopperArea &a) { return a.copper_void; }))
            continue;
        std::optional<QList<Region>> voids = voidRegionsOf(layer);
        if (!voids)
            continue;
        auto made = std::make_unique<Layer>();
        made->id = layer.id();
        made->areas = areas;
        made->voids = std::move(*voids);
        made->flatness = flatnessFor(layer);
        // Areas that hold a result of these voids are usually current: an outline's result is worth making ahead
        // only where one is missing.
        made->outlinesWanted = std::any_of(areas.cbegin(), areas.cend(), [](const CopperArea &a) {
            return !a.copper_void && !isPlane(a) && (!a.has_precise_outline || a.void_signature.isEmpty());
        });
        m_layers[size_t(l)] = std::move(made);
    }
}

CopperVoidsAhead::~CopperVoidsAhead() = default;

void CopperVoidsAhead::workOutlines(const std::atomic_bool *stop) {
    std::vector<std::pair<Layer *, qsizetype>> items;
    for (const std::unique_ptr<Layer> &layer : m_layers) {
        if (!layer || !layer->outlinesWanted)
            continue;
        for (qsizetype i = 0; i < layer->areas.size(); ++i) {
            const CopperArea &area = layer->areas.at(i);
            if (!area.copper_void && !isPlane(area))
                items.emplace_back(layer.get(), i);
        }
    }
    SideBySide::forEach(qsizetype(items.size()), [&items, stop](qsizetype k) {
        if (stop && stop->load())
            return;
        Layer &layer = *items[size_t(k)].first;
        layer.work(layer.areas.at(items[size_t(k)].second));
    });
}

void CopperVoidsAhead::workPlane(int layer, const CopperArea &area) {
    if (layer < 0 || size_t(layer) >= m_layers.size() || !m_layers[size_t(layer)] || !isPlane(area) || !area.fill_valid)
        return;
    Layer &made = *m_layers[size_t(layer)];
    // A fill that came out as it was leaves the refill nothing new to make of it (the layer is often current).
    const bool asItWas = std::any_of(made.areas.cbegin(), made.areas.cend(), [&area](const CopperArea &before) {
        return before.id == area.id && isPlane(before) && before.fill_valid &&
               samePathBits(before.fill_path, area.fill_path);
    });
    if (!asItWas)
        made.work(area);
}

CopperVoidsAhead::Layer *CopperVoidsAhead::layerOf(const ProjectImage &layer) const {
    for (const std::unique_ptr<Layer> &made : m_layers) {
        if (made && made->id == layer.id())
            return made.get();
    }
    return nullptr;
}

QList<QPoint> removeCollinearVertices(const QList<QPoint> &outline) {
    // Removing the first degenerate vertex and scanning again from the start is quadratic. The same
    // vertices go, in the same order, when the degenerate ones wait in an ordered set: the smallest index is
    // the one a new scan would find first, and a removal only changes whether its two neighbours are
    // degenerate.
    const int n = int(outline.size());
    if (n <= 3)
        return outline;
    std::vector<int> previous(static_cast<size_t>(n)), next(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        previous[size_t(i)] = (i + n - 1) % n;
        next[size_t(i)] = (i + 1) % n;
    }
    auto isDegenerate = [&](int i) {
        return degenerate(outline.at(previous[size_t(i)]), outline.at(i), outline.at(next[size_t(i)]));
    };
    std::set<int> waiting;
    for (int i = 0; i < n; ++i) {
        if (isDegenerate(i))
            waiting.insert(i);
    }
    std::vector<bool> removed(size_t(n), false);
    int remaining = n;
    while (remaining > 3 && !waiting.empty()) {
        const int i = *waiting.begin();
        waiting.erase(waiting.begin());
        const int before = previous[size_t(i)], after = next[size_t(i)];
        next[size_t(before)] = after;
        previous[size_t(after)] = before;
        removed[size_t(i)] = true;
        --remaining;
        for (int neighbour : {before, after}) {
            if (isDegenerate(neighbour))
                waiting.insert(neighbour);
            else
                waiting.erase(neighbour);
        }
    }
    QList<QPoint> kept;
    kept.reserve(remaining);
    for (int i = 0; i < n; ++i) {
        if (!removed[size_t(i)])
            kept.append(outline.at(i));
    }
    return kept;
}

QString refillCopperVoids(ProjectImage &layer, const CopperVoidsAhead *ahead) {
    const QList<CopperArea> &areas = layer.copperAreas();
    const bool hasVoid = std::any_of(areas.cbegin(), areas.cend(), [](const CopperArea &a) { return a.copper_void; });
    const bool hasResults =
        std::any_of(areas.cbegin(), areas.cend(), [](const CopperArea &a) { return a.has_precise_outline; });
    if (!hasVoid && !hasResults)
        return QString();
    const QByteArray signature = voidSignatureOf(layer);
    const bool current = std::all_of(areas.cbegin(), areas.cend(), [&](const CopperArea &a) {
        const bool expected = hasVoid && !a.copper_void && !(isPlane(a) && !a.fill_valid);
        return a.void_signature == signature && a.has_precise_outline == expected;
    });
    if (current)
        return QString();

    PerfTrace trace("copper.void.refill.compute", 0.0);
    QList<CopperArea> updated = areas;
    QList<Region> voids;
    for (CopperArea &area : updated) {
        area.has_precise_outline = false;
        area.precise_outline_path = QPainterPath();
        area.void_signature.clear();
        if (!area.copper_void)
            continue;
        if (!isCopperCadLayer(layer) || !area.isValidVoid() || !(layer.millimetersPerPixel() > 0.0))
            return QStringLiteral("Copper void: invalid geometry/layer: ") + layer.id() + QStringLiteral(" / ") +
                   area.id;
        voids.append(CopperGeometry::regionFromPolygon(CopperArea::outlinePolygon(area)));
    }
    if (voids.isEmpty()) {
        layer.setCopperAreas(updated);
        keepVoidSignature(layer, signature);
        return QString();
    }
    const double flatness = flatnessFor(layer);
    // What was made ahead stands where it was made of these very voids at this flatness.
    CopperVoidsAhead::Layer *made = ahead ? ahead->layerOf(layer) : nullptr;
    if (made && (std::bit_cast<quint64>(made->flatness) != std::bit_cast<quint64>(flatness) ||
                 !sameRegions(made->voids, voids)))
        made = nullptr;
    const Region voidUnion = made ? made->voidUnion() : CopperGeometry::unite(voids);
    // Each area's copper less the voids reads that area alone: the areas are worked side by side (a layer's large
    // plane no longer waits for the small areas before it).
    CopperArea *const areaData = updated.data();
    SideBySide::forEach(updated.size(), [areaData, made, &voidUnion, flatness](qsizetype i) {
        CopperArea &area = areaData[i];
        if (area.copper_void || (isPlane(area) && !area.fill_valid))
            return;
        std::optional<QPainterPath> lessVoids = made ? made->resultFor(area) : std::nullopt;
        area.precise_outline_path = lessVoids ? std::move(*lessVoids) : copperLessVoids(area, voidUnion, flatness);
        area.has_precise_outline = true;
    });
    for (CopperArea &area : updated)
        area.void_signature = signature;
    layer.setCopperAreas(updated);
    keepVoidSignature(layer, signature);
    return QString();
}

QString separateCopperArea(ProjectImage &layer) {
    const QList<CopperArea> &areas = layer.copperAreas();
    QList<Region> voids;
    bool stroke = false;
    for (const CopperArea &area : areas) {
        if (!area.copper_void)
            continue;
        if (!area.isValidVoid())
            return QStringLiteral("Invalid copper separation geometry: ") + area.id;
        voids.append(CopperGeometry::regionFromPolygon(CopperArea::outlinePolygon(area)));
        stroke = stroke || CopperVoid::isSeparationStroke(area);
    }
    if (!stroke || voids.isEmpty())
        return QString();
    const Region voidUnion = CopperGeometry::unite(voids);
    if (voidUnion.isEmpty())
        return QString();

    const double flatness = flatnessFor(layer);
    QList<CopperArea> separated;
    for (const CopperArea &area : areas) {
        if (area.copper_void || (isPlane(area) && !area.fill_valid)) {
            separated.append(area);
            continue;
        }
        const Region rest =
            CopperGeometry::subtract(CopperGeometry::regionFromPath(areaCopper(area), flatness), voidUnion);
        if (rest.isEmpty()) {
            separated.append(area);
            continue;
        }
        // Pieces are the rings held by an even number of others; a hole cut inside the area is no piece.
        const CopperGeometry::RingNesting nesting = CopperGeometry::classifyRings(rest.rings);
        QList<QPolygonF> islands;
        for (qsizetype i = 0; i < rest.rings.size(); ++i) {
            const int depth = nesting.depth.at(i);
            if (depth >= 0 && depth % 2 == 0 && rest.rings.at(i).size() >= 3)
                islands.append(rest.rings.at(i));
        }
        if (islands.size() == 1 || isPlane(area)) {
            separated.append(area);
            continue;
        }
        if (area.has_copper_contact_rules)
            return QStringLiteral("Copper separation needs a manual area without plane contact rules: ") + area.id;
        if (islands.size() < 2)
            return QStringLiteral("Copper separation cannot resolve islands: ") + area.id;
        for (qsizetype i = 0; i < islands.size(); ++i) {
            CopperArea piece = area;
            if (i > 0)
                piece.id = area.id + QStringLiteral("_island_") + makeUuidText();
            piece.shape = QStringLiteral("POLYGON");
            piece.placement_offset_px = QPointF(0.0, 0.0);
            QList<QPoint> outline;
            for (const QPointF &p : islands.at(i)) {
                const QPoint q = roundPointClamped(p);
                if (outline.isEmpty() || outline.last() != q)
                    outline.append(q);
            }
            if (outline.size() > 1 && outline.last() == outline.first())
                outline.removeLast();
            piece.outline = removeCollinearVertices(outline);
            if (!piece.isValid())
                return QStringLiteral("Copper separation produces an invalid island: ") + area.id;
            separated.append(piece);
        }
    }
    layer.setCopperAreas(separated);
    return QString();
}

QString separateAndRefillCopperVoids(ProjectImage &layer) {
    const QString separation = separateCopperArea(layer);
    return separation.isEmpty() ? refillCopperVoids(layer) : separation;
}
