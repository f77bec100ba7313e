// The VIA array commands of the canvas: the kind's dialog with a live preview on the canvas, the array added as
// one undo step of the layer editor, and every new VIA reported to the MASTER VIA callback before the edit itself
// is reported.

#include "cadcanvas.h"

#include "scopedvalue.h"

#include "perftrace.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "userprompts.h"
#include "viapatternaccept.h"
#include "viapatterndialogs.h"

namespace {

const QString kNoSourceVia = QStringLiteral("Сначала выберите исходную VIA на редактируемом CAD-слое.");

// One kind of array: its dialog, its preview operations and the caption of its messages.
template <typename Dialog, typename Preview, typename Settings> struct ViaPatternKind {
    using DialogType = Dialog;
    using PreviewType = Preview;
    using SettingsType = Settings;
    // Used as the caption of every message the command shows.
    QString title;
    // The preview and the settings are references to canvas members: the preview has to be the one
    // the canvas holds, and the accepted settings are kept there for the next dialog of this kind.
    Preview &preview;
    Settings &settings;
    // These operations differ by kind; everything else in runViaPatternCommand is shared. Each
    // returns false on failure, with the reason in the string.
    bool (*begin)(Preview &, const ProjectImage *, int, const Settings &, QString *);
    bool (*update)(Preview &, const Settings &, QString *);
    bool (*accept)(Preview &, CADLayerEditor &, QString *);
};

} // namespace

// Runs one array command from the check of the source VIA to the report. It returns true only when
// the array was added; every other way out after the dialog resets the preview and repaints, so no
// preview VIAs stay on the canvas.
template <typename Kind> bool CADCanvas::runViaPatternCommand(Kind kind) {
    const ProjectImage *layer = activeLayer();
    CADLayerEditor &editor = boundEditor();
    // The index is checked against the layer's VIA list as well, since begin receives it as the
    // source VIA.
    if (!layer || !editor.isEditableLayerActive() || selectedObjectKind() != ObjectKind::Via ||
        selectedObjectIndex() < 0 || selectedObjectIndex() >= layer->vias().size()) {
        prompts().information(this, kind.title, kNoSourceVia);
        return false;
    }
    // Half-finished editor operations end before the preview is built from the layer.
    editor.cancelPendingOperations();
    QString error;
    if (!kind.begin(kind.preview, layer, selectedObjectIndex(), kind.settings, &error)) {
        prompts().warning(this, kind.title, Localization::interfaceText(error));
        return false;
    }

    using Settings = typename Kind::SettingsType;
    using Preview = typename Kind::PreviewType;
    typename Kind::DialogType dialog(kind.settings, this);
    Preview &preview = kind.preview;
    auto update = kind.update;
    // Passes the text from the update back to the dialog. The local update hides the widget's
    // method, which is why the repaint is written this->update().
    dialog.setPreviewCallback([this, &preview, update](const Settings &settings) {
        QString text;
        update(preview, settings, &text);
        this->update();
        return text;
    });
    // Run once by hand after the callback is set, so that the starting settings have a preview
    // before the first change.
    dialog.updatePreview();
    if (runDialog(dialog) != QDialog::Accepted) {
        PatternTools::resetViaPatternPreview(preview);
        this->update();
        return false;
    }

    // Stored before accept, so the values survive even when adding the array fails.
    kind.settings = dialog.settings();
    // Both counts are taken before accept. With 12 VIAs on the layer and 5 in the preview, the new
    // ones are reported as indexes 12 to 16.
    const int before = int(activeLayer()->vias().size());
    const int added = int(PatternTools::viaPatternPreviewVias(preview).size());
    if (!kind.accept(preview, boundEditor(), &error)) {
        PatternTools::resetViaPatternPreview(preview);
        prompts().warning(this, kind.title, Localization::interfaceText(error));
        this->update();
        return false;
    }
    reportPlacedVias(before, added);
    return true;
}

void CADCanvas::reportPlacedVias(int firstIndex, int count) {
    PerfTrace trace("cad.via.pattern.report", 0.0);
    const ScopedValue reporting(m_reportCause, EditCause::ViaPlacement);
    if (m_masterViaCallback) {
        // The handler may replace the project's layer list: the layer is looked up again for every VIA.
        for (int i = 0; i < count; ++i)
            m_masterViaCallback(activeLayer(), firstIndex + i);
    }
    // Selects the last VIA of the array, index 16 in a run of 5 that starts at 12, and only after
    // every callback has run. The edit is reported after that.
    selectListObject(ObjectKind::Via, firstIndex + count - 1);
    notifySelectionChanged();
    notifyLayerModified();
    notifyChanged();
    update();
}

bool CADCanvas::startLinearViaPattern() {
    using namespace PatternTools;
    return runViaPatternCommand(
        ViaPatternKind<LinearViaPatternDialog, LinearViaPatternPreview, LinearViaPatternSettings>{
            QStringLiteral("Линейный массив VIA"), m_linearPatternPreview, m_linearPatternSettings,
            beginLinearViaPatternPreview, updateLinearViaPatternPreview, acceptLinearViaPatternPreview});
}

bool CADCanvas::startRectangularViaPattern() {
    using namespace PatternTools;
    // The typed pointer picks the form of acceptViaPatternPreview that takes a rectangular
    // preview.
    bool (*accept)(RectangularViaPatternPreview &, CADLayerEditor &, QString *) = acceptViaPatternPreview;
    return runViaPatternCommand(
        ViaPatternKind<RectangularViaPatternDialog, RectangularViaPatternPreview, RectangularViaPatternSettings>{
            QStringLiteral("Прямоугольный массив VIA"), m_rectangularPatternPreview, m_rectangularPatternSettings,
            beginRectangularViaPatternPreview, updateRectangularViaPatternPreview, accept});
}

bool CADCanvas::startCircularViaPattern() {
    using namespace PatternTools;
    // The same name again, picked here for the circular preview.
    bool (*accept)(CircularViaPatternPreview &, CADLayerEditor &, QString *) = acceptViaPatternPreview;
    return runViaPatternCommand(
        ViaPatternKind<CircularViaPatternDialog, CircularViaPatternPreview, CircularViaPatternSettings>{
            QStringLiteral("Круговой массив VIA"), m_circularPatternPreview, m_circularPatternSettings,
            beginCircularViaPatternPreview, updateCircularViaPatternPreview, accept});
}
