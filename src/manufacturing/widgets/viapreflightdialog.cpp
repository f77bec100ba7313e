/*
 * Shows the findings of a VIA preflight as a coloured table and turns the user's answer into an
 * action and a record. The constructor does almost all the work: it copies the records that are
 * not exact into m_rows, builds the summary, table and buttons, and connects the signals. Table
 * row i stands for m_rows[i], and selectedRecord and openSelected rely on that shared numbering.
 * The handlers only note the action and close the dialog, so the caller reads chosenAction and
 * selectedRecord after the modal run.
 */
#include "viapreflightdialog.h"

#include "applicationmenutranslator.h"
#include "phrasepairs.h"
#include "plaintooltip.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Gerber {

namespace {

// Plain text format keeps Qt from reading markup into strings that hold names or ids: a layer name
// with angle brackets shows as typed.
QLabel *wrappedLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The table holds the user's names, so the translator leaves it alone: its fixed texts come in the current
// language from here, and the reasons through the phrase table with the names kept.
QString statusText(int status) {
    // Status 0 does not reach the table, as the constructor leaves those records out; a number
    // outside 0 to 2 gets an empty cell yet still a row.
    switch (status) {
    case 0:
        return Localization::pick("Exact", "Точно");
    case 1:
        return Localization::pick("Check", "Проверить");
    case 2:
        return Localization::pick("Error", "Ошибка");
    default:
        return QString();
    }
}

} // namespace

ViaManufacturingPreflightDialog::ViaManufacturingPreflightDialog(const ViaPreflightResult &result, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Проверка VIA перед Gerber"));
    setModal(true);
    resize(1120, 520);
    // The rows keep the order of the result. With statuses 0, 2, 1 the table gets two rows, the
    // first for the second record, so a row number is an index into m_rows and not into
    // result.records.
    for (const ManufacturingCheckRecord &record : result.records) {
        if (record.status != 0)
            m_rows.append(record);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(QStringLiteral("Связей VIA: %1; записей проверки: %2.  Точно: %3, проверить: %4, "
                                                  "ошибки: %5.")
                                       .arg(result.linkCount)
                                       .arg(result.records.size())
                                       .arg(countExactRecords(result.records))
                                       .arg(countRecordsToCheck(result.records))
                                       .arg(countErrorRecords(result.records)),
                                   this));
    if (!result.internalErrors.isEmpty()) {
        QStringList lines;
        for (const QString &line : result.internalErrors)
            lines.append(Localization::interfaceText(line));
        QLabel *errors = wrappedLabel(Localization::pick("Internal check errors:", "Внутренние ошибки проверки:") +
                                          QLatin1Char('\n') + lines.join(QLatin1Char('\n')),
                                      this);
        errors->setObjectName(QStringLiteral("viaManufacturingPreflightErrors"));
        errors->setStyleSheet(QStringLiteral("color: #ff7777;"));
        // Link and layer ids are the user's.
        Localization::keepUserTexts(errors);
        layout->addWidget(errors);
    }
    layout->addWidget(wrappedLabel(
        QStringLiteral("Жёлтый: 0,025–0,050 мм — допустимо с ручной проверкой.  Красный: положение вне допуска, "
                       "повреждённая VIA-связь или пересечение сверлений — Gerber заблокирован. Выберите строку и "
                       "нажмите «Исправить»: откроется нужный слой, при ошибке совмещения будут подсвечены центры "
                       "MASTER и VIA. Для пересечения сверлений показаны две строки — для перехода к каждому объекту. "
                       "Здесь Δ — расстояние между отверстиями; исправление только вручную."),
        this));

    // The nine columns have to agree in three places below: the header labels, the order of the
    // cells and the column numbers in the width rules.
    m_table = new QTableWidget(int(m_rows.size()), 9, this);
    m_table->setObjectName(QStringLiteral("viaManufacturingPreflightTable"));
    m_table->setHorizontalHeaderLabels({Localization::pick("Status", "Статус"), Localization::pick("Δ, mm", "Δ, мм"),
                                        Localization::pick("ΔX, mm", "ΔX, мм"), Localization::pick("ΔY, mm", "ΔY, мм"),
                                        Localization::pick("MASTER / second layer", "MASTER / второй слой"),
                                        Localization::pick("Layer to fix", "Исправляемый слой"),
                                        QStringLiteral("VIA / PAD"), Localization::pick("Link", "Связь"),
                                        Localization::pick("Reason", "Причина")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    for (int column = 0; column < 8; ++column)
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(8, QHeaderView::Stretch);
    for (int row = 0; row < m_rows.size(); ++row) {
        const ManufacturingCheckRecord &record = m_rows.at(row);
        // The distances have six decimals and a decimal point in either language, as
        // QString::number ignores the locale: 0.03 shows as 0.030000.
        const QStringList cells = {statusText(record.status),
                                   QString::number(record.distanceMillimeters, 'f', 6),
                                   QString::number(record.deltaMillimeters.x(), 'f', 6),
                                   QString::number(record.deltaMillimeters.y(), 'f', 6),
                                   record.masterLayerName,
                                   record.layerName,
                                   record.objectId,
                                   record.linkId,
                                   Localization::interfaceText(record.message)};
        const QColor background = record.status == 2 ? QColor(120, 35, 35) : QColor(105, 82, 20);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setToolTip(plainToolTip(cells.at(column)));
            item->setForeground(QColor(245, 245, 245));
            item->setBackground(background);
            m_table->setItem(row, column, item);
        }
    }
    // Layer names and ids as long as a UUID would push the reason out of sight: those four columns start at their
    // contents' width up to a limit and stay resizable; long texts wrap (the whole text is also the tool tip), and the
    // rows take the height of their wrapped texts once the dialog has its size.
    for (int column = 4; column < 8; ++column) {
        // The order matters: measure, switch to Interactive, then cap, since a width set while the
        // mode is still ResizeToContents would not hold. Contents 300 pixels wide end at 170 in
        // columns 4 and 5 and at 130 in columns 6 and 7; a width of 90 stays at 90.
        m_table->resizeColumnToContents(column);
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
        m_table->setColumnWidth(column, std::min(m_table->columnWidth(column), column < 6 ? 170 : 130));
    }
    QTimer::singleShot(0, m_table, [table = m_table] { table->resizeRowsToContents(); });
    // Layer names, ids and the reasons composed from them are shown as written.
    Localization::keepUserTexts(m_table);
    layout->addWidget(m_table, 1);
    // Makes row 0 current, so the open button works without a click in the table first. An empty
    // table has current row -1, which the row checks in selectedRecord and openSelected turn away.
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);

    auto *buttons = new QDialogButtonBox(this);
    m_openButton = buttons->addButton(QStringLiteral("Открыть / исправить объект"), QDialogButtonBox::ActionRole);
    m_openButton->setObjectName(QStringLiteral("viaPreflightOpenButton"));
    m_continueButton = buttons->addButton(QStringLiteral("Продолжить Gerber"), QDialogButtonBox::AcceptRole);
    m_continueButton->setObjectName(QStringLiteral("viaPreflightContinueButton"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("viaPreflightCancelButton"));
    layout->addWidget(buttons);
    m_openButton->setEnabled(!m_rows.isEmpty());
    m_continueButton->setEnabled(preflightAllowsContinue(result));
    if (!m_continueButton->isEnabled())
        m_continueButton->setToolTip(QStringLiteral("Сначала исправьте все красные ошибки."));

    connect(m_openButton, &QPushButton::clicked, this, [this] { openSelected(); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { openSelected(); });
    connect(m_continueButton, &QPushButton::clicked, this, [this] {
        // Set before accept(), which ends the modal run. Opening an object also ends with
        // Accepted, so the dialog's result code cannot tell the two apart; Cancel leaves m_action
        // at NoAction.
        m_action = ContinueAction;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ViaManufacturingPreflightDialog::~ViaManufacturingPreflightDialog() = default;

// The record is returned by value, so the caller can keep it after the dialog is gone. Sorting the
// table would break the match between row and record.
std::optional<ManufacturingCheckRecord> ViaManufacturingPreflightDialog::selectedRecord() const {
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row);
}

// Reached from the button and from a double click on a cell. Without a valid row the dialog stays
// open and m_action unchanged; otherwise the current row is left as it is for selectedRecord.
void ViaManufacturingPreflightDialog::openSelected() {
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    m_action = OpenAction;
    accept();
}

} // namespace Gerber
