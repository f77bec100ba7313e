#pragma once

struct MainWindowContext;

// The widget in the menu bar's top-right corner holding the language button "languageSwitchButton".
void createLanguageCornerWidget(MainWindowContext &context);

// The language button's command: switches between English and Russian, stores the choice, puts every text
// of the window into the new language and says so in the status bar.
void toggleInterfaceLanguage(MainWindowContext &context);
