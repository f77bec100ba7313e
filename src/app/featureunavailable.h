#pragma once

#include <QString>

class QWidget;
struct MainWindowContext;

// Tells the user, in the interface language, that a command is not part of this build yet. The feature is
// named by its menu text (in either language).
void showFeatureUnavailable(MainWindowContext &context, const QString &feature);
// The same for a command that is given only its parent widget: the main window it belongs to answers.
void showFeatureUnavailable(QWidget *parent, const QString &feature);

// The message shown for such a command.
QString featureUnavailableText(int language);

// Lets the widgets of the main window find the window's context (for the overload above).
void registerMainWindowContext(MainWindowContext &context);
