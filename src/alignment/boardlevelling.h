#pragma once

#include <QList>
#include <QTransform>

class ProjectImage;

// A hand-held photo is never square to the board. The user levels the board on screen by turning the picture of
// the board's frame (the MASTER of its synchronization group, or the layer itself outside a group) with the fine
// canvas rotation; the board frame of every output then applies that turn after the directional calibration, so
// that what stands level on screen is level in the files. Quarter turns and mirrors of the view are not part of
// the board frame; only the free turn is, taken into the picture's own pixel axes.

// The picture whose fine rotation levels the frame of this layer: the layer whose id is the layer's
// synchronization reference when it has a group (the layer itself when that one is missing), else the layer.
const ProjectImage *levellingPictureOf(const QList<ProjectImage> &layers, const ProjectImage &layer);

// The turn that levels a picture, in its own pixel axes: its fine rotation, with the sign reversed when its view
// is mirrored once. The identity when there is none (or the angle is not finite).
QTransform pictureLevelling(const ProjectImage &picture);

// The turn the board frame applies after each layer's directional calibration (MASTER-frame pixels): the
// levelling of the Board Outline's picture; the identity without a Board Outline or levelling.
QTransform boardLevelling(const QList<ProjectImage> &layers);

// The same turn seen in this layer's pixel axes, in degrees (clockwise on the y-down screen), for tools that
// place objects square to the levelled board: a pad or text placed at this angle in the layer stands at 0 in the
// board frame. 0 without levelling.
double layerLevellingDegrees(const QList<ProjectImage> &layers, const ProjectImage &layer);

// Degrees of a turn given as a transform: the direction of the image of the X axis, clockwise on the y-down
// screen, in (-180, 180].
double turnDegrees(const QTransform &transform);
