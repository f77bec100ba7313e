#include "actionfactory.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"

#include <QAction>
#include <QMenu>

namespace {

// Without synchronized layers the overlay submenus hold only their disabled placeholder; the layer
// entries arrive with the synchronization commands.
void fillOverlayPlaceholder(QMenu *menu, const QString &placeholder) {
    menu->clear();
    QAction *empty = menu->addAction(placeholder);
    empty->setEnabled(false);
}

} // namespace

void buildImageProcessingMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *menu = context.menus.imageProcessing;

    a.replacePhotoUnderCad = addMenuAction(context, menu, QStringLiteral("Заменить фото под CAD..."));
    a.replacePhotoUnderCad->setToolTip(QStringLiteral("Выбрать синхронизированный Crop без переноса CAD-геометрии"));
    routeToUnavailable(context, a.replacePhotoUnderCad);

    menu->addSeparator();

    a.startCorner = addMenuAction(context, menu, QStringLiteral("Set START CORNER (0,0)"), 29);
    routeToUnavailable(context, a.startCorner);
    a.endCorner = addMenuAction(context, menu, QStringLiteral("Set END CORNER"), 30);
    routeToUnavailable(context, a.endCorner);
    a.cancelCrop = addMenuAction(context, menu, QStringLiteral("Cancel crop selection"), 31);
    routeToUnavailable(context, a.cancelCrop);

    menu->addSeparator();

    a.aiImageProcessing = addSubmenu(context, menu, QStringLiteral("Обработка изображения ИИ"), 32);

    a.removeGlare = createWindowAction(context, QStringLiteral("Убрать блики"), 33);
    a.removeGlare->setToolTip(QStringLiteral("Suppress local specular highlights on the active Crop layer"));
    a.enhanceImage = createWindowAction(context, QStringLiteral("Улучшить изображение"), 34);
    a.enhanceImage->setToolTip(
        QStringLiteral("Improve contrast, color separation and detail on the active Crop layer"));
    a.revealText = createWindowAction(context, QStringLiteral("Сделать надписи видимыми"), 35);
    a.revealText->setToolTip(QStringLiteral("Increase local contrast to reveal low-contrast markings and labels"));
    for (QAction *action : {a.removeGlare, a.enhanceImage, a.revealText}) {
        a.aiImageProcessing->addAction(action);
        routeToUnavailable(context, action);
    }
}

void buildSynchronizationMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *menu = context.menus.synchronization;

    a.synchronizeByPoints = addMenuAction(context, menu, QStringLiteral("Synchronize layers by points..."), 36);
    routeToUnavailable(context, a.synchronizeByPoints);

    a.overlayLayers = addSubmenu(context, menu, QStringLiteral("Overlay synchronized layers"), 37);
    QMenu *overlay = a.overlayLayers;
    QObject::connect(overlay, &QMenu::aboutToShow, overlay, [overlay] {
        fillOverlayPlaceholder(overlay, QStringLiteral("No synchronized layers for the active layer"));
    });

    a.clearOverlays = addMenuAction(context, menu, QStringLiteral("Clear overlay selections"), 38);
    routeToUnavailable(context, a.clearOverlays);

    a.removeActiveLayerFromGroup = addMenuAction(context, menu, QStringLiteral("Remove active layer from group"), 39);
    routeToUnavailable(context, a.removeActiveLayerFromGroup);

    // Joins this menu after the other menus are filled.
    a.alignDrawingsByVia = createWindowAction(context, QStringLiteral("Совмещение чертежей по VIA..."), 80);
    a.alignDrawingsByVia->setToolTip(QStringLiteral(
        "Выравнивает положение, поворот и масштаб CAD-чертежей по соответствующим VIA. После подтверждения "
        "обновляет существующие соединения концов дорожек с общими VIA."));
    routeToUnavailable(context, a.alignDrawingsByVia);
}

void fillCadOverlayPlaceholder(QMenu *menu) {
    fillOverlayPlaceholder(menu, QStringLiteral("No synchronized CAD layers"));
}
