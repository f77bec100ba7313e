#include "projecttreecommands.h"

#include "activelayerswitch.h"
#include "addphoto.h"
#include "cadproject.h"
#include "derivedlayercommands.h"
#include "featureunavailable.h"
#include "mainwindowcontext.h"
#include "manufacturingactions.h"
#include "pcbboardviewpanel.h"
#include "projecttree.h"
#include "projectworkspace.h"

#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

bool isPhotoMenuKind(const QString &kind) {
    return kind == QLatin1String("images_root") || kind == QLatin1String("image_slot") ||
           kind == QLatin1String("image");
}

bool isManufacturingMenuKind(const QString &kind) {
    return kind == QLatin1String("pcb_root") || kind == QLatin1String("pcb_gerber_root") ||
           kind.startsWith(QLatin1String("gerber_"));
}

// The manufacturing entry of a kind; false for any other kind.
bool runManufacturingEntry(MainWindowContext &context, const QString &kind) {
    if (kind == QLatin1String("gerber_validate_action"))
        validateGerberPackage(context);
    else if (kind == QLatin1String("gerber_manufacturer_rules_action"))
        editManufacturerRules(context);
    else if (kind == QLatin1String("gerber_solder_mask_action"))
        editSolderMask(context);
    else if (kind == QLatin1String("gerber_export_action"))
        exportGerberFolder(context);
    else if (kind == QLatin1String("gerber_export_zip_action"))
        exportGerberZip(context);
    else if (kind == QLatin1String("gerber_open_export_action"))
        openLastExportFolder(context);
    else
        return false;
    return true;
}

// The menu of the PCB and Gerber items.
void showManufacturingMenu(MainWindowContext &context, QTreeWidget *tree, const QPoint &viewportPosition) {
    QMenu menu(tree);
    QAction *refresh = menu.addAction(QStringLiteral("Обновить все Gerber-слои"));
    QAction *validate = menu.addAction(QStringLiteral("Проверить производственный комплект"));
    QAction *rules = menu.addAction(QStringLiteral("Правила изготовителя для меди..."));
    QAction *mask = menu.addAction(QStringLiteral("Параметры паяльной маски..."));
    menu.addSeparator();
    QAction *folder = menu.addAction(QStringLiteral("Экспортировать в новую папку..."));
    QAction *zip = menu.addAction(QStringLiteral("Экспортировать ZIP..."));
    QAction *open = menu.addAction(QStringLiteral("Открыть папку последнего экспорта"));
    open->setEnabled(!context.imageLayers.lastExportFolder.isEmpty());
    QAction *chosen = menu.exec(tree->viewport()->mapToGlobal(viewportPosition));
    if (!chosen)
        return;
    if (chosen == refresh)
        refreshGerberInMemory(context);
    else if (chosen == validate)
        validateGerberPackage(context);
    else if (chosen == rules)
        editManufacturerRules(context);
    else if (chosen == mask)
        editSolderMask(context);
    else if (chosen == folder)
        exportGerberFolder(context);
    else if (chosen == zip)
        exportGerberZip(context);
    else if (chosen == open)
        openLastExportFolder(context);
}

} // namespace

void connectProjectTree(MainWindowContext &context) {
    QTreeWidget *tree = context.projectTree;
    if (!tree)
        return;
    MainWindowContext *ctx = &context;
    QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                     [ctx](QTreeWidgetItem *item, int column) { activateProjectTreeItem(*ctx, item, column); });
    QObject::connect(tree, &QTreeWidget::itemChanged, tree, [ctx](QTreeWidgetItem *item, int column) {
        ProjectWorkspace::applyProjectTreeCheckState(*ctx, item, column);
    });
    QObject::connect(tree, &QTreeWidget::customContextMenuRequested, tree,
                     [ctx](const QPoint &position) { showProjectTreeContextMenu(*ctx, position); });
}

void activateProjectTreeItem(MainWindowContext &context, QTreeWidgetItem *item, int) {
    if (!item || !context.project)
        return;
    const QString id = item->data(0, ProjectTree::IdRole).toString();
    const QString kind = item->data(0, ProjectTree::KindRole).toString();
    CADProject &project = *context.project;
    if (kind == QLatin1String("pcb_clean_view_action")) {
        if (context.mainTabs && context.cleanPcbPanel)
            context.mainTabs->setCurrentWidget(context.cleanPcbPanel);
    } else if (kind == QLatin1String("component_library")) {
        showFeatureUnavailable(context, item->text(0));
    } else if (runManufacturingEntry(context, kind)) {
        // Ran the manufacturing command of the entry.
    } else if (kind == QLatin1String("image") && !id.isEmpty()) {
        if (!std::as_const(project).findImage(id))
            return;
        context.imageLayers.selectedOriginalId = id;
        if (context.workingCopyButton)
            context.workingCopyButton->setEnabled(true);
        switchActiveLayerById(context, id, false);
    } else if ((kind == QLatin1String("layer") || kind == QLatin1String("cad_layer")) && !id.isEmpty()) {
        const ProjectImage *layer = std::as_const(project).findLayer(id);
        if (!layer)
            return;
        context.imageLayers.selectedOriginalId = layer->sourceImageId();
        if (context.workingCopyButton)
            context.workingCopyButton->setEnabled(!project.images().isEmpty());
        switchActiveLayerById(context, id, true);
    }
}

void showProjectTreeContextMenu(MainWindowContext &context, const QPoint &viewportPosition) {
    QTreeWidget *tree = context.projectTree;
    if (!tree || !context.project)
        return;
    QTreeWidgetItem *item = tree->itemAt(viewportPosition);
    if (!item)
        return;
    if (showDerivedLayerTreeMenu(context, item, tree->viewport()->mapToGlobal(viewportPosition)))
        return;
    const QString kind = item->data(0, ProjectTree::KindRole).toString();
    if (isManufacturingMenuKind(kind)) {
        showManufacturingMenu(context, tree, viewportPosition);
        return;
    }
    if (!isPhotoMenuKind(kind))
        return;
    QMenu menu(tree);
    QAction *load = menu.addAction(QStringLiteral("Загрузить фото..."));
    QAction *remove = nullptr;
    if (kind == QLatin1String("image")) {
        menu.addSeparator();
        remove = menu.addAction(QStringLiteral("Удалить фото..."));
    }
    // The item may be gone once the menu closes (a rebuild): take what the commands need now.
    const QString slotCode = item->data(0, ProjectTree::SlotRole).toString();
    QAction *chosen = menu.exec(tree->viewport()->mapToGlobal(viewportPosition));
    if (chosen && chosen == load)
        addPhotoToImages(context, slotCode);
    else if (chosen && chosen == remove)
        showFeatureUnavailable(context, remove->text());
}
