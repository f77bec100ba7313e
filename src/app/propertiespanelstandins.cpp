#include "propertiespanelstandins.h"

#include "cadcanvas.h"
#include "connectionmodel.h"
#include "electricalviews.h"
#include "mainwindowcontext.h"

#include <QSet>

#include <algorithm>

void updatePropertiesPanel(MainWindowContext &context, ProjectImage *layer, int kind, int index) {
    ElectricalViewState &state = context.electricalViews;
    QString type;
    QString layerId;
    QString objectId;
    if (layer && layer->layerKind() == QLatin1String("CAD") && index >= 0) {
        layerId = layer->id();
        if (kind == 1 && index < layer->traces().size()) {
            type = Electrical::kObjectTrace;
            objectId = layer->traces().at(index).id;
        } else if (kind == 2 && index < layer->pads().size()) {
            type = Electrical::kObjectPad;
            objectId = layer->pads().at(index).id;
        } else if (kind == 3 && index < layer->vias().size()) {
            type = Electrical::kObjectVia;
            const CADVia &via = layer->vias().at(index);
            objectId = via.id;
            // A linked VIA is one node of all its layers.
            if (!via.inter_layer_link_id.isEmpty()) {
                layerId.clear();
                objectId = via.inter_layer_link_id;
            }
        } else if (kind == 4 && index < layer->copperAreas().size()) {
            type = Electrical::kObjectCopperArea;
            objectId = layer->copperAreas().at(index).id;
        }
    }
    if (type.isEmpty()) {
        const bool keep =
            context.canvas && (context.canvas->notifyingLayerSwitch() || context.canvas->notifyingViaPlacement());
        if (!keep) {
            state.highlightedNetwork.clear();
            state.selectedPin = SelectedFootprintPin();
            state.reachedNetworks.clear();
        }
        highlightNetwork(context);
        return;
    }
    state.selectedPin = SelectedFootprintPin();
    state.reachedNetworks.clear();
    QStringList networks;
    for (const ElectricalConnection &c : context.project->electricalConnections()) {
        const bool first = c.first_object_type == type && c.first_layer_id == layerId && c.first_object_id == objectId;
        const bool second =
            c.second_object_type == type && c.second_layer_id == layerId && c.second_object_id == objectId;
        if ((first || second) && !c.network_id.isEmpty())
            networks.append(c.network_id);
    }
    std::sort(networks.begin(), networks.end());
    state.highlightedNetwork = networks.isEmpty() || !connectivityTrusted(context) ? QString() : networks.first();
    highlightNetwork(context);
}

void showFootprintPinProperties(MainWindowContext &context, const FootprintPinProperties &properties) {
    context.electricalViews.pinProperties = properties;
}
