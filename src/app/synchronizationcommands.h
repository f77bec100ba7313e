#pragma once

#include "pointsynchronization.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class ProjectImage;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class SynchronizedOverlayComposer;
struct MainWindowContext;

// The main window's state of the layer synchronization: the synchronization by points in progress, the layers laid
// over the active one, the preview bar and the overlay composer.
struct SynchronizationCommandState {
    SynchronizationCommandState();
    ~SynchronizationCommandState();

    PendingSynchronization pending;
    QSet<QString> overlaidLayerIds;
    QPointer<QWidget> previewBar;
    QPointer<QLabel> previewLabel;
    bool previewShown = false; // the preview of a fit is on the canvas until Accept or Cancel
    std::unique_ptr<SynchronizedOverlayComposer> composer;
    // The network the main window highlights (empty: none).
    QString highlightedNetworkId;
    // Optional services of other parts of the window, run only when set.
    std::function<void()> clearGroupViewAnchors;
    std::function<void()> highlightNetwork;
};

// Finds the synchronization preview bar of the workspace and connects its Accept and Cancel buttons.
void connectSynchronizationPreviewBar(MainWindowContext &context);

// "Synchronize layers by points...": the dialog, then the reference pick, the aligned pick and the preview.
void synchronizeLayersByPoints(MainWindowContext &context);
// Refills the "Layer to align:" box for the chosen reference.
void fillSynchronizationLayerCombo(MainWindowContext &context, QComboBox *reference, QComboBox *aligned);
// The callbacks of the two picks.
void pickAlignedLayerPoints(MainWindowContext &context, const QList<QPoint> &points);
void acceptSynchronization(MainWindowContext &context, const QList<QPoint> &points);
// Accept and Cancel on the preview bar.
void applySynchronization(MainWindowContext &context);
void cancelPendingSynchronization(MainWindowContext &context);
void cancelSynchronizationFromPreviewBar(MainWindowContext &context);

// Group commands.
void assignMasterLayer(MainWindowContext &context);
void removeFromSynchronizationGroup(MainWindowContext &context);
void fillSynchronizedLayersMenu(MainWindowContext &context, QMenu *menu);
void fillSynchronizedCadLayersMenu(MainWindowContext &context, QMenu *menu);
// "Clear overlay selections".
void clearOverlaySelections(MainWindowContext &context);
void onLayerCalibrationChanged(MainWindowContext &context, ProjectImage *layer);

// After a change of synchronization transforms: calibration reaches the group, technological layers follow, VIA
// geometry and connectivity are brought up to date, and the project counts as changed.
void finishSynchronizationChange(MainWindowContext &context, const QString &calibrationLayerId);

// Lays the chosen members of the active layer's group over it; composed on a worker, applied when still the newest.
void composeSynchronizedOverlay(MainWindowContext &context);
