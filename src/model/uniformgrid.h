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

    int itemCount() const { return int(m_boxes.size()); }

private:
    int cellColumn(double x) const;
    int cellRow(double y) const;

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
