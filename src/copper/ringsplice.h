#pragma once

#include <QList>
#include <QPolygonF>
#include <QRectF>

#include <array>
#include <optional>
#include <vector>

// A boolean's result made again after its operands changed within a box only, without running the boolean over the
// whole of them. Outside the box the result is what it was; inside it, it is what a boolean of the operands that
// reach the box gives there, since every vertex there is a vertex of such an operand or the crossing of two of their
// edges. The rings are cut where they cross the box's border and the pieces joined again.
namespace CopperGeometry {

// The rings of the result whose operands changed only strictly inside `box`: `before` (the result before the change)
// outside the box, `local` (the result of the operands now, or of those that reach the box) inside it. The box's
// border must lie off the results' grid (no vertex on it). Nothing when the two do not cross the border alike (as
// many crossings, each pair of the same kind within `tolerance` of each other, none closer together than that) or a
// crossing is not clear cut: the caller then runs the whole boolean.
std::optional<QList<QPolygonF>> splicedRings(const QList<QPolygonF> &before, const QList<QPolygonF> &local,
                                             const QRectF &box, double tolerance);

// Where a result of Clipper may change when operands change between two rows of its grid, and what a boolean of part
// of the operands must be given to make it there. Clipper sweeps the operands row by row, stopping at every row that
// holds a vertex of one, and a crossing of two edges that it cannot place within the stretch between two stops it
// puts on one of them: a result may then change in any row of a stretch the change reaches, all across the operands.
// Two stops further out on either side the result is what it was; operands that reach two stops further still give
// every stop the whole sweep makes in between, and so the same result there.
struct SpliceBand {
    QRectF box;       // where the result is made again: every column, between its two border rows (off the grid)
    double top = 0.0; // operands reaching these rows (millimetres) must all go into the boolean of part of them
    double bottom = 0.0;
};

// The stops nearest to the rows of a change (grid steps of 1/scale, `first` to `last`), from the rows of every vertex
// of the operands before and after the change, added in any order.
class SpliceStops {
public:
    SpliceStops(qint64 first, qint64 last) : m_first(first), m_last(last) {}
    void add(qint64 row);
    void addRings(const QList<QPolygonF> &rings, double scale);
    // The band of the change, for operands that lie within `extent`.
    SpliceBand band(double scale, const QRectF &extent) const;

private:
    static constexpr int kStops = 4;
    qint64 m_first = 0;
    qint64 m_last = 0;
    std::array<qint64, kStops> m_above{}; // the nearest rows before `first`, nearest first
    std::array<qint64, kStops> m_below{}; // the nearest rows after `last`, nearest first
    int m_aboveCount = 0;
    int m_belowCount = 0;
};

// What of the rings a boolean needs to give the result between two rows as the whole rings do: the edges that reach
// those rows, each stretch of a ring between them replaced by a way round beyond `farTop` or `farBottom` (on the side
// the stretch lies). Which points lie in a ring between the rows is read from the edges crossing their rows alone, so
// a boolean sees the same edges, vertices and coverage there. Rings that do not reach the rows are left out.
QList<QPolygonF> ringsNearRows(const QList<QPolygonF> &rings, double top, double bottom, double farTop,
                               double farBottom);

// The smallest box holding `box` whose sides lie halfway between two steps of the grid of 1/scale.
QRectF offGridBox(const QRectF &box, double scale);

} // namespace CopperGeometry
