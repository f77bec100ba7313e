#include "layerstack.h"

#include <algorithm>

namespace {

LayerStackEntry entry(const char *type, const char *side, int copperIndex, const QString &name,
                      const QString &shortCode, const char *color, const QString &slot) {
    return LayerStackEntry{QString::fromLatin1(type),
                           QString::fromLatin1(side),
                           copperIndex,
                           name,
                           shortCode,
                           QString::fromLatin1(color),
                           slot};
}

LayerStackEntry innerCopperEntry(int index) {
    const QString number = QString::number(index);
    return entry("COPPER", "INNER", index, QStringLiteral("Inner Copper ") + number, QStringLiteral("IC") + number,
                 index % 2 == 1 ? "#ffff00" : "#00ff00", QStringLiteral("MIDDLE_") + number);
}

// Every role except the inner copper layers, in stack order; the inner layers go after the first two.
QList<LayerStackEntry> fixedEntries() {
    return {
        entry("COPPER", "TOP", 0, QStringLiteral("Top Copper"), QStringLiteral("TC"), "#ff0000", "TOP"),
        entry("COPPER", "BOTTOM", 0, QStringLiteral("Bottom Copper"), QStringLiteral("BC"), "#0000ff", "BOTTOM"),
        entry("SOLDER_MASK", "TOP", 0, QStringLiteral("Top Solder Mask"), QStringLiteral("TSM"), "#00a651", "TOP"),
        entry("SOLDER_MASK", "BOTTOM", 0, QStringLiteral("Bottom Solder Mask"), QStringLiteral("BSM"), "#800080",
              "BOTTOM"),
        entry("SILKSCREEN", "TOP", 0, QStringLiteral("Top Silkscreen"), QStringLiteral("TSS"), "#ffffff", "TOP"),
        entry("SILKSCREEN", "BOTTOM", 0, QStringLiteral("Bottom Silkscreen"), QStringLiteral("BSS"), "#808080",
              "BOTTOM"),
        entry("SOLDER_PASTE", "TOP", 0, QStringLiteral("Top Paste"), QStringLiteral("TP"), "#d0d0d0", "TOP"),
        entry("SOLDER_PASTE", "BOTTOM", 0, QStringLiteral("Bottom Paste"), QStringLiteral("BP"), "#a0a0a0", "BOTTOM"),
        entry("BOARD_OUTLINE", "BOARD", 0, QStringLiteral("Board Outline"), QStringLiteral("OUT"), "#ffff00", "BOARD"),
    };
}

constexpr qsizetype kEntriesBeforeInner = 2;

} // namespace

QList<LayerStackEntry> defaultLayerStack(int innerCopperLayers) {
    const int inner = std::max(innerCopperLayers, 1);
    const QList<LayerStackEntry> fixed = fixedEntries();
    QList<LayerStackEntry> stack;
    stack.reserve(fixed.size() + inner);
    stack.append(fixed.mid(0, kEntriesBeforeInner));
    for (int i = 1; i <= inner; ++i)
        stack.append(innerCopperEntry(i));
    stack.append(fixed.mid(kEntriesBeforeInner));
    return stack;
}

LayerStackEntry layerStackEntryFor(const QString &manufacturingType, const QString &side, int copperIndex) {
    const QString type = manufacturingType.trimmed().toUpper();
    const QString normalizedSide = side.trimmed().toUpper();
    // The inner copper entry is built directly: a corrupt index must not make us generate millions of entries
    // just to find the one that matches.
    if (normalizedSide == QLatin1String("INNER"))
        return type == QLatin1String("COPPER") ? innerCopperEntry(std::max(copperIndex, 1)) : LayerStackEntry();
    for (const LayerStackEntry &candidate : fixedEntries()) {
        if (candidate.manufacturingType == type && candidate.side == normalizedSide)
            return candidate;
    }
    return LayerStackEntry();
}
