/*
 * Gathers the contacts of the area's layer, offering those kept from its last fill for reuse,
 * hands them to the fill together with the NPTH holes, and reduces the outcome to an error text.
 */
#include "copperrulesfill.h"

#include "layercontacts.h"
#include "rulesfillstate.h"

QString outlineTooLargeMessage(const QString &areaId) {
    return QStringLiteral("Copper area outline has more than %1 vertices: ").arg(kMaximumAreaOutlineVertices) + areaId;
}

QString fillAreaWithCopperRules(const ProjectImage &layer, CopperArea &area, const QList<ProjectImage> &layers,
                                const QList<ViaLinking::Link> &viaLinks,
                                const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
    // Kept contacts belong to one layer, so an area last filled on another layer offers none.
    const std::shared_ptr<const LayerContacts> previous =
        area.fill_cache && area.fill_cache->layerId == layer.id() ? area.fill_cache->contacts : nullptr;
    const std::shared_ptr<const LayerContacts> contacts =
        LayerContacts::collect(layer, layers, viaLinks, componentInstances, previous);
    const RulesFillOutcome outcome = fillWithCopperRules(layer, area, contacts, npthHolesOnLayer(layer, layers), false);
    return outcome.current ? area.fill_error : outcome.error;
}
