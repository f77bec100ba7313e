#include "maskopeninggeometry.h"

#include "gerbergeometry.h"
#include "uniformrectgrid.h"
#include "workerwait.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

namespace Gerber {

namespace {

// Points that compare equal lie within 1e-12 of their size of each other, so cells this wide (in millimetres) put
// equal points in the same or a neighbouring cell for coordinates up to kLargestBinned.
constexpr double kCellMillimeters = 1e-3;
constexpr double kLargestBinned = 1e9;

// The comparison QPointF and QSizeF equality use.
bool fuzzyEqual(double a, double b) {
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool samePoints(const QList<QPointF> &a, const QList<QPointF> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!fuzzyEqual(a.at(i).x(), b.at(i).x()) || !fuzzyEqual(a.at(i).y(), b.at(i).y()))
            return false;
    }
    return true;
}

bool sameAperture(const Aperture &a, const Aperture &b) {
    static const QString radiusKey = QStringLiteral("CornerRadiusMillimeters");
    return a.shape == b.shape && fuzzyEqual(a.size.width(), b.size.width()) &&
           fuzzyEqual(a.size.height(), b.size.height()) && a.rotationDegrees == b.rotationDegrees &&
           a.attributes.value(radiusKey) == b.attributes.value(radiusKey);
}

} // namespace

bool hasEquivalentFlash(const Layer &layer, const Primitive &primitive, const Aperture &aperture) {
    for (const Primitive &flash : layer.primitives) {
        if (flash.kind != PrimitiveKind::Flash || !samePoints(flash.points, primitive.points))
            continue;
        for (const Aperture &candidate : layer.apertures) {
            if (candidate.id == flash.apertureId && sameAperture(candidate, aperture))
                return true;
        }
    }
    return false;
}

bool EquivalentFlashIndex::cellOf(const QPointF &point, Cell *cell) {
    if (!(std::abs(point.x()) <= kLargestBinned) || !(std::abs(point.y()) <= kLargestBinned))
        return false;
    *cell = {qint64(std::floor(point.x() / kCellMillimeters)), qint64(std::floor(point.y() / kCellMillimeters))};
    return true;
}

void EquivalentFlashIndex::catchUp(const Layer &layer) {
    for (; m_apertures < layer.apertures.size(); ++m_apertures)
        m_aperturesById[layer.apertures.at(m_apertures).id].append(m_apertures);
    for (; m_primitives < layer.primitives.size(); ++m_primitives) {
        const Primitive &flash = layer.primitives.at(m_primitives);
        if (flash.kind != PrimitiveKind::Flash)
            continue;
        Cell cell;
        if (!flash.points.isEmpty() && cellOf(flash.points.first(), &cell)) {
            qsizetype &last = m_cells[cell];
            const qsizetype previous = m_entries.empty() || last == 0 ? -1 : last - 1;
            m_entries.push_back(Entry{m_primitives, previous});
            last = qsizetype(m_entries.size()); // stored one higher, so that a new cell's 0 means empty
        } else {
            m_unbinned.append(m_primitives);
        }
    }
}

bool EquivalentFlashIndex::contains(const Layer &layer, const Primitive &primitive, const Aperture &aperture) {
    catchUp(layer);
    const auto matches = [&](qsizetype index) {
        const Primitive &flash = layer.primitives.at(index);
        if (!samePoints(flash.points, primitive.points))
            return false;
        for (qsizetype a : m_aperturesById.value(flash.apertureId)) {
            if (sameAperture(layer.apertures.at(a), aperture))
                return true;
        }
        return false;
    };
    if (std::any_of(m_unbinned.cbegin(), m_unbinned.cend(), matches))
        return true;
    Cell cell;
    if (primitive.points.isEmpty())
        return false; // only an unbinned flash has no point
    if (!cellOf(primitive.points.first(), &cell)) {
        // Too far out for the cells: every flash is a candidate.
        return std::any_of(m_entries.cbegin(), m_entries.cend(),
                           [&](const Entry &entry) { return matches(entry.primitive); });
    }
    for (qint64 dy = -1; dy <= 1; ++dy) {
        for (qint64 dx = -1; dx <= 1; ++dx) {
            const auto found = m_cells.constFind(Cell{cell.first + dx, cell.second + dy});
            if (found == m_cells.cend())
                continue;
            for (qsizetype entry = *found - 1; entry >= 0; entry = m_entries[size_t(entry)].next) {
                if (matches(m_entries[size_t(entry)].primitive))
                    return true;
            }
        }
    }
    return false;
}

namespace {

// What growPath adds to the path: the band within `millimeters` of its outline.
QPainterPath growthStroke(const QPainterPath &path, double millimeters) {
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * millimeters);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// Bounds are widened by this (millimetres) where they must hold a shape computed from them to the last bit.
constexpr double kBoundsSlackMillimeters = 1e-9;

} // namespace

QPainterPath growPath(const QPainterPath &path, double millimeters) {
    if (!(millimeters > 0.0))
        return path;
    return path.united(growthStroke(path, millimeters));
}

int countMaskWebViolations(const Layer &layer, double minimumWebMillimeters) {
    if (!(minimumWebMillimeters > 0.0))
        return 0;
    const double h = minimumWebMillimeters / 2.0;
    QList<QPainterPath> shapes;
    QList<QRectF> enlarged; // each shape's box grown by h on all four sides
    LayerPrimitivePaths paths(layer);
    for (const Primitive &primitive : layer.primitives) {
        if (!primitive.darkPolarity)
            continue;
        QPainterPath path = paths.of(primitive);
        if (path.isEmpty())
            continue;
        enlarged.append(path.boundingRect().adjusted(-h, -h, h, h));
        shapes.append(std::move(path));
    }
    // A shape is grown only where a pair may count it (its stroke and the union with it are most of the work): where
    // its reach meets another shape's. The reach is the shape's box grown by 2h: the stroke lies within the box grown
    // by h (the stroker's arcs stand out by less than a billionth of h), so the grown shape and the box grown by h lie
    // within it, and a pair whose reaches stay apart is never counted below. Most openings lie further apart than
    // the web, and their strokes are never made. The shapes are worked side by side, as are the pairs, whose count
    // is the sum of their parts'.
    QList<QRectF> reach(shapes.size());
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        constexpr double slack = kBoundsSlackMillimeters;
        reach[i] = enlarged.at(i).adjusted(-h - slack, -h - slack, h + slack, h + slack);
    }
    const UniformRectGrid reachGrid(reach);
    QList<qsizetype> paired;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        for (const qsizetype j : reachGrid.candidates(reach.at(i))) {
            if (j != i) {
                paired.append(i);
                break;
            }
        }
    }
    std::vector<QPainterPath> grown(size_t(shapes.size()));
    Workers::blockingMap(paired, [&](qsizetype i) {
        QPainterPath &path = grown[size_t(i)];
        path = shapes.at(i).united(growthStroke(shapes.at(i), h));
        // A path keeps its boxes once asked: asked here, they are only read when the pairs are worked side by side.
        path.boundingRect();
        path.controlPointRect();
    });
    const UniformRectGrid grid(enlarged);
    constexpr qsizetype kShapesPerPart = 64;
    QList<std::pair<qsizetype, int>> parts; // first shape, pairs counted from it
    for (qsizetype from = 0; from < shapes.size(); from += kShapesPerPart)
        parts.append({from, 0});
    Workers::blockingMap(parts, [&](std::pair<qsizetype, int> &part) {
        const qsizetype to = std::min(shapes.size(), part.first + kShapesPerPart);
        for (qsizetype i = part.first; i < to; ++i) {
            const QPainterPath &first = grown[size_t(i)];
            if (first.isEmpty())
                continue;
            const QRectF box = first.boundingRect();
            // The grid's closed-bounds candidates hold every box the open intersection below accepts.
            for (qsizetype j : grid.candidates(box)) {
                if (j <= i || !box.intersects(enlarged.at(j)))
                    continue;
                if (first.intersects(grown[size_t(j)]))
                    ++part.second;
            }
        }
    });
    int count = 0;
    for (const auto &part : std::as_const(parts))
        count += part.second;
    return count;
}

} // namespace Gerber
