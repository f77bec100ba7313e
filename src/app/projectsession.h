#pragma once

#include "cadobjects.h"
#include "cropselection.h"
#include "electricalmarkercache.h"
#include "electricalviewstate.h"
#include "groupviewanchor.h"
#include "imagelayerstate.h"
#include "jobrunner.h"
#include "networkqueryindex.h"
#include "objectkind.h"
#include "objectref.h"
#include "pointsynchronization.h"
#include "synchronizationguide.h"
#include "throughviamodel.h"
#include "vialinkupkeep.h"
#include "viaprojectionguide.h"
#include "viaviewinputs.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTransform>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AsyncConnectivityRebuild;
class AsyncElectricalAudit;
class CADProject;
class SynchronizedOverlayComposer;
struct CropPreviewPicture;
struct CropPreviewRequest;
struct MainWindowContext;
struct RecoverySnapshotJob;
struct RecoverySnapshotOutcome;
struct ReplacementPhotoDecode;
namespace Electrical {
class IncrementalConnectivity;
}
namespace PcbBoardView {
class BoardSnapshotJob;
}

// The connectivity rebuild on the worker first follows the edit with the session's incremental connectivity (which
// then holds the copy's state as its reference), and where that cannot follow it rebuilds the copy whole and
// prepares, beside the result, the session's next reference. The slot gives the worker the follower and preparer of
// the engine the session uses (none once the session has ended). The worker reads them on a pool thread, hence the
// lock.
struct ConnectivityPreparerSlot {
    void set(std::function<void(const CADProject &)> preparer, std::function<bool(CADProject &)> follower = {});
    void prepare(const CADProject &rebuiltCopy);
    // True when the copy's connectivity (and its planes' fills) now follow its edits.
    bool follow(CADProject &copy);

private:
    QMutex m_lock;
    std::function<void(const CADProject &)> m_preparer;
    std::function<bool(CADProject &)> m_follower;
};

// The Crop processing preview in progress: the Crop it was started on, the chosen processing, the picture before
// and after, and the job that makes the picture (a newer request supersedes the one running).
struct CropProcessingJob {
    QString layerId;
    int mode = 0;
    QByteArray originalBytes;
    QByteArray processedBytes;
    int processedStrength = 0; // the strength the processed bytes were made with
    int generation = 0;        // raised by every start and every reset of the preview
    std::unique_ptr<JobRunner<CropPreviewRequest, CropPreviewPicture>> preview;
};

// The CAD object the Properties dock shows: the object by reference (kind, layer id, object id) and the list index
// it had when it was shown. The index is checked against the reference wherever the list is read (the object is
// looked up by its id when the index no longer holds it), so that an edit never reaches another object.
struct SelectedObject {
    std::optional<ObjectRef> object;
    int index = -1;
    // Size edits: the rebuild waits until a run of steps has ended, and the steps of one run of one object are
    // one undo step (the run number changes with the object and when the spin box's editing ends).
    bool rebuildPending = false;
    int sizeRun = 0;

    QString layerId() const { return object ? object->layerId : QString(); }
};

// The AI component recognition requests sent for the project whose answers are still due: the photo or layer (by
// id) of the selected frame with the frame and the crop sent, the photo or layer of the strict search for identical
// components, and the whole-layer analyses by request number, each with the frames its layer held when it was sent
// (the answer replaces only those; otherwise the user is asked first). Empty ids: no such request.
struct ComponentRecognitionRequests {
    QString selectedImageId;
    QRect selectedFrame;
    QByteArray referenceCrop;
    QString identicalImageId;
    struct TopRequest {
        QString layerId;
        QList<DetectedComponent> framesAtStart;
    };
    QHash<quint64, TopRequest> topRequests;
};

// Everything that belongs to the one open project, its document first: made when a project is opened or created
// and destroyed when it is closed or replaced, so that nothing of a closed project can reach the next. The window
// has no session while no project is open. Every background job of the project belongs to the session (the
// connectivity rebuild, the clean view's build, the audit, the overlay composition, the recovery snapshot, the Crop
// processing preview, the photo decode): destroying the session stops them and drops their results.
struct ProjectSession {
    ProjectSession(quint64 id, const QString &path, std::unique_ptr<CADProject> document);
    ~ProjectSession();
    ProjectSession(const ProjectSession &) = delete;
    ProjectSession &operator=(const ProjectSession &) = delete;

    // Unique for the run: a later session never reuses the id of an earlier one.
    const quint64 id;
    // The project's file (absolute).
    QString path;
    // The document. Its address stays the same for the whole session: the canvas, the clean view and the layer
    // overlay panel hold pointers into it while the session lasts.
    const std::unique_ptr<CADProject> document;
    // Raised by every save, so that a recovery snapshot started before it is recognised as outdated.
    int saveGeneration = 0;
    // The project as it was when its connection list was last known to be its rebuild's (connectivityReference):
    // a save of a project that still has its inputs and connections need not rebuild them.
    std::shared_ptr<const CADProject> connectivityReference;
    // The recovery snapshot job (made at the first snapshot): its result reaches only this session.
    std::unique_ptr<JobRunner<RecoverySnapshotJob, RecoverySnapshotOutcome>> recoverySnapshot;

    // Changes of the contents since the project was opened; recovery writes a snapshot only when something changed
    // since the project was last written (its file when opened, created or saved, or a snapshot), and what was
    // written then: the change count and the saved workspace.
    quint64 changeCount = 0;
    std::optional<quint64> writtenChangeCount;
    QString writtenWorkspace;

    // Follows an edit of the project's copper at the cost of what the edit touched; its reference is the project as
    // the last full rebuild left it.
    // Shared with a follow running on a copy on the worker, which it outlives the session for. Set through
    // useIncrementalConnectivity, so that the views and the rebuild follow what it tells of each change of the
    // connection list.
    std::shared_ptr<Electrical::IncrementalConnectivity> incrementalConnectivity;
    void useIncrementalConnectivity(std::shared_ptr<Electrical::IncrementalConnectivity> engine);
    // What the rebuild's worker follows and prepares with (the engine above; shared with a task still running).
    const std::shared_ptr<ConnectivityPreparerSlot> connectivityPreparer;
    // Keeps the connectivity current in the background after edits (made with the session).
    std::unique_ptr<AsyncConnectivityRebuild> connectivityRebuild;
    // Builds the clean view's picture of the document (made with the session; the panel holds it weakly).
    std::shared_ptr<PcbBoardView::BoardSnapshotJob> cleanViewBuild;

    // The active photo or layer (by id) and whether a derived layer is on the canvas for editing.
    QString activeImageId;
    bool activeImageIsLayer = false;
    bool editing = false;
    // The document's derived layer (a Crop or a CAD layer) that the active image is; none while a photo or nothing
    // is active.
    ProjectImage *activeLayer();
    const ProjectImage *activeLayer() const;
    // How CAD layers are shown (CadLayerDisplayMode), kept in the project's file.
    int cadLayerDisplayMode = ImageAndCadDisplay;
    // The photo a new working copy is made from.
    QString selectedOriginalId;
    // The view as the workspace restore left it.
    std::optional<RestoredWorkspaceView> restoredView;
    // The folder of the project's last manufacturing export; empty before the first.
    QString lastExportFolder;

    // The selected CAD object shown in Properties.
    SelectedObject selection;

    // MASTER VIAs waiting for VIAs on the other copper layers of their group: layer id, U+001F, VIA id.
    QSet<QString> waitingMasterVias;
    // What the last VIA link upkeep after an edit read when it left everything as it was: until that changes, the
    // upkeep has nothing to do.
    std::optional<ViaViewInputs> settledViaLinkInputs;
    // The upkeep itself, following the VIAs and links from one run to the next.
    ViaLinkUpkeep viaLinkUpkeep;
    // The VIA projection markers last handed to the canvas, for the layer (by id) and the pinned marker they were
    // made with, and what they were made from.
    QList<ViaProjectionGuide> viaProjectionMarkers;
    QString viaProjectionLayerId;
    std::optional<ViaProjectionGuide> viaProjectionPinned;
    QString viaProjectionPinnedLayerId;
    std::optional<ViaViewInputs> viaProjectionInputs;
    // The markers of the through VIAs that pass the active layer and the little they read: the links, the layers'
    // frames and the VIA lists of the layers holding their MASTER VIAs (an edit of the VIAs on any other layer
    // leaves them as they are).
    struct ViaPassageMarkers {
        QString layerId;
        QList<ViaLinking::Link> links;
        QList<ViaLayerFrame> frames;
        QSet<QString> masterIds;
        QList<QList<CADVia>> masterVias; // of every layer whose id is in masterIds, in layer order
        QList<ViaProjectionGuide> markers;
    };
    std::optional<ViaPassageMarkers> viaPassageMarkers;
    // Manufacturing: the guide that leads a VIA of the preflight review onto its MASTER centre, and its layer.
    std::optional<ViaProjectionGuide> viaMoveGuide;
    QString viaMoveGuideLayerId;

    // The crop rectangle waiting on the crop preview bar, and the Crop processing preview.
    CropSelection cropSelection;
    CropProcessingJob cropProcessing;

    // Layer synchronization: the synchronization by points in progress and whether its fit is previewed, the
    // overlaid layers, the temporary guides (by layer id) with their comparison text, and the one remembered view
    // of each synchronization group, in its MASTER frame.
    PendingSynchronization pendingSynchronization;
    bool synchronizationPreviewShown = false;
    QSet<QString> overlaidLayerIds;
    QMap<QString, SynchronizationGuide> synchronizationGuides;
    QString synchronizationGuideText;
    GroupViewAnchors groupViewAnchors;
    // Composes the overlaid layers over the active one (made at the first composition).
    std::unique_ptr<SynchronizedOverlayComposer> overlayComposer;

    // Electrical views: the highlighted network, the picked pin, VIA linking and the exact VIA alignment.
    ElectricalViewState electricalViews;
    // The electrical markers of the active layer, followed from edit to edit, and the background audit they show.
    ElectricalMarkerCache electricalMarkers;
    std::unique_ptr<AsyncElectricalAudit> electricalAudit;
    // The network queries of the Properties dock and the network highlight, answered from an index of the
    // connection list that follows it from edit to edit.
    Electrical::NetworkQueryIndex networkQueries;

    // The AI component recognition requests whose answers are due.
    ComponentRecognitionRequests recognition;

    // The photo under a CAD layer: the number of the newest request (an older decode is dropped), the decode job and
    // the map of pixmap pixels to photo pixels of the photo shown.
    int replacementPhotoGeneration = 0;
    std::unique_ptr<JobRunner<ReplacementPhotoDecode, ReplacementPhotoDecode>> replacementPhotoDecode;
    QTransform pixmapToPhoto;
};

// The follower a session's incremental connectivity gives the background rebuild.
std::function<bool(CADProject &)>
connectivityFollower(const std::shared_ptr<Electrical::IncrementalConnectivity> &engine);

// Makes a new session for the document of the project file at path (absolute; empty for a project without a file
// yet; no document: an empty one) in place of the open one, which is destroyed first.
ProjectSession &beginProjectSession(MainWindowContext &context, const QString &path);
ProjectSession &beginProjectSession(MainWindowContext &context, const QString &path, CADProject document);
// Ends the open session: no project is open afterwards. The views let go of its document first (the canvas of its
// layer, with the views its selection handler refreshes), then the session goes with its jobs and their results.
void endProjectSession(MainWindowContext &context);
