#include "alignmentcommandstandins.h"
#include "vialinkhandlers.h"

#include "cadproject.h"
#include "featureunavailable.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

namespace {

} // namespace



void alignDrawingsByVia(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Совмещение чертежей по VIA..."));
}



void preciseFitLayer(MainWindowContext &context) {
    showFeatureUnavailable(context, context.preciseFitScaleAndOffset
                                        ? QStringLiteral("Точная подгонка канвы...")
                                        : QStringLiteral("Точный поворот относительно точки..."));
}

void toggleCenterAndFourGuides(MainWindowContext &context, bool shown) {
    if (QAction *action = context.actions.centerAndGuides) {
        const QSignalBlocker blocker(action);
        action->setChecked(!shown);
    }
    showFeatureUnavailable(context, QStringLiteral("Центр и четыре ориентира"));
}

void startSynchronizationGuidePlacement(MainWindowContext &context, int shape, double, double) {
    showFeatureUnavailable(context,
                           shape == 0 ? QStringLiteral("Круг с прицелом...") : QStringLiteral("Квадрат с прицелом..."));
}

void removeSynchronizationGuide(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Удалить ориентир активного слоя"));
}

void choosePhotoUnderlay(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Заменить фото под CAD..."));
}

void nudgePhotoUnderlay(MainWindowContext &context, const QPointF &, double, int) {
    showFeatureUnavailable(context, QStringLiteral("Фото под CAD"));
}

void updatePhotoUnderlayControls(MainWindowContext &context) {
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
        if (action)
            action->setEnabled(false);
    }
}





void compareSynchronizationGuides(MainWindowContext &) {}

