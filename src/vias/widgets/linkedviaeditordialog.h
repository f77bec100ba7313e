#pragma once

#include "projectimage.h"

#include <QDialog>
#include <QList>

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace ViaEditing {

// Edits one VIA that is not a through VIA: the outer copper of its own layer and the finished hole shared by
// every VIA of its link. The ring box sets the copper from the hole. Each committed change is checked by a dry
// run; "Применить" is enabled only for an edit the layer editor would accept. Nothing is changed here.
class EditorDialog : public QDialog {
public:
    EditorDialog(const ProjectImage *layer, int viaIndex, const QList<ProjectImage> *layers, QWidget *parent = nullptr);
    ~EditorDialog() override;

    // Millimetres.
    double outerCopperDiameter() const;
    double finishedHoleDiameter() const;

    void validate();
    void updateRing();
    void applyRing();

private:
    void onAccepted();

    const ProjectImage *m_layer = nullptr;
    int m_viaIndex = -1;
    const QList<ProjectImage> *m_layers = nullptr;
    QDoubleSpinBox *m_copper = nullptr;
    QDoubleSpinBox *m_hole = nullptr;
    QDoubleSpinBox *m_ring = nullptr;
    QLabel *m_status = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace ViaEditing
