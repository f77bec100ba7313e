#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QTransform>

class ProjectImage;

// Synchronization by points: the user clicks the same 2 to 6 points on a fixed reference layer and on a Crop to
// align; the fit puts the Crop into the reference's group. These functions hold the rules of each step and work
// on a layer list only, so they are tested without the main window; the main window drives the steps.

// The one synchronization in progress (ids, never pointers: the layers may change between the steps).
struct PendingSynchronization {
    QString referenceLayerId;
    QString alignedLayerId;
    QString groupId;
    QString fixedReferenceId;
    int pointCount = 0;
    bool pending = false;
    QList<QPoint> referencePoints;
    QList<QPoint> alignedPoints;
    QTransform transform;       // aligned pixels to the fixed reference's pixels, as fitted
    QTransform fittedTransform; // aligned pixels to the reference layer's pixels (the raw fit)
    int inlierCount = 0;
    double rmsPixels = 0.0;
};

// The layer's name, trimmed; else the base name of its original file; else "Working layer".
QString workingLayerDisplayName(const ProjectImage &layer);

// "sync_group_N" with the smallest N >= 1 that no layer of the list carries as its group id.
QString nextSynchronizationGroupId(const QList<ProjectImage> &layers);
// The same with another prefix ("cad_sync_group_" for drawings aligned by VIA).
QString nextSynchronizationGroupId(const QList<ProjectImage> &layers, const QString &prefix);

// Whether the command can start at all: a Crop to align and two reference candidates (Crops and synchronized CAD
// layers).
bool canSynchronizeByPoints(const QList<ProjectImage> &layers);

// What the checks after the dialog decide. A refusal carries its message and whether it is a warning (a content
// error) or an information (an unsupported case).
struct PointSynchronizationPlan {
    bool ok = false;
    bool warning = false;
    QString message;
    bool swapped = false; // the two layers were exchanged so that the synchronized one stays fixed
    QString referenceLayerId;
    QString alignedLayerId;
    QString groupId;
    QString fixedReferenceId;
};
PointSynchronizationPlan planPointSynchronization(const QList<ProjectImage> &layers, const QString &referenceId,
                                                  const QString &alignedId);

// The fit of the picked points. `transform` maps the aligned layer's pixels into the fixed reference's frame
// through the reference's synchronization as it is now.
struct PointSynchronizationFit {
    bool accepted = false;
    QTransform fitted;
    QTransform transform;
    int inlierCount = 0;
    int requiredInliers = 0;
    double rmsPixels = 0.0;
};
PointSynchronizationFit fitPointSynchronization(const ProjectImage &reference, const ProjectImage &aligned,
                                                const QList<QPoint> &referencePoints,
                                                const QList<QPoint> &alignedPoints);

// Accept: writes the synchronization of the two layers. The transform is composed now from the raw fit and the
// reference's transform as it is at this moment, and the group and fixed reference are read now, so a MASTER
// reassigned during the preview keeps the picked points together. A CAD reference takes the Crop into its group
// and is not changed itself. False, with the message, when a layer is gone or the Crop cannot join; nothing is
// written then. `calibrationLayerId` receives the layer whose calibration the group follows.
bool applyPointSynchronization(QList<ProjectImage> &layers, const PendingSynchronization &pending,
                               QString *calibrationLayerId, QString *error);

// Empties the layer's synchronization: group, reference, transform, points, counts and synchronized scale.
void clearLayerSynchronization(ProjectImage &layer);

// Takes the layer out of its group; a group left with one member is dissolved. Refused (nothing changed) when the
// layer is not synchronized, when it is the MASTER of a group with other members, and when the technological
// layer pass would put it back into a group; `followedLayerName` then names the layer it follows.
struct GroupRemoval {
    bool ok = false;
    QString message;
    QString followedLayerName;
    QString dissolvedLayerId; // the last member whose group was dissolved with it
};
GroupRemoval removeLayerFromSynchronizationGroup(QList<ProjectImage> &layers, const QString &layerId);
