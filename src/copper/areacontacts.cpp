/*
 * Works out which copper areas of a layer are joined by their contact overrides, and whether two
 * area shapes share copper or touch. checkAreaContactRules grows a group from one area along
 * Connect overrides, then merges what the members say about nets, clearance and other contacts.
 * The shape tests start with bounding boxes and go on to finer work only when those meet: regions
 * and shared edges for copper, vertices against edges for a touch. Nothing is kept between calls.
 */
#include "areacontacts.h"

#include "polygonboolean.h"
#include "uniformgrid.h"

#include <QLineF>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// An absolute length in the units of the paths. It limits the box growth, the distance off a line,
// the shortest shared stretch and the vertex distance, so changing it moves all these tests
// together.
constexpr double kTolerance = 1e-9;

bool isAreaKey(const QString &key) {
    return key.startsWith(QLatin1String("area:"));
}

struct Edge {
    QPointF a;
    QPointF b;
};

// Every edge of the subpath polygons (a closed subpath repeats its first point, so its closing edge is one of
// them).
QList<Edge> subpathEdges(const QPainterPath &path) {
    QList<Edge> edges;
    for (const QPolygonF &polygon : path.toSubpathPolygons()) {
        for (qsizetype i = 1; i < polygon.size(); ++i)
            edges.append({polygon.at(i - 1), polygon.at(i)});
    }
    return edges;
}

QList<QPointF> subpathVertices(const QPainterPath &path) {
    QList<QPointF> vertices;
    for (const QPolygonF &polygon : path.toSubpathPolygons()) {
        for (qsizetype i = 1; i < polygon.size(); ++i)
            vertices.append(polygon.at(i));
    }
    return vertices;
}

// The search box of an edge: its box grown by the tolerance and a little more, so that rounding in the grid
// never loses an edge that the exact test would accept.
QRectF searchBox(const QPointF &a, const QPointF &b) {
    const double scale = std::max({std::abs(a.x()), std::abs(a.y()), std::abs(b.x()), std::abs(b.y())});
    // The relative part follows the rounding of doubles, which grows with the coordinates: at 100
    // the slack is 1e-8 + 1e-10, at 1e6 it is 1e-8 + 1e-6.
    const double slack = 10.0 * kTolerance + 1e-12 * scale;
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())))
        .adjusted(-slack, -slack, slack, slack);
}

// Box k belongs to edge k. The callers use the grid's candidate numbers as indices into the edge
// list, so the order must be kept.
QList<QRectF> edgeBoxes(const QList<Edge> &edges) {
    QList<QRectF> boxes;
    boxes.reserve(edges.size());
    for (const Edge &e : edges)
        boxes.append(searchBox(e.a, e.b));
    return boxes;
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    // A zero-length edge counts as a point; the negated comparison also sends NaN here instead of
    // into the division.
    if (!(lengthSquared > 0.0))
        return QLineF(p, a).length();
    // Clamping keeps the nearest point on the edge: for a = (0,0), b = (10,0) and p = (12,3), t is
    // 1.2, cut to 1, and the distance is taken to b, about 3.6.
    const double t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / lengthSquared, 0.0, 1.0);
    return QLineF(p, a + t * d).length();
}

// Whether the edge q0 -> q1 lies on the line of p0 -> p1 and overlaps that edge by more than the tolerance.
bool edgesShareStretch(const Edge &p, const Edge &q) {
    const QPointF d = p.b - p.a;
    const double length = std::hypot(d.x(), d.y());
    if (!(length > kTolerance))
        return false;
    const QPointF u = d / length;
    // Because u has length 1, this cross product is the distance from the line itself and can be
    // compared with the tolerance directly.
    auto offLine = [&](const QPointF &x) { return std::abs(u.x() * (x.y() - p.a.y()) - u.y() * (x.x() - p.a.x())); };
    if (offLine(q.a) > kTolerance || offLine(q.b) > kTolerance)
        return false;
    auto along = [&](const QPointF &x) { return u.x() * (x.x() - p.a.x()) + u.y() * (x.y() - p.a.y()); };
    const double t0 = along(q.a), t1 = along(q.b);
    // The direction of q does not matter: with p from 0 to 10 and q from 12 back to 4 the overlap
    // is 10 - 4 = 6. Edges that only meet end to end give 0 and do not count.
    return std::min(std::max(t0, t1), length) - std::max(std::min(t0, t1), 0.0) > kTolerance;
}

double flatnessFor(const QPainterPath &a, const QPainterPath &b) {
    const QRectF box = a.boundingRect().united(b.boundingRect());
    // A millionth of the larger side of the joint box, so 50 by 20 gives 5e-5; the inner 1e-6
    // keeps the result above zero for a box without size.
    return std::max({box.width(), box.height(), 1e-6}) * 1e-6;
}

} // namespace

ContactMode areaContactMode(const CopperArea &area, const CopperArea &other) {
    if (!area.has_copper_contact_rules)
        return ContactMode::Auto;
    return area.overrides.value(makeContactOverrideKey(QStringLiteral("area"), other.id), ContactMode::Auto);
}

AreaContactGroup checkAreaContactRules(const ProjectImage &layer, const CopperArea &area) {
    QList<CopperArea> candidates;
    for (const CopperArea &other : layer.copperAreas()) {
        if (other.id != area.id && !other.copper_void && other.ground_plane && other.explicit_copper_rules)
            candidates.append(other);
    }
    candidates.append(area);

    AreaContactGroup group;
    group.areas.append(area);
    QSet<QString> memberIds{area.id};
    bool added = true;
    // Passes repeat until one adds nobody, because a candidate may be linked to an area that joins
    // later. With candidates C, B, where B connects to the start and C only to B, the first pass
    // takes B, the second C, and the third ends the loop.
    while (added) {
        added = false;
        for (const CopperArea &candidate : std::as_const(candidates)) {
            if (memberIds.contains(candidate.id))
                continue;
            const bool joined = std::any_of(group.areas.cbegin(), group.areas.cend(), [&](const CopperArea &m) {
                return areaContactMode(candidate, m) == ContactMode::Connect ||
                       areaContactMode(m, candidate) == ContactMode::Connect;
            });
            if (joined) {
                group.areas.append(candidate);
                memberIds.insert(candidate.id);
                added = true;
            }
        }
    }

    QStringList nets;
    for (const CopperArea &member : std::as_const(group.areas)) {
        if (!member.copper_net.isEmpty() && !nets.contains(member.copper_net))
            nets.append(member.copper_net);
        group.clearance = std::max(group.clearance, member.ground_clearance_mm);
        if (member.has_copper_contact_rules) {
            for (auto it = member.overrides.cbegin(); it != member.overrides.cend(); ++it) {
                if (isAreaKey(it.key()))
                    continue;
                // Isolate overwrites a stored Connect and the branch below never overwrites
                // Isolate, so the order of the members has no effect. Auto is not stored.
                if (it.value() == ContactMode::Isolate)
                    group.overrides.insert(it.key(), ContactMode::Isolate);
                else if (it.value() == ContactMode::Connect &&
                         group.overrides.value(it.key(), ContactMode::Auto) != ContactMode::Isolate)
                    group.overrides.insert(it.key(), ContactMode::Connect);
            }
        }
        // One side's Connect is enough to join, so the other side, or a pair linked only through a
        // chain, may still say Isolate. The last such pair is the one reported.
        for (const CopperArea &other : std::as_const(group.areas)) {
            if (other.id != member.id && areaContactMode(member, other) == ContactMode::Isolate)
                group.error = QStringLiteral("Конфликт соединения и изоляции областей / Conflicting area contact "
                                             "rules: ") +
                              member.id + QStringLiteral(" / ") + other.id;
        }
    }
    // Members without a net are not counted. A net conflict replaces the text of an area conflict
    // and leaves the group's net empty.
    if (nets.size() > 1)
        group.error = QStringLiteral("Области имеют разные цепи. Уточните цепи перед соединением / Conflicting "
                                     "copper area nets.");
    else if (nets.size() == 1)
        group.net = nets.first();
    return group;
}

bool copperAreaBoundsOverlap(const QPainterPath &a, const QPainterPath &b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    // QRectF::intersects is false for boxes that merely touch, so without the growth two shapes
    // side by side would be lost before their common edge is examined.
    return a.boundingRect().adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance).intersects(b.boundingRect());
}

bool areaPathsShareCopper(const QPainterPath &a, const QPainterPath &b) {
    if (!copperAreaBoundsOverlap(a, b))
        return false;
    const double flatness = flatnessFor(a, b);
    const CopperGeometry::Region regionA = CopperGeometry::regionFromPath(a, flatness);
    const CopperGeometry::Region regionB = CopperGeometry::regionFromPath(b, flatness);
    if (CopperGeometry::regionsIntersect(regionA, regionB) && !CopperGeometry::intersect(regionA, regionB).isEmpty())
        return true;
    // A common stretch of edge: the edges of b sit in a grid; each edge of a asks only the edges near it.
    const QList<Edge> edgesA = subpathEdges(a);
    const QList<Edge> edgesB = subpathEdges(b);
    const UniformGrid grid(edgeBoxes(edgesB));
    for (const Edge &p : edgesA) {
        for (int k : grid.candidates(searchBox(p.a, p.b))) {
            if (edgesShareStretch(p, edgesB.at(k)))
                return true;
        }
    }
    return false;
}

bool areaPathsTouchAtPoint(const QPainterPath &a, const QPainterPath &b) {
    if (!copperAreaBoundsOverlap(a, b))
        return false;
    auto vertexNearEdge = [](const QList<QPointF> &vertices, const QList<Edge> &edges) {
        const UniformGrid grid(edgeBoxes(edges));
        for (const QPointF &p : vertices) {
            for (int k : grid.candidates(searchBox(p, p))) {
                if (distanceToSegment(p, edges.at(k).a, edges.at(k).b) < kTolerance)
                    return true;
            }
        }
        return false;
    };
    // Both directions are needed: a corner of a can rest in the middle of an edge of b while no
    // corner of b is near a.
    return vertexNearEdge(subpathVertices(a), subpathEdges(b)) || vertexNearEdge(subpathVertices(b), subpathEdges(a));
}
