#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace Localization {

// Brings texts that are not set from the catalogue into the interface language. This version knows the
// texts of the built-in catalogue (both directions); texts it does not know stay as they are.
class ApplicationMenuTranslator : public QObject {
    Q_OBJECT

public:
    // Installs itself as an event filter of the application object it is given (when there is one).
    explicit ApplicationMenuTranslator(QObject *application);
    ~ApplicationMenuTranslator() override;

    int language() const { return m_language; }
    void setLanguage(int language);

    // The text in the translator's language; the text itself when it is not known.
    QString translate(const QString &text) const;

protected:
    // Translates a menu when it is shown and an action when it is added to a menu.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *m_application = nullptr;
    int m_language = 0;
};

// The installed translator, or null.
ApplicationMenuTranslator *installedTranslator();

// One text into the given language; the text itself when it is not known.
QString translateText(const QString &text, int language);

// Translates a widget and all its descendants: menus and their actions, buttons, labels, window titles of
// docks and toolbars, and tool tips.
void translateWidgetTree(QWidget *root, int language);

// Sets the installed translator's language and translates every top-level widget of the application.
void translateApplication(int language);

} // namespace Localization
