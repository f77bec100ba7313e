/*
 * Sorts item boxes into square cells so that a query looks only at items in the cells it overlaps.
 * The constructor measures the finite boxes, picks a cell size and writes item indices into one
 * flat array indexed by cell; boxes that are not finite go to a separate list that queries always
 * report. Queries use the same cell functions as the constructor, and marks in a scratch keep an
 * item spanning several cells from being reported twice.
 */
#include "uniformgrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A grid never has more cells than this on a side: a board with a few far-away objects still gets a small
// grid, its cells just grow.
constexpr int kMaximumCellsPerSide = 1024;

} // namespace

// QRectF computes right() and bottom() by addition, so this also catches a finite corner and size
// whose sum overflows.
bool isFiniteBox(const QRectF &r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom());
}

double gridSearchSlack(const QRectF &box) {
    const double scale =
        std::max({std::abs(box.left()), std::abs(box.right()), std::abs(box.top()), std::abs(box.bottom())});
    // For example, a largest coordinate of 2e9 gives 1 + 2 = 3.
    return 1.0 + 1e-9 * scale;
}

QRectF pointsBox(const QPolygonF &points) {
    if (points.isEmpty())
        return QRectF();
    double left = points.first().x(), right = left;
    double top = points.first().y(), bottom = top;
    for (const QPointF &p : points) {
        // Returns at once because the std::min and std::max calls below would silently skip a NaN.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            const double inf = std::numeric_limits<double>::infinity();
            return QRectF(QPointF(-inf, -inf), QPointF(inf, inf));
        }
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Normalising first gives each finite box left <= right and top <= bottom, which the cell loops
// and meets() rely on.
UniformGrid::UniformGrid(const QList<QRectF> &boxes) : m_boxes(boxes) {
    for (QRectF &box : m_boxes)
        box = box.normalized();

    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    double extentSum = 0.0;
    int finiteCount = 0;
    for (int i = 0; i < m_boxes.size(); ++i) {
        const QRectF &box = m_boxes.at(i);
        if (!isFiniteBox(box)) {
            // Kept out of the bounds, since one infinite coordinate would spoil the origin and the
            // cell size for all the other items.
            m_unbounded.push_back(i);
            continue;
        }
        if (finiteCount == 0) {
            left = box.left();
            top = box.top();
            right = box.right();
            bottom = box.bottom();
        } else {
            left = std::min(left, box.left());
            top = std::min(top, box.top());
            right = std::max(right, box.right());
            bottom = std::max(bottom, box.bottom());
        }
        extentSum += std::max(box.width(), box.height());
        ++finiteCount;
    }
    // The column and row counts stay 0, which visitCandidates checks before it touches the cell
    // arrays.
    if (finiteCount == 0)
        return;

    // Cells about the size of a typical item: most items then fall into one to four cells.
    const double span = std::max(right - left, bottom - top);
    // The mean of the longer sides: 2, 4 and 6 give 4. With a span of 8192 the next line raises
    // that to 8192 / 1024 = 8.
    double cell = extentSum / finiteCount;
    cell = std::max(cell, span / kMaximumCellsPerSide);
    // Covers points that all coincide, where the mean and the span are both 0 and the cell becomes
    // 1, and a sum that overflowed.
    if (!std::isfinite(cell) || !(cell > 0.0))
        cell = std::isfinite(span) && span > 0.0 ? span : 1.0;
    // A few items spread far apart need no million empty cells either.
    const double cellBudget = 4.0 * finiteCount + 64.0;
    m_columns = 1;
    m_rows = 1;
    // Boxes further apart than a double can measure share one cell: a cell count of that span would not fit
    // an int.
    while (std::isfinite(span)) {
        // The extra column takes items on the far edge: a width of 8 with cells of 4 gives
        // floor(2) + 1 = 3.
        m_columns = std::clamp(int(std::floor((right - left) / cell)) + 1, 1, kMaximumCellsPerSide + 1);
        m_rows = std::clamp(int(std::floor((bottom - top) / cell)) + 1, 1, kMaximumCellsPerSide + 1);
        if (double(m_columns) * m_rows <= cellBudget)
            break;
        // Ten items have a budget of 104 cells; a grid of 416 cells is 4 times over, so the cell
        // size doubles. The factor of at least 1.1 keeps the loop moving when the count is barely
        // over.
        cell *= std::max(1.1, std::sqrt(double(m_columns) * m_rows / cellBudget));
    }
    m_cellSize = cell;
    m_originX = left;
    m_originY = top;

    // Two passes into one flat array: count per cell, then fill.
    std::vector<int> counts(size_t(m_columns) * m_rows + 1, 0);
    // Both passes go through this one lambda, because the fill must visit exactly the cells that
    // were counted.
    auto forEachCell = [this](const QRectF &box, auto &&visit) {
        const int c0 = cellColumn(box.left()), c1 = cellColumn(box.right());
        const int r0 = cellRow(box.top()), r1 = cellRow(box.bottom());
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c)
                visit(size_t(r) * m_columns + c);
        }
    };
    // Counts go one slot up so that the running sum turns them into start offsets: cells holding
    // 2, 0 and 3 items give 0, 2, 2, 5.
    for (const QRectF &box : std::as_const(m_boxes)) {
        if (isFiniteBox(box))
            forEachCell(box, [&counts](size_t cellIndex) { ++counts[cellIndex + 1]; });
    }
    for (size_t i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];
    // Copied before the fill, which advances counts as write positions and so destroys the
    // offsets.
    m_cellStart = counts;
    m_cellItems.resize(size_t(counts.back()));
    for (int i = 0; i < m_boxes.size(); ++i) {
        const QRectF &box = m_boxes.at(i);
        if (isFiniteBox(box))
            forEachCell(box, [&counts, this, i](size_t cellIndex) { m_cellItems[size_t(counts[cellIndex]++)] = i; });
    }
}

// Clamped while still a double, since converting an out-of-range value to int is undefined.
// Positions outside the grid land in a border cell, and meets() then rejects items that are not
// really touched.
int UniformGrid::cellColumn(double x) const {
    const double c = std::floor((x - m_originX) / m_cellSize);
    return int(std::clamp(c, 0.0, double(m_columns - 1)));
}

int UniformGrid::cellRow(double y) const {
    const double r = std::floor((y - m_originY) / m_cellSize);
    return int(std::clamp(r, 0.0, double(m_rows - 1)));
}

QList<int> UniformGrid::candidates(const QRectF &queryBox) const {
    return candidates(queryBox, m_scratch);
}

unsigned UniformGrid::nextQuery(Scratch &scratch) const {
    // A scratch last used with a grid of another size is reset here. With an equal size the old
    // marks are harmless, because the new mark differs from them.
    if (scratch.seen.size() != size_t(m_boxes.size())) {
        scratch.seen.assign(size_t(m_boxes.size()), 0u);
        scratch.query = 0;
    }
    // When the counter wraps to 0, old marks could match new queries, so all are cleared and
    // counting restarts at 1.
    if (++scratch.query == 0) {
        std::fill(scratch.seen.begin(), scratch.seen.end(), 0u);
        scratch.query = 1;
    }
    return scratch.query;
}

QList<int> UniformGrid::candidates(const QRectF &queryBox, Scratch &scratch) const {
    QList<int> found;
    found.reserve(isFiniteBox(queryBox.normalized()) ? qsizetype(m_unbounded.size()) + 16 : m_boxes.size());
    visitCandidates(queryBox, scratch, [&found](int item) {
        found.append(item);
        return true;
    });
    // Items arrive cell by cell, not by index, so the ascending order has to be made here.
    std::sort(found.begin(), found.end());
    return found;
}
