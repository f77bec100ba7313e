#include "canvasscale.h"

#include "projectimage.h"

#include <cmath>

double usableMillimetersPerPixel(double millimetersPerPixel) {
    return std::isfinite(millimetersPerPixel) && millimetersPerPixel > kSmallestCanvasMillimetersPerPixel
               ? millimetersPerPixel
               : 0.0;
}

double canvasMillimetersPerPixel(const ProjectImage *layer) {
    return layer ? usableMillimetersPerPixel(layer->millimetersPerPixel()) : 0.0;
}
