// Clicks that pick: a CAD object, a calibration bound, a placed component (and the footprint pad clicked), and
// the point a drawing tool snaps to. Tolerances derive from 7 screen pixels at the current zoom.

#include "cadcanvas.h"

#include "canvasscale.h"
#include "dimensionsnap.h"
#include "hittesting.h"
#include "objectidentity.h"
#include "projectimage.h"

#include <algorithm>

// Seven screen pixels expressed in layer units: 7 at zoom 1, 3.5 at zoom 2. The zoom is floored at
// 0.05, which caps the result at 140 and keeps a zero zoom from dividing by zero.
double CADCanvas::pickTolerance() const {
    return 7.0 / std::max(m_zoom, 0.05);
}

// Maps the click back into layer coordinates and selects what pickObjectAt finds there. A miss, a
// missing layer or a view transform that cannot be inverted returns false and leaves the present
// selection alone.
bool CADCanvas::selectObjectAt(const QPointF &widgetPoint) {
    const ProjectImage *layer = activeLayer();
    if (!layer)
        return false;
    bool invertible = false;
    const QTransform inverse = viewTransform().inverted(&invertible);
    if (!invertible)
        return false;
    const ObjectPick pick = pickObjectAt(*layer, inverse.map(widgetPoint), pickTolerance(), m_editor.spatialIndex());
    if (pick.kind() == std::nullopt)
        return false;
    // Object and component selection exclude each other: the component index is dropped here, just
    // as selectPlacedComponentAt clears the object selection. Both happen before the notification,
    // so listeners see one consistent state.
    m_placement.setSelectedIndex(-1);
    selectPicked(pick);
    notifySelectionChanged();
    return true;
}

bool CADCanvas::selectCalibrationBoundAt(const QPoint &layerPoint) {
    const ProjectImage *layer = activeLayer();
    if (!layer || !layerImageRect().contains(QPointF(layerPoint)))
        return false;
    auto search = [&](const QList<QRect> &bounds, bool via) {
        // Runs from the last bound to the first, so the later entry wins where bounds overlap: if
        // 0 and 2 both contain the point, 2 is selected.
        for (int i = int(bounds.size()) - 1; i >= 0; --i) {
            if (bounds.at(i).contains(layerPoint)) {
                m_input.selectedCalibrationBound = i;
                m_input.selectedBoundIsVia = via;
                return true;
            }
        }
        return false;
    };
    // Via bounds are tried first, so a via bound wins over a solder bound at the same point.
    if (search(layer->viaCalibrationBounds(), true) || search(layer->solderCalibrationBounds(), false))
        return true;
    // A click on the image that meets no bound deselects, while a click outside the image has
    // already returned with the selection kept. selectedBoundIsVia is not reset and has meaning
    // only while the index is 0 or more.
    m_input.selectedCalibrationBound = -1;
    return false;
}

bool CADCanvas::selectPlacedComponentAt(const QPointF &widgetPoint) {
    ProjectImage *layer = activeLayer();
    const double scale = canvasMillimetersPerPixel(layer);
    // The form !(scale > 0.0) refuses a NaN scale as well as zero and negative ones.
    if (!layer || layer->layerKind() != QLatin1String("CAD") || !(scale > 0.0))
        return false;
    bool invertible = false;
    const QTransform inverse = viewTransform().inverted(&invertible);
    if (!invertible)
        return false;
    const QPointF point = inverse.map(widgetPoint);
    if (!layerImageRect().contains(point))
        return false;
    // The pixel tolerance in millimetres, never below 0.05: a scale of 0.02 at zoom 2 gives 0.07,
    // while zoom 4 gives 0.035 and is raised to 0.05.
    const double tolerance = std::max(0.05, scale * 7.0 / std::max(m_zoom, 0.05));
    const QPointF millimeters = layer->mapPixelToMillimeters(point);
    const int index = m_placement.instanceAt(layer->id(), millimeters, tolerance);
    if (index < 0 || !m_placement.instances())
        return false;
    // A copy, so that the id and designator passed to the callback do not depend on the list
    // staying unchanged during the notification.
    const ComponentLibrary::ComponentInstance instance = m_placement.instances()->at(index);
    QString padId;
    QString label;
    for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
        // The first pad in list order that contains the click is taken. No tolerance applies here,
        // so a component can be selected without any pad being hit.
        if (footprintPadBoardPolygon(instance, pad).containsPoint(millimeters, Qt::OddEvenFill)) {
            padId = makeComponentPadId(instance.id, pad.id);
            label = instance.reference_designator + QLatin1Char(':') + pad.pin_number;
            break;
        }
    }
    m_placement.setSelectedIndex(index);
    clearSelection();
    notifySelectionChanged();
    if (!padId.isEmpty() && m_footprintPinNetCallback)
        m_footprintPinNetCallback(activeLayer(), padId, label, instance.id);
    return true;
}

CopperSnapResult CADCanvas::snapDrawingPoint(const QPointF &layerPoint, const QString &excludedTraceId) {
    CopperSnapResult result;
    result.point = layerPoint;
    const ProjectImage *layer = activeLayer();
    if (!layer || layer->layerKind() != QLatin1String("CAD"))
        return result;
    CopperSnapOptions options;
    options.tolerance = pickTolerance();
    // An active trace overlay turns grid snapping off even when the setting asks for it.
    options.gridSnapping = m_gridSettings.snapDrawing && !m_traceOverlay;
    options.gridSpacing = m_gridSettings.gridStepPixels(layer->millimetersPerPixel());
    options.gridTransform = m_gridSettings.unit == 1 ? QTransform() : layer->directionalCalibrationTransform();
    options.gridOrigin = layer->hasControlPoint() ? QPointF(layer->controlPoint()) : QPointF(0.0, 0.0);
    options.excludedTraceId = excludedTraceId;
    // When the caller names no trace, the selected trace, if there is one, is excluded from the
    // search.
    if (options.excludedTraceId.isEmpty()) {
        const CADLayerEditor &editor = boundEditor();
        const int selected = editor.selectedTraceIndex();
        if (selected >= 0)
            options.excludedTraceId = layer->traces().at(selected).id;
    }
    return findCopperObjectAt(*layer, m_placement.instances(), layerPoint, options, m_editor.spatialIndex());
}

// Uses 10 screen pixels instead of the 7 of pickTolerance, so 5 layer units at zoom 2. Without a
// layer the point comes back unchanged.
QPointF CADCanvas::snapDimensionPoint(const QPointF &layerPoint) {
    const ProjectImage *layer = activeLayer();
    if (!layer)
        return layerPoint;
    return snapDimensionPointOnLayer(*layer, layerPoint, 10.0 / std::max(m_zoom, 0.05), &m_editor.spatialIndex());
}
