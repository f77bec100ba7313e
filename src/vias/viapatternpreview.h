#pragma once

#include "cadobjects.h"
#include "pattern.h"
#include "projectimage.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// VIA arrays: one existing VIA of an editable CAD layer (the source, always the first element) copied into a
// row, a grid, a full circle or an arc on the same layer. The builders turn (layer, source VIA, settings) into the
// new VIAs and the pattern record that describes them; a preview keeps the last build until it is accepted
// through the layer editor (viapatterncommand.h) or reset. Nothing here changes the project.
//
// Lengths in the settings are millimetres, angles degrees (0 along +x, 90 along +y of the layer's millimetre
// frame); VIA positions are layer pixels.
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
    double sweepAngle = 360.0; // degrees; negative runs the other way
};

struct ViaPatternPreviewResult {
    bool ok = false;
    QString errorText;
    Pattern pattern;
    QList<CADVia> vias; // the new VIAs in generation order, without the source VIA
};

// One preview. It keeps a copy of its layer (and the layer's id, which the canvas compares with the layer it
// shows), never a pointer into the project's layer list.
template <typename Settings> struct ViaPatternPreviewOf {
    QString layerId;
    std::optional<ProjectImage> layer;
    int sourceViaIndex = -1;
    QString patternId;
    Settings settings;
    ViaPatternPreviewResult result;
};

using LinearViaPatternPreview = ViaPatternPreviewOf<LinearViaPatternSettings>;
using RectangularViaPatternPreview = ViaPatternPreviewOf<RectangularViaPatternSettings>;
using CircularViaPatternPreview = ViaPatternPreviewOf<CircularViaPatternSettings>;

// Builders: pure, they read the layer only.
ViaPatternPreviewResult buildLinearViaPatternPreview(const ProjectImage &layer, int sourceViaIndex,
                                                     const LinearViaPatternSettings &settings, const QString &patternId,
                                                     const QString &name);
ViaPatternPreviewResult buildRectangularViaPatternPreview(const ProjectImage &layer, int sourceViaIndex,
                                                          const RectangularViaPatternSettings &settings,
                                                          const QString &patternId, const QString &name);
ViaPatternPreviewResult buildCircularViaPatternPreview(const ProjectImage &layer, int sourceViaIndex,
                                                       const CircularViaPatternSettings &settings,
                                                       const QString &patternId, const QString &name);

// Back to no layer, index -1, no pattern id and an empty result; the settings stay.
template <typename Settings> void resetViaPatternPreview(ViaPatternPreviewOf<Settings> &preview) {
    preview.layerId.clear();
    preview.layer.reset();
    preview.sourceViaIndex = -1;
    preview.patternId.clear();
    preview.result = ViaPatternPreviewResult();
}

inline void resetLinearViaPatternPreview(LinearViaPatternPreview &preview) {
    resetViaPatternPreview(preview);
}

// A preview of any kind is running: it has a layer, a source VIA and a pattern id.
template <typename Settings> bool isViaPatternPreviewActive(const ViaPatternPreviewOf<Settings> &preview) {
    return preview.layer.has_value() && preview.sourceViaIndex >= 0 && !preview.patternId.isEmpty();
}

// The VIAs of the preview (those of its last result), for painting and for counting what an accept adds.
template <typename Settings> QList<CADVia> viaPatternPreviewVias(const ViaPatternPreviewOf<Settings> &preview) {
    return preview.result.vias;
}

// Begin: resets the preview, takes the layer, the source index and a new pattern id, and builds. False (the
// preview reset, the reason in the error text) when there is no layer, no source or the build fails.
bool beginLinearViaPatternPreview(LinearViaPatternPreview &preview, const ProjectImage *layer, int sourceViaIndex,
                                  const LinearViaPatternSettings &settings, QString *error = nullptr);
bool beginRectangularViaPatternPreview(RectangularViaPatternPreview &preview, const ProjectImage *layer,
                                       int sourceViaIndex, const RectangularViaPatternSettings &settings,
                                       QString *error = nullptr);
bool beginCircularViaPatternPreview(CircularViaPatternPreview &preview, const ProjectImage *layer, int sourceViaIndex,
                                    const CircularViaPatternSettings &settings, QString *error = nullptr);

// Update: rebuilds a running preview with new settings under the same pattern id. A failed build leaves the
// preview running with a failed result (no VIAs); a preview that is not running is refused and left as it is.
bool updateLinearViaPatternPreview(LinearViaPatternPreview &preview, const LinearViaPatternSettings &settings,
                                   QString *error = nullptr);
bool updateRectangularViaPatternPreview(RectangularViaPatternPreview &preview,
                                        const RectangularViaPatternSettings &settings, QString *error = nullptr);
bool updateCircularViaPatternPreview(CircularViaPatternPreview &preview, const CircularViaPatternSettings &settings,
                                     QString *error = nullptr);

// The circle centre of a circular preview in pixels of its layer: the pattern's origin through the layer's
// calibration when the last build succeeded on a calibrated layer, else (0, 0).
QPointF circularViaPatternCentre(const CircularViaPatternPreview &preview);

} // namespace PatternTools
