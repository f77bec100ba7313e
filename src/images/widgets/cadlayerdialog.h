#pragma once

#include "layerstack.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;

// Asks for the role and name of a new CAD layer over a Crop: the Crop's name, the stack entry (opening on the
// copper entry of the Crop's slot) and the name, which follows the entry while the user keeps the proposed form
// "CAD — <entry>" and stays as typed otherwise.
class CadLayerDialog : public QDialog {
    Q_OBJECT

public:
    CadLayerDialog(const QString &cropName, const QString &cropSlot, QWidget *parent = nullptr);

    const QList<LayerStackEntry> &stack() const { return m_stack; }
    int entryIndex() const;
    LayerStackEntry entry() const;
    // The name as typed, trimmed.
    QString layerName() const;

    QLabel *cropLabel() const { return m_crop; }
    QComboBox *entryBox() const { return m_entries; }
    QLineEdit *nameEdit() const { return m_name; }

private:
    void followEntry(int index);

    QList<LayerStackEntry> m_stack;
    QLabel *m_crop = nullptr;
    QComboBox *m_entries = nullptr;
    QLineEdit *m_name = nullptr;
};
