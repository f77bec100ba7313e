#pragma once

#include "componentrecords.h"
#include "objectref.h"
#include "projectimage.h"
#include "uniformgrid.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>

// A spatial index over the objects of one CAD layer, for the hit tests and snaps that run on every mouse move.
// It only narrows the search: each query returns, in list order, every object whose box meets the query box
// (and every object with a box that is not finite), and the caller runs its exact test on those, so a search
// through the index gives exactly the result of the plain loop over all objects.
//
// Every query first brings the part it reads up to date with the layer it is given. A part remembers the list
// it was built from by holding a shared copy of it: the list cannot be freed while it is held, so when the
// layer's list still shares its data with that copy nothing has changed, whatever edits, undo steps or setters
// ran in between, and a different list (or a different layer) rebuilds the part. Pads and component pads also
// remember the layer calibration their outlines were computed with.
//
// GUI thread only: the grids keep per-query state.
class LayerSpatialIndex {
public:
    // One piece of a trace's centre line: the segment from vertex `firstVertex` to `lastVertex`, or a trace of
    // a single point (both the same).
    struct TracePiece {
        int traceIndex = -1;
        int firstVertex = -1;
        int lastVertex = -1;
    };

    // One pad of a placed component on this layer: its board rectangle and centre in layer pixels.
    struct ComponentPad {
        int instanceIndex = -1;
        int padIndex = -1;
        QPolygonF polygon;
        QPointF centre;
    };

    LayerSpatialIndex();
    ~LayerSpatialIndex();
    LayerSpatialIndex(const LayerSpatialIndex &) = delete;
    LayerSpatialIndex &operator=(const LayerSpatialIndex &) = delete;

    // VIA indices whose centre (the precise centre when present) lies in the box.
    QList<int> viaCandidates(const ProjectImage &layer, const QRectF &box);
    // The largest finite radius_px of the layer's VIAs (0 for none); a VIA with an infinite radius is always a
    // candidate.
    double largestViaRadius(const ProjectImage &layer);
    // The bounding box of the finite VIA centres (zero-sized for one VIA); nothing when there is none.
    std::optional<QRectF> viaCentreBounds(const ProjectImage &layer);

    // Pad indices whose outline bounds (padBoundingRect) meet the box.
    QList<int> padCandidates(const ProjectImage &layer, const QRectF &box);

    // Trace pieces whose end points' box meets the box, by trace index then vertex.
    QList<TracePiece> traceCandidates(const ProjectImage &layer, const QRectF &box);
    // The largest finite width_mm of the layer's traces (0 for none); a trace with an infinite width is always a
    // candidate.
    double largestTraceWidth(const ProjectImage &layer);

    // Pads of the components placed on this layer whose polygon bounds meet the box, by instance then pad;
    // none without an instance list.
    QList<const ComponentPad *> componentPadCandidates(const ProjectImage &layer,
                                                       const QList<ComponentLibrary::ComponentInstance> *instances,
                                                       const QRectF &box);

    // Where the trace, pad, VIA or copper area the reference names is in the layer's list of its kind now: at
    // `hint` while that still holds it, else at the index this lookup found it at last, else wherever its id is
    // (through a map from id to index, made on the first miss for the list as it is and dropped when the list
    // changes). -1 when the object is gone, names another layer or is of a kind the layer holds no list of. An
    // empty id is only found at the hint (objects without ids are known by their place alone).
    int objectIndex(const ProjectImage &layer, const ObjectRef &object, int hint = -1);

    // Drops every part; the next query rebuilds what it reads.
    void clear();

private:
    struct ViaPart;
    struct PadPart;
    struct TracePart;
    struct ComponentPadPart;
    struct IdPart;

    void refreshVias(const ProjectImage &layer);
    void refreshPads(const ProjectImage &layer);
    void refreshTraces(const ProjectImage &layer);
    bool patchTraces(const QList<CADTrace> &traces);
    void refreshComponentPads(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> *instances);

    std::unique_ptr<ViaPart> m_vias;
    std::unique_ptr<PadPart> m_pads;
    std::unique_ptr<TracePart> m_traces;
    std::unique_ptr<ComponentPadPart> m_componentPads;
    std::unique_ptr<IdPart> m_ids;
};

// A square box of the given half size around the point; not finite when either is not (a query with it returns
// every object).
QRectF searchBox(const QPointF &point, double reach);

// The smallest factor by which the linear part of the transform shrinks a vector: 0 when it is singular, not
// affine or not finite. A distance d measured in the transformed frame is at most d / factor in the original.
double smallestStretch(const QTransform &transform);
