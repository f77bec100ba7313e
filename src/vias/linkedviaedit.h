#pragma once

#include "linkedviadrills.h"
#include "projectimage.h"

#include <QList>
#include <QString>

namespace ViaEditing {

// The check and plan of an edit of one VIA that is not a through VIA: its outer copper belongs to its layer
// alone, its finished hole to every VIA of its link in the synchronization group.
struct LinkedViaEdit {
    double radiusPixels = 0.0;               // the edited VIA's new radius
    double finishedHole = 0.0;               // millimetres
    int linkViaCount = 0;                    // the VIAs of the link in the group, the edited one included
    QList<LinkedViaDrillEntry> memberDrills; // the other VIAs whose drill changes, with their drill before the edit
    bool ok = false;
};

// Checks new copper and hole diameters (millimetres) for VIA viaIndex of the layer against the layer and the
// VIAs of its link on the other layers. Changes nothing; a refusal says why in error (cleared first).
LinkedViaEdit applyLinkedViaEdit(const ProjectImage &layer, int viaIndex, double outerCopperMillimeters,
                                 double finishedHoleMillimeters, const QList<ProjectImage> *layers,
                                 QString *error = nullptr);

} // namespace ViaEditing
