#include "statusbarlabels.h"

#include "mainwindowcontext.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

void createStatusBarLabels(MainWindowContext &context) {
    QMainWindow *window = context.window.get();

    auto *rebuild = new QLabel(QStringLiteral("Пересчёт заливки и связей… предварительный вид"), window);
    rebuild->setObjectName(QStringLiteral("interactiveConnectivityStatus"));
    window->statusBar()->addPermanentWidget(rebuild, 0);
    rebuild->hide();

    auto *audit = new QLabel(QStringLiteral("Проверка соединений…"), window);
    audit->setToolTip(
        QStringLiteral("Фоновый аудит. До завершения отсутствие маркеров не означает отсутствие ошибок."));
    window->statusBar()->addPermanentWidget(audit, 0);
    audit->hide();

    context.interactiveRebuildLabel = rebuild;
    context.auditLabel = audit;
}
