#include "phrasepairs.h"

namespace Localization {

// Texts shown by the electrical subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> electricalPhrasePairs() {
    static const PhrasePair pairs[] = {
        // Findings of the electrical audit, shown as markers.
        {"Dangling TRACE start", "Свободное начало дорожки"},
        {"Dangling TRACE end", "Свободный конец дорожки"},
        {"Ambiguous contact: %1 copper objects", "Неоднозначный контакт: медных объектов — %1"},
        {"Unconnected PAD", "Неподключённая PAD"},
        {"Unconnected VIA", "Неподключённая VIA"},
        {"Copper area has no electrical contact", "У области меди нет электрического контакта"},
        {"Copper area joins %1 independent branches", "Область меди объединяет независимые ветви: %1"},
        {"Possible unjoined TRACE crossing", "Возможное пересечение дорожек без соединения"},
        {"Unconnected footprint PAD", "Неподключённая PAD посадочного места"},
        // Failures of the background work.
        {"Connectivity rebuild failed", "Не удалось пересчитать связи"},
        {"Electrical audit failed", "Не удалось проверить электрические цепи"},
    };
    return pairs;
}

} // namespace Localization
