#pragma once

#include <QIcon>

namespace CopperVoid {
// The 32 x 32 icon of a copper-void tool: 0 circle, 1 rectangle, 2 polygon, 3 straight separation
// stroke, 4 spline separation stroke; any other type gets the polygon icon.
QIcon toolIcon(int type);
} // namespace CopperVoid
