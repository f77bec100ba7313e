#pragma once

#include "mainwindowbuilder.h"
#include "scripteduserprompts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// Builds the main window the way main does, with a settings file of its own and scripted prompts.
struct MainWindowFixture {
    MainWindowFixture() { QStandardPaths::setTestModeEnabled(true); }

    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }

    void setSetting(const QString &key, const QVariant &value) const {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    // The recovery store and snapshots, and the projects folder, stay inside the temporary folder too.
    QString recoverySettingsPath() const { return dir.filePath(QStringLiteral("recovery.ini")); }
    QString recoveryFolder() const { return dir.filePath(QStringLiteral("snapshots")); }
    QString projectsFolder() const { return dir.filePath(QStringLiteral("projects")); }

    MainWindowContext &build() {
        if (!QSettings(settingsPath(), QSettings::IniFormat).contains(QStringLiteral("projects/folder"))) {
            setSetting(QStringLiteral("projects/folder"), projectsFolder());
        }
        MainWindowOptions options;
        options.settingsPath = settingsPath();
        options.prompts = &prompts;
        options.recoverySettingsPath = recoverySettingsPath();
        options.recoveryFolder = recoveryFolder();
        context = buildMainWindow(*qApp, options);
        return *context;
    }

    QTemporaryDir dir;
    ScriptedUserPrompts prompts;
    std::unique_ptr<MainWindowContext> context;
};

// The entries of a menu as text: "-" for a separator, "> title" for a submenu.
inline QStringList menuEntries(const QMenu *menu) {
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            entries.append(QStringLiteral("-"));
        } else if (action->menu()) {
            entries.append(QStringLiteral("> ") + action->text());
        } else {
            entries.append(action->text());
        }
    }
    return entries;
}
