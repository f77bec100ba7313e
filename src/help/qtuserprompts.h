/*
 * Declares the UserPrompts implementation that asks the person at the screen. The class adds no
 * data members, so one call leaves nothing behind for the next and the methods need no set order.
 * They create widgets, so they must run in the GUI thread while a QApplication exists.
 */
#pragma once

#include "userprompts.h"

// The program's prompts: the toolkit's standard message boxes, file pickers and input dialogs.
class QtUserPrompts : public UserPrompts {
public:
    void information(QWidget *parent, const QString &title, const QString &text) override;
    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void critical(QWidget *parent, const QString &title, const QString &text) override;
    // defaultButton takes effect if it is among buttons; Enter then picks it.
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton warningQuestion(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) override;
    // The method adds Cancel itself, so buttons holds the real choices alone.
    int choose(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
               const QString &informativeText, const QList<ChoiceButton> &buttons) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;
    // The chosen file need not exist yet, unlike the one from openFileName().
    QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory) override;
    std::optional<double> askDouble(QWidget *parent, const QString &title, const QString &label, double value,
                                    double minimum, double maximum, int decimals, double step) override;
    // Both limits are inclusive, and value is the number shown at the start.
    std::optional<int> askInt(QWidget *parent, const QString &title, const QString &label, int value, int minimum,
                              int maximum, int step) override;
    std::optional<QString> askText(QWidget *parent, const QString &title, const QString &label,
                                   const QString &text) override;
    // current is an index into items, while the answer is a text.
    std::optional<QString> askItem(QWidget *parent, const QString &title, const QString &label,
                                   const QStringList &items, int current, bool editable) override;
    // A current outside names is ignored, which leaves the dialog's own initial row.
    std::optional<int> askNamedItem(QWidget *parent, const QString &title, const QString &label,
                                    const QStringList &names, int current) override;
    // Returns QDialog::Accepted or QDialog::Rejected, unless the dialog ends with a code of its
    // own through done().
    int runDialog(QDialog &dialog) override;
    std::optional<QColor> askColor(QWidget *parent, const QString &title, const QColor &initial) override;
};
