#pragma once

#include <QList>
#include <QPolygonF>
#include <QRectF>

#include <vector>

// A uniform grid over the boxes of one set of items, to find the items a box may touch without looking at
// every item. It only narrows the search: callers run their exact test on what it returns, so a search
// through the grid gives exactly the result of the plain loop over all items.
class UniformGrid {
public:
    explicit UniformGrid(const QList<QRectF> &boxes);

    // Ascending indices, without repeats, of every item whose box meets the query box (edges included),
    // together with every item whose box has a coordinate that is not finite. A query box with such a
    // coordinate returns every item. Not for use from two threads at once.
    QList<int> candidates(const QRectF &box) const;

    // The marks of one searcher: with a scratch of its own each thread may search the same grid at once.
    struct Scratch {
        std::vector<unsigned> seen;
        unsigned query = 0;
    };
    QList<int> candidates(const QRectF &box, Scratch &scratch) const;

    // Calls visit(item) once for every item that candidates() would return, in no particular order, until visit
    // returns false (then the search stops and this returns false): a caller that only counts up to a bound stops
    // early instead of gathering every item.
    template <typename Visit> bool visitCandidates(const QRectF &box, Scratch &scratch, Visit &&visit) const;

    int itemCount() const { return int(m_boxes.size()); }
    const QRectF &box(int item) const { return m_boxes.at(item); }

private:
    int cellColumn(double x) const;
    int cellRow(double y) const;
    // A new query's mark in the scratch.
    unsigned nextQuery(Scratch &scratch) const;
    static bool meets(const QRectF &a, const QRectF &b) {
        return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
    }

    QList<QRectF> m_boxes;
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_cellSize = 1.0;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<int> m_cellStart; // m_columns * m_rows + 1 offsets into m_cellItems
    std::vector<int> m_cellItems;
    std::vector<int> m_unbounded; // items whose box is not finite
    mutable Scratch m_scratch;
};

// The smallest box holding the points; an infinite box when any coordinate is not finite, so that a query
// with it returns every item.
QRectF pointsBox(const QPolygonF &points);

// True when no coordinate of the box is infinite or NaN.
bool isFiniteBox(const QRectF &box);

// How far a grid search around the box reaches past a detector's own exact box check, so that rounding in
// either never loses an item: one pixel plus a relative part for large coordinates.
double gridSearchSlack(const QRectF &box);

template <typename Visit>
bool UniformGrid::visitCandidates(const QRectF &queryBox, Scratch &scratch, Visit &&visit) const {
    const QRectF box = queryBox.normalized();
    if (!isFiniteBox(box)) {
        for (int i = 0; i < int(m_boxes.size()); ++i) {
            if (!visit(i))
                return false;
        }
        return true;
    }
    for (int i : m_unbounded) {
        if (!visit(i))
            return false;
    }
    if (m_columns <= 0 || m_rows <= 0)
        return true;
    const unsigned query = nextQuery(scratch);
    std::vector<unsigned> &seen = scratch.seen;
    const int c0 = cellColumn(box.left()), c1 = cellColumn(box.right());
    const int r0 = cellRow(box.top()), r1 = cellRow(box.bottom());
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const size_t cellIndex = size_t(r) * m_columns + c;
            for (int k = m_cellStart[cellIndex]; k < m_cellStart[cellIndex + 1]; ++k) {
                const int item = m_cellItems[size_t(k)];
                if (seen[size_t(item)] == query)
                    continue;
                seen[size_t(item)] = query;
                if (meets(m_boxes.at(item), box) && !visit(item))
                    return false;
            }
        }
    }
    return true;
}
