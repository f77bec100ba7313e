/*
 * Answers the prompts of the library's dialogs from queues, so that tests can run them with nobody
 * at the screen. A test fills the queues, passes on the result of services() and afterwards reads
 * what the callbacks recorded. The callbacks keep a pointer to this struct, so it must outlive
 * them and must not be moved or copied in their place.
 */
#pragma once

#include "librarydialogservices.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QUrl>

#include <optional>

// Scripted answers for the library's dialogs, and a record of what they asked and did.
struct ScriptedDialogServices {
    QList<QMessageBox::StandardButton> questionAnswers; // none left: the default button
    QList<std::optional<QString>> textAnswers;          // none left: cancelled
    QStringList saveFileAnswers;                        // none left: cancelled
    bool openUrlSucceeds = true;

    QStringList log; // "question|title|text", "warning|title|text", "text|title|label|proposal", "save|...", ...
    QList<QUrl> openedUrls;
    QList<QImage> clipboardImages;
    QList<QList<QUrl>> draggedFiles;
    QString settingsPath;

    ComponentLibrary::DialogServices services() {
        ComponentLibrary::DialogServices s;
        s.question = [this](QWidget *, const QString &title, const QString &text, QMessageBox::StandardButtons,
                            QMessageBox::StandardButton defaultButton) {
            // Passing both texts to one arg() call fills the markers in a single pass, so a "%2"
            // inside a title stays as it is.
            log << QStringLiteral("question|%1|%2").arg(title, text);
            return questionAnswers.isEmpty() ? defaultButton : questionAnswers.takeFirst();
        };
        s.warning = [this](QWidget *, const QString &title, const QString &text) {
            log << QStringLiteral("warning|%1|%2").arg(title, text);
        };
        s.askText = [this](QWidget *, const QString &title, const QString &label,
                           const QString &text) -> std::optional<QString> {
            log << QStringLiteral("text|%1|%2|%3").arg(title, label, text);
            // A queued nullopt cancels just this prompt and leaves the later answers in place.
            return textAnswers.isEmpty() ? std::nullopt : textAnswers.takeFirst();
        };
        s.saveFileName = [this](QWidget *, const QString &caption, const QString &proposal, const QString &filter) {
            log << QStringLiteral("save|%1|%2|%3").arg(caption, proposal, filter);
            return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
        };
        s.openUrl = [this](const QUrl &url) {
            openedUrls << url;
            return openUrlSucceeds;
        };
        s.setClipboardImage = [this](const QImage &image) { clipboardImages << image; };
        s.dragFiles = [this](QWidget *, const QList<QUrl> &files, const QPixmap &) { draggedFiles << files; };
        // Read once here, while the callbacks look up their fields at each call, so it has to be
        // set before services() is called.
        s.settingsPath = settingsPath;
        return s;
    }
};

// Whether a text holds Cyrillic letters, to find texts left untranslated.
inline bool hasCyrillic(const QString &text) {
    // Only U+0400 to U+04FF counts, and one such character is enough; an empty text gives false.
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}
