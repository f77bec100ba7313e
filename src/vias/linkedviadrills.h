#pragma once

#include "projectimage.h"
#include "vialink.h"

#include <QList>
#include <QString>

#include <optional>

// The finished drill of one VIA of a VIA link on one layer: what an undo step of a linked VIA edit restores on
// the layers other than the edited one.
struct LinkedViaDrillEntry {
    QString layerId;
    QString viaId;
    QString linkId;
    QString synchronizationGroupId;
    double drillMillimeters = 0.0;

    bool operator==(const LinkedViaDrillEntry &) const = default;
};

namespace ViaEditing {

// The entries with each VIA's current drill, in entry order; an empty list for no entries. Nothing when the
// layer list is missing, a VIA is not found (same layer id and group, same VIA id and link id), or restoring
// an entry would change the drill of a VIA on a locked layer.
std::optional<QList<LinkedViaDrillEntry>> captureLinkedViaDrills(const QList<ProjectImage> *layers,
                                                                 const QList<LinkedViaDrillEntry> &entries);

// Writes each entry's drill into the matching VIAs of unlocked layers; a layer's VIA list is stored back only when
// it changed. A locked layer is left as it is.
void applyLinkedViaDrills(QList<ProjectImage> *layers, const QList<LinkedViaDrillEntry> &entries);

// For each element of the selection, in order, every link of the list with the same id and group.
QList<ViaLinking::Link> matchingLinks(const QList<ViaLinking::Link> *links, const QList<ViaLinking::Link> &selection);

// Every link with the same id and group as an element of the source takes that element's finished drill (the
// last matching element wins).
void copyLinkDrillDiameters(QList<ViaLinking::Link> *links, const QList<ViaLinking::Link> &source);

} // namespace ViaEditing
