#include "phrasepairs.h"

namespace Localization {

// Texts shown by the model subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> modelPhrasePairs() {
    return {};
}

} // namespace Localization
