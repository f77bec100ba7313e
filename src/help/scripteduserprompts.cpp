/*
 * Plays back queued answers in place of dialogs and logs what was asked. The answering methods
 * draw from one queue, m_answers, whatever their kind, so answers must be queued in the order in
 * which the program will ask. Each prompt is appended to m_prompts before its answer is taken, so
 * it is logged even when it ends as a cancel. The plain messages take nothing from the queue, and
 * neither does runDialog() once a handler is set.
 */
#include "scripteduserprompts.h"

#include <QDialog>

#include <algorithm>

// An empty queue and a queued invalid QVariant look alike to the callers, but the latter uses up
// one place in the queue. The check is needed because takeFirst() must not be called on an empty
// list.
QVariant ScriptedUserPrompts::takeAnswer() {
    return m_answers.isEmpty() ? QVariant() : m_answers.takeFirst();
}

void ScriptedUserPrompts::information(QWidget *, const QString &title, const QString &text) {
    m_prompts.append({QStringLiteral("information"), title, text});
}

void ScriptedUserPrompts::warning(QWidget *, const QString &title, const QString &text) {
    m_prompts.append({QStringLiteral("warning"), title, text});
}

void ScriptedUserPrompts::critical(QWidget *, const QString &title, const QString &text) {
    m_prompts.append({QStringLiteral("critical"), title, text});
}

QMessageBox::StandardButton ScriptedUserPrompts::question(QWidget *, const QString &title, const QString &text,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton) {
    return answerQuestion(QStringLiteral("question"), title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ScriptedUserPrompts::warningQuestion(QWidget *, const QString &title, const QString &text,
                                                                 QMessageBox::StandardButtons buttons,
                                                                 QMessageBox::StandardButton defaultButton) {
    return answerQuestion(QStringLiteral("warningQuestion"), title, text, buttons, defaultButton);
}

// kind is what keeps question() and warningQuestion() apart in the log.
QMessageBox::StandardButton ScriptedUserPrompts::answerQuestion(const QString &kind, const QString &title,
                                                                const QString &text,
                                                                QMessageBox::StandardButtons buttons,
                                                                QMessageBox::StandardButton defaultButton) {
    m_prompts.append({kind, title, text});
    const QVariant answer = takeAnswer();
    if (answer.isValid()) {
        const auto button = static_cast<QMessageBox::StandardButton>(answer.toInt());
        // An answer that was not on offer is dropped in favor of the default: with Yes and No
        // offered and No as default, a queued Cancel gives No. The answer is used up all the same.
        if (buttons.testFlag(button)) {
            return button;
        }
    }
    return defaultButton;
}

int ScriptedUserPrompts::choose(QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
                                const QString &, const QList<ChoiceButton> &buttons) {
    m_prompts.append({QStringLiteral("choice"), title, text});
    const QVariant answer = takeAnswer();
    if (!answer.isValid()) {
        return -1;
    }
    const int index = answer.toInt();
    // With three buttons, 0 to 2 pass through, while 3 or -2 count as a cancel.
    return index >= 0 && index < buttons.size() ? index : -1;
}

QString ScriptedUserPrompts::openFileName(QWidget *, const QString &caption, const QString &directory,
                                          const QString &) {
    m_prompts.append({QStringLiteral("openFile"), caption, directory});
    // An invalid QVariant converts to a null string, which is also what a cancelled file picker
    // returns. The path is not checked against the disk or the filter.
    return takeAnswer().toString();
}

QString ScriptedUserPrompts::saveFileName(QWidget *, const QString &caption, const QString &directory,
                                          const QString &) {
    m_prompts.append({QStringLiteral("saveFile"), caption, directory});
    return takeAnswer().toString();
}

QString ScriptedUserPrompts::existingDirectory(QWidget *, const QString &caption, const QString &directory) {
    m_prompts.append({QStringLiteral("directory"), caption, directory});
    return takeAnswer().toString();
}

std::optional<double> ScriptedUserPrompts::askDouble(QWidget *, const QString &title, const QString &label, double,
                                                     double minimum, double maximum, int, double) {
    m_prompts.append({QStringLiteral("double"), title, label});
    const QVariant answer = takeAnswer();
    if (!answer.isValid()) {
        return std::nullopt;
    }
    // Keeps to the limits a real input would enforce: with 0 to 10, a queued 12 gives 10.
    // std::clamp() requires minimum <= maximum. The number of decimals is not applied, so 1.2345
    // comes back unrounded.
    return std::clamp(answer.toDouble(), minimum, maximum);
}

std::optional<int> ScriptedUserPrompts::askInt(QWidget *, const QString &title, const QString &label, int, int minimum,
                                               int maximum, int) {
    m_prompts.append({QStringLiteral("int"), title, label});
    const QVariant answer = takeAnswer();
    if (!answer.isValid()) {
        return std::nullopt;
    }
    // With limits 1 to 8, a queued -5 gives 1.
    return std::clamp(answer.toInt(), minimum, maximum);
}

std::optional<QString> ScriptedUserPrompts::askText(QWidget *, const QString &title, const QString &label,
                                                    const QString &) {
    m_prompts.append({QStringLiteral("text"), title, label});
    const QVariant answer = takeAnswer();
    // A queued empty string is a valid answer and comes back as an empty text, not as a cancel.
    return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

std::optional<QString> ScriptedUserPrompts::askItem(QWidget *, const QString &title, const QString &label,
                                                    const QStringList &items, int current, bool) {
    m_prompts.append({QStringLiteral("item"), title, label});
    // Kept apart from the prompt log, so the second entry here belongs to the second "item"
    // prompt, not to the second prompt overall.
    m_itemChoices.append({items, current});
    const QVariant answer = takeAnswer();
    // The text is not looked up in items, so one that was not offered passes as well.
    return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

int ScriptedUserPrompts::runDialog(QDialog &dialog) {
    m_prompts.append({QStringLiteral("dialog"), dialog.windowTitle(), QString()});
    // The dialog is already logged at this point, so prompts that the handler triggers come after
    // it. The handler's code is returned unchanged.
    if (m_dialogHandler)
        return m_dialogHandler(dialog);
    const QVariant answer = takeAnswer();
    // A code other than Accepted becomes Rejected, as does a missing answer.
    return answer.isValid() && answer.toInt() == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected;
}

std::optional<QColor> ScriptedUserPrompts::askColor(QWidget *, const QString &title, const QColor &initial) {
    // name() gives the #rrggbb form, without alpha.
    m_prompts.append({QStringLiteral("color"), title, initial.name()});
    const QVariant answer = takeAnswer();
    // Takes a QColor or a text that QColor can parse, such as #ff0000. A missing answer yields an
    // invalid color here and std::nullopt below.
    const QColor color = answer.typeId() == QMetaType::QColor ? answer.value<QColor>() : QColor(answer.toString());
    if (!answer.isValid() || !color.isValid())
        return std::nullopt;
    return color;
}
