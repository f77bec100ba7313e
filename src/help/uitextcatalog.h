#pragma once

#include <QList>
#include <QString>

#include <span>

// The built-in keyed interface texts, each in English and Russian. Ids are stable: menus, the language
// switch and the menu translator look texts up by id; the key only documents a row.
class UiTextCatalog {
public:
    struct Row {
        int id;
        const char *key;
        const char *english; // UTF-8
        const char *russian; // UTF-8
    };

    // Every row, in ascending id order.
    static std::span<const Row> rows();
    // The row with that id, or null.
    static const Row *find(int id);
};

// Interface language codes: exactly 1 is Russian, every other value English.
inline constexpr int kLanguageEnglish = 0;
inline constexpr int kLanguageRussian = 1;

// The catalogue text of id in the given language; empty for an id the catalogue does not hold.
QString uiText(int id, int language);

// "ru" for Russian, "en" for anything else.
QString languageCode(int language);

namespace Localization {
// Every id of the catalogue, in table order.
QList<int> catalogIds();
} // namespace Localization
