#include "projectsession.h"

#include "cadcanvas.h"
#include "incrementalconnectivity.h"
#include "mainwindowcontext.h"

#include <QMutexLocker>

ProjectSession::ProjectSession(quint64 sessionId, const QString &projectPath)
    : id(sessionId), path(projectPath),
      incrementalConnectivity(std::make_shared<Electrical::IncrementalConnectivity>()) {}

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

ProjectSession &beginProjectSession(MainWindowContext &context, const QString &path) {
    endProjectSession(context);
    context.session = std::make_unique<ProjectSession>(++context.lastSessionId, path);
    if (context.connectivityPreparer)
        context.connectivityPreparer->set(context.session->incrementalConnectivity->preparer(),
                                          connectivityFollower(context.session->incrementalConnectivity));
    // The project now open is where the editor's records of what edits change start.
    if (context.canvas)
        context.canvas->layerEditor().restartEditRecord();
    return *context.session;
}

void endProjectSession(MainWindowContext &context) {
    if (context.connectivityPreparer)
        context.connectivityPreparer->set(nullptr);
    context.session.reset();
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
