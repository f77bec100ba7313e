#pragma once

#include "componentrecords.h"
#include "projectimage.h"
#include "vialink.h"

#include <QHash>
#include <QList>
#include <QString>

class LayerContactsAhead;

// The one entry point of the copper fill. Fills every plane of the layers whose fill is not current,
// re-applies each layer's copper voids and checks declared area-to-area contacts; changes only the fill
// results of copper areas. Returns every problem, one per line, or an empty text. `force` refills stale
// areas whose automatic refill is off (a rule application, an export, the clean view); a connectivity
// rebuild passes false. `voidErrors`, when given, is cleared and receives layer id -> void refill error.
//
// An area is current while its fill key is unchanged: the key holds only what can change that area's fill
// (its record and contact group, the layer's calibration, the contacts that reach it within the clearance
// with the net of the copper they touch, the neighbouring areas in reach, and board-wide failures). An edit
// elsewhere leaves it alone; a refill after any edits gives what a forced refill gives.
QString refillCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                          const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                          QHash<QString, QString> *voidErrors = nullptr, const LayerContactsAhead *ahead = nullptr);

// refillCopperAreas for a caller that has just found the copper not too crowded (CopperCrowding::problem).
QString refillUncrowdedCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                   const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                                   QHash<QString, QString> *voidErrors = nullptr);

// refillCopperAreas after an edit of copper that was found not too crowded before: the plane fills run beside the
// crowding check (each costs what the edit changed), and a refusal drops what they made, as refillCopperAreas does.
// With `ahead`, the first fill of a layer's plane filled by copper rules collects the layer's contacts from the
// collection held there for the layer, not from nothing (the same contacts, at the cost of what changed since).
QString refillFollowingCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                   const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                                   const LayerContactsAhead *ahead = nullptr);

// The plane step of refillCopperAreas alone.
QString fillCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                        const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force);

// The fill error of an area whose inputs changed while its automatic refill is off.
QString copperRefillRequiredText();
