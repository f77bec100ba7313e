/*
 * Shows prompts as modal Qt dialogs and turns their outcomes into plain return values. The message
 * and question methods share showMessage(), while choose() builds its own box because it needs
 * buttons with custom texts. The pickers and inputs run Qt's ready-made dialogs and map a cancel
 * to an empty string or std::nullopt. Each call blocks in a nested event loop until the dialog
 * closes, so timers and other events still run meanwhile and can change the caller's state.
 */
#include "qtuserprompts.h"

#include "applicationmenutranslator.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Messages often carry names and texts from a project file or a path: they are shown as written, never as
// markup.
QMessageBox::StandardButton showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // NoButton, as the plain messages pass it, matches no button in the box and so sets no
    // explicit default.
    box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    // clickedButton() is null when the box ended without a button, for instance when code closed
    // it; the result of exec() then stands in.
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : static_cast<QMessageBox::StandardButton>(answer);
}

} // namespace

void QtUserPrompts::information(QWidget *parent, const QString &title, const QString &text) {
    showMessage(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void QtUserPrompts::warning(QWidget *parent, const QString &title, const QString &text) {
    showMessage(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void QtUserPrompts::critical(QWidget *parent, const QString &title, const QString &text) {
    showMessage(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton QtUserPrompts::question(QWidget *parent, const QString &title, const QString &text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
    return showMessage(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton QtUserPrompts::warningQuestion(QWidget *parent, const QString &title, const QString &text,
                                                           QMessageBox::StandardButtons buttons,
                                                           QMessageBox::StandardButton defaultButton) {
    return showMessage(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

// Returns the position in buttons of the one clicked, or -1 for a cancel: with three buttons, a
// click on the second gives 1. The roles may make the platform lay the buttons out in another
// order, but the index follows the list.
int QtUserPrompts::choose(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                          const QString &informativeText, const QList<ChoiceButton> &buttons) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informativeText);
    QList<QAbstractButton *> added;
    for (const ChoiceButton &button : buttons) {
        added.append(box.addButton(button.text, button.role));
    }
    // Cancel stays out of added, so indexOf() finds no match for it and gives -1. Being a Cancel
    // button, it also stands for Escape and for closing the window.
    box.addButton(QMessageBox::Cancel);
    box.exec();
    return int(added.indexOf(box.clickedButton()));
}

QString QtUserPrompts::openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                    const QString &filter) {
    // A cancel gives a null string, so callers test isEmpty() before using the path.
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString QtUserPrompts::saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                    const QString &filter) {
    // With Qt's default options the picker itself asks for confirmation when an existing file is
    // chosen. Nothing is written here.
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString QtUserPrompts::existingDirectory(QWidget *parent, const QString &caption, const QString &directory) {
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

std::optional<double> QtUserPrompts::askDouble(QWidget *parent, const QString &title, const QString &label,
                                               double value, double minimum, double maximum, int decimals,
                                               double step) {
    bool ok = false;
    // The empty WindowFlags fills the parameter that stands between &ok and step.
    const double result =
        QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, &ok, Qt::WindowFlags(), step);
    // On a cancel getDouble() hands back the start value, so ok is what tells the two apart:
    // starting at 2.5, a cancel gives std::nullopt and OK gives 2.5.
    return ok ? std::optional<double>(result) : std::nullopt;
}

std::optional<int> QtUserPrompts::askInt(QWidget *parent, const QString &title, const QString &label, int value,
                                         int minimum, int maximum, int step) {
    bool ok = false;
    const int result = QInputDialog::getInt(parent, title, label, value, minimum, maximum, step, &ok);
    return ok ? std::optional<int>(result) : std::nullopt;
}

std::optional<QString> QtUserPrompts::askText(QWidget *parent, const QString &title, const QString &label,
                                              const QString &text) {
    bool ok = false;
    const QString result = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    // An accepted empty text is a value, an empty string inside the optional; a cancel is
    // std::nullopt.
    return ok ? std::optional<QString>(result) : std::nullopt;
}

std::optional<QString> QtUserPrompts::askItem(QWidget *parent, const QString &title, const QString &label,
                                              const QStringList &items, int current, bool editable) {
    bool ok = false;
    const QString result = QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
    return ok ? std::optional<QString>(result) : std::nullopt;
}

// Answers with a row instead of a text, so that equal names stay distinct. It sets up its own
// QInputDialog because getItem() reports the text alone.
std::optional<int> QtUserPrompts::askNamedItem(QWidget *parent, const QString &title, const QString &label,
                                               const QStringList &names, int current) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(names);
    dialog.setComboBoxEditable(false);
    if (current >= 0 && current < names.size())
        dialog.setTextValue(names.at(current));
    QComboBox *combo = dialog.findChild<QComboBox *>();
    Localization::keepUserTexts(combo);
    // setTextValue() selects the first row with that text. For the names A, B, A and current 2
    // that is row 0, and this step moves the selection to row 2.
    if (combo && current >= 0 && current < names.size())
        combo->setCurrentIndex(current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The combo box index keeps equal names apart; the text lookup, used without a combo box,
    // gives the first match.
    const int row = combo ? combo->currentIndex() : int(names.indexOf(dialog.textValue()));
    // An empty list has no current row, so even an accepted dialog then gives std::nullopt.
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

// The caller keeps ownership and can read the dialog's controls after the return.
int QtUserPrompts::runDialog(QDialog &dialog) {
    return dialog.exec();
}

std::optional<QColor> QtUserPrompts::askColor(QWidget *parent, const QString &title, const QColor &initial) {
    const QColor chosen = QColorDialog::getColor(initial, parent, title);
    // QColorDialog reports a cancel as an invalid color.
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}
