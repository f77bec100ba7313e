#pragma once

#include "polygonregion.h"

#include <QHash>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class UniformGrid;

// The copper of a plane: its outline less its cut-outs, put together from pieces that a change of a few cut-outs
// leaves as they were. Cut-outs whose boxes meet (or come within rounding of each other) form a group; a group
// inside the outline and clear of its edges is united on its own and its rings are rings of the plane as they
// stand (its outer ring a hole in the copper, its holes islands of copper); the groups that reach the outline's
// edges are taken from the outline in one boolean. Every boolean runs at the plane's one scale and every ring is
// put in one form (its lowest vertex first, the rings in order of those vertices), so the same cut-outs give the
// same rings however the plane was reached: computed whole, or from an earlier state after an edit.
// Immutable once made; shared by every copy of the area it belongs to, read from any thread.
namespace CopperGeometry {

struct PlaneCut {
    QString key; // what the cut-out is around: unique within one plane
    Region region;
    QRectF box; // of the region
};

class PlaneGeometry {
public:
    // The outline (one ring) less the cuts at the given scale; groups of `previous` (made for the same outline and
    // scale) that no changed cut reaches are taken over. A cut is changed when it is new, gone, or its region is
    // not the very region (shared storage) `previous` had under its key. With `parallel`, many groups are built side
    // by side on the worker pool; a caller that already runs several fills side by side there passes false, since
    // a map of its own on that pool would wait for threads that all wait.
    static std::shared_ptr<const PlaneGeometry> make(const Region &outline, double scale, const QList<PlaneCut> &cuts,
                                                     const PlaneGeometry *previous, bool parallel = true);

    const Region &outline() const { return m_outline; }
    double scale() const { return m_scale; }
    bool isEmpty() const { return m_rings.isEmpty(); }
    // Rings that no other ring holds: the separate pieces of copper that are not inside a hole.
    int topLevelCount() const { return m_topLevel; }
    // Every ring that bounds copper from outside, inside holes included (the rings of even nesting depth).
    int outerRingCount() const { return m_outerRings; }
    // Every ring of the copper (odd-even), in their one order.
    const QList<QPolygonF> &rings() const { return m_rings; }
    // What the cut-outs take out of the outline, as pieces (a ring and the rings inside it that are copper
    // again): what the groups at the outline's edges take first, then the groups inside, each part in ring order.
    QList<Region> cutPieces() const;

    // Whether the point lies in the copper (odd-even over every ring, as RegionIndex of the rings would say).
    bool containsPoint(const QPointF &point) const;
    // Whether the copper and the region share a point, exactly as RegionIndex of the rings would answer.
    bool intersects(const Region &other) const;

    // Boxes of the rings of either geometry that the other does not have (the places where the copper changed).
    QList<QRectF> changedRingBoxes(const PlaneGeometry &other) const;
    // Whether the copper is made of the very pieces the other geometry's is (so its rings and cut-out pieces are
    // the other's, ring for ring), as a geometry made from it after an edit that changed nothing of the copper is.
    bool sameCopperAs(const PlaneGeometry &other) const;
    // Whether the copper and its cut-out pieces are ring for ring the other geometry's, though made of other pieces
    // (a VIA's cut-out added within, or taken from under, the cut-outs around it), found from the groups of either
    // that the other does not hold, and from the outer copper and what its groups take out of the outline when that
    // was made again (false, then, where the two take out regions that differ only in rings no piece holds).
    bool samePiecesAs(const PlaneGeometry &other) const;

    struct Group;
    struct Outer;

private:
    PlaneGeometry() = default;
    // The rings, interior groups and counts of the groups and outer copper; with `previous` (the geometry this one was
    // made from) its rings are taken over, less those of its groups and outer copper that are gone and with those
    // that are new merged in.
    void assemble(const PlaneGeometry *previous);
    // The interior groups, ordered by address (so that two geometries' can be told apart by set difference).
    std::vector<const Group *> interiorByAddress() const;

    Region m_outline;
    double m_scale = 1.0;
    std::shared_ptr<const RegionIndex> m_outlineIndex;
    QList<PlaneCut> m_cuts;
    QHash<QString, int> m_cutIndex; // key -> position in m_cuts
    std::vector<std::shared_ptr<const Group>> m_groups;
    std::vector<int> m_groupOfCut;                  // per cut (in m_cuts order), its position in m_groups
    std::shared_ptr<const UniformGrid> m_groupGrid; // over every group's reach box, in m_groups order
    std::shared_ptr<const Outer> m_outer;
    std::vector<int> m_interior; // positions in m_groups of the groups inside the outline
    // Over their boxes, in m_interior order: made when the copper is first asked about a point or a region.
    const UniformGrid &interiorGrid() const;
    mutable std::once_flag m_interiorGridMade;
    mutable std::shared_ptr<const UniformGrid> m_interiorGrid;
    // Made from an earlier geometry: its serial, and the changed ring boxes between the two (as changedRingBoxes
    // finds them, known here without comparing every group).
    quint64 m_serial = 0;
    quint64 m_madeFrom = 0;
    QList<QRectF> m_changedSinceMadeFrom;
    QList<QPolygonF> m_rings;
    int m_topLevel = 0;
    int m_outerRings = 0;
};

// A ring in the one form: rotated so that its lowest vertex (smallest y, then smallest x) comes first.
QPolygonF canonicalRing(const QPolygonF &ring);
// The one order of rings in that form: by first vertex (y, then x), then by size, then vertex by vertex.
bool ringPrecedes(const QPolygonF &a, const QPolygonF &b);

} // namespace CopperGeometry
