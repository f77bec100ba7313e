#pragma once

#include "viapatternpreview.h"

#include <QDialog>
#include <QString>

#include <functional>

class CADLayerEditor;

// Stand in for the VIA array commands until they arrive: a preview starts on the selected VIA but builds no
// VIAs, the dialogs only carry their settings and offer OK and Cancel, and accepting is refused with a message,
// so that the canvas's array commands run their whole course and change nothing.
namespace PatternTools {

bool beginLinearViaPatternPreview(LinearViaPatternPreview &preview, const ProjectImage &layer, int sourceViaIndex,
                                  const LinearViaPatternSettings &settings, QString *error = nullptr);
bool beginRectangularViaPatternPreview(RectangularViaPatternPreview &preview, const ProjectImage &layer,
                                       int sourceViaIndex, const RectangularViaPatternSettings &settings,
                                       QString *error = nullptr);
bool beginCircularViaPatternPreview(CircularViaPatternPreview &preview, const ProjectImage &layer, int sourceViaIndex,
                                    const CircularViaPatternSettings &settings, QString *error = nullptr);

bool updateLinearViaPatternPreview(LinearViaPatternPreview &preview, const LinearViaPatternSettings &settings,
                                   QString *error = nullptr);
bool updateRectangularViaPatternPreview(RectangularViaPatternPreview &preview,
                                        const RectangularViaPatternSettings &settings, QString *error = nullptr);
bool updateCircularViaPatternPreview(CircularViaPatternPreview &preview, const CircularViaPatternSettings &settings,
                                     QString *error = nullptr);

bool acceptLinearViaPatternPreview(LinearViaPatternPreview &preview, CADLayerEditor &editor, QString *error = nullptr);
bool acceptViaPatternPreview(RectangularViaPatternPreview &preview, CADLayerEditor &editor, QString *error = nullptr);
bool acceptViaPatternPreview(CircularViaPatternPreview &preview, CADLayerEditor &editor, QString *error = nullptr);

// The dialog of one array kind: its settings, and a preview callback (settings -> error text) that runs on every
// refresh.
template <typename Settings> class ViaPatternDialogOf : public QDialog {
public:
    using PreviewCallback = std::function<QString(const Settings &)>;

    ViaPatternDialogOf(const Settings &settings, QWidget *parent = nullptr);

    void setPreviewCallback(PreviewCallback callback) { m_previewCallback = std::move(callback); }
    // Runs the preview callback with the current settings; its error text, empty when the preview was built.
    QString refreshPreview();
    Settings settings() const { return m_settings; }

private:
    Settings m_settings;
    PreviewCallback m_previewCallback;
};

using LinearViaPatternDialog = ViaPatternDialogOf<LinearViaPatternSettings>;
using RectangularViaPatternDialog = ViaPatternDialogOf<RectangularViaPatternSettings>;
using CircularViaPatternDialog = ViaPatternDialogOf<CircularViaPatternSettings>;

} // namespace PatternTools
