#include "objectselection.h"

#include "projectimage.h"

void ObjectSelection::bindLayer(const ProjectImage *layer) {
    clear();
    m_layerId = layer ? layer->id() : QString();
    m_cadLayer = layer && layer->layerKind().trimmed().toUpper() == QLatin1String("CAD");
}

void ObjectSelection::beginRubberBand(const QPointF &layerPoint) {
    if (!m_cadLayer)
        return;
    clear();
    m_dragging = true;
    m_start = layerPoint;
    m_current = layerPoint;
}

void ObjectSelection::dragRubberBand(const QPointF &layerPoint) {
    if (m_dragging)
        m_current = layerPoint;
}

void ObjectSelection::finishRubberBand(const ProjectImage &layer) {
    if (!m_dragging)
        return;
    m_dragging = false;
    if (layer.id() != m_layerId)
        return;
    const QRectF band = rubberBandRect();
    const bool crossing = isCrossingSelection();
    // Inside: the object's bounds lie in the band; crossing: they meet it.
    auto takes = [&band, crossing](const QRectF &bounds) {
        return crossing ? band.intersects(bounds) || band.contains(bounds.topLeft()) : band.contains(bounds);
    };
    for (const CADTrace &trace : layer.traces()) {
        QRectF bounds;
        for (int k = 0; k < trace.points.size(); ++k) {
            const QRectF point(tracePoint(trace, k), QSizeF(0.0, 0.0));
            bounds = k == 0 ? point : bounds.united(point);
        }
        if (!trace.points.isEmpty() && takes(bounds))
            traceIds.insert(trace.id);
    }
    for (const CADPad &pad : layer.pads()) {
        if (takes(QRectF(pad.rect)))
            padIds.insert(pad.id);
    }
    for (const CADVia &via : layer.vias()) {
        const QPointF centre = via.precise_image_center.value_or(QPointF(via.center));
        if (takes(QRectF(centre, QSizeF(0.0, 0.0))))
            viaIds.insert(via.id);
    }
    for (const CopperArea &area : layer.copperAreas()) {
        if (takes(CopperArea::outlinePolygon(area).boundingRect()))
            copperAreaIds.insert(area.id);
    }
}

void ObjectSelection::cancelRubberBand() {
    m_dragging = false;
}

void ObjectSelection::clear() {
    m_dragging = false;
    m_start = QPointF();
    m_current = QPointF();
    traceIds.clear();
    padIds.clear();
    viaIds.clear();
    copperAreaIds.clear();
}

bool ObjectSelection::hasSelection() const {
    return count() > 0;
}

int ObjectSelection::count() const {
    return int(traceIds.size() + padIds.size() + viaIds.size() + copperAreaIds.size());
}
