#pragma once

#include <QList>
#include <QString>

class ProjectImage;

// Silkscreen, solder-mask and paste CAD layers (the technological layers) carry no synchronization the user sets:
// they follow the copper CAD layer of their side drawn on the same Crop, or the Crop itself. Every other CAD layer
// drawn on a synchronized Crop follows the Crop. Pure functions of the layer list; they run on the GUI thread and
// in the project load task.

// The manufacturing type is exactly "SILKSCREEN", "SOLDER_MASK" or "SOLDER_PASTE".
bool isTechnologicalLayer(const ProjectImage &layer);

// The layer whose synchronization this CAD layer takes: for a technological layer the last synchronized copper CAD
// layer of its Crop, side and picture size, provided all of them agree in group and transform (none at all when
// two disagree); otherwise, and for every other layer, the first Crop named as its processing source. -1 when
// there is none. The layer itself need not be in the list.
qsizetype findCopperLayerIndexForTechnologicalLayer(const QList<ProjectImage> &layers, const ProjectImage &layer);
// The same as a record of the list; valid only until the list changes.
const ProjectImage *findCopperLayerForTechnologicalLayer(const QList<ProjectImage> &layers, const ProjectImage &layer);

// The project-wide pass: every CAD layer drawn on a layer of the list takes its reference's synchronization
// (technological layers only while they have none), then every group with a calibrated member gets one consistent
// calibration, propagated from its first calibrated MASTER, else its first calibrated member.
void synchronizeTechnologicalLayers(QList<ProjectImage> &layers);

// Whether synchronizeTechnologicalLayers would leave the layer with this id synchronized: a layer it puts back into
// a group cannot leave that group for good. Decided on the pass's own rule, with the states the layers before it
// in the list take during the pass; false for an id not in the list.
bool synchronizationPassRestores(const QList<ProjectImage> &layers, const QString &layerId);
