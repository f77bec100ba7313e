/*
 * Creates three hidden status-bar labels and keeps the drawing-tool one in step with the canvas.
 * The rebuild and audit labels are handed out through the context, while the tool label is found
 * again by its object name, so showDrawingToolHint() has no effect until createStatusBarLabels()
 * has run.
 */
#include "statusbarlabels.h"

#include "cadcanvas.h"
#include "drawingtoolhint.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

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

    // Permanent, so that a passing message never hides it while the tool is on.
    auto *tool = new QLabel(window);
    tool->setObjectName(QStringLiteral("drawingToolStatus"));
    window->statusBar()->addPermanentWidget(tool, 0);
    tool->hide();
}

void showDrawingToolHint(MainWindowContext &context) {
    QMainWindow *window = context.window.get();
    QLabel *label = window ? window->statusBar()->findChild<QLabel *>(QStringLiteral("drawingToolStatus")) : nullptr;
    if (!label)
        return;
    const CADCanvas *canvas = context.canvas;
    // Without a canvas the hint is empty, which hides the label just as an empty hint from the
    // canvas does.
    const QString hint = canvas ? canvasToolHint(*canvas) : QString();
    label->setText(Localization::interfaceText(hint));
    label->setVisible(!hint.isEmpty());
}
