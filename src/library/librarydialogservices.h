#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class DesktopOpener;
class QImage;
class QPixmap;
class QUrl;
class QWidget;
class UserPrompts;

// What the library's dialogs (the footprint editor, the region snapshot) ask of the user and of the desktop.
// The main window binds these to its prompts and its desktop opener; tests script them. Each member left
// empty falls back to the toolkit's own dialog or desktop service.
namespace ComponentLibrary {

struct DialogServices {
    std::function<QMessageBox::StandardButton(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)>
        question;
    std::function<void(QWidget *parent, const QString &title, const QString &text)> warning;
    // No value when the user cancels. Empty: the dialog's own input box.
    std::function<std::optional<QString>(QWidget *parent, const QString &title, const QString &label,
                                         const QString &text)>
        askText;
    // Empty when the user cancels.
    std::function<QString(QWidget *parent, const QString &caption, const QString &proposal, const QString &filter)>
        saveFileName;
    std::function<bool(const QUrl &url)> openUrl;
    std::function<void(const QImage &image)> setClipboardImage;
    // Drags files out of the program (for instance into a browser's upload field); returns when the drag ends.
    std::function<void(QWidget *source, const QList<QUrl> &files, const QPixmap &picture)> dragFiles;
    // The application settings store (openApplicationSettings); empty: the native store.
    QString settingsPath;
};

// The services asking through the prompts and opening pages and filling the clipboard through the opener
// (neither owned; a null one leaves its members empty, so that the toolkit serves them).
DialogServices dialogServicesFrom(UserPrompts *prompts, DesktopOpener *opener, const QString &settingsPath);

// The members above, or the toolkit where a member is empty. Message boxes show plain text.
QMessageBox::StandardButton askQuestion(const DialogServices &services, QWidget *parent, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton);
void showWarning(const DialogServices &services, QWidget *parent, const QString &title, const QString &text);
QString askSaveFileName(const DialogServices &services, QWidget *parent, const QString &caption,
                        const QString &proposal, const QString &filter);
bool openUrl(const DialogServices &services, const QUrl &url);
void setClipboardImage(const DialogServices &services, const QImage &image);
void dragFiles(const DialogServices &services, QWidget *source, const QList<QUrl> &files, const QPixmap &picture);

// The Russian text, or the English one while the installed translator shows English: for a short word that the
// shared phrase tables must not carry, since a pair there renames the same word in every other window too.
QString interfaceChoice(const char *russian, const char *english);

} // namespace ComponentLibrary
