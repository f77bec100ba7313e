#pragma once

#include "projectimage.h"

#include <QList>
#include <QPoint>
#include <QString>

// Keeps, for every area of the layer, its copper minus the union of the layer's copper voids
// (has_precise_outline, precise_outline_path, void_signature). Returns an empty text, or the first problem
// with the layer left unchanged.
QString refillCopperVoids(ProjectImage &layer);

// Replaces every manual area that the layer's separation strokes cut into several pieces by one "POLYGON"
// area per piece (the first keeps the id, the others get "_island_" and a UUID). Planes are never split.
// Returns an empty text (also when nothing was cut), or the first problem with the layer left unchanged.
QString separateCopperArea(ProjectImage &layer);

// The check of a layer's whole set of voids: the separation along its strokes, then the void refill. Returns an
// empty text with the layer separated and refilled, or the first problem of either step.
QString separateAndRefillCopperVoids(ProjectImage &layer);

// Drops repeated and collinear vertices of a closed integer outline (never below 3 vertices): the first such
// vertex goes, then the first of what is left, as a scan restarted after each removal would find them, but
// without rescanning (n log n).
QList<QPoint> removeCollinearVertices(const QList<QPoint> &outline);
