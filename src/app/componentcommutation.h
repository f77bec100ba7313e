#pragma once

#include "componentrecords.h"

#include <QDialog>
#include <QString>

struct MainWindowContext;
class QComboBox;
class QLabel;
class QTableWidget;

// The electrical annotations of a placed footprint: the net name confirmed per pin and the commutation role that lets
// the net view continue through a two-pin resistor. GUI thread only.

// "componentElectricalAssignmentDialog": one row per footprint pad with the pin, an editable net name and the net
// the connections give it now, and the commutation role. It works on a copy of the component; applying writes the
// role and names into the project through the electrical setter and closes the dialog only when they were accepted.
class ComponentCommutationDialog : public QDialog {
public:
    ComponentCommutationDialog(MainWindowContext &context, const ComponentLibrary::ComponentInstance &component,
                               QWidget *parent = nullptr);

    // OK: the pin map and role go to the project; a refusal shows its reason and keeps the dialog open.
    void applyComponentCommutation();

    QComboBox *roleCombo() const { return m_role; }
    QTableWidget *pinTable() const { return m_pins; }
    QLabel *errorLabel() const { return m_error; }
    QComboBox *pinNetCombo(int row) const;

private:
    MainWindowContext &m_context;
    ComponentLibrary::ComponentInstance m_component;
    QComboBox *m_role = nullptr;
    QTableWidget *m_pins = nullptr;
    QLabel *m_error = nullptr;
};

// The canvas's component assignment callback: with `open` the dialog for the component (not on a locked layer);
// without, the net of one pin (the resistor display switched on first).
void showComponentElectricalAssignment(MainWindowContext &context, const QString &componentId,
                                       const QString &footprintPadId, bool open);

// "Назначить выбранный футпринт резистором (DC)" (true) and "Снять назначение резистора" (false), for the component
// selected on the clean PCB view when that tab is shown, else for the selected pin's component.
void toggleFootprintResistorAssignment(MainWindowContext &context, bool assign);
