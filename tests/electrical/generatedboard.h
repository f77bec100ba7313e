/*
 * Fills a project from a recipe, drawing its random values from one generator seeded by that
 * recipe. VIA centres and radii are drawn first because the layers share them; then each layer
 * gets its VIAs, pads, traces, copper areas and footprints in that order, since traces start at
 * VIAs, pads and earlier traces. The number of draws depends on earlier results, so adding,
 * dropping or moving one draw changes everything generated after it. Objects are collected in
 * local lists, damaged on purpose if the recipe asks for oddities, and then stored in the layer.
 */
#pragma once

// A generated multi-layer board for comparing the grid-based detectors with plain loops and for benchmarks:
// traces that meet end to end, branch, cross and run into VIAs and pads, common VIAs on every layer, pads of
// every shape, one layer with a directional calibration, and a few odd records.

#include "cadproject.h"

#include <QString>
#include <QTransform>

#include <cmath>
#include <cstdint>

namespace fixtures {

struct BoardRecipe {
    int layers = 4;
    // A total over all layers, divided evenly in whole numbers; long traces are not counted in it.
    int traceSegments = 20000;
    int vias = 5000; // VIA records over all layers; each physical VIA appears on every layer
    int pads = 2000;
    // Side of the square board in pixels. Copper areas are up to 900 pixels long, so a smaller
    // board cannot hold them all.
    double sizePx = 4000.0;
    std::uint64_t seed = 20240611;
    bool oddities = false;       // unfinished traces, records without id, repeated ids, NaN radius
    int copperAreasPerLayer = 0; // areas whose copper falls apart into islands, some of them overlapping
    int footprintsPerLayer = 0;  // placed footprints with pads of every shape
    int longTraces = 0;          // traces of several hundred points wandering over the whole layer
};

class BoardRandom {
public:
    // A zero state would stay zero through every shift and xor, so seed 0 is replaced by 1.
    explicit BoardRandom(std::uint64_t seed) : m_state(seed ? seed : 1) {}
    std::uint64_t next() {
        // xorshift64*: the same sequence on every platform.
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 2685821657736338717ULL;
    }
    // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1, which a
    // double holds exactly.
    double uniform(double low, double high) { return low + (high - low) * double(next() >> 11) / 9007199254740992.0; }
    // Gives 0 to n - 1; n must be positive, as the remainder by zero is undefined.
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // Uses up one draw whatever the outcome.
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

private:
    std::uint64_t m_state;
};

// Rounds to quarter pixels, which doubles hold exactly, so that points meant to meet can be equal:
// 10.13 * 4 = 40.52 rounds to 41 and gives 10.25.
inline QPointF snapped(const QPointF &p) {
    return QPointF(std::round(p.x() * 4.0) / 4.0, std::round(p.y() * 4.0) / 4.0);
}

inline QPolygonF corners(const QRectF &r) {
    return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()});
}

// The board's copper areas and voids are drawn, not filled: a refill (as every rebuild makes) cuts the voids
// out of the areas.
inline CADProject generateBoard(const BoardRecipe &recipe) {
    BoardRandom random(recipe.seed);
    const double size = recipe.sizePx;
    const double mmPerPixel = 0.025;
    CADProject project;

    // 5000 VIAs on 4 layers give 1250 per layer. It must be at least 1 where traces are drawn,
    // because they pick start points from this list.
    const int viasPerLayer = recipe.vias / recipe.layers;
    QList<QPointF> viaCentres;
    QList<double> viaRadii;
    // Drawn once, outside the layer loop, so that VIA k has the same centre and radius on every
    // layer.
    for (int k = 0; k < viasPerLayer; ++k) {
        viaCentres.append(snapped(QPointF(random.uniform(0, size), random.uniform(0, size))));
        viaRadii.append(random.uniform(6.0, 12.0));
    }

    for (int l = 0; l < recipe.layers; ++l) {
        ProjectImage layer;
        layer.setId(QStringLiteral("layer_%1").arg(l));
        layer.setLayerKind(QStringLiteral("CAD"));
        layer.setSynchronizationGroupId(QStringLiteral("group_1"));
        layer.setCalibrationPixels(1000.0);
        layer.setCalibrationMillimeters(1000.0 * mmPerPixel);
        // The second layer gets unequal scales and a slight skew, so a recipe needs at least two
        // layers to exercise directional calibration.
        if (l == 1)
            layer.setDirectionalCalibration(mmPerPixel, QTransform(1.03, 0.02, -0.015, 0.98, 0, 0));

        QList<CADVia> vias;
        for (int k = 0; k < viasPerLayer; ++k) {
            CADVia via;
            // Ids differ from layer to layer while the link is shared: via_0_7 and via_1_7 both
            // carry link_7, but via_0_5 has no link.
            via.id = QStringLiteral("via_%1_%2").arg(l).arg(k);
            // Most VIAs are one physical VIA on every layer; some stand alone.
            if (k % 5 != 0)
                via.inter_layer_link_id = QStringLiteral("link_%1").arg(k);
            via.precise_image_center = viaCentres.at(k);
            via.center = QPoint(int(std::lround(viaCentres.at(k).x())), int(std::lround(viaCentres.at(k).y())));
            via.radius_px = viaRadii.at(k);
            vias.append(via);
        }

        QList<CADPad> pads;
        const int padsPerLayer = recipe.pads / recipe.layers;
        static const char *const shapes[] = {"RECT", "ROUNDED_RECT", "OVAL", "ROUND"};
        for (int k = 0; k < padsPerLayer; ++k) {
            CADPad pad;
            pad.id = QStringLiteral("pad_%1_%2").arg(l).arg(k);
            const QPointF c(random.uniform(0, size), random.uniform(0, size));
            // The rectangle is 40 x 24 pixels, 1.0 x 0.6 mm at this scale, while the size in
            // millimetres is drawn separately, so the two usually disagree.
            pad.rect = QRect(int(c.x()) - 20, int(c.y()) - 12, 40, 24);
            pad.shape = QString::fromLatin1(shapes[random.below(4)]);
            pad.width_mm = random.uniform(0.4, 2.0);
            pad.height_mm = random.uniform(0.4, 2.0);
            pad.corner_radius_mm = random.uniform(0.0, 0.3);
            // The angle costs a second draw only for the pads that are rotated.
            pad.rotation_degrees = random.chance(0.3) ? random.uniform(0, 360) : 0.0;
            pads.append(pad);
        }

        QList<CADTrace> traces;
        int segments = 0;
        const int segmentsPerLayer = recipe.traceSegments / recipe.layers;
        // A trace adds 1 to 5 segments and is not cut short, so a layer can exceed its share by up
        // to 4.
        while (segments < segmentsPerLayer) {
            CADTrace trace;
            trace.id = QStringLiteral("trace_%1_%2").arg(l).arg(traces.size());
            // Boards are drawn with a handful of trace widths.
            static const double widths[] = {0.15, 0.2, 0.25, 0.3, 0.5};
            trace.width_mm = widths[random.below(5)];
            QPointF p;
            // Out of ten values, 0 to 2 pick an earlier trace, 3 and 4 a VIA, 5 a pad and the rest
            // a free point. While there is no trace yet, 0 to 2 fall through to the VIA case.
            const int start = random.below(10);
            if (start < 3 && !traces.isEmpty()) {
                // Continue or branch from an earlier trace.
                const CADTrace &other = traces.at(random.below(int(traces.size())));
                // Half of the picks that have a following point move to the middle of that
                // segment, giving a branch between two points instead of a shared one.
                const int i = random.below(int(other.precise_points.size()));
                p = other.precise_points.at(i);
                if (i + 1 < other.precise_points.size() && random.chance(0.5))
                    p = (other.precise_points.at(i) + other.precise_points.at(i + 1)) / 2.0;
            } else if (start < 5) {
                // The offset is at most about 5.7 pixels and the smallest radius is 6, so the
                // trace starts inside the VIA but off its centre.
                p = viaCentres.at(random.below(viasPerLayer)) + QPointF(random.uniform(-4, 4), random.uniform(-4, 4));
            } else if (start < 6 && !pads.isEmpty()) {
                p = QRectF(pads.at(random.below(int(pads.size()))).rect).center();
            } else {
                p = QPointF(random.uniform(0, size), random.uniform(0, size));
            }
            const int pointCount = 2 + random.below(5);
            for (int i = 0; i < pointCount; ++i) {
                // Snapping comes before storing, so the next step also starts from the snapped
                // point. Nothing keeps these short traces inside the board.
                p = snapped(p);
                trace.precise_points.append(p);
                trace.points.append(QPoint(int(std::lround(p.x())), int(std::lround(p.y()))));
                const double angle = random.below(8) * M_PI / 4.0;
                const double step = random.uniform(20.0, 160.0);
                p += QPointF(step * std::cos(angle), step * std::sin(angle));
            }
            segments += pointCount - 1;
            traces.append(trace);
        }

        // Added after the short traces, so none of those branches from a long one and the low
        // indices used for the oddities stay with short traces.
        for (int k = 0; k < recipe.longTraces; ++k) {
            CADTrace trace;
            trace.id = QStringLiteral("long_trace_%1_%2").arg(l).arg(k);
            trace.width_mm = 0.2;
            QPointF p = viaCentres.at(random.below(viasPerLayer));
            for (int i = 0; i < 300; ++i) {
                p = snapped(p);
                trace.precise_points.append(p);
                trace.points.append(QPoint(int(std::lround(p.x())), int(std::lround(p.y()))));
                const double angle = random.below(8) * M_PI / 4.0;
                const double step = random.uniform(10.0, 60.0);
                const QPointF next = p + QPointF(step * std::cos(angle), step * std::sin(angle));
                // A step that would leave the board is taken the opposite way: from x = 10, a step
                // to -20 becomes one to 40.
                p = QRectF(0, 0, size, size).contains(next) ? next : p - (next - p);
            }
            // Only the exact point becomes NaN; its rounded twin stays finite.
            if (recipe.oddities && k == 0)
                trace.precise_points[150] = QPointF(std::nan(""), 10.0);
            traces.append(trace);
        }

        // The fixed indices need at least 7 traces, 11 VIAs and 5 pads on each layer.
        if (recipe.oddities) {
            traces[1].unfinished = true;
            traces[2].id.clear();
            traces[4].id = traces.at(3).id;
            traces[5].points.resize(1);
            traces[5].precise_points.resize(1);
            traces[6].width_mm = std::nan("");
            // This VIA keeps its link and can still be named by it, while the next one loses both
            // names.
            vias[1].id.clear();
            vias[2].id.clear();
            vias[2].inter_layer_link_id.clear();
            vias[3].radius_px = std::nan("");
            // Indices 5 and 10 are both multiples of 5, so two VIAs without a link share one id.
            vias[10].id = vias.at(5).id;
            pads[1].id.clear();
            pads[2].id = pads.at(3).id;
            pads[4].width_mm = 0.0; // falls back to the stored rectangle
        }

        // Copper areas with copper voids: round cut-outs, a strip or two across, and two U-shaped voids whose
        // union rings a piece, so that a refill leaves islands (one inside a hole). Areas may overlap.
        QList<CopperArea> areas;
        QList<CopperArea> voids;
        // Numbers voids by their place in the layer's list, so the ids stay unique across its
        // areas.
        const auto addVoid = [&voids, &layer](const QPolygonF &polygon) {
            CopperArea v;
            v.id = QStringLiteral("void_%1_%2").arg(layer.id()).arg(voids.size());
            v.copper_void = true;
            v.void_points = QList<QPointF>(polygon.cbegin(), polygon.cend());
            voids.append(v);
        };
        for (int a = 0; a < recipe.copperAreasPerLayer; ++a) {
            const double w = random.uniform(200, 900), h = random.uniform(200, 900);
            const QPointF corner(random.uniform(0, size - w), random.uniform(0, size - h));
            const QRect rect = QRectF(corner, QSizeF(w, h)).toRect();
            areas.append(makeRectangleCopperArea(QStringLiteral("area_%1_%2").arg(l).arg(a), rect.topLeft(),
                                                 rect.bottomRight()));
            for (int c = 0; c < 12; ++c) {
                QPolygonF circle;
                const QPointF centre(random.uniform(rect.left(), rect.right()),
                                     random.uniform(rect.top(), rect.bottom()));
                const double r = random.uniform(8, 30);
                for (int k = 0; k < 24; ++k)
                    circle << centre + r * QPointF(std::cos(k * M_PI / 12), std::sin(k * M_PI / 12));
                addVoid(circle);
            }
            // The strip sticks out 5 pixels on both sides, so it cuts the area right through
            // instead of leaving a bridge at the edge.
            const double y = random.uniform(rect.top() + 40, rect.bottom() - 40);
            addVoid(corners(QRectF(rect.left() - 5, y, rect.width() + 10, 6)));
            if (a % 2 == 1) {
                const double x = random.uniform(rect.left() + 40, rect.right() - 40);
                addVoid(corners(QRectF(x, rect.top() - 5, 6, rect.height() + 10)));
            }
            // Two U shapes, open towards each other and overlapping at their tips, ring a 36 x 36 piece.
            const QPointF c(rect.left() + w / 2, rect.top() + h / 4);
            // With sign 1 the tips lie at y = -2 and the inner edge at 16; with sign -1 at 2 and
            // -16. The tips overlap by 4 pixels and close the ring around copper from x = -18 to
            // 18 and y = -16 to 16.
            const auto u = [&c](double sign) {
                QPolygonF shape;
                for (const QPointF &p : {QPointF(-30, 0), QPointF(-30, 30), QPointF(30, 30), QPointF(30, 0),
                                         QPointF(18, 0), QPointF(18, 18), QPointF(-18, 18), QPointF(-18, 0)})
                    shape << c + QPointF(p.x(), sign * p.y()) + QPointF(0, -sign * 2);
                return shape;
            };
            addVoid(u(1.0));
            addVoid(u(-1.0));
        }
        if (recipe.oddities && areas.size() >= 3) {
            areas[1].id = areas.at(0).id;
            areas[2].id.clear();
        }
        layer.setCopperAreas(areas + voids);

        for (int f = 0; f < recipe.footprintsPerLayer; ++f) {
            ComponentLibrary::ComponentInstance instance;
            instance.id = QStringLiteral("footprint_%1_%2").arg(l).arg(f);
            instance.reference_designator = QStringLiteral("U%1").arg(f);
            instance.layer_id = layer.id();
            instance.board_side = f % 3 == 0 ? ComponentLibrary::BoardSide::BOTTOM : ComponentLibrary::BoardSide::TOP;
            instance.mirrored = f % 4 == 1;
            instance.rotation_degrees = random.chance(0.5) ? random.uniform(0, 360) : 90.0 * random.below(4);
            // Drawn in pixels and stored in millimetres: pixel 4000 becomes 100 mm.
            instance.position_mm = QPointF(random.uniform(0, size), random.uniform(0, size)) * mmPerPixel;
            // Two rows of four pads, 1.27 mm apart, use each of the four shape values twice. The
            // last pad has no pin number, so code that shows one needs a fallback.
            for (int k = 0; k < 8; ++k) {
                ComponentLibrary::FootprintPad pad;
                pad.id = QString::number(k + 1);
                pad.pin_number = k == 7 ? QString() : QString::number(k + 1);
                pad.shape = ComponentLibrary::PadShape(k % 4);
                pad.center_mm = QPointF((k % 4) * 1.27 - 1.9, k < 4 ? -1.5 : 1.5);
                pad.size_mm = QSizeF(random.uniform(0.3, 1.6), random.uniform(0.3, 1.6));
                pad.rotation_degrees = random.chance(0.3) ? random.uniform(0, 180) : 0.0;
                instance.definition_snapshot.footprint.pads.append(pad);
            }
            if (recipe.oddities && f == 0)
                instance.definition_snapshot.footprint.pads[2].size_mm = QSizeF(0.0, 1.0);
            // Footprints belong to the project, not to the layer; layer_id is what ties them
            // together.
            project.componentInstances().append(instance);
        }

        layer.setTraces(traces);
        layer.setVias(vias);
        layer.setPads(pads);
        project.layers().append(layer);
    }
    return project;
}

} // namespace fixtures
