/*
 * Fills the CAD tools, component library and AI menus and records the created actions in
 * context.actions, through which other code reaches them. The menus themselves must already exist
 * in context.menus, as they are used without a null check. The two library actions are connected
 * to their commands here, while the CAD tools and AI builders just create actions and set their
 * look and first state. Items appear in the order of the calls, so moving a block moves its menu
 * entry.
 */
#include "actionfactory.h"
#include "boardoutlinecommands.h"
#include "boardoutlinetoolicon.h"
#include "componentlibrarycommands.h"
#include "coppervoidtoolicon.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>

// Meant to run once for a context: a second run would append the copper tools to copperVoids
// again, and their positions would no longer match the tools.
void buildCadToolsMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *menu = context.menus.cadTools;

    // Starts disabled, as do several transform actions below; code that knows the active layer has
    // to enable them.
    a.createCadLayer = addMenuAction(context, menu, QStringLiteral("Create CAD layer..."), 40);
    a.createCadLayer->setEnabled(false);

    a.rebuildOutlineFromPhoto = addMenuAction(context, menu, QStringLiteral("Board Outline — пересоздать по фото…"));

    a.editBoardOutline = addMenuAction(context, menu, QStringLiteral("Board Outline — редактор контура…"));
    a.editBoardOutline->setIcon(makeBoardOutlineToolIcon());
    a.editBoardOutline->setToolTip(QStringLiteral("Контур платы: вершины, скругление, срез угла и размеры"));

    a.silkscreenEditor = addMenuAction(context, menu, QStringLiteral("Шелкография — текст и контуры…"));

    // Both shovel entries share this text, since straight and spline separation are operated in
    // the same way.
    const QString shovelTip = QStringLiteral("Медный CAD-слой: укажите точки разрыва, Enter завершает, Esc отменяет. "
                                             "TRACE, площадки и VIA не разрезаются.");
    using CopperVoid::VoidTool;
    // The table size is tied to kVoidToolCount: more rows than that do not compile. Raising the
    // count without adding a row leaves a zeroed entry, which the order check in the loop catches
    // in a debug build.
    const struct {
        VoidTool tool;
        const char *text;
        const char *objectName;
        bool shovel;
    } voids[CopperVoid::kVoidToolCount] = {
        {VoidTool::CircleVoid, "Пустая площадь — круг", nullptr, false},
        {VoidTool::RectangleVoid, "Пустая площадь — прямоугольник", nullptr, false},
        {VoidTool::RemoveCopperByPoints, "Удалить медь по точкам", nullptr, false},
        {VoidTool::StraightSeparation, "Лопатка — прямой разрыв", "copperSeparationShovelAction", true},
        {VoidTool::SplineSeparation, "Лопатка — сплайн", "copperSeparationSplineShovelAction", true},
    };
    // The actions are listed in the tools' order: an action's place is its tool.
    for (const auto &entry : voids) {
        // The list size before the append is the index this action will get. StraightSeparation is
        // the fourth row, so it lands at index 3 and its enum value must be 3. A release build
        // drops the check, so a reordered table would then quietly pair actions with the wrong
        // tools.
        Q_ASSERT(int(entry.tool) == int(a.copperVoids.size()));
        // The table holds plain char literals with Cyrillic text, which need decoding as UTF-8;
        // the object names are plain ASCII.
        QAction *action = addMenuAction(context, menu, QString::fromUtf8(entry.text));
        action->setIcon(CopperVoid::toolIcon(entry.tool));
        // The object name lets other code find the action by name. The rows with nullptr are left
        // unnamed, so they have to be reached through copperVoids.
        if (entry.objectName) {
            action->setObjectName(QString::fromLatin1(entry.objectName));
        }
        if (entry.shovel) {
            action->setToolTip(shovelTip);
        }
        a.copperVoids.append(action);
    }

    menu->addSeparator();

    a.selectComponent = addMenuAction(context, menu, QStringLiteral("Select component"), 41);
    a.controlPoint = addMenuAction(context, menu, QStringLiteral("Control point"), 42);

    a.horizontalCalibration = addMenuAction(context, menu, QStringLiteral("Horizontal calibration"), 43);
    a.horizontalCalibration->setIcon(resourceIcon(QStringLiteral("calibration_horizontal.xpm")));
    a.horizontalCalibration->setToolTip(QStringLiteral("Горизонтальная калибровка"));

    a.verticalCalibration = addMenuAction(context, menu, QStringLiteral("Vertical calibration"), 44);
    a.verticalCalibration->setIcon(resourceIcon(QStringLiteral("calibration_vertical.xpm")));
    a.verticalCalibration->setToolTip(QStringLiteral("Вертикальная калибровка"));

    a.alignmentPoint = addMenuAction(context, menu, QStringLiteral("Alignment reference point"), 45);
    a.manualComponentFrame = addMenuAction(context, menu, QStringLiteral("Manual component frame"), 46);
    a.aiComponentFrame = addMenuAction(context, menu, QStringLiteral("AI component frame"), 47);

    a.canvasTransform = addSubmenu(context, menu, QStringLiteral("Canvas transform"), 48);
    // The actions from here on go into the submenu, not the CAD tools menu.
    QMenu *transform = a.canvasTransform;

    a.rotate90 = addMenuAction(context, transform, QStringLiteral("Rotate canvas 90 degrees clockwise"), 49);
    a.rotate90->setIcon(resourceIcon(QStringLiteral("rotate_right.xpm")));
    // The icon text is the short caption for tool buttons; the menu entry keeps its full text.
    a.rotate90->setIconText(QStringLiteral("Rotate 90°"));
    a.rotate90->setToolTip(QStringLiteral("Rotate canvas 90 degrees clockwise"));

    a.fineRotation = addMenuAction(context, transform, QStringLiteral("Точный поворот относительно точки..."), 50);
    a.fineRotation->setObjectName(QStringLiteral("fineRotateLayerAction"));
    a.fineRotation->setIcon(resourceIcon(QStringLiteral("rotate_right.xpm")));
    a.fineRotation->setIconText(QStringLiteral("Rotate"));
    a.fineRotation->setToolTip(QStringLiteral("Точный поворот слоя вокруг одной из пяти фиксированных точек"));
    // Disabled at first, unlike the quarter turn above, which is left as created.
    a.fineRotation->setEnabled(false);

    a.fineCanvasAlignment = addMenuAction(context, transform, QStringLiteral("Точная подгонка канвы..."), 51);
    a.fineCanvasAlignment->setObjectName(QStringLiteral("fineCanvasAlignmentAction"));
    a.fineCanvasAlignment->setIcon(resourceIcon(QStringLiteral("draw_move.xpm")));
    a.fineCanvasAlignment->setIconText(QStringLiteral("Align"));
    a.fineCanvasAlignment->setToolTip(QStringLiteral("Точная подгонка канвы: масштаб и сдвиг по X/Y"));
    a.fineCanvasAlignment->setEnabled(false);

    a.assignMaster = addMenuAction(context, transform, QStringLiteral("Назначить активный слой MASTER"));
    a.assignMaster->setIcon(resourceIcon(QStringLiteral("calibration_master.xpm")));
    a.assignMaster->setToolTip(QStringLiteral("Назначает активный синхронизированный слой опорной системой "
                                              "координат. Взаимное совмещение слоёв сохраняется."));
    a.assignMaster->setEnabled(false);

    a.centerAndGuides = addMenuAction(context, transform, QStringLiteral("Центр и четыре ориентира"));
    a.centerAndGuides->setCheckable(true);
    // One icon carries both states: Qt draws the Off picture while the action is unchecked and the
    // On picture while it is checked, so no handler has to swap icons. The empty sizes leave the
    // size to the picture files.
    QIcon centerIcon;
    centerIcon.addFile(QStringLiteral(":/resources/calibration_center.xpm"), QSize(), QIcon::Normal, QIcon::Off);
    centerIcon.addFile(QStringLiteral(":/resources/calibration_center_on.xpm"), QSize(), QIcon::Normal, QIcon::On);
    a.centerAndGuides->setIcon(centerIcon);
    a.centerAndGuides->setIconText(QStringLiteral("Center +"));
    a.centerAndGuides->setToolTip(QStringLiteral("Показать или скрыть центр изображения и четыре угловых ориентира"));
    a.centerAndGuides->setEnabled(false);

    a.mirrorHorizontal = addMenuAction(context, transform, QStringLiteral("Mirror canvas horizontally"), 52);
    a.mirrorHorizontal->setIcon(resourceIcon(QStringLiteral("mirror_horizontal.xpm")));
    a.mirrorHorizontal->setIconText(QStringLiteral("Mirror H"));
    a.mirrorHorizontal->setToolTip(QStringLiteral("Mirror canvas horizontally"));

    a.mirrorVertical = addMenuAction(context, transform, QStringLiteral("Mirror canvas vertically"), 53);
    a.mirrorVertical->setIcon(resourceIcon(QStringLiteral("mirror_vertical.xpm")));
    a.mirrorVertical->setIconText(QStringLiteral("Mirror V"));
    a.mirrorVertical->setToolTip(QStringLiteral("Mirror canvas vertically"));
}

void buildComponentLibraryMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *menu = context.menus.componentLibrary;

    a.openLibrary = addMenuAction(context, menu, QStringLiteral("Open Library"), 95);
    a.openLibrary->setShortcut(QKeySequence::fromString(QStringLiteral("Ctrl+Shift+L"), QKeySequence::NativeText));
    // The handlers keep a pointer to the context, not a copy, so they see its state at the time of
    // the click. The context must therefore live as long as the window.
    MainWindowContext *ctx = &context;
    // The window is the receiver, so Qt drops the connection when the window is destroyed and the
    // handler cannot run after that.
    QObject::connect(a.openLibrary, &QAction::triggered, context.window.get(), [ctx] { openComponentLibrary(*ctx); });

    a.openFootprintLibrary = addMenuAction(context, menu, QStringLiteral("Open Footprint Library"), 96);
    a.openFootprintLibrary->setShortcut(
        QKeySequence::fromString(QStringLiteral("Ctrl+Shift+F"), QKeySequence::NativeText));
    // Inside the lambda the name means the free function with a context argument, while
    // a.openFootprintLibrary is the action that triggers it.
    QObject::connect(a.openFootprintLibrary, &QAction::triggered, context.window.get(),
                     [ctx] { openFootprintLibrary(*ctx); });
}

// Adds a single action and connects nothing to it, so its behaviour is attached through
// context.actions.
void buildAiMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    a.analyzeTopComponents = addMenuAction(context, context.menus.ai, QStringLiteral("Analyze TOP components"), 93);
}
