#pragma once

#include "mainwindowcontext.h"

#include <memory>

class QApplication;

// Program start-up, shared by main and the tests.

// Application-wide settings made before the window exists: the window icon, the "Fusion" style and the
// image decoding limit of 2048 MB.
void prepareApplication(QApplication &application);

// Builds the main window and everything its commands work on, in start-up order, up to the application
// style sheet. Nothing is shown and no event is processed.
std::unique_ptr<MainWindowContext> buildMainWindow(QApplication &application, const MainWindowOptions &options);

// Shows the window at its size with the start-up overlay in the current language.
void showMainWindow(MainWindowContext &context);
