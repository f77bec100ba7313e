#pragma once

#include <QString>

#include <functional>

class CADLayerEditor;

// Gives every VIA of the copper CAD layers that has no finished drill the one common diameter, as one undo step:
// a single Undo restores the VIAs of every layer the fill changed. VIAs that have a drill are never changed.
//
// The step lives in the undo history of the editor's active CAD layer. When no unlocked CAD layer is active,
// `activateLayer` is asked to show the first layer the fill changes (the canvas's layer switch, by layer id), and
// the step lives in that layer's history; without it, or when the switch fails, nothing changes.
//
// Returns the number of VIAs filled: 0 with the reason in `error` (cleared first) when the fill is refused (an
// invalid diameter or VIA, a diameter too large for some VIA, a locked layer among those it would change, an
// operation in progress on the canvas); 0 with no error when no VIA lacks a drill. The caller repaints and reports
// the project change, as after any canvas edit.
int fillMissingViaDrills(CADLayerEditor &editor, double drillMillimeters, QString *error = nullptr,
                         const std::function<bool(const QString &layerId)> &activateLayer = {});
