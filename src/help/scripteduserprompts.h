#pragma once

#include "userprompts.h"

#include <QList>
#include <QVariant>

#include <functional>

// Answers prompts from a script and records every prompt, for tests. Without a scripted answer a prompt is
// cancelled: questions answer their default button, pickers and input dialogs answer nothing.
class ScriptedUserPrompts : public UserPrompts {
public:
    struct Prompt {
        QString kind; // "information", "warning", "critical", "question", "warningQuestion", "choice", "openFile",
                      // "saveFile", "directory", "double", "int", "text", "item", "dialog"
                      // "saveFile", "directory", "double", "int", "text", "item", "color"
        QString title;
        QString text; // message text, input label, or the start folder or proposal of a picker
    };
    // What an item input offered: its choices and the preselected one.
    struct ItemChoice {
        QStringList items;
        int current = -1;
    };

    // Queues the answer to the next question (a QMessageBox::StandardButton), choice (the button index),
    // picker (a path) or input dialog (the value); an invalid QVariant cancels.
    void addAnswer(const QVariant &answer) { m_answers.append(answer); }

    const QList<Prompt> &prompts() const { return m_prompts; }
    // One entry per item input, in order.
    const QList<ItemChoice> &itemChoices() const { return m_itemChoices; }
    // Answers the dialogs the program runs: it may work the dialog's controls and answers its result code.
    // Without one a dialog takes the next scripted answer (a QDialog::DialogCode), rejected when there is none.
    void setDialogHandler(std::function<int(QDialog &)> handler) { m_dialogHandler = std::move(handler); }
    void clearPrompts() {
        m_prompts.clear();
        m_itemChoices.clear();
    }

    void information(QWidget *parent, const QString &title, const QString &text) override;
    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void critical(QWidget *parent, const QString &title, const QString &text) override;
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton warningQuestion(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) override;
    int choose(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
               const QString &informativeText, const QList<ChoiceButton> &buttons) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory) override;
    std::optional<double> askDouble(QWidget *parent, const QString &title, const QString &label, double value,
                                    double minimum, double maximum, int decimals, double step) override;
    std::optional<int> askInt(QWidget *parent, const QString &title, const QString &label, int value, int minimum,
                              int maximum, int step) override;
    std::optional<QString> askText(QWidget *parent, const QString &title, const QString &label,
                                   const QString &text) override;
    std::optional<QString> askItem(QWidget *parent, const QString &title, const QString &label,
                                   const QStringList &items, int current, bool editable) override;
    int runDialog(QDialog &dialog) override;
    std::optional<QColor> askColor(QWidget *parent, const QString &title, const QColor &initial) override;

private:
    QVariant takeAnswer();
    QMessageBox::StandardButton answerQuestion(const QString &kind, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton);

    QList<QVariant> m_answers;
    QList<Prompt> m_prompts;
    QList<ItemChoice> m_itemChoices;
    std::function<int(QDialog &)> m_dialogHandler;
};
