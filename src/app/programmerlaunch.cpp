#include "programmerlaunch.h"

#include "mainwindowcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>

QString programmerToolPath() {
    const QString configured = qEnvironmentVariable("VELMORA_PROG_PATH");
    if (!configured.isEmpty()) {
        return configured;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Velmora-Prog/velmora-prog"));
}

void launchProgrammerTool(MainWindowContext &context) {
    const QString path = programmerToolPath();
    const QFileInfo info(path);
    const QString title = QStringLiteral("Velmora-Prog");
    if (!info.exists()) {
        context.prompts->warning(
            context.window.get(), title,
            QStringLiteral("Velmora ECU Programmer executable was not found.\nConfigured path:\n") + path);
        return;
    }
    // The companion program runs on its own: it is not waited for or watched, and outlives this one.
    if (!QProcess::startDetached(path, QStringList(), info.absolutePath())) {
        context.prompts->critical(context.window.get(), title, QStringLiteral("Failed to start:\n") + path);
    }
}
