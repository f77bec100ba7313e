/*
 * Builds widget-space shapes for the selected objects of a CAD layer and for their annotation
 * labels, then paints them. The build functions read the layer and the selection and map each
 * position through the view; the paint functions get plain data and need neither. A built overlay
 * or label list therefore fits just the view it was built with and has to be rebuilt after a pan,
 * a zoom or an edit. Traces, pads, VIAs and copper areas are matched by id against the selection,
 * while labels can also follow a single object given by kind and index.
 */
#include "selectionoverlaypainter.h"

#include "cadobjects.h"
#include "copperarea.h"
#include "objectannotationlabel.h"
#include "objectselection.h"
#include "projectimage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// Prefers the precise centre when the VIA carries one; the circle and the label share this choice,
// so they stay on the same point.
QPointF viaCentre(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

// The placement offset is stored apart from the rectangle. Outline and label anchor both come
// through here, so an offset pad moves with its label.
QRectF shiftedPadRect(const CADPad &pad) {
    return QRectF(pad.rect).translated(finiteOffsetOrZero(pad.placement_offset_px));
}

bool isCadKind(const ProjectImage &layer) {
    return layer.layerKind().trimmed().toUpper() == QLatin1String("CAD");
}

} // namespace

SelectionOverlay buildSelectionOverlay(const ProjectImage &layer, const ObjectSelection &selection,
                                       const QTransform &view, double zoom) {
    SelectionOverlay overlay;
    if (!isCadKind(layer))
        return overlay;
    // Handled before the test for a selection, because a first drag has a rubber band while
    // nothing is selected yet.
    if (selection.isRubberBandActive()) {
        overlay.rubberBandShown = true;
        overlay.rubberBandLeftward = selection.isCrossingSelection();
        overlay.rubberBand = view.mapRect(selection.rubberBandRect());
    }
    if (!selection.hasSelection())
        return overlay;
    overlay.hasSelection = true;
    for (const CADTrace &trace : layer.traces()) {
        if (!selection.traceIds().contains(trace.id))
            continue;
        // Starts at 1, so n points give n - 1 segments and a trace with a single point gives none.
        for (int k = 1; k < trace.points.size(); ++k)
            overlay.traceSegments.append(QLineF(view.map(tracePoint(trace, k - 1)), view.map(tracePoint(trace, k))));
    }
    for (const CADPad &pad : layer.pads()) {
        if (selection.padIds().contains(pad.id))
            overlay.padRects.append(view.mapRect(shiftedPadRect(pad)));
    }
    for (const CADVia &via : layer.vias()) {
        // The radius is scaled by `zoom`, not by the view, so both arguments must describe the
        // same scale. The floor keeps small VIAs visible: a radius of 3 at zoom 0.25 would be 0.75
        // px and becomes 2.
        if (selection.viaIds().contains(via.id))
            overlay.viaCircles.append({view.map(viaCentre(via)), std::max(via.radius_px * zoom, 2.0)});
    }
    for (const CopperArea &area : layer.copperAreas()) {
        if (selection.areaIds().contains(area.id))
            overlay.areaPolygons.append(view.map(CopperArea::outlinePolygon(area)));
    }
    // Comes from the selection itself, not from the shapes gathered above. Under a rotated view
    // mapRect gives the upright rectangle around the turned one.
    overlay.bounds = view.mapRect(selectionBounds(selection));
    return overlay;
}

void paintSelectionOverlay(QPainter &painter, const SelectionOverlay &overlay) {
    if (!overlay.rubberBandShown && !overlay.hasSelection)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (overlay.rubberBandShown) {
        const QColor colour = overlay.rubberBandLeftward ? QColor(80, 230, 135) : QColor(70, 165, 255);
        painter.setPen(QPen(colour, 1.6, overlay.rubberBandLeftward ? Qt::DashLine : Qt::SolidLine));
        QColor fill = colour;
        // Changes a copy, so the outline keeps its full opacity around the faint fill.
        fill.setAlpha(35);
        painter.setBrush(fill);
        painter.drawRect(overlay.rubberBand);
    }
    if (overlay.hasSelection) {
        // Clears the rubber band's fill, which would otherwise fill the pads, VIAs and areas drawn
        // next when both are shown.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(65, 225, 255), 3.0, Qt::SolidLine));
        for (const QLineF &segment : overlay.traceSegments)
            painter.drawLine(segment);
        for (const QRectF &rect : overlay.padRects)
            painter.drawRect(rect);
        for (const auto &[centre, radius] : overlay.viaCircles)
            painter.drawEllipse(centre, radius, radius);
        for (const QPolygonF &polygon : overlay.areaPolygons)
            painter.drawPolygon(polygon);
        // Drawn last, so the dashed bounds lie over the object outlines.
        painter.setPen(QPen(QColor(255, 235, 90), 1.4, Qt::DashLine));
        painter.drawRect(overlay.bounds);
    }
    painter.restore();
}

QList<ObjectLabel> buildObjectLabels(const ProjectImage &layer, const ObjectSelection &selection,
                                     std::optional<ObjectKind> selectedKind, int selectedIndex,
                                     const QTransform &view) {
    QList<ObjectLabel> labels;
    // A multi-selection takes precedence: while it holds anything, the single kind and index are
    // ignored.
    const bool multi = selection.hasSelection();
    if (!multi && selectedIndex < 0)
        return labels;
    // An empty `selectedKind` equals no kind, so an index without a kind selects nothing. The
    // index counts within the list of its own kind, which is why the kind has to match too.
    auto takesPart = [&](ObjectKind kind, int index, const QSet<QString> &ids, const QString &id) {
        return multi ? ids.contains(id) : (kind == selectedKind && index == selectedIndex);
    };
    auto add = [&](const QPointF &layerAnchor, const QString &function, const QString &comment) {
        const QString text = formatObjectAnnotationLabel(function, comment);
        if (!text.isEmpty())
            labels.append({view.map(layerAnchor), text});
    };
    const QList<CADTrace> &traces = layer.traces();
    for (int i = 0; i < traces.size(); ++i) {
        const CADTrace &trace = traces.at(i);
        const int count = int(trace.points.size());
        // Traces, like copper areas below, need a function text; a comment alone gives them no
        // label. Pads and VIAs leave that decision to the formatted text being empty.
        if (!takesPart(ObjectKind::Trace, i, selection.traceIds(), trace.id) || trace.annotation_function.isEmpty() ||
            count < 1)
            continue;
        // Anchors at the middle of the central segment, by point count and not by length. With 4
        // points d is 1 and points 1 and 2 are averaged; with 1 point d is 0 and the min() pairs
        // the point with itself.
        const int d = (count - 1) / 2;
        const QPointF anchor = (tracePoint(trace, d) + tracePoint(trace, std::min(d + 1, count - 1))) / 2.0;
        add(anchor, trace.annotation_function, trace.comment);
    }
    const QList<CADPad> &pads = layer.pads();
    for (int i = 0; i < pads.size(); ++i) {
        const CADPad &pad = pads.at(i);
        if (takesPart(ObjectKind::Pad, i, selection.padIds(), pad.id))
            add(shiftedPadRect(pad).center(), pad.annotation_function, pad.comment);
    }
    const QList<CADVia> &vias = layer.vias();
    for (int i = 0; i < vias.size(); ++i) {
        const CADVia &via = vias.at(i);
        if (takesPart(ObjectKind::Via, i, selection.viaIds(), via.id))
            add(viaCentre(via), via.annotation_function, via.comment);
    }
    const QList<CopperArea> &areas = layer.copperAreas();
    for (int i = 0; i < areas.size(); ++i) {
        const CopperArea &area = areas.at(i);
        if (!takesPart(ObjectKind::CopperArea, i, selection.areaIds(), area.id) || area.annotation_function.isEmpty())
            continue;
        // The anchor is the middle of the top edge, so the label sits above the area instead of
        // covering it.
        const QRectF bounds = CopperArea::outlinePolygon(area).boundingRect().normalized();
        add(QPointF(bounds.center().x(), bounds.top()), area.annotation_function, area.comment);
    }
    return labels;
}

void paintObjectLabel(QPainter &painter, const ObjectLabel &label, const QRect &widgetRect) {
    if (label.text.isEmpty() || !QRectF(widgetRect).adjusted(-20.0, -20.0, 20.0, 20.0).contains(label.anchor))
        return;
    const QFontMetricsF metrics(painter.font());
    const QString text = metrics.elidedText(label.text, Qt::ElideRight, 360.0);
    const double width = metrics.horizontalAdvance(text) + 14.0;
    const double height = metrics.height() + 8.0;
    // The bottom edge always ends 6 px above the anchor: with a font height of 16 the box starts
    // 30 px above it and is 24 px high. Pen and brush stay changed afterwards, as nothing is saved
    // here.
    const QRectF box(label.anchor.x() - width / 2.0, label.anchor.y() - metrics.height() - 14.0, width, height);
    painter.setPen(QPen(QColor(74, 155, 169), 1.0));
    painter.setBrush(QColor(10, 22, 30, 230));
    painter.drawRoundedRect(box, 4.0, 4.0);
    painter.setPen(QColor(231, 246, 248));
    painter.drawText(box, Qt::AlignCenter, text);
}
