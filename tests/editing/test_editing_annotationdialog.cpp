/*
 * Exercises the dialog that edits an object's function label and comment. The tests reach its
 * widgets through their object names, change the fields as a user would, and compare the live
 * preview with the values the dialog returns. The preview is a condensed reading of both fields,
 * whereas the returned comment keeps its white space. A last test translates the widget tree and
 * checks that interface texts change while the object's own texts do not.
 */
#include "applicationmenutranslator.h"
#include "objectannotationdialog.h"
#include "uitextcatalog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

namespace {

QComboBox *functionBox(const QDialog &dialog) {
    // The lookup needs both the object name and the widget type to match; findChild returns null
    // otherwise. The same holds for the two helpers below.
    return dialog.findChild<QComboBox *>(QStringLiteral("annotationFunction"));
}

QTextEdit *commentBox(const QDialog &dialog) {
    return dialog.findChild<QTextEdit *>(QStringLiteral("annotationComment"));
}

QLabel *previewLabel(const QDialog &dialog) {
    return dialog.findChild<QLabel *>(QStringLiteral("annotationPreview"));
}

// The combo box's entries, a separator written as "-".
QStringList entries(const QComboBox *box) {
    QStringList result;
    for (int i = 0; i < box->count(); ++i) {
        // QComboBox marks a separator through this role in its model. Its text is empty, so
        // without the check it would look the same as the blank first entry.
        const bool separator = box->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
        result.append(separator ? QStringLiteral("-") : box->itemText(i));
    }
    return result;
}

} // namespace

class AnnotationDialogTest : public QObject {
    Q_OBJECT

private slots:
    void builtWithTheObjectsTexts();
    // QtTest calls the function with the _data suffix first and then runs the test once for each
    // row it added.
    void previewFollowsBothFields_data();
    void previewFollowsBothFields();
    void typedTextsAreReadAsPlainText();
    void englishKeepsTheEngineersTexts();
};

void AnnotationDialogTest::builtWithTheObjectsTexts() {
    ObjectAnnotations::Dialog dialog(QStringLiteral("MOTOR A"), QStringLiteral("to the\nH-bridge"));
    QCOMPARE(dialog.objectName(), QStringLiteral("objectAnnotationDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Свойства — функция и комментарий"));
    QCOMPARE(dialog.size(), QSize(680, 300));

    // A label that is no preset is kept as it is; the presets follow in their groups.
    QComboBox *function = functionBox(dialog);
    // Only an editable combo box can show a text that is missing from its list, and MOTOR A is not
    // among the entries compared below.
    QVERIFY(function->isEditable());
    QCOMPARE(function->currentText(), QStringLiteral("MOTOR A"));
    // The whole list is compared, so adding, moving or regrouping a preset means updating this
    // expectation too. The empty first entry is the choice for no label.
    QCOMPARE(
        entries(function),
        (QStringList{"",        "NOTE",    "-",        "1V2",      "1V8",    "2V5",    "3V3",     "5V",      "12V",
                     "24V",     "48V",     "VBAT",     "VIN",      "VOUT",   "VREF",   "-",       "GND",     "AGND",
                     "DGND",    "PGND",    "CHASSIS",  "SHIELD",   "-",      "SIG",    "DIG IN",  "DIG OUT", "ADC IN",
                     "DAC OUT", "DIFF+",   "DIFF-",    "-",        "PWM",    "CLK",    "RESET",   "EN",      "IRQ",
                     "GATE",    "SENSE",   "-",        "CAN H",    "CAN L",  "LIN",    "UART TX", "UART RX", "I2C SDA",
                     "I2C SCL", "SPI SCK", "SPI MOSI", "SPI MISO", "SPI CS", "USB D+", "USB D-",  "SWDIO",   "SWCLK"}));

    QTextEdit *comment = commentBox(dialog);
    // With rich text refused, pasted formatting is dropped and the comment stays the plain text
    // that the dialog returns.
    QVERIFY(!comment->acceptRichText());
    QCOMPARE(comment->toPlainText(), QStringLiteral("to the\nH-bridge"));
    QCOMPARE(comment->placeholderText(), QStringLiteral("Выход на роутер; сигнал датчика; управление MOSFET…"));

    // Both fields share one table row with the column headers of the dialog.
    auto *table = dialog.findChild<QTableWidget *>();
    // Checked before use, since the lines below dereference the pointer.
    QVERIFY(table);
    QCOMPARE(table->cellWidget(0, 0), function);
    QCOMPARE(table->cellWidget(0, 1), comment);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Функция"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Название / комментарий"));
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->rowHeight(0), 100);

    // The preview is ready before the first keystroke; the comment's line break reads as a space.
    QCOMPARE(previewLabel(dialog)->text(), QStringLiteral("MOTOR A — to the H-bridge"));
    // The returned comment still has its line break; only the preview flattens it.
    QCOMPARE(dialog.functionLabel(), QStringLiteral("MOTOR A"));
    QCOMPARE(dialog.comment(), QStringLiteral("to the\nH-bridge"));
}

void AnnotationDialogTest::previewFollowsBothFields_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("label");

    // NOTE is the one label here that the preview leaves out, although functionLabel still returns
    // it. Runs of white space in the comment shrink to one space and the ends are trimmed.
    QTest::newRow("NOTE shows only the comment") << "NOTE"
                                                 << "  two   words "
                                                 << "two words"
                                                 << "NOTE";
    QTest::newRow("label typed with spaces, no comment") << " VBAT "
                                                         << ""
                                                         << "VBAT"
                                                         << "VBAT";
    QTest::newRow("empty label hides everything") << ""
                                                  << "sensor signal"
                                                  << ""
                                                  << "";
    // A comment of white space alone counts as empty, so no dash follows the label.
    QTest::newRow("blank comment") << "GND"
                                   << " \n "
                                   << "GND"
                                   << "GND";
    // The tab becomes a space in the preview, and the label loses its outer spaces both there and
    // in functionLabel.
    QTest::newRow("own label and comment") << "  Relay K1 "
                                           << "coil\tdriver"
                                           << "Relay K1 — coil driver"
                                           << "Relay K1";
}

void AnnotationDialogTest::previewFollowsBothFields() {
    QFETCH(QString, function);
    QFETCH(QString, comment);
    QFETCH(QString, preview);
    QFETCH(QString, label);

    // The dialog starts with texts that none of the rows expect, so a preview that failed to
    // follow the edits would not match.
    ObjectAnnotations::Dialog dialog(QStringLiteral("SIG"), QStringLiteral("old"));
    // The label typed key by key into the combo box's line edit; the comment as pasted.
    QLineEdit *line = functionBox(dialog)->lineEdit();
    line->clear();
    QTest::keyClicks(line, function);
    commentBox(dialog)->clear();
    commentBox(dialog)->insertPlainText(comment);
    QCOMPARE(previewLabel(dialog)->text(), preview);
    QCOMPARE(dialog.functionLabel(), label);
    // Unlike the label, the comment comes back exactly as entered, including outer spaces, tabs
    // and line breaks.
    QCOMPARE(dialog.comment(), comment);
}

void AnnotationDialogTest::typedTextsAreReadAsPlainText() {
    ObjectAnnotations::Dialog dialog(QStringLiteral("<b>EN</b>"), QStringLiteral("<i>a &amp; b</i>"));
    QLabel *preview = previewLabel(dialog);
    // A label left on automatic format detection could take these tags for markup and show the
    // words without them. Plain text also keeps the five characters of the ampersand entity as
    // written.
    QCOMPARE(preview->textFormat(), Qt::PlainText);
    QCOMPARE(preview->text(), QStringLiteral("<b>EN</b> — <i>a &amp; b</i>"));
    QCOMPARE(commentBox(dialog)->toPlainText(), QStringLiteral("<i>a &amp; b</i>"));
    // Choosing a preset replaces the typed label.
    QComboBox *function = functionBox(dialog);
    // Choosing from the list reaches the preview by another route than typing, so it is tested
    // apart. The preview drops the label here because NOTE shows the comment alone.
    function->setCurrentIndex(function->findText(QStringLiteral("NOTE")));
    QCOMPARE(preview->text(), QStringLiteral("<i>a &amp; b</i>"));
    QCOMPARE(dialog.functionLabel(), QStringLiteral("NOTE"));
}

void AnnotationDialogTest::englishKeepsTheEngineersTexts() {
    // Texts that happen to be phrases of the interface stay as the engineer wrote them.
    ObjectAnnotations::Dialog dialog(QStringLiteral("NOTE"), QStringLiteral("Функция"));
    Localization::translateWidgetTree(&dialog, kLanguageEnglish);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Properties — function and comment"));
    auto *table = dialog.findChild<QTableWidget *>();
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Function"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Name / comment"));
    QCOMPARE(commentBox(dialog)->placeholderText(),
             QStringLiteral("Output to the router; sensor signal; MOSFET control…"));
    // The explanatory labels are found by their text, so the texts of all labels are collected,
    // the preview's among them.
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels.append(label->text());
    QVERIFY(labels.contains(
        "The object's purpose is an explanatory label. The electrical net and contacts do not change."));
    QVERIFY(labels.contains("You can type your own function. NOTE — comment only; an empty function hides the label."));
    QCOMPARE(functionBox(dialog)->currentText(), QStringLiteral("NOTE"));
    QCOMPARE(commentBox(dialog)->toPlainText(), QStringLiteral("Функция"));
    // The preview is a QLabel like the translated explanations above, yet its text has to survive
    // because it repeats the engineer's comment.
    QCOMPARE(previewLabel(dialog)->text(), QStringLiteral("Функция"));
}

// Widgets need a QApplication, which this macro creates. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(AnnotationDialogTest)
#include "test_editing_annotationdialog.moc"
