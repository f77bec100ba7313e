/*
 * Gathers what the dimension tool shows and paints it, in two pairs of build and draw functions.
 * Stored and running dimensions stay in layer pixels until drawMeasurements maps them through the
 * view. Snap targets are mapped while they are built, so their lists fit only the view of the
 * frame they were built for. The draw functions work from the built items alone and restore the
 * painter's state when done.
 */
#include "measurementpainter.h"

#include "cadobjects.h"
#include "canvasviewtransform.h"
#include "dimensionsnap.h"
#include "dimensiontool.h"
#include "layerspatialindex.h"
#include "phrasepairs.h"
#include "pointhelpers.h"
#include "projectimage.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kTracePointColor(255, 220, 65);
const QColor kPadColor(0, 225, 255);
const QColor kViaColor(255, 105, 75);
// Widget pixels a target reaches past its centre (the ring, the widest cross and its pen).
constexpr double kTargetReach = 8.0;

QPointF dimensionCorner(const Measurement &measurement) {
    switch (measurement.mode) {
    case MeasurementMode::Horizontal:
        return QPointF(measurement.start.x(), measurement.end.y());
    case MeasurementMode::Vertical:
        return QPointF(measurement.end.x(), measurement.start.y());
    case MeasurementMode::Aligned:
        break;
    }
    return measurement.start;
}

} // namespace

QList<MeasurementPaintItem> buildMeasurementPaintItems(const DimensionTool &tool, const ProjectImage &layer,
                                                       int selectedIndex) {
    QList<MeasurementPaintItem> items;
    // Without a list, the running dimension is the only item that can come out.
    if (tool.measurements) {
        const QList<Measurement> &measurements = *tool.measurements;
        // The index counts through the whole list, other layers included, so skipping a
        // measurement does not shift the selection. A selectedIndex of -1 selects none.
        for (int i = 0; i < int(measurements.size()); ++i) {
            if (measurements.at(i).layer_id == layer.id())
                items.append(MeasurementPaintItem{measurements.at(i), false, i == selectedIndex});
        }
    }
    if (tool.active && tool.hasStart) {
        Measurement running;
        running.layer_id = layer.id();
        running.start = tool.start;
        running.end = tool.end;
        running.mode = tool.mode;
        running.value_mm = tool.lengthMillimeters();
        running.revision = 1;
        // Appended last, so the running dimension is painted over the stored ones.
        items.append(MeasurementPaintItem{running, true, false});
    }
    return items;
}

void drawMeasurements(QPainter &painter, const QTransform &view, const QList<MeasurementPaintItem> &items) {
    for (const MeasurementPaintItem &item : items) {
        const Measurement &measurement = item.measurement;
        const QColor color =
            item.selected ? QColor(255, 220, 70) : (item.preview ? QColor(80, 235, 255) : QColor(85, 215, 240));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, item.selected ? 2.6 : 1.8, item.preview ? Qt::DashLine : Qt::SolidLine));
        const QPointF corner = dimensionCorner(measurement);
        // Points are mapped here instead of setting the view on the painter, so pen widths, ticks,
        // arrowheads and text do not grow with the zoom.
        const QPointF p = view.map(corner);
        const QPointF e = view.map(measurement.end);
        // No extension line for an aligned dimension, or when the start already lies on the
        // dimension line's beginning.
        if (corner != measurement.start)
            painter.drawLine(view.map(measurement.start), p);
        painter.drawLine(p, e);
        const double length = QLineF(p, e).length();
        // A line this short has no usable direction, and dividing by its length could divide by
        // zero. The label below is still drawn.
        if (length > 0.01) {
            const QPointF u = (e - p) / length;
            const QPointF n(-u.y(), u.x());
            // Arrowheads are 9 pixels long and 4 to each side, but shrink on lines under 27 pixels
            // so that the two together take at most two thirds of the line. A 12 pixel line gets b
            // = 4 and h = 2.
            const double b = std::min(9.0, length / 3.0);
            const double h = std::min(4.0, b / 2.0);
            const QLineF marks[] = {QLineF(p - 5.0 * n, p + 5.0 * n), QLineF(e - 5.0 * n, e + 5.0 * n),
                                    QLineF(p, p + b * u + h * n),     QLineF(p, p + b * u - h * n),
                                    QLineF(e, e - b * u + h * n),     QLineF(e, e - b * u - h * n)};
            painter.drawLines(marks, 6);
        }

        QString label = QString::number(measurement.value_mm, 'f', 3) + Localization::pick(" mm", " мм");
        const QString comment = measurement.comment.trimmed();
        if (!comment.isEmpty())
            label += QLatin1Char('\n') + comment;
        const QFontMetrics metrics(painter.font());
        // Measures with the same alignment and wrapping flags as the drawText call below; they
        // must stay equal or the box no longer fits its text. Long comments wrap at a width of 360
        // pixels.
        const QSize text =
            metrics.boundingRect(QRect(0, 0, 360, 100), Qt::AlignCenter | Qt::TextWordWrap, label).size();
        const QPointF middle = (p + e) / 2.0;
        // Leaves 6 pixels of padding left and right and 3 above and below the text.
        QRectF box(0.0, 0.0, text.width() + 12.0, text.height() + 6.0);
        box.moveCenter(QPointF(std::round(middle.x()), std::round(middle.y() - 15.0)));
        painter.setPen(QPen(color, 1.0, Qt::SolidLine));
        painter.setBrush(QColor(10, 18, 22, 225));
        painter.drawRoundedRect(box, 3.0, 3.0);
        painter.setPen(item.selected ? QColor(255, 240, 170) : QColor(Qt::white));
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, label);
        painter.restore();
    }
}

DimensionSnapTargets buildDimensionSnapTargets(const ProjectImage &layer, bool dimensionToolActive,
                                               const CanvasPaintFrame &frame, const QRectF &layerWidgetRect,
                                               const DimensionSnapFunction &snap, LayerSpatialIndex *index) {
    DimensionSnapTargets result;
    if (!dimensionToolActive || layer.layerKind().trimmed().toUpper() != QLatin1String("CAD"))
        return result;
    result.active = true;
    result.clip = layerWidgetRect;
    const QTransform &view = frame.view;
    // A target centred just outside the visible picture can still paint into it, so centres are
    // accepted up to kTargetReach beyond its edges. The clip set when drawing cuts off the rest.
    const QRectF reach = layerWidgetRect.intersected(QRectF(frame.cullRect()))
                             .adjusted(-kTargetReach, -kTargetReach, kTargetReach, kTargetReach);
    const auto addTarget = [&](const QPointF &layerPoint, const QColor &color, double half, bool ring) {
        const QPointF centre = view.map(layerPoint);
        if (reach.contains(centre))
            result.targets.append(DimensionSnapTarget{centre, color, half, ring});
    };

    // What can reach the clip, in layer pixels; the whole layer when the view cannot tell.
    std::optional<QRectF> box = frame.visibleLayerRect();
    const double stretch = smallestStretch(view);
    if (box && stretch > 0.0) {
        // Dividing by the smallest stretch makes the margin wide enough in every direction: at 2
        // widget pixels per layer pixel, 8 widget pixels become 4 layer pixels.
        const double margin = kTargetReach / stretch;
        box = box->adjusted(-margin, -margin, margin, margin);
    } else {
        // With no positive stretch there is no finite margin, so the box is dropped and the full
        // scan below is used.
        box.reset();
    }
    const QList<CADTrace> &traces = layer.traces();
    if (index && box) {
        // Pieces come by trace and vertex: a vertex shared by two pieces is taken once.
        const QList<LayerSpatialIndex::TracePiece> pieces = index->traceCandidates(layer, *box);
        for (const LayerSpatialIndex::TracePiece &piece : pieces) {
            const CADTrace &trace = traces.at(piece.traceIndex);
            // A piece whose two vertices are the same has no segment to show, but its vertex still
            // becomes a target in the next loop.
            if (piece.lastVertex != piece.firstVertex)
                result.segments.append(QLineF(view.map(tracePoint(trace, piece.firstVertex)),
                                              view.map(tracePoint(trace, piece.lastVertex))));
        }
        int lastTrace = -1;
        int lastVertex = -1;
        for (const LayerSpatialIndex::TracePiece &piece : pieces) {
            const CADTrace &trace = traces.at(piece.traceIndex);
            for (int vertex : {piece.firstVertex, piece.lastVertex}) {
                // Relies on the order of the pieces. For one trace with pieces (0, 1) and (1, 2),
                // vertices 0 and 1 are added, the second 1 is skipped, then 2 is added. A
                // different trace index starts afresh.
                if (piece.traceIndex == lastTrace && vertex <= lastVertex)
                    continue;
                addTarget(tracePoint(trace, vertex), kTracePointColor, 3.5, false);
                lastTrace = piece.traceIndex;
                lastVertex = vertex;
            }
        }
        const QList<CADPad> &pads = layer.pads();
        for (int i : index->padCandidates(layer, *box))
            addTarget(dimensionPadCentre(pads.at(i)), kPadColor, 5.0, false);
        const QList<CADVia> &vias = layer.vias();
        for (int i : index->viaCandidates(layer, *box))
            addTarget(dimensionViaCentre(vias.at(i)), kViaColor, 5.0, true);
    } else {
        for (const CADTrace &trace : traces) {
            const QPolygonF points = tracePolygon(trace);
            for (qsizetype i = 1; i < points.size(); ++i) {
                const QLineF segment(view.map(points.at(i - 1)), view.map(points.at(i)));
                // QRectF::intersects is false for a rectangle without width or height, so
                // horizontal and vertical segments would be lost without the extra pixel: (10, 50)
                // to (90, 50) is tested as a box of 82 by 2. A diagonal whose box alone touches
                // the area is kept too, and the clip hides it.
                if (QRectF(segment.p1(), segment.p2()).normalized().adjusted(-1.0, -1.0, 1.0, 1.0).intersects(reach))
                    result.segments.append(segment);
            }
        }
        for (const CADTrace &trace : traces) {
            for (const QPointF &point : tracePolygon(trace))
                addTarget(point, kTracePointColor, 3.5, false);
        }
        for (const CADPad &pad : layer.pads())
            addTarget(dimensionPadCentre(pad), kPadColor, 5.0, false);
        for (const CADVia &via : layer.vias())
            addTarget(dimensionViaCentre(via), kViaColor, 5.0, true);
    }

    // An empty std::function throws when called, hence the test of snap.
    if (frame.cursorInside && snap) {
        const QPoint scene = canvasMapToScene(view, roundPointClamped(frame.cursorPosition), frame.layerImageRect);
        // The snap is asked only for points on the layer image.
        if (frame.layerImageRect.contains(QPointF(scene))) {
            const QPointF snapped = snap(QPointF(scene));
            // Compared in layer pixels against the whole-pixel scene point that was handed to the
            // snap; a point returned unchanged counts as no snap.
            if (QLineF(snapped, QPointF(scene)).length() > 0.01) {
                result.snapped = true;
                result.snappedPoint = view.map(snapped);
            }
        }
    }
    return result;
}

void drawDimensionSnapTargets(QPainter &painter, const DimensionSnapTargets &targets) {
    if (!targets.active)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Replaces whatever clip the painter had instead of narrowing it; the restore at the end
    // brings the old one back.
    painter.setClipRect(targets.clip, Qt::ReplaceClip);
    painter.setBrush(Qt::NoBrush);
    QPen segmentPen(QColor(255, 220, 65, 195), 1.2, Qt::DashLine);
    segmentPen.setCapStyle(Qt::RoundCap);
    segmentPen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(segmentPen);
    // Segments go first so that the crosses and rings lie on top of them.
    painter.drawLines(targets.segments);
    const QPen ringPen(QColor(255, 105, 75), 1.5, Qt::SolidLine);
    const QPen shadowPen(QColor(8, 16, 20, 220), 3.5);
    for (const DimensionSnapTarget &target : targets.targets) {
        if (target.ring) {
            painter.setPen(ringPen);
            painter.drawEllipse(target.center, 5.5, 5.5);
        }
        const QPointF c = target.center;
        const double half = target.halfLength;
        const QLineF cross[] = {QLineF(c.x() - half, c.y(), c.x() + half, c.y()),
                                QLineF(c.x(), c.y() - half, c.x(), c.y() + half)};
        // The wide dark pen goes under the coloured one and leaves a dark edge of 1 pixel on each
        // side, (3.5 - 1.5) / 2, which keeps the cross visible on a bright picture.
        painter.setPen(shadowPen);
        painter.drawLines(cross, 2);
        painter.setPen(QPen(target.color, 1.5));
        painter.drawLines(cross, 2);
    }
    if (targets.snapped) {
        // Drawn last and larger than the 5.5 pixel VIA ring, so the snapped point stands out when
        // it falls on a target.
        painter.setPen(QPen(QColor(110, 255, 120), 2.2, Qt::SolidLine));
        painter.drawEllipse(targets.snappedPoint, 8.0, 8.0);
    }
    painter.restore();
}
