#pragma once

#include "networks.h"
#include "viaalignmentevaluation.h"
#include "vialinkpairs.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QTransform>

class CADProject;
class ProjectImage;

namespace ComponentLibrary {
struct ComponentInstance;
}

// Other layers of a synchronization group drawn into transparent pictures in the pixel frame of the active layer,
// for the overlay and the synchronization previews. Each call returns a new picture and keeps nothing; the records
// are read only, so a worker can draw from its own copies.

// What a CAD layer is drawn with besides itself: the members of the highlighted network on that layer and the
// component instances of the project. Plain copies, so a worker task may hold them.
struct SynchronizedCadHighlight {
    Electrical::NetworkObjects objects;
    QList<ComponentLibrary::ComponentInstance> components;
};

// The highlight of `networkId` (empty: nothing highlighted) on `layer`, read from the project.
SynchronizedCadHighlight synchronizedCadHighlight(const CADProject &project, const QString &networkId,
                                                  const ProjectImage &layer);

// The drawn Crop's photo (half transparent) and its drawn objects in yellow, through `transform` (drawn pixels to
// active pixels), on a picture of the active layer's decoded size. Null when a picture does not decode.
QImage renderSynchronizedImageLayer(const ProjectImage *active, const ProjectImage *drawn, const QTransform &transform);

// The same on a picture of `frame` size, with the drawn layer's photo already decoded (null: not drawn at all).
QImage renderSynchronizedImageLayerDecoded(const QSize &frame, const QImage &drawnPicture, const ProjectImage &drawn,
                                           const QTransform &transform);

// The drawn CAD layer in its layer colour on a picture of the active layer's stored size, highlighted objects
// emphasised, with numbered markers for the VIA pairs (target centres under the transform, reference centres in
// active pixels). Null without both layers or without a stored size of the active layer.
QImage renderSynchronizedCadLayer(const SynchronizedCadHighlight &highlight, const ProjectImage *active,
                                  const ProjectImage *drawn, const QTransform &transform,
                                  const QList<ViaPair> &viaPairs = {});
