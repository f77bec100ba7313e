/*
 * Two modal windows around a manufacturer's copper limits: a form that edits the profile stored in
 * the project, and a table of violations from which one can be picked. The form is filled from the
 * project, checked when Save is clicked, and written back only after the window has closed with
 * acceptance. The violation window changes nothing in the project. It keeps the issue list in the
 * order of its table rows, so the current row number is all that is needed to hand the chosen
 * issue back to the caller.
 */
#include "manufacturerrulesdialogs.h"

#include "applicationmenutranslator.h"
#include "phrasepairs.h"
#include "plaintooltip.h"
#include "userprompts.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ManufacturingRules {

namespace {

// Plain text is forced on the fallback box because Qt would otherwise guess the format and could
// render markup-like text as rich text.
void warn(QWidget *parent, UserPrompts *prompts, const QString &title, const QString &text) {
    if (prompts) {
        prompts->warning(parent, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The row number is used directly as the list index, so the table must keep the order in which it
// was filled; sorting it would return the wrong issue. No current row gives -1 and an empty list
// fails the upper bound, both yielding nullopt. The issue is returned by value and so outlives the
// dialog.
std::optional<Issue> issueAt(const QTableWidget *table, const QList<Issue> &issues) {
    const int row = table ? table->currentRow() : -1;
    if (row < 0 || row >= issues.size())
        return std::nullopt;
    return issues.at(row);
}

} // namespace

// Range and decimals must be set before the value, since setValue clamps and rounds to what is in
// force at that moment. With Qt's default of two decimals, a stored 0.125 could not be shown
// exactly; with four it stays 0.1250. A value above 100 is shown, and later saved, as 100.
QDoubleSpinBox *makeMillimeterSpinBox(QWidget *parent, QFormLayout *form, const QString &label, double value) {
    auto *spin = new QDoubleSpinBox(parent);
    spin->setRange(0.0, 100.0);
    spin->setDecimals(4);
    spin->setSingleStep(0.01);
    spin->setSuffix(QStringLiteral(" мм"));
    spin->setValue(value);
    form->addRow(label, spin);
    return spin;
}

// Returns true when a profile was stored or removed, even if the stored values equal the old ones,
// and false on cancel, with the project untouched.
bool editProfile(CADProject &project, QWidget *parent, UserPrompts *prompts) {
    // The optional keeps "no profile" apart from a profile full of defaults: both fill the form
    // alike, but only an existing profile enables the remove button.
    const std::optional<ManufacturerRules> current = project.manufacturerRules();
    const ManufacturerRules initial = current.value_or(ManufacturerRules());

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("manufacturerRulesDialog"));
    dialog.setWindowTitle(QStringLiteral("Правила изготовителя для меди"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *note =
        new QLabel(QStringLiteral("Введите ограничения выбранного изготовителя в мм. Ноль = правило не указано, "
                                  "а не подтверждённый допуск."),
                   &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *form = new QFormLayout;
    auto *name = new QLineEdit(initial.name, &dialog);
    name->setObjectName(QStringLiteral("profileName"));
    form->addRow(QStringLiteral("Название профиля"), name);
    QDoubleSpinBox *viaEdge =
        makeMillimeterSpinBox(&dialog, form, QStringLiteral("Мин. медь VIA → край платы"), initial.viaCopperToEdgeMm);
    QDoubleSpinBox *ring =
        makeMillimeterSpinBox(&dialog, form, QStringLiteral("Мин. кольцо VIA"), initial.viaAnnularRingMm);
    QDoubleSpinBox *drillMin =
        makeMillimeterSpinBox(&dialog, form, QStringLiteral("Мин. готовое отверстие"), initial.viaFinishedDrillMinMm);
    QDoubleSpinBox *drillMax =
        makeMillimeterSpinBox(&dialog, form, QStringLiteral("Макс. готовое отверстие"), initial.viaFinishedDrillMaxMm);
    QDoubleSpinBox *traceEdge =
        makeMillimeterSpinBox(&dialog, form, QStringLiteral("Мин. дорожка → край платы"), initial.traceCopperToEdgeMm);
    // Paired by position with the names below, so a new field must be added to both lists at the
    // same index.
    const QList<QDoubleSpinBox *> spins = {viaEdge, ring, drillMin, drillMax, traceEdge};
    const QStringList spinNames = {QStringLiteral("viaCopperToEdge"), QStringLiteral("viaAnnularRing"),
                                   QStringLiteral("viaFinishedDrillMin"), QStringLiteral("viaFinishedDrillMax"),
                                   QStringLiteral("traceCopperToEdge")};
    for (qsizetype i = 0; i < spins.size(); ++i)
        spins.at(i)->setObjectName(spinNames.at(i));
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    // A button with the destructive role makes the box emit neither accepted nor rejected, hence
    // the separate clicked connection further down.
    QPushButton *remove = buttons->addButton(QStringLiteral("Убрать профиль"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("removeProfileButton"));
    remove->setEnabled(current.has_value());
    layout->addWidget(buttons);
    // Done once all rows and buttons are in place, because the height hint is computed from them.
    dialog.resize(480, dialog.sizeHint().height());

    bool removal = false;
    ManufacturerRules entered;
    // Save is not wired straight to accept: a profile that fails validation leaves the window open
    // with the typed values intact. Capturing locals by reference works because exec() below
    // blocks while they are alive.
    QObject::connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, &dialog, [&] {
        // Positional initialisation: the five numbers share one type, so reordering the struct's
        // fields would swap limits without a compile error.
        entered = ManufacturerRules{name->text().trimmed(), viaEdge->value(),  ring->value(),
                                    drillMin->value(),      drillMax->value(), traceEdge->value()};
        QString error;
        if (validateProfile(entered, &error)) {
            dialog.accept();
            return;
        }
        warn(&dialog, prompts, QStringLiteral("Правила изготовителя"), Localization::interfaceText(error));
    });
    QObject::connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, &dialog, &QDialog::reject);
    // Removal skips validation, so half-typed values cannot block it. It also ends in accept, and
    // the flag is what tells it apart from Save.
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        removal = true;
        dialog.accept();
    });

    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (removal)
        project.setManufacturerRules(std::nullopt);
    else
        project.setManufacturerRules(entered);
    return true;
}

// Only the list matching the kind is filled, so the getter for the other kind always returns
// nullopt. The rows must be set before buildUi, which sizes the table from them.
ManufacturerIssueDialog::ManufacturerIssueDialog(const QString &profileName, Kind kind, const QList<Issue> &issues,
                                                 QWidget *parent)
    : QDialog(parent) {
    if (kind == Kind::Via)
        m_viaIssues = issues;
    else
        m_traceIssues = issues;
    m_rows = issues;
    buildUi(profileName, kind == Kind::Via ? QStringLiteral("VIA") : QStringLiteral("TRACE"));
}

ManufacturerIssueDialog::~ManufacturerIssueDialog() = default;

void ManufacturerIssueDialog::buildUi(const QString &profileName, const QString &kindText) {
    setWindowTitle(kindText + QStringLiteral(": нарушения правил изготовителя"));
    setModal(true);
    resize(920, 440);
    auto *layout = new QVBoxLayout(this);
    auto *summary = new QLabel(QStringLiteral("Профиль: %1. Нарушений: %2. Экспорт заблокирован до исправления всех "
                                              "ошибок. Выберите объект, откройте его на нужном слое и повторите "
                                              "проверку.")
                                   .arg(profileName)
                                   .arg(m_rows.size()),
                               this);
    summary->setWordWrap(true);
    // The profile name is free text typed by the user and must not be interpreted as markup.
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);

    m_table = new QTableWidget(int(m_rows.size()), 3, this);
    // The kind text doubles as a switch here, so it has to remain the literal "VIA" or "TRACE" and
    // not be translated.
    m_table->setObjectName(kindText == QLatin1String("VIA") ? QStringLiteral("manufacturerViaIssueTable")
                                                            : QStringLiteral("manufacturerTraceIssueTable"));
    m_table->setHorizontalHeaderLabels(
        {Localization::pick("Layer", "Слой"), kindText, Localization::pick("Violation", "Нарушение")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Row n shows issue n, the order issueAt depends on. Only the message is passed through
    // translation; the ids are shown as they are.
    for (int row = 0; row < m_rows.size(); ++row) {
        const Issue &issue = m_rows.at(row);
        const QStringList cells = {issue.layerId, issue.objectId, Localization::interfaceText(issue.message)};
        for (int column = 0; column < 3; ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setToolTip(Gerber::plainToolTip(cells.at(column)));
            m_table->setItem(row, column, item);
        }
    }
    // Layer and object ids are the user's; the fixed texts of the table come in the current language from here.
    Localization::keepUserTexts(m_table);
    layout->addWidget(m_table, 1);
    // Preselecting the first row gives the open button a target at once.
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);

    auto *buttons = new QDialogButtonBox(this);
    // Accepting merely closes the window; the caller then reads the selected issue and does the
    // opening.
    QPushButton *open = buttons->addButton(QStringLiteral("Открыть ") + kindText, QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("manufacturerIssueOpenButton"));
    open->setEnabled(!m_rows.isEmpty());
    QPushButton *close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("manufacturerIssueCloseButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The click has already made its row current, so accepting returns the row that was
    // double-clicked. Qt drops the signal's row and column arguments, as accept takes none.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
}

// Still usable after the window closes, as long as the dialog object, which owns the table,
// exists.
std::optional<Issue> ManufacturerIssueDialog::selectedViaIssue() const {
    return issueAt(m_table, m_viaIssues);
}

// For example, with three trace issues and the last row current, index 2 returns the third; for a
// VIA dialog the list is empty and the result is nullopt.
std::optional<Issue> ManufacturerIssueDialog::selectedTraceIssue() const {
    return issueAt(m_table, m_traceIssues);
}

} // namespace ManufacturingRules
