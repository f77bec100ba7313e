#pragma once

#include "projectimage.h"

#include <QList>

// Stands for the alignment of the silkscreen, solder-mask and paste CAD layers to the copper layer of their group
// until the technological layers follow their copper layer; until then it leaves the layers as they are.
void synchronizeTechnologicalLayers(QList<ProjectImage> &layers);
