#include "programmerlaunch.h"

#include "mainwindowcontext.h"
#include "phrasepairs.h"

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
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Velmora-Prog/velmora-prog") + suffix);
}

bool isStartableProgram(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.isExecutable();
}

void launchProgrammerTool(MainWindowContext &context) {
    const QString path = programmerToolPath();
    const QString title = QStringLiteral("Velmora-Prog");
    if (!isStartableProgram(path)) {
        context.prompts->warning(
            context.window.get(), title,
            Localization::interfaceText(
                QStringLiteral("Velmora ECU Programmer executable was not found.\nConfigured path:\n%1"))
                .arg(path));
        return;
    }
    // The program is started by the absolute path just checked, so that nothing else of that name is found
    // instead. The companion program runs on its own: it is not waited for or watched, and outlives this one.
    const QFileInfo info(path);
    if (!QProcess::startDetached(info.absoluteFilePath(), QStringList(), info.absolutePath())) {
        context.prompts->critical(context.window.get(), title,
                                  Localization::interfaceText(QStringLiteral("Failed to start:\n%1")).arg(path));
    }
}
