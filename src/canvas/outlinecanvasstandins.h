#pragma once

#include "cadobjects.h"

#include <QList>

class CADCanvas;

// Stands for CADCanvas::commitBoardOutline until the canvas has it: hands the traces and NPTH holes to the layer
// editor's Board Outline commit, which refuses what it cannot accept and otherwise records one undo step of the
// active Board Outline layer and stores both. On success the canvas clears its selection, fires its
// layer-modified and state-changed callbacks and repaints; false, with nothing changed, when refused.
bool commitBoardOutline(CADCanvas &canvas, const QList<CADTrace> &traces, const QList<MechanicalHole> &holes);
