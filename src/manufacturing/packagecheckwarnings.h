#pragma once

#include "drilldocument.h"
#include "gerberdocument.h"

#include <QStringList>

#include <optional>

class CADProject;

// What the package check reports beyond the package's own warnings: copper that the board maker would make other
// than the drawing means, each warning naming the object and what to do about it. The texts are Russian, like the
// package's warnings, and the interface shows them in its language.
namespace Gerber {

// From the electrical audit of a project whose connections are current: copper areas of copper layers without
// any contact, and trace ends that touch nothing although they lie inside a copper area of their layer (whose
// clearance cuts them off).
QStringList copperContactWarnings(const CADProject &project);

// Plated holes without copper at their centre on an outer copper layer they pass through.
QStringList platedHoleWarnings(const Document &document, const DrillDocument &drill);

// A Board Outline whose longest edge stands more than this many degrees off the board axes comes from a photo
// taken askew that was not levelled.
inline constexpr double kOutlineTiltWarningDegrees = 0.5;

// How far the longest straight edge of the mapped Board Outline (the Profile layer) stands off the nearest axis, in
// degrees (0 to 45); none without an outline or when no edge spans a quarter of the board (a curved outline).
std::optional<double> outlineTiltDegrees(const Document &document);

// The warning for an outline standing more than kOutlineTiltWarningDegrees off the axes, with the angle and the step
// that levels the board.
QStringList outlineTiltWarnings(const Document &document);

// All three: the first on a copy of the project whose connectivity is rebuilt first (the project itself may be one a
// worker owns; it is not changed), the second on the mapped documents. With `connectionsCurrent` the project's
// connection list is the one its rebuild gives, and the first is found on the project as it is.
QStringList packageCheckWarnings(const CADProject &project, const Document &document, const DrillDocument &drill,
                                 bool connectionsCurrent = false);

} // namespace Gerber
