/*
 * Funnels the linear, rectangular and circular pattern calls into one shared template per step, so
 * the three kinds behave alike. The state lives in the caller's preview object: beginning fills
 * it, updating swaps its settings, and accepting resets it and reports failure. The dialog
 * template is defined here too and hands its stored settings to a callback supplied by its owner.
 */
#include "viapatternstandins.h"

#include "objectidentity.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace PatternTools {

namespace {

const QString kNotAvailable = QStringLiteral("VIA arrays are not available yet.");

// A bad index returns before the preview is touched, so whatever it held stays in place. With 3
// VIAs on the layer, indexes 0 to 2 pass, while -1 and 3 are refused.
template <typename Settings>
bool beginPreview(ViaPatternPreviewOf<Settings> &preview, const ProjectImage &layer, int sourceViaIndex,
                  const Settings &settings, QString *error) {
    if (error)
        error->clear();
    if (sourceViaIndex < 0 || sourceViaIndex >= layer.vias().size()) {
        if (error)
            *error = QStringLiteral("Select a source VIA first.");
        return false;
    }
    // The reset has to precede the assignments, which fill in the fresh state.
    resetViaPatternPreview(preview);
    preview.layerId = layer.id();
    preview.sourceViaIndex = sourceViaIndex;
    preview.patternId = makeObjectId(QStringLiteral("pattern"));
    preview.settings = settings;
    return true;
}

// The settings are stored even when no preview is active; only the return value tells the
// difference. A false result comes with a cleared error, so callers get no text to show.
template <typename Settings>
bool updatePreview(ViaPatternPreviewOf<Settings> &preview, const Settings &settings, QString *error) {
    if (error)
        error->clear();
    preview.settings = settings;
    return isViaPatternPreviewActive(preview);
}

// The preview is reset on refusal as well, so a caller has to begin again rather than retry the
// accept.
template <typename Settings> bool refuseAccept(ViaPatternPreviewOf<Settings> &preview, QString *error) {
    resetViaPatternPreview(preview);
    if (error)
        *error = kNotAvailable;
    return false;
}

} // namespace

bool beginLinearViaPatternPreview(LinearViaPatternPreview &preview, const ProjectImage &layer, int sourceViaIndex,
                                  const LinearViaPatternSettings &settings, QString *error) {
    return beginPreview(preview, layer, sourceViaIndex, settings, error);
}

bool beginRectangularViaPatternPreview(RectangularViaPatternPreview &preview, const ProjectImage &layer,
                                       int sourceViaIndex, const RectangularViaPatternSettings &settings,
                                       QString *error) {
    return beginPreview(preview, layer, sourceViaIndex, settings, error);
}

bool beginCircularViaPatternPreview(CircularViaPatternPreview &preview, const ProjectImage &layer, int sourceViaIndex,
                                    const CircularViaPatternSettings &settings, QString *error) {
    return beginPreview(preview, layer, sourceViaIndex, settings, error);
}

bool updateLinearViaPatternPreview(LinearViaPatternPreview &preview, const LinearViaPatternSettings &settings,
                                   QString *error) {
    return updatePreview(preview, settings, error);
}

bool updateRectangularViaPatternPreview(RectangularViaPatternPreview &preview,
                                        const RectangularViaPatternSettings &settings, QString *error) {
    return updatePreview(preview, settings, error);
}

bool updateCircularViaPatternPreview(CircularViaPatternPreview &preview, const CircularViaPatternSettings &settings,
                                     QString *error) {
    return updatePreview(preview, settings, error);
}

// The editor parameter is unnamed because it is not used on this path.
bool acceptLinearViaPatternPreview(LinearViaPatternPreview &preview, CADLayerEditor &, QString *error) {
    return refuseAccept(preview, error);
}

bool acceptViaPatternPreview(RectangularViaPatternPreview &preview, CADLayerEditor &, QString *error) {
    return refuseAccept(preview, error);
}

bool acceptViaPatternPreview(CircularViaPatternPreview &preview, CADLayerEditor &, QString *error) {
    return refuseAccept(preview, error);
}

template <typename Settings>
ViaPatternDialogOf<Settings>::ViaPatternDialogOf(const Settings &settings, QWidget *parent)
    : QDialog(parent), m_settings(settings) {
    // All three dialog kinds share this object name, so a search by name alone cannot tell them
    // apart.
    setObjectName(QStringLiteral("viaPatternDialog"));
    auto *layout = new QVBoxLayout(this);
    // The label, like the button box below, has the dialog as parent, which deletes it.
    auto *note = new QLabel(kNotAvailable, this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Without a callback the result is an empty string, which callers read as no error.
template <typename Settings> QString ViaPatternDialogOf<Settings>::refreshPreview() {
    return m_previewCallback ? m_previewCallback(m_settings) : QString();
}

// The member bodies are visible only in this source file, so each settings type needs its
// instantiation here; a new kind without one would fail to link.
template class ViaPatternDialogOf<LinearViaPatternSettings>;
template class ViaPatternDialogOf<RectangularViaPatternSettings>;
template class ViaPatternDialogOf<CircularViaPatternSettings>;

} // namespace PatternTools
