#include "projectsession.h"

#include "asyncconnectivityrebuild.h"
#include "asyncelectricalaudit.h"
#include "cadcanvas.h"
#include "cropprocessingcommands.h"
#include "electricalaudit.h"
#include "electricalviews.h"
#include "incrementalconnectivity.h"
#include "layeroverlaypanel.h"
#include "mainwindowcontext.h"
#include "pcbboardviewpanel.h"
#include "photounderlaycommands.h"
#include "recoverytimer.h"
#include "synchronizedoverlay.h"

#include <QMutexLocker>

ProjectSession::ProjectSession(quint64 sessionId, const QString &projectPath, std::unique_ptr<CADProject> doc)
    : id(sessionId), path(projectPath), document(doc ? std::move(doc) : std::make_unique<CADProject>()),
      incrementalConnectivity(std::make_shared<Electrical::IncrementalConnectivity>()) {
    useIncrementalConnectivity(incrementalConnectivity);
}

void ProjectSession::useIncrementalConnectivity(std::shared_ptr<Electrical::IncrementalConnectivity> engine) {
    incrementalConnectivity = std::move(engine);
    // The views follow what the engine tells of each change of the connection list.
    electricalMarkers.followChangesOf(incrementalConnectivity->changes());
    networkQueries.followChangesOf(incrementalConnectivity->changes());
}

ProjectSession::~ProjectSession() = default;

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
void showDocumentInViews(MainWindowContext &context, CADProject *document) {
    if (CADCanvas *canvas = context.canvas) {
        canvas->setProjectData(document ? &document->layers() : nullptr, document ? &document->viaLinks() : nullptr);
        canvas->setProjectPhotos(document ? &document->images() : nullptr);
        canvas->setPatterns(document ? &document->patterns() : nullptr);
        canvas->setComponentInstances(document ? &document->componentInstances() : nullptr);
        canvas->setMeasurements(document ? &document->measurements() : nullptr);
    }
    if (context.cleanPcbPanel)
        context.cleanPcbPanel->setProject(document);
    if (context.layerOverlayPanel)
        context.layerOverlayPanel->setProject(document);
}

} // namespace

ProjectSession &beginProjectSession(MainWindowContext &context, const QString &path) {
    return beginProjectSession(context, path, CADProject());
}

ProjectSession &beginProjectSession(MainWindowContext &context, const QString &path, CADProject document) {
    endProjectSession(context);
    context.session = std::make_unique<ProjectSession>(++context.lastSessionId, path,
                                                       std::make_unique<CADProject>(std::move(document)));
    showDocumentInViews(context, context.session->document.get());
    if (context.connectivityPreparer)
        context.connectivityPreparer->set(context.session->incrementalConnectivity->preparer(),
                                          connectivityFollower(context.session->incrementalConnectivity));
    // The project now open is where the editor's records of what edits change start.
    if (context.canvas)
        context.canvas->layerEditor().restartEditRecord();
    MainWindowContext *ctx = &context;
    context.session->electricalAudit = std::make_unique<AsyncElectricalAudit>(
        nullptr, [](const CADProject &project) { return Electrical::runAudit(project, -1.0); });
    context.session->electricalAudit->setReportReadyCallback([ctx] { updateElectricalMarkers(*ctx); });
    return *context.session;
}

std::unique_ptr<ProjectSession> detachProjectSession(MainWindowContext &context) {
    if (context.connectivityPreparer)
        context.connectivityPreparer->set(nullptr);
    // The window's rebuild worker serves whichever project is open: what it queued or runs for this one is dropped.
    if (context.connectivityRebuild)
        context.connectivityRebuild->cancel();
    return std::move(context.session);
}

void destroyProjectSession(MainWindowContext &context, std::unique_ptr<ProjectSession> ended) {
    if (!ended)
        return;
    // The views let go of the document before it goes.
    if (context.canvas)
        context.canvas->setActiveLayer(nullptr);
    showDocumentInViews(context, nullptr);
    ended.reset();
}

void endProjectSession(MainWindowContext &context) {
    destroyProjectSession(context, detachProjectSession(context));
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
