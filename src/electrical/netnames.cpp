/*
 * Works out which net name a network or a footprint pin carries, from the names confirmed on pins,
 * copper areas and through VIA links. The gather functions put the normalized names into hashes,
 * netNameOfEnd reads them for one end of a connection, and netNamesOfNetwork collects them over
 * the connections of a network for netLabelOfNames to turn into a label. The queries that take a
 * project keep nothing between calls: each netNamesOfNetwork with a network id gathers the names
 * again.
 */
#include "netnames.h"

#include "connectionmodel.h"
#include "copperislands.h"
#include "networks.h"
#include "objectidentity.h"

#include <QHash>

#include <algorithm>

namespace Electrical {

namespace {

// " gnd" and "GND" become one name and so make no conflict; a name of blanks becomes empty, which
// counts as none.
QString normalizedNetName(const QString &name) {
    return name.trimmed().toUpper();
}

// The separator keeps the two ids apart: without it "a" with "bc" and "ab" with "c" would give the
// same key.
QString layerObject(const QString &layerId, const QString &objectId) {
    return layerId + kKeySeparator + objectId;
}

} // namespace

NetNameLookups netNameLookups(const CADProject &project) {
    NetNameLookups lookups;
    gatherPinNetNames(lookups, project.componentInstances());
    gatherAreaNetNames(lookups, project.layers());
    gatherLinkNetNames(lookups, project.viaLinks());
    return lookups;
}

void gatherPinNetNames(NetNameLookups &lookups, const QList<ComponentLibrary::ComponentInstance> &instances) {
    lookups.pins.clear();
    for (const ComponentLibrary::ComponentInstance &instance : instances) {
        // Most pins carry no confirmed name.
        if (instance.confirmed_pad_nets.isEmpty())
            continue;
        for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
            // Goes by the pads of the footprint, so a name confirmed for a pad id the footprint
            // does not have is left out.
            const QString name = normalizedNetName(instance.confirmed_pad_nets.value(pad.id));
            if (!name.isEmpty())
                lookups.pins.insert(layerObject(instance.layer_id, makeComponentPadId(instance.id, pad.id)), name);
        }
    }
}

void gatherAreaNetNames(NetNameLookups &lookups, const QList<ProjectImage> &layers) {
    lookups.areas.clear();
    for (const ProjectImage &layer : layers) {
        for (const CopperArea &area : layer.copperAreas()) {
            const QString name = normalizedNetName(area.copper_net);
            // Stored under the id of the whole area; netNameOfEnd leads an island back to it.
            if (!area.copper_void && !name.isEmpty())
                lookups.areas.insert(layerObject(layer.id(), area.id), name);
        }
    }
}

void gatherLinkNetNames(NetNameLookups &lookups, const QList<ViaLinking::Link> &links) {
    lookups.links.clear();
    lookups.memberVias.clear();
    for (const ViaLinking::Link &link : links) {
        if (!link.through_stack.has_value())
            continue;
        const QString name = normalizedNetName(link.through_stack->confirmed_net);
        if (name.isEmpty())
            continue;
        // The name is stored twice because a connection end may name the link itself, without a
        // layer, or one member VIA on its layer. A VIA in several named links gets the name of the
        // last.
        lookups.links.insert(link.id, name);
        for (const ViaLinking::Member &member : link.members)
            lookups.memberVias.insert(layerObject(member.layer_id, member.via_id), name);
    }
}

QString netNameOfEnd(const NetNameLookups &lookups, ObjectKind type, const QString &layerId, const QString &objectId) {
    if (type == ObjectKind::CopperArea) {
        const QString name = lookups.areas.value(layerObject(layerId, objectId));
        if (!name.isEmpty())
            return name;
        // Not an area id with a name of its own, so it is tried as an island key.
        const QString area = areaIdOfIslandKey(objectId);
        return area.isEmpty() ? QString() : lookups.areas.value(layerObject(layerId, area));
    }
    if (type == ObjectKind::Via) {
        return layerId.isEmpty() ? lookups.links.value(objectId)
                                 : lookups.memberVias.value(layerObject(layerId, objectId));
    }
    if (type == ObjectKind::ComponentPad)
        return lookups.pins.value(layerObject(layerId, objectId));
    // Other kinds, such as traces, carry no names.
    return QString();
}

// The names must be distinct, since the count alone decides: "GND" and "VCC" give "Конфликт цепей:
// GND / VCC", but "GND" given twice would read as a conflict too.
QString netLabelOfNames(const QStringList &names) {
    if (names.isEmpty())
        return QString();
    if (names.size() == 1)
        return names.first();
    return QStringLiteral("Конфликт цепей: ") + names.join(QStringLiteral(" / "));
}

QStringList netNamesOfNetwork(const CADProject &project, const QString &networkId) {
    QStringList names;
    // An empty id stands for no network and must not be matched against connections that have
    // none.
    if (networkId.isEmpty())
        return names;
    const NetNameLookups lookups = netNameLookups(project);
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (!sameId(c.network_id, networkId))
            continue;
        names.append(netNameOfEnd(lookups, c.first.kind, c.first.layerId, c.first.objectId));
        names.append(netNameOfEnd(lookups, c.second.kind, c.second.layerId, c.second.objectId));
    }
    // Ends without a name left empty strings, which go first. Sorting must come before unique,
    // which drops only neighbouring repeats: VCC, GND, VCC becomes GND, VCC, VCC and then GND,
    // VCC.
    names.removeAll(QString());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QString networkNetLabel(const CADProject &project, const QString &networkId) {
    return netLabelOfNames(netNamesOfNetwork(project, networkId));
}

QString padNetLabel(const CADProject &project, const QString &layerId, const QString &componentPadId) {
    const QStringList networks = networksOfObject(project, ObjectKind::ComponentPad, layerId, componentPadId);
    // The pin's own name needs no separate look here, as the pin is itself an end in that network.
    if (networks.size() == 1)
        return networkNetLabel(project, networks.first());
    if (networks.size() > 1)
        return QStringLiteral("Неоднозначная цепь");
    // Reached only by a pin in no network. Its id is rebuilt from each instance and pad for
    // comparison, and a pin without a confirmed name gives an empty label, as an unknown id does.
    for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
        if (instance.layer_id != layerId)
            continue;
        for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
            if (makeComponentPadId(instance.id, pad.id) == componentPadId)
                return normalizedNetName(instance.confirmed_pad_nets.value(pad.id));
        }
    }
    return QString();
}

} // namespace Electrical
