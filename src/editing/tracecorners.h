#pragma once

#include "cadobjects.h"

#include <QString>

// Rounding and chamfering the internal corners of a trace. Rounded corners are stored as ordinary polyline
// points; the sharp polyline as drawn is kept in corner_control_points, so corners can be edited again or
// restored from the sharp geometry rather than from the flattened one.

enum TraceCornerStyle : int {
    TraceCornerSharp = 0,
    TraceCornerChamfer = 1,
    TraceCornerRounded = 2,
};

struct TraceCornerOptions {
    int style = TraceCornerSharp;
    double sizeMillimeters = 0.0; // chamfer setback along each leg, or arc radius
    bool automaticRadius = false; // rounded only: the radius is the trace width times the factor
    double radiusFactor = 1.2;
    int cornerIndex = -1; // one internal corner of the sharp polyline; negative for all corners
};

struct TraceCornerResult {
    bool ok = false;
    CADTrace trace; // a full copy of the input with the changed fields
    QString error;
};

// "CHAMFER" and "ROUNDED", compared whole and ignoring case; anything else is sharp.
int parseCornerStyle(const QString &text);

// width_mm x factor, or 0 when either is not finite or not above 0.
double autoCornerRadius(const CADTrace &trace, double factor);

// The trace with the selected corners edited (or, for the sharp style, restored); changes nothing itself.
TraceCornerResult editTraceCorners(const CADTrace &trace, double millimetersPerPixel,
                                   const TraceCornerOptions &options);
