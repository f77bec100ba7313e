#pragma once

#include "projectimage.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// What refillCopperVoids works out, made ahead of it while the planes are still being filled: each layer's voids
// united once, and an area's copper less them as soon as that copper is known (an area's outline at once, a plane's
// fill the moment it is made, beside the other planes' fills). refillCopperVoids takes a result only where the voids
// and the area's copper are, bit for bit, those it was made from, so that it fills exactly what it fills without
// them. The layers are taken as they stand when it is made; afterwards it reads nothing of theirs. Safe from several
// threads.
class CopperVoidsAhead {
public:
    explicit CopperVoidsAhead(const QList<ProjectImage> &layers);
    ~CopperVoidsAhead();
    CopperVoidsAhead(const CopperVoidsAhead &) = delete;
    CopperVoidsAhead &operator=(const CopperVoidsAhead &) = delete;

    // Unites the voids of every layer that has some and subtracts them from the areas whose copper is their outline,
    // side by side; layers whose areas all hold a void result already are left to the refill. Stops early once
    // `stop` is set.
    void workOutlines(const std::atomic_bool *stop = nullptr);
    // The plane's fill less the voids of the layer at `layer` (its position in the list given), for a fill just made;
    // nothing where the plane held that very fill before.
    void workPlane(int layer, const CopperArea &area);

    // What was made for the layer of that id (its work is guarded within), or null.
    struct Layer;
    Layer *layerOf(const ProjectImage &layer) const;

private:
    std::vector<std::unique_ptr<Layer>> m_layers; // by layer position; null where a layer has no void
};

// Keeps, for every area of the layer, its copper minus the union of the layer's copper voids
// (has_precise_outline, precise_outline_path, void_signature). Returns an empty text, or the first problem
// with the layer left unchanged. What `ahead` made for the layer is taken where it is current.
QString refillCopperVoids(ProjectImage &layer, const CopperVoidsAhead *ahead = nullptr);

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
