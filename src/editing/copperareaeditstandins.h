#pragma once

#include "cadlayereditor.h"
#include "copperarea.h"

#include <QList>
#include <QPointF>
#include <QString>

// Least forms of two editing operations that the copper void editor needs before the layer editor has them:
// the move of a copper area and the commit of the void editor's result. The editing operations replace them
// (the commit becomes CADLayerEditor::commitCopperVoid).

// Moves the area by the displacement: whole pixels into its outline and void points, the rest into its
// placement offset (a non-finite offset counts as none).
void translateCopperArea(CopperArea &area, const QPointF &displacement);

// Stands for CADLayerEditor::commitCopperVoid: replaces every copper void of the editor's active copper layer
// by the given list as one undo step, after separating manual areas along the strokes and refilling the voids
// on a copy. Refused, with the layer and the history unchanged, on a layer that is not an editable copper
// layer or while a drawing runs ("Select an editable copper layer and finish drawing."), for an invalid void
// or an id already used ("Invalid or duplicate copper void."), or with the text of the separation or refill.
bool commitCopperVoid(CADLayerEditor &editor, const QList<CopperArea> &voids, QString *error = nullptr);
