#pragma once

#include "smdpadtool.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QTextEdit;

// The object dialogs the canvas menus open (least form until the properties work lands). The caller reads the
// results after Accepted.

namespace ObjectAnnotations {

// The function label (editable combo box "annotationFunction") and the comment (plain text "annotationComment")
// of one object.
class Dialog : public QDialog {
public:
    Dialog(const QString &function, const QString &comment, QWidget *parent = nullptr);
    ~Dialog() override;

private:
    QComboBox *m_function = nullptr;
    QTextEdit *m_comment = nullptr;
};

} // namespace ObjectAnnotations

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
