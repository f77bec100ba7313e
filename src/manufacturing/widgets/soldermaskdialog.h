#pragma once

#include "cadproject.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QTableWidget;
class QWidget;
class UserPrompts;

// The project's solder-mask settings: opening expansion, minimum mask web and which VIAs get a mask opening,
// chosen in a searchable table of all VIAs. Copper, holes and CAD objects are never changed here.
namespace Gerber {

// One VIA of the table.
struct SolderMaskViaRow {
    QString key;    // what goes into openedViaLinkIds: the trimmed link id, or layer id, U+001F, VIA id
    QString label;  // the link or VIA id, shortened
    QString net;    // "не назначена" without one
    QString layers; // the member layers' names, " → " between them

    bool operator==(const SolderMaskViaRow &) const = default;
};

// The item data role under which the check item of a row carries its key.
constexpr int SolderMaskKeyRole = 0x0100 + 20;

// Every physical VIA once: the links first, then the VIAs of the CAD layers that belong to no listed link; sorted
// by net, then label (locale-aware), then key.
QList<SolderMaskViaRow> fillSolderMaskViaRows(const CADProject &project);

// Texts longer than 18 characters: their first 8, "…", their last 8.
QString shortViaLabel(const QString &text);

// The dialog's reactions.
void updateSelectionCountLabel(QTableWidget *table, QLabel *label);
void setVisibleRowsChecked(QTableWidget *table, QLabel *label, Qt::CheckState state);
void updateViaSelectionEnabled(QComboBox *mode, const QList<QWidget *> &controlled);
void filterSolderMaskViaRows(QTableWidget *table, const QString &text);

// Runs the dialog; true when the user saved settings that differ from the project's (they are then stored in the
// project). A refused record is reported (through `prompts` when given) and nothing is stored.
bool editSolderMaskSettings(CADProject &project, QWidget *parent, UserPrompts *prompts = nullptr);

} // namespace Gerber
