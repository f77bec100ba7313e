#pragma once

#include "projectimage.h"
#include "vialink.h"
#include "viastackundo.h"

#include <QList>
#include <QPointF>
#include <QString>

namespace ViaStack {

// A VIA-tool click read against the whole copper stack of the clicked layer's synchronization group: it may pick
// or extend an existing through VIA or create a new one. A change that is not handled tells the editor to place
// an ordinary VIA on the clicked layer. The pick radius is in pixels of the clicked layer.
//
// This build recognises no through-VIA situation yet: every click is left to the ordinary VIA.
ThroughViaChange placeThroughVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                 const QString &clickedLayerId, const QPointF &clickPixel,
                                 double copperDiameterMillimeters, double drillDiameterMillimeters,
                                 double pickRadiusPixels);

} // namespace ViaStack
