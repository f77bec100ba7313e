#pragma once

#include "precisefit.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

// The modal dialog of the precise fit of a layer: an angle about one of five fixed points (rotation mode) or a
// scale and a pixel shift (canvas fit mode). Every change of a value runs the preview the owner hands in, which
// applies the values to the project and answers the canvas check; the check's verdict enables "Принять".
class PreciseFitDialog : public QDialog {
    Q_OBJECT

public:
    enum Mode { RotationMode, CanvasFitMode };

    struct Setup {
        Mode mode = RotationMode;
        bool referenceMode = false;
        QString referenceName; // display names, shown as written
        QString fittedName;
        PreciseFitValues initial;
        double shiftStep = 1.0;
    };
    using PreviewFunction = std::function<PreciseFitPreview(const PreciseFitValues &)>;

    PreciseFitDialog(const Setup &setup, PreviewFunction preview, QWidget *parent = nullptr);
    ~PreciseFitDialog() override;

    PreciseFitValues values() const;
    // The pixel step of the shift arrows (the step handed in when the mode has no arrows).
    double shiftStep() const;
    // The name of the chosen pivot point in the current language.
    QString pivotText() const;

    // Runs the preview with the current values and shows its verdict.
    void updatePreciseFitPreview();
    // Puts the values of the mode back to their neutral values with a single preview.
    void resetPreciseFitControls();

private:
    QDoubleSpinBox *makeSpinBox(const QString &objectName, double minimum, double maximum, int decimals, double step,
                                const QString &suffix, double value);
    void connectPreviewSpinBox(QDoubleSpinBox *box);
    QToolButton *makePivotButton(const QString &text, const QString &toolTip, int id, int row, int column);
    QToolButton *makeShiftArrowButton(const QString &text, const QString &toolTip, int row, int column, int dx, int dy);
    QWidget *buildPivotGroup();
    QWidget *buildShiftGroup();
    QLayout *buildAngleStepRow();
    void choosePivot(int id);

    Mode m_mode = RotationMode;
    PreviewFunction m_preview;
    int m_pivotAnchor = 2;
    double m_initialShiftStep = 1.0;

    QDoubleSpinBox *m_angle = nullptr;
    QDoubleSpinBox *m_scale = nullptr;
    QDoubleSpinBox *m_x = nullptr;
    QDoubleSpinBox *m_y = nullptr;
    QDoubleSpinBox *m_step = nullptr;
    QButtonGroup *m_pivotButtons = nullptr;
    QGridLayout *m_pivotGrid = nullptr;
    QGridLayout *m_arrowGrid = nullptr;
    QLabel *m_pivotLabel = nullptr;
    QLabel *m_angleLabel = nullptr;
    QLabel *m_checkLabel = nullptr;
    QPushButton *m_acceptButton = nullptr;
};

// The status line of an accepted fit, in the current language.
QString preciseFitAcceptedMessage(const PreciseFitValues &values, const QString &pivotText);
