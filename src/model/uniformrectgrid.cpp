/*
 * Bins rectangles into square cells kept in a hash, and finds those touching a query rectangle.
 * The constructor must fix the bounds, cell size and grid dimensions first, because cellRange uses
 * them both to bin the rectangles and to place queries. Rectangles that have no cell range or
 * cover too many cells go to a list that is tested one by one. Cells only preselect: touches()
 * decides each result, and queries change no state.
 */
#include "uniformrectgrid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 maximumCellsPerAxis = 4096;
// A rectangle over 8 by 8 cells is still binned; one over 9 by 8, which is 72, is listed once
// instead of in every cell.
constexpr qint64 maximumCellsPerRect = 64;

// Cell index of an offset of `cells` cell widths, clamped to [0, count - 1] before the conversion: a far-out
// (or NaN) offset does not fit a 64-bit integer, and converting it first is undefined.
qint64 clampedCell(double cells, qint64 count) {
    // Written as a negation so that NaN also ends up in cell 0. With a count of 5, -2 gives 0, 3.9
    // gives 3 and 7 gives 4.
    if (!(cells >= 0.0))
        return 0;
    if (cells >= double(count - 1))
        return count - 1;
    return qint64(std::floor(cells));
}

} // namespace

UniformRectGrid::UniformRectGrid(const QList<QRectF> &rects) : m_rects(rects) {
    double extentSum = 0.0;
    qsizetype finiteCount = 0;
    for (const QRectF &rect : rects) {
        const QRectF r = rect.normalized();
        // One coordinate that is not finite would ruin the bounds and the mean size, so such a
        // rectangle is left out of both.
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
        // The mean longer side: 3 and 5 give 4. With a span of 40960 the next line raises it to
        // 40960 / 4096 = 10, which limits the cells per axis.
        double cell = extentSum / double(finiteCount);
        cell = std::max(cell, span / double(maximumCellsPerAxis));
        // Reached, for example, when all rectangles are the same point: extent and span are 0, and
        // the cell size becomes 1.
        if (!(cell > 0.0) || !std::isfinite(cell))
            cell = span > 0.0 ? span : 1.0;
        m_cellSize = cell;
        // The added 1 makes room for the far edge: a width of 8 with cells of 4 needs columns 0, 1
        // and 2.
        m_columns = clampedCell(m_bounds.width() / cell, maximumCellsPerAxis + 1) + 1;
        m_rows = clampedCell(m_bounds.height() / cell, maximumCellsPerAxis + 1) + 1;
    }

    for (qsizetype i = 0; i < rects.size(); ++i) {
        const CellRange range = cellRange(rects.at(i));
        const qint64 cells = (range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1);
        // An empty range means the rectangle is not finite. It still gets an entry, so that each
        // index is either in the cells or in this list.
        if (finiteCount == 0 || range.x1 < range.x0 || range.y1 < range.y0 || cells > maximumCellsPerRect) {
            m_unbinned.append(i);
            continue;
        }
        // The key is unique for each cell because x stays below m_columns.
        for (qint64 y = range.y0; y <= range.y1; ++y)
            for (qint64 x = range.x0; x <= range.x1; ++x)
                m_cells[y * m_columns + x].append(i);
    }
}

UniformRectGrid::CellRange UniformRectGrid::cellRange(const QRectF &rect) const {
    const QRectF r = rect.normalized();
    CellRange range;
    // The default range has its ends below its starts, which both callers read as "no cells".
    if (!std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top()) ||
        !std::isfinite(r.bottom()) || m_columns == 0)
        return range;
    // Clamping keeps order, so two rectangles that touch share at least one cell even when one
    // reaches beyond the bounds.
    auto column = [&](double x) { return clampedCell((x - m_bounds.left()) / m_cellSize, m_columns); };
    auto row = [&](double y) { return clampedCell((y - m_bounds.top()) / m_cellSize, m_rows); };
    range.x0 = column(r.left());
    range.x1 = column(r.right());
    range.y0 = row(r.top());
    range.y1 = row(r.bottom());
    return range;
}

// Shared edges count: spans 0 to 2 and 2 to 5 touch. A NaN edge makes its comparison false, so
// such a rectangle touches nothing.
bool UniformRectGrid::touches(const QRectF &a, const QRectF &b) {
    const QRectF p = a.normalized();
    const QRectF q = b.normalized();
    return p.left() <= q.right() && q.left() <= p.right() && p.top() <= q.bottom() && q.top() <= p.bottom();
}

QList<qsizetype> UniformRectGrid::candidates(const QRectF &query) const {
    QList<qsizetype> found;
    const CellRange range = cellRange(query);
    const bool binned = range.x1 >= range.x0 && range.y1 >= range.y0;
    // A query over 10 by 10 cells with 60 rectangles would need 100 lookups, so all 60 are tested
    // instead. Queries without a cell range take this path too.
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
            // Only occupied cells have an entry, and constFind does not create one for an empty
            // cell.
            const auto cell = m_cells.constFind(y * m_columns + x);
            if (cell == m_cells.cend())
                continue;
            for (qsizetype index : *cell) {
                if (touches(query, m_rects.at(index)))
                    found.append(index);
            }
        }
    }
    // A rectangle spanning several cells may be found several times. std::unique removes only
    // neighbouring repeats, so the sort must come first; it also merges in the unbinned finds.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
