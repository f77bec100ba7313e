/*
 * Reduces a layer's scale to either a usable positive number or 0, which callers can test for.
 */
#include "canvasscale.h"

#include "projectimage.h"

#include <cmath>

double usableMillimetersPerPixel(double millimetersPerPixel) {
    // NaN and infinity give 0, and so does the bound itself.
    return std::isfinite(millimetersPerPixel) && millimetersPerPixel > kSmallestCanvasMillimetersPerPixel
               ? millimetersPerPixel
               : 0.0;
}

double usableMillimetersPerPixel(const ProjectImage &layer) {
    return usableMillimetersPerPixel(layer.millimetersPerPixel());
}

double canvasMillimetersPerPixel(const ProjectImage *layer) {
    return layer ? usableMillimetersPerPixel(*layer) : 0.0;
}
