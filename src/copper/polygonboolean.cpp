/*
 * Computes unions, differences, intersections and offsets of polygon regions by rounding their
 * coordinates to an integer grid, running Clipper there and dividing the result back. The scale
 * sets that grid: overloads without one derive it from their operands, while those that take one
 * let several results share a grid. Difference and intersection pass rings to Clipper as they
 * come, whereas union and offset first normalise each operand's ring directions. The last step of
 * outlineLessInner regroups existing rings by nesting depth, with no boolean.
 */
#include "polygonboolean.h"

#include "sidebyside.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace CopperGeometry {

namespace {

using ClipperLib::Paths;

// Coordinates are scaled so that the largest one stays below 2^30, where Clipper computes with 64-bit
// products; a power of two keeps the scaling itself exact.
constexpr int kCoordinateBits = 30;
// Convex rings up to this size are oriented directly instead of through a union of their own.
constexpr qsizetype kDirectConvexRing = 256;
// Operands of a union holding this many vertices in all are made clean side by side (the bands of a large group of
// cut-outs are each a union of thousands of vertices, cleaned again before they are united).
constexpr qsizetype kCleanSideBySide = 16384;

// For a largest coordinate of 100, frexp gives exponent 7, so the scale is 2^23 and 100 maps to
// 838860800, below 2^30. Zero, negative and non-finite input falls back to 2^30.
double scaleFor(double largest) {
    if (!(largest > 0.0) || !std::isfinite(largest))
        return std::ldexp(1.0, kCoordinateBits);
    int exponent = 0;
    std::frexp(largest, &exponent); // largest < 2^exponent
    // The clamp keeps ldexp from giving infinity or zero for extreme coordinates, since callers
    // divide by the scale.
    return std::ldexp(1.0, std::clamp(kCoordinateBits - exponent, -1000, 1000));
}

ClipperLib::PolyFillType fillType(Qt::FillRule rule) {
    return rule == Qt::WindingFill ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
}

// Non-finite points are skipped and rings left with fewer than three grid vertices are dropped, so
// the result can hold fewer paths than the region has rings.
Paths toPaths(const Region &region, double scale) {
    Paths paths;
    paths.reserve(size_t(region.rings.size()));
    for (const QPolygonF &ring : region.rings) {
        ClipperLib::Path path;
        path.reserve(size_t(ring.size()));
        for (const QPointF &p : ring) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                continue;
            const ClipperLib::IntPoint q(ClipperLib::cInt(std::llround(p.x() * scale)),
                                         ClipperLib::cInt(std::llround(p.y() * scale)));
            // Neighbours are compared after rounding, so distinct points that land on one grid
            // point become one vertex.
            if (path.empty() || path.back() != q)
                path.push_back(q);
        }
        // Clipper closes paths itself, so a ring that repeats its first point at the end loses the
        // repeat.
        while (path.size() > 1 && path.back() == path.front())
            path.pop_back();
        if (path.size() >= 3)
            paths.push_back(std::move(path));
    }
    return paths;
}

Region fromPaths(const Paths &paths, double scale) {
    Region region;
    region.rings.reserve(qsizetype(paths.size()));
    for (const ClipperLib::Path &path : paths) {
        if (path.size() < 3)
            continue;
        QPolygonF ring;
        ring.reserve(qsizetype(path.size()));
        for (const ClipperLib::IntPoint &q : path)
            ring.append(QPointF(double(q.X) / scale, double(q.Y) / scale));
        region.rings.append(ring);
    }
    return region;
}

// Looks at the turn at every corner, wrapping round the end, and gives up at the first turn
// against the earlier ones.
bool isConvex(const ClipperLib::Path &path) {
    const size_t n = path.size();
    int direction = 0;
    for (size_t i = 0; i < n; ++i) {
        const ClipperLib::IntPoint &a = path[i], &b = path[(i + 1) % n], &c = path[(i + 2) % n];
        // Differences become doubles before they are multiplied, so the products can't overflow an
        // integer.
        const double cross = double(b.X - a.X) * double(c.Y - b.Y) - double(b.Y - a.Y) * double(c.X - b.X);
        const int s = (cross > 0.0) - (cross < 0.0);
        // Collinear vertices don't turn either way, so they neither set the direction nor
        // contradict it.
        if (s == 0)
            continue;
        if (direction == 0)
            direction = s;
        else if (s != direction)
            return false;
    }
    // A ring with no turn at all encloses nothing and is left to the union in cleanPaths.
    return direction != 0;
}

// The operand as clean paths (positive outer rings, negative holes), so that operands of different fill
// rules and orientations can be united under the non-zero rule.
Paths cleanPaths(const Region &region, double scale) {
    Paths paths = toPaths(region, scale);
    if (paths.size() == 1 && paths.front().size() <= size_t(kDirectConvexRing) && isConvex(paths.front())) {
        if (!ClipperLib::Orientation(paths.front()))
            ClipperLib::ReversePath(paths.front());
        return paths;
    }
    // A union of the operand with itself under its own fill rule resolves crossings and overlaps,
    // and Clipper returns outer rings and holes with opposite directions.
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    Paths clean;
    clipper.Execute(ClipperLib::ctUnion, clean, fillType(region.fillRule), fillType(region.fillRule));
    return clean;
}

// Each operand keeps its own fill rule here, so neither needs cleanPaths first.
Region execute(ClipperLib::ClipType type, const Region &subject, const Region &clip, double scale) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(subject, scale), ClipperLib::ptSubject, true);
    clipper.AddPaths(toPaths(clip, scale), ClipperLib::ptClip, true);
    Paths solution;
    clipper.Execute(type, solution, fillType(subject.fillRule), fillType(clip.fillRule));
    return fromPaths(solution, scale);
}

// One scale must serve both operands: with coordinates up to 100 and 300, the larger gives
// exponent 9 and scale 2^21.
Region execute(ClipperLib::ClipType type, const Region &subject, const Region &clip) {
    return execute(type, subject, clip, scaleFor(largestCoordinate(clip, largestCoordinate(subject, 0.0))));
}

} // namespace

// The result is never below the value passed in, so calls can be chained over several regions.
// Non-finite coordinates are ignored, as toPaths drops them too.
double largestCoordinate(const Region &region, double largest) {
    for (const QPolygonF &ring : region.rings) {
        for (const QPointF &p : ring) {
            if (std::isfinite(p.x()))
                largest = std::max(largest, std::abs(p.x()));
            if (std::isfinite(p.y()))
                largest = std::max(largest, std::abs(p.y()));
        }
    }
    return largest;
}

double booleanScale(double largest) {
    return scaleFor(largest);
}

Region unite(const QList<Region> &regions) {
    double largest = 0.0;
    for (const Region &region : regions)
        largest = largestCoordinate(region, largest);
    return unite(regions, scaleFor(largest));
}

Region unite(const QList<Region> &regions, double scale) {
    // Each operand is cleaned alone; the union takes them in their order.
    std::vector<Paths> clean(size_t(regions.size()));
    // Writes only its own element of a vector sized beforehand, so calls for different operands
    // can run side by side. An empty region leaves its element empty.
    const auto cleanOne = [&](qsizetype i) {
        if (!regions.at(i).isEmpty())
            clean[size_t(i)] = cleanPaths(regions.at(i), scale);
    };
    qsizetype vertices = 0;
    for (const Region &region : regions)
        vertices += region.vertexCount();
    if (regions.size() > 1 && vertices >= kCleanSideBySide)
        SideBySide::forEach(regions.size(), cleanOne, std::max<qsizetype>(1, regions.size() / 64));
    else {
        for (qsizetype i = 0; i < regions.size(); ++i)
            cleanOne(i);
    }
    ClipperLib::Clipper clipper;
    for (const Paths &paths : clean)
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    // Clipper has built its own edges by now, so the operands' memory can go before the union
    // runs.
    clean.clear();
    Paths solution;
    // Where two cleaned operands overlap, the winding number is 2, which non-zero fills but
    // odd-even would leave as a hole.
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return fromPaths(solution, scale);
}

// An empty clip still goes through Clipper, so the subject comes back rounded to the grid.
Region subtract(const Region &subject, const Region &clip) {
    if (subject.isEmpty())
        return Region();
    return execute(ClipperLib::ctDifference, subject, clip);
}

// The clips' own fill rules are not read: all their rings are counted together as non-zero. Their
// holes must therefore run opposite to their outer rings, and outer rings must run the same way in
// every clip, or overlaps would cancel.
std::pair<Region, Region> subtractAndIntersectAll(const Region &subject, const QList<Region> &clips, double scale) {
    if (subject.isEmpty())
        return {};
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(subject, scale), ClipperLib::ptSubject, true);
    for (const Region &clip : clips) {
        if (!clip.isEmpty())
            clipper.AddPaths(toPaths(clip, scale), ClipperLib::ptClip, true);
    }
    Paths difference, intersection;
    clipper.Execute(ClipperLib::ctDifference, difference, fillType(subject.fillRule), ClipperLib::pftNonZero);
    // Clipper keeps its input between runs, so both results come from the same edges on the same
    // grid.
    clipper.Execute(ClipperLib::ctIntersection, intersection, fillType(subject.fillRule), ClipperLib::pftNonZero);
    return {fromPaths(difference, scale), fromPaths(intersection, scale)};
}

// Gives the first half of subtractAndIntersectAll, under the same requirement on the clips' ring
// directions.
Region subtractAll(const Region &subject, const QList<Region> &clips, double scale) {
    if (subject.isEmpty())
        return Region();
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(subject, scale), ClipperLib::ptSubject, true);
    for (const Region &clip : clips) {
        if (!clip.isEmpty())
            clipper.AddPaths(toPaths(clip, scale), ClipperLib::ptClip, true);
    }
    Paths solution;
    clipper.Execute(ClipperLib::ctDifference, solution, fillType(subject.fillRule), ClipperLib::pftNonZero);
    return fromPaths(solution, scale);
}

Region intersect(const Region &a, const Region &b) {
    if (a.isEmpty() || b.isEmpty())
        return Region();
    return execute(ClipperLib::ctIntersection, a, b);
}

Region intersect(const Region &a, const Region &b, double scale) {
    if (a.isEmpty() || b.isEmpty())
        return Region();
    return execute(ClipperLib::ctIntersection, a, b, scale);
}

// The nesting must match inner.rings index by index, and inner must lie within the outline,
// because its holes are returned without being clipped to it. Only rings of depth 0 enter the
// boolean; deeper rings keep their exact vertices.
QList<Region> outlineLessInner(const Region &outline, const Region &inner, const RingNesting &nesting) {
    Region outer;
    outer.fillRule = Qt::OddEvenFill;
    for (qsizetype i = 0; i < inner.rings.size(); ++i) {
        if (nesting.depth.at(i) == 0)
            outer.rings.append(inner.rings.at(i));
    }
    QList<Region> pieces = regionPieces(subtract(outline, outer));
    // Inside the holes (odd depth): each hole with the rings one deeper, the islands in it, as its holes.
    Region holes;
    holes.fillRule = Qt::OddEvenFill;
    RingNesting holeNesting;
    for (qsizetype i = 0; i < inner.rings.size(); ++i) {
        const int depth = nesting.depth.at(i);
        if (depth <= 0)
            continue;
        holes.rings.append(inner.rings.at(i));
        // Dropping the outer rings moves the rest up one level: depths 0, 1, 2, 0, 1 leave three
        // rings with depths 0, 1, 0.
        holeNesting.depth.append(depth - 1);
        holeNesting.parent.append(-1);
    }
    // Parents renumbered into the list of the holes' rings.
    QList<int> position(inner.rings.size(), -1);
    // For those depths the positions are -1, 0, 1, -1, 2.
    for (qsizetype i = 0, k = 0; i < inner.rings.size(); ++i) {
        if (nesting.depth.at(i) > 0)
            position[i] = int(k++);
    }
    for (qsizetype i = 0; i < inner.rings.size(); ++i) {
        const int parent = nesting.parent.at(i);
        // A hole directly inside an outer ring gets parent -1, as that ring has no position, and
        // so becomes top level; an island gets its hole's new index.
        if (position.at(i) >= 0 && parent >= 0)
            holeNesting.parent[position.at(i)] = position.at(parent);
    }
    pieces += regionPieces(holes, holeNesting);
    return pieces;
}

Region grow(const Region &region, double distance, double flatness) {
    if (region.isEmpty() || !std::isfinite(distance))
        return Region();
    // The distance counts towards the scale because the result can reach that much further: 100
    // grown by 30 needs exponent 8, not 7, to stay below 2^30.
    const double scale = scaleFor(largestCoordinate(region, 0.0) + std::abs(distance));
    ClipperLib::ClipperOffset offset;
    // The tolerance is in grid units, hence the scaling; the floor of a quarter unit stops a tiny
    // flatness from producing needlessly many arc vertices.
    offset.ArcTolerance = std::max(flatness * scale, 0.25);
    // Offsetting relies on ring direction to grow outer rings while holes shrink, so the operand
    // is cleaned first.
    offset.AddPaths(cleanPaths(region, scale), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    Paths solution;
    offset.Execute(solution, distance * scale);
    return fromPaths(solution, scale);
}

} // namespace CopperGeometry
