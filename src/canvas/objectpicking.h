#pragma once

#include "objectref.h"

#include <QPointF>

#include <optional>

class LayerSpatialIndex;
class ProjectImage;

// The CAD object a click picks on a layer. Distances are measured in the frame of the layer's directional
// calibration; the tolerance is in layer pixels. The searches go through the layer's spatial index and give
// exactly the result of looking at every object in list order.
struct ObjectPick {
    std::optional<ObjectRef> object; // none, or a trace, pad, VIA or copper area of the layer
    int index = -1;                  // where it is in the layer's list of its kind at the pick
    double distance = 0.0;

    std::optional<ObjectKind> kind() const { return object ? std::optional(object->kind) : std::nullopt; }
    bool operator==(const ObjectPick &) const = default;
};

// The pick of the object at `index` of the layer's list of that kind.
ObjectPick objectPickAt(const ProjectImage &layer, ObjectKind kind, int index, double distance);

// A pad under the point first (it covers what lies under it), else the nearest trace or VIA (a click inside a
// VIA's copper is at distance 0; at equal distance the trace later in the list, then the trace before the
// VIA), else a copper area under the point.
ObjectPick pickObjectAt(const ProjectImage &layer, const QPointF &point, double tolerance, LayerSpatialIndex &index);
// The traces alone, with the same rules.
ObjectPick pickTraceAt(const ProjectImage &layer, const QPointF &point, double tolerance, LayerSpatialIndex &index);

// Half the drawn width of a trace in pixels of the calibrated frame: width / scale / 2 on a calibrated layer
// with a positive width, else 1.
double pickHalfWidth(double widthMillimeters, double millimetersPerPixel);
