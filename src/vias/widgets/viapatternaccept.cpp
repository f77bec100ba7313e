/*
 * Commits a previewed VIA array through one template shared by the three preview types. It checks
 * the preview, then the active layer, then runs the editor's transaction, and stops at the first
 * failure.
 */
#include "viapatternaccept.h"

#include "cadlayereditor.h"

namespace PatternTools {

namespace {

template <typename Settings>
bool acceptPreview(ViaPatternPreviewOf<Settings> &preview, CADLayerEditor &editor, QString *error) {
    if (error)
        error->clear();
    if (!isViaPatternPreviewActive(preview) || !preview.result.ok) {
        if (error)
            *error = QStringLiteral("No valid VIA pattern preview to accept.");
        return false;
    }
    // The transaction call passes no layer id, so the match with the previewed layer has to be
    // checked here.
    const ProjectImage *active = editor.activeLayer();
    if (!active || active->id() != preview.layerId) {
        if (error)
            *error = QStringLiteral("The active CAD layer changed during pattern preview.");
        return false;
    }
    if (!editor.applyViaPatternTransaction(preview.result.vias, preview.result.pattern, error))
        return false;
    // The reset comes last: the transaction takes its VIAs and pattern from the preview, and a
    // refusal must leave them in place.
    resetViaPatternPreview(preview);
    return true;
}

} // namespace

bool acceptLinearViaPatternPreview(LinearViaPatternPreview &preview, CADLayerEditor &editor, QString *error) {
    return acceptPreview(preview, editor, error);
}

bool acceptViaPatternPreview(RectangularViaPatternPreview &preview, CADLayerEditor &editor, QString *error) {
    return acceptPreview(preview, editor, error);
}

bool acceptViaPatternPreview(CircularViaPatternPreview &preview, CADLayerEditor &editor, QString *error) {
    return acceptPreview(preview, editor, error);
}

} // namespace PatternTools
