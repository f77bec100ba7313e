#pragma once

#include "layerstack.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class ProjectImage;

// The derived layers a user makes from the photos: working copies of a photo, working layers loaded from a file,
// Crop layers cut out of a layer and CAD layers drawn over a Crop. The records are built here, apart from the
// commands that ask the user and append them, so that they are checked without a window.

// A prefix ("layer_", "cad_layer_") and the first number, counting up from the number of derived layers plus one,
// that no derived layer uses.
QString nextDerivedLayerId(const QList<ProjectImage> &layers, const QString &prefix);

// Working copies and working layers.
// How a photo is offered when the user chooses the one to copy: "slot / content — file name".
QString workingCopyChoiceText(const ProjectImage &photo);
// A working copy: the photo's slot, content, file name, bytes, format and size, named after slot and content in the
// interface language.
ProjectImage makeWorkingCopy(const QString &id, const ProjectImage &photo);
// A working layer of an image file: named after the file without its last suffix, slot "LAYER", content
// "WORKING_LAYER", the suffix in lower case as format, the control point at (0, 0).
ProjectImage makeWorkingLayer(const QString &id, const QString &path, const QByteArray &bytes, const QSize &size);

// Crop layers.
// The crop preview bar's text for a rectangle in layer pixels (right and bottom inclusive).
QString cropSelectionText(const QRect &rect);
// The rectangle cut out of a picture of this size; empty when it is not wider and higher than 1 pixel.
QRect clippedCropRectangle(const QRect &rect, const QSize &pictureSize);
// A rectangle cut out of encoded bytes and encoded as PNG. Runs on any thread; catches every exception.
struct CropCut {
    enum Outcome { Cut, InvalidArea, EncodingFailed };
    Outcome outcome = InvalidArea;
    QByteArray png;
    QSize size;
    QImage image; // the decoded cut-out, for the canvas's picture cache
};
CropCut cutCropRegion(const QByteArray &bytes, const QRect &rect);
// A Crop layer of a cut: named after its source, traced back to the source's photo (the source itself when it
// has none), with the source's slot, content, file name and canvas placement, the control point at (0, 0), and
// no calibration, synchronization or drawing.
ProjectImage makeCropLayer(const QString &id, const ProjectImage &source, const CropCut &cut);

// CAD layers.
// The Crop a CAD layer is drawn over when the command is given this layer: a Crop is its own background, a CAD
// layer leads to the Crop it was drawn on. -1 for anything else, or when that Crop is gone.
qsizetype backgroundCropIndex(const QList<ProjectImage> &layers, const ProjectImage *given);
// The stack entry the CAD layer dialog opens on: the last copper entry of the Crop's slot, else the first.
int preselectedStackEntry(const QList<LayerStackEntry> &stack, const QString &cropSlot);
// The name the dialog proposes for an entry: "CAD — " and the entry's name in the interface language.
QString proposedCadLayerName(const LayerStackEntry &entry);
// Whether a name the user left as proposed (it starts with "CAD ") follows the chosen entry.
bool cadLayerNameFollowsEntry(const QString &name);
// A CAD layer over the Crop at cropIndex of the layers, in the role of the stack entry: the Crop's size, canvas
// placement and calibration, then its synchronization (when it has one) and its control and alignment points;
// then a technological role takes the synchronization and control point of its copper layer. Over an uncalibrated
// Crop outside any group, the calibration of a CAD layer already calibrated over it is taken. No image, no drawing.
ProjectImage makeCadLayer(const QString &id, const QString &name, const LayerStackEntry &entry,
                          const QList<ProjectImage> &layers, qsizetype cropIndex);
