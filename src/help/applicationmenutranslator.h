#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace Localization {

// Brings texts that are not set from the catalogue into the interface language. It knows the texts of the
// built-in catalogue and of the phrase tables (both directions); texts it does not know stay as they are.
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
    // Translates a menu or a window (a dialog and its controls) when it is shown, an action when it is added
    // to a menu, and a widget's tool tip when it is about to be shown.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *m_application = nullptr;
    int m_language = 0;
};

// The installed translator, or null.
ApplicationMenuTranslator *installedTranslator();

// One text into the given language; the text itself when it is not known.
QString translateText(const QString &text, int language);

// An action's text and tool tip. A tool tip is set only when its translation differs, so that an action
// without a tool tip of its own keeps showing its text. Null actions and separators are left alone.
void translateAction(QAction *action, int language);

// A menu's title and tool tip, its actions, its submenus and the controls of its widget actions, in the
// translator's language. Null menus or translators do nothing.
void translateMenu(const ApplicationMenuTranslator *translator, QMenu *menu);

// The texts one widget carries itself: window title, tool tip, and by kind the text of a label or button,
// the title of a group box, the tab texts of a tab widget, the item texts of a combo box, the placeholder of
// a text input, the unit suffix of a spin box, the headers of a table or tree and the cells of a table.
void translateWidget(int language, QWidget *widget);

// Marks a widget whose texts are names the user gave or data (a layer list, a search result): the translator
// leaves its texts and items alone. Widgets below it are still translated.
void keepUserTexts(QWidget *widget);
bool keepsUserTexts(const QWidget *widget);

// translateWidget on the widget and on every widget below it. Null does nothing.
void translateWidgetTree(QWidget *root, int language);

// Installs Qt's own translations for the language (Russian; none for English), where the system has them.
void installQtTranslations(int language);

// Stores the language in the translator (when there is one), installs Qt's translations for it, then
// translates every menu, the titles, toggle actions and actions of the toolbars, and the texts and tool tips of
// the tool buttons of the application. Other widgets are left to their owners.
void translateApplication(ApplicationMenuTranslator *translator, int language);
// The same with the installed translator.
void translateApplication(int language);

} // namespace Localization
