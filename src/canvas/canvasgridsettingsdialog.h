#pragma once

#include "canvasgridsettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;

// "Canvas and cursor settings": background, grid, snapping, units, step and visibility, and the mouse pointer
// guide with the coordinate readout. Shows the given settings normalised; settings() reads the controls back,
// normalised.
class CanvasGridSettingsDialog : public QDialog {
public:
    CanvasGridSettingsDialog(const CanvasGridSettings &settings, QWidget *parent = nullptr);

    CanvasGridSettings settings() const;

private:
    void updateStepUnit();

    QComboBox *m_background = nullptr;
    QCheckBox *m_visible = nullptr;
    QCheckBox *m_snap = nullptr;
    QComboBox *m_unit = nullptr;
    QDoubleSpinBox *m_step = nullptr;
    QSlider *m_opacitySlider = nullptr;
    QSpinBox *m_opacity = nullptr;
    QComboBox *m_guide = nullptr;
    QCheckBox *m_coordinates = nullptr;
};
