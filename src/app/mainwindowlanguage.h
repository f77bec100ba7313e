#pragma once

struct MainWindowContext;

// Puts every text of the main window into the current interface language: the application-wide
// translation, the Help menu, the catalogue texts of menus, actions, toolbars and docks, the texts held
// here in both languages, the language button, the recent-projects menu and the window title.
void applyMainWindowLanguage(MainWindowContext &context);

// The window title: the application title, followed by " — " and the trimmed project name when there is one.
void updateWindowTitle(MainWindowContext &context);
