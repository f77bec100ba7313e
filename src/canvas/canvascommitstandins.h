#pragma once

#include "copperarea.h"

#include <QList>
#include <QString>

class CADCanvas;

// Stands for CADCanvas::commitCopperVoid until the canvas has it: commits the copper void editor's result to
// the active layer through the layer editor as one undoable step; on success clears the canvas selection,
// reports the change through the layer-modified and state-changed callbacks and repaints. False, with the
// editor's reason, when the commit is refused.
bool commitCopperVoid(CADCanvas &canvas, const QList<CopperArea> &voids, QString *error = nullptr);
