#pragma once

#include "cadproject.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Net names the user gave to members of a network (footprint pins, copper areas, through VIAs), gathered per
// query and never stored. Names are trimmed and upper-cased.
namespace Electrical {

// The net names the user gave, by what a connection end names: made from the project's placed components,
// copper areas and VIA links, and read per end.
struct NetNameLookups {
    QHash<QString, QString> pins;       // layer, U+001F, component pad id
    QHash<QString, QString> areas;      // layer, U+001F, area id
    QHash<QString, QString> links;      // link id
    QHash<QString, QString> memberVias; // layer, U+001F, VIA id
};
NetNameLookups netNameLookups(const CADProject &project);
// Each part of them on its own (what was there of that part is replaced), for a caller that keeps the others.
void gatherPinNetNames(NetNameLookups &lookups, const QList<ComponentLibrary::ComponentInstance> &instances);
void gatherAreaNetNames(NetNameLookups &lookups, const QList<ProjectImage> &layers);
void gatherLinkNetNames(NetNameLookups &lookups, const QList<ViaLinking::Link> &links);
// The name of one end (type, layer id, object id); empty for none.
QString netNameOfEnd(const NetNameLookups &lookups, ObjectKind type, const QString &layerId, const QString &objectId);
// The label of a network with these sorted distinct names.
QString netLabelOfNames(const QStringList &names);

// Sorted distinct net names of the network's members; an island carries the name of its area.
QStringList netNamesOfNetwork(const CADProject &project, const QString &networkId);

// Empty, the one name, or "Конфликт цепей: " and the names joined by " / ".
QString networkNetLabel(const CADProject &project, const QString &networkId);

// The label of one footprint pin: its network's label, the name confirmed for an unconnected pin, or
// "Неоднозначная цепь" when the pin is in several networks.
QString padNetLabel(const CADProject &project, const QString &layerId, const QString &componentPadId);

} // namespace Electrical
