/*
 * Fills the image processing and synchronization menus, which must already exist in context.menus.
 * Each action is stored in context.actions, where other code can reach it; no handlers are
 * connected here. Entries appear in the order of the calls, so moving a call moves its entry.
 * Actions made with createWindowAction are given no menu and have to be added to one separately.
 */
#include "actionfactory.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"

#include <QAction>
#include <QMenu>

void buildImageProcessingMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    // Used without a null check, so the menu has to be created before this function runs.
    QMenu *menu = context.menus.imageProcessing;

    a.replacePhotoUnderCad = addMenuAction(context, menu, QStringLiteral("Заменить фото под CAD..."));
    a.replacePhotoUnderCad->setToolTip(QStringLiteral("Выбрать синхронизированный Crop без переноса CAD-геометрии"));

    menu->addSeparator();

    a.startCorner = addMenuAction(context, menu, QStringLiteral("Set START CORNER (0,0)"), 29);
    a.endCorner = addMenuAction(context, menu, QStringLiteral("Set END CORNER"), 30);
    a.cancelCrop = addMenuAction(context, menu, QStringLiteral("Cancel crop selection"), 31);

    menu->addSeparator();

    a.aiImageProcessing = addSubmenu(context, menu, QStringLiteral("Обработка изображения ИИ"), 32);

    // This action and the next two belong to the window first; they show up in the submenu only
    // through the loop below.
    a.removeGlare = createWindowAction(context, QStringLiteral("Убрать блики"), 33);
    // Set explicitly because Qt otherwise derives the tooltip from the action's text.
    a.removeGlare->setToolTip(QStringLiteral("Suppress local specular highlights on the active Crop layer"));
    a.enhanceImage = createWindowAction(context, QStringLiteral("Улучшить изображение"), 34);
    a.enhanceImage->setToolTip(
        QStringLiteral("Improve contrast, color separation and detail on the active Crop layer"));
    a.revealText = createWindowAction(context, QStringLiteral("Сделать надписи видимыми"), 35);
    a.revealText->setToolTip(QStringLiteral("Increase local contrast to reveal low-contrast markings and labels"));
    // The order of this list is the order in the submenu. An action left out would exist but have
    // no entry there.
    for (QAction *action : {a.removeGlare, a.enhanceImage, a.revealText}) {
        a.aiImageProcessing->addAction(action);
    }
}

void buildSynchronizationMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *menu = context.menus.synchronization;

    a.synchronizeByPoints = addMenuAction(context, menu, QStringLiteral("Synchronize layers by points..."), 36);

    // Only the submenu itself is created here; it starts without entries.
    a.overlayLayers = addSubmenu(context, menu, QStringLiteral("Overlay synchronized layers"), 37);

    a.clearOverlays = addMenuAction(context, menu, QStringLiteral("Clear overlay selections"), 38);

    a.removeActiveLayerFromGroup = addMenuAction(context, menu, QStringLiteral("Remove active layer from group"), 39);

    // Joins this menu after the other menus are filled.
    a.alignDrawingsByVia = createWindowAction(context, QStringLiteral("Совмещение чертежей по VIA..."), 80);
    // The two literals are joined into one string, so the space that ends the first keeps the
    // words apart.
    a.alignDrawingsByVia->setToolTip(QStringLiteral(
        "Выравнивает положение, поворот и масштаб CAD-чертежей по соответствующим VIA. После подтверждения "
        "обновляет существующие соединения концов дорожек с общими VIA."));
}
