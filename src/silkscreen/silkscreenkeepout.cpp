/*
 * Turns the solder-mask shapes of the manufacturing output into openings in the silkscreen layer's
 * millimetres, then tests strokes against them or cuts the strokes back. Data runs from
 * collectMaskOpenings through makeKeepout to violatesKeepout or clipStrokesToKeepout, and the
 * clipper runs the test itself so that it cuts only the strokes that fail. Both first ask
 * Keepout::openingsNear for candidates by bounding rectangle, because the exact path tests are
 * costly. The index holds positions in the opening list, so list and index have to be built from
 * the same openings.
 */
#include "silkscreenkeepout.h"

#include "boardcoordinatesystem.h"
#include "boardlevelling.h"
#include "gerbergeometry.h"
#include "manufacturingdata.h"
#include "silkscreentext.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace Silkscreen {

namespace {

// Measures how long a one-unit step along x becomes, so a rotation or shift does not change the
// result. It is 1 for a null layer or one without a synchronization group.
double scaleOf(const ProjectImage *layer) {
    const QTransform transform =
        layer && layer->hasSynchronizationGroup() ? layer->synchronizationTransform() : QTransform();
    return QLineF(transform.map(QPointF(0, 0)), transform.map(QPointF(1, 0))).length();
}

QPointF pieceEnd(const QPointF &a, const QPointF &b, double t) {
    return a + (b - a) * t;
}

} // namespace

// Gives only the band reaching width / 2 to each side of the path's lines. The middle of a large
// closed shape stays out of it, which is why clipStrokesToKeepout unites the band with the
// opening.
QPainterPath roundOutline(const QPainterPath &path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath polylinePath(const QPolygonF &points) {
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    return path;
}

OpeningIndex::OpeningIndex(const QList<QPainterPath> &openings) {
    m_bounds.reserve(openings.size());
    double sizeSum = 0.0;
    for (const QPainterPath &opening : openings) {
        const QRectF bounds = opening.boundingRect();
        m_bounds.append(bounds);
        m_extent = m_extent.isNull() ? bounds : m_extent.united(bounds);
        sizeSum += std::max(bounds.width(), bounds.height());
    }
    // On this return and the next, m_columns stays 0, which tells candidates to compare every
    // rectangle instead of looking up cells.
    if (m_bounds.isEmpty() || !m_extent.isValid())
        return;
    // Cells about twice the mean opening size, at most 512 along an edge.
    const double mean = sizeSum / m_bounds.size();
    const double longest = std::max(m_extent.width(), m_extent.height());
    // Openings averaging 1 mm on a 100 x 100 mm extent give max(2, 0.195) = 2 mm cells and 51
    // columns. The 1e-6 floor keeps the divisions below away from zero.
    m_cell = std::max({2.0 * mean, longest / 512.0, 1e-6});
    if (!std::isfinite(m_cell))
        return;
    m_columns = int(std::floor(m_extent.width() / m_cell)) + 1;
    m_rows = int(std::floor(m_extent.height() / m_cell)) + 1;
    m_cells.resize(qsizetype(m_columns) * m_rows);
    for (int i = 0; i < m_bounds.size(); ++i) {
        const QRectF &b = m_bounds.at(i);
        // Clamping keeps rounding at the extent's edges from addressing a cell outside the grid.
        const int c0 = std::clamp(int(std::floor((b.left() - m_extent.left()) / m_cell)), 0, m_columns - 1);
        const int c1 = std::clamp(int(std::floor((b.right() - m_extent.left()) / m_cell)), 0, m_columns - 1);
        const int r0 = std::clamp(int(std::floor((b.top() - m_extent.top()) / m_cell)), 0, m_rows - 1);
        const int r1 = std::clamp(int(std::floor((b.bottom() - m_extent.top()) / m_cell)), 0, m_rows - 1);
        // An opening over 8 x 8 = 64 cells is still entered in each of them; one over 9 x 8 = 72
        // goes to m_oversized, so a few large openings cannot fill the grid with entries. The
        // product is 64-bit to avoid overflow.
        if (qint64(c1 - c0 + 1) * (r1 - r0 + 1) > 64) {
            m_oversized.append(i);
            continue;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                m_cells[qsizetype(r) * m_columns + c].append(i);
    }
}

QList<int> OpeningIndex::candidates(const QRectF &box) const {
    QList<int> found;
    if (m_columns == 0) {
        for (int i = 0; i < m_bounds.size(); ++i)
            if (m_bounds.at(i).intersects(box))
                found.append(i);
        return found;
    }
    found = m_oversized;
    // Clipping to the extent plus one cell bounds the values before they are converted to int, so
    // a huge or distant box cannot overflow them.
    const QRectF clipped = box.intersected(m_extent.adjusted(-m_cell, -m_cell, m_cell, m_cell));
    if (!clipped.isEmpty()) {
        const int c0 = std::clamp(int(std::floor((clipped.left() - m_extent.left()) / m_cell)), 0, m_columns - 1);
        const int c1 = std::clamp(int(std::floor((clipped.right() - m_extent.left()) / m_cell)), 0, m_columns - 1);
        const int r0 = std::clamp(int(std::floor((clipped.top() - m_extent.top()) / m_cell)), 0, m_rows - 1);
        const int r1 = std::clamp(int(std::floor((clipped.bottom() - m_extent.top()) / m_cell)), 0, m_rows - 1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                found.append(m_cells.at(qsizetype(r) * m_columns + c));
    }
    // An opening that spans several cells is found several times. Sorting brings the duplicates
    // together for unique and also restores opening order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Sharing a cell does not mean touching, and oversized openings were added unchecked, so the
    // exact rectangle test decides. It also makes the result equal to the plain scan above.
    found.removeIf([&](int i) { return !m_bounds.at(i).intersects(box); });
    return found;
}

QList<int> Keepout::openingsNear(const QRectF &box) const {
    if (index)
        return index->candidates(box);
    QList<int> found;
    for (int i = 0; i < openings.size(); ++i)
        if (openings.at(i).boundingRect().intersects(box))
            found.append(i);
    return found;
}

Keepout makeKeepout(const QList<QPainterPath> &openings, double clearanceMm) {
    Keepout keepout;
    keepout.openings = openings;
    keepout.clearanceMm = !std::isfinite(clearanceMm) ? 0.15 : std::max(0.0, clearanceMm);
    // The index describes this very list; after a change to openings, build a new Keepout. Copies
    // of a Keepout share the one constant index.
    keepout.index = std::make_shared<const OpeningIndex>(openings);
    return keepout;
}

QPolygonF strokePointsMillimeters(const ProjectImage &layer, const CADTrace &stroke) {
    QPolygonF points = tracePolygon(stroke);
    for (QPointF &point : points)
        point = layer.mapPixelToMillimeters(point);
    return points;
}

QList<QPainterPath> collectMaskOpenings(const CADProject &project, const ProjectImage &silkscreenLayer,
                                        QString *error) {
    if (error)
        error->clear();
    CADProject copy = project;
    QList<ProjectImage> &layers = copy.layers();
    bool replaced = false;
    for (ProjectImage &layer : layers) {
        if (layer.id() == silkscreenLayer.id()) {
            // The passed layer replaces the project's entry with the same id, so the mapping works
            // with the caller's current state of it.
            layer = silkscreenLayer;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        layers.append(silkscreenLayer);

    QString mappingError;
    const std::optional<Gerber::ManufacturingData> mapped = Gerber::mapProjectToManufacturing(copy, 0, &mappingError);
    if (!mapped) {
        if (error)
            *error = mappingError;
        return {};
    }
    // Points into the copy's layer list, so that list must not be changed until the scale below
    // has been computed.
    const ProjectImage *outline = nullptr;
    for (const ProjectImage &layer : std::as_const(layers)) {
        if (layer.gerberLayerType() == QLatin1String("BOARD_OUTLINE")) {
            outline = &layer;
            break;
        }
    }
    if (!outline) {
        if (error)
            *error = QStringLiteral("Board Outline not found.");
        return {};
    }

    BoardCoordinateSystem system;
    // The system is set up with the silkscreen's own transform and calibration, so that
    // fromBoardYUp returns pixels of the silkscreen layer.
    system.synchronizedTransform =
        silkscreenLayer.hasSynchronizationGroup() ? silkscreenLayer.synchronizationTransform() : QTransform();
    system.directionalCalibration = silkscreenLayer.synchronizedDirectionalCalibration() * boardLevelling(layers);
    system.imageOrigin = mapped->imageOrigin;
    system.boardSize = mapped->boardSize;
    const double outlineScale = scaleOf(outline);
    // Converts the outline's millimetres per pixel to silkscreen pixels by way of the synchronized
    // frame. With 0.1 mm per outline pixel, an outline scale of 2 and a silkscreen scale of 1, the
    // result is 1 * 0.1 / 2 = 0.05.
    system.calibrationScale =
        outlineScale > 0.0 ? scaleOf(&silkscreenLayer) * outline->millimetersPerPixel() / outlineScale : 0.0;
    QString reason;
    if (!system.isValid(&reason)) {
        if (error)
            *error = reason;
        return {};
    }
    const auto toLayerMm = [&](const QPointF &board) -> std::optional<QPointF> {
        const std::optional<QPointF> pixel = system.fromBoardYUp(board);
        if (!pixel)
            return std::nullopt;
        return silkscreenLayer.mapPixelToMillimeters(*pixel);
    };
    // The images of the origin and of the two unit points are enough to fix an affine map, so
    // whole paths can be mapped by one QTransform instead of point by point.
    const std::optional<QPointF> p0 = toLayerMm(QPointF(0, 0));
    const std::optional<QPointF> p1 = toLayerMm(QPointF(1, 0));
    const std::optional<QPointF> p2 = toLayerMm(QPointF(0, 1));
    if (!p0 || !p1 || !p2) {
        if (error)
            *error = QStringLiteral("The synchronized layer transform must be finite and invertible.");
        return {};
    }
    const QPointF ex = *p1 - *p0;
    const QPointF ey = *p2 - *p0;
    // The columns are the images of the board's axes. With p0 = (5, 5), p1 = (6, 5) and p2 = (5,
    // 4), board point (2, 3) lands on (5 + 2, 5 - 3) = (7, 2).
    const QTransform boardToLayer(ex.x(), ex.y(), ey.x(), ey.y(), p0->x(), p0->y());

    const QString side = silkscreenLayer.gerberLayerSide();
    QList<QPainterPath> openings;
    for (const Gerber::Layer &layer : mapped->document.layers) {
        if (layer.side != side || !Gerber::isSolderMaskLayer(layer))
            continue;
        const auto apertureOf = [&](const QString &id) -> const Gerber::Aperture * {
            for (const Gerber::Aperture &aperture : layer.apertures)
                if (aperture.id == id)
                    return &aperture;
            return nullptr;
        };
        for (const Gerber::Primitive &primitive : layer.primitives) {
            if (primitive.points.isEmpty())
                continue;
            QPainterPath path;
            if (primitive.kind == Gerber::PrimitiveKind::Region) {
                path.addPolygon(QPolygonF(primitive.points));
                path.closeSubpath();
            } else {
                const Gerber::Aperture *aperture = apertureOf(primitive.apertureId);
                if (!aperture)
                    continue;
                if (primitive.kind == Gerber::PrimitiveKind::Flash) {
                    path = Gerber::aperturePath(*aperture).translated(primitive.points.first());
                } else {
                    const double width = std::max(aperture->size.width(), aperture->size.height());
                    path = roundOutline(polylinePath(QPolygonF(primitive.points)), width);
                }
            }
            // Each primitive becomes an opening of its own. Touching ones are not merged, and
            // later code handles them one after another.
            if (!path.isEmpty())
                openings.append(boardToLayer.map(path));
        }
    }
    return openings;
}

bool violatesKeepout(const Keepout &keepout, const ProjectImage &layer, const QList<CADTrace> &strokes) {
    if (keepout.openings.isEmpty())
        return false;
    for (const CADTrace &stroke : strokes) {
        const QPolygonF points = strokePointsMillimeters(layer, stroke);
        // A stroke with fewer than two points draws no line here and never counts as a violation,
        // so clipStrokesToKeepout passes it through unchanged.
        if (points.size() < 2)
            continue;
        // Widening the ink by the clearance on both sides turns the distance check into an overlap
        // check. A 0.15 mm line with 0.15 mm clearance is tested as a 0.45 mm band, 0.225 mm to
        // each side of its centre.
        const QPainterPath outline = roundOutline(polylinePath(points), 2.0 * keepout.clearanceMm + stroke.width_mm);
        for (const int i : keepout.openingsNear(outline.boundingRect()))
            if (outline.intersects(keepout.openings.at(i)))
                return true;
    }
    return false;
}

QList<QPair<double, double>> outsideIntervals(const QPointF &start, const QPointF &end, const QPainterPath &region) {
    // The ends 0 and 1 are always cut positions, so a segment that crosses nothing still yields
    // one interval to judge.
    QList<double> parameters{0.0, 1.0};
    const QPointF d = end - start;
    // Curves are flattened at 100 times their size so that the chords follow them closely; the
    // points are divided by 100 again below.
    const QList<QPolygonF> polygons = region.toSubpathPolygons(QTransform::fromScale(100.0, 100.0));
    for (const QPolygonF &scaled : polygons) {
        const qsizetype count = scaled.size();
        for (qsizetype j = 0; j < count; ++j) {
            const QPointF c = scaled.at(j) / 100.0;
            const QPointF e = scaled.at((j + 1) % count) / 100.0 - c;
            // Solves start + t * d = c + u * e, with t along the segment and u along the region's
            // edge. A denominator near zero means a parallel or zero-length edge, which gives no
            // single crossing; the midpoint test below still classifies that stretch.
            const double denominator = e.y() * d.x() - d.y() * e.x();
            if (std::abs(denominator) < 1e-14)
                continue;
            const QPointF w = c - start;
            const double t = (w.x() * e.y() - w.y() * e.x()) / denominator;
            const double u = (w.x() * d.y() - w.y() * d.x()) / denominator;
            // The small slack on u keeps a crossing exactly at a corner from being missed by both
            // edges. It may be recorded twice, and the duplicate then forms an interval too short
            // to pass the 1e-10 test.
            if (t > 0.0 && t < 1.0 && u >= -1e-10 && u <= 1.0000000001)
                parameters.append(t);
        }
    }
    std::sort(parameters.begin(), parameters.end());
    QList<QPair<double, double>> intervals;
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const double a = parameters.at(i - 1);
        const double b = parameters.at(i);
        // Between neighbouring crossings the segment stays on one side, so its midpoint decides
        // for the whole stretch. A segment from x = 0 to 10 through a square spanning 4 to 6 has
        // cuts 0, 0.4, 0.6 and 1, and yields (0, 0.4) and (0.6, 1).
        if (b - a > 1e-10 && !region.contains(start + d * ((a + b) / 2.0)))
            intervals.append({a, b});
    }
    return intervals;
}

QList<CADTrace> clipStrokesToKeepout(const Keepout &keepout, const ProjectImage &layer,
                                     const QList<CADTrace> &strokes) {
    QList<CADTrace> result;
    for (const CADTrace &stroke : strokes) {
        if (!violatesKeepout(keepout, layer, {stroke})) {
            result.append(stroke);
            continue;
        }
        const QPolygonF points = strokePointsMillimeters(layer, stroke);
        // The extra 0.005 mm puts the cut slightly beyond the distance violatesKeepout tests: 0.15
        // mm ink with 0.15 mm clearance is cut at 0.23 mm and tested at 0.225 mm. Without it,
        // rounding could make fresh pieces fail the test.
        const double growth = stroke.width_mm / 2.0 + keepout.clearanceMm + 0.005;
        QRectF box;
        for (const QPointF &point : points) {
            // A point's rectangle has no size and united would ignore it, so each point gets a
            // tiny one.
            const QRectF cell(point, QSizeF(1e-10, 1e-10));
            box = box.isNull() ? cell : box.united(cell);
        }
        box.adjust(-growth, -growth, growth, growth);

        QList<QPainterPath> grown;
        for (const int i : keepout.openingsNear(box)) {
            const QPainterPath scaled = QTransform::fromScale(100.0, 100.0).map(keepout.openings.at(i));
            // The band is made at 100 times the size, hence 200 * growth for growth on either
            // side. Uniting it with the opening closes the middle, so ink lying wholly inside is
            // removed as well.
            const QPainterPath united = scaled.united(roundOutline(scaled, 200.0 * growth));
            grown.append(QTransform::fromScale(0.01, 0.01).map(united));
        }
        QList<QRectF> grownBounds;
        for (const QPainterPath &path : grown)
            grownBounds.append(path.boundingRect());

        int emitted = 0;
        for (qsizetype i = 1; i < points.size(); ++i) {
            // Each segment starts as one piece, and every grown opening may shorten, split or
            // remove what the previous ones left. Once no pieces remain, the other openings are
            // skipped.
            QList<QPair<QPointF, QPointF>> pieces{{points.at(i - 1), points.at(i)}};
            for (qsizetype g = 0; g < grown.size() && !pieces.isEmpty(); ++g) {
                QList<QPair<QPointF, QPointF>> next;
                for (const auto &piece : std::as_const(pieces)) {
                    // The margin gives horizontal and vertical pieces a non-flat rectangle;
                    // intersects would report a flat one as not touching.
                    const QRectF bounds =
                        QRectF(piece.first, piece.second).normalized().adjusted(-1e-8, -1e-8, 1e-8, 1e-8);
                    if (!bounds.intersects(grownBounds.at(g))) {
                        next.append(piece);
                        continue;
                    }
                    // The interval values are fractions of the current piece, not of the original
                    // segment, so they are applied to the piece's own ends.
                    for (const auto &interval : outsideIntervals(piece.first, piece.second, grown.at(g)))
                        next.append({pieceEnd(piece.first, piece.second, interval.first),
                                     pieceEnd(piece.first, piece.second, interval.second)});
                }
                pieces = next;
            }
            for (const auto &piece : std::as_const(pieces)) {
                // Drops slivers under 0.01 mm that would print as mere dots. A stroke whose pieces
                // all vanish leaves nothing in the result.
                if (QLineF(piece.first, piece.second).length() < 0.01)
                    continue;
                CADTrace clipped = stroke;
                // The counter runs over the whole stroke, not per segment. A four-sided outline
                // with one side cut in two gives _clear_0 to _clear_4. Comment and width are
                // copied, which keeps the pieces groupable.
                clipped.id = stroke.id + QStringLiteral("_clear_") + QString::number(emitted++);
                clipped.corner_control_points.clear();
                clipped.outline_controls.clear();
                const QPointF a = layer.mapMillimetersToPixel(piece.first);
                const QPointF b = layer.mapMillimetersToPixel(piece.second);
                clipped.precise_points = {a, b};
                clipped.points = {roundedPixel(a), roundedPixel(b)};
                clipped.placement_offset_px = QPointF(0, 0);
                clipped.corner_style = QStringLiteral("SHARP");
                result.append(clipped);
            }
        }
    }
    return result;
}

} // namespace Silkscreen
