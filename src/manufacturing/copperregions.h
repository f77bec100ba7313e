#pragma once

#include "copperarea.h"
#include "gerbermapping.h"
#include "projectimage.h"

#include <QString>

// The copper areas of a CAD layer as Gerber regions: a dark region along each area's outline, clear antipads of a
// GND plane, clear "copper clearance" regions where a layer with copper contact rules had copper removed inside
// the outlines, and clear copper voids drawn last. The fill results come from the refill at the start of the build.
namespace Gerber {

// Any area of the layer has copper contact rules.
bool hasCopperContactRules(const ProjectImage &cadLayer);

// The area's region and, for a GND plane, its antipads; a copper void appends nothing. Fill issues become notes.
bool addCopperAreaRegions(const ProjectImage &cadLayer, const CopperArea &area,
                          const BoardCoordinateSystem &coordinates, Layer &gerberLayer, MappedDocument &mapped,
                          QString *error = nullptr);

// A layer with copper contact rules: the dark regions of every area that is not a void, in list order, then the
// clearance (the outlines minus the poured copper) as clear regions, each one simple contour.
bool addContactRulesAreaRegions(const ProjectImage &cadLayer, const BoardCoordinateSystem &coordinates,
                                Layer &gerberLayer, MappedDocument &mapped, QString *error = nullptr);

// Every copper void of the layer as a clear region, in list order.
bool addCopperVoidRegions(const ProjectImage &cadLayer, const BoardCoordinateSystem &coordinates, Layer &gerberLayer,
                          QString *error = nullptr);

} // namespace Gerber
