/*
 * Puts a button's own label and tool tip back over those its default action supplies. The setters
 * store what is wanted and end in reapply(), as does actionEvent() when the default action
 * changes, so the stored choice wins over what QToolButton copied.
 */
#include "splittoolbutton.h"

#include "applicationmenutranslator.h"
#include "phrasepairs.h"

#include <QAction>
#include <QActionEvent>

SplitToolButton::SplitToolButton(QWidget *parent) : QToolButton(parent) {}

void SplitToolButton::setFixedText(const QString &text) {
    m_fixedText = text;
    reapply();
}

void SplitToolButton::setFixedToolTip(const QString &tip) {
    m_fixedTip = tip;
    m_tipSource = TipSource::Fixed;
    reapply();
}

void SplitToolButton::setToolTipSource(TipSource source) {
    m_tipSource = source;
    reapply();
}

void SplitToolButton::actionEvent(QActionEvent *event) {
    // The base class goes first, because it copies the action's text and tool tip; reapplying
    // before it would be overwritten.
    QToolButton::actionEvent(event);
    if (event->type() == QEvent::ActionChanged && event->action() == defaultAction()) {
        reapply();
    }
}

void SplitToolButton::reapply() {
    // The fixed label is kept as it was written; shown, it follows the interface language.
    const int language = Localization::currentLanguage();
    if (!m_fixedText.isEmpty()) {
        setText(Localization::translateText(m_fixedText, language));
    }
    QAction *action = defaultAction();
    switch (m_tipSource) {
    case TipSource::Fixed:
        setToolTip(Localization::translateText(m_fixedTip, language));
        break;
    case TipSource::ActionText:
        if (action) {
            setToolTip(action->text());
        }
        break;
    case TipSource::ActionToolTip:
        if (action) {
            setToolTip(action->toolTip());
        }
        break;
    }
}
