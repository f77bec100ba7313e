/*
 * Answers the silkscreen command with a message that the feature is unavailable.
 */
#include "outlinecommandstandins.h"

#include "featureunavailable.h"

#include <QString>

void openSilkscreenEditor(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Шелкография — текст и контуры…"));
}
