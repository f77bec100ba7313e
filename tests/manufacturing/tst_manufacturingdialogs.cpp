// The dialogs of the manufacturing output: the VIA preflight review (what it lists, which buttons it allows, what it
// answers), the solder-mask settings (the VIA rows and their keys, search, visible-row selection, what is saved) and
// the manufacturer rules (the profile form and its refusals, the violation list).

#include "cadproject.h"
#include "manufacturerrulesdialogs.h"
#include "manufacturingprogress.h"
#include "packagefixtures.h"
#include "scripteduserprompts.h"
#include "soldermaskdialog.h"
#include "viapreflightdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>

#include <functional>
#include <limits>
#include <stdexcept>

using namespace Gerber;

namespace {

// Joins layer id and VIA id in the key expected for an unlinked VIA, such as "top" + U+001F +
// "gnd_stitch". A linked VIA is keyed by its link id alone.
constexpr QChar kUnitSeparator(0x001F);

// Runs `act` on the next modal dialog as soon as it is shown.
void onModal(const std::function<void(QDialog *)> &act) {
    // Must be armed before the call that opens the dialog, since that call blocks in its own event
    // loop. The timer keeps polling from within that loop until a modal dialog turns up, so each
    // call here needs a following call that opens one.
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, act] {
        // Null until a modal widget is up, and also when that widget is not a QDialog; both cases
        // just wait for the next tick.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before `act` runs, so that a nested event loop started by `act` cannot enter
        // this lambda a second time. The timer is deleted later because its own signal is still
        // being delivered.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// Matches the whole caption, any mnemonic ampersand included, and returns the first hit. Callers
// use the result without a null check, so the text passed has to be exactly the button's.
QPushButton *buttonWithText(QWidget *parent, const QString &text) {
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

ManufacturingCheckRecord row(int status, const QString &objectId, double distance,
                             const QString &layerName = QStringLiteral("Bottom")) {
    ManufacturingCheckRecord record;
    // The tests use 0 for an exact match, 1 for a record to be checked by hand and 2 for an error
    // that blocks continuing.
    record.status = status;
    record.objectId = objectId;
    record.layerId = QStringLiteral("bottom");
    record.layerName = layerName;
    record.masterLayerName = QStringLiteral("Top");
    record.linkId = QStringLiteral("L-") + objectId;
    record.distanceMillimeters = distance;
    // The offset lies along x alone, so its length agrees with the distance set above.
    record.deltaMillimeters = QPointF(distance, 0.0);
    record.message = QStringLiteral("Центр VIA требует ручной проверки относительно MASTER.");
    return record;
}

// Every VIA made here has the same position and size; tests tell them apart by id, layer and link.
// An empty `link` leaves the VIA unlinked.
CADVia via(const QString &id, const QString &link = QString()) {
    CADVia result = fixtures::via(id, QPointF(10, 10), 5, link);
    result.drill_diameter_mm = 0.3;
    return result;
}

// Three CAD layers; one link across all three with a confirmed net, two unlinked VIAs.
CADProject maskProject() {
    CADProject project;
    ProjectImage top = fixtures::copperLayer(QStringLiteral("top"), QStringLiteral("TOP"), 0.1, QStringLiteral("g"));
    top.setName(QStringLiteral("Top copper"));
    ProjectImage inner =
        fixtures::copperLayer(QStringLiteral("inner"), QStringLiteral("INNER"), 0.1, QStringLiteral("g"));
    // A blank name makes the row builder fall back to the layer id: solderMaskRows() expects
    // "inner" in the layer chain.
    inner.setName(QStringLiteral("  "));
    ProjectImage bottom =
        fixtures::copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"), 0.1, QStringLiteral("g"));
    bottom.setName(QStringLiteral("Bottom copper"));
    // The blanks around the link id are deliberate and match `link.id` below. The expected key is
    // the trimmed "L1", so the trimming is tested as well.
    top.setVias({via(QStringLiteral("vt"), QStringLiteral(" L1 ")), via(QStringLiteral("gnd_stitch"))});
    inner.setVias({via(QStringLiteral("vi"), QStringLiteral(" L1 "))});
    // The unlinked id has 36 characters, well over the 18 that a label shows whole, so its label
    // is shortened while its key is not.
    bottom.setVias({via(QStringLiteral("vb"), QStringLiteral(" L1 ")),
                    via(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"))});
    project.layers() = {top, inner, bottom};
    ViaLinking::Link link;
    link.id = QStringLiteral(" L1 ");
    link.synchronization_group_id = QStringLiteral("g");
    link.master_layer_id = QStringLiteral("top");
    link.master_via_id = QStringLiteral("vt");
    // The members have to name the same layer and VIA ids as set above; they are what folds three
    // VIAs into one row.
    link.members = {{QStringLiteral("top"), QStringLiteral("vt")},
                    {QStringLiteral("inner"), QStringLiteral("vi")},
                    {QStringLiteral("bottom"), QStringLiteral("vb")}};
    ThroughViaStack stack;
    // Padded like the link id; the row is expected to show the net as "GND".
    stack.confirmed_net = QStringLiteral(" GND ");
    link.through_stack = stack;
    project.setViaLinks({link});
    return project;
}

// Reads the check state from column 0, so every row needs an item there. Rows hidden by the search
// are counted too.
int checkedRows(const QTableWidget *table) {
    int checked = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        checked += table->item(r, 0)->checkState() == Qt::Checked ? 1 : 0;
    return checked;
}

} // namespace

// Qt Test runs the private slots as test cases, and calls shortViaLabels_data() to supply the rows
// for shortViaLabels(). The preflight and violation dialogs are built directly and never shown, so
// their buttons are clicked in place. The settings and profile dialogs are opened by blocking
// functions, so onModal() has to be armed beforehand to drive them from inside.
class TestManufacturingDialogs : public QObject {
    Q_OBJECT

private slots:
    void preflightDialogWithOnlyInternalErrors();
    void preflightDialogContinueAndOpen();
    void preflightDialogShowsNamesAsWritten();
    void solderMaskRows();
    void shortViaLabels_data();
    void shortViaLabels();
    void solderMaskDialogSelection();
    void solderMaskDialogSavesOnlyChanges();
    void profileDialogRefusesUntilValid();
    void profileDialogRemovesProfile();
    void issueDialogAnswersTheChosenViolation();
    void taskFailureGivesTheExceptionsOwnReason();
    void taskOnCopyKeepsLaterEditsOut();
};

// An internal error must block the output even when every record is exact, and the dialog must
// then still explain itself with an empty table.
void TestManufacturingDialogs::preflightDialogWithOnlyInternalErrors() {
    ViaPreflightResult result;
    result.linkCount = 2;
    result.records = {row(0, QStringLiteral("v1"), 0.01), row(0, QStringLiteral("v2"), 0.0)};
    result.internalErrors = {QStringLiteral("Cannot resolve MASTER geometry for synchronized VIA link 'L9'.")};
    ViaManufacturingPreflightDialog dialog(result);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Проверка VIA перед Gerber"));
    QCOMPARE(dialog.table()->objectName(), QStringLiteral("viaManufacturingPreflightTable"));
    // Both records have status 0, and exact matches are not listed; with no row there is nothing
    // to open either.
    QCOMPARE(dialog.table()->rowCount(), 0);
    QCOMPARE(dialog.table()->columnCount(), 9);
    QVERIFY(!dialog.openButton()->isEnabled());
    // No record has status 2 here, so it is the internal error alone that keeps this button off.
    QVERIFY(!dialog.continueButton()->isEnabled());
    QCOMPARE(dialog.continueButton()->toolTip(), QStringLiteral("Сначала исправьте все красные ошибки."));
    auto *errors = dialog.findChild<QLabel *>(QStringLiteral("viaManufacturingPreflightErrors"));
    QVERIFY(errors);
    QVERIFY(errors->text().contains(QStringLiteral("'L9'")));
    QCOMPARE(errors->styleSheet(), QStringLiteral("color: #ff7777;"));
    // The summary counts every record, the exact ones included.
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
        return label->text() ==
               QStringLiteral("Связей VIA: 2; записей проверки: 2.  Точно: 2, проверить: 0, ошибки: 0.");
    }));
    QVERIFY(!dialog.selectedRecord());
}

// Records to be checked by hand leave the way on open, while one error closes it. Both buttons end
// with Accepted, so the caller has to read chosenAction() to tell them apart.
void TestManufacturingDialogs::preflightDialogContinueAndOpen() {
    ViaPreflightResult result;
    result.linkCount = 3;
    result.records = {row(1, QStringLiteral("v1"), 0.04), row(0, QStringLiteral("v2"), 0.0),
                      row(1, QStringLiteral("v3"), 0.03)};
    {
        ViaManufacturingPreflightDialog dialog(result);
        // Of three records, v2 is exact and skipped, so v3, at index 2 in the list, lands in table
        // row 1.
        QCOMPARE(dialog.table()->rowCount(), 2);
        QCOMPARE(dialog.table()->item(1, 6)->text(), QStringLiteral("v3"));
        QCOMPARE(dialog.table()->item(0, 1)->text(), QStringLiteral("0.040000"));
        QCOMPARE(dialog.table()->item(0, 0)->background().color(), QColor(105, 82, 20));
        // The first listed row is current from the start, without any click.
        QCOMPARE(dialog.selectedRecord()->objectId, QStringLiteral("v1"));
        QVERIFY(dialog.continueButton()->isEnabled());
        dialog.continueButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenAction(), int(ViaManufacturingPreflightDialog::ContinueAction));
    }
    {
        // The new record has index 3 in the list but table row 2, again because v2 is not listed.
        result.records.append(row(2, QStringLiteral("v4"), 0.2));
        ViaManufacturingPreflightDialog dialog(result);
        QVERIFY(!dialog.continueButton()->isEnabled());
        QCOMPARE(dialog.table()->item(2, 0)->background().color(), QColor(120, 35, 35));
        QCOMPARE(dialog.table()->item(2, 0)->text(), QStringLiteral("Error"));
        // Without a current row nothing is opened and the dialog stays.
        dialog.table()->setCurrentCell(-1, -1);
        dialog.openButton()->click();
        // The result 0 is also the value of Rejected, so the action is checked too, to show that
        // the click did nothing.
        QCOMPARE(dialog.chosenAction(), int(ViaManufacturingPreflightDialog::NoAction));
        QCOMPARE(dialog.result(), 0);
        // Emitting the signal by hand does not move the current cell as a real double click would,
        // so it is set first.
        dialog.table()->setCurrentCell(2, 3);
        emit dialog.table()->cellDoubleClicked(2, 3);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenAction(), int(ViaManufacturingPreflightDialog::OpenAction));
        // Shows that a table row is mapped back to its own record: row 2 must give index 3, not
        // index 2, which is v3.
        QCOMPARE(dialog.selectedRecord(), std::optional<ManufacturingCheckRecord>(result.records.at(3)));
    }
}

// Ids and layer names come from the design data and may look like markup; they must appear letter
// for letter.
void TestManufacturingDialogs::preflightDialogShowsNamesAsWritten() {
    ViaPreflightResult result;
    result.records = {row(2, QStringLiteral("<i>v</i>"), 0.1, QStringLiteral("<b>x</b>"))};
    ViaManufacturingPreflightDialog dialog(result);
    const QTableWidgetItem *layer = dialog.table()->item(0, 5);
    QCOMPARE(layer->text(), QStringLiteral("<b>x</b>"));
    // A tool tip would take the name for markup: it is handed over converted.
    QCOMPARE(layer->toolTip(), Qt::convertFromPlainText(QStringLiteral("<b>x</b>"), Qt::WhiteSpaceNormal));
    // The message contains no markup, and its tool tip is expected to equal it unchanged, unlike
    // the layer's converted one.
    QCOMPARE(dialog.table()->item(0, 8)->toolTip(), result.records.first().message);
}

void TestManufacturingDialogs::solderMaskRows() {
    const QList<SolderMaskViaRow> rows = fillSolderMaskViaRows(maskProject());
    // The project holds five VIAs: three are members of one link and share a row, and the two
    // unlinked ones get a row each.
    QCOMPARE(rows.size(), 3);
    // Linked VIAs key on the trimmed link id, as the mask derivation reads it; members do not appear again.
    const SolderMaskViaRow linked = rows.at(0);
    QCOMPARE(linked.key, QStringLiteral("L1"));
    QCOMPARE(linked.net, QStringLiteral("GND"));
    // The middle layer has a blank name, so its id stands in for it.
    QCOMPARE(linked.layers, QStringLiteral("Top copper → inner → Bottom copper"));
    // Unassigned nets sort after "GND"; equal nets by label.
    QCOMPARE(rows.at(1).label, QStringLiteral("abcdefgh…23456789"));
    // The key keeps the full id although the label is cut; two long ids with equal ends would
    // otherwise share a key.
    QCOMPARE(rows.at(1).key,
             QStringLiteral("bottom") + kUnitSeparator + QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
    QCOMPARE(rows.at(1).layers, QStringLiteral("Bottom copper"));
    QCOMPARE(rows.at(2).key, QStringLiteral("top") + kUnitSeparator + QStringLiteral("gnd_stitch"));
    // A VIA without a link has no confirmed net, so the placeholder text is shown in its place.
    QCOMPARE(rows.at(2).net, QStringLiteral("не назначена"));
}

// Covers both sides of the length limit. A cut label is the first 8 characters, an ellipsis and
// the last 8, 17 in all: the 19-character text loses "ijk", while 18 characters stay whole.
void TestManufacturingDialogs::shortViaLabels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::newRow("18 characters whole") << "abcdefghijklmnopqr"
                                         << "abcdefghijklmnopqr";
    QTest::newRow("19 characters cut") << "abcdefghijklmnopqrs"
                                       << "abcdefgh…lmnopqrs";
    QTest::newRow("uuid") << "via_link_0123456789abcdef0123456789ab"
                          << "via_link…456789ab";
}

void TestManufacturingDialogs::shortViaLabels() {
    QFETCH(QString, text);
    QFETCH(QString, label);
    QCOMPARE(shortViaLabel(text), label);
}

void TestManufacturingDialogs::solderMaskDialogSelection() {
    CADProject project = maskProject();
    SolderMaskSettings settings;
    // In this mode the list is enabled as the dialog opens; the other modes make the per-VIA
    // selection irrelevant.
    settings.viaOpeningMode = SolderMaskSettings::OPEN_SELECTED;
    // Held with blanks, the link's key still counts as opened.
    settings.openedViaLinkIds = {QStringLiteral(" L1"),
                                 QStringLiteral("top") + kUnitSeparator + QStringLiteral("gnd_stitch"),
                                 QStringLiteral("deleted_via")};
    // Three keys are stored, but "deleted_via" matches no VIA of the project, so the dialog starts
    // with two of its three rows checked.
    project.setSolderMaskSettings(settings);
    QString countAfterFilter;
    QSet<QString> saved;
    // Runs inside editSolderMaskSettings() below, while this function is blocked there; that is
    // why capturing the locals by reference works.
    onModal([&](QDialog *dialog) {
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("solderMaskViaTable"));
        auto *count = dialog->findChild<QLabel *>(QStringLiteral("maskSelectionCount"));
        auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("maskViaSearch"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Паяльная маска — окна площадок и VIA"));
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(checkedRows(table), 2);
        QCOMPARE(count->text(), QStringLiteral("Selected: 2 of 3"));
        QVERIFY(table->isEnabled());
        // The filter ignores case and looks at more than the label: row 0 is found through its
        // net.
        search->setText(QStringLiteral("gnd"));
        // "GND" (the net of L1) and "gnd_stitch" match; the long id does not.
        QVERIFY(!table->isRowHidden(0) && table->isRowHidden(1) && !table->isRowHidden(2));
        // Unchecks just the visible rows 0 and 2. Those were the two checked ones, so the count
        // falls from 2 to 0, while the total stays 3 although one row is hidden.
        buttonWithText(dialog, QStringLiteral("Снять видимые"))->click();
        // Copied out here because the later steps change the label and the dialog is gone when the
        // value is compared.
        countAfterFilter = count->text();
        search->clear();
        QVERIFY(!table->isRowHidden(1));
        // With the search cleared all three rows are visible, so all three become checked.
        buttonWithText(dialog, QStringLiteral("Выбрать видимые"))->click();
        // Tenting every VIA disables the selection but keeps the rows' state for later.
        auto *mode = dialog->findChild<QComboBox *>(QStringLiteral("maskViaMode"));
        // Index 0 is the mode read back below as TENT_ALL; index 1 is OPEN_ALL, as
        // solderMaskDialogSavesOnlyChanges() shows.
        mode->setCurrentIndex(0);
        QVERIFY(!table->isEnabled() && !search->isEnabled() && !count->isEnabled());
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    QVERIFY(editSolderMaskSettings(project, nullptr));
    QCOMPARE(countAfterFilter, QStringLiteral("Selected: 0 of 3"));
    const SolderMaskSettings stored = project.solderMaskSettings();
    QCOMPARE(stored.viaOpeningMode, SolderMaskSettings::TENT_ALL);
    // The keys of every checked row, hidden or not; the deleted VIA's key is gone.
    saved = stored.openedViaLinkIds;
    // The three are the link, "gnd_stitch" and the long id. The link is written back as "L1",
    // replacing the padded " L1" that was stored before.
    QCOMPARE(saved.size(), 3);
    QVERIFY(saved.contains(QStringLiteral("L1")));
    QVERIFY(!saved.contains(QStringLiteral("deleted_via")));
}

// The return value tells the caller whether the project changed. It is false after saving
// untouched values and after a cancelled change, and true only for the last run, which both
// changes and saves.
void TestManufacturingDialogs::solderMaskDialogSavesOnlyChanges() {
    CADProject project;
    const SolderMaskSettings before = project.solderMaskSettings();
    onModal([](QDialog *dialog) {
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("solderMaskViaTable"));
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("maskSelectionCount"))->text(),
                 QStringLiteral("Selected: 0 of 0"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    QVERIFY(!editSolderMaskSettings(project, nullptr));
    onModal([](QDialog *dialog) {
        // A value is changed before cancelling; otherwise the false result could merely mean that
        // there was nothing to save.
        dialog->findChild<QComboBox *>(QStringLiteral("maskViaMode"))->setCurrentIndex(1);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    QVERIFY(!editSolderMaskSettings(project, nullptr));
    QCOMPARE(project.solderMaskSettings(), before);
    onModal([](QDialog *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("maskViaMode"))->setCurrentIndex(1);
        // The spin box rounds to its number of decimals, so the value chosen has to be one it can
        // hold for the comparison below to succeed.
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("maskExpansion"))->setValue(0.05);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    QVERIFY(editSolderMaskSettings(project, nullptr));
    QCOMPARE(project.solderMaskSettings().viaOpeningMode, SolderMaskSettings::OPEN_ALL);
    QCOMPARE(project.solderMaskSettings().expansionMillimeters, 0.05);
}

void TestManufacturingDialogs::profileDialogRefusesUntilValid() {
    CADProject project;
    // Takes the place of the message boxes: refusals are recorded here instead of opening another
    // modal window that would have to be closed.
    ScriptedUserPrompts prompts;
    QStringList refusals;
    // Starts as true so that the check after the dialog fails if the lambda never ran.
    bool removeEnabled = true;
    onModal([&](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Правила изготовителя для меди"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("profileName"));
        QVERIFY(name->text().isEmpty());
        removeEnabled = dialog->findChild<QPushButton *>(QStringLiteral("removeProfileButton"))->isEnabled();
        QPushButton *save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
        // First refusal: the name is still empty.
        save->click();
        // Second refusal: the name is now accepted, but every limit is still zero. The surrounding
        // blanks must be gone from the stored name.
        name->setText(QStringLiteral("  JLC  "));
        save->click();
        // Third refusal: a minimum of 0.5 against a maximum of 0.3.
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("viaFinishedDrillMin"))->setValue(0.5);
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("viaFinishedDrillMax"))->setValue(0.3);
        save->click();
        // Collected before the last save, while the dialog is still open; the order of the prompts
        // is the order of the checks.
        for (const ScriptedUserPrompts::Prompt &prompt : prompts.prompts())
            refusals.append(prompt.title + QLatin1Char('|') + prompt.text);
        // A refused save must leave the dialog open, so that the entries can be corrected.
        QVERIFY(dialog->isVisible());
        // Zero means unspecified, so the minimum of 0.5 is no longer compared with a maximum and
        // the save goes through.
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("viaFinishedDrillMax"))->setValue(0.0);
        save->click();
    });
    QVERIFY(ManufacturingRules::editProfile(project, nullptr, &prompts));
    // A new project has no profile, so there is nothing to remove.
    QVERIFY(!removeEnabled);
    QCOMPARE(refusals,
             QStringList({QStringLiteral("Правила изготовителя|Manufacturer profile needs a name."),
                          QStringLiteral("Правила изготовителя|Set at least one manufacturer limit; zero "
                                         "means unspecified."),
                          QStringLiteral("Правила изготовителя|Minimum finished VIA drill exceeds maximum.")}));
    QVERIFY(project.manufacturerRules());
    QCOMPARE(project.manufacturerRules()->name, QStringLiteral("JLC"));
    QCOMPARE(project.manufacturerRules()->viaFinishedDrillMinMm, 0.5);
    QCOMPARE(project.manufacturerRules()->viaFinishedDrillMaxMm, 0.0);
}

void TestManufacturingDialogs::profileDialogRemovesProfile() {
    CADProject project;
    // The name is followed by the five limits; the last one, 0.25, is the one checked in the
    // copper-to-edge field.
    project.setManufacturerRules(ManufacturerRules{QStringLiteral("Maker"), 0.3, 0.1, 0.2, 0.8, 0.25});
    onModal([](QDialog *dialog) {
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("profileName"))->text(), QStringLiteral("Maker"));
        QCOMPARE(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("traceCopperToEdge"))->value(), 0.25);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    // Cancelling reports no change and leaves the profile in place.
    QVERIFY(!ManufacturingRules::editProfile(project, nullptr));
    QVERIFY(project.manufacturerRules());
    onModal([](QDialog *dialog) {
        auto *remove = dialog->findChild<QPushButton *>(QStringLiteral("removeProfileButton"));
        QVERIFY(remove->isEnabled());
        // Removing takes effect at once: the button closes the dialog by itself, with no Save
        // click after it.
        remove->click();
    });
    QVERIFY(ManufacturingRules::editProfile(project, nullptr));
    QVERIFY(!project.manufacturerRules());
}

void TestManufacturingDialogs::issueDialogAnswersTheChosenViolation() {
    // Each entry holds the layer id, the object id and the message, in this order. The last layer
    // id looks like markup on purpose.
    const QList<ManufacturingRules::Issue> issues = {
        {QStringLiteral("top"), QStringLiteral("v1"),
         QStringLiteral("annular ring 0.1000 mm is below minimum 0.1500 mm.")},
        {QStringLiteral("top"), QStringLiteral("v2"),
         QStringLiteral("finished drill 0.2000 mm is below minimum 0.3000 mm.")},
        {QStringLiteral("<b>bottom</b>"), QStringLiteral("v3"),
         QStringLiteral("invalid finished drill or copper diameter.")}};
    // The kind decides the title, the table's object name, the button caption and which of the two
    // selected...Issue() calls can give an answer.
    ManufacturingRules::ManufacturerIssueDialog dialog(QStringLiteral("<i>Maker</i>"),
                                                       ManufacturingRules::ManufacturerIssueDialog::Kind::Via, issues);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("VIA: нарушения правил изготовителя"));
    QCOMPARE(dialog.table()->objectName(), QStringLiteral("manufacturerViaIssueTable"));
    QCOMPARE(dialog.table()->rowCount(), 3);
    QCOMPARE(dialog.table()->horizontalHeaderItem(1)->text(), QStringLiteral("VIA"));
    QCOMPARE(dialog.selectedViaIssue()->objectId, QStringLiteral("v1"));
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    // Found by the start of its text, since what follows depends on the profile name and the
    // number of violations.
    const auto summary = std::find_if(labels.cbegin(), labels.cend(), [](const QLabel *label) {
        return label->text().startsWith(QStringLiteral("Профиль: "));
    });
    QVERIFY(summary != labels.cend());
    QVERIFY((*summary)->text().startsWith(QStringLiteral("Профиль: <i>Maker</i>. Нарушений: 3. ")));
    // text() returns the raw string whatever the format, so the format has to be checked
    // separately: with automatic detection the label would render the name in italics.
    QCOMPARE((*summary)->textFormat(), Qt::PlainText);
    QVERIFY(buttonWithText(&dialog, QStringLiteral("Открыть VIA"))->isEnabled());
    dialog.table()->setCurrentCell(2, 0);
    emit dialog.table()->cellDoubleClicked(2, 0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedViaIssue()->layerId, QStringLiteral("<b>bottom</b>"));
    // A VIA dialog gives no trace answer, even with a row chosen and the dialog accepted.
    QVERIFY(!dialog.selectedTraceIssue());

    // With no violations there is no current row, so the open button is off and both answers are
    // empty.
    ManufacturingRules::ManufacturerIssueDialog empty(QString(),
                                                      ManufacturingRules::ManufacturerIssueDialog::Kind::Trace, {});
    QCOMPARE(empty.windowTitle(), QStringLiteral("TRACE: нарушения правил изготовителя"));
    QCOMPARE(empty.table()->objectName(), QStringLiteral("manufacturerTraceIssueTable"));
    QVERIFY(!buttonWithText(&empty, QStringLiteral("Открыть TRACE"))->isEnabled());
    QVERIFY(!empty.selectedTraceIssue() && !empty.selectedViaIssue());
}

// Creates the QApplication that the widgets and onModal() need, then runs the test object.
QTEST_MAIN(TestManufacturingDialogs)
// An exception thrown on the thread pool inside the task reaches the caller as its own message, not as the wrapper's.
void TestManufacturingDialogs::taskFailureGivesTheExceptionsOwnReason() {
    QString reason;
    runManufacturingTask(
        nullptr, QString(),
        [] {
            // Only the second part throws. blockingMap() waits for the workers and rethrows in the
            // task, where a plain std exception arrives wrapped in a QUnhandledException whose own
            // text is not the message wanted.
            QList<int> parts{1, 2, 3};
            QtConcurrent::blockingMap(parts, [](int &part) {
                if (part == 2)
                    throw std::runtime_error("no room for the layer");
            });
        },
        [&reason](const QString &thrown) { reason = thrown; });
    // Read straight after the call, which therefore must not return before the task has ended and
    // the handler has run.
    QCOMPARE(reason, QStringLiteral("no room for the layer"));
}

// The task behind the progress works a copy taken at the click: what the window changes while the dialog is up stays
// out of it, and its copper areas' paths are its own (a path with a NaN equals only what shares its data), so that a
// paint of the open project writes nothing the task reads.
void TestManufacturingDialogs::taskOnCopyKeepsLaterEditsOut() {
    QPainterPath fill(QPointF(0, 0));
    fill.lineTo(4, 0);
    fill.lineTo(4, 4);
    // NaN never equals itself, so comparing elements always fails here. QPainterPath's comparison
    // first checks for shared data, though, so `==` with `fill` is true exactly while both still
    // share it.
    fill.setElementPositionAt(1, std::numeric_limits<double>::quiet_NaN(), 0);
    CopperArea area;
    area.id = QStringLiteral("plane");
    area.fill_path = fill;
    area.precise_outline_path = fill;
    ProjectImage layer;
    layer.setCopperAreas({area});
    CADProject project;
    // The layer with the area stands second, so that removing the first one also shifts it; a task
    // reading the live project would notice.
    project.layers() = {ProjectImage(), layer};
    // Confirms the premise: after being copied through area, layer and project, the path still
    // shares its data with `fill`.
    QVERIFY(project.layers().at(1).copperAreas().at(0).fill_path == fill);

    QWidget window;
    window.show();
    QSemaphore edited;
    // Cannot fire before an event loop runs, which first happens while the call below waits for
    // its task. The copy has been taken by then.
    QTimer::singleShot(0, &window, [&] {
        // Emptied before the removal, because index 1 no longer exists afterwards. The project
        // ends with one layer and no areas.
        project.layers()[1].setCopperAreas({});
        project.layers().removeFirst();
        edited.release();
    });
    // These start with values that fail the checks below, so a task that never ran cannot pass.
    qsizetype layers = 0;
    qsizetype areas = 0;
    bool ownPath = false;
    bool sameElements = false;
    QString reason;
    runManufacturingTaskOnCopy(
        &window, QStringLiteral("copy"), project,
        [&](const CADProject &copy) {
            // Holds the task until the edits are done, so it reads its copy strictly after them.
            // The limit of 10 seconds turns a blocked window into a reported reason instead of a
            // hang.
            if (!edited.tryAcquire(1, 10000))
                throw std::runtime_error("the window did not run while the task waited");
            layers = copy.layers().size();
            areas = copy.layers().at(1).copperAreas().size();
            const QPainterPath &handed = copy.layers().at(1).copperAreas().at(0).fill_path;
            // Unequal means that the data is no longer shared; both paths of the area have to be
            // detached.
            ownPath = handed != fill && copy.layers().at(1).copperAreas().at(0).precise_outline_path != fill;
            // Shows that detaching kept the contents: three elements, the last still at x = 4.
            // Element 1 holds the NaN and could not be compared.
            sameElements = handed.elementCount() == fill.elementCount() && handed.elementAt(2).x == 4.0;
        },
        [&reason](const QString &thrown) { reason = thrown; });
    // Checked first, so that a failure inside the task shows its cause rather than just the zero
    // counts.
    QCOMPARE(reason, QString());
    QCOMPARE(layers, qsizetype(2));
    QCOMPARE(areas, qsizetype(1));
    QVERIFY(ownPath);
    QVERIFY(sameElements);
    // Proves that the edits did reach the open project; without them the counts above would say
    // nothing about the copy.
    QCOMPARE(project.layers().size(), qsizetype(1));
}

#include "tst_manufacturingdialogs.moc"
