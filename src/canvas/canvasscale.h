#pragma once

class ProjectImage;

// The one scale guard of the canvas: a layer counts as calibrated for canvas geometry (trace widths, pick
// widths, grid steps, ruler ticks, readouts, tool previews, pads, VIAs, holes and guides) only when its
// millimetres per pixel are finite and above a tiny bound; otherwise the canvas falls back to its pixel sizes. A
// scale of 1e-300 would make every width and tolerance astronomically large.
constexpr double kSmallestCanvasMillimetersPerPixel = 1e-9;
// The unit rule of the canvas for layers without a calibration.
constexpr double kUncalibratedPixelsPerMillimeter = 10.0;

// The scale itself when it is usable, else 0.
double usableMillimetersPerPixel(double millimetersPerPixel);
double usableMillimetersPerPixel(const ProjectImage &layer);
// The layer's millimetres per pixel through the guard; 0 without a layer.
double canvasMillimetersPerPixel(const ProjectImage *layer);
