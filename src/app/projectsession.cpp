#include "projectsession.h"

#include "asyncconnectivityrebuild.h"
#include "asyncelectricalaudit.h"
#include "boardsnapshotjob.h"
#include "cadcanvas.h"
#include "cropprocessingcommands.h"
#include "electricalaudit.h"
#include "electricalrebuild.h"
#include "electricalviews.h"
#include "incrementalconnectivity.h"
#include "layeroverlaypanel.h"
#include "mainwindowcontext.h"
#include "pcbboardviewpanel.h"
#include "photounderlaycommands.h"
#include "recoverytimer.h"
#include "synchronizedoverlay.h"

#include <QApplication>
#include <QMutexLocker>

ProjectSession::ProjectSession(quint64 sessionId, const QString &projectPath, std::unique_ptr<CADProject> doc)
    : id(sessionId), path(projectPath), document(doc ? std::move(doc) : std::make_unique<CADProject>()),
      incrementalConnectivity(std::make_shared<Electrical::IncrementalConnectivity>()),
      connectivityPreparer(std::make_shared<ConnectivityPreparerSlot>()) {
    useIncrementalConnectivity(incrementalConnectivity);
}

void ProjectSession::useIncrementalConnectivity(std::shared_ptr<Electrical::IncrementalConnectivity> engine) {
    incrementalConnectivity = std::move(engine);
    // The views follow what the engine tells of each change of the connection list, and the rebuild follows the
    // edits with it.
    electricalMarkers.followChangesOf(incrementalConnectivity->changes());
    networkQueries.followChangesOf(incrementalConnectivity->changes());
    connectivityPreparer->set(incrementalConnectivity->preparer(), connectivityFollower(incrementalConnectivity));
}

// The jobs go before the state they read.
ProjectSession::~ProjectSession() {
    connectivityPreparer->set(nullptr);
    connectivityRebuild.reset();
    cleanViewBuild.reset();
}

ProjectImage *ProjectSession::activeLayer() {
    return activeImageIsLayer && !activeImageId.isEmpty() ? document->findLayer(activeImageId) : nullptr;
}

const ProjectImage *ProjectSession::activeLayer() const {
    return activeImageIsLayer && !activeImageId.isEmpty() ? std::as_const(*document).findLayer(activeImageId) : nullptr;
}

void ConnectivityPreparerSlot::set(std::function<void(const CADProject &)> preparer,
                                   std::function<bool(CADProject &)> follower) {
    const QMutexLocker locker(&m_lock);
    m_preparer = std::move(preparer);
    m_follower = std::move(follower);
}

bool ConnectivityPreparerSlot::follow(CADProject &copy) {
    std::function<bool(CADProject &)> follower;
    {
        const QMutexLocker locker(&m_lock);
        follower = m_follower;
    }
    return follower && follower(copy);
}

std::function<bool(CADProject &)>
connectivityFollower(const std::shared_ptr<Electrical::IncrementalConnectivity> &engine) {
    return [engine](CADProject &copy) {
        return engine->update(copy) == Electrical::IncrementalConnectivity::Outcome::Updated;
    };
}

void ConnectivityPreparerSlot::prepare(const CADProject &rebuiltCopy) {
    std::function<void(const CADProject &)> preparer;
    {
        const QMutexLocker locker(&m_lock);
        preparer = m_preparer;
    }
    if (preparer)
        preparer(rebuiltCopy);
}

namespace {

// Points the views that hold pointers into the open document at it (none: at nothing).
void showDocumentInViews(MainWindowContext &context, CADProject *document,
                         std::shared_ptr<PcbBoardView::BoardSnapshotJob> cleanViewBuild) {
    if (CADCanvas *canvas = context.canvas) {
        canvas->setProjectData(document ? &document->layers() : nullptr, document ? &document->viaLinks() : nullptr);
        canvas->setProjectPhotos(document ? &document->images() : nullptr);
        canvas->setPatterns(document ? &document->patterns() : nullptr);
        canvas->setComponentInstances(document ? &document->componentInstances() : nullptr);
        canvas->setMeasurements(document ? &document->measurements() : nullptr);
    }
    if (context.cleanPcbPanel)
        context.cleanPcbPanel->setProject(document, std::move(cleanViewBuild));
    if (context.layerOverlayPanel)
        context.layerOverlayPanel->setProject(document);
}

// The session's connectivity rebuild: a rebuild whose result a newer commit has made stale stops at its next
// detector, and the rebuild also prepares the reference that the edits after it are followed from.
std::unique_ptr<AsyncConnectivityRebuild> makeConnectivityRebuild(MainWindowContext &context, ProjectSession &session) {
    auto rebuild = std::make_unique<AsyncConnectivityRebuild>(
        nullptr, AsyncConnectivityRebuild::FollowingWorker(
                     [slot = session.connectivityPreparer](CADProject &project, const std::atomic_bool &stop) {
                         // The edit followed at its cost where the session's reference allows it.
                         if (slot->follow(project))
                             return true;
                         Electrical::rebuildAll(project, &stop);
                         if (!stop)
                             slot->prepare(project);
                         return false;
                     }));
    rebuild->setProjectProvider([document = session.document.get()] { return document; });
    // A finished background result is never applied under an open modal dialog.
    rebuild->setApplyPermission([] { return QApplication::activeModalWidget() == nullptr; });
    MainWindowContext *ctx = &context;
    rebuild->setCompletion([ctx](bool ok) { onConnectivityRebuildFinished(*ctx, ok); });
    return rebuild;
}

} // namespace

ProjectSession &beginProjectSession(MainWindowContext &context, const QString &path) {
    return beginProjectSession(context, path, CADProject());
}

ProjectSession &beginProjectSession(MainWindowContext &context, const QString &path, CADProject document) {
    endProjectSession(context);
    context.session = std::make_unique<ProjectSession>(++context.lastSessionId, path,
                                                       std::make_unique<CADProject>(std::move(document)));
    ProjectSession &session = *context.session;
    session.connectivityRebuild = makeConnectivityRebuild(context, session);
    session.cleanViewBuild = std::make_shared<PcbBoardView::BoardSnapshotJob>();
    showDocumentInViews(context, session.document.get(), session.cleanViewBuild);
    // The project now open is where the editor's records of what edits change start.
    if (context.canvas)
        context.canvas->layerEditor().restartEditRecord();
    MainWindowContext *ctx = &context;
    session.electricalAudit = std::make_unique<AsyncElectricalAudit>(
        nullptr,
        AsyncElectricalAudit::StoppableAuditFunction([](const CADProject &project, const std::atomic_bool &stop) {
            return Electrical::runAudit(project, -1.0, &stop);
        }));
    session.electricalAudit->setReportReadyCallback([ctx] { updateElectricalMarkers(*ctx); });
    // The state an edit leaves before its connectivity is published is not audited: its publication asks again.
    session.electricalAudit->setHoldCallback(
        [rebuild = session.connectivityRebuild.get()] { return rebuild->commitOutstanding(); });
    // An audit still running when an edit is queued describes a state about to be replaced: it gives its cores to
    // the edit's connectivity and runs again once the edit is published.
    session.connectivityRebuild->setQueuedCallback([audit = session.electricalAudit.get()] { audit->interrupt(); });
    return session;
}

void endProjectSession(MainWindowContext &context) {
    std::unique_ptr<ProjectSession> ended = std::move(context.session);
    if (!ended)
        return;
    // The views let go of the document before it goes. No project is open meanwhile, so what the canvas's handlers
    // refresh when it lets go of its layer is refreshed for no project.
    if (context.canvas)
        context.canvas->setActiveLayer(nullptr);
    showDocumentInViews(context, nullptr, nullptr);
    ended.reset();
}

QString MainWindowContext::projectPath() const {
    return session ? session->path : QString();
}

void MainWindowContext::markProjectChanged() {
    if (session)
        ++session->changeCount;
}

bool MainWindowContext::isCurrentSession(quint64 sessionId) const {
    return session && session->id == sessionId;
}

QString MainWindowContext::activeImageId() const {
    return session ? session->activeImageId : QString();
}

bool MainWindowContext::activeImageIsLayer() const {
    return session && session->activeImageIsLayer;
}

bool MainWindowContext::editing() const {
    return session && session->editing;
}
