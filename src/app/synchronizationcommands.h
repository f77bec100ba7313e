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
struct MainWindowContext;
struct ProjectSession;

// The main window's part of the layer synchronization: the preview bar. The synchronization in progress, the
// overlaid layers and the composer of their overlay belong to the open project's session.
struct SynchronizationCommandState {
    SynchronizationCommandState();
    ~SynchronizationCommandState();

    QPointer<QWidget> previewBar;
    QPointer<QLabel> previewLabel;
    // Optional services of other parts of the window, run only when set.
    std::function<void()> highlightNetwork;
};

// Finds the synchronization preview bar of the workspace and connects its Accept and Cancel buttons.
void connectSynchronizationPreviewBar(MainWindowContext &context);

// "Synchronize layers by points...": the dialog, then the reference pick, the aligned pick and the preview.
void synchronizeLayersByPoints(MainWindowContext &context);
// Refills the "Layer to align:" box for the chosen reference from the session's document (none: empties it).
void fillSynchronizationLayerCombo(const ProjectSession *session, QComboBox *reference, QComboBox *aligned);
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
