#pragma once

#include "boardsnapshot.h"
#include "copperpaintscene.h"

#include <QColor>

namespace PcbBoardView {

// Everything the clean view draws of one layer, in painting order, as copper paint items in board millimetres
// (painted under the scene's source transform): the poured copper of its areas, its traces as round-capped
// outlines, its pads, each VIA's ring and drill, and each placed component's body outline and pads. Built once
// per snapshot, so that the layer's picture can be kept in a raster and redrawn by a blit while the view pans.
// The items are keyed by their place in the layer; the keys hold only while the snapshot does.
CopperPaintScene buildLayerScene(const BoardLayer &layer, const QColor &color);

} // namespace PcbBoardView
