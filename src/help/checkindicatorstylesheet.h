#pragma once

#include <QString>

// The check box and table check indicator look shared by the Board Outline editor and the solder-mask settings
// dialog: a white 17 px box with a teal border when checked or hovered, grey when disabled.
QString checkIndicatorStyleSheet();
