#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>

class QApplication;
class QDialog;
class QWidget;

// Keeps every dialog of the program on its screen with its buttons in reach: a dialog larger than the available
// screen area is made smaller, and where its content cannot shrink that far, the content above its button row
// scrolls while the buttons stay below it. A dialog is looked at when it is shown and again whenever it grows
// while shown (a picture added to it), so no dialog needs to know the size of the screen it opens on.
class DialogScreenFit : public QObject {
public:
    explicit DialogScreenFit(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The room a window's frame takes beyond its contents, counted before the window system has framed it.
    static QMargins frameAllowance();

private:
    bool m_fitting = false;
};

// Installs one DialogScreenFit on the application (a second call finds the first); the application owns it.
void installDialogScreenFit(QApplication &application);

// Fits one dialog to the available area of its screen, as the installed filter does when the dialog is shown.
void fitDialogToScreen(QDialog *dialog);

// The largest size of a dialog's contents that keeps the dialog, frame included, inside the available area of the
// screen it is on.
QSize dialogRoomOnScreen(const QWidget *dialog);
