/*
 * Answers prompts from a queue instead of showing dialogs. Each call appends its kind, title and
 * text to m_prompts, and a call that returns something then takes the next entry of m_answers.
 * Answers are matched to prompts by order alone, so they must be queued in the order in which the
 * calling code asks; the three message calls use none up.
 */
#include "scripteduserprompts.h"

#include <algorithm>

// takeFirst() must not be called on an empty list. The invalid QVariant returned instead means "no
// answer", which the callers turn into the default button, an empty path or nullopt.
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
    m_prompts.append({QStringLiteral("question"), title, text});
    const QVariant answer = takeAnswer();
    if (answer.isValid()) {
        const auto button = static_cast<QMessageBox::StandardButton>(answer.toInt());
        // A button that was not offered gives the default, but the answer is used up all the same:
        // with Yes and No offered and No as default, a queued Cancel returns No.
        if (buttons.testFlag(button)) {
            return button;
        }
    }
    return defaultButton;
}

QString ScriptedUserPrompts::openFileName(QWidget *, const QString &caption, const QString &, const QString &) {
    m_prompts.append({QStringLiteral("openFile"), caption, QString()});
    // An invalid answer converts to an empty string, the same result as a cancelled file dialog.
    return takeAnswer().toString();
}

QString ScriptedUserPrompts::saveFileName(QWidget *, const QString &caption, const QString &, const QString &) {
    m_prompts.append({QStringLiteral("saveFile"), caption, QString()});
    return takeAnswer().toString();
}

QString ScriptedUserPrompts::existingDirectory(QWidget *, const QString &caption, const QString &) {
    m_prompts.append({QStringLiteral("directory"), caption, QString()});
    return takeAnswer().toString();
}

std::optional<double> ScriptedUserPrompts::askDouble(QWidget *, const QString &title, const QString &label, double,
                                                     double minimum, double maximum, int, double) {
    m_prompts.append({QStringLiteral("double"), title, label});
    const QVariant answer = takeAnswer();
    if (!answer.isValid()) {
        return std::nullopt;
    }
    // Keeps the answer within the limits of the prompt: 12 with a range of 0 to 10 gives 10.
    // std::clamp needs minimum <= maximum.
    return std::clamp(answer.toDouble(), minimum, maximum);
}

std::optional<int> ScriptedUserPrompts::askInt(QWidget *, const QString &title, const QString &label, int, int minimum,
                                               int maximum, int) {
    m_prompts.append({QStringLiteral("int"), title, label});
    const QVariant answer = takeAnswer();
    if (!answer.isValid()) {
        return std::nullopt;
    }
    return std::clamp(answer.toInt(), minimum, maximum);
}

std::optional<QString> ScriptedUserPrompts::askText(QWidget *, const QString &title, const QString &label,
                                                    const QString &) {
    m_prompts.append({QStringLiteral("text"), title, label});
    const QVariant answer = takeAnswer();
    // A queued empty string is still an answer; only an invalid QVariant gives nullopt.
    return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

std::optional<QString> ScriptedUserPrompts::askItem(QWidget *, const QString &title, const QString &label,
                                                    const QStringList &, int, bool) {
    m_prompts.append({QStringLiteral("item"), title, label});
    const QVariant answer = takeAnswer();
    return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}
