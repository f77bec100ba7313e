/*
 * Loads the interface language from the settings store, switches it between two values with
 * immediate saving, and serves catalogue texts in it.
 */
#include "languagesettings.h"

#include "applicationsettings.h"
#include "uitextcatalog.h"

namespace {
const QString kLanguageKey = QStringLiteral("ui/language");
}

LanguageSettings::LanguageSettings(const QString &settingsPath) : m_settings(openApplicationSettings(settingsPath)) {
    const QString stored = m_settings->value(kLanguageKey, QStringLiteral("en")).toString().trimmed();
    // Only "ru" in any letter case selects Russian: " RU " does after trimming, while a missing
    // key or "de" gives English.
    m_language = stored.compare(QStringLiteral("ru"), Qt::CaseInsensitive) == 0 ? kLanguageRussian : kLanguageEnglish;
}

LanguageSettings::~LanguageSettings() = default;

void LanguageSettings::toggleLanguage() {
    m_language = m_language == kLanguageEnglish ? kLanguageRussian : kLanguageEnglish;
    m_settings->setValue(kLanguageKey, languageCode(m_language));
    m_settings->sync();
}

QString LanguageSettings::text(int id) const {
    return uiText(id, m_language);
}
