#pragma once

#include <QString>

struct MainWindowContext;

// Refills File > Open Recent from the recent-project list, in the current language.
void rebuildRecentProjectsMenu(MainWindowContext &context);
// The command of one Open Recent entry.
void openRecentProjectEntry(MainWindowContext &context, const QString &path);
