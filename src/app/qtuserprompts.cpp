/*
 * Puts messages, file choices and value questions to the user through Qt's static dialog
 * functions. These return only once the dialog is closed, yet run an event loop meanwhile, so
 * timers and other events can still be handled during a call. A cancelled file or folder dialog
 * comes back as an empty string, a cancelled value question as std::nullopt, so callers have to
 * test the two differently.
 */
#include "qtuserprompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

void QtUserPrompts::information(QWidget *parent, const QString &title, const QString &text) {
    QMessageBox::information(parent, title, text);
}

void QtUserPrompts::warning(QWidget *parent, const QString &title, const QString &text) {
    QMessageBox::warning(parent, title, text);
}

void QtUserPrompts::critical(QWidget *parent, const QString &title, const QString &text) {
    QMessageBox::critical(parent, title, text);
}

QMessageBox::StandardButton QtUserPrompts::question(QWidget *parent, const QString &title, const QString &text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
    // Esc or closing the box returns the set's escape button, for example No for Yes and No, so
    // callers get an answer even without a click.
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QString QtUserPrompts::openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                    const QString &filter) {
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString QtUserPrompts::saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                    const QString &filter) {
    // The dialog itself asks before it accepts an existing file.
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString QtUserPrompts::existingDirectory(QWidget *parent, const QString &caption, const QString &directory) {
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

std::optional<double> QtUserPrompts::askDouble(QWidget *parent, const QString &title, const QString &label,
                                               double value, double minimum, double maximum, int decimals,
                                               double step) {
    bool ok = false;
    // On Cancel the dialog returns the value passed in, so only ok tells a cancelled 2.5 from an
    // accepted, unchanged 2.5.
    const double result =
        QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, &ok, Qt::WindowFlags(), step);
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
    // Accepting an empty field gives an empty string inside the optional, which is not the same as
    // a cancel.
    const QString result = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    return ok ? std::optional<QString>(result) : std::nullopt;
}

std::optional<QString> QtUserPrompts::askItem(QWidget *parent, const QString &title, const QString &label,
                                              const QStringList &items, int current, bool editable) {
    bool ok = false;
    // On Cancel the dialog returns the current item, hence the test of ok. With editable set, the
    // accepted text need not be one of the items.
    const QString result = QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
    return ok ? std::optional<QString>(result) : std::nullopt;
}
