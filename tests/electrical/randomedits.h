/*
 * Makes random edits to one CAD layer of a project, one per call, so that a test gets a varied but
 * reproducible run of layouts. apply() draws an object or a place from the shared generator, works
 * on a copy of the layer's list and hands the whole list back through the layer's setter. Each
 * draw moves the generator on, so an edit depends on the seed, on the draws before it and on what
 * the layer holds at that moment.
 */
#pragma once

#include "cadproject.h"

#include <QRandomGenerator>
#include <QString>

// Edits of every kind a user makes on a CAD layer (a trace drawn, moved, widened, deleted; an SMD pad, a VIA or a
// copper area added, moved, deleted), applied the way a commit writes them: the layer's list copied, changed and
// stored back. New objects start on an end of a drawn trace, so that they touch something. Repeatable from the
// seed.
class RandomEdits {
public:
    enum class Kind {
        TraceDrawn,
        TraceMoved,
        TraceWidened,
        TraceDeleted,
        PadAdded,
        PadMoved,
        PadDeleted,
        ViaAdded,
        ViaMoved,
        ViaDeleted,
        AreaAdded,
        AreaMoved,
        AreaDeleted,
    };
    // Must equal the number of enumerators above: they run from 0 to 12, so a number from 0 up to
    // but not including 13 casts to a valid Kind. A new kind needs this raised and its own case in
    // apply().
    static constexpr int kKinds = 13;

    explicit RandomEdits(quint32 seed) : m_random(seed) {}
    // Hands out the generator itself, not a copy: a draw by the caller shifts the values that
    // later edits get.
    QRandomGenerator &random() { return m_random; }

    // Applies one edit of the kind on the layer (new ids carry the serial); false when the layer holds nothing to
    // apply it to.
    bool apply(CADProject &project, int layerIndex, Kind kind, int serial) {
        // A reference, so the setters below reach the project's own layer; layerIndex must be a
        // valid index.
        ProjectImage &layer = project.layers()[layerIndex];
        QRandomGenerator &random = m_random;
        // Serial 7 gives ids such as "trace_edit_7", so a serial used twice for one kind of object
        // repeats an id.
        const QString tag = QStringLiteral("_edit_%1").arg(serial);
        // A point on the drawn copper, so that new objects touch something.
        const auto somewhere = [&]() -> QPointF {
            // Relies on the layer having a trace, and on that trace having a point.
            const QList<CADTrace> &traces = layer.traces();
            const CADTrace &trace = traces.at(random.bounded(int(traces.size())));
            return tracePoint(trace, random.bounded(2) == 0 ? 0 : int(trace.points.size()) - 1);
        };
        // The upper bound is exclusive, so each axis moves by -60 to 60 pixels; a zero move is
        // possible.
        const auto shift = [&]() { return QPoint(random.bounded(-60, 61), random.bounded(-60, 61)); };

        switch (kind) {
        case Kind::TraceDrawn: {
            CADTrace trace;
            trace.id = QStringLiteral("trace") + tag;
            const QPoint start = somewhere().toPoint();
            // The third point adds two fresh shifts to the start, not to the second point, so it
            // lies up to 120 pixels away on each axis.
            trace.points = {start, start + shift(), start + shift() + shift()};
            // Gives 0.1 to 0.5 mm in steps of 0.1.
            trace.width_mm = 0.1 + random.bounded(5) * 0.1;
            QList<CADTrace> traces = layer.traces();
            traces.append(trace);
            layer.setTraces(traces);
            return true;
        }
        case Kind::TraceMoved:
        case Kind::TraceWidened:
        case Kind::TraceDeleted: {
            QList<CADTrace> traces = layer.traces();
            // Returns before anything is drawn, so a refused edit leaves the random sequence where
            // it was.
            if (traces.isEmpty())
                return false;
            const int index = random.bounded(int(traces.size()));
            if (kind == Kind::TraceDeleted) {
                traces.removeAt(index);
            } else if (kind == Kind::TraceWidened) {
                // The factor is 1.5, 2.5 or 3.5: a trace of 0.2 mm becomes 0.3, 0.5 or 0.7 mm
                // wide.
                traces[index].width_mm *= 1.5 + random.bounded(3);
            } else {
                // Drawn once and used for both point lists, so the whole-pixel and the precise
                // course stay aligned.
                const QPoint by = shift();
                for (QPoint &point : traces[index].points)
                    point += by;
                for (QPointF &point : traces[index].precise_points)
                    point += by;
            }
            layer.setTraces(traces);
            return true;
        }
        case Kind::PadAdded: {
            CADPad pad;
            pad.id = QStringLiteral("pad") + tag;
            const QPoint centre = somewhere().toPoint();
            // Centred on the trace end: for (100, 100) the rectangle starts at (80, 88) and is 40
            // by 24 pixels.
            pad.rect = QRect(centre - QPoint(20, 12), QSize(40, 24));
            pad.width_mm = 0.4;
            pad.height_mm = 0.24;
            QList<CADPad> pads = layer.pads();
            pads.append(pad);
            layer.setPads(pads);
            return true;
        }
        case Kind::PadMoved:
        case Kind::PadDeleted: {
            QList<CADPad> pads = layer.pads();
            if (pads.isEmpty())
                return false;
            const int index = random.bounded(int(pads.size()));
            if (kind == Kind::PadDeleted)
                pads.removeAt(index);
            else
                pads[index].rect.translate(shift());
            layer.setPads(pads);
            return true;
        }
        case Kind::ViaAdded: {
            CADVia via;
            via.id = QStringLiteral("via") + tag;
            via.center = somewhere().toPoint();
            // Radius of 10 to 29 pixels.
            via.radius_px = 10.0 + random.bounded(20);
            QList<CADVia> vias = layer.vias();
            vias.append(via);
            layer.setVias(vias);
            return true;
        }
        case Kind::ViaMoved:
        case Kind::ViaDeleted: {
            QList<CADVia> vias = layer.vias();
            if (vias.isEmpty())
                return false;
            const int index = random.bounded(int(vias.size()));
            if (kind == Kind::ViaDeleted) {
                vias.removeAt(index);
            } else {
                // The precise centre is optional; where it exists it takes the same shift, or the
                // two centres would drift apart.
                const QPoint by = shift();
                vias[index].center += by;
                if (vias[index].precise_image_center)
                    *vias[index].precise_image_center += by;
            }
            layer.setVias(vias);
            return true;
        }
        case Kind::AreaAdded: {
            CopperArea area;
            area.id = QStringLiteral("copper_area") + tag;
            const QPoint corner = somewhere().toPoint();
            // A rectangle of 150 by 90 pixels with its first corner on the trace end.
            area.outline = {corner, corner + QPoint(150, 0), corner + QPoint(150, 90), corner + QPoint(0, 90)};
            QList<CopperArea> areas = layer.copperAreas();
            areas.append(area);
            layer.setCopperAreas(areas);
            return true;
        }
        case Kind::AreaMoved:
        case Kind::AreaDeleted: {
            QList<CopperArea> areas = layer.copperAreas();
            if (areas.isEmpty())
                return false;
            const int index = random.bounded(int(areas.size()));
            if (kind == Kind::AreaDeleted) {
                areas.removeAt(index);
            } else {
                const QPoint by = shift();
                for (QPoint &point : areas[index].outline)
                    point += by;
            }
            layer.setCopperAreas(areas);
            return true;
        }
        }
        return false;
    }

private:
    QRandomGenerator m_random;
};
