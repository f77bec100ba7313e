#include "applicationmenutranslator.h"

#include "uitextcatalog.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

Localization::ApplicationMenuTranslator *g_translator = nullptr;

// The controls a widget action shows inside a menu (a label beside a spin box, a combo box, tool buttons).
void translateWidgetActionControls(QWidget *widget, int language) {
    const QList<QWidget *> controls = widget->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (auto *label = qobject_cast<QLabel *>(control)) {
            const QString text = Localization::translateText(label->text(), language);
            if (text != label->text()) {
                label->setText(text);
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            combo->setToolTip(Localization::translateText(combo->toolTip(), language));
            for (int i = 0; i < combo->count(); ++i) {
                combo->setItemText(i, Localization::translateText(combo->itemText(i), language));
            }
        } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control)) {
            spin->setToolTip(Localization::translateText(spin->toolTip(), language));
        } else if (auto *button = qobject_cast<QToolButton *>(control)) {
            Localization::translateAction(button->defaultAction(), language);
            button->setToolTip(Localization::translateText(button->toolTip(), language));
        }
    }
}

void translateMenuIn(QMenu *menu, int language) {
    if (!menu) {
        return;
    }
    const QString title = Localization::translateText(menu->title(), language);
    if (title != menu->title()) {
        menu->setTitle(title);
    }
    const QString tip = Localization::translateText(menu->toolTip(), language);
    if (tip != menu->toolTip()) {
        menu->setToolTip(tip);
    }
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        Localization::translateAction(action, language);
        if (action->menu()) {
            translateMenuIn(action->menu(), language);
        }
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
            if (QWidget *widget = widgetAction->defaultWidget()) {
                translateWidgetActionControls(widget, language);
            }
        }
    }
}

} // namespace

namespace Localization {

ApplicationMenuTranslator::ApplicationMenuTranslator(QObject *application) : m_application(application) {
    if (m_application) {
        m_application->installEventFilter(this);
    }
    g_translator = this;
}

ApplicationMenuTranslator::~ApplicationMenuTranslator() {
    if (g_translator == this) {
        g_translator = nullptr;
    }
}

void ApplicationMenuTranslator::setLanguage(int language) {
    m_language = language == kLanguageRussian ? kLanguageRussian : kLanguageEnglish;
}

QString ApplicationMenuTranslator::translate(const QString &text) const {
    return translateText(text, m_language);
}

bool ApplicationMenuTranslator::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show) {
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            translateMenu(this, menu);
        }
    } else if (event->type() == QEvent::ActionAdded) {
        if (qobject_cast<QMenu *>(watched)) {
            translateAction(static_cast<QActionEvent *>(event)->action(), m_language);
        }
    }
    return QObject::eventFilter(watched, event);
}

ApplicationMenuTranslator *installedTranslator() {
    return g_translator;
}

QString translateText(const QString &text, int language) {
    if (text.isEmpty()) {
        return text;
    }
    const QByteArray utf8 = text.toUtf8();
    for (const UiTextCatalog::Row &row : UiTextCatalog::rows()) {
        if (utf8 == row.english || utf8 == row.russian) {
            return QString::fromUtf8(language == kLanguageRussian ? row.russian : row.english);
        }
    }
    return text;
}

void translateAction(QAction *action, int language) {
    if (!action || action->isSeparator()) {
        return;
    }
    const QString text = translateText(action->text(), language);
    if (text != action->text()) {
        action->setText(text);
    }
    const QString tip = translateText(action->toolTip(), language);
    if (tip != action->toolTip()) {
        action->setToolTip(tip);
    }
}

void translateMenu(const ApplicationMenuTranslator *translator, QMenu *menu) {
    if (translator) {
        translateMenuIn(menu, translator->language());
    }
}

void translateWidget(int language, QWidget *widget) {
    if (!widget) {
        return;
    }
    widget->setWindowTitle(translateText(widget->windowTitle(), language));
    widget->setToolTip(translateText(widget->toolTip(), language));
    // Kind texts are set only when they change: setting a label's text drops a picture it shows.
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        const QString text = translateText(label->text(), language);
        if (text != label->text()) {
            label->setText(text);
        }
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        const QString text = translateText(button->text(), language);
        if (text != button->text()) {
            button->setText(text);
        }
    } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        const QString title = translateText(group->title(), language);
        if (title != group->title()) {
            group->setTitle(title);
        }
    } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = translateText(tabs->tabText(i), language);
            if (text != tabs->tabText(i)) {
                tabs->setTabText(i, text);
            }
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = translateText(combo->itemText(i), language);
            if (text != combo->itemText(i)) {
                combo->setItemText(i, text);
            }
        }
    }
}

void translateWidgetTree(QWidget *root, int language) {
    if (!root) {
        return;
    }
    translateWidget(language, root);
    const QList<QWidget *> children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        translateWidget(language, child);
    }
}

void translateApplication(ApplicationMenuTranslator *translator, int language) {
    if (translator) {
        translator->setLanguage(language);
    }
    const int target = translator ? translator->language() : language;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            translateMenuIn(menu, target);
        } else if (auto *toolbar = qobject_cast<QToolBar *>(widget)) {
            toolbar->setWindowTitle(translateText(toolbar->windowTitle(), target));
            translateAction(toolbar->toggleViewAction(), target);
        } else if (auto *button = qobject_cast<QToolButton *>(widget)) {
            button->setText(translateText(button->text(), target));
            button->setToolTip(translateText(button->toolTip(), target));
        }
    }
}

void translateApplication(int language) {
    translateApplication(g_translator, language);
}

} // namespace Localization
