#pragma once

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QTransform>

class ProjectImage;

// Two VIAs that show the same hole on a reference and a target layer (integer pixels of each layer).
struct ViaPair {
    QString linkId;
    QString referenceViaId;
    QString targetViaId;
    QPoint referenceCenter;
    QPoint targetCenter;

    bool operator==(const ViaPair &) const = default;
};

// What a candidate transform (target pixels to reference pixels) does and whether it can be trusted.
struct ViaAlignmentEvaluation {
    bool valid = false;
    double scale = 0.0;           // length of the image of the unit X vector
    double rotationDegrees = 0.0; // angle of that image, -180 to 180
    double translationX = 0.0;    // image of the origin, reference pixels
    double translationY = 0.0;
    bool mirrored = false;
    bool pairsWellSpread = false; // both sides of the pairs span an area, not a line
    bool suspiciousPairs = false; // the pairs look cross-linked
    int mappedObjects = 0;        // CAD objects of the target layer that were mapped
    int objectsOutsideCanvas = 0; // of those, landing outside the reference layer's image
    QRectF mappedBounds;          // union of the mapped objects' boxes; invalid when none
};

// `relation` is the transform that already ties the two layers, used only when `relationKnown`.
ViaAlignmentEvaluation evaluateViaAlignment(const ProjectImage &reference, const ProjectImage &target,
                                            const QList<ViaPair> &pairs, const QTransform &candidate,
                                            const QTransform &relation, bool relationKnown);

// Valid, at least one object mapped and none outside the canvas.
bool viaAlignmentAllowsConfirmation(const ViaAlignmentEvaluation &evaluation);

// Points spread wide enough to reveal a wrong pair: at least three, more than 2 px apart, and a triangle among
// them of real area (twice its area above 1 % of the squared span and above 4).
bool viaPointsWellSpread(const QList<QPoint> &points);
