#pragma once

#include "cadcanvas.h"

#include <QString>

// Stand for the CADCanvas members that select and focus an object from outside (the manufacturing checks open the
// object a row names) until the canvas has them. The selection they keep is their own; the canvas's painting and
// editing do not see it yet.

// Cancels the layer editor's pending operation.
void cancelPendingOperations(CADCanvas &canvas);

// Kind 0 none, 1 trace, 2 pad, 3 VIA, 4 copper area, checked against the active layer's lists (an index out of range
// selects nothing); drops the component selection.
void setSelectedObject(CADCanvas &canvas, int kind, int index);
// The kind and index set last (0 and -1 when nothing is selected).
int standInSelectedObjectKind(const CADCanvas &canvas);
int standInSelectedObjectIndex(const CADCanvas &canvas);

// Selects a placed component on the active CAD layer by its id; false without an active layer or id.
bool selectComponentInstance(CADCanvas &canvas, const QString &instanceId);
QString standInSelectedComponent(const CADCanvas &canvas);

// Starts moving the current selection; true when something is selected.
bool startMoveSelection(CADCanvas &canvas);
bool standInMoveStarted(const CADCanvas &canvas);

// Shows or hides the cursor loupe.
void setLoupeVisible(CADCanvas &canvas, bool visible);
bool standInLoupeVisible(const CADCanvas &canvas);
