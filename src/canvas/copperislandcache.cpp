/*
 * Keeps the island split of each copper area for as long as a cheap key of the area stays the
 * same. The key is built from the area's ids, flags, signatures and outline points, with its paths
 * reduced to a short summary. Each round of lookups marks the entries it uses, and a prune after
 * the round drops the rest.
 */
#include "copperislandcache.h"

#include "copperarea.h"

#include <QDataStream>
#include <QIODevice>

namespace {

void appendPathShape(QDataStream &stream, const QPainterPath &path) {
    // The element count and the control bounds stand for the path: both are kept with the path's shared data,
    // so asking again for an unchanged path costs nothing.
    const QRectF bounds = path.controlPointRect();
    stream << qint64(path.elementCount()) << bounds.x() << bounds.y() << bounds.width() << bounds.height()
           << qint32(path.fillRule());
}

} // namespace

QByteArray copperAreaKey(const CopperArea &area) {
    QByteArray key;
    key.reserve(128 + area.id.size() * 2 + area.outline.size() * 8 + area.void_points.size() * 16);
    QDataStream stream(&key, QIODevice::WriteOnly);
    // Each flag has a bit of its own: a ground plane with a valid fill gives 2 + 4 = 6.
    const quint32 flags = (area.copper_void ? 1u : 0u) | (area.ground_plane ? 2u : 0u) | (area.fill_valid ? 4u : 0u) |
                          (area.has_precise_outline ? 8u : 0u) | (area.refill_required ? 16u : 0u);
    stream << area.id << flags << area.fill_signature << area.void_signature << area.placement_offset_px;
    // The point count goes before the points, so that the end of one list can't be read as the
    // start of the next.
    stream << qint64(area.outline.size());
    for (const QPoint &point : area.outline)
        stream << qint32(point.x()) << qint32(point.y());
    stream << qint64(area.void_points.size());
    for (const QPointF &point : area.void_points)
        stream << point.x() << point.y();
    appendPathShape(stream, area.fill_path);
    appendPathShape(stream, area.precise_outline_path);
    return key;
}

Electrical::KeyedPathList CopperIslandCache::islandsFor(const CopperArea &area, const QByteArray &key) {
    Entry &entry = m_entries[area.id];
    entry.used = true;
    // An empty key never counts as a match, so a new entry is always split.
    if (entry.key != key || entry.key.isEmpty()) {
        entry.key = key;
        entry.islands = Electrical::splitCopperIslands(area);
        ++m_splits;
    }
    return entry.islands;
}

// Clearing the flag on the survivors starts the next round: an entry not asked for again by then
// is erased. Erasing returns the next iterator, so only the other branch advances.
void CopperIslandCache::prune() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->used) {
            it = m_entries.erase(it);
        } else {
            it->used = false;
            ++it;
        }
    }
}

void CopperIslandCache::clear() {
    m_entries.clear();
}
