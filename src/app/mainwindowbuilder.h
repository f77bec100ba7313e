#pragma once

#include "mainwindowcontext.h"

#include <QRect>

#include <memory>

class QApplication;

// Program start-up, shared by main and the tests.

// Application-wide settings made before the window exists: the window icon, the "Fusion" style and the
// image decoding limit of 2048 MB.
void prepareApplication(QApplication &application);

// Builds the main window and everything its commands work on, in start-up order, up to the application
// style sheet. Nothing is shown and no event is processed.
std::unique_ptr<MainWindowContext> buildMainWindow(QApplication &application, const MainWindowOptions &options);

// Shows the window with the start-up overlay in the current language: at 1500 x 900 centred in the screen's
// available area where that holds it, else maximised within it.
void showMainWindow(MainWindowContext &context);

// Where the window opens in a screen's available area: 1500 x 900 centred, or the whole area when smaller.
QRect initialWindowGeometry(const QRect &available);
// True when the available area cannot hold 1500 x 900.
bool opensMaximized(const QRect &available);
