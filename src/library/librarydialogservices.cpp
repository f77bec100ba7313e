/*
 * Routes what the library dialogs ask of the user and the desktop either to callbacks held in a
 * DialogServices or to Qt itself. dialogServicesFrom() fills that struct once, and the helpers
 * then take it on each call, test the matching member and use Qt only when it is empty. The choice
 * is made per member, so one struct can mix bound callbacks and Qt dialogs.
 */
#include "librarydialogservices.h"

#include "applicationmenutranslator.h"
#include "desktopopener.h"
#include "phrasepairs.h"
#include "uitextcatalog.h"
#include "userprompts.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDrag>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace ComponentLibrary {

// The callbacks capture the raw pointers, so prompts and opener must outlive the returned struct
// and its copies. askText and dragFiles stay empty here even when both pointers are given.
DialogServices dialogServicesFrom(UserPrompts *prompts, DesktopOpener *opener, const QString &settingsPath) {
    DialogServices services;
    if (prompts) {
        services.question = [prompts](QWidget *parent, const QString &title, const QString &text,
                                      QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
            return prompts->question(parent, title, text, buttons, defaultButton);
        };
        services.warning = [prompts](QWidget *parent, const QString &title, const QString &text) {
            prompts->warning(parent, title, text);
        };
        services.saveFileName = [prompts](QWidget *parent, const QString &caption, const QString &proposal,
                                          const QString &filter) {
            return prompts->saveFileName(parent, caption, proposal, filter);
        };
    }
    if (opener) {
        services.openUrl = [opener](const QUrl &url) { return opener->openUrl(url); };
        services.setClipboardImage = [opener](const QImage &image) { opener->setClipboardImage(image); };
    }
    services.settingsPath = settingsPath;
    return services;
}

QMessageBox::StandardButton askQuestion(const DialogServices &services, QWidget *parent, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) {
    if (services.question)
        return services.question(parent, title, text, buttons, defaultButton);
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    // Qt's default format guesses, so a title or file name containing tags inside the text would
    // be rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    // clickedButton() is null when the box ended without a button, for instance through done();
    // the result code of exec() then serves as the answer.
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : static_cast<QMessageBox::StandardButton>(answer);
}

void showWarning(const DialogServices &services, QWidget *parent, const QString &title, const QString &text) {
    if (services.warning) {
        services.warning(parent, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString askSaveFileName(const DialogServices &services, QWidget *parent, const QString &caption,
                        const QString &proposal, const QString &filter) {
    if (services.saveFileName)
        return services.saveFileName(parent, caption, proposal, filter);
    return QFileDialog::getSaveFileName(parent, caption, proposal, filter);
}

bool openUrl(const DialogServices &services, const QUrl &url) {
    if (services.openUrl)
        return services.openUrl(url);
    // The check comes first: a URL it turns down never reaches QDesktopServices, and the caller
    // gets false.
    return isOpenableDesktopUrl(url) && QDesktopServices::openUrl(url);
}

void setClipboardImage(const DialogServices &services, const QImage &image) {
    if (services.setClipboardImage) {
        services.setClipboardImage(image);
        return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setImage(image);
}

void dragFiles(const DialogServices &services, QWidget *source, const QList<QUrl> &files, const QPixmap &picture) {
    if (services.dragFiles) {
        services.dragFiles(source, files, picture);
        return;
    }
    // The drag takes ownership of the mime data and Qt disposes of the drag itself, so neither is
    // deleted here.
    auto *mime = new QMimeData;
    mime->setUrls(files);
    auto *drag = new QDrag(source);
    drag->setMimeData(mime);
    drag->setPixmap(picture);
    // Blocks until the drop or cancel. Offering only a copy keeps a drop target from treating the
    // drag as a move of the files.
    drag->exec(Qt::CopyAction);
}

QString interfaceChoice(const char *russian, const char *english) {
    const Localization::ApplicationMenuTranslator *translator = Localization::installedTranslator();
    // With no translator installed the Russian text is chosen; any installed language other than
    // Russian gives the English one. Both arguments must be UTF-8.
    return QString::fromUtf8(translator && translator->language() != kLanguageRussian ? english : russian);
}

} // namespace ComponentLibrary
