#pragma once

#include "viaalignmentevaluation.h"

#include <QDialog>
#include <QList>

class ProjectImage;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

// Chooses a reference and a target CAD layer and exactly the required number of their stored VIA pairs for the
// alignment of one drawing onto the other. Computes and changes nothing in the project; it keeps pointers into
// the project's layer list, which must not change while the (modal) dialog is open.
class ViaAlignmentDialog : public QDialog {
    Q_OBJECT

public:
    ViaAlignmentDialog(const QList<ProjectImage *> &layers, const ProjectImage *preferred, QWidget *parent = nullptr);
    ~ViaAlignmentDialog() override;

    ProjectImage *referenceLayer() const;
    ProjectImage *targetLayer() const;
    // The pairs whose row is checked, in table order, rows hidden by the search included.
    QList<ViaPair> selectedPairs() const;

private:
    ProjectImage *layerOfCombo(const QComboBox *combo) const;
    void fillTargetCombo();
    void rebuildPairTable();
    void applyRequiredCount();
    void updateStatus();
    void filterRows();
    int checkedRowCount() const;

    QList<ProjectImage *> m_layers;
    QList<ViaPair> m_pairs;
    int m_ambiguousCount = 0;

    QComboBox *m_referenceCombo = nullptr;
    QComboBox *m_targetCombo = nullptr;
    QSpinBox *m_requiredSpin = nullptr;
    QTableWidget *m_table = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_searchCount = nullptr;
    QLabel *m_viaCounts = nullptr;
    QLabel *m_progress = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
