#include "layerstack.h"

#include "manufacturinglayers.h"

#include <algorithm>

namespace {

using ManufacturingLayers::RoleRow;

// The entry of a role; for the inner copper role, of the inner layer with the given number.
LayerStackEntry entryOf(const RoleRow &role, int innerNumber = 0) {
    const auto filled = [&role, innerNumber](const char *pattern) {
        const QString text = QString::fromUtf8(pattern);
        return role.numbered ? text.arg(innerNumber) : text;
    };
    const bool even = role.numbered && role.evenColor && innerNumber % 2 == 0;
    return LayerStackEntry{ManufacturingLayers::text(role.type),
                           ManufacturingLayers::text(role.side),
                           role.numbered ? innerNumber : 0,
                           filled(role.name),
                           filled(role.shortCode),
                           QString::fromLatin1(even ? role.evenColor : role.color),
                           filled(role.slot)};
}

} // namespace

QList<LayerStackEntry> defaultLayerStack(int innerCopperLayers) {
    const int inner = std::max(innerCopperLayers, 1);
    QList<LayerStackEntry> stack;
    for (const RoleRow &role : ManufacturingLayers::roles()) {
        if (!role.numbered) {
            stack.append(entryOf(role));
            continue;
        }
        for (int i = 1; i <= inner; ++i)
            stack.append(entryOf(role, i));
    }
    return stack;
}

LayerStackEntry layerStackEntryFor(const QString &manufacturingType, const QString &side, int copperIndex) {
    const std::optional<ManufacturingLayers::Type> type =
        ManufacturingLayers::typeFromText(manufacturingType.trimmed().toUpper());
    const std::optional<ManufacturingLayers::Side> normalizedSide =
        ManufacturingLayers::sideFromText(side.trimmed().toUpper());
    const RoleRow *role = type && normalizedSide ? ManufacturingLayers::roleFor(*type, *normalizedSide) : nullptr;
    if (!role)
        return LayerStackEntry();
    // The inner copper entry is built directly: a corrupt index must not make us generate millions of entries
    // just to find the one that matches.
    return entryOf(*role, std::max(copperIndex, 1));
}
