#pragma once

#include <QString>

class ProjectImage;

// The short text of a photo's or layer's button in the bar above the canvas: a CAD layer's layer-stack code
// (TC, BC, IC1, ...), a photo slot's code (TOP, TWHTC, TWC, BTM, 1MDL, 2MDL, 3MDL), or the first six letters and
// digits of the display name ("LYR" when it has none).
QString layerShortCode(const ProjectImage &layer);
