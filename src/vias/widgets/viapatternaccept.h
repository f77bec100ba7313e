#pragma once

#include "viapatternpreview.h"

#include <QString>

class CADLayerEditor;

// Accepting a VIA array preview: its VIAs and pattern record go to the layer editor, which adds both to the
// project as one undo step (appending the VIAs at the end of the layer's VIA list, in generation order). A
// successful accept resets the preview; a refused one keeps it and returns the reason.
namespace PatternTools {

bool acceptLinearViaPatternPreview(LinearViaPatternPreview &preview, CADLayerEditor &editor, QString *error = nullptr);
bool acceptViaPatternPreview(RectangularViaPatternPreview &preview, CADLayerEditor &editor, QString *error = nullptr);
bool acceptViaPatternPreview(CircularViaPatternPreview &preview, CADLayerEditor &editor, QString *error = nullptr);

} // namespace PatternTools
