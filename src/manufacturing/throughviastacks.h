#pragma once

#include "boardoutlinecontours.h"
#include "cadproject.h"
#include "gerbermapping.h"

#include <QString>

namespace Gerber {

// Every through VIA (a VIA link with a through stack) agrees with the board as drawn: a well-formed stack, a
// MASTER contact inside the board material, every stack layer a copper layer of the link's group in physical
// order, exactly one aligned contact VIA with the stack's copper and the link's drill on each contact layer, no
// copper or stale member on passage layers, every physical copper layer covered, and the bare hole clear of the
// other copper on its passage layers. Only `coordinateSystems` of the context is read. Clears `error` first and
// leaves the first problem in it.
bool validateThroughViaStacks(const CADProject &project, const CoordinateContext &context,
                              const BoardOutlineContours &contours, QString *error = nullptr);

} // namespace Gerber
