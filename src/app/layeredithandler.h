#pragma once

#include <QString>

class ProjectImage;
struct MainWindowContext;

// The handlers of the canvas's edit, selection and state reports.

// After every committed change of the canvas's active layer (and once more after a layer switch): keeps the VIA
// alignment and the project's VIA links in step with the VIAs that are left, then brings the connectivity up to
// date: in the background behind "Пересчёт заливки и связей… предварительный вид" after a delete, and after an
// edit that can change the copper fill of a project holding a GND plane or a copper void; otherwise at once, only
// the VIAs after a VIA placement or move, only the layer of a finished trace being drawn, else the whole project.
// Nothing is rebuilt during a layer switch, while a move is dragged, or while a trace is drawn that is neither
// finished nor connected yet. Then the dependent views are refreshed. Counts as a change of the project.
void onCadLayerModified(MainWindowContext &context, ProjectImage *layer);

// Brings the connections up to date with the edit of the layer (empty: layers unknown) at the cost of what it
// touched; false when the edit needs a full rebuild. Cancels queued background work when it succeeds.
bool followEditIncrementally(MainWindowContext &context, const QString &layerId);

// Queues the project's connectivity on the background worker and shows "Пересчёт заливки и связей…
// предварительный вид" until the result is in.
void enqueueBackgroundRebuild(MainWindowContext &context);

// After a selection change of the canvas: the exact VIA alignment's handler, which picks a VIA as its target and
// lets the properties, projections and overlay follow the selection.
void onCanvasSelectionChanged(MainWindowContext &context, ProjectImage *layer, int kind, int index);

// After a state change of the canvas: the layer actions are refreshed, the action of the canvas's drawing tool is
// checked ("Select CAD object" for a tool without one), and the settings of a running pad tool are kept.
void checkDrawingToolAction(MainWindowContext &context);
