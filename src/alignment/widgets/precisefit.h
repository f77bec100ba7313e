#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

class ProjectImage;

// The precise fit of a layer by hand: an angle about one of five fixed points of its picture, a scale and a shift.
// In reference mode the correction is composed onto the synchronization transforms of the moving layers (the
// fitted layer and, for a Crop, the CAD layers drawn on it); in local mode it is written into their fine canvas
// fields. Every preview starts again from the values backed up before the fit, so steps never compound. Layers
// are looked up by id on every call: nothing here keeps a pointer into the layer list.

// Which layer is fitted against which, decided from the active layer.
struct PreciseFitChoice {
    bool ok = false;                 // the active layer is a working copy, a Crop or a CAD layer
    QString activeLayerId;           // the layer the user started from
    QString referenceLayerId;        // the fixed layer (the active layer itself when nothing else is found)
    QStringList candidateLayerIds;   // layers that may be fitted against the reference, in list order
    bool referenceFromGroup = false; // the reference was searched in the group and is to become the active layer
    // Started on the MASTER of a group with layers to fit against it: the MASTER's own picture, which a turn in
    // local mode levels together with the board frame (the members keep their synchronization to it).
    QString levellingLayerId;
    bool referenceMode() const { return !candidateLayerIds.isEmpty(); }
};

// The values of the dialog: angle in degrees (clockwise on the screen), scale in percent, shift in pixels and the
// pivot anchor (0 top-left, 1 top-right, 2 centre, 3 bottom-left, 4 bottom-right).
struct PreciseFitValues {
    double angleDegrees = 0.0;
    double scalePercent = 100.0;
    double translationX = 0.0;
    double translationY = 0.0;
    int pivotAnchor = 2;
    double scale() const { return scalePercent / 100.0; }
};

// What a fit may change of one layer, kept to restore it exactly.
struct PreciseFitBackup {
    QTransform synchronizationTransform;
    double fineRotationDegrees = 0.0;
    double fineScale = 1.0;
    double fineTranslationX = 0.0;
    double fineTranslationY = 0.0;
    int pivotAnchor = 2;
};

// One run of the precise fit.
struct PreciseFitSession {
    bool referenceMode = false;
    QString referenceLayerId;
    QString fittedLayerId;
    QStringList movingLayerIds;
    QSize fittedImageSize;
    QHash<QString, PreciseFitBackup> backups; // by moving layer id
};

// The outcome of one preview: whether the fit may be accepted and what the canvas check counted.
struct PreciseFitPreview {
    bool ok = false;
    int objectCount = 0;
    int outsideCount = 0;
    // Reference mode with an invertible reference: the fitted picture's pixels into the reference's pixels.
    bool overlayValid = false;
    QTransform overlayTransform;
    QPointF pivot; // in the fitted layer's pixels
};

// Whether the layer is "MASTER-like" for the group reference id: the reference itself, or a CAD layer drawn on it.
bool isPreciseFitMasterLike(const ProjectImage &layer, const QString &masterId);

// Chooses the reference and the candidates for the active derived layer (not ok for any other kind or id).
PreciseFitChoice choosePreciseFitLayers(const QList<ProjectImage> &layers, const QString &activeLayerId);

// The fitted layer and, when it is a Crop, every CAD layer whose processing source it is, in list order.
QStringList preciseFitMovingLayerIds(const QList<ProjectImage> &layers, const QString &fittedLayerId);

// The layers that show the picture of a group's MASTER and so turn with it when the board is levelled: the MASTER,
// the Crop a CAD MASTER is drawn on, and every CAD layer drawn on the MASTER or on that Crop, in list order.
QStringList boardLevellingLayerIds(const QList<ProjectImage> &layers, const QString &masterId);

// The encoded picture of the fitted layer: its own bytes, or for a CAD layer without any its Crop's.
QByteArray preciseFitPictureBytes(const QList<ProjectImage> &layers, const QString &fittedLayerId);

// Backs up the first layer of the list with each id.
QHash<QString, PreciseFitBackup> backupPreciseFitLayers(const QList<ProjectImage> &layers, const QStringList &ids);
// Gives every backed-up layer its synchronization transform and fine canvas values again.
void restorePreciseFitLayers(QList<ProjectImage> &layers, const QHash<QString, PreciseFitBackup> &backups);

// Applies the values to the moving layers from their backups and checks that the CAD objects stay on the canvas.
PreciseFitPreview applyPreciseFitPreview(QList<ProjectImage> &layers, const PreciseFitSession &session,
                                         const PreciseFitValues &values);
