#pragma once

#include "cadobjects.h"
#include "projectimage.h"

#include <QString>

// Where an SMD pad lands when it is moved to another CAD layer. Layers of one synchronization group map the pad
// through their synchronization transforms (centre and direction); otherwise calibrated layers map it through
// millimetres and the rotation stays; otherwise the pixel position stays. On a calibrated destination the pixel
// size follows the pad's size in millimetres (at least 2 pixels a side). The copy keeps the id and every other
// field. False, with the reason and the pad untouched, when the destination's transform cannot be inverted.
bool padOnLayer(const ProjectImage &source, const ProjectImage &destination, const CADPad &pad, CADPad *moved,
                QString *error = nullptr);
