#include "ringsplice.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace CopperGeometry {

namespace {

// Where a ring's edge crosses the box's border: into the box or out of it.
struct Crossing {
    int ring = 0;
    int edge = 0; // the edge from point `edge` to the next
    bool into = false;
    double along = 0.0; // the place on the border, clockwise from the top left corner
    QPointF point;
};

bool strictlyInside(const QRectF &box, const QPointF &p) {
    return p.x() > box.left() && p.x() < box.right() && p.y() > box.top() && p.y() < box.bottom();
}

bool onBorder(const QRectF &box, const QPointF &p) {
    const bool withinX = p.x() >= box.left() && p.x() <= box.right();
    const bool withinY = p.y() >= box.top() && p.y() <= box.bottom();
    return (withinX && (p.y() == box.top() || p.y() == box.bottom())) ||
           (withinY && (p.x() == box.left() || p.x() == box.right()));
}

enum class Side { Left, Right, Top, Bottom };

double alongBorder(const QRectF &box, Side side, const QPointF &p) {
    const double w = box.width(), h = box.height();
    switch (side) {
    case Side::Top:
        return p.x() - box.left();
    case Side::Right:
        return w + (p.y() - box.top());
    case Side::Bottom:
        return w + h + (box.right() - p.x());
    case Side::Left:
        return 2.0 * w + h + (box.bottom() - p.y());
    }
    return 0.0;
}

QPointF pointOnSide(const QRectF &box, Side side, const QPointF &p, const QPointF &d, double t) {
    switch (side) {
    case Side::Left:
        return QPointF(box.left(), p.y() + t * d.y());
    case Side::Right:
        return QPointF(box.right(), p.y() + t * d.y());
    case Side::Top:
        return QPointF(p.x() + t * d.x(), box.top());
    case Side::Bottom:
        return QPointF(p.x() + t * d.x(), box.bottom());
    }
    return p;
}

// The crossings of every ring's edges with the border, each ring's in ring order (edge by edge, along each edge);
// false where a crossing is not clear cut (a vertex on the border, an edge through a corner of the box).
bool crossingsOf(const QList<QPolygonF> &rings, const QRectF &box, std::vector<Crossing> &out,
                 std::vector<int> &ringStart) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    ringStart.assign(size_t(rings.size()) + 1, 0);
    for (int r = 0; r < int(rings.size()); ++r) {
        ringStart[size_t(r)] = int(out.size());
        const QPolygonF &ring = rings.at(r);
        const int n = int(ring.size());
        for (int i = 0; i < n; ++i) {
            const QPointF &p = ring.at(i), &q = ring.at((i + 1) % n);
            if (onBorder(box, p))
                return false;
            const QPointF d = q - p;
            // Where the line enters and leaves each slab, and the box (Liang and Barsky).
            double enterX = -kInfinity, leaveX = kInfinity, enterY = -kInfinity, leaveY = kInfinity;
            Side enterXSide = Side::Left, leaveXSide = Side::Right, enterYSide = Side::Top, leaveYSide = Side::Bottom;
            if (d.x() != 0.0) {
                const double tl = (box.left() - p.x()) / d.x(), tr = (box.right() - p.x()) / d.x();
                if (d.x() > 0.0) {
                    enterX = tl;
                    leaveX = tr;
                } else {
                    enterX = tr;
                    leaveX = tl;
                    enterXSide = Side::Right;
                    leaveXSide = Side::Left;
                }
            } else if (!(p.x() > box.left() && p.x() < box.right())) {
                continue;
            }
            if (d.y() != 0.0) {
                const double tt = (box.top() - p.y()) / d.y(), tb = (box.bottom() - p.y()) / d.y();
                if (d.y() > 0.0) {
                    enterY = tt;
                    leaveY = tb;
                } else {
                    enterY = tb;
                    leaveY = tt;
                    enterYSide = Side::Bottom;
                    leaveYSide = Side::Top;
                }
            } else if (!(p.y() > box.top() && p.y() < box.bottom())) {
                continue;
            }
            const double enter = std::max(enterX, enterY), leave = std::min(leaveX, leaveY);
            if (!(enter <= leave) || enter >= 1.0 || leave <= 0.0)
                continue;
            // Through a corner, or along a side: not clear cut.
            if (enter == leave || (enter > 0.0 && enterX == enterY) || (leave < 1.0 && leaveX == leaveY))
                return false;
            if (enter > 0.0) {
                const Side side = enterX > enterY ? enterXSide : enterYSide;
                const QPointF at = pointOnSide(box, side, p, d, enter);
                out.push_back(Crossing{r, i, true, alongBorder(box, side, at), at});
            }
            if (leave < 1.0) {
                const Side side = leaveX < leaveY ? leaveXSide : leaveYSide;
                const QPointF at = pointOnSide(box, side, p, d, leave);
                out.push_back(Crossing{r, i, false, alongBorder(box, side, at), at});
            }
        }
    }
    ringStart[size_t(rings.size())] = int(out.size());
    // A closed ring crosses the border of a convex box in and out by turns.
    for (int r = 0; r < int(rings.size()); ++r) {
        for (int k = ringStart[size_t(r)]; k < ringStart[size_t(r) + 1]; ++k) {
            const int next = k + 1 < ringStart[size_t(r) + 1] ? k + 1 : ringStart[size_t(r)];
            if (out[size_t(k)].into == out[size_t(next)].into)
                return false;
        }
    }
    return true;
}

// The crossings by their place on the border; false where two lie closer together than twice the tolerance, or one
// that close to where the border's places start again.
bool borderOrder(const std::vector<Crossing> &crossings, const QRectF &box, double tolerance, std::vector<int> &order) {
    order.resize(crossings.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = int(k);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return crossings[size_t(a)].along < crossings[size_t(b)].along; });
    const double perimeter = 2.0 * (box.width() + box.height());
    for (size_t k = 0; k < order.size(); ++k) {
        const double along = crossings[size_t(order[k])].along;
        if (!(along > tolerance && along < perimeter - tolerance))
            return false;
        if (k > 0 && !(along - crossings[size_t(order[k - 1])].along > 2.0 * tolerance))
            return false;
    }
    return true;
}

int nextInRing(const std::vector<int> &ringStart, const Crossing &crossing, int k) {
    const int end = ringStart[size_t(crossing.ring) + 1];
    return k + 1 < end ? k + 1 : ringStart[size_t(crossing.ring)];
}

// The points of the ring after the edge `from` up to the start of the edge `to`, in ring order.
void appendRun(const QPolygonF &ring, int from, int to, bool wholeWhenSame, QPolygonF &out) {
    const int n = int(ring.size());
    int count = ((to - from) % n + n) % n;
    if (count == 0 && wholeWhenSame)
        count = n;
    for (int k = 1; k <= count; ++k)
        out.append(ring.at((from + k) % n));
}

} // namespace

std::optional<QList<QPolygonF>> splicedRings(const QList<QPolygonF> &before, const QList<QPolygonF> &local,
                                             const QRectF &box, double tolerance) {
    std::vector<Crossing> was, now;
    std::vector<int> wasStart, nowStart;
    if (!crossingsOf(before, box, was, wasStart) || !crossingsOf(local, box, now, nowStart) || was.size() != now.size())
        return std::nullopt;
    std::vector<int> wasOrder, nowOrder;
    if (!borderOrder(was, box, tolerance, wasOrder) || !borderOrder(now, box, tolerance, nowOrder))
        return std::nullopt;
    // The crossings pair up by their order along the border: the same edges cross it before and after.
    std::vector<int> wasSlot(was.size()), nowSlot(now.size());
    for (size_t s = 0; s < wasOrder.size(); ++s) {
        const Crossing &a = was[size_t(wasOrder[s])], &b = now[size_t(nowOrder[s])];
        if (a.into != b.into || std::hypot(a.point.x() - b.point.x(), a.point.y() - b.point.y()) > tolerance)
            return std::nullopt;
        wasSlot[size_t(wasOrder[s])] = int(s);
        nowSlot[size_t(nowOrder[s])] = int(s);
    }

    QList<QPolygonF> rings;
    // Rings that do not cross the border: those before outside the box, those now inside it.
    for (int r = 0; r < int(before.size()); ++r) {
        if (wasStart[size_t(r)] == wasStart[size_t(r) + 1] && !before.at(r).isEmpty() &&
            !strictlyInside(box, before.at(r).first()))
            rings.append(before.at(r));
    }
    for (int r = 0; r < int(local.size()); ++r) {
        if (nowStart[size_t(r)] == nowStart[size_t(r) + 1] && !local.at(r).isEmpty() &&
            strictlyInside(box, local.at(r).first()))
            rings.append(local.at(r));
    }
    // The others: each stretch of a ring before outside the box, from where it leaves the box to where it comes in
    // again, then the stretch now inside it from there to where it leaves, and so on round.
    std::vector<char> used(was.size(), 0);
    size_t joined = 0;
    for (int start = 0; start < int(was.size()); ++start) {
        if (was[size_t(start)].into || used[size_t(start)])
            continue;
        QPolygonF ring;
        int leaving = start;
        do {
            used[size_t(leaving)] = 1;
            ++joined;
            const Crossing &out = was[size_t(leaving)];
            const int entering = nextInRing(wasStart, out, leaving);
            const Crossing &in = was[size_t(entering)];
            appendRun(before.at(out.ring), out.edge, in.edge, true, ring);
            const int nowIn = nowOrder[size_t(wasSlot[size_t(entering)])];
            const int nowOut = nextInRing(nowStart, now[size_t(nowIn)], nowIn);
            appendRun(local.at(now[size_t(nowIn)].ring), now[size_t(nowIn)].edge, now[size_t(nowOut)].edge, false,
                      ring);
            leaving = wasOrder[size_t(nowSlot[size_t(nowOut)])];
            if (was[size_t(leaving)].into || (used[size_t(leaving)] && leaving != start))
                return std::nullopt;
        } while (leaving != start);
        if (ring.size() < 3)
            return std::nullopt;
        rings.append(ring);
    }
    if (joined * 2 != was.size())
        return std::nullopt;
    return rings;
}

namespace {

// Keeps the `kept` rows nearest to the change in order, nearest first, each once; `nearer` tells which of two is.
template <typename Nearer, size_t N>
void keepNearest(std::array<qint64, N> &stops, int &count, qint64 row, Nearer nearer) {
    int at = count;
    while (at > 0 && nearer(row, stops[size_t(at - 1)]))
        --at;
    if ((at > 0 && stops[size_t(at - 1)] == row) || at >= int(N))
        return;
    for (int k = std::min(count, int(N) - 1); k > at; --k)
        stops[size_t(k)] = stops[size_t(k - 1)];
    stops[size_t(at)] = row;
    count = std::min(count + 1, int(N));
}

} // namespace

void SpliceStops::add(qint64 row) {
    if (row < m_first)
        keepNearest(m_above, m_aboveCount, row, [](qint64 a, qint64 b) { return a > b; });
    else if (row > m_last)
        keepNearest(m_below, m_belowCount, row, [](qint64 a, qint64 b) { return a < b; });
}

void SpliceStops::addRings(const QList<QPolygonF> &rings, double scale) {
    for (const QPolygonF &ring : rings) {
        for (const QPointF &p : ring) {
            if (std::isfinite(p.y()))
                add(std::llround(p.y() * scale));
        }
    }
}

SpliceBand SpliceStops::band(double scale, const QRectF &extent) const {
    // Stops counted from the change outwards: the border two stops out, the operands reaching four stops out (one
    // spare each way for a vertex the sweep leaves out, such as one on a straight line).
    constexpr int kBorderStops = 2;
    const double margin = 1.0 + 0.01 * (extent.width() + extent.height());
    const double outside = 2.0 * margin;
    SpliceBand band;
    double borderTop = extent.top() - outside, borderBottom = extent.bottom() + outside;
    band.top = extent.top() - margin;
    band.bottom = extent.bottom() + margin;
    if (m_aboveCount >= kBorderStops)
        borderTop = (double(m_above[kBorderStops - 1]) + 0.5) / scale;
    if (m_aboveCount >= kStops)
        band.top = double(m_above[kStops - 1]) / scale;
    if (m_belowCount >= kBorderStops)
        borderBottom = (double(m_below[kBorderStops - 1]) - 0.5) / scale;
    if (m_belowCount >= kStops)
        band.bottom = double(m_below[kStops - 1]) / scale;
    band.box = QRectF(QPointF(extent.left() - outside, borderTop), QPointF(extent.right() + outside, borderBottom));
    return band;
}

QList<QPolygonF> ringsNearRows(const QList<QPolygonF> &rings, double top, double bottom, double farTop,
                               double farBottom) {
    QList<QPolygonF> near;
    for (const QPolygonF &ring : rings) {
        const int n = int(ring.size());
        std::vector<char> reaches(size_t(n), 0);
        int count = 0;
        for (int i = 0; i < n; ++i) {
            const double a = ring.at(i).y(), b = ring.at((i + 1) % n).y();
            reaches[size_t(i)] = std::max(a, b) >= top && std::min(a, b) <= bottom ? 1 : 0;
            count += reaches[size_t(i)];
        }
        if (count == 0)
            continue;
        if (count == n) {
            near.append(ring);
            continue;
        }
        // From the start of a stretch that reaches the rows after one that does not, once round.
        int start = 0;
        while (!(reaches[size_t(start)] && !reaches[size_t((start + n - 1) % n)]))
            ++start;
        QPolygonF cut;
        for (int k = 0; k < n;) {
            const int i = (start + k) % n;
            if (reaches[size_t(i)]) {
                cut.append(ring.at(i));
                ++k;
                continue;
            }
            // A stretch that does not reach the rows, from the point ending the last edge that did (outside the rows,
            // since the next edge starts there too) to the point starting the next one that does.
            const QPointF from = ring.at(i);
            while (k < n && !reaches[size_t((start + k) % n)])
                ++k;
            const QPointF to = ring.at((start + k) % n);
            const double far = from.y() < top ? farTop : farBottom;
            cut.append(from);
            cut.append(QPointF(from.x(), far));
            cut.append(QPointF(to.x(), far));
        }
        near.append(cut);
    }
    return near;
}

QRectF offGridBox(const QRectF &box, double scale) {
    const double left = (std::floor(box.left() * scale) - 0.5) / scale;
    const double top = (std::floor(box.top() * scale) - 0.5) / scale;
    const double right = (std::ceil(box.right() * scale) + 0.5) / scale;
    const double bottom = (std::ceil(box.bottom() * scale) + 0.5) / scale;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace CopperGeometry
