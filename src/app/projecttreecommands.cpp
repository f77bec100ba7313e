#include "projecttreecommands.h"

#include "activelayerswitch.h"
#include "addphoto.h"
#include "cadproject.h"
#include "derivedlayercommands.h"
#include "featureunavailable.h"
#include "mainwindowcontext.h"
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

bool isUnavailableCommand(const QString &kind) {
    return (kind.startsWith(QLatin1String("gerber_")) && kind.endsWith(QLatin1String("_action"))) ||
           kind == QLatin1String("component_library");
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
    } else if (isUnavailableCommand(kind)) {
        showFeatureUnavailable(context, item->text(0));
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
