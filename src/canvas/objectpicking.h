#pragma once

#include "objectkind.h"

#include <QPointF>

#include <optional>

class LayerSpatialIndex;
class ProjectImage;

// The CAD object a click picks on a layer. Distances are measured in the frame of the layer's directional
// calibration; the tolerance is in layer pixels. The searches go through the layer's spatial index and give
// exactly the result of looking at every object in list order.
struct ObjectPick {
    std::optional<ObjectKind> kind; // none, or a trace, pad, VIA or copper area
    int index = -1;
    double distance = 0.0;

    bool operator==(const ObjectPick &) const = default;
};

// A pad under the point first (it covers what lies under it), else the nearest trace or VIA (a click inside a
// VIA's copper is at distance 0; at equal distance the trace later in the list, then the trace before the
// VIA), else a copper area under the point.
ObjectPick pickObjectAt(const ProjectImage &layer, const QPointF &point, double tolerance, LayerSpatialIndex &index);
// The traces alone, with the same rules.
ObjectPick pickTraceAt(const ProjectImage &layer, const QPointF &point, double tolerance, LayerSpatialIndex &index);

// Half the drawn width of a trace in pixels of the calibrated frame: width / scale / 2 on a calibrated layer
// with a positive width, else 1.
double pickHalfWidth(double widthMillimeters, double millimetersPerPixel);
