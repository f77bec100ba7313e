#pragma once

#include "smdpadtool.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

// The settings of the SMD pad tool, or of one placed pad: shape ("smdPadShape"), width ("smdPadWidth"), height
// ("smdPadHeight"), corner radius ("smdPadCornerRadius"), rotation ("smdPadRotation") and pin number
// ("smdPadPinNumber"). The fields follow the shape: a round pad has no height of its own, only a rounded
// rectangle has a corner radius, and the radius never exceeds half the smaller side. The caller reads settings
// after Accepted.
class SmdPadToolDialog : public QDialog {
public:
    explicit SmdPadToolDialog(const SmdPadToolSettings &settings, QWidget *parent = nullptr);
    ~SmdPadToolDialog() override;

    // The fields' values, normalised.
    SmdPadToolSettings settings() const;

private:
    int currentShape() const;
    void applyShapeRules();
    void followWidth();
    void updateCornerRadiusMaximum();

    QComboBox *m_shape = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QDoubleSpinBox *m_cornerRadius = nullptr;
    QDoubleSpinBox *m_rotation = nullptr;
    QLineEdit *m_pinNumber = nullptr;
};
