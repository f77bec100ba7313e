/*
 * Measures a layer's picture by its diagonal and converts that to millimetres.
 */
#include "layerextent.h"

#include "projectimage.h"

#include <cmath>

double layerExtentPixels(const ProjectImage &layer) {
    const int width = layer.imageWidth();
    const int height = layer.imageHeight();
    return width >= 1 && height >= 1 ? std::hypot(double(width), double(height)) : 0.0;
}

double objectPixelsPerMillimeter(const ProjectImage &layer) {
    const double millimetersPerPixel = layer.millimetersPerPixel();
    return std::isfinite(millimetersPerPixel) && millimetersPerPixel > 0.0 ? 1.0 / millimetersPerPixel : 10.0;
}

double layerExtentMillimeters(const ProjectImage &layer) {
    // A 3000 x 4000 picture at 0.05 mm per pixel: 5000 pixels / 20 per millimetre = 250 mm.
    return layerExtentPixels(layer) / objectPixelsPerMillimeter(layer);
}
