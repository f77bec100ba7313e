#pragma once

#include "componentrecords.h"
#include "passageclearance.h"
#include "projectimage.h"
#include "vialink.h"

#include <QDialog>
#include <QList>
#include <QString>

class QDialogButtonBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace ViaStack {

// Edits the recipe of one through VIA: the finished hole of all layers, the passage clearance, the confirmed net
// and, per copper layer, contact, passage or an isolated pad with its copper. Every edit is checked 120 ms after
// it by a dry run of the stack edit and the passage check; "Применить" stays disabled until the edit would be
// accepted. The dialog reads the lists it is given while it lives and changes nothing.
class EditorDialog : public QDialog {
public:
    EditorDialog(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links, const QString &layerId,
                 const QString &viaId, const QList<ComponentLibrary::ComponentInstance> *instances,
                 QWidget *parent = nullptr);
    ~EditorDialog() override;

    // Millimetres.
    double drillDiameter() const;
    ThroughViaStack editedStack() const;
    // Recomputes the rings and the status, and enables "Применить" only for an accepted edit.
    void validate();

    static constexpr int kValidationDelayMilliseconds = 120;

private:
    void scheduleValidation();
    void onAccepted();

    const QList<ProjectImage> &m_layers;
    const QList<ViaLinking::Link> &m_links;
    QString m_layerId;
    QString m_viaId;
    ThroughViaStack m_stack;
    QList<CopperShape> m_innerCopper;
    QLineEdit *m_net = nullptr;
    QDoubleSpinBox *m_drill = nullptr;
    QDoubleSpinBox *m_clearance = nullptr;
    QList<QComboBox *> m_modes;
    QList<QDoubleSpinBox *> m_coppers;
    QList<QLabel *> m_rings;
    QLabel *m_status = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_apply = nullptr;
    QTimer *m_validationTimer = nullptr;
};

} // namespace ViaStack
