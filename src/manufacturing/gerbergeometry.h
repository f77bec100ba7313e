#pragma once

#include "gerberdocument.h"

#include <QHash>
#include <QPainterPath>
#include <QString>

#include <optional>
#include <vector>

namespace Gerber {

// Outline of the aperture centred on the origin, rotated by its rotationDegrees (board millimetres, Y upwards).
QPainterPath aperturePath(const Aperture &aperture);

// Area the primitive covers on `layer`; empty when nothing can be resolved.
QPainterPath primitivePath(const Layer &layer, const Primitive &primitive);
// primitivePath for many primitives of one layer: the first aperture of each id is found through an index, and a
// flash takes its aperture's outline made once (moved to the flash, as primitivePath moves it). Not for use from two
// threads at once.
class LayerPrimitivePaths {
public:
    explicit LayerPrimitivePaths(const Layer &layer);
    QPainterPath of(const Primitive &primitive);

private:
    const Layer &m_layer;
    QHash<QString, qsizetype> m_apertureOfId;
    std::vector<std::optional<QPainterPath>> m_outlines; // by aperture index, made when first asked
};
// The area a draw sweeps: a round pen of the aperture's larger dimension along the draw's points.
QPainterPath drawStrokePath(const Primitive &draw, const Aperture &aperture);

// The type of a layer, by its file function.
bool isCopperLayer(const Layer &layer);
bool isSolderMaskLayer(const Layer &layer);
bool isLegendLayer(const Layer &layer);
bool isPasteLayer(const Layer &layer);
bool isProfileLayer(const Layer &layer);

// "TOP", "BOTTOM" or empty, from the second comma-separated field.
QString fileFunctionSide(const QString &fileFunction);

// Output file name of the layer, e.g. "Top_Copper.gbr".
QString gerberFileName(const Layer &layer);

} // namespace Gerber
