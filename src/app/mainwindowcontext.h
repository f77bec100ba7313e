#pragma once

#include "actionstates.h"
#include "componentlibrarycommands.h"
#include "componentrecognitioncommands.h"
#include "cropselection.h"
#include "desktopopener.h"
#include "electricalviewstate.h"
#include "imagelayerstate.h"
#include "layereditrouting.h"
#include "mainwindowactions.h"
#include "photounderlaycommands.h"
#include "photounderlaytoolbar.h"
#include "groupviewanchor.h"
#include "projectrecovery.h"
#include "smdfootprintpresets.h"
#include "synchronizationcommands.h"
#include "userprompts.h"
#include "viaprojectionguide.h"
#include "viaalignmentsession.h"
#include "workspacestate.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AsyncConnectivityRebuild;
namespace Electrical {
class IncrementalConnectivity;
}
class AsyncElectricalAudit;
class CADCanvas;
class CADProject;
class LanguageSettings;
class LayerOverlayPanel;
class QApplication;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QMessageBox;
class QObject;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;
class RecentProjects;
template <typename T> class QFutureWatcher;

namespace Help {
class Center;
}
namespace Localization {
class ApplicationMenuTranslator;
}
namespace PcbBoardView {
class Panel;
}

// How the main window is built: tests point the settings store at an INI file and script the prompts.
struct MainWindowOptions {
    QString settingsPath;            // application settings store; empty: the native store
    UserPrompts *prompts = nullptr;  // not owned; null: the toolkit's dialogs
    DesktopOpener *opener = nullptr; // not owned; null: the desktop services of the platform
    QString recoverySettingsPath;    // recovery settings store; empty: the INI store "Velmora"/"CAD"
    QString recoveryFolder;          // snapshot folder; empty: "recovery" in the local application data
};

// A text of the window that follows the language from the catalogue: an action's text, a menu's title or
// the window title of a toolbar or dock.
struct CatalogText {
    QPointer<QObject> target;
    int id = -1;
};

// The toolbars and buttons built from the menu actions.
struct ToolbarBuildResult {
    QToolBar *canvasTools = nullptr;
    QToolBar *pcbDrawing = nullptr;
    QToolButton *quickFootprintButton = nullptr;
    QAction *quickFootprintAction = nullptr;
};

// Everything the main window's commands work on, owned for the whole run. Members are declared in the
// order of creation; the destructor releases the background workers and then the window (with every child
// widget, timer and watcher) first, since those widgets point at members created after the window.
struct MainWindowContext {
    MainWindowContext();
    ~MainWindowContext();
    MainWindowContext(const MainWindowContext &) = delete;
    MainWindowContext &operator=(const MainWindowContext &) = delete;

    QApplication *application = nullptr;
    QString settingsPath;
    std::unique_ptr<UserPrompts> ownPrompts;
    UserPrompts *prompts = nullptr;
    std::unique_ptr<DesktopOpener> ownOpener;
    DesktopOpener *opener = nullptr;

    std::unique_ptr<QMainWindow> window;

    // The open project's file (absolute; empty: no project open). The generation rises on every open,
    // create, save and close, the workspace generation on every return to the no-project state.
    QString projectPath;
    int projectGeneration = 0;
    int workspaceGeneration = 0;

    // Changes of the open project's contents. Every command and handler that changes the project (an edit, a
    // new layer, a moved photo ...) calls markProjectChanged; recovery writes a snapshot only when something
    // changed since the project was last written.
    quint64 projectChangeCount = 0;
    void markProjectChanged() { ++projectChangeCount; }

    // Recovery: the settings, the snapshot timer (started only while a project is open), the running snapshot
    // job with the project path and generation it was started for, the paths whose finished snapshot is to
    // be deleted, and the open prompt that offers to save.
    QString recoverySettingsPath;
    QString recoveryFolder;
    ProjectRecovery::Settings recoverySettings;
    QTimer *recoveryTimer = nullptr;
    QFutureWatcher<ProjectRecovery::SnapshotResult> *snapshotWatcher = nullptr;
    QString snapshotProjectPath;
    int snapshotGeneration = 0;
    QSet<QString> discardedSnapshotPaths;
    QPointer<QMessageBox> recoveryPrompt;
    // What was last written of the open project (its file when opened, created or saved, or a snapshot): the
    // change count and the saved workspace; nothing while unknown.
    std::optional<quint64> writtenChangeCount;
    QString writtenWorkspace;

    std::unique_ptr<AsyncElectricalAudit> electricalAudit;
    std::unique_ptr<AsyncConnectivityRebuild> connectivityRebuild;
    // Follows an edit of the open project's copper at the cost of what the edit touched; its reference is the
    // project as the last full rebuild left it.
    std::unique_ptr<Electrical::IncrementalConnectivity> incrementalConnectivity;

    QLabel *interactiveRebuildLabel = nullptr;
    QLabel *auditLabel = nullptr;

    std::unique_ptr<CADProject> project;

    std::unique_ptr<LanguageSettings> language;
    std::unique_ptr<Localization::ApplicationMenuTranslator> translator;

    QToolButton *languageButton = nullptr;

    std::unique_ptr<RecentProjects> recentProjects;
    MainMenus menus;
    MainWindowActions actions;
    ToolbarActionSet toolbarActions;
    LayerActionTable layerActions;
    ToolbarBuildResult toolbars;
    QToolBar *photoUnderlayToolbar = nullptr;
    PhotoUnderlayToolbarControls photoUnderlayControls;
    QToolButton *commutationButton = nullptr;
    QToolButton *boardOutlineButton = nullptr;
    Help::Center *helpCenter = nullptr;
    QList<ComponentLibrary::SmdFootprintPreset> footprintPresets;
    QString rememberedFootprintPresetId;
    QList<CatalogText> catalogTexts;

    // Docks.
    QDockWidget *projectExplorerDock = nullptr;
    QTreeWidget *projectTree = nullptr;
    QPushButton *workingCopyButton = nullptr;
    QDockWidget *componentLibraryDock = nullptr;
    ComponentLibraryState componentLibrary;
    QDockWidget *propertiesDock = nullptr;
    QTableWidget *layerInfoTable = nullptr;
    QDockWidget *topComponentsDock = nullptr;
    QTableWidget *componentFrameTable = nullptr;
    QPushButton *componentFrameDeleteButton = nullptr;
    ComponentRecognitionState recognition;

    // Central workspace.
    CADCanvas *canvas = nullptr;
    QTabWidget *mainTabs = nullptr;
    QWidget *cadWorkspace = nullptr;
    PcbBoardView::Panel *cleanPcbPanel = nullptr;
    QDockWidget *consoleDock = nullptr;
    QTextEdit *console = nullptr;

    // The active photo or layer of the open project (by id) and whether a derived layer is on the canvas
    // for editing; nothing is active and editing is off while no project is open.
    QString activeImageId;
    bool activeImageIsLayer = false;
    bool editing = false;
    // Display mode, working-copy source, last export folder and the views that follow the active layer.
    ImageLayerState imageLayers;

    // MASTER VIAs waiting for VIAs on the other copper layers of their group: layer id, U+001F, VIA id.
    QSet<QString> waitingMasterVias;

    // Runs the enabling rules of the layer actions (argument: editing).
    std::function<void(bool)> refreshActiveLayerActions;

    // Manufacturing: the guide that leads a VIA of the preflight review onto its MASTER centre, and its layer.
    std::optional<ViaProjectionGuide> viaMoveGuide;
    QString viaMoveGuideLayerId;
    // Derived layers: the crop rectangle waiting on the crop preview bar.
    CropSelection cropSelection;
    // Wiring of the workspace, the Properties editors and the canvas handlers: the preview bars, the selected
    // object, the values the size dialogs remember, the exact VIA alignment and the synchronization overlays.
    CropPreviewState cropPreview;
    ImageProcessingPreviewState processingPreview;
    SynchronizationPreviewState synchronizationPreview;
    PropertiesPanelState properties;
    RememberedDialogValues remembered;
    QWidget *overlayRow = nullptr;
    QMap<QString, SynchronizationGuide> synchronizationGuides; // by layer id
    QString synchronizationGuideText;
    bool preciseFitScaleAndOffset = false; // the precise fit opens in its scale-and-offset mode
    // Precise fit: the pixel step of the shift arrows, offered again by the next fit of this run.
    double rememberedShiftStep = 1.0;
    // Electrical views, pin nets and VIA linking (highlight, selected pin, VIA alignment session, registrations).
    ElectricalViewState electricalViews;

    // Layer synchronization: the synchronization by points in progress, the overlaid layers, the overlay composer.
    SynchronizationCommandState synchronization;
    // Alignment tools: the one remembered view of each synchronization group, in its MASTER frame.
    GroupViewAnchors groupViewAnchors;
    // Alignment tools: the layer buttons and overlay check boxes of the bar above the canvas.
    std::unique_ptr<LayerOverlayPanel> layerOverlayPanel;

    // Layer-edit handler: told which rebuild each reported edit runs (lets tests count the rebuilds).
    std::function<void(LayerEditRebuild)> layerEditRebuildRun;

    // Photo under a CAD layer: the decode generation and the scale of the photo shown.
    PhotoUnderlayCommandState photoUnderlay;
};
