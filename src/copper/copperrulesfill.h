#pragma once

#include "coppergeometrycache.h"

#include <QList>
#include <QString>

// Fills an explicit-rules area: its contact group decides the net and clearance, each contact of the layer is
// joined (by its override or, in Auto, by the net of the copper it touches) or cut out, neighbouring areas and the
// board's NPTH holes are kept at their clearance, and the copper left must be one piece. Returns the fill error (empty
// on success); on success fill_path, fill_polygons and fill_valid are set; fill_warnings are rebuilt in every case.
// What the area's last fill read and made (fill_cache) is taken over where it is the same.
QString fillAreaWithCopperRules(const ProjectImage &layer, CopperArea &area, const QList<ProjectImage> &layers,
                                const QList<ViaLinking::Link> &viaLinks,
                                const QList<ComponentLibrary::ComponentInstance> *componentInstances);

// The text of an outline over the vertex limit, naming the area.
QString outlineTooLargeMessage(const QString &areaId);
