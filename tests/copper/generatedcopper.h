/*
 * Builds a board from a few counts and a seed. generateCopperBoard passes one generator through
 * the helpers, so the order of the draws is part of the result, and an added or moved draw changes
 * what is generated after it. VIAs are placed first, because traces may start at their centres and
 * plane overrides name them; a layer's traces must be set before its planes for the same reason.
 * Links refer to layers and VIA records by id, so the two lists of a board belong together.
 */
#pragma once

// A generated board for the copper fill: four copper layers of one board at 0.025 mm per pixel, through VIAs
// with contact and passage recipes and confirmed nets, traces that start at VIAs or anywhere, pads, and
// explicit-rules planes with overrides on the two inner layers; a fifth copper layer, which every VIA passes,
// holds a legacy GND plane.

#include "copperfixtures.h"

#include <QRandomGenerator>

namespace fixtures {

struct CopperBoard {
    QList<ProjectImage> layers;
    QList<ViaLinking::Link> links;

    // The pointer leads into the list itself, so it holds only while layers is not resized or
    // replaced. An unknown id gives null; the callers below dereference directly, so their ids
    // must match those given to copperLayer.
    ProjectImage *layer(const QString &id) {
        for (ProjectImage &l : layers) {
            if (l.id() == id)
                return &l;
        }
        return nullptr;
    }
};

// vias and traces must be at least 1, since plane overrides pick an entry from both; pads may be
// 0. The default 2000 px at 0.025 mm per pixel is a 50 mm board.
struct CopperRecipe {
    int vias = 150;
    int traces = 30; // per routed layer
    int pads = 10;
    double sizePx = 2000.0;
    quint32 seed = 42;
};

inline QString randomNet(QRandomGenerator &random) {
    static const char *const nets[] = {"", "", "", "GND", "+5V", "SIG"};
    return QString::fromLatin1(nets[random.bounded(6)]);
}

inline void addRandomThroughVia(CopperBoard &board, QRandomGenerator &random, const QString &id, double sizePx) {
    const QPointF centre(random.bounded(sizePx), random.bounded(sizePx));
    QList<ThroughViaStackLayer> recipes;
    // Outer layers are always contacts, so each VIA has a record on "top", which comes first and
    // thus becomes the link's master.
    for (const ProjectImage &layer : std::as_const(board.layers)) {
        const bool inner = layer.gerberLayerSide() == QLatin1String("INNER");
        // The legacy plane's layer is only passed: its plane keeps antipads.
        const bool passage = layer.id() == QLatin1String("in3") || (inner && random.bounded(10) < 3);
        const int mode = passage ? ThroughViaStackLayer::Passage : ThroughViaStackLayer::Contact;
        // "in3" skips the passage draw above but, being INNER, still uses up this isolate draw.
        recipes.append(recipe(layer.id(), mode, 0.6, inner && random.bounded(10) == 0));
    }
    board.links.append(throughVia(board.layers, id, centre, 0.3, recipes, randomNet(random), 0.2));
}

inline CADTrace randomTrace(QRandomGenerator &random, const QString &id, const CopperBoard &board, double sizePx) {
    QPointF p(random.bounded(sizePx), random.bounded(sizePx));
    if (random.bounded(2) == 0 && !board.links.isEmpty()) {
        const ViaLinking::Link &link = board.links.at(random.bounded(int(board.links.size())));
        // The master record lies on "top", yet its centre serves a trace on another layer because
        // the layers share one frame. A trace on "in1" can therefore begin at a VIA that only
        // passes "in1".
        for (const ProjectImage &layer : board.layers) {
            for (const CADVia &via : layer.vias()) {
                if (via.id == link.master_via_id)
                    p = *via.precise_image_center;
            }
        }
    }
    QList<QPointF> points{p};
    // The upper bound is exclusive: 1 to 3 segments, hence 2 to 4 points.
    const int count = random.bounded(1, 4);
    for (int i = 0; i < count; ++i) {
        // Directions are multiples of 45 degrees and steps run from 20 to just under 140 px, or
        // 0.5 to 3.5 mm. Nothing clamps the end, so a trace may leave the image.
        const double angle = random.bounded(8) * M_PI / 4.0;
        const double step = 20.0 + random.bounded(120.0);
        p += QPointF(step * std::cos(angle), step * std::sin(angle));
        points.append(p);
    }
    static const double widths[] = {0.15, 0.2, 0.3};
    CADTrace t = trace(id, points, widths[random.bounded(3)]);
    t.unfinished = random.bounded(20) == 0;
    return t;
}

inline CopperBoard generateCopperBoard(const CopperRecipe &recipe) {
    QRandomGenerator random(recipe.seed);
    const double mm = 0.025;
    CopperBoard board;
    board.layers = {copperLayer("top", "TOP", mm), copperLayer("in1", "INNER", mm), copperLayer("in2", "INNER", mm),
                    copperLayer("in3", "INNER", mm), copperLayer("bottom", "BOTTOM", mm)};
    for (ProjectImage &layer : board.layers) {
        layer.setImageWidth(int(recipe.sizePx));
        layer.setImageHeight(int(recipe.sizePx));
    }
    for (int k = 0; k < recipe.vias; ++k)
        addRandomThroughVia(board, random, QStringLiteral("via_%1").arg(k), recipe.sizePx);
    for (const QString &id : {QStringLiteral("top"), QStringLiteral("in1"), QStringLiteral("in2")}) {
        ProjectImage *layer = board.layer(id);
        QList<CADTrace> traces;
        for (int k = 0; k < recipe.traces; ++k)
            traces.append(randomTrace(random, QStringLiteral("trace_%1_%2").arg(id).arg(k), board, recipe.sizePx));
        layer->setTraces(traces);
        QList<CADPad> pads;
        for (int k = 0; k < recipe.pads; ++k) {
            const QPoint c(random.bounded(int(recipe.sizePx)), random.bounded(int(recipe.sizePx)));
            // 40 x 24 px at 0.025 mm per pixel equals the stated 1.0 x 0.6 mm; change both
            // together.
            pads.append(
                pad(QStringLiteral("pad_%1_%2").arg(id).arg(k), QRect(c - QPoint(20, 12), QSize(40, 24)), 1.0, 0.6));
        }
        layer->setPads(pads);
    }
    // Planes: three per inner layer in separate parts of the board, with overrides for some contacts.
    const double s = recipe.sizePx;
    // With s = 2000 the planes span 100 to 900 or 1100 to 1900 on each axis, the second one the
    // full height, which leaves 200 px between neighbours.
    const QList<QRect> places = {QRect(int(0.05 * s), int(0.05 * s), int(0.4 * s), int(0.4 * s)),
                                 QRect(int(0.55 * s), int(0.05 * s), int(0.4 * s), int(0.9 * s)),
                                 QRect(int(0.05 * s), int(0.55 * s), int(0.4 * s), int(0.4 * s))};
    for (const QString &id : {QStringLiteral("in1"), QStringLiteral("in2")}) {
        ProjectImage *layer = board.layer(id);
        QList<CopperArea> areas;
        for (int k = 0; k < places.size(); ++k) {
            CopperArea area = plane(QStringLiteral("plane_%1_%2").arg(id).arg(k), places.at(k),
                                    k == 1 ? QStringLiteral("+5V") : QStringLiteral("GND"), 0.2);
            for (int o = 0; o < 12; ++o) {
                const ViaLinking::Link &link = board.links.at(random.bounded(int(board.links.size())));
                // The key holds the link id, such as "via:via_7", not the record id "via_7_in1".
                // Picks ignore position, and a repeated pick replaces the earlier mode.
                area.overrides.insert("via:" + link.id,
                                      random.bounded(3) == 0 ? ContactMode::Isolate : ContactMode::Connect);
                const QList<CADTrace> &traces = layer->traces();
                area.overrides.insert("trace:" + traces.at(random.bounded(int(traces.size()))).id,
                                      ContactMode::Connect);
            }
            areas.append(area);
        }
        layer->setCopperAreas(areas);
    }
    CopperArea legacy =
        makeRectangleCopperArea("legacy", QPoint(int(0.1 * s), int(0.1 * s)), QPoint(int(0.9 * s), int(0.9 * s)));
    legacy.ground_plane = true;
    legacy.ground_clearance_mm = 0.2;
    board.layer("in3")->setCopperAreas({legacy});
    return board;
}

} // namespace fixtures
