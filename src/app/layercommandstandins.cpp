#include "layercommandstandins.h"

#include "featureunavailable.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

#include <QLabel>
#include <QWidget>

void createWorkingCopy(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Create Working Copy"));
}

void createCadLayer(MainWindowContext &context, ProjectImage *) {
    showFeatureUnavailable(context, QStringLiteral("Create CAD layer..."));
}

void loadWorkingLayer(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Load layer..."));
}

void deleteLayer(MainWindowContext &context, const QString &) {
    showFeatureUnavailable(context, QStringLiteral("Delete layer..."));
}

void removeOriginalPhoto(MainWindowContext &context, const QString &) {
    showFeatureUnavailable(context, QStringLiteral("Удалить фото..."));
}

void cropActiveLayer(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Crop"));
}

void setCropSelection(MainWindowContext &context, const QRect &rectangle) {
    CropPreviewState &crop = context.cropPreview;
    crop.layerId = context.activeImageId;
    crop.rectangle = rectangle.normalized();
    if (crop.label)
        crop.label->setText(
            Localization::interfaceText(QStringLiteral("Crop preview: (%1, %2) to (%3, %4) — %5 x %6 px"))
                .arg(crop.rectangle.left())
                .arg(crop.rectangle.top())
                .arg(crop.rectangle.right())
                .arg(crop.rectangle.bottom())
                .arg(crop.rectangle.width())
                .arg(crop.rectangle.height()));
    if (crop.bar)
        crop.bar->show();
}

void showLayerInfo(MainWindowContext &, const ProjectImage *) {}
