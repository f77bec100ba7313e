#pragma once

#include "cadproject.h"
#include "projectimage.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

// The first Board Outline of a project: a rectangle inside the bounds of a calibrated photo layer, shrunk by an
// inset so that the background around the board stays out, and later the outer perimeter rebuilt from a new
// photo with every cutout kept. Pure functions on the records they are given.
namespace Gerber {

struct BoardOutlineProposal {
    // The rectangle in the source layer's pixels: (L, T), (R, T), (R, B), (L, B), (L, T).
    QList<QPoint> points;
    double insetMillimeters = 0.0;
    double widthMillimeters = 0.0;
    double heightMillimeters = 0.0;
    // Empty when the proposal is usable, else the reason.
    QString error;

    bool isValid() const;
};

// A rectangle inset from the photo bounds (layer pixels) of a calibrated Crop or CAD layer.
BoardOutlineProposal proposeBoardOutline(const ProjectImage &source, double insetMillimeters,
                                         const QRectF &photoBounds);

// Whether a CAD layer of the project has the manufacturing type BOARD_OUTLINE.
bool hasBoardOutlineLayer(const CADProject &project);

// The layers of that kind in that synchronization group (exact comparisons); 0 for an empty group id.
int countSynchronizedLayers(const CADProject &project, const QString &groupId, const QString &layerKind);

// Appends the project's Board Outline layer, made over the source's pixels with the proposal as its one closed
// trace, and returns its id; empty, with nothing added, when refused.
QString createBoardOutlineLayer(CADProject &project, const ProjectImage &source, const BoardOutlineProposal &proposal,
                                QString *error = nullptr);

// Replaces the largest closed trace of a Board Outline layer with the proposal's rectangle; every other trace
// must lie strictly inside it. The layer's traces change only on success.
bool rebuildOuterPerimeter(ProjectImage &layer, const BoardOutlineProposal &proposal, QString *error = nullptr);

// What the proposal preview shows: the photo (optional) with its photo-to-layer transform, the traces of the
// source layer in cyan and the proposal in yellow, fitted around the bounds into a 720 x 420 picture.
struct BoardOutlineProposalScene {
    const ProjectImage *source = nullptr;
    QImage photo;              // decoded, possibly at a reduced size; drawn stretched to photoSize
    QSize photoSize;           // the photo's full pixel size
    QTransform photoTransform; // photo pixels to layer pixels
    QRectF bounds;             // layer pixels
};
QImage renderBoardOutlineProposal(const BoardOutlineProposalScene &scene, const BoardOutlineProposal &proposal);

} // namespace Gerber
