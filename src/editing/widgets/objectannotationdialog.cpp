/*
 * Shows a one-row, two-column table whose cells are live editors for a function label and a
 * comment, with a preview label below. A change in either editor leads to updateAnnotationPreview,
 * which formats the values returned by functionLabel and comment, so the preview and the caller's
 * results come from the same reading. The constructor fills the editors first, connects them once
 * the preview exists, and then draws the first preview itself.
 */
#include "objectannotationdialog.h"

#include "applicationmenutranslator.h"
#include "objectannotationlabel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The preset labels after the empty entry and "NOTE": supply rails, grounds, signals, control, buses.
const QList<QStringList> &presetGroups() {
    // Built on the first call and kept for the life of the program, which is why a reference to it
    // can be returned.
    static const QList<QStringList> groups = {
        {"1V2", "1V8", "2V5", "3V3", "5V", "12V", "24V", "48V", "VBAT", "VIN", "VOUT", "VREF"},
        {"GND", "AGND", "DGND", "PGND", "CHASSIS", "SHIELD"},
        {"SIG", "DIG IN", "DIG OUT", "ADC IN", "DAC OUT", "DIFF+", "DIFF-"},
        {"PWM", "CLK", "RESET", "EN", "IRQ", "GATE", "SENSE"},
        {"CAN H", "CAN L", "LIN", "UART TX", "UART RX", "I2C SDA", "I2C SCL", "SPI SCK", "SPI MOSI", "SPI MISO",
         "SPI CS", "USB D+", "USB D-", "SWDIO", "SWCLK"},
    };
    return groups;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // By default a QLabel guesses whether its text is rich text. The preview carries what the user
    // typed, so a comment with tags in it must appear literally instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

namespace ObjectAnnotations {

Dialog::Dialog(const QString &function, const QString &comment, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("objectAnnotationDialog"));
    setWindowTitle(QStringLiteral("Свойства — функция и комментарий"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(
        QStringLiteral("Назначение объекта — поясняющая подпись. Электрическая цепь и контакты не меняются."), this));

    auto *table = new QTableWidget(1, 2, this);
    table->setObjectName(QStringLiteral("annotationTable"));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setStyleSheet(QStringLiteral(
        "QComboBox,QTextEdit{background:#18242d;color:#eff6f8;}QComboBox QAbstractItemView{background:#18242d;"
        "color:#eff6f8;selection-background-color:#285267;selection-color:white;}"));
    table->setHorizontalHeaderLabels({QStringLiteral("Функция"), QStringLiteral("Название / комментарий")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setRowHeight(0, 100);
    table->setMaximumHeight(140);

    m_function = new QComboBox(table);
    m_function->setObjectName(QStringLiteral("annotationFunction"));
    // An editable box takes labels outside the presets, both typed ones and the one passed in.
    m_function->setEditable(true);
    m_function->setMinimumWidth(175);
    // The labels are the engineer's own texts and fixed signal names: never translated.
    Localization::keepUserTexts(m_function);
    m_function->addItems({QString(), QStringLiteral("NOTE")});
    for (const QStringList &group : presetGroups()) {
        // Inserting at count() appends. A separator occupies an index of its own: the empty entry
        // is 0, NOTE 1, the first separator 2, the rails 3 to 14, the next separator 15 and GND
        // 16. Read the choice by text, not by position in the groups.
        m_function->insertSeparator(m_function->count());
        m_function->addItems(group);
    }
    // Set after the list is filled, because adding the first entries to an empty box makes entry 0
    // current and would replace this text with the empty one.
    m_function->setCurrentText(function);
    table->setCellWidget(0, 0, m_function);

    m_comment = new QTextEdit(table);
    m_comment->setObjectName(QStringLiteral("annotationComment"));
    // Formatting is dropped on paste, so what the field shows is what toPlainText returns.
    m_comment->setAcceptRichText(false);
    m_comment->setPlainText(comment);
    m_comment->setPlaceholderText(QStringLiteral("Выход на роутер; сигнал датчика; управление MOSFET…"));
    table->setCellWidget(0, 1, m_comment);
    layout->addWidget(table);

    layout->addWidget(wrappedLabel(
        QStringLiteral("Можно ввести свою функцию. NOTE — только комментарий; пустая функция — скрыть подпись."),
        this));
    m_preview = wrappedLabel(QString(), this);
    m_preview->setObjectName(QStringLiteral("annotationPreview"));
    Localization::keepUserTexts(m_preview);
    layout->addWidget(m_preview);
    // Connected only now because the handler writes to m_preview, which is null until the lines
    // above create it.
    connect(m_function, &QComboBox::currentTextChanged, this, [this] { updateAnnotationPreview(); });
    connect(m_comment, &QTextEdit::textChanged, this, [this] { updateAnnotationPreview(); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The initial texts were set before the connections existed, so no signal has filled the
    // preview yet.
    updateAnnotationPreview();
    resize(680, 300);
}

Dialog::~Dialog() = default;

// " GND " gives "GND", and a text of spaces alone gives an empty label.
QString Dialog::functionLabel() const {
    return m_function->currentText().trimmed();
}

QString Dialog::comment() const {
    return m_comment->toPlainText();
}

QString Dialog::previewText() const {
    return m_preview->text();
}

void Dialog::updateAnnotationPreview() {
    m_preview->setText(formatObjectAnnotationLabel(functionLabel(), comment()));
}

} // namespace ObjectAnnotations
