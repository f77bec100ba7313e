#pragma once

// Answering the modal dialogs a command opens: a command under test blocks in the dialog's own event loop, so
// the answer is queued before the command runs.

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs the handler on the next modal dialog the command opens, however late it shows.
inline void onNextModal(const std::function<void(QDialog *)> &handler) {
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, handler] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        handler(dialog);
    });
    poll->start();
}

// Runs the answer on the dialog the command shows at once; fails the test when none is shown.
inline void whenDialogShows(std::function<void(QDialog *)> answer) {
    QTimer::singleShot(0, [answer] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(dialog);
    });
}

// Runs the command; every modal dialog it shows is rejected and counted.
inline int rejectedDialogsDuring(const std::function<void()> &command) {
    int shown = 0;
    QTimer guard;
    guard.setInterval(10);
    QObject::connect(&guard, &QTimer::timeout, &guard, [&shown] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            ++shown;
            dialog->reject();
        }
    });
    guard.start();
    command();
    return shown;
}
