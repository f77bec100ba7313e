#pragma once

#include "viafieldparameters.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

namespace ViaField {

// One grid point of the field.
struct Candidate {
    QString key;      // "row:column", either may be negative
    QPointF position; // active-layer millimetres
    QString conflict; // empty while acceptable, else why it is refused
    QString conflictLayerId;
    QString conflictObjectKey;
    bool permissible = false; // the user may permit this contact
};

struct GridResult {
    QList<Candidate> candidates; // by region, then row, then column
    QString error;
};

// Caps of the grid: a careless pitch or a huge region fails at once instead of tying up the worker.
inline constexpr int kMaximumRegions = 128;
inline constexpr int kMaximumVias = 1000;
inline constexpr double kMaximumGridCells = 100000.0;

// The largest of the drill and the copper diameters of the stack; half of it is the VIA's outer radius for every
// keep-out check of the field.
double maxCopperDiameter(const Parameters &parameters);

// Grid millimetres (u, v) into active-layer millimetres: turned by angleDegrees, then moved to the origin.
QTransform gridTransform(const Parameters &parameters);

// The grid points whose whole keep-out disc lies inside a region, or the first reason why none can be given.
GridResult generateGrid(const Parameters &parameters);

} // namespace ViaField
