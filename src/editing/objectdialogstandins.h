#pragma once

#include "smdpadtool.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

// The object dialogs the canvas menus open (least form until the properties work lands). The caller reads the
// results after Accepted.

// The settings of an SMD pad: shape, width, height, corner radius, rotation and pin number.
class SmdPadToolDialog : public QDialog {
public:
    explicit SmdPadToolDialog(const SmdPadToolSettings &settings, QWidget *parent = nullptr);
    ~SmdPadToolDialog() override;

    // The fields' values, normalised.
    SmdPadToolSettings settings() const;

private:
    QComboBox *m_shape = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QDoubleSpinBox *m_radius = nullptr;
    QDoubleSpinBox *m_rotation = nullptr;
    QLineEdit *m_pinNumber = nullptr;
};
