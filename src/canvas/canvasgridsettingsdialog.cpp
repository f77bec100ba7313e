/*
 * Builds a settings form from a normalised copy of the given canvas settings and turns the
 * controls back into a settings value when settings() is asked for. The dialog itself applies
 * nothing: OK and Cancel only end it with a result. The combo boxes carry the stored mode numbers
 * as item data, so the number and not the label is what travels in and out. The opacity slider and
 * spin box mirror each other, and the chosen unit drives the look of the step field through
 * updateStepUnit().
 */
#include "canvasgridsettingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// findData() gives -1 for a value that no entry carries; the first entry is then selected, since
// an index of -1 would leave the combo box blank.
void selectData(QComboBox *combo, int value) {
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

CanvasGridSettingsDialog::CanvasGridSettingsDialog(const CanvasGridSettings &given, QWidget *parent) : QDialog(parent) {
    // The controls are filled from this normalised copy, so the caller's object stays untouched.
    const CanvasGridSettings settings = normalizeCanvasGridSettings(given);
    setObjectName(QStringLiteral("canvasGridSettingsDialog"));
    setWindowTitle(QStringLiteral("Canvas and cursor settings"));
    setMinimumWidth(430);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    m_background = new QComboBox(this);
    m_background->setObjectName(QStringLiteral("canvasBackgroundMode"));
    // The numbers are the values settings() stores in backgroundMode. Entries may be reordered or
    // renamed, but each must keep its number, and the first one doubles as the fallback of
    // selectData().
    m_background->addItem(QStringLiteral("Circuit image"), 0);
    m_background->addItem(QStringLiteral("Black"), 1);
    m_background->addItem(QStringLiteral("Gray"), 2);
    selectData(m_background, settings.backgroundMode);
    form->addRow(QStringLiteral("Background:"), m_background);

    m_visible = new QCheckBox(QStringLiteral("Show grid"), this);
    m_visible->setObjectName(QStringLiteral("canvasGridVisible"));
    m_visible->setChecked(settings.visible);
    form->addRow(m_visible);

    m_snap = new QCheckBox(QStringLiteral("Snap drawing to grid"), this);
    m_snap->setObjectName(QStringLiteral("canvasSnapToGrid"));
    m_snap->setChecked(settings.snapDrawing);
    form->addRow(m_snap);

    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("canvasGridUnit"));
    m_unit->addItem(QStringLiteral("Millimeters (mm)"), 0);
    m_unit->addItem(QStringLiteral("Pixels (px)"), 1);
    // Chooses by position, not by data: index and data are equal here, and a unit other than 1
    // shows as millimetres. An entry inserted before these two would break that match.
    m_unit->setCurrentIndex(settings.unit == 1 ? 1 : 0);
    form->addRow(QStringLiteral("Units:"), m_unit);

    m_step = new QDoubleSpinBox(this);
    m_step->setObjectName(QStringLiteral("canvasGridStep"));
    // Range and decimals have to be set before the value. A QDoubleSpinBox starts with two
    // decimals and a maximum of 99.99, so a spacing of 0.127 would be rounded to 0.13 and one of
    // 250 cut to 99.99.
    m_step->setRange(0.001, 100000.0);
    m_step->setDecimals(3);
    m_step->setValue(settings.spacing);
    form->addRow(QStringLiteral("Grid step:"), m_step);

    auto *visibility = new QWidget(this);
    auto *visibilityLayout = new QHBoxLayout(visibility);
    // Without the zero margins the nested layout would add its own and push this row out of line
    // with the others.
    visibilityLayout->setContentsMargins(0, 0, 0, 0);
    m_opacitySlider = new QSlider(Qt::Horizontal, visibility);
    m_opacitySlider->setObjectName(QStringLiteral("canvasGridOpacitySlider"));
    m_opacitySlider->setRange(0, 100);
    m_opacitySlider->setValue(settings.opacityPercent);
    m_opacity = new QSpinBox(visibility);
    m_opacity->setObjectName(QStringLiteral("canvasGridOpacity"));
    m_opacity->setRange(0, 100);
    m_opacity->setSuffix(QStringLiteral(" %"));
    m_opacity->setValue(settings.opacityPercent);
    // The stretch of 1 against 0 gives spare width to the slider, while the spin box keeps its
    // natural size.
    visibilityLayout->addWidget(m_opacitySlider, 1);
    visibilityLayout->addWidget(m_opacity, 0);
    // The two-way link ends by itself because valueChanged is emitted only on a real change:
    // moving the slider to 40 sets the spin box to 40, which sets the slider to 40 again, and that
    // is silent. Both ranges must stay equal, or the narrower control would clamp the value and
    // push it back to the other.
    connect(m_opacitySlider, &QSlider::valueChanged, m_opacity, &QSpinBox::setValue);
    connect(m_opacity, &QSpinBox::valueChanged, m_opacitySlider, &QSlider::setValue);
    form->addRow(QStringLiteral("Visibility:"), visibility);

    auto *mouse = new QGroupBox(QStringLiteral("Mouse coordinates"), this);
    mouse->setObjectName(QStringLiteral("canvasMouseNavigationGroup"));
    auto *mouseForm = new QFormLayout(mouse);
    m_guide = new QComboBox(mouse);
    m_guide->setObjectName(QStringLiteral("canvasMouseGuideMode"));
    m_guide->addItem(QStringLiteral("Cursor only"), 0);
    m_guide->addItem(QStringLiteral("Point"), 1);
    m_guide->addItem(QStringLiteral("Four rays"), 2);
    // As with the background, the item data is the stored guideMode, and an unlisted mode falls
    // back to "Cursor only".
    selectData(m_guide, settings.guideMode);
    mouseForm->addRow(QStringLiteral("Pointer:"), m_guide);
    m_coordinates = new QCheckBox(QStringLiteral("Show X/Y coordinates"), mouse);
    m_coordinates->setObjectName(QStringLiteral("canvasMouseCoordinatesVisible"));
    m_coordinates->setChecked(settings.showCoordinates);
    mouseForm->addRow(m_coordinates);
    layout->addWidget(mouse);

    auto *note = new QLabel(QStringLiteral("Millimeter spacing uses the active layer calibration. Pixel spacing is "
                                           "available before calibration."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected after the initial unit was selected, so that selection did not reach the slot; the
    // direct call below sets the suffix and step for the first display. Both need m_step to exist
    // already.
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] { updateStepUnit(); });
    updateStepUnit();
}

void CanvasGridSettingsDialog::updateStepUnit() {
    const bool pixels = m_unit->currentData().toInt() == 1;
    m_step->setSuffix(pixels ? QStringLiteral(" px") : QStringLiteral(" mm"));
    m_step->setSingleStep(pixels ? 1.0 : 0.1);
}

// Opacity is taken from the spin box alone, as the slider holds the same number. A new setting
// needs a line here as well as a control in the constructor, or the result carries its default.
CanvasGridSettings CanvasGridSettingsDialog::settings() const {
    CanvasGridSettings result;
    result.visible = m_visible->isChecked();
    result.snapDrawing = m_snap->isChecked();
    result.unit = m_unit->currentData().toInt();
    result.spacing = m_step->value();
    result.opacityPercent = m_opacity->value();
    result.guideMode = m_guide->currentData().toInt();
    result.showCoordinates = m_coordinates->isChecked();
    result.backgroundMode = m_background->currentData().toInt();
    return normalizeCanvasGridSettings(result);
}
