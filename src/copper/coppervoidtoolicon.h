#pragma once

#include <QIcon>

namespace CopperVoid {

// The copper-void tools of the Tools menu, in the order of their entries there.
enum class VoidTool { CircleVoid, RectangleVoid, RemoveCopperByPoints, StraightSeparation, SplineSeparation };
inline constexpr int kVoidToolCount = 5;

// The 32 x 32 icon of a copper-void tool: a circle, a rectangle, a polygon, a shovel with a straight or a curved
// stroke.
QIcon toolIcon(VoidTool tool);

} // namespace CopperVoid
