#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The current interface language, kept in the application's settings store under "ui/language" ("en" or
// "ru"). The store stays open for the holder's whole life.
class LanguageSettings {
public:
    // An empty path selects the application's native settings store; otherwise an INI file at that path.
    explicit LanguageSettings(const QString &settingsPath = QString());
    ~LanguageSettings();

    LanguageSettings(const LanguageSettings &) = delete;
    LanguageSettings &operator=(const LanguageSettings &) = delete;

    // 0 English, 1 Russian.
    int language() const { return m_language; }
    // Switches between English and Russian and writes the new value at once. A store that cannot be
    // written does not stop the switch.
    void toggleLanguage();
    // The catalogue text of id in the current language; empty for an unknown id.
    QString text(int id) const;

private:
    std::unique_ptr<QSettings> m_settings;
    int m_language = 0;
};
