#include "applicationmenutranslator.h"

#include "uitextcatalog.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

namespace {

Localization::ApplicationMenuTranslator *g_translator = nullptr;

void translateAction(QAction *action, int language) {
    if (!action || action->isSeparator()) {
        return;
    }
    const QString text = Localization::translateText(action->text(), language);
    if (text != action->text()) {
        action->setText(text);
    }
    const QString tip = Localization::translateText(action->toolTip(), language);
    if (tip != action->toolTip()) {
        action->setToolTip(tip);
    }
}

void translateMenu(QMenu *menu, int language) {
    if (!menu) {
        return;
    }
    const QString title = Localization::translateText(menu->title(), language);
    if (title != menu->title()) {
        menu->setTitle(title);
    }
    for (QAction *action : menu->actions()) {
        translateAction(action, language);
    }
}

void translateOneWidget(QWidget *widget, int language) {
    if (auto *menu = qobject_cast<QMenu *>(widget)) {
        translateMenu(menu, language);
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        const QString text = Localization::translateText(button->text(), language);
        if (text != button->text()) {
            button->setText(text);
        }
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        // Rich text is never matched: only plain labels are known texts.
        if (label->textFormat() != Qt::RichText) {
            const QString text = Localization::translateText(label->text(), language);
            if (text != label->text()) {
                label->setText(text);
            }
        }
    } else if (qobject_cast<QDockWidget *>(widget) || qobject_cast<QToolBar *>(widget)) {
        const QString title = Localization::translateText(widget->windowTitle(), language);
        if (title != widget->windowTitle()) {
            widget->setWindowTitle(title);
        }
    }
    const QString tip = Localization::translateText(widget->toolTip(), language);
    if (tip != widget->toolTip()) {
        widget->setToolTip(tip);
    }
    for (QAction *action : widget->actions()) {
        translateAction(action, language);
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
            translateMenu(menu, m_language);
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

void translateWidgetTree(QWidget *root, int language) {
    if (!root) {
        return;
    }
    translateOneWidget(root, language);
    const QList<QWidget *> children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        translateOneWidget(child, language);
    }
}

void translateApplication(int language) {
    if (g_translator) {
        g_translator->setLanguage(language);
    }
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget *widget : topLevels) {
        translateWidgetTree(widget, language);
    }
}

} // namespace Localization
