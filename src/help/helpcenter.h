#pragma once

#include "aboutinfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class DesktopOpener;
class QAction;
class QDialog;
class QMenu;
class QTextBrowser;
class QTreeWidget;
class QWidget;

namespace Help {

class AboutDialog;
class FullGuideDialog;

// One short help topic of the help centre.
struct Topic {
    QString id;
    int stage = 0;
    QString russianTitle;
    QString englishTitle;
    QString russianResource;
    QString englishResource;
};

// The help topics, in menu order.
const QList<Topic> &helpTopics();
// Title of help stage 1..5 in the language; empty for any other stage.
QString helpStageTitles(int stage, int language);
// Title of user-guide stage 1..9 in the language; empty for any other stage.
QString guideStageTitles(int stage, int language);

// Controller of the Help menu: fills the menu, opens the help centre (a tree of short topics by stage of the
// work beside the selected article), the full user guide and the About dialog, and keeps all of them in the
// interface language. Each dialog is created on request, deleted when the user closes it, and raised when it
// is asked for again while open.
class Center : public QObject {
    Q_OBJECT

public:
    Center(QMenu *helpMenu, QWidget *mainWindow);
    ~Center() override;

    void setLanguage(int language);
    int language() const { return m_language; }

    // The help centre on a topic (an empty id keeps the current one of an open dialog).
    void open(const QString &topicId);
    // The user guide on a section or a stage ("stage:05"); empty: the guide's start.
    void openGuide(const QString &sectionId);
    void showAbout();

    // Where the About dialog copies the contacts and opens the mail link; null: the desktop services.
    void setDesktopOpener(DesktopOpener *opener) { m_opener = opener; }
    // The maker contact the About dialog shows; the build configuration's until set.
    void setMakerContact(const MakerContact &contact) { m_contact = contact; }

    // The open dialogs, null when closed.
    QDialog *helpDialog() const;
    FullGuideDialog *guideDialog() const;
    AboutDialog *aboutDialog() const;

    // The help centre's parts, also for a dialog built elsewhere with the same object names.
    static void populateDialog(QDialog *dialog, int language, const QString &topicId);
    static void selectTopic(QTreeWidget *tree, const QString &id);
    static void showSelectedTopic(QTreeWidget *tree, QTextBrowser *article, int language);
    // The Markdown article of a topic in the language, or the "Help unavailable" text.
    static QString loadTopic(const QString &id, int language);

private:
    QDialog *buildHelpDialog(QWidget *parent);
    void forgetWhenClosed(QDialog *dialog);

    QPointer<QMenu> m_helpMenu;
    QPointer<QWidget> m_mainWindow;
    QPointer<QDialog> m_helpDialog;
    QPointer<FullGuideDialog> m_guideDialog;
    QPointer<AboutDialog> m_aboutDialog;
    QPointer<QMenu> m_stagesMenu;
    QPointer<QMenu> m_quickHelpMenu;
    // The entries die with the Help menu, which may go before the controller during shut-down.
    QPointer<QAction> m_fullGuideAction;
    QList<QPointer<QAction>> m_topicActions;
    QList<QPointer<QAction>> m_stageActions;
    int m_language = 1;
    DesktopOpener *m_opener = nullptr;
    MakerContact m_contact = buildMakerContact();
};

} // namespace Help
