#pragma once

#include "cadobjects.h"

#include <QPointF>
#include <QString>

class CADProject;
class ProjectImage;

// Marks of a VIA that the Automatic Bottom VIA created; stored in the project file.
inline constexpr const char *kAutomaticBottomViaStatus = "Automatic Bottom VIA";
inline constexpr const char *kAutomaticBottomViaCommentPrefix = "AUTO_BOTTOM_FROM:";

struct AutomaticBottomViaResult {
    bool created = false;       // a Bottom VIA was created and linked
    bool alreadyLinked = false; // the Bottom Copper layer already has a VIA of the MASTER VIA's link
    QString bottomLayerId;      // set as soon as the single Bottom Copper layer is known
    QString bottomViaId;        // the created VIA, or the one already linked
    QString message;            // the outcome in words
};

// A synchronized copper CAD layer of the MASTER layer's group, other than it, on the BOTTOM side (its manufacturing
// side or its slot).
bool isAutomaticBottomCopperLayer(const ProjectImage &layer, const ProjectImage &master);

// The VIA as the engineer would have drawn it on the Bottom layer: the MASTER's copper and drill at the projected
// centre (pixels of the Bottom layer), its copper ring wide enough to hold the drill; not linked yet.
CADVia makeAutomaticBottomVia(const ProjectImage &master, const CADVia &masterVia, const ProjectImage &bottom,
                              const QPointF &centre, const QString &masterLayerId);

// Projects a MASTER VIA onto the group's single Bottom Copper layer, creates the VIA there and links the two
// through an exact VIA alignment: one transaction, so that on any failure every VIA list and the link list are
// back as they were.
AutomaticBottomViaResult placeAutomaticBottomVia(CADProject &project, const QString &masterLayerId,
                                                 const CADVia &masterVia);

// Removes the Automatic Bottom VIAs of links whose MASTER VIA no longer exists (locked layers keep theirs) and
// re-indexes the links when something was removed. Returns the number of VIAs removed.
int removeOrphanAutomaticBottomVias(CADProject &project);
