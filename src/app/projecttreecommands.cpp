/*
 * Turns clicks, check marks and right clicks in the project tree into calls of the commands that
 * do the work. A row is known by the kind, id and slot code stored in its item roles. A click goes
 * straight to a command through activateProjectTreeItem. A right click first becomes a plain list
 * of entries, chosen by the row's kind, which showProjectTreeContextMenu displays and from which
 * it runs the chosen callback. The callbacks hold a pointer to the context and copies of ids, not
 * pointers to layers or tree items.
 */
#include "projecttreecommands.h"

#include "activelayerswitch.h"
#include "addphoto.h"
#include "cadproject.h"
#include "componentlibrarycommands.h"
#include "deletelayercommand.h"
#include "derivedlayercommands.h"
#include "layerinfotable.h"
#include "layertreecommands.h"
#include "mainwindowcontext.h"
#include "manufacturingactions.h"
#include "pcbboardviewpanel.h"
#include "phrasepairs.h"
#include "previewbars.h"
#include "projecttree.h"
#include "projectworkspace.h"
#include "removephotocommand.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>

namespace {

// The prefix also takes in the action rows such as "gerber_export_action", so they offer this menu
// on a right click besides their own command on a click. "pcb_clean_view_action" does not match
// and has no menu.
bool isManufacturingMenuKind(const QString &kind) {
    return kind == QLatin1String("pcb_root") || kind == QLatin1String("pcb_gerber_root") ||
           kind.startsWith(QLatin1String("gerber_"));
}

bool isPhotoMenuKind(const QString &kind) {
    return kind == QLatin1String("images_root") || kind == QLatin1String("image_slot") ||
           kind == QLatin1String("image");
}

// The root rows belong here too: layerMenu finds no layer for them and offers loading or creating
// one instead.
bool isLayerMenuKind(const QString &kind) {
    return kind == QLatin1String("layer") || kind == QLatin1String("cad_layer") ||
           kind == QLatin1String("layers_root") || kind == QLatin1String("working_layers_root") ||
           kind == QLatin1String("crop_layers_root") || kind == QLatin1String("cad_layers_root");
}

// The text must be UTF-8, since several entries are Russian literals.
ProjectTreeMenuEntry entry(const char *text, std::function<void()> run, bool enabled = true) {
    return {QString::fromUtf8(text), std::move(run), enabled};
}

// An entry with empty text and no callback; the empty text is what showProjectTreeContextMenu
// recognises as a separator.
ProjectTreeMenuEntry separator() {
    return {};
}

// Whether the last export folder can be opened is decided while the list is built, so the list has
// to be made anew for each showing. Without a session the entry is disabled.
QList<ProjectTreeMenuEntry> manufacturingMenu(MainWindowContext &context) {
    MainWindowContext *ctx = &context;
    return {entry("Обновить все Gerber-слои", [ctx] { refreshGerberInMemory(*ctx); }),
            entry("Проверить производственный комплект", [ctx] { validateGerberPackage(*ctx); }),
            entry("Правила изготовителя для меди...", [ctx] { editManufacturerRules(manufacturingSession(*ctx)); }),
            entry("Параметры паяльной маски...", [ctx] { editSolderMask(manufacturingSession(*ctx)); }),
            separator(),
            entry("Экспортировать в новую папку...", [ctx] { exportGerberFolder(*ctx); }),
            entry("Экспортировать ZIP...", [ctx] { exportGerberZip(*ctx); }),
            entry(
                "Открыть папку последнего экспорта",
                [ctx] { openLastExportFolder(ctx->session.get(), ctx->prompts, ctx->window.get(), ctx->opener); },
                context.session && !context.session->lastExportFolder.isEmpty())};
}

// An image root or a slot row gets only the loading entry; removal needs a photo and is added for
// the kind "image" alone. The slot code is copied into the callback, which runs after this
// function has returned.
QList<ProjectTreeMenuEntry> photoMenu(MainWindowContext &context, const QString &kind, const QString &id,
                                      const QString &slotCode) {
    MainWindowContext *ctx = &context;
    QList<ProjectTreeMenuEntry> entries = {
        entry("Загрузить фото...", [ctx, slotCode] { addPhotoToImages(*ctx, slotCode); })};
    if (kind == QLatin1String("image")) {
        entries.append(separator());
        entries.append(entry("Удалить фото...", [ctx, id] { removeOriginalPhoto(*ctx, id); }));
    }
    return entries;
}

// The layer found here serves only to choose the entries and their wording. The callbacks capture
// its id instead of the pointer, because the menu runs an event loop while it is open and the
// pointer need not stay valid until an entry is chosen.
QList<ProjectTreeMenuEntry> layerMenu(MainWindowContext &context, const QString &kind, const QString &id) {
    MainWindowContext *ctx = &context;
    const ProjectImage *layer = nullptr;
    for (const ProjectImage &candidate : std::as_const(*context.project).layers()) {
        if (!id.isEmpty() && candidate.id() == id) {
            layer = &candidate;
            break;
        }
    }
    // Reached for the root rows and also for a layer row whose id the document does not hold, so
    // such a row offers no command on a layer.
    if (!layer) {
        if (kind == QLatin1String("cad_layers_root"))
            return {entry("Create CAD layer...", [ctx] { createCadLayer(*ctx, nullptr); })};
        return {entry("Load layer...", [ctx] { loadWorkingLayer(*ctx); })};
    }
    const QString layerKind = layer->layerKind();
    QList<ProjectTreeMenuEntry> entries = {entry("Select layer", [ctx, id] { selectTreeLayer(*ctx, id); })};
    // The source layer is looked up again by id at the moment the entry is chosen.
    if (layerKind == QLatin1String("CROP") || layerKind == QLatin1String("CAD"))
        entries.append(entry("Create CAD layer...", [ctx, id] { createCadLayer(*ctx, ctx->project->findLayer(id)); }));
    if (layerKind == QLatin1String("CAD")) {
        entries.append(separator());
        const QString type = layer->gerberLayerType();
        const QString side = layer->gerberLayerSide();
        // Both type and side must fit: a COPPER layer on TOP gets the silkscreen entry, a COPPER
        // layer with any other side than TOP or BOTTOM does not.
        if ((type == QLatin1String("COPPER") || type == QLatin1String("SILKSCREEN")) &&
            (side == QLatin1String("TOP") || side == QLatin1String("BOTTOM")))
            entries.append(entry("Шелкография — текст и контуры…", [ctx, id] { openTreeLayerSilkscreen(*ctx, id); }));
        // The wording names the change the toggle will make, judged by the layer's state when the
        // menu is built.
        entries.append(entry(layer->isVisible() ? "Hide CAD layer" : "Show CAD layer",
                             [ctx, id] { toggleTreeLayerVisible(*ctx, id); }));
        entries.append(entry(layer->isLocked() ? "Unlock CAD layer" : "Lock CAD layer",
                             [ctx, id] { toggleTreeLayerLocked(*ctx, id); }));
        entries.append(entry("Rename...", [ctx, id] { renameTreeLayer(*ctx, id); }));
        entries.append(entry("Gerber layer type...", [ctx, id] { chooseTreeLayerGerberType(*ctx, id); }));
        entries.append(entry("Color...", [ctx, id] { chooseTreeLayerColor(*ctx, id); }));
        entries.append(entry("Opacity...", [ctx, id] { chooseTreeLayerOpacity(*ctx, id); }));
    }
    entries.append(separator());
    entries.append(entry("Delete layer...", [ctx, id] { deleteLayer(*ctx, id); }));
    return entries;
}

} // namespace

// Call this once per tree: a second call would connect the lambdas again and run each command
// twice. The tree is the context object of every connection, the button's included, so they end
// with it; the main window context must live at least as long.
void connectProjectTree(MainWindowContext &context) {
    QTreeWidget *tree = context.projectTree;
    if (!tree)
        return;
    MainWindowContext *ctx = &context;
    QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                     [ctx](QTreeWidgetItem *item, int column) { activateProjectTreeItem(*ctx, item, column); });
    // Qt emits itemChanged for changes made by code as well as by the user, so filling the tree
    // can reach this handler unless its signals are blocked.
    QObject::connect(tree, &QTreeWidget::itemChanged, tree, [ctx](QTreeWidgetItem *item, int column) {
        ProjectWorkspace::applyProjectTreeCheckState(*ctx, item, column);
    });
    QObject::connect(tree, &QTreeWidget::customContextMenuRequested, tree,
                     [ctx](const QPoint &position) { showProjectTreeContextMenu(*ctx, position); });
    if (QPushButton *workingCopy = context.workingCopyButton)
        QObject::connect(workingCopy, &QPushButton::clicked, tree, [ctx] { createWorkingCopy(*ctx); });
}

// The column is ignored: a click anywhere in a row acts on the whole row. Kinds without a branch,
// such as the layer roots, do nothing beyond ending a pending synchronization.
void activateProjectTreeItem(MainWindowContext &context, QTreeWidgetItem *item, int) {
    if (!item || !context.project || !context.session)
        return;
    // A click in the tree ends a synchronization by points that is being picked.
    if (context.session->pendingSynchronization.pending)
        cancelSynchronizationFromPreviewBar(context);
    const QString id = item->data(0, ProjectTree::IdRole).toString();
    const QString kind = item->data(0, ProjectTree::KindRole).toString();
    CADProject &project = *context.project;
    if (kind == QLatin1String("pcb_clean_view_action")) {
        if (context.mainTabs && context.cleanPcbPanel)
            context.mainTabs->setCurrentWidget(context.cleanPcbPanel);
    } else if (kind == QLatin1String("gerber_validate_action")) {
        validateGerberPackage(context);
    } else if (kind == QLatin1String("gerber_manufacturer_rules_action")) {
        editManufacturerRules(manufacturingSession(context));
    } else if (kind == QLatin1String("gerber_solder_mask_action")) {
        editSolderMask(manufacturingSession(context));
    } else if (kind == QLatin1String("gerber_export_action")) {
        exportGerberFolder(context);
    } else if (kind == QLatin1String("gerber_export_zip_action")) {
        exportGerberZip(context);
    } else if (kind == QLatin1String("gerber_open_export_action")) {
        openLastExportFolder(context.session.get(), context.prompts, context.window.get(), context.opener);
    } else if (kind == QLatin1String("component_library")) {
        startComponentCatalogLoad(context);
    } else if (kind == QLatin1String("image") && !id.isEmpty()) {
        // A row whose photo is no longer in the document must not become the source of the next
        // working copy, so it is left before anything changes.
        if (!std::as_const(project).findImage(id))
            return;
        context.session->selectedOriginalId = id;
        if (context.workingCopyButton)
            context.workingCopyButton->setEnabled(true);
        switchActiveLayerById(context, id, false);
    } else if ((kind == QLatin1String("layer") || kind == QLatin1String("cad_layer")) && !id.isEmpty()) {
        selectTreeLayer(context, id);
    }
}

// Builds the entries without showing anything. The list is empty for no item, no project or a kind
// without a menu, and the caller then opens no menu.
QList<ProjectTreeMenuEntry> projectTreeMenuEntries(MainWindowContext &context, QTreeWidgetItem *item) {
    if (!item || !context.project)
        return {};
    const QString id = item->data(0, ProjectTree::IdRole).toString();
    const QString kind = item->data(0, ProjectTree::KindRole).toString();
    if (isManufacturingMenuKind(kind))
        return manufacturingMenu(context);
    if (isPhotoMenuKind(kind))
        return photoMenu(context, kind, id, item->data(0, ProjectTree::SlotRole).toString());
    if (isLayerMenuKind(kind))
        return layerMenu(context, kind, id);
    return {};
}

void showProjectTreeContextMenu(MainWindowContext &context, const QPoint &viewportPosition) {
    QTreeWidget *tree = context.projectTree;
    if (!tree)
        return;
    // The position is in viewport coordinates, which itemAt expects; that is also why the
    // viewport, not the tree, maps it to the screen below. Over empty space itemAt gives null and
    // no menu appears.
    const QList<ProjectTreeMenuEntry> entries = projectTreeMenuEntries(context, tree->itemAt(viewportPosition));
    if (entries.isEmpty())
        return;
    QMenu menu(tree);
    // Holds one action per entry, separators included, so that an action's index is its entry's
    // index. In a photo's menu of loading, separator and removal, choosing removal gives index 2
    // and runs entry 2; skipping separators would shift it to 1.
    QList<QAction *> actions;
    for (const ProjectTreeMenuEntry &item : entries) {
        QAction *action = item.text.isEmpty() ? menu.addSeparator() : menu.addAction(item.text);
        action->setEnabled(item.enabled);
        actions.append(action);
    }
    QAction *chosen = menu.exec(tree->viewport()->mapToGlobal(viewportPosition));
    // Dismissing the menu returns a null action, which is not in the list, so the index is -1 and
    // nothing runs.
    const qsizetype index = actions.indexOf(chosen);
    if (index >= 0 && entries.at(index).run)
        entries.at(index).run();
}
