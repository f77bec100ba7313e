/*
 * Moves the grid and cursor settings between the in-memory struct and the application's settings
 * store, and turns the grid spacing into layer pixels. Loading reads each key with a default, maps
 * stored texts to mode numbers and normalises the result; saving normalises first and maps the
 * numbers back to texts. Both directions must know the same texts, since one that only the saving
 * side writes would load as the default mode.
 */
#include "canvasgridsettings.h"

#include "applicationsettings.h"
#include "canvasscale.h"

#include <algorithm>
#include <cmath>

namespace {

// These names are the stored format: after renaming one, loading no longer finds the saved value
// and uses the default.
const QString kVisibleKey = QStringLiteral("canvas/grid/visible");
const QString kSnapKey = QStringLiteral("canvas/grid/snapDrawingV2");
const QString kUnitKey = QStringLiteral("canvas/grid/unit");
const QString kSpacingKey = QStringLiteral("canvas/grid/spacing");
const QString kOpacityKey = QStringLiteral("canvas/grid/opacityPercent");
const QString kGuideKey = QStringLiteral("canvas/mouse/guideMode");
const QString kCoordinatesKey = QStringLiteral("canvas/mouse/showCoordinates");
const QString kBackgroundKey = QStringLiteral("canvas/background/mode");

// A stored number that is not one becomes NaN, which the normalisation repairs.
double storedNumber(const QSettings &store, const QString &key, double fallback) {
    bool ok = false;
    const double value = store.value(key, fallback).toDouble(&ok);
    return ok ? value : std::nan("");
}

// Integers out of the int range are clamped before the normalisation clamps them further.
int storedInteger(const QSettings &store, const QString &key, int fallback) {
    // A value that is no number takes the fallback here, because an int cannot carry NaN on to the
    // normalisation.
    const double value = storedNumber(store, key, fallback);
    if (!std::isfinite(value))
        return fallback;
    // The clamp must come before the cast, as converting a double outside the int range is
    // undefined; a stored 5e12 becomes 1e9, which the normalisation then cuts to 100 for the
    // opacity.
    return int(std::clamp(std::round(value), -1.0e9, 1.0e9));
}

} // namespace

double CanvasGridSettings::gridStepPixels(double millimetersPerPixel) const {
    if (unit == 1)
        return spacing;
    // With a usable scale of 0.05 mm per pixel, a spacing of 1 mm gives 20 pixels; a scale of 0
    // gives 0 instead of a division by zero.
    const double scale = usableMillimetersPerPixel(millimetersPerPixel);
    return scale > 0.0 ? spacing / scale : 0.0;
}

CanvasGridSettings normalizeCanvasGridSettings(const CanvasGridSettings &settings) {
    CanvasGridSettings result = settings;
    // Runs before the clamp, which would let NaN through and turn a negative spacing into 0.001
    // instead of 1.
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
    const std::unique_ptr<QSettings> store = openApplicationSettings(settingsPath);
    CanvasGridSettings settings;
    settings.visible = store->value(kVisibleKey, true).toBool();
    settings.snapDrawing = store->value(kSnapKey, false).toBool();
    settings.unit = store->value(kUnitKey, QStringLiteral("mm")).toString() == QLatin1String("px") ? 1 : 0;
    settings.spacing = storedNumber(*store, kSpacingKey, 1.0);
    settings.opacityPercent = storedInteger(*store, kOpacityKey, 70);
    const QString guide = store->value(kGuideKey, QStringLiteral("point")).toString();
    settings.guideMode = guide == QLatin1String("cursor") ? 0 : (guide == QLatin1String("crosshair") ? 2 : 1);
    settings.showCoordinates = store->value(kCoordinatesKey, true).toBool();
    const QString background = store->value(kBackgroundKey, QStringLiteral("circuit")).toString();
    // The match is case-sensitive, so "Black" gives mode 0.
    settings.backgroundMode = background == QLatin1String("black") ? 1 : (background == QLatin1String("gray") ? 2 : 0);
    return normalizeCanvasGridSettings(settings);
}

void saveCanvasGridSettings(const QString &settingsPath, const CanvasGridSettings &settings) {
    // The caller's struct stays as it was, so it can differ from what a later load returns.
    const CanvasGridSettings normalized = normalizeCanvasGridSettings(settings);
    const std::unique_ptr<QSettings> store = openApplicationSettings(settingsPath);
    store->setValue(kVisibleKey, normalized.visible);
    store->setValue(kSnapKey, normalized.snapDrawing);
    // The normalisation leaves the unit alone; a unit of 7 is stored as "mm" and loads back as 0.
    store->setValue(kUnitKey, normalized.unit == 1 ? QStringLiteral("px") : QStringLiteral("mm"));
    store->setValue(kSpacingKey, normalized.spacing);
    store->setValue(kOpacityKey, normalized.opacityPercent);
    store->setValue(kGuideKey, normalized.guideMode == 0 ? QStringLiteral("cursor")
                                                         : (normalized.guideMode == 2 ? QStringLiteral("crosshair")
                                                                                      : QStringLiteral("point")));
    store->setValue(kCoordinatesKey, normalized.showCoordinates);
    store->setValue(kBackgroundKey,
                    normalized.backgroundMode == 1
                        ? QStringLiteral("black")
                        : (normalized.backgroundMode == 2 ? QStringLiteral("gray") : QStringLiteral("circuit")));
    store->sync();
}
