/*
 * Places, removes and compares temporary guides, which the session keeps under layer ids.
 * Placement only arms a one-click pick on the canvas; the click's callback stores the guide later.
 * Storing and removing both end in the same comparison, which rebuilds the canvas markers and the
 * session's message text. The centre aid works apart from this: it sets or clears the alignment
 * point on the layer itself and marks the project as changed, which the guide commands do not do.
 */
#include "synchronizationguidecommands.h"

#include "cadcanvas.h"
#include "cadproject.h"
#include "electricalviews.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "synchronizationguidecomparison.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QStatusBar>

namespace {

void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(text, milliseconds);
}

// A guide's size is given in millimeters, so a layer without a positive scale is refused, as are a
// null layer and one outside a synchronization group.
bool acceptsGuides(const ProjectImage *layer) {
    return layer && !layer->synchronizationGroupId().isEmpty() &&
           (layer->layerKind() == QLatin1String("CROP") || layer->layerKind() == QLatin1String("CAD")) &&
           layer->millimetersPerPixel() > 0.0;
}

void refreshLayerActions(MainWindowContext &context) {
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(context.activeImageIsLayer());
}

// Runs from the canvas callback, some time after the pick was armed, so the session is checked
// again. The guide goes to the layer that was active when the pick began, whichever layer is
// active at the click.
void placeSynchronizationGuide(MainWindowContext &context, const QString &layerId, int shape, double width,
                               double height, const QPointF &point) {
    if (!context.session)
        return;
    context.session->synchronizationGuides.insert(
        layerId, SynchronizationGuide{SynchronizationGuides::Shape(shape), layerId, point, width, height});
    // Has to run before the message is chosen: it clears and refills synchronizationGuideText.
    // Text still empty afterwards means there was no verdict, and the user is asked to switch to
    // another layer of the group.
    compareSynchronizationGuides(context);
    refreshLayerActions(context);
    showStatus(context,
               context.session->synchronizationGuideText.isEmpty()
                   ? Localization::interfaceText(QStringLiteral("Временный ориентир установлен. Переключитесь на "
                                                                "другой слой группы для сравнения."))
                   : context.session->synchronizationGuideText,
               7000);
}

} // namespace

void startSynchronizationGuidePlacement(MainWindowContext &context, int shape, double widthMillimeters,
                                        double heightMillimeters) {
    const ProjectImage *layer = activeDerivedLayer(context);
    if (!acceptsGuides(layer)) {
        if (context.prompts)
            context.prompts->information(context.window.get(),
                                         Localization::interfaceText(QStringLiteral("Временный ориентир")),
                                         Localization::interfaceText(QStringLiteral(
                                             "Выберите калиброванный синхронизированный Crop или CAD-слой.")));
        return;
    }
    if (!context.canvas)
        return;
    // The callback outlives this call, so it captures the layer's id instead of the pointer. The
    // context is captured by address and must still exist when the click arrives.
    const QString layerId = layer->id();
    MainWindowContext *owner = &context;
    context.canvas->pickGuidePosition(shape, widthMillimeters, heightMillimeters,
                                      [owner, layerId, shape, widthMillimeters, heightMillimeters](const QPointF &p) {
                                          placeSynchronizationGuide(*owner, layerId, shape, widthMillimeters,
                                                                    heightMillimeters, p);
                                      });
    // A timeout of 0 keeps the hint in the status bar until another message replaces it or it is
    // cleared.
    showStatus(context,
               Localization::interfaceText(
                   QStringLiteral("Укажите центр временного ориентира на канве. Esc/стрелка — отмена.")),
               0);
}

void removeSynchronizationGuide(MainWindowContext &context) {
    const ProjectImage *layer = activeDerivedLayer(context);
    if (!layer)
        return;
    context.session->synchronizationGuides.remove(layer->id());
    compareSynchronizationGuides(context);
    refreshLayerActions(context);
    showStatus(context, Localization::interfaceText(QStringLiteral("Временный ориентир активного слоя удалён.")), 4000);
}

void compareSynchronizationGuides(MainWindowContext &context) {
    // The old text and markers go first, so an early return below leaves nothing from the previous
    // layer behind.
    if (context.session)
        context.session->synchronizationGuideText.clear();
    if (!context.canvas)
        return;
    context.canvas->clearSynchronizationGuides();
    const ProjectImage *layer = activeDerivedLayer(context);
    if (!layer)
        return;
    const SynchronizationGuideComparison comparison =
        compareGuidesOnLayer(std::as_const(*context.project).layers(), context.session->synchronizationGuides, layer);
    if (comparison.hasVerdict) {
        // Three decimals are for display only: 0.0504 is shown as 0.050, while comparison.match
        // alone decides which message is used. The tolerance in the second message is fixed text
        // and does not follow a change in the comparison.
        const QString distance = QString::number(comparison.distanceMillimeters, 'f', 3);
        context.session->synchronizationGuideText =
            comparison.match
                ? Localization::interfaceText(QStringLiteral("Ориентиры совпали: отклонение %1 мм.")).arg(distance)
                : Localization::interfaceText(QStringLiteral("Отклонение ориентиров %1 мм (допуск 0,050 мм)."))
                      .arg(distance);
    }
    // Markers are set with or without a verdict, so a guide can be shown before there is another
    // one to compare it with.
    context.canvas->setSynchronizationGuides(comparison.markers);
}

void toggleCenterAndFourGuides(MainWindowContext &context, bool shown) {
    ProjectImage *layer = activeDerivedLayer(context);
    if (!layer || layer->imageWidth() <= 0 || layer->imageHeight() <= 0) {
        // The request is refused, so the action must not stay checked. Blocking its signals keeps
        // setChecked(false) from running the action's handlers.
        if (QAction *action = context.actions.centerAndGuides) {
            const QSignalBlocker blocker(action);
            action->setChecked(false);
        }
        return;
    }
    if (shown) {
        // Integer division rounds down: a layer of 1001 x 800 px gets its centre at (500, 400).
        const QPoint centre(layer->imageWidth() / 2, layer->imageHeight() / 2);
        layer->setAlignmentPoint(centre);
        showStatus(context,
                   Localization::interfaceText(
                       QStringLiteral("Центр и четыре ориентира включены: X=%1, Y=%2 px. Сохраните проект."))
                       .arg(centre.x())
                       .arg(centre.y()),
                   5000);
    } else {
        layer->clearAlignmentPoint();
        showStatus(
            context,
            Localization::interfaceText(QStringLiteral("Центр и четыре ориентира скрыты. CAD-геометрия не изменена.")),
            4000);
    }
    // Setting and clearing the point both alter the layer, so both mark the project as changed.
    // The layer table is refreshed last, when the new state is already in the layer.
    context.markProjectChanged();
    if (context.canvas)
        context.canvas->update();
    showLayerInfo(context, layer);
}
