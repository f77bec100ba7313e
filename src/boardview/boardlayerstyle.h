#pragma once

#include "boardsnapshot.h"

#include <QColor>
#include <QList>
#include <QString>

// How the clean view orders, colours and names the layers of a snapshot.
namespace PcbBoardView {

// The sort keys of a layer: physical side from the bottom up, then inner layers from the highest index down,
// then by function (outermost last on each side).
struct LayerClass {
    int sideCode = 3;    // 0 BOTTOM, 1 INNER, 2 TOP, 3 anything else
    int innerKey = 0;    // minus the index on INNER layers
    int functionKey = 3; // type order (COPPER, SOLDERMASK, PASTE, other), negated on BOTTOM
};

LayerClass classifyLayer(const BoardLayer &layer);
// True when a is painted before b (it lies farther from a viewer above the board).
bool layerDrawsBefore(const BoardLayer &a, const BoardLayer &b);
// The indices of the snapshot's layers in painting order; layers with equal keys keep project order.
QList<int> layerDrawOrder(const BoardSnapshot &snapshot);

// The layer's stored colour when it names one, else one by side, with the opacity (at least 0.15) as alpha.
QColor layerColor(const BoardLayer &layer);
// The layer's role in the layer stack ("Top Copper", "Top Silkscreen", "Board Outline", in English), else the side,
// or the id when the side is empty. The panel shows it in the interface language.
QString layerLabel(const BoardLayer &layer);
bool isBoardOutline(const BoardLayer &layer);

} // namespace PcbBoardView
