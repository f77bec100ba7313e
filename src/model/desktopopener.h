#pragma once

#include <QString>
#include <QUrl>

class QImage;

// The desktop's services (a web page, a local file or folder, the mail client, the clipboard) behind one
// object, so that tests can replace them.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Opens a web address, a "file:" URL or a "mailto:" link with the desktop's handler; false on failure.
    virtual bool openUrl(const QUrl &url) = 0;
    virtual void setClipboardText(const QString &text) = 0;
    virtual void setClipboardImage(const QImage &image) = 0;
};

// True for what any opener may hand to the desktop: a local file, a "mailto:" link, or a web address that
// passes isOpenableWebLink.
bool isOpenableDesktopUrl(const QUrl &url);

// The desktop services of the platform; openUrl refuses what isOpenableDesktopUrl refuses.
class QtDesktopOpener : public DesktopOpener {
public:
    bool openUrl(const QUrl &url) override;
    void setClipboardText(const QString &text) override;
    void setClipboardImage(const QImage &image) override;
};
