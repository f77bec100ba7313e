#include "projectworkspace.h"

#include "activelayerswitch.h"
#include "applicationmenutranslator.h"
#include "cadproject.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

#include <QPushButton>
#include <QTreeWidget>

namespace ProjectWorkspace {

namespace {

ProjectImage *firstTopPhoto(CADProject &project) {
    QList<ProjectImage> &images = project.images();
    for (ProjectImage &image : images) {
        if (image.slot() == QLatin1String("TOP") && image.content() == QLatin1String("WITH_COMPONENTS"))
            return &image;
    }
    return images.isEmpty() ? nullptr : &images.first();
}

QTreeWidgetItem *addItem(QTreeWidgetItem *parent, const QString &text, const QString &id, const QString &kind) {
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, id);
    item->setData(0, Qt::UserRole + 1, kind);
    return item;
}

} // namespace

void storeInProject(MainWindowContext &context) {
    if (!context.project)
        return;
    context.project->setActiveImageId(context.activeImageId);
    context.project->setActiveImageIsLayer(context.activeImageIsLayer);
}

void restoreFromProject(MainWindowContext &context) {
    if (!context.project)
        return;
    CADProject &project = *context.project;
    const QString saved = project.activeImageId();
    if (!saved.isEmpty()) {
        const bool isLayer = project.activeImageIsLayer();
        if (ProjectImage *record = isLayer ? project.findLayer(saved) : project.findImage(saved)) {
            switchActiveLayer(context, record, isLayer);
            return;
        }
    }
    activateFirstPhoto(context);
}

void activateFirstPhoto(MainWindowContext &context) {
    if (!context.project)
        return;
    if (ProjectImage *photo = firstTopPhoto(*context.project))
        switchActiveLayer(context, photo, false);
}

void refreshProjectTree(MainWindowContext &context) {
    QTreeWidget *tree = context.projectTree;
    if (!tree || !context.project)
        return;
    tree->clear();
    auto *images = new QTreeWidgetItem(tree);
    images->setText(0, Localization::translateText(QStringLiteral("Images"), Localization::currentLanguage()));
    images->setData(0, Qt::UserRole + 1, QStringLiteral("images_root"));
    for (const ProjectImage &image : context.project->images())
        addItem(images, image.originalFilename().isEmpty() ? image.id() : image.originalFilename(), image.id(),
                QStringLiteral("image"));
    auto *layers = new QTreeWidgetItem(tree);
    layers->setText(0, Localization::translateText(QStringLiteral("Layers"), Localization::currentLanguage()));
    layers->setData(0, Qt::UserRole + 1, QStringLiteral("layers_root"));
    for (const ProjectImage &layer : context.project->layers()) {
        const bool cad = layer.layerKind() == QLatin1String("CAD");
        addItem(layers, layer.name().isEmpty() ? layer.id() : layer.name(), layer.id(),
                cad ? QStringLiteral("cad_layer") : QStringLiteral("layer"));
    }
}

void showNoProjectTree(MainWindowContext &context) {
    if (context.projectTree) {
        context.projectTree->clear();
        auto *placeholder = new QTreeWidgetItem(context.projectTree);
        placeholder->setText(
            0, Localization::translateText(QStringLiteral("(no project open)"), Localization::currentLanguage()));
        placeholder->setDisabled(true);
    }
    if (context.workingCopyButton)
        context.workingCopyButton->setEnabled(false);
}

} // namespace ProjectWorkspace
