#pragma once

#include "cadproject.h"

#include <QString>
#include <QStringList>

// Net names the user gave to members of a network (footprint pins, copper areas, through VIAs), gathered per
// query and never stored. Names are trimmed and upper-cased.
namespace Electrical {

// Sorted distinct net names of the network's members; an island carries the name of its area.
QStringList netNamesOfNetwork(const CADProject &project, const QString &networkId);

// Empty, the one name, or "Конфликт цепей: " and the names joined by " / ".
QString networkNetLabel(const CADProject &project, const QString &networkId);

// The label of one footprint pin: its network's label, the name confirmed for an unconnected pin, or
// "Неоднозначная цепь" when the pin is in several networks.
QString padNetLabel(const CADProject &project, const QString &layerId, const QString &componentPadId);

} // namespace Electrical
