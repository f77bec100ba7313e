#pragma once

class ProjectImage;

// How large an object drawn on a photo or layer can be: no larger than the picture it was drawn on. A larger one
// cannot be real, and it would touch every other object of its layer.

// The diagonal of the picture the record states, in its pixels; 0 when it states none.
double layerExtentPixels(const ProjectImage &layer);

// Pixels per millimetre of the layer's objects: its calibration, or 10 for an uncalibrated layer (as the
// connectivity rebuild counts one).
double objectPixelsPerMillimeter(const ProjectImage &layer);

// The layer's extent in millimetres at that scale; 0 when the record states no picture.
double layerExtentMillimeters(const ProjectImage &layer);
