#pragma once

#include "copperarea.h"
#include "polygonregion.h"

#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <optional>

// The copper one area pours may fall apart into separate pieces (islands), each an object of its own for
// connectivity. The same split names the islands in connection records, net names and the canvas.
namespace Electrical {

struct KeyedPath {
    QString key;       // the area id, or the area id, "_island_" and the island's number from 0
    QPainterPath path; // layer pixels
};
using KeyedPathList = QList<KeyedPath>;

// The islands of the area's copper (copperAreaPath), ordered top to bottom, then left to right (ties broken by
// the bottom edge, the right edge, then the order of the outer boundaries in the path). An area whose copper
// yields fewer than two pieces is one entry under its bare id with the whole copper. Empty when the area pours
// no copper.
KeyedPathList splitCopperIslands(const CopperArea &area);

// The same islands, each kept as where its rings lie in the area's copper rather than as a path of its own (a
// plane's islands together hold as many points as its whole copper, which the area keeps anyway). Each island's
// path is made from the copper when asked: exactly the path splitCopperIslands gives it. Copies share everything;
// read from any thread.
class CopperIslands {
public:
    static CopperIslands split(const CopperArea &area);

    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    const QString &key(qsizetype island) const { return m_keys.at(island); }
    QPainterPath path(qsizetype island) const;
    // path(island).boundingRect(), kept from the split.
    const QRectF &box(qsizetype island) const { return m_boxes.at(island); }
    // CopperGeometry::regionFromPath(path(island)) read straight from the copper, without making the path, for an
    // island kept as the places of its rings whose points are all finite; nothing for any other island.
    std::optional<CopperGeometry::Region> straightRegion(qsizetype island) const;
    // The number of elements of path(island), without making it.
    int elementCount(qsizetype island) const;
    KeyedPathList list() const;

private:
    static CopperIslands splitIslands(const CopperArea &area, bool keepPaths);
    friend KeyedPathList splitCopperIslands(const CopperArea &area);

    // A ring: its first element in the copper and its number of elements (a move-to and its line-tos).
    struct Run {
        int first = 0;
        int count = 0;
    };
    QPainterPath m_copper;
    QStringList m_keys;
    // Per island, its path where it is not made from runs (the whole copper, or copper with curves); else empty.
    QList<QPainterPath> m_paths;
    // Per island, its rings in the copper (its outer boundary, then its holes); empty where m_paths holds it.
    QList<QList<Run>> m_runs;
    QList<int> m_elements; // per island made from runs, the number of elements of its path
    QList<QRectF> m_boxes; // per island, the bounding rectangle of its path
};

// The area id of an island key ("<area>_island_<n>"), or an empty text when the text names no island.
QString areaIdOfIslandKey(const QString &key);

} // namespace Electrical
