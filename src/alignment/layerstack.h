#pragma once

#include <QList>
#include <QString>

// One manufacturing role a CAD layer can play. A layer stores only the key (type, side and copper index).
struct LayerStackEntry {
    QString manufacturingType; // "COPPER", "SOLDER_MASK", "SILKSCREEN", "SOLDER_PASTE" or "BOARD_OUTLINE"
    QString side;              // "TOP", "BOTTOM", "INNER" or "BOARD"
    int copperIndex = 0;       // inner copper number from 1; 0 for every other role
    QString name;
    QString shortCode;
    QString color; // "#rrggbb", lower case
    QString slot;  // the photo slot the role belongs to

    bool operator==(const LayerStackEntry &) const = default;
};

// The roles in the order they are offered, with max(innerCopperLayers, 1) inner copper layers.
QList<LayerStackEntry> defaultLayerStack(int innerCopperLayers);

// The role of a stored key (type and side trimmed and upper-cased); the empty entry when nothing matches.
// The copper index matters only for the side "INNER", where an index below 1 selects Inner Copper 1.
LayerStackEntry layerStackEntryFor(const QString &manufacturingType, const QString &side, int copperIndex);
