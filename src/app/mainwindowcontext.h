#pragma once

#include "actionstates.h"
#include "componentlibrarycommands.h"
#include "componentrecognitioncommands.h"
#include "cropselection.h"
#include "desktopopener.h"
#include "editfollowing.h"
#include "electricalviewstate.h"
#include "groupviewanchor.h"
#include "imagelayerstate.h"
#include "mainwindowactions.h"
#include "photounderlaycommands.h"
#include "photounderlaytoolbar.h"
#include "projectrecovery.h"
#include "projectsession.h"
#include "recoverytimer.h"
#include "smdfootprintpresets.h"
#include "synchronizationcommands.h"
#include "userprompts.h"
#include "viaalignmentsession.h"
#include "viaprojectionguide.h"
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

// A part of the open session (its document, a job), read through the session that owns it: null while no project
// is open. Reads like the pointer it stands for (`context.project->layers()`, `*context.project`,
// `context.connectivityRebuild.get()`); a command that may run without a project checks it (or the session) first.
template <typename Part, auto Member> class OpenSessionPart {
public:
    explicit OpenSessionPart(const std::unique_ptr<ProjectSession> &session) : m_session(session) {}
    Part *get() const { return m_session ? ((*m_session).*Member).get() : nullptr; }
    Part *operator->() const { return get(); }
    Part &operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    const std::unique_ptr<ProjectSession> &m_session;
};

using OpenProjectDocument = OpenSessionPart<CADProject, &ProjectSession::document>;

// What lives as long as the main window: the window and its parts, the settings and the session of the open
// project, which holds that project's document, its jobs and everything else of it. Members are declared in the order
// of creation; the destructor releases the background workers and then the window (with every child widget, timer and
// watcher) first, since those widgets point at members created after the window, and waits until the jobs it stopped
// so have left the pool.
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

    // The open project: its document and state; none while no project is open. Sessions are numbered through the
    // run, so that a background result can tell whether the session it was started for still exists.
    std::unique_ptr<ProjectSession> session;
    quint64 lastSessionId = 0;
    // The open session's document (none without a project).
    OpenProjectDocument project{session};
    // The open project's file (absolute; empty: no project open).
    QString projectPath() const;
    // Every command and handler that changes the open project (an edit, a new layer, a moved photo ...) calls this;
    // recovery writes a snapshot only when something changed since the project was last written.
    void markProjectChanged();
    // The session with this id is still the open one.
    bool isCurrentSession(quint64 sessionId) const;

    // Recovery: the settings, the snapshot timer (started only while a project is open), what a snapshot runs
    // (empty: runRecoverySnapshotTask), the snapshot files still being written (a session's snapshot job is the
    // session's, but its file may be written after the session is gone, and a save may have to discard it), and the
    // open prompt that offers to save.
    QString recoverySettingsPath;
    QString recoveryFolder;
    ProjectRecovery::Settings recoverySettings;
    QTimer *recoveryTimer = nullptr;
    RecoverySnapshotTask recoverySnapshotTask;
    QList<std::weak_ptr<RecoverySnapshotFile>> recoverySnapshotFiles;
    QPointer<QMessageBox> recoveryPrompt;

    // The open session's background connectivity rebuild (none without a project).
    OpenSessionPart<AsyncConnectivityRebuild, &ProjectSession::connectivityRebuild> connectivityRebuild{session};

    QLabel *interactiveRebuildLabel = nullptr;
    QLabel *auditLabel = nullptr;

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

    // The active photo or layer of the open project; none while no project is open.
    QString activeImageId() const;
    bool activeImageIsLayer() const;
    bool editing() const;
    // The views that follow the active layer.
    ActiveLayerViews activeLayerViews;

    // Runs the enabling rules of the layer actions (argument: editing).
    std::function<void(bool)> refreshActiveLayerActions;

    // Widgets of the workspace and the Properties editors: the preview bars, the editors of the selected object,
    // and the values the size dialogs remember for the rest of the run.
    CropPreviewState cropPreview;
    ImageProcessingPreviewState processingPreview;
    SynchronizationPreviewState synchronizationPreview;
    PropertiesPanelState properties;
    RememberedDialogValues remembered;
    QWidget *overlayRow = nullptr;
    bool preciseFitScaleAndOffset = false; // the precise fit opens in its scale-and-offset mode
    // Precise fit: the pixel step of the shift arrows, offered again by the next fit of this run.
    double rememberedShiftStep = 1.0;
    // Layer synchronization: the preview bar.
    SynchronizationCommandState synchronization;
    // Alignment tools: the layer buttons and overlay check boxes of the bar above the canvas.
    std::unique_ptr<LayerOverlayPanel> layerOverlayPanel;

    // Told how the connectivity followed each edit handed to the followers (lets tests and benchmarks see it).
    std::function<void(EditFollowing)> editFollowed;
};
