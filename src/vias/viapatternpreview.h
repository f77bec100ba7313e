#pragma once

#include "cadobjects.h"
#include "pattern.h"
#include "projectimage.h"

#include <QList>
#include <QPointF>
#include <QString>

// The preview state of the VIA arrays that the canvas holds, one per array kind. This form carries the
// settings records and the preview state with its reset; building, updating and accepting arrays arrive with
// the VIA array commands.
namespace PatternTools {

struct LinearViaPatternSettings {
    int count = 2;
    double spacing = 2.54;       // mm
    double directionAngle = 0.0; // degrees
};

struct RectangularViaPatternSettings {
    int columns = 2;
    int rows = 2;
    double columnSpacing = 2.54; // mm
    double rowSpacing = 2.54;    // mm
    double columnAngle = 0.0;    // degrees
};

struct CircularViaPatternSettings {
    int count = 6;
    double radius = 5.0;       // mm
    double startAngle = 0.0;   // degrees
    double sweepAngle = 360.0; // degrees
};

struct ViaPatternPreviewResult {
    bool ok = false;
    QString errorText;
    Pattern pattern;
    QList<CADVia> vias; // the new VIAs in layer pixels, without the source VIA
};

// One preview. The layer is named by its id, so the preview never points into the project's layer list.
template <typename Settings> struct ViaPatternPreviewOf {
    QString layerId;
    int sourceViaIndex = -1;
    QString patternId;
    Settings settings;
    ViaPatternPreviewResult result;
};

using LinearViaPatternPreview = ViaPatternPreviewOf<LinearViaPatternSettings>;
using RectangularViaPatternPreview = ViaPatternPreviewOf<RectangularViaPatternSettings>;
using CircularViaPatternPreview = ViaPatternPreviewOf<CircularViaPatternSettings>;

// Back to no layer, index -1, no pattern id and an empty result; the settings stay.
template <typename Settings> void resetViaPatternPreview(ViaPatternPreviewOf<Settings> &preview) {
    preview.layerId.clear();
    preview.sourceViaIndex = -1;
    preview.patternId.clear();
    preview.result = ViaPatternPreviewResult();
}

inline void resetLinearViaPatternPreview(LinearViaPatternPreview &preview) {
    resetViaPatternPreview(preview);
}

// A preview of any kind is running: it has a layer, a source VIA and a pattern id.
template <typename Settings> bool isViaPatternPreviewActive(const ViaPatternPreviewOf<Settings> &preview) {
    return !preview.layerId.isEmpty() && preview.sourceViaIndex >= 0 && !preview.patternId.isEmpty();
}

// The centre of a running circular array in pixels of its layer, through the layer's calibration; (0, 0) when
// none runs or the layer is not calibrated.
inline QPointF circularViaPatternCentre(const CircularViaPatternPreview &preview, const ProjectImage &layer) {
    if (!isViaPatternPreviewActive(preview) || !(layer.millimetersPerPixel() > 0.0))
        return QPointF(0.0, 0.0);
    return layer.mapMillimetersToPixel(preview.result.pattern.origin_mm);
}

// The VIAs of the preview in layer pixels of its layer; none while it is not running.
template <typename Settings> QList<CADVia> viaPatternPreviewVias(const ViaPatternPreviewOf<Settings> &preview) {
    return isViaPatternPreviewActive(preview) ? preview.result.vias : QList<CADVia>();
}

} // namespace PatternTools
