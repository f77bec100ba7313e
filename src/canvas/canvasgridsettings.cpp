#include "canvasgridsettings.h"

#include "canvasscale.h"

#include <algorithm>
#include <cmath>

double CanvasGridSettings::gridStepPixels(double millimetersPerPixel) const {
    if (unit == 1)
        return spacing;
    const double scale = usableMillimetersPerPixel(millimetersPerPixel);
    return scale > 0.0 ? spacing / scale : 0.0;
}

CanvasGridSettings normalizeCanvasGridSettings(const CanvasGridSettings &settings) {
    CanvasGridSettings result = settings;
    if (!std::isfinite(result.spacing) || !(result.spacing > 0.0))
        result.spacing = 1.0;
    result.spacing = std::clamp(result.spacing, 0.001, 100000.0);
    if (result.opacityPercent > 100)
        result.opacityPercent = 100;
    if (result.opacityPercent < 1)
        result.opacityPercent = 0;
    if (result.guideMode < 0 || result.guideMode > 2)
        result.guideMode = 1;
    if (result.backgroundMode < 0 || result.backgroundMode > 2)
        result.backgroundMode = 0;
    return result;
}

CanvasGridSettings loadCanvasGridSettings(const QString &settingsPath) {
    Q_UNUSED(settingsPath);
    return CanvasGridSettings();
}
