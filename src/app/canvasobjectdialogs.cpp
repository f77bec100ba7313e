/*
 * Supplies the canvas with the copper contacts dialog, the warnings after copper rules are
 * applied, and its ways to mark the project changed and show status messages. An accepted dialog
 * is boiled down to a plain choice and returned to the canvas; nothing is written to the project
 * here. The handlers look up project and window on each call, while context and canvas are held by
 * pointer and must outlive them.
 */
#include "canvasobjectdialogs.h"

#include "cadcanvas.h"
#include "cadproject.h"
#include "groundplanedialog.h"
#include "groundplanewarnings.h"
#include "mainwindowcontext.h"

#include <QMainWindow>
#include <QStatusBar>

void connectCanvasObjectDialogs(MainWindowContext &context) {
    CADCanvas *canvas = context.canvas;
    if (!canvas)
        return;
    MainWindowContext *ctx = &context;
    canvas->setCopperContactsDialog(
        [ctx, canvas](const CopperArea &area,
                      const ProjectImage &layer) -> std::optional<CADCanvas::CopperContactsChoice> {
            CADProject *project = ctx->project.get();
            if (!project)
                return std::nullopt;
            // The dialog receives addresses inside the project, so the project has to stay in
            // place until runDialog() returns.
            GroundPlane::Dialog dialog(area, canvas, &layer, &project->layers(), &project->viaLinks(),
                                       &project->componentInstances());
            // Cancelling gives the same nullopt as a missing project, so the canvas cannot tell
            // the two apart.
            if (canvas->runDialog(dialog) != QDialog::Accepted)
                return std::nullopt;
            CADCanvas::CopperContactsChoice choice;
            choice.clearanceMillimeters = dialog.clearanceMillimeters();
            choice.netName = dialog.netName();
            choice.autoRefill = dialog.autoRefill();
            const QMap<QString, int> modes = dialog.contactModes();
            // The dialog reports modes as ints; the cast relies on each being a valid ContactMode
            // value.
            for (auto it = modes.cbegin(); it != modes.cend(); ++it)
                choice.contactModes.insert(it.key(), static_cast<ContactMode>(it.value()));
            return choice;
        },
        [ctx, canvas](const QString &text, bool applied) {
            // The warnings are shown without a project too, then with no layers to refer to.
            CADProject *project = ctx->project.get();
            GroundPlane::showApplyWarnings(canvas, project ? &project->layers() : nullptr,
                                           canvas->focusObjectCallback(), text, applied);
        });
    canvas->setProjectEditedCallback([ctx] { ctx->markProjectChanged(); });
    canvas->setStatusMessageCallback([ctx](const QString &text, int milliseconds) {
        if (ctx->window)
            ctx->window->statusBar()->showMessage(text, milliseconds);
    });
}
