/*
 * Answers the VIA commands without touching the project's VIAs or links: registration is empty and
 * the pending key is blank, while the user's commands show a notice. completeViaAlignment clears
 * the in-progress flag before refreshing the actions, so that they reflect the cleared state.
 */
#include "viacommandstandins.h"

#include "featureunavailable.h"
#include "mainwindowcontext.h"

void registerMasterVia(MainWindowContext &, ProjectImage *, int) {}

QString pendingMasterViaKey(MainWindowContext &, ProjectImage *, int) {
    return QString();
}

void endViaPropagationOrUnlink(MainWindowContext &context, ProjectImage *, int, bool finish) {
    showFeatureUnavailable(context,
                           finish ? QStringLiteral("Завершить распространение") : QStringLiteral("Отменить связь"));
}

void linkViaBetweenLayers(MainWindowContext &context, ProjectImage *, int) {
    showFeatureUnavailable(context, QStringLiteral("Link Via between CAD layers"));
}

void completeViaAlignment(MainWindowContext &context, ProjectImage *, int) {
    context.viaAlignmentInProgress = false;
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(context.editing);
}
