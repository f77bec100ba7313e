#include "copperclearance.h"

#include "polygonboolean.h"
#include "ringcrop.h"
#include "sidebyside.h"
#include "simplecontours.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QtConcurrent/QtConcurrentMap>

#include <QLineF>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Gerber {

namespace {

using CopperGeometry::Region;
using CopperGeometry::regionPieces;

// An area with at least this many copper rings has its free pieces and the other copper near it worked side by side,
// and within its free pieces the test of its copper against the outline beside the pieces that hold when it passes.
constexpr qsizetype kRingsWorkedBesideOtherCopper = 64;

// How far past its outline an area's copper is taken to reach, in layer pixels.
constexpr double kCopperReachPixels = 1.0;

// The region where it comes near the box, its rings cut down to the box grown by a pixel (so that no cut edge runs
// along the edge of what lies in the box): within the box it is the region, under any fill rule.
QRectF reachAround(const QRectF &box) {
    return box.adjusted(-kCopperReachPixels, -kCopperReachPixels, kCopperReachPixels, kCopperReachPixels);
}

Region ringsNear(const Region &region, const QRectF &box) {
    return regionWithin(region, reachAround(box));
}

// Every ring far thinner than a pixel: twice its area over its length, its mean width, below a thousandth.
bool onlySlivers(const Region &region) {
    for (const QPolygonF &ring : region.rings) {
        double length = 0.0;
        for (qsizetype i = 0; i < ring.size(); ++i)
            length += QLineF(ring.at(i), ring.at((i + 1) % ring.size())).length();
        if (!(std::abs(CopperGeometry::twiceSignedArea(ring)) <= 1e-3 * length))
            return false;
    }
    return true;
}

// The nesting of the area's copper: from the rings' turning where the copper is a boolean's result and that
// settles it, else ring by ring.
CopperGeometry::RingNesting copperNesting(const ClearanceArea &area) {
    CopperGeometry::RingNesting nesting;
    if (area.copperOriented && CopperGeometry::orientedRingNesting(area.copper.rings, &nesting))
        return nesting;
    return CopperGeometry::classifyRings(area.copper.rings);
}

// What one area's copper leaves free inside its own outline.
QList<Region> freeInsideOutline(const ClearanceArea &area) {
    if (area.free)
        return *area.free;
    const Region &copper = area.copper;
    if (copper.isEmpty())
        return regionPieces(area.outline);
    const CopperGeometry::RingNesting nesting = copperNesting(area);
    Region outer;
    outer.fillRule = Qt::OddEvenFill;
    for (qsizetype i = 0; i < copper.rings.size(); ++i) {
        if (nesting.depth.at(i) == 0)
            outer.rings.append(copper.rings.at(i));
    }
    // Copper that reaches past the outline: its holes may too, so the whole copper goes through the boolean. The
    // fill is computed on a grid of its own, so along the outline it may stand out by slivers far thinner than
    // a pixel; those hold no hole. A large copper's test and the pieces that hold when it passes are worked side
    // by side; the pieces are dropped when the test fails.
    bool slivers = false;
    QList<Region> inner;
    const auto work = [&](qsizetype part) {
        if (part == 0)
            slivers = onlySlivers(CopperGeometry::subtract(outer, area.outline));
        else
            inner = CopperGeometry::outlineLessInner(area.outline, copper, nesting);
    };
    if (copper.rings.size() >= kRingsWorkedBesideOtherCopper) {
        SideBySide::forEach(2, work);
    } else {
        work(0);
        if (slivers)
            work(1);
    }
    if (!slivers)
        return regionPieces(CopperGeometry::subtract(area.outline, copper));
    return inner;
}

// Where other copper reaches a list of pieces: the pieces its bounds meet, and its rings near them (empty when
// nothing is to be taken away).
struct CopperReach {
    QList<qsizetype> touched;
    Region near;
};

CopperReach reachOf(const QList<Region> &pieces, const Region &copper) {
    CopperReach reach;
    const QRectF bounds = copper.bounds();
    QRectF window;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const QRectF box = pieces.at(k).bounds();
        if (box.intersects(bounds)) {
            reach.touched.append(k);
            window = window.united(box);
        }
    }
    if (!reach.touched.isEmpty())
        reach.near = ringsNear(copper, window);
    return reach;
}

// The touched pieces less the copper near them, as pieces.
QList<Region> remainingOf(const QList<Region> &pieces, const CopperReach &reach) {
    // The pieces do not overlap one another: their rings together, odd-even, are their union.
    Region subject;
    subject.fillRule = Qt::OddEvenFill;
    for (const qsizetype k : std::as_const(reach.touched))
        subject.rings += pieces.at(k).rings;
    return CopperGeometry::booleanResultPieces(CopperGeometry::subtract(subject, reach.near));
}

// The pieces less the other copper, worked only where that copper reaches: the pieces its bounds meet, against its
// rings near them. The pieces of the result take the place of the first piece they came from.
void takeAwayCopper(QList<Region> &pieces, const Region &copper) {
    const CopperReach reach = reachOf(pieces, copper);
    if (reach.near.isEmpty())
        return;
    const QList<Region> remaining = remainingOf(pieces, reach);
    QList<Region> result;
    result.reserve(pieces.size() - reach.touched.size() + remaining.size());
    qsizetype next = 0;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        if (next < reach.touched.size() && reach.touched.at(next) == k) {
            if (next == 0)
                result += remaining;
            ++next;
            continue;
        }
        result.append(std::move(pieces[k]));
    }
    pieces = std::move(result);
}

// The contours of takeAwayCopper's pieces (holeFreeContours of them, in their order): each piece opens on its own,
// so the pieces the copper does not reach are opened beside the boolean that takes it from the others.
QList<QPolygonF> contoursLessCopper(const QList<Region> &pieces, const Region &copper) {
    const CopperReach reach = reachOf(pieces, copper);
    if (reach.near.isEmpty())
        return holeFreeContours(pieces);
    QList<Region> before, after;
    bool holed = false;
    for (qsizetype k = 0, next = 0; k < pieces.size(); ++k) {
        if (next < reach.touched.size() && reach.touched.at(next) == k) {
            ++next;
            continue;
        }
        (next == 0 ? before : after).append(pieces.at(k));
        holed = holed || pieces.at(k).rings.size() > 1;
    }
    QList<QPolygonF> openedBefore, openedRemaining, openedAfter;
    auto work = [&](qsizetype part) {
        if (part == 0) {
            openedRemaining = holeFreeContours(remainingOf(pieces, reach));
        } else {
            openedBefore = holeFreeContours(before);
            openedAfter = holeFreeContours(after);
        }
    };
    if (holed)
        SideBySide::forEach(2, work);
    else {
        work(0);
        work(1);
    }
    return openedBefore + openedRemaining + openedAfter;
}

} // namespace

CopperGeometry::Region clearanceCopper(const CopperArea &area, double flatness) {
    return CopperGeometry::regionFromPath(copperAreaPath(area), flatness);
}

bool clearanceReadsFillPolygons(const CopperArea &area) {
    return area.ground_plane && area.explicit_copper_rules && !area.copper_void && area.fill_valid &&
           !area.has_precise_outline;
}

ClearanceArea clearanceArea(const CopperArea &area, double flatness) {
    return clearanceArea(area, flatness, clearanceCopper(area, flatness));
}

ClearanceArea clearanceArea(const CopperArea &area, double flatness, CopperGeometry::Region copper) {
    ClearanceArea result;
    result.outline = CopperGeometry::regionFromPath(CopperArea::outlinePath(area), flatness);
    result.copper = std::move(copper);
    // The copper a copper void leaves is the area's copper less the voids, a boolean's result.
    result.copperOriented = area.has_precise_outline && !area.copper_void;
    // Its copper is its fill, and its fill polygons are the outline less that fill, piece by piece.
    if (clearanceReadsFillPolygons(area))
        result.free = CopperGeometry::piecesOfFillPolygons(area.fill_polygons.list());
    return result;
}

namespace {

// The clearance pieces of each area in turn, as copperClearancePieces gives them.
class ClearanceOfAreas {
public:
    explicit ClearanceOfAreas(const QList<ClearanceArea> &areas)
        : m_areas(areas), m_reach(size_t(areas.size())),
          m_reachMade(std::make_unique<std::once_flag[]>(size_t(areas.size()))), m_boxes(size_t(areas.size())),
          m_boxesMade(std::make_unique<std::once_flag[]>(size_t(areas.size()))) {
        m_indexes.resize(areas.size());
        for (qsizetype i = 0; i < areas.size(); ++i)
            m_indexes[i] = i;
    }

    const QList<qsizetype> &indexes() const { return m_indexes; }

    QList<Region> piecesOf(qsizetype i) const {
        QList<Region> pieces;
        Region others;
        if (freeAndOtherCopper(i, &pieces, &others))
            takeAwayCopper(pieces, others);
        return pieces;
    }

    // holeFreeContours(piecesOf(i)), the pieces that no other copper reaches opened beside its take-away.
    QList<QPolygonF> contoursOf(qsizetype i) const {
        QList<Region> pieces;
        Region others;
        if (freeAndOtherCopper(i, &pieces, &others))
            return contoursLessCopper(pieces, others);
        return holeFreeContours(pieces);
    }

private:
    // What the area leaves free inside its outline, and the other copper that reaches it; false when there is no
    // such copper or nothing free.
    bool freeAndOtherCopper(qsizetype i, QList<Region> *pieces, Region *others) const {
        const ClearanceArea &area = m_areas.at(i);
        // The area's own free pieces and the other copper that reaches them do not depend on each other: a large
        // plane's nesting and the union of the other planes' copper near it are worked side by side.
        bool anyOther = false;
        auto work = [&](qsizetype part) {
            if (part == 0)
                *pieces = freeInsideOutline(area);
            else
                anyOther = otherCopperNear(i, others);
        };
        if (area.copper.rings.size() >= kRingsWorkedBesideOtherCopper)
            SideBySide::forEach(2, work);
        else {
            work(0);
            if (!pieces->isEmpty())
                work(1);
        }
        return anyOther && !pieces->isEmpty();
    }

    // The other copper that reaches the area's outline, in one region: united when it comes from several areas
    // (each read under its own fill rule), so that a plane's outline around the islands of its net in its holes is
    // worked once rather than once per island. False when no other copper comes near.
    bool otherCopperNear(qsizetype i, Region *copper) const {
        const ClearanceArea &area = m_areas.at(i);
        const QRectF box = area.outline.bounds();
        QList<Region> others;
        for (qsizetype j = 0; j < m_areas.size(); ++j) {
            const Region &other = m_areas.at(j).copper;
            if (j == i || other.isEmpty())
                continue;
            const CopperBoxes &boxes = copperBoxesOf(j);
            if (boxes.bounds.intersects(box) && CopperGeometry::regionsIntersect(reachOfArea(j), area.outline)) {
                const Region near = regionWithin(other, boxes.rings, reachAround(box));
                if (!near.isEmpty())
                    others.append(near);
            }
        }
        if (others.isEmpty())
            return false;
        *copper = others.size() == 1 ? others.first() : CopperGeometry::unite(others);
        return true;
    }

    // An area's copper stays within its outline but for slivers far thinner than a pixel: where its outline grown
    // by a pixel does not meet another area's outline, it takes nothing from that area's free pieces. The islands
    // of one plane lie apart, so most pairs are settled by this test rather than by a boolean of their copper. Each
    // outline is grown when an area first asks for it, beside the other areas' work: a large plane's work does not
    // wait for its own outline, which only the others ask for.
    const Region &reachOfArea(qsizetype j) const {
        std::call_once(m_reachMade[size_t(j)], [this, j] {
            m_reach[size_t(j)] =
                CopperGeometry::grow(m_areas.at(j).outline, kCopperReachPixels, kCopperReachPixels / 4.0);
        });
        return m_reach[size_t(j)];
    }

    // The bounds of an area's copper and the boxes of its rings, which every other area's look at it reads: made once,
    // when an area first asks for them.
    struct CopperBoxes {
        QRectF bounds;
        std::vector<QRectF> rings;
    };
    const CopperBoxes &copperBoxesOf(qsizetype j) const {
        std::call_once(m_boxesMade[size_t(j)], [this, j] {
            const Region &copper = m_areas.at(j).copper;
            m_boxes[size_t(j)] = CopperBoxes{copper.bounds(), ringBoxes(copper)};
        });
        return m_boxes[size_t(j)];
    }

    const QList<ClearanceArea> &m_areas;
    mutable std::vector<Region> m_reach;
    std::unique_ptr<std::once_flag[]> m_reachMade;
    mutable std::vector<CopperBoxes> m_boxes;
    std::unique_ptr<std::once_flag[]> m_boxesMade;
    QList<qsizetype> m_indexes;
};

template <typename T> QList<T> joined(const QList<QList<T>> &parts) {
    QList<T> all;
    for (const QList<T> &part : parts)
        all += part;
    return all;
}

} // namespace

QList<Region> copperClearancePieces(const QList<ClearanceArea> &areas) {
    const ClearanceOfAreas clearance(areas);
    const std::function<QList<Region>(qsizetype)> piecesOf = [&clearance](qsizetype i) {
        return clearance.piecesOf(i);
    };
    return joined(Workers::blockingMapped(clearance.indexes(), piecesOf));
}

QList<QPolygonF> copperClearanceContours(const QList<ClearanceArea> &areas) {
    // Each area's pieces are opened as soon as they are known, beside the other areas' work: a small area does not
    // wait for the largest one's pieces before its own are opened.
    const ClearanceOfAreas clearance(areas);
    const std::function<QList<QPolygonF>(qsizetype)> contoursOf = [&clearance](qsizetype i) {
        return clearance.contoursOf(i);
    };
    return joined(Workers::blockingMapped(clearance.indexes(), contoursOf));
}

} // namespace Gerber
