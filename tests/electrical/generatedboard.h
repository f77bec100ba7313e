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
    int traceSegments = 20000;
    int vias = 5000; // VIA records over all layers; each physical VIA appears on every layer
    int pads = 2000;
    double sizePx = 4000.0;
    std::uint64_t seed = 20240611;
    bool oddities = false; // unfinished traces, records without id, repeated ids, NaN radius
};

class BoardRandom {
public:
    explicit BoardRandom(std::uint64_t seed) : m_state(seed ? seed : 1) {}
    std::uint64_t next() {
        // xorshift64*: the same sequence on every platform.
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 2685821657736338717ULL;
    }
    double uniform(double low, double high) { return low + (high - low) * double(next() >> 11) / 9007199254740992.0; }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

private:
    std::uint64_t m_state;
};

inline QPointF snapped(const QPointF &p) {
    return QPointF(std::round(p.x() * 4.0) / 4.0, std::round(p.y() * 4.0) / 4.0);
}

inline CADProject generateBoard(const BoardRecipe &recipe) {
    BoardRandom random(recipe.seed);
    const double size = recipe.sizePx;
    const double mmPerPixel = 0.025;
    CADProject project;

    const int viasPerLayer = recipe.vias / recipe.layers;
    QList<QPointF> viaCentres;
    QList<double> viaRadii;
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
        if (l == 1)
            layer.setDirectionalCalibration(mmPerPixel, QTransform(1.03, 0.02, -0.015, 0.98, 0, 0));

        QList<CADVia> vias;
        for (int k = 0; k < viasPerLayer; ++k) {
            CADVia via;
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
            pad.rect = QRect(int(c.x()) - 20, int(c.y()) - 12, 40, 24);
            pad.shape = QString::fromLatin1(shapes[random.below(4)]);
            pad.width_mm = random.uniform(0.4, 2.0);
            pad.height_mm = random.uniform(0.4, 2.0);
            pad.corner_radius_mm = random.uniform(0.0, 0.3);
            pad.rotation_degrees = random.chance(0.3) ? random.uniform(0, 360) : 0.0;
            pads.append(pad);
        }

        QList<CADTrace> traces;
        int segments = 0;
        const int segmentsPerLayer = recipe.traceSegments / recipe.layers;
        while (segments < segmentsPerLayer) {
            CADTrace trace;
            trace.id = QStringLiteral("trace_%1_%2").arg(l).arg(traces.size());
            // Boards are drawn with a handful of trace widths.
            static const double widths[] = {0.15, 0.2, 0.25, 0.3, 0.5};
            trace.width_mm = widths[random.below(5)];
            QPointF p;
            const int start = random.below(10);
            if (start < 3 && !traces.isEmpty()) {
                // Continue or branch from an earlier trace.
                const CADTrace &other = traces.at(random.below(int(traces.size())));
                const int i = random.below(int(other.precise_points.size()));
                p = other.precise_points.at(i);
                if (i + 1 < other.precise_points.size() && random.chance(0.5))
                    p = (other.precise_points.at(i) + other.precise_points.at(i + 1)) / 2.0;
            } else if (start < 5) {
                p = viaCentres.at(random.below(viasPerLayer)) + QPointF(random.uniform(-4, 4), random.uniform(-4, 4));
            } else if (start < 6 && !pads.isEmpty()) {
                p = QRectF(pads.at(random.below(int(pads.size()))).rect).center();
            } else {
                p = QPointF(random.uniform(0, size), random.uniform(0, size));
            }
            const int pointCount = 2 + random.below(5);
            for (int i = 0; i < pointCount; ++i) {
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

        if (recipe.oddities) {
            traces[1].unfinished = true;
            traces[2].id.clear();
            traces[4].id = traces.at(3).id;
            traces[5].points.resize(1);
            traces[5].precise_points.resize(1);
            traces[6].width_mm = std::nan("");
            vias[1].id.clear();
            vias[2].id.clear();
            vias[2].inter_layer_link_id.clear();
            vias[3].radius_px = std::nan("");
            vias[10].id = vias.at(5).id;
            pads[1].id.clear();
            pads[2].id = pads.at(3).id;
            pads[4].width_mm = 0.0; // falls back to the stored rectangle
        }

        layer.setTraces(traces);
        layer.setVias(vias);
        layer.setPads(pads);
        project.layers().append(layer);
    }
    return project;
}

} // namespace fixtures
