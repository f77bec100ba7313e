/*
 * Builds regions for circles and keeps them in a process-wide table, so that repeated requests for
 * the same circle get copies of one region. Both entry points pass circles with non-finite
 * measures straight to regionFromPath. Otherwise they look up a key made of the shape, centre,
 * radius and flatness, and build only on a miss. The table is locked per shard, so calls may come
 * from several threads at once.
 */
#include "sharedregions.h"

#include "copperarea.h"

#include <QHash>

#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <mutex>

namespace CopperGeometry {

namespace {

// Part of the key because a circle polygon and an ellipse with equal measures have different
// outlines.
enum class Shape : quint64 { CirclePolygon = 1, Ellipse = 2 };

// The measures bit for bit: two circles are the same only when every coordinate is.
struct Key {
    std::array<quint64, 5> bits;

    bool operator==(const Key &) const = default;
    friend size_t qHash(const Key &key, size_t seed = 0) { return qHashBits(key.bits.data(), sizeof(key.bits), seed); }
};

Key keyOf(Shape shape, const QPointF &centre, double radius, double flatness) {
    return {{quint64(shape), std::bit_cast<quint64>(centre.x()), std::bit_cast<quint64>(centre.y()),
             std::bit_cast<quint64>(radius), std::bit_cast<quint64>(flatness)}};
}

// The regions in shards of their own lock, so that the threads of a refill seldom wait for each other.
class SharedRegions {
public:
    template <typename Make> Region find(const Key &key, Make &&make) {
        Shard &shard = m_shards[qHash(key) % kShards];
        {
            const std::lock_guard<std::mutex> lock(shard.lock);
            const auto it = shard.regions.constFind(key);
            if (it != shard.regions.cend())
                return it.value();
        }
        // Built outside the lock, so a slow build does not hold up the shard. Two threads may
        // therefore build the same region; the second look below makes the later one drop its own
        // and return the stored one.
        Region made = make();
        const std::lock_guard<std::mutex> lock(shard.lock);
        const auto it = shard.regions.constFind(key);
        if (it != shard.regions.cend())
            return it.value();
        // A fresh shard first sweeps at its 1025th insert. One left with 10000 regions sweeps
        // again only after about 10000 more, so the cost of a sweep is spread over many inserts.
        if (++shard.insertsSinceSweep > std::max<qsizetype>(kSweepAfter, shard.regions.size() / 2)) {
            // The regions that only this table still holds are let go.
            shard.insertsSinceSweep = 0;
            // Detached rings have no other sharer. New copies of a stored region are taken under
            // this lock, so none can appear while the entry is erased.
            for (auto it = shard.regions.begin(); it != shard.regions.end();)
                it = it.value().rings.isDetached() ? shard.regions.erase(it) : std::next(it);
        }
        shard.regions.insert(key, made);
        return made;
    }

private:
    static constexpr size_t kShards = 16;
    static constexpr qsizetype kSweepAfter = 1024;
    struct Shard {
        std::mutex lock;
        QHash<Key, Region> regions;
        qsizetype insertsSinceSweep = 0;
    };
    std::array<Shard, kShards> m_shards;
};

// Never destroyed: a refill still running on a worker while the program ends may yet ask for a circle.
SharedRegions &sharedRegions() {
    static SharedRegions *const regions = new SharedRegions;
    return *regions;
}

bool isFinite(const QPointF &centre, double radius, double flatness) {
    return std::isfinite(centre.x()) && std::isfinite(centre.y()) && std::isfinite(radius) && std::isfinite(flatness);
}

bool sameElements(const QPainterPath &a, const QPainterPath &b) {
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element p = a.elementAt(i);
        const QPainterPath::Element q = b.elementAt(i);
        if (p.type != q.type || std::bit_cast<quint64>(p.x) != std::bit_cast<quint64>(q.x) ||
            std::bit_cast<quint64>(p.y) != std::bit_cast<quint64>(q.y))
            return false;
    }
    return true;
}

} // namespace

Region sharedCirclePolygonRegion(const QPointF &centre, double radius, double flatness) {
    const auto make = [&] { return regionFromPath(circlePolygonPath(centre, radius), flatness); };
    if (!isFinite(centre, radius, flatness))
        return make();
    return sharedRegions().find(keyOf(Shape::CirclePolygon, centre, radius, flatness), make);
}

Region sharedRegionOfPath(const QPainterPath &path, const QPointF &centre, double radius, double flatness) {
    const auto make = [&] { return regionFromPath(path, flatness); };
    if (!isFinite(centre, radius, flatness))
        return make();
    QPainterPath ellipse;
    ellipse.addEllipse(centre, radius, radius);
    // The key holds only the measures, not the path, so a path that differs in any element must
    // not reach the table: it would be handed the plain circle's region.
    if (!sameElements(path, ellipse))
        return make();
    return sharedRegions().find(keyOf(Shape::Ellipse, centre, radius, flatness), make);
}

} // namespace CopperGeometry
