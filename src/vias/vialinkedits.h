#pragma once

#include "viastackundo.h"

#include <QString>

class CADProject;

// Edits of the inter-layer link ids of VIAs, prepared on copies as a change over every layer and link they touch,
// which the layer editor applies as one undo step. A layer that would change but is locked refuses the whole edit:
// the change is handled with an error that names it.
namespace ViaLinking {

// Cancelling a VIA link: every VIA of every derived layer that carries the link id loses it and its board centre
// (positions and sizes stay), and the links are derived again from the VIAs, which drops the cancelled link.
ViaStack::ThroughViaChange cancelViaLink(const CADProject &project, const QString &linkId);

// "Remove link": the source VIA alone loses its link id; other VIAs with the same id keep it.
ViaStack::ThroughViaChange removeViaLinkId(const CADProject &project, const QString &layerId, int viaIndex);

// Saving a pair: the source and the target VIA carry `linkId`, and no other VIA of either layer does.
ViaStack::ThroughViaChange saveViaPair(const CADProject &project, const QString &sourceLayerId, int sourceViaIndex,
                                       const QString &targetLayerId, int targetViaIndex, const QString &linkId);

// "via_link_%1" with the smallest n from 1 that no VIA of any derived layer carries as its link id.
QString nextFreeViaLinkId(const CADProject &project);

// "Слой «%1» заблокирован: связь VIA не изменена." for the layer's name (its id when it has none).
QString lockedLayerMessage(const QString &layerName);

} // namespace ViaLinking
