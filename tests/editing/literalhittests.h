/*
 * Answers what lies under a point of a layer by testing candidates one after another, without an
 * index. The copper search works in stages: vias and pads first, then traces, then the grid, and a
 * later stage runs only if the earlier ones found nothing. The vertex and via-centre searches are
 * separate single loops with tie rules of their own. List order decides between equally distant
 * candidates, so changing a loop direction or a comparison changes the reference result.
 */
#pragma once

// The hit tests and snaps written as plain loops over every object of the layer, in list order, exactly as the
// editor's rules state them: the reference the indexed versions are compared with (tests and benchmark).

#include "hittesting.h"
#include "objectidentity.h"
#include "smdpadtool.h"

#include <QLineF>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace literal {

// Halves go away from zero on both sides: 2.5 gives floor(3.0) = 3 and -2.5 gives -floor(3.0) =
// -3. A plain floor(v + 0.5) would turn -2.5 into -2.
inline double roundHalfAway(double v) {
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5);
}

inline QPainterPath grown(const QPainterPath &path, double tolerance) {
    if (path.isEmpty() || !(tolerance > 0.0))
        return path;
    // The pen is centred on the outline, so a width of twice the tolerance reaches exactly one
    // tolerance outwards; the union keeps the interior filled.
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * tolerance);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return path.united(stroker.createStroke(path));
}

inline CopperSnapResult findCopperObjectAt(const ProjectImage &layer,
                                           const QList<ComponentLibrary::ComponentInstance> *instances,
                                           const QPointF &p, const CopperSnapOptions &options) {
    const CopperSnapResult none{p, CopperSnapNone, QString(), 0.0};
    if (layer.layerKind() != QLatin1String("CAD") ||
        layer.gerberLayerType().trimmed().compare(QLatin1String("BOARD_OUTLINE"), Qt::CaseInsensitive) == 0)
        return none;
    const double tol = std::max(options.tolerance, 0.0);
    const QTransform d = layer.directionalCalibrationTransform();
    bool found = false;
    CopperSnapResult best = none;
    // The strict comparison keeps the earlier candidate on equal distance, so vias win over pads
    // and pads over component pads.
    auto consider = [&](const CopperSnapResult &candidate) {
        if (!found || candidate.distance < best.distance) {
            best = candidate;
            found = true;
        }
    };
    for (const CADVia &via : layer.vias()) {
        const QPointF c = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        const double r = via.radius_px > 0.0 ? via.radius_px : 0.0;
        // Whether the via is hit is decided in calibrated space, while the distance used for
        // ranking is measured in untransformed pixels.
        if (QLineF(d.map(p), d.map(c)).length() <= tol + r)
            consider({c, CopperSnapVia, via.id, QLineF(p, c).length()});
    }
    for (const CADPad &pad : layer.pads()) {
        const QPainterPath outline = grown(smdPadOutlinePath(layer, pad), tol);
        if (outline.contains(p)) {
            const QPointF c = outline.boundingRect().center();
            consider({c, CopperSnapPad, pad.id, QLineF(p, c).length()});
        }
    }
    // Footprint corners are in millimetres and can only be placed on the layer through a positive
    // scale.
    if (instances && layer.millimetersPerPixel() > 0.0) {
        for (const ComponentLibrary::ComponentInstance &instance : *instances) {
            if (instance.layer_id != layer.id())
                continue;
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                QPolygonF polygon;
                for (const QPointF &corner : footprintPadBoardPolygon(instance, pad))
                    polygon.append(layer.mapMillimetersToPixel(corner));
                QPainterPath path;
                path.addPolygon(polygon);
                path.closeSubpath();
                if (!grown(path, tol).contains(p))
                    continue;
                const QPointF c = layer.mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, pad));
                consider({c, CopperSnapComponentPad, makeComponentPadId(instance.id, pad.id), QLineF(p, c).length()});
            }
        }
    }
    // A via or pad that was hit wins here even if a trace runs closer to the point.
    if (found)
        return best;

    const double mmpp = layer.millimetersPerPixel();
    const QTransform inverse = d.inverted();
    for (const CADTrace &trace : layer.traces()) {
        if (trace.id.isEmpty() || trace.id == options.excludedTraceId || trace.points.size() < 2)
            continue;
        // Half the trace width in pixels: 0.2 mm at 0.1 mm per pixel gives 1. The negated test
        // below raises thin traces to 0.5 and also catches a width that is not a number.
        double h = mmpp > 0.0 ? trace.width_mm / mmpp / 2.0 : 0.5;
        if (!(h >= 0.5))
            h = 0.5;
        for (int v = 1; v < trace.points.size(); ++v) {
            const QPointF a = d.map(tracePoint(trace, v - 1));
            const QPointF b = d.map(tracePoint(trace, v));
            const QPointF q = d.map(p);
            const QPointF ab = b - a;
            const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
            QPointF n = a;
            // A segment of almost no length counts as its start point, which avoids dividing by
            // zero. Otherwise the point is projected and clamped to the segment: for a = (0, 0), b
            // = (10, 0) and q = (4, 3), t is 40 / 100 = 0.4, n is (4, 0) and the distance is 3.
            if (!(len2 <= 1e-6)) {
                const double t = std::clamp(((q - a).x() * ab.x() + (q - a).y() * ab.y()) / len2, 0.0, 1.0);
                n = a + t * ab;
            }
            if (QLineF(q, n).length() <= h + tol) {
                const QPointF snapped = inverse.map(n);
                consider({snapped, CopperSnapTrace, trace.id, QLineF(p, snapped).length()});
            }
        }
    }
    if (found)
        return best;

    if (!options.gridSnapping)
        return none;
    const double s = options.gridSpacing;
    QPointF g = p;
    // Rounding happens in the grid's own space, relative to the origin. With an identity
    // transform, origin (0, 0) and spacing 10, the point (14, 15) snaps to (10, 20). An unusable
    // spacing leaves g equal to p, which reports no snap, as does a point already on the grid.
    if (std::isfinite(s) && s > 0.0) {
        const QPointF q = options.gridTransform.map(p);
        const QPointF o = options.gridTransform.map(options.gridOrigin);
        g = options.gridTransform.inverted().map(
            QPointF(o.x() + s * roundHalfAway((q.x() - o.x()) / s), o.y() + s * roundHalfAway((q.y() - o.y()) / s)));
    }
    if (g == p)
        return none;
    return {g, CopperSnapGrid, QString(), QLineF(p, g).length()};
}

inline VertexPick findTraceVertexAt(const ProjectImage &layer, const QPointF &p, double tolerance) {
    VertexPick pick{-1, -1, std::max(tolerance, 0.5)};
    const QList<CADTrace> &traces = layer.traces();
    // Traces run backwards and a tie replaces the pick, so among equally near vertices the
    // earliest trace wins and, within it, the highest vertex index. Without a hit both indices
    // stay -1.
    for (int t = int(traces.size()) - 1; t >= 0; --t) {
        for (int v = 0; v < traces.at(t).points.size(); ++v) {
            const double dist = QLineF(tracePoint(traces.at(t), v), p).length();
            if (dist <= pick.distance)
                pick = {t, v, dist};
        }
    }
    return pick;
}

inline QPointF snapToViaCenter(const ProjectImage &layer, const QPointF &p, double t) {
    if (layer.layerKind() != QLatin1String("CAD") ||
        layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE") || t <= 0.0)
        return p;
    QPointF best = p;
    double bestDistance = 0.0;
    bool found = false;
    for (const CADVia &via : layer.vias()) {
        const QPointF c = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        const double dist = QLineF(p, c).length();
        // On a tie the later via wins, unlike in findCopperObjectAt. The found flag is needed
        // because bestDistance starts at 0 and would otherwise reject the first via. The via's
        // radius plays no part.
        if (dist <= t && (!found || dist <= bestDistance)) {
            best = c;
            bestDistance = dist;
            found = true;
        }
    }
    return best;
}

} // namespace literal
