#pragma once

#include <QString>

struct MainWindowContext;

// Tells the user, in the interface language, that a command is not part of this build yet. The feature is
// named by its menu text.
void showFeatureUnavailable(MainWindowContext &context, const QString &feature);

// The message shown for such a command.
QString featureUnavailableText(int language);
