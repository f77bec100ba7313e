#pragma once

#include "cadobjects.h"
#include "projectimage.h"

#include <QString>

#include <optional>

// The SMD pad as it lands on another CAD layer: its centre (and, within one synchronization group, its direction)
// carried through the synchronization transforms of both layers, or else through their millimetres, or else kept
// in pixels; its size taken from its millimetres on a calibrated destination (at least 2 pixels a side). Nothing,
// with "Destination synchronization transform is invalid.", when the destination's transform of the shared
// group cannot be inverted.
std::optional<CADPad> mapPadToLayer(const ProjectImage &source, const CADPad &pad, const ProjectImage &destination,
                                    QString *error = nullptr);
