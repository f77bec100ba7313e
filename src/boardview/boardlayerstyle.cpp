/*
 * Decides in which order layers are painted, in which colour, and under which label they are
 * listed. Side and type texts are trimmed and upper-cased before they are compared. Sorting works
 * on a small key per layer, compared by side, then inner position, then type.
 */
#include "boardlayerstyle.h"

#include "layerstack.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace PcbBoardView {

namespace {

int typeOrder(const QString &type) {
    if (type == QLatin1String("COPPER"))
        return 0;
    if (type == QLatin1String("SOLDERMASK"))
        return 1;
    if (type == QLatin1String("PASTE"))
        return 2;
    return 3;
}

} // namespace

// Smaller keys are painted earlier. The type order is negated at the bottom, giving paste (-2),
// soldermask (-1), copper (0), while the top runs copper (0), soldermask (1), paste (2). Inner
// layers are painted from the highest index down, so index 3 comes before index 2. An unknown side
// comes after the top.
LayerClass classifyLayer(const BoardLayer &layer) {
    const QString side = layer.side.trimmed().toUpper();
    const int order = typeOrder(layer.type.trimmed().toUpper());
    LayerClass result;
    if (side == QLatin1String("BOTTOM")) {
        result.sideCode = 0;
        result.functionKey = -order;
    } else if (side == QLatin1String("INNER")) {
        result.sideCode = 1;
        result.innerKey = -layer.index;
        result.functionKey = order;
    } else {
        result.sideCode = side == QLatin1String("TOP") ? 2 : 3;
        result.functionKey = order;
    }
    return result;
}

bool layerDrawsBefore(const BoardLayer &a, const BoardLayer &b) {
    const LayerClass ka = classifyLayer(a);
    const LayerClass kb = classifyLayer(b);
    return std::tie(ka.sideCode, ka.innerKey, ka.functionKey) < std::tie(kb.sideCode, kb.innerKey, kb.functionKey);
}

QList<int> layerDrawOrder(const BoardSnapshot &snapshot) {
    QList<int> order;
    order.reserve(snapshot.layers.size());
    for (int i = 0; i < snapshot.layers.size(); ++i)
        order.append(i);
    // Stable, so layers with equal keys keep their snapshot order.
    std::stable_sort(order.begin(), order.end(), [&snapshot](int a, int b) {
        return layerDrawsBefore(snapshot.layers.at(a), snapshot.layers.at(b));
    });
    return order;
}

QColor layerColor(const BoardLayer &layer) {
    QColor color(layer.color);
    if (!color.isValid()) {
        const QString side = layer.side.trimmed().toUpper();
        color = QColor(side == QLatin1String("TOP")      ? QStringLiteral("#e74646")
                       : side == QLatin1String("BOTTOM") ? QStringLiteral("#4384e4")
                                                         : QStringLiteral("#f0c845"));
    }
    // A value that is not finite counts as opaque, as a NaN would pass through the clamp. An
    // opacity of 0 is raised to 0.15, so a shown layer stays visible.
    const double opacity = std::isfinite(layer.opacity) ? layer.opacity : 1.0;
    color.setAlphaF(float(std::clamp(opacity, 0.15, 1.0)));
    return color;
}

bool isBoardOutline(const BoardLayer &layer) {
    return layer.type.trimmed().toUpper() == QLatin1String("BOARD_OUTLINE");
}

QString layerLabel(const BoardLayer &layer) {
    // The role of the layer stack tells the copper, silkscreen, mask and paste layers of one side apart.
    const QString type = layer.type.trimmed().toUpper();
    const QString side = layer.side.trimmed().toUpper();
    const QString role =
        layerStackEntryFor(type, isBoardOutline(layer) ? QStringLiteral("BOARD") : side, layer.index).name;
    if (!role.isEmpty())
        return role;
    return layer.side.isEmpty() ? layer.id : layer.side;
}

} // namespace PcbBoardView
