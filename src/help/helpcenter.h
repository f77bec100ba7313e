#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace Help {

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

// Controller of the Help menu. It fills the menu and keeps its texts in the interface language. The help
// centre, the user guide and the About dialog are not part of this build yet: asking for one of them goes
// to the unavailable handler, which the main window sets to tell the user so.
class Center : public QObject {
    Q_OBJECT

public:
    Center(QMenu *helpMenu, QWidget *mainWindow);

    void setLanguage(int language);
    int language() const { return m_language; }

    void open(const QString &topicId);
    void openGuide(const QString &sectionId);
    void showAbout();

    void setUnavailableHandler(std::function<void(const QString &feature)> handler);

private:
    void reportUnavailable(const QString &feature) const;

    QPointer<QMenu> m_helpMenu;
    QPointer<QWidget> m_mainWindow;
    QPointer<QMenu> m_stagesMenu;
    QPointer<QMenu> m_quickHelpMenu;
    QAction *m_fullGuideAction = nullptr;
    QList<QAction *> m_topicActions;
    QList<QAction *> m_stageActions;
    int m_language = 1;
    std::function<void(const QString &)> m_unavailable;
};

} // namespace Help
