#pragma once

#include <QString>
#include <QToolButton>

// A tool button whose default action gives it icon, state and command, while its own label stays: a plain
// QToolButton copies the default action's text and tool tip again on every change of the action (enabled,
// checked, language), which would overwrite the label the toolbar gives the button.
class SplitToolButton : public QToolButton {
    Q_OBJECT

public:
    enum class TipSource { Fixed, ActionText, ActionToolTip };

    explicit SplitToolButton(QWidget *parent = nullptr);

    // A fixed button text; an empty one lets the default action's text show.
    void setFixedText(const QString &text);
    // A fixed tool tip.
    void setFixedToolTip(const QString &tip);
    // The tool tip follows the default action's text or tool tip.
    void setToolTipSource(TipSource source);
    TipSource toolTipSource() const { return m_tipSource; }

protected:
    void actionEvent(QActionEvent *event) override;

private:
    void reapply();

    QString m_fixedText;
    QString m_fixedTip;
    TipSource m_tipSource = TipSource::ActionToolTip;
};
