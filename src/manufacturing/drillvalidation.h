#pragma once

#include "drilldocument.h"

#include <QString>

namespace Gerber {

// Structure (layer count, board size, ids, positions, diameters, copper spans, plating of VIA holes), then no two
// holes overlapping on a common copper layer. Clears `error` first and leaves the first problem in it.
bool validateDrillDocument(const DrillDocument &document, QString *error = nullptr);

// Hole pairs that overlap by more than 1e-6 mm on a common copper layer, found by sorting the holes' X intervals
// and sweeping; the pairs, their order and the truncation are those of the plain loop over every pair of the
// sorted intervals. Stops (truncated) when `limit` pairs are found; a limit below 1 counts as 1.
DrillOverlapList findOverlappingDrillHoles(const DrillDocument &document, int limit);

} // namespace Gerber
