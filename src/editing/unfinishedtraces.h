#pragma once

#include "projectimage.h"

#include <QList>

// A CAD layer (kind "CAD", trimmed, any case) whose manufacturing type is not "BOARD_OUTLINE" (trimmed, any
// case). Traces are stored finished on such layers; on the Board Outline a half-drawn contour stays unfinished so
// that it can be continued.
bool isNonOutlineCadLayer(const ProjectImage &layer);

// Clears the stale unfinished flag of every trace of more than one point on every layer isNonOutlineCadLayer
// accepts; Board Outline layers, other layers and one-point traces are left alone. Returns the number of traces
// changed. Opening and saving a project run it.
unsigned markUnfinishedTracesFinished(QList<ProjectImage> &layers);
