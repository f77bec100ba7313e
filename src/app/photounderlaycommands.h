#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QTransform>

class ProjectImage;
struct MainWindowContext;

// One decode of a replacement photo: the request's number, the layer it is for and the photo's bytes, and the
// picture made of them.
struct ReplacementPhotoDecode {
    int generation = 0;
    QString layerId;
    QByteArray bytes;
    QImage image;
};

// The photo under the CAD layer, from the canvas's pixmap cache or decoded in the background; any other record (or
// none) only drops the photo shown. The layer is read during the call only.
void showReplacementPhotoUnderCad(MainWindowContext &context, const ProjectImage *layer);
// The finished decode of one request: shown when it still belongs to the active layer, dropped otherwise.
void onReplacementPhotoDecoded(MainWindowContext &context, int generation, const QString &layerId,
                               const QByteArray &imageData, const QImage &image);

// Chooses (or removes) the replacement photo of the active CAD layer through the preview dialog.
void choosePhotoUnderlay(MainWindowContext &context);
// Moves the photo by a shift in CAD-layer pixels, turns it by a step in degrees and sets its pivot; a refused
// adjustment stores nothing.
void nudgePhotoUnderlay(MainWindowContext &context, const QPointF &shiftPixels, double rotationDegrees, int pivotIndex);
// Choosing a photo needs an unlocked active CAD layer; moving and turning one also a photo under it.
void updatePhotoUnderlayControls(MainWindowContext &context);

// The active image is a CAD layer with a replacement photo of its own.
bool activeLayerHasReplacementPhoto(const MainWindowContext &context);

// Binds the toolbar's moves, turns and values to the commands and lets the layer switch show the photo.
void connectPhotoUnderlayCommands(MainWindowContext &context);
