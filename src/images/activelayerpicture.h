#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class ProjectImage;

// The picture the canvas shows for a photo or layer: its own image bytes, except for a CAD layer, which is
// drawn over the picture of its background Crop (the first derived layer of kind "CROP" whose id is the CAD
// layer's processing source). A CAD layer without such a Crop shows its own bytes; its background is missing.
struct ActiveLayerPicture {
    QByteArray bytes;
    bool isCad = false;
    bool hasBackground = false; // a CAD layer's Crop was found
    QString backgroundName;     // the Crop's name
};

ActiveLayerPicture activeLayerPicture(const QList<ProjectImage> &layers, const ProjectImage &record, bool isLayer);
