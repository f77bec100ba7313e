#include "desktopopener.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>

bool QtDesktopOpener::openUrl(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

void QtDesktopOpener::setClipboardText(const QString &text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

void QtDesktopOpener::setClipboardImage(const QImage &image) {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setImage(image);
    }
}
