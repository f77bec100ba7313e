#pragma once

#include "photounderlaytransform.h"
#include "projectimage.h"
#include "vialink.h"
#include "viastackundo.h"

#include <QList>
#include <QPointF>
#include <QString>

namespace ViaStack {

// A VIA-tool click read against the whole copper stack of the clicked layer's synchronization group. It selects
// the contact of a through VIA under the click, adds a contact to a through VIA that only passes the clicked
// layer, restores the missing VIA of an old VIA link on an outer side, or creates a new through VIA (contacts on
// TOP and BOTTOM, passages between). A change that is not handled tells the editor to place an ordinary VIA on
// the clicked layer. Diameters in millimetres; the pick radius is in pixels of the clicked layer (not above 0
// counts as 0). Nothing in the project changes: the editor applies the change.
ThroughViaChange placeThroughVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                 const QString &clickedLayerId, const QPointF &clickPixel,
                                 double copperDiameterMillimeters, double drillDiameterMillimeters,
                                 double pickRadiusPixels);

// The VIA of an old VIA link (one without a through stack) that is missing on the clicked outer side, restored
// where the link's VIA of the opposite side projects. Not handled when no such VIA projects near the click.
ThroughViaChange restoreLinkedVia(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                                  const QList<ViaLinking::Link> &links, const ProjectImage &clickedLayer,
                                  const QPointF &clickPixel, double copperDiameterMillimeters, double pickRadiusPixels);

} // namespace ViaStack
