#pragma once

#include "workspacerecord.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class ProjectImage;

// A zoom and a view centre in layer pixels.
struct LayerView {
    double zoom = 0.0;
    QPointF center;
};

// The views that follow the active layer, each set by the subsystem that owns it and run only when set. The
// record handed in is valid only during the call.
struct ActiveLayerViews {
    // Keeps the view of a synchronized layer being left, and gives back the view kept for a layer's group.
    std::function<void(const ProjectImage &layer, const LayerView &view)> storeGroupViewAnchor;
    std::function<std::optional<LayerView>(const ProjectImage &layer)> restoreGroupViewAnchor;
    // Forget a Crop processing preview and a crop selection.
    std::function<void()> resetCropProcessingPreview;
    std::function<void()> clearCropSelection;
    // The replacement photo under a CAD layer (null drops the one shown).
    std::function<void(ProjectImage *cadLayer)> showReplacementPhotoUnderCad;
    // Refreshed after a switch, in this order (the active layer's actions come first, from the context).
    std::function<void(ProjectImage *layer)> fillComponentFrameTable;
    std::function<void()> refreshLayerOverlayPanel;
    std::function<void()> composeSynchronizedOverlay;
    std::function<void()> refreshViaProjections;
    std::function<void()> compareSynchronizationGuides;
    std::function<void()> updateElectricalMarkers;
};

// The view as the workspace restore left it. While the canvas still shows exactly that, the project's saved view is
// kept as it was read, so that an opened project does not differ from its file only through the rounding of the view.
struct RestoredWorkspaceView {
    QString imageId;
    bool isLayer = false;
    double zoom = 0.0;
    QPoint pan;
};
