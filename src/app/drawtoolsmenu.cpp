/*
 * Fills the drawing tools menu and the electrical circuits menu and keeps the resulting actions,
 * submenus and action groups in context.actions. Tools that exclude one another share the
 * drawingTools group, while routing modes, display modes and footprint presets have exclusive
 * groups of their own, so a choice in one leaves the others as they are. Most entries start
 * disabled, and nothing here enables them. Handlers are connected here just for the footprint
 * presets and the display modes. The window, the menu, the preset list and the remembered preset
 * id must be in the context beforehand.
 */
#include "actionfactory.h"
#include "componentlibrarycommands.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"
#include "projectworkspace.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>

namespace {

// Makes a checkable tool entry that starts disabled and joins the drawingTools group, so checking
// it unchecks the tool chosen before. The group must exist before the first call, as the action is
// added to it without a null check.
QAction *toolAction(MainWindowContext &context, QMenu *menu, const QString &text, int catalogId,
                    const QString &iconFile) {
    QAction *action = addMenuAction(context, menu, text, catalogId);
    action->setCheckable(true);
    action->setEnabled(false);
    action->setIcon(resourceIcon(iconFile));
    context.actions.drawingTools->addAction(action);
    return action;
}

// Makes a plain command that starts disabled: it is not checkable and joins no group, so
// triggering it leaves the chosen drawing tool checked. A text without a catalog id passes -1 on
// to addMenuAction.
QAction *disabledAction(MainWindowContext &context, QMenu *menu, const QString &text, int catalogId = -1) {
    QAction *action = addMenuAction(context, menu, text, catalogId);
    action->setEnabled(false);
    return action;
}

// Adds the "Add footprint" submenu with one action per preset, sorted into four submenus by the
// preset's kind. The presets and the remembered id are read once, here, so presets added to the
// context later get no entry from this code.
void buildFootprintPresetMenus(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    a.addFootprint = addSubmenu(context, context.menus.drawTools, QStringLiteral("Add footprint"), 68);
    a.addFootprint->setIcon(resourceIcon(QStringLiteral("draw_smd_footprint.xpm")));
    // Disabling the submenu's own action keeps the whole submenu shut. The preset actions are
    // disabled one by one as well, so both have to be enabled before a preset can be picked.
    a.addFootprint->menuAction()->setEnabled(false);
    a.resistorFootprints = addSubmenu(context, a.addFootprint, QStringLiteral("Resistor footprints"), 69);
    a.capacitorFootprints = addSubmenu(context, a.addFootprint, QStringLiteral("Capacitor footprints"), 70);
    a.sotPackages = addSubmenu(context, a.addFootprint, QStringLiteral("SOT packages"), 71);
    a.icPackages = addSubmenu(context, a.addFootprint, QStringLiteral("IC packages"), 72);

    a.footprintPresetGroup = new QActionGroup(context.window.get());
    a.footprintPresetGroup->setExclusive(true);
    MainWindowContext *ctx = &context;
    for (const ComponentLibrary::SmdFootprintPreset &preset : context.footprintPresets) {
        // Resistor footprints are the fallback: a kind that matches none of the tests below lands
        // there. An IC preset fails the first two tests, passes the third and goes to the IC
        // packages; a new kind needs its own branch to avoid the resistor list.
        QMenu *target = a.resistorFootprints;
        if (preset.kind == ComponentLibrary::SmdFootprintKind::CAPACITOR) {
            target = a.capacitorFootprints;
        } else if (preset.kind == ComponentLibrary::SmdFootprintKind::TRANSISTOR) {
            target = a.sotPackages;
        } else if (preset.kind == ComponentLibrary::SmdFootprintKind::IC) {
            target = a.icPackages;
        }
        QAction *action = target->addAction(preset.name);
        // The id travels with the action so that the handler below can compare it with the
        // remembered one. The property name must be the same in both places.
        action->setProperty("smdPresetCode", preset.id);
        action->setCheckable(true);
        // Checks the remembered preset from the start; when its id is not in the list, no preset
        // is checked.
        action->setChecked(preset.id == context.rememberedFootprintPresetId);
        action->setEnabled(false);
        const ComponentLibrary::FootprintDefinition &footprint = preset.snapshot.footprint;
        // The body size is printed with three decimals, so a width of 1.6 reads 1.600; the pad
        // count is the size of the pad list.
        action->setToolTip(QStringLiteral("Footprint only: %1 — %2 PAD, body %3 x %4 mm\n%5")
                               .arg(footprint.display_name)
                               .arg(footprint.pads.size())
                               .arg(footprint.body_size_mm.width(), 0, 'f', 3)
                               .arg(footprint.body_size_mm.height(), 0, 'f', 3)
                               .arg(footprint.source_document_reference));
        a.footprintPresetGroup->addAction(action);
        a.footprintPresets.append(action);
        // A copy for the handler, which runs long after the loop's reference to the preset has
        // gone.
        const QString code = preset.id;
        // The exclusive group has already checked the clicked action when triggered arrives. The
        // loop first puts the check back on the remembered preset, and the placement is asked for
        // afterwards, so a change of the check made during that call is not overwritten. The
        // captured context pointer must stay valid as long as the window lives.
        QObject::connect(action, &QAction::triggered, context.window.get(), [ctx, code] {
            // The check follows the placement that started: a refused one keeps the remembered preset checked.
            for (QAction *other : std::as_const(ctx->actions.footprintPresets))
                other->setChecked(other->property("smdPresetCode").toString() == ctx->rememberedFootprintPresetId);
            repeatFootprintPlacement(*ctx, code);
        });
    }
}

} // namespace

// Builds the menu from top to bottom: entries appear in the order of the calls, so moving a call
// moves its entry. The groups come first because toolAction adds to one of them, and actions that
// go into a second menu are made before that menu uses them.
void buildDrawToolsMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *menu = context.menus.drawTools;
    QMainWindow *window = context.window.get();

    // The window is the parent of the three groups and deletes them with itself. Being exclusive,
    // a group holds at most one checked action.
    a.drawingTools = new QActionGroup(window);
    a.drawingTools->setExclusive(true);
    a.traceRoutingModes = new QActionGroup(window);
    a.traceRoutingModes->setExclusive(true);
    a.displayModes = new QActionGroup(window);
    a.displayModes->setExclusive(true);

    // Lives only on the "PCB Drawing" toolbar.
    a.selectObject = createWindowAction(context, QStringLiteral("Select CAD object"), 54);
    a.selectObject->setCheckable(true);
    // Selection is the initial tool: it belongs to the same group as the drawing tools, so
    // checking one of them unchecks it, and checking it again releases the tool. It is checked
    // although still disabled.
    a.selectObject->setChecked(true);
    a.selectObject->setEnabled(false);
    a.selectObject->setIcon(resourceIcon(QStringLiteral("cursor_cancel.xpm")));
    a.selectObject->setToolTip(QStringLiteral("Курсор: отменить все текущие захваты и вернуться к выбору"));
    a.drawingTools->addAction(a.selectObject);

    a.drawTrace = toolAction(context, menu, QStringLiteral("Draw trace..."), 55, QStringLiteral("draw_trace.xpm"));

    a.traceRouting = addSubmenu(context, menu, QStringLiteral("Trace routing"), 56);
    // Each row points at the context field that receives its action, so a single loop builds the
    // three modes and fills routingFree, routing45 and routing90. A further mode needs a row here
    // and a field to point at.
    const struct {
        QAction **slot;
        const char *text;
        int id;
        const char *icon;
    } routing[] = {
        {&a.routingFree, "FREE - follow cursor", 57, "trace_routing_free.xpm"},
        {&a.routing45, "45 degrees", 58, "trace_routing_45.xpm"},
        {&a.routing90, "90 degrees", 59, "trace_routing_90.xpm"},
    };
    for (const auto &mode : routing) {
        QAction *action = addMenuAction(context, a.traceRouting, QString::fromUtf8(mode.text), mode.id);
        action->setCheckable(true);
        action->setEnabled(false);
        action->setIcon(resourceIcon(QString::fromLatin1(mode.icon)));
        // A group apart from the drawing tools, so changing the routing angle does not drop the
        // tool in use.
        a.traceRoutingModes->addAction(action);
        *mode.slot = action;
    }
    // Must follow the loop, which is what sets this pointer. Free routing is the starting mode.
    a.routingFree->setChecked(true);

    a.traceOverlay = addMenuAction(context, menu, QStringLiteral("TRACE OVERLAY"), 60);
    // A switch outside the groups: it can be on or off whatever tool is checked.
    a.traceOverlay->setCheckable(true);
    a.traceOverlay->setChecked(false);
    a.traceOverlay->setEnabled(false);
    a.traceOverlay->setIcon(resourceIcon(QStringLiteral("trace_overlay.xpm")));

    a.continueTrace = disabledAction(context, menu, QStringLiteral("Continue selected trace"), 66);
    a.continueTrace->setIcon(resourceIcon(QStringLiteral("draw_continue_trace.xpm")));

    // The pad shapes sit in a submenu but join the same drawingTools group as the top-level tools,
    // so choosing a shape unchecks Draw trace, for example.
    a.smdPad = addSubmenu(context, menu, QStringLiteral("Place SMD PAD"), 67);
    a.rectanglePad =
        toolAction(context, a.smdPad, QStringLiteral("Rectangle..."), 73, QStringLiteral("draw_pad_rect.xpm"));
    a.roundedRectanglePad = toolAction(context, a.smdPad, QStringLiteral("Rounded rectangle..."), 74,
                                       QStringLiteral("draw_pad_rounded_rect.xpm"));
    a.ovalPad = toolAction(context, a.smdPad, QStringLiteral("Oval..."), 75, QStringLiteral("draw_pad_oval.xpm"));
    a.roundPad = toolAction(context, a.smdPad, QStringLiteral("Round..."), 76, QStringLiteral("draw_pad_round.xpm"));

    // Called at this point so that "Add footprint" stands between the pad shapes and "Place
    // via...".
    buildFootprintPresetMenus(context);

    a.placeVia = toolAction(context, menu, QStringLiteral("Place via..."), 77, QStringLiteral("draw_via.xpm"));

    // This one action is shown twice, here and at the end of the VIA array submenu below, so
    // enabling or renaming it changes both entries.
    a.viaField = disabledAction(context, menu, QStringLiteral("Поле тепловых / силовых переходов…"));
    a.viaField->setObjectName(QStringLiteral("viaFieldAction"));
    a.viaField->setIcon(resourceIcon(QStringLiteral("via_field.xpm")));
    // The icon text is the short form that tool buttons show in place of the long menu text.
    a.viaField->setIconText(QStringLiteral("Поле VIA"));
    a.viaField->setToolTip(QStringLiteral(
        "Сетка физических VIA внутри прямоугольника, круга или нескольких областей. Предпросмотр и одна отмена."));

    a.viaArray = addSubmenu(context, menu, QStringLiteral("Массив VIA"));
    a.viaArray->setIcon(resourceIcon(QStringLiteral("via_pattern_rectangular.xpm")));
    // Shuts the submenu whatever the state of its entries. The via field action can still be
    // reached through its entry in the main menu once it is enabled itself.
    a.viaArray->menuAction()->setEnabled(false);
    a.linearArray = disabledAction(context, a.viaArray, QStringLiteral("Линейный массив..."));
    a.linearArray->setIcon(resourceIcon(QStringLiteral("via_pattern_linear.xpm")));
    a.linearArray->setToolTip(QStringLiteral("Создать ряд VIA от выбранной исходной VIA. Количество включает исходную "
                                             "VIA; шаг задаётся между центрами в миллиметрах."));
    a.rectangularArray = disabledAction(context, a.viaArray, QStringLiteral("Прямоугольный массив..."));
    a.rectangularArray->setIcon(resourceIcon(QStringLiteral("via_pattern_rectangular.xpm")));
    a.rectangularArray->setToolTip(QStringLiteral("Создать строки и столбцы VIA от выбранной исходной VIA."));
    a.circularArray = disabledAction(context, a.viaArray, QStringLiteral("Круговой массив..."));
    a.circularArray->setIcon(resourceIcon(QStringLiteral("via_pattern_circular.xpm")));
    a.circularArray->setToolTip(QStringLiteral("Создать полный круг или дугу от выбранной исходной VIA."));
    a.viaArray->addSeparator();
    a.viaArray->addAction(a.viaField);

    a.moveObject =
        toolAction(context, menu, QStringLiteral("Move selected object"), 79, QStringLiteral("draw_move.xpm"));
    a.moveTraceNode =
        toolAction(context, menu, QStringLiteral("Move trace node"), 61, QStringLiteral("trace_node_edit.xpm"));
    a.moveTraceNode->setToolTip(QStringLiteral("Захватите узел Trace левой кнопкой, переместите и отпустите."));

    // A command and not a tool: it is not checkable, so unlike the node tool above it does not
    // replace the checked tool.
    a.traceCorners = disabledAction(context, menu, QStringLiteral("Trace corners..."), 62);
    a.traceCorners->setIcon(resourceIcon(QStringLiteral("trace_corners.xpm")));
    a.traceCorners->setToolTip(QStringLiteral("Острый угол, фаска или скругление выбранной дорожки с предпросмотром."));

    a.rectangularCopperArea = toolAction(context, menu, QStringLiteral("Rectangular Copper Area"), 63,
                                         QStringLiteral("draw_copper_area.xpm"));
    a.rectangularCopperArea->setToolTip(QStringLiteral("Зажмите ЛКМ на первом углу и протяните до противоположного "
                                                       "угла. Создаёт отдельную заполненную область меди."));
    a.polygonCopperArea =
        toolAction(context, menu, QStringLiteral("Polygon Copper Area"), 64, QStringLiteral("draw_copper_area.xpm"));
    a.polygonCopperArea->setToolTip(QStringLiteral(
        "ЛКМ добавляет вершины. Щелчок по первой вершине или Enter замыкает и принимает область; Esc отменяет."));
    a.editCopperAreaCorners = toolAction(context, menu, QStringLiteral("Edit Copper Area corners"), 65,
                                         QStringLiteral("trace_node_edit.xpm"));
    a.editCopperAreaCorners->setToolTip(
        QStringLiteral("Выберите область меди, захватите угловой маркер ЛКМ, переместите и отпустите."));

    menu->addSeparator();

    // Unlike the entries made through disabledAction, this command and the next are not switched
    // off here.
    a.rebuildConnections = addMenuAction(context, menu, QStringLiteral("Обновить электрические соединения"), 81);
    a.rebuildConnections->setToolTip(QStringLiteral(
        "Пересчитывает проектные связи TRACE ↔ TRACE, TRACE ↔ PAD, TRACE ↔ PAD установленного компонента, "
        "TRACE ↔ VIA и контакты области меди с TRACE/PAD/VIA."));

    a.auditConnections = addMenuAction(context, menu, QStringLiteral("Проверить электрические цепи..."), 82);
    a.auditConnections->setToolTip(QStringLiteral("Показывает неподключённые концы, свободные PAD/VIA и возможные "
                                                  "пересечения без соединения. Проверка запускается вручную."));

    a.showElectricalState = addMenuAction(context, menu, QStringLiteral("Показывать состояние электрических связей"));
    // A switch that starts off and disabled. It is added to the electrical menu further down as
    // the same object, so its check is shared by both menus.
    a.showElectricalState->setCheckable(true);
    a.showElectricalState->setChecked(false);
    a.showElectricalState->setEnabled(false);
    a.showElectricalState->setToolTip(QStringLiteral(
        "Подтверждённая медь становится ярче; красным показываются разрывы, жёлтым — неоднозначные контакты, "
        "розовым — возможное объединение независимых цепей областью меди."));

    // Gets no entries in this function; the stored pointer is the way to add them.
    a.overlayCadLayers = addSubmenu(context, menu, QStringLiteral("Overlay synchronized CAD layers"), 83);

    a.synchronizationGuides = addSubmenu(context, menu, QStringLiteral("Временные ориентиры синхронизации"));
    a.synchronizationGuides->menuAction()->setToolTip(
        QStringLiteral("Визуальные ориентиры для точной подгонки синхронизированных слоёв. Не сохраняются в проекте "
                       "и не экспортируются в CAD/Gerber."));
    // The submenu itself is not disabled here, so it can be opened while its four commands are
    // still off.
    a.circleGuide = disabledAction(context, a.synchronizationGuides, QStringLiteral("Круг с прицелом..."));
    a.squareGuide = disabledAction(context, a.synchronizationGuides, QStringLiteral("Квадрат с прицелом..."));
    a.synchronizationGuides->addSeparator();
    a.removeLayerGuide =
        disabledAction(context, a.synchronizationGuides, QStringLiteral("Удалить ориентир активного слоя"));
    a.removeAllGuides =
        disabledAction(context, a.synchronizationGuides, QStringLiteral("Удалить все временные ориентиры"));

    a.cancelObject = disabledAction(context, menu, QStringLiteral("Cancel current object"), 85);

    menu->addSeparator();

    a.undo = disabledAction(context, menu, QStringLiteral("Undo CAD edit"), 87);
    // setShortcuts takes all the key combinations the platform defines for the command, where
    // setShortcut would take one; redo in particular may have several. A disabled action does not
    // answer its shortcut, so undo, redo and delete react to their keys only once they are
    // enabled.
    a.undo->setShortcuts(QKeySequence::Undo);
    a.redo = disabledAction(context, menu, QStringLiteral("Redo CAD edit"), 88);
    a.redo->setShortcuts(QKeySequence::Redo);
    a.deleteObject = disabledAction(context, menu, QStringLiteral("Delete selected CAD object"), 89);
    a.deleteObject->setShortcuts(QKeySequence::Delete);

    menu->addSeparator();

    // The order of the rows is part of the meaning: a row's position becomes the mode number
    // passed to setCanvasDisplayMode below.
    const struct {
        QAction **slot;
        const char *text;
        int id;
    } display[] = {
        {&a.imageOnly, "Image Only", 90},
        {&a.imageAndCad, "Image + CAD", 91},
        {&a.cadOnly, "CAD Only", 92},
    };
    for (const auto &mode : display) {
        QAction *action = addMenuAction(context, menu, QString::fromUtf8(mode.text), mode.id);
        action->setCheckable(true);
        action->setEnabled(false);
        a.displayModes->addAction(action);
        *mode.slot = action;
    }
    // Checking from code emits toggled but not triggered, so this marks the starting mode without
    // calling setCanvasDisplayMode, even if the handlers were connected earlier.
    a.imageAndCad->setChecked(true);
    // The group returns its actions in the order they were added, so Image Only gives 0, Image +
    // CAD 1 and CAD Only 2. The bound 3 equals the number of rows above and must change with it,
    // since at() does not accept an index past the end.
    for (int mode = 0; mode < 3; ++mode) {
        MainWindowContext *ctx = &context;
        QObject::connect(a.displayModes->actions().at(mode), &QAction::triggered, window,
                         [ctx, mode] { ProjectWorkspace::setCanvasDisplayMode(*ctx, mode); });
    }

    // The electrical circuits menu: created now, so it stands after AI on the menu bar.
    QMenu *electrical = window->menuBar()->addMenu(QStringLiteral("Электрические цепи"));
    context.menus.electrical = electrical;
    // The same three actions as in the drawing tools menu and not copies: text, check and enabled
    // state stay equal in both places, and a handler connected once serves both.
    electrical->addAction(a.rebuildConnections);
    electrical->addAction(a.auditConnections);
    electrical->addAction(a.showElectricalState);
    electrical->addSeparator();
    // Made directly on this menu, without addMenuAction and a catalog id, and so absent from the
    // drawing tools menu. It starts unchecked and is not disabled here; its pointer is kept in the
    // context for the code that reads or connects it.
    a.resistorPath = electrical->addAction(QStringLiteral("Показывать продолжение через резисторы (DC)"));
    a.resistorPath->setCheckable(true);
    a.resistorPath->setChecked(false);
    a.resistorPath->setToolTip(QStringLiteral(
        "Для выбранного контакта подсвечивает также цепи через назначенные двухвыводные резисторы. Медные сети не "
        "объединяются; конденсаторы остаются разрывом. Напряжение не рассчитывается."));
}
