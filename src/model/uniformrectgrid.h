#pragma once

#include <QHash>
#include <QList>
#include <QRectF>

// Uniform grid over axis-aligned rectangles. A query returns, in ascending index order, every inserted
// rectangle that touches the query rectangle (closed bounds, so zero-width rectangles are found too); it is
// exactly the set the plain pairwise loop would test, only without the far-apart pairs.
class UniformRectGrid {
public:
    explicit UniformRectGrid(const QList<QRectF> &rects);

    QList<qsizetype> candidates(const QRectF &query) const;

    static bool touches(const QRectF &a, const QRectF &b);

private:
    struct CellRange {
        qint64 x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };
    CellRange cellRange(const QRectF &rect) const;

    QList<QRectF> m_rects;
    QList<qsizetype> m_unbinned; // rectangles too large or too far out to bin
    QHash<qint64, QList<qsizetype>> m_cells;
    QRectF m_bounds;
    double m_cellSize = 1.0;
    qint64 m_columns = 0;
    qint64 m_rows = 0;
};
