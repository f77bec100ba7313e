#pragma once

#include <QList>

class ProjectImage;

// Repairs of the layer list that opening and saving apply. The CAD layer editing subsystem owns this rule;
// it lives here until that subsystem provides it.
namespace LayerRepairs {

// On every CAD layer of manufacturing type "BOARD_OUTLINE", each unfinished trace of more than one point is
// marked finished. Returns the number of traces changed.
int markBoardOutlineTracesFinished(QList<ProjectImage> &layers);

} // namespace LayerRepairs
