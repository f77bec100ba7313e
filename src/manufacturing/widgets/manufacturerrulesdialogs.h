#pragma once

#include "cadproject.h"
#include "manufacturerrulechecks.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QDoubleSpinBox;
class QFormLayout;
class QTableWidget;
class UserPrompts;

// The manufacturer copper profile of the project and the list of its violations that blocks a Gerber command.
namespace ManufacturingRules {

// A millimetre spin box (0 .. 100, 4 decimals, step 0.01), added to the form as a row with the label.
QDoubleSpinBox *makeMillimeterSpinBox(QWidget *parent, QFormLayout *form, const QString &label, double value);

// Lets the user enter, change or remove the project's profile. True when a profile was saved (also unchanged) or
// removed; false on Cancel. An invalid profile is refused with its message (through `prompts` when given) and the
// dialog stays open.
bool editProfile(CADProject &project, QWidget *parent, UserPrompts *prompts = nullptr);

// The VIA or TRACE violations found by the rule checks; accepting it asks to open the selected object.
class ManufacturerIssueDialog : public QDialog {
public:
    enum class Kind { Via, Trace };

    ManufacturerIssueDialog(const QString &profileName, Kind kind, const QList<Issue> &issues,
                            QWidget *parent = nullptr);
    ~ManufacturerIssueDialog() override;

    // The violation of the table's current row, from the list of that kind; none in a dialog of the other kind.
    std::optional<Issue> selectedViaIssue() const;
    std::optional<Issue> selectedTraceIssue() const;

    QTableWidget *table() const { return m_table; }

private:
    void buildUi(const QString &profileName, const QString &kindText);

    QList<Issue> m_rows;
    QList<Issue> m_viaIssues;
    QList<Issue> m_traceIssues;
    QTableWidget *m_table = nullptr;
};

} // namespace ManufacturingRules
