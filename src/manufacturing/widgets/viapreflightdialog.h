#pragma once

#include "viapreflight.h"

#include <QDialog>
#include <QList>

#include <optional>

class QPushButton;
class QTableWidget;

namespace Gerber {

// The rows of a VIA preflight (or of drill overlaps) that need a look: continue with Gerber output when nothing is
// red, open the selected object to fix it, or cancel. It never changes the project; the caller reads the chosen
// action and row after the modal run.
class ViaManufacturingPreflightDialog : public QDialog {
public:
    enum Action : int {
        NoAction = 0,
        ContinueAction = 1,
        OpenAction = 2,
    };

    ViaManufacturingPreflightDialog(const ViaPreflightResult &result, QWidget *parent = nullptr);
    ~ViaManufacturingPreflightDialog() override;

    int chosenAction() const { return m_action; }
    // The row of the table's current row, when it lies within the listed rows.
    std::optional<ManufacturingCheckRecord> selectedRecord() const;

    QTableWidget *table() const { return m_table; }
    QPushButton *openButton() const { return m_openButton; }
    QPushButton *continueButton() const { return m_continueButton; }

private:
    void openSelected();

    QList<ManufacturingCheckRecord> m_rows; // status other than 0, in the result's order
    QTableWidget *m_table = nullptr;
    QPushButton *m_openButton = nullptr;
    QPushButton *m_continueButton = nullptr;
    int m_action = NoAction;
};

} // namespace Gerber
