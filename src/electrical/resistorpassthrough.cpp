/*
 * Answers which networks a signal can reach by crossing two-pin resistors, and edits the two
 * component annotations behind that answer. A query builds a graph anew from the placed components
 * and the project's networks, then searches it breadth-first from the start network; nothing is
 * cached between calls, so an edit shows in the next query. The path query also turns the graph's
 * counts into a status, which the message function words for the user. The setters check their
 * input on a read-only view of the components and write only once every check has passed.
 */
#include "resistorpassthrough.h"

#include "connectionmodel.h"
#include "networks.h"
#include "objectidentity.h"

#include <QHash>
#include <QList>
#include <QQueue>

#include <algorithm>
#include <optional>
#include <utility>

namespace Electrical {

namespace {

using ComponentLibrary::ComponentInstance;

// The two networks a resistor joins, when each pin lies in exactly one network and they differ.
std::optional<std::pair<QString, QString>> resistorNetworks(const CADProject &project,
                                                            const ComponentInstance &component) {
    const QList<ComponentLibrary::FootprintPad> &pads = component.definition_snapshot.footprint.pads;
    // Two pads with the same pin number are one electrical pin, so there is nothing to cross.
    if (pads.size() != 2 || pads.at(0).pin_number == pads.at(1).pin_number)
        return std::nullopt;
    const QStringList a = networksOfObject(project, ObjectKind::ComponentPad, component.layer_id,
                                           makeComponentPadId(component.id, pads.at(0).id));
    const QStringList b = networksOfObject(project, ObjectKind::ComponentPad, component.layer_id,
                                           makeComponentPadId(component.id, pads.at(1).id));
    // A pad in no network or in several gives no definite end for the edge, and equal ends would
    // only lead back to the same network.
    if (a.size() != 1 || b.size() != 1 || a.first() == b.first())
        return std::nullopt;
    return std::make_pair(a.first(), b.first());
}

// The graph of usable pass-through resistors over network ids, edges in component order, with the counts the
// path result reports.
struct ResistorGraph {
    // One direction of a crossing: the network on the far side and the reference of the resistor
    // that leads there.
    struct Edge {
        QString network;
        QString reference;
    };
    // Keyed by the network being left; a network that no usable resistor touches has no key.
    QHash<QString, QList<Edge>> edges;
    int footprintOnlyCount = 0;
    int resistorCount = 0;
    int usableResistorCount = 0;
};

// Each component passes through up to three counts. The footprint-only count is taken before the
// resistor test, so a footprint-only part with the resistor role is in both counts, and a resistor
// becomes usable only when its two networks are found.
ResistorGraph buildResistorGraph(const CADProject &project) {
    ResistorGraph graph;
    for (const ComponentInstance &component : project.componentInstances()) {
        if (component.placement_content == ComponentLibrary::PlacementContent::FOOTPRINT_ONLY)
            ++graph.footprintOnlyCount;
        if (!isPassThroughResistor(component))
            continue;
        ++graph.resistorCount;
        const std::optional<std::pair<QString, QString>> networks = resistorNetworks(project, component);
        if (!networks)
            continue;
        ++graph.usableResistorCount;
        // A resistor conducts both ways, so it is entered under both of its networks and the
        // search can start from either side.
        graph.edges[networks->first].append(ResistorGraph::Edge{networks->second, component.reference_designator});
        graph.edges[networks->second].append(ResistorGraph::Edge{networks->first, component.reference_designator});
    }
    return graph;
}

// Chains are followed to their end: with R1 between A and B and R2 between B and C, a search from
// A reaches B and C and lists R1 and R2.
ResistorReach searchGraph(const ResistorGraph &graph, const QString &networkId) {
    ResistorReach reach;
    // The start counts as visited from the beginning, which keeps it out of the reached networks
    // even when a loop of resistors leads back to it.
    QSet<QString> visited{networkId};
    QQueue<QString> queue;
    queue.enqueue(networkId);
    QSet<QString> references;
    while (!queue.isEmpty()) {
        const QString current = queue.dequeue();
        const auto found = graph.edges.constFind(current);
        if (found == graph.edges.cend())
            continue;
        for (const ResistorGraph::Edge &edge : *found) {
            // Only the edge that first reaches a network gives its reference: with R1 and then R2
            // placed between A and B, a search from A lists R1 alone. This check also ends the
            // search on loops.
            if (visited.contains(edge.network))
                continue;
            visited.insert(edge.network);
            queue.enqueue(edge.network);
            reach.reachedNetworks.insert(edge.network);
            references.insert(edge.reference);
        }
    }
    reach.resistorReferences = QStringList(references.cbegin(), references.cend());
    // A set has no fixed order, so sorting keeps the list the same from run to run. The order is
    // plain string order: R10 comes before R2.
    std::sort(reach.resistorReferences.begin(), reach.resistorReferences.end());
    return reach;
}

// Index of the first placed component with the id, -1 when none; found without detaching the list.
qsizetype findComponent(const CADProject &project, const QString &componentId) {
    const QList<ComponentInstance> &components = project.componentInstances();
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (components.at(i).id == componentId)
            return i;
    }
    return -1;
}

// The result is false in every case, so a caller can set the text and leave in one statement; a
// null `error` drops the text.
bool refuse(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

bool hasTwoDistinctPins(const ComponentInstance &component) {
    const QList<ComponentLibrary::FootprintPad> &pads = component.definition_snapshot.footprint.pads;
    return pads.size() == 2 && pads.at(0).pin_number != pads.at(1).pin_number;
}

// The refusal text in setResistorPassThrough spells out 80 itself, so the two must change
// together.
constexpr int kMaximumNetNameLength = 80;

} // namespace

// The assigned role is tested before the placement, so it also admits a footprint-only part; the
// category counts only for the others. A category matches whole or as the first part before " /":
// "Resistor / SMD" passes, "Resistor network" does not. Pin numbers are not compared here, only
// later in resistorNetworks.
bool isPassThroughResistor(const ComponentInstance &component) {
    if (component.definition_snapshot.footprint.pads.size() != 2)
        return false;
    if (component.commutation_role == ComponentLibrary::kCommutationRoleResistorDc)
        return true;
    if (component.placement_content == ComponentLibrary::PlacementContent::FOOTPRINT_ONLY)
        return false;
    const QString category = component.definition_snapshot.component.category.trimmed().toCaseFolded();
    return category == QLatin1String("resistor") || category == QStringLiteral("резистор") ||
           category.startsWith(QLatin1String("resistor /")) || category.startsWith(QStringLiteral("резистор /"));
}

ResistorReach reachThroughResistors(const CADProject &project, const QString &networkId) {
    if (!hasNetwork(project, networkId))
        return ResistorReach();
    return searchGraph(buildResistorGraph(project), networkId);
}

// The status starts at 1 and the tests run from the most basic cause to the last, so the first
// that applies is reported.
ResistorPathResult resistorPassThroughPath(const CADProject &project, const QString &networkId) {
    ResistorPathResult result;
    if (!hasNetwork(project, networkId))
        return result;
    const ResistorGraph graph = buildResistorGraph(project);
    // The counts are copied before the early returns because the message for status 2 reads the
    // footprint-only count.
    result.footprintOnlyCount = graph.footprintOnlyCount;
    result.resistorCount = graph.resistorCount;
    result.usableResistorCount = graph.usableResistorCount;
    if (result.resistorCount == 0) {
        result.status = 2;
        return result;
    }
    if (result.usableResistorCount == 0) {
        result.status = 3;
        return result;
    }
    const ResistorReach reach = searchGraph(graph, networkId);
    result.reachedNetworks = reach.reachedNetworks;
    result.resistorReferences = reach.resistorReferences;
    result.status = result.reachedNetworks.isEmpty() ? 4 : 0;
    return result;
}

QString resistorPassThroughMessage(const ResistorPathResult &result) {
    switch (result.status) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Выберите ножку с определённой сетью.");
    case 2:
        if (result.footprintOnlyCount == 0)
            return QStringLiteral("Переход через резистор не показан: назначенных резисторов нет.");
        return QStringLiteral("Переход через резистор не показан: назначенных резисторов нет; %1 объектов — только "
                              "футпринты.")
            .arg(result.footprintOnlyCount);
    case 3:
        return QStringLiteral("Переход через резистор не показан: обе его ножки должны быть связаны с разными сетями.");
    case 4:
        return QStringLiteral("От выбранной сети нет подтверждённого перехода через резистор.");
    default:
        return QStringLiteral("Этот тип элемента пока в разработке.");
    }
}

QList<CommutationElement> commutationElementKinds() {
    return {
        CommutationElement{0, QStringLiteral("Резистор · DC"), true},
        CommutationElement{1, QStringLiteral("Конденсатор"), false},
        CommutationElement{2, QStringLiteral("Диод"), false},
        CommutationElement{3, QStringLiteral("Транзистор / MOSFET"), false},
        CommutationElement{4, QStringLiteral("Переключатель"), false},
    };
}

bool setResistorPassThrough(CADProject &project, const QString &componentId, const QString &role,
                            const QMap<QString, QString> &padNets, QString *error) {
    if (error)
        error->clear();
    const qsizetype index = findComponent(project, componentId);
    if (index < 0)
        return refuse(error, QStringLiteral("Выбранный футпринт не найден."));
    const ComponentInstance *component = &std::as_const(project).componentInstances().at(index);
    if (!role.isEmpty() && role != ComponentLibrary::kCommutationRoleResistorDc)
        return refuse(error, QStringLiteral("Этот тип коммутации пока не поддерживается."));
    // An empty role skips this test, so net names can be confirmed on a footprint with any number
    // of pads.
    if (role == ComponentLibrary::kCommutationRoleResistorDc && !hasTwoDistinctPins(*component))
        return refuse(error, QStringLiteral("Для резисторного перехода нужны две разные ножки."));
    QSet<QString> padIds;
    for (const ComponentLibrary::FootprintPad &pad : component->definition_snapshot.footprint.pads)
        padIds.insert(pad.id);
    QMap<QString, QString> kept;
    for (auto it = padNets.cbegin(); it != padNets.cend(); ++it) {
        // The key is tested before the name, so an unknown pad is refused even when its name is
        // empty.
        if (!padIds.contains(it.key()))
            return refuse(error, QStringLiteral("Ножка больше не существует: ") + it.key());
        const QString name = it.value().trimmed().toUpper();
        if (name.isEmpty())
            continue;
        // The length is measured on the trimmed, upper-cased name, the form that is stored.
        if (name.size() > kMaximumNetNameLength)
            return refuse(error, QStringLiteral("Имя цепи: не более 80 символов."));
        // Spaces inside a name are printable and pass; a tab inside it is refused, while one at
        // either end is already trimmed. The test sees single UTF-16 units, so a character that
        // needs a surrogate pair is refused too.
        if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return !c.isPrint(); }))
            return refuse(error, QStringLiteral("Имя цепи содержит управляющие символы."));
        kept.insert(it.key(), name);
    }
    // First writable access, after the last possible refusal. It may detach the list, so
    // `component` must not be used from here on.
    ComponentInstance &stored = project.componentInstances()[index];
    stored.commutation_role = role;
    // The whole map is replaced: a pin missing from `padNets` loses the name it had, and an empty
    // `padNets` clears them all.
    stored.confirmed_pad_nets = kept;
    return true;
}

bool setFootprintResistorRole(CADProject &project, const QString &componentId, bool set, QString *error) {
    if (error)
        error->clear();
    const qsizetype index = findComponent(project, componentId);
    if (index < 0)
        return refuse(error, QStringLiteral("Выбранный футпринт не найден."));
    // Only setting needs two different pins; clearing works on any footprint that is found.
    if (set && !hasTwoDistinctPins(std::as_const(project).componentInstances().at(index)))
        return refuse(error, QStringLiteral("Для резисторного перехода нужны две разные ножки выбранного футпринта."));
    project.componentInstances()[index].commutation_role =
        set ? ComponentLibrary::kCommutationRoleResistorDc : QString();
    return true;
}

} // namespace Electrical
