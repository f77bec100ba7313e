#pragma once

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QObject>
#include <QString>

// What the canvas's context menus share: an entry with its effect, project texts that read as written, and the
// opening of a menu where the click was.

// An entry of the menu whose triggering runs the callback.
template <typename Callback> QAction *addMenuEntry(QMenu *menu, const QString &text, Callback callback) {
    QAction *action = menu->addAction(text);
    QObject::connect(action, &QAction::triggered, menu, callback);
    return action;
}

// A project text (a reference, a name, a pin number) in a menu entry: "&" is not a mnemonic there.
inline QString menuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Runs the menu at the click's global position (rounded half away from zero) and accepts the click.
inline void execMenuAt(QMenu &menu, QMouseEvent *event) {
    menu.exec(event->globalPosition().toPoint());
    event->accept();
}
