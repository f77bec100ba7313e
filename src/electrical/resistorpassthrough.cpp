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
    if (pads.size() != 2 || pads.at(0).pin_number == pads.at(1).pin_number)
        return std::nullopt;
    const QStringList a = networksOfObject(project, kObjectComponentPad, component.layer_id,
                                           makeComponentPadId(component.id, pads.at(0).id));
    const QStringList b = networksOfObject(project, kObjectComponentPad, component.layer_id,
                                           makeComponentPadId(component.id, pads.at(1).id));
    if (a.size() != 1 || b.size() != 1 || a.first() == b.first())
        return std::nullopt;
    return std::make_pair(a.first(), b.first());
}

} // namespace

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

ResistorPathResult resistorPassThroughPath(const CADProject &project, const QString &networkId) {
    ResistorPathResult result;
    if (!hasNetwork(project, networkId))
        return result;
    struct Edge {
        QString network;
        QString reference;
    };
    QHash<QString, QList<Edge>> edges;
    for (const ComponentInstance &component : project.componentInstances()) {
        if (component.placement_content == ComponentLibrary::PlacementContent::FOOTPRINT_ONLY)
            ++result.footprintOnlyCount;
        if (!isPassThroughResistor(component))
            continue;
        ++result.resistorCount;
        const std::optional<std::pair<QString, QString>> networks = resistorNetworks(project, component);
        if (!networks)
            continue;
        ++result.usableResistorCount;
        edges[networks->first].append(Edge{networks->second, component.reference_designator});
        edges[networks->second].append(Edge{networks->first, component.reference_designator});
    }
    if (result.resistorCount == 0) {
        result.status = 2;
        return result;
    }
    if (result.usableResistorCount == 0) {
        result.status = 3;
        return result;
    }
    QSet<QString> visited{networkId};
    QQueue<QString> queue;
    queue.enqueue(networkId);
    QSet<QString> references;
    while (!queue.isEmpty()) {
        const QString current = queue.dequeue();
        for (const Edge &edge : edges.value(current)) {
            if (visited.contains(edge.network))
                continue;
            visited.insert(edge.network);
            queue.enqueue(edge.network);
            result.reachedNetworks.insert(edge.network);
            references.insert(edge.reference);
        }
    }
    result.resistorReferences = QStringList(references.cbegin(), references.cend());
    std::sort(result.resistorReferences.begin(), result.resistorReferences.end());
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

} // namespace Electrical
