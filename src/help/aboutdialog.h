#pragma once

#include "aboutinfo.h"

#include <QDialog>
#include <QPixmap>

class DesktopOpener;
class QLabel;
class QPushButton;
class QWidget;

namespace Help {

// The program's About window: a dark card over a painted gradient with the logo, the edition line, the title,
// a one-line description and, when the build names one, the maker contact; below it the version with the
// third-party notices, and a footer with the evaluation note and the build stamp. Deleted when closed.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // The desktop opener takes the copied contacts and the mail link; null: the desktop services of the
    // platform. The contact defaults to the one of the build configuration.
    explicit AboutDialog(QWidget *parent, DesktopOpener *opener = nullptr,
                         const MakerContact &contact = buildMakerContact());
    ~AboutDialog() override;

    // 1 Russian, anything else English: sets every text.
    void setLanguage(int language);
    int language() const { return m_language; }

    // The four lines "Copy contacts" puts on the clipboard.
    QString contactsText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void copyContacts();
    void writeEmail();
    void showNotices();

    QPixmap m_background;
    QLabel *m_edition = nullptr;
    QLabel *m_makerCaption = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_contactCaption = nullptr;
    QLabel *m_footer = nullptr;
    QPushButton *m_copyContacts = nullptr;
    QPushButton *m_writeEmail = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_version = nullptr;
    QPushButton *m_notices = nullptr;
    DesktopOpener *m_opener = nullptr;
    MakerContact m_contact;
    int m_language = 1;
};

// The third-party notice of the libraries the program ships with: Qt, its run-time version and licence, in the
// language; the licence texts themselves are among the resources (licenceTexts).
QString thirdPartyNotice(int language);
// The full texts of the LGPL-3.0 and of the GPL-3.0 it builds on, as shipped among the resources.
QString licenceTexts();

} // namespace Help
