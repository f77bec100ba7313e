#include "phrasepairs.h"

namespace Localization {

// Texts shown by the boardview subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> boardviewPhrasePairs() {
    static constexpr PhrasePair pairs[] = {
        {"Clean PCB view is not available in this build yet.",
         "Чистая PCB: просмотр платы пока недоступен в этой сборке."},
    };
    return pairs;
}

} // namespace Localization
