/*
 * Files rectangles into square cells so that a query is compared with nearby rectangles instead of
 * the whole list. The constructor works out bounds, cell size and cell lists once; a query then
 * walks the cells of its own range and adds the rectangles kept outside the cells. Cells give
 * candidates only, and the real coordinates decide through touches(). Answers are indices into the
 * list given at construction, ascending and without repeats.
 */
#include "uniformrectgrid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 maximumCellsPerAxis = 4096;
constexpr qint64 maximumCellsPerRect = 64;

} // namespace

UniformRectGrid::UniformRectGrid(const QList<QRectF> &rects) : m_rects(rects) {
    double extentSum = 0.0;
    qsizetype finiteCount = 0;
    for (const QRectF &rect : rects) {
        const QRectF r = rect.normalized();
        if (!std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top()) ||
            !std::isfinite(r.bottom()))
            continue;
        m_bounds = finiteCount == 0 ? r : m_bounds.united(r);
        // united() ignores empty rectangles; keep degenerate ones inside the bounds as well.
        m_bounds.setLeft(std::min(m_bounds.left(), r.left()));
        m_bounds.setTop(std::min(m_bounds.top(), r.top()));
        m_bounds.setRight(std::max(m_bounds.right(), r.right()));
        m_bounds.setBottom(std::max(m_bounds.bottom(), r.bottom()));
        extentSum += std::max(r.width(), r.height());
        ++finiteCount;
    }

    if (finiteCount > 0) {
        const double span = std::max(m_bounds.width(), m_bounds.height());
        // The mean of the longer sides: 4 and 6 over a span of 100 give a cell of 5, hence
        // floor(100 / 5) + 1 = 21 columns. The extra column takes coordinates that lie exactly on
        // the far bound.
        double cell = extentSum / double(finiteCount);
        cell = std::max(cell, span / double(maximumCellsPerAxis));
        // Rectangles that all are one and the same point leave both mean and span at 0, which
        // could not be divided by.
        if (!(cell > 0.0) || !std::isfinite(cell))
            cell = span > 0.0 ? span : 1.0;
        m_cellSize = cell;
        m_columns = std::clamp<qint64>(qint64(std::floor(m_bounds.width() / cell)) + 1, 1, maximumCellsPerAxis + 1);
        m_rows = std::clamp<qint64>(qint64(std::floor(m_bounds.height() / cell)) + 1, 1, maximumCellsPerAxis + 1);
    }

    for (qsizetype i = 0; i < rects.size(); ++i) {
        const CellRange range = cellRange(rects.at(i));
        const qint64 cells = (range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1);
        // A rectangle over more than 64 cells would be repeated in too many lists, so it is kept
        // apart and tested directly.
        if (finiteCount == 0 || range.x1 < range.x0 || range.y1 < range.y0 || cells > maximumCellsPerRect) {
            m_unbinned.append(i);
            continue;
        }
        for (qint64 y = range.y0; y <= range.y1; ++y)
            for (qint64 x = range.x0; x <= range.x1; ++x)
                m_cells[y * m_columns + x].append(i);
    }
}

UniformRectGrid::CellRange UniformRectGrid::cellRange(const QRectF &rect) const {
    const QRectF r = rect.normalized();
    CellRange range;
    if (!std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top()) ||
        !std::isfinite(r.bottom()) || m_columns == 0)
        return range;
    auto column = [&](double x) {
        // Clamping puts a coordinate outside the bounds into an edge cell. The mapping never
        // decreases, so two rectangles that touch have ranges with a cell in common.
        return std::clamp<qint64>(qint64(std::floor((x - m_bounds.left()) / m_cellSize)), 0, m_columns - 1);
    };
    auto row = [&](double y) {
        return std::clamp<qint64>(qint64(std::floor((y - m_bounds.top()) / m_cellSize)), 0, m_rows - 1);
    };
    range.x0 = column(r.left());
    range.x1 = column(r.right());
    range.y0 = row(r.top());
    range.y1 = row(r.bottom());
    return range;
}

bool UniformRectGrid::touches(const QRectF &a, const QRectF &b) {
    const QRectF p = a.normalized();
    const QRectF q = b.normalized();
    // Closed comparisons let a shared edge or corner count, so rectangles of zero width can be
    // found too. A NaN coordinate makes the answer false.
    return p.left() <= q.right() && q.left() <= p.right() && p.top() <= q.bottom() && q.top() <= p.bottom();
}

QList<qsizetype> UniformRectGrid::candidates(const QRectF &query) const {
    QList<qsizetype> found;
    const CellRange range = cellRange(query);
    const bool binned = range.x1 >= range.x0 && range.y1 >= range.y0;
    if (!binned || (range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1) > m_rects.size()) {
        // A query wider than the grid is cheaper (and as exact) as a plain scan.
        for (qsizetype index = 0; index < m_rects.size(); ++index) {
            if (touches(query, m_rects.at(index)))
                found.append(index);
        }
        return found;
    }
    for (qsizetype index : m_unbinned) {
        if (touches(query, m_rects.at(index)))
            found.append(index);
    }
    for (qint64 y = range.y0; y <= range.y1; ++y) {
        for (qint64 x = range.x0; x <= range.x1; ++x) {
            const auto cell = m_cells.constFind(y * m_columns + x);
            if (cell == m_cells.cend())
                continue;
            for (qsizetype index : *cell) {
                if (touches(query, m_rects.at(index)))
                    found.append(index);
            }
        }
    }
    // A rectangle filed in several cells can be found several times, and unique() drops only
    // neighbouring repeats, so the sort comes first.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
