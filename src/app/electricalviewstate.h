#pragma once

#include "viaalignmentsession.h"
#include "viaprojectionmarkers.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProjectImage;
class ViaRegistrationBatch;

// The footprint pin whose net is shown; an empty component pad id means none.
struct SelectedFootprintPin {
    QString layerId;
    QString componentPadId;
    QString label; // reference designator, ":" and pin number
    QString componentId;
};

// What the properties panel shows for a picked footprint pin.
struct FootprintPinProperties {
    QString id;
    QString type;
    QString layer;
    QString geometry;
    QString net;
    QString connections;
};

// The open project's state of the electrical views and of VIA linking.
struct ElectricalViewState {
    // The network shown on the canvas (empty: none) and the networks reached from it through resistors.
    QString highlightedNetwork;
    QSet<QString> reachedNetworks;
    SelectedFootprintPin selectedPin;
    // A VIA whose network is highlighted once the outstanding background rebuild has been applied.
    QString pendingViaLayerId;
    QString pendingViaId;
    // The VIA selection kept across a background rebuild (layer id, VIA id).
    QString rememberedViaLayerId;
    QString rememberedViaId;
    // The last pin properties shown.
    FootprintPinProperties pinProperties;

    // The exact VIA alignment of the main window, and whether the automatic linking drives it.
    ViaAlignmentSession viaAlignment;
    bool automaticViaLinkInProgress = false;
    // A marker the VIA manufacturing preflight pins on one layer.
    std::optional<ViaLinking::PinnedViaMarker> pinnedViaMarker;
    // The registrations of the VIAs of one placement, open while the canvas reports them, and the status message
    // of the last one, shown when they end (earlier ones would only be overwritten at once).
    std::shared_ptr<ViaRegistrationBatch> registration;
    std::function<QString()> registrationStatus;
    int registrationStatusMilliseconds = 0;
};
