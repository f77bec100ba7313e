/*
 * Answers the alignment and photo-underlay commands with a notice that names the command, and
 * keeps the underlay controls in step with the active layer. The notices change nothing in the
 * project, while the control update reads the context and sets enabled states.
 */
#include "alignmentcommandstandins.h"
#include "vialinkhandlers.h"

#include "cadproject.h"
#include "featureunavailable.h"
#include "mainwindowcontext.h"

#include <QAction>
#include <QMenu>

void preciseFitLayer(MainWindowContext &context) {
    showFeatureUnavailable(context, context.preciseFitScaleAndOffset
                                        ? QStringLiteral("Точная подгонка канвы...")
                                        : QStringLiteral("Точный поворот относительно точки..."));
}

void choosePhotoUnderlay(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Заменить фото под CAD..."));
}

void nudgePhotoUnderlay(MainWindowContext &context, const QPointF &, double, int) {
    showFeatureUnavailable(context, QStringLiteral("Фото под CAD"));
}

void updatePhotoUnderlayControls(MainWindowContext &context) {
    // Stays null without a project, outside editing or while an original photo is active, which
    // turns the choose action off.
    const ProjectImage *layer = nullptr;
    if (context.project && context.editing && context.activeImageIsLayer)
        layer = std::as_const(*context.project).findLayer(context.activeImageId);
    const bool cadLayer = layer && layer->layerKind() == QLatin1String("CAD") && !layer->isLocked();
    const PhotoUnderlayToolbarControls &controls = context.photoUnderlayControls;
    if (controls.choosePhoto)
        controls.choosePhoto->setEnabled(cadLayer);
    // Moving and turning a photo under the layer comes with the photo itself.
    for (QAction *action :
         {controls.moveMenu ? controls.moveMenu->menuAction() : nullptr,
          controls.rotationMenu ? controls.rotationMenu->menuAction() : nullptr, controls.moveUp, controls.moveDown,
          controls.moveLeft, controls.moveRight, controls.rotateLeft, controls.rotateRight}) {
        // The list may hold nulls, since a menu or action that was not created is passed over
        // here.
        if (action)
            action->setEnabled(false);
    }
}
