#pragma once

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QWidget;

// Every modal question and message of the main window and the canvas goes through this interface, so that tests
// can answer them from a script instead of clicking through dialogs. The owner of the canvas hands it the same
// implementation the main window uses.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void warning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void critical(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    // The same with the warning icon: a question whose Yes gives up part of the user's work.
    virtual QMessageBox::StandardButton warningQuestion(QWidget *parent, const QString &title, const QString &text,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton) = 0;

    // A message box with buttons of its own followed by the standard Cancel button. Answers the index of the
    // chosen button, or -1 for Cancel, Escape and closing the box.
    struct ChoiceButton {
        QString text;
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    };
    virtual int choose(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                       const QString &informativeText, const QList<ChoiceButton> &buttons) = 0;

    // Empty when the user cancels.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter) = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory) = 0;

    // No value when the user cancels.
    virtual std::optional<double> askDouble(QWidget *parent, const QString &title, const QString &label, double value,
                                            double minimum, double maximum, int decimals, double step) = 0;
    virtual std::optional<int> askInt(QWidget *parent, const QString &title, const QString &label, int value,
                                      int minimum, int maximum, int step) = 0;
    virtual std::optional<QString> askText(QWidget *parent, const QString &title, const QString &label,
                                           const QString &text) = 0;
    virtual std::optional<QString> askItem(QWidget *parent, const QString &title, const QString &label,
                                           const QStringList &items, int current, bool editable) = 0;

    // Choosing one of the names of photos or layers: the names are shown as written, never translated, and the
    // answer is the chosen row, so that two equal names stay apart. No value when the user cancels. Without an
    // override the choice goes through askItem and the first row of the answered name is taken.
    virtual std::optional<int> askNamedItem(QWidget *parent, const QString &title, const QString &label,
                                            const QStringList &names, int current) {
        const std::optional<QString> answer = askItem(parent, title, label, names, current, false);
        if (!answer)
            return std::nullopt;
        if (current >= 0 && current < names.size() && names.at(current) == *answer)
            return current;
        const qsizetype row = names.indexOf(*answer);
        return row >= 0 ? std::optional<int>(int(row)) : std::nullopt;
    }
    // A modal dialog of the program's own (a VIA array or field dialog): answers its result code.
    virtual int runDialog(QDialog &dialog) = 0;
    // A colour chooser preset to the colour; no value when the user cancels or chooses nothing valid.
    virtual std::optional<QColor> askColor(QWidget *parent, const QString &title, const QColor &initial) = 0;
};
