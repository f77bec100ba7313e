#include "phrasepairs.h"

namespace Localization {

// Texts shown by the app subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> appPhrasePairs() {
    static constexpr PhrasePair pairs[] = {
        {"Project saved:\n%1", "Проект сохранён:\n%1"},
        {"Failed to save project.\n\n%1", "Не удалось сохранить проект.\n\n%1"},
        {"Failed to open project.\n\n%1", "Не удалось открыть проект.\n\n%1"},
        {"Close the current project?", "Закрыть текущий проект?"},
    };
    return pairs;
}

} // namespace Localization
