/*
 * Hands links to the platform's handler once their scheme has passed a check, and puts text or
 * images on the clipboard.
 */
#include "desktopopener.h"

#include "weblink.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>

bool isOpenableDesktopUrl(const QUrl &url) {
    if (!url.isValid())
        return false;
    if (url.isLocalFile() || url.scheme() == QLatin1String("mailto"))
        return true;
    return isOpenableWebLink(url);
}

bool QtDesktopOpener::openUrl(const QUrl &url) {
    // A refused URL never reaches the desktop, and the caller gets the same false as for a failed
    // launch.
    return isOpenableDesktopUrl(url) && QDesktopServices::openUrl(url);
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
