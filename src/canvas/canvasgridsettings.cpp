#include "canvasgridsettings.h"

CanvasGridSettings loadCanvasGridSettings(const QString &settingsPath) {
    Q_UNUSED(settingsPath);
    return CanvasGridSettings();
}
