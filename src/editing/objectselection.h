#pragma once

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

class ProjectImage;

// The multi-selection of the canvas on its active layer: a rubber band and the ids of the objects it took.
// The layer is named by its id; the operations that read its objects are given the layer.
class ObjectSelection {
public:
    // Clears the selection and binds it to the layer (none for null).
    void bindLayer(const ProjectImage *layer);
    QString layerId() const { return m_layerId; }

    // Only on a CAD layer (kind trimmed and upper-cased): starts the band at the point and empties the sets.
    void beginRubberBand(const QPointF &layerPoint);
    bool isRubberBandDragging() const { return m_dragging; }
    void dragRubberBand(const QPointF &layerPoint);
    // Ends the band and selects the objects of the layer inside it, or, dragged leftwards, those it crosses.
    void finishRubberBand(const ProjectImage &layer);
    void cancelRubberBand();
    void clear();

    bool hasSelection() const;
    int count() const;
    bool isCrossingSelection() const { return m_start.x() > m_current.x(); }
    QRectF rubberBandRect() const { return QRectF(m_start, m_current).normalized(); }

    QSet<QString> traceIds;
    QSet<QString> padIds;
    QSet<QString> viaIds;
    QSet<QString> copperAreaIds;

private:
    QString m_layerId;
    bool m_cadLayer = false;
    bool m_dragging = false;
    QPointF m_start;
    QPointF m_current;
};
