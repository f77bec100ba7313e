#pragma once

#include "mainwindowbuilder.h"
#include "scripteduserprompts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>

// Builds the main window the way main does, with a settings file of its own and scripted prompts.
struct MainWindowFixture {
    // The component library and the KiCad footprints the window would load live in the temporary folder too.
    MainWindowFixture() {
        QStandardPaths::setTestModeEnabled(true);
        QDir(dir.path()).mkpath(QStringLiteral("kicad"));
        qputenv("VELMORA_COMPONENT_LIBRARY_PATH", dir.filePath(QStringLiteral("library")).toLocal8Bit());
        qputenv("VELMORA_KICAD_FOOTPRINT_PATH", dir.filePath(QStringLiteral("kicad")).toLocal8Bit());
    }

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

// Gives the offscreen platform one screen of the given size (its available area too). Call in main before the
// application object exists; the configuration file must live until then.
inline void useVirtualScreen(QTemporaryFile &configuration, const QSize &size) {
    if (!configuration.open())
        return;
    configuration.write(QStringLiteral("{\"screens\": [{\"name\": \"virtual\", \"x\": 0, \"y\": 0, "
                                       "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, \"dpr\": 1}]}")
                            .arg(size.width())
                            .arg(size.height())
                            .toUtf8());
    configuration.flush();
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + configuration.fileName().toLocal8Bit());
}

// QTEST_MAIN on a virtual screen of the given size.
#define VELMORA_TEST_MAIN_ON_SCREEN(TestObject, width, height)                                                         \
    int main(int argc, char *argv[]) {                                                                                 \
        QTemporaryFile screenConfiguration;                                                                            \
        useVirtualScreen(screenConfiguration, QSize(width, height));                                                   \
        QApplication application(argc, argv);                                                                          \
        application.setAttribute(Qt::AA_Use96Dpi, true);                                                               \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
