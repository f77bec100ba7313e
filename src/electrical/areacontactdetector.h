#pragma once

#include "cadproject.h"
#include "copperislands.h"
#include "electricalconnection.h"
#include "projectimage.h"

#include <QString>

// COPPER_AREA_PAD, COPPER_AREA_VIA, COPPER_AREA_AREA and COPPER_AREA_COMPONENT_PAD: copper islands touching the
// pads, VIAs, footprint pads and other areas' islands of their own layer.
namespace Electrical {

struct AreaContactStats {
    qint32 areas = 0;            // valid areas of CAD layers that are not copper voids and have an id
    qint32 padContacts = 0;      // COPPER_AREA_PAD records produced
    qint32 viaContacts = 0;      // COPPER_AREA_VIA records produced
    qint32 areaAreaContacts = 0; // COPPER_AREA_AREA records produced
    qint32 networks = 0;
    bool changed = false;
    qint32 componentPadContacts = 0; // COPPER_AREA_COMPONENT_PAD records produced
};

// Replaces every record of the four kinds and reassigns all networks. A negative or NaN tolerance (pixels)
// selects each layer's default contact tolerance. Footprint pads take part on calibrated layers only. Run after
// the copper was refilled.
struct RebuildPass;
AreaContactStats detectAreaContacts(CADProject &project, double tolerance, RebuildPass *pass = nullptr);

// Whether an object's outline touches the island grown by the reach: the boxes share an area, then the centre
// of the object's box lies in both, else the two shapes meet.
bool islandTouchesObject(const QPainterPath &island, double reach, const QPainterPath &outline);

// Valid areas with an id that are not copper voids: the `areas` count of the statistics.
qint32 contactAreaCount(const QList<CopperArea> &areas);
// Counts one record of the detector's kinds into its statistics.
void countAreaContact(const ElectricalConnection &record, AreaContactStats &stats);

ElectricalConnection makeAreaConnection(const QString &layerId, const QString &islandKey, ConnectionKind kind,
                                        ObjectKind secondType, const QString &secondLayerId,
                                        const QString &secondObjectId,
                                        const QString &secondTerminal = QStringLiteral("BODY"));
// The record of one contact of an island: the island first ("BODY"), then the other object with its terminal.
ElectricalConnection makeAreaConnection(const ProjectImage &layer, const KeyedPath &island, ConnectionKind kind,
                                        ObjectKind secondType, const QString &secondLayerId,
                                        const QString &secondObjectId,
                                        const QString &secondTerminal = QStringLiteral("BODY"));

} // namespace Electrical
