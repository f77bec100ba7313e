#pragma once

#include "viaalignmentevaluation.h"

#include <QColor>
#include <QList>

class ProjectImage;

// The stored VIA pairs between two CAD layers: VIAs of both layers that carry the same inter-layer link id, one
// pair per link id that has exactly one VIA on each layer (a link id with more VIAs on a layer counts as ambiguous),
// sorted by link id regardless of case. None for the same layer.
QList<ViaPair> collectLinkedViaPairs(const ProjectImage &reference, const ProjectImage &target,
                                     int *ambiguousCount = nullptr);

// The colour of the numbered marker of VIA pair `index` (six colours, repeating; negative indices wrap).
QColor viaPairColour(int index);
