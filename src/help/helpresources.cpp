#include "helpresources.h"

#include <QtGlobal>

// Outside any namespace: the resource initialiser is declared in the global one.
static void initHelpResources() {
    Q_INIT_RESOURCE(velmora_help);
}

namespace Help {

void ensureHelpResources() {
    static const bool registered = [] {
        initHelpResources();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace Help
