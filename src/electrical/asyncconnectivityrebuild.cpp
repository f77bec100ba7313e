#include "asyncconnectivityrebuild.h"

AsyncConnectivityRebuild::AsyncConnectivityRebuild(QObject *parent, Worker worker)
    : QObject(parent), m_worker(std::move(worker)) {}

AsyncConnectivityRebuild::~AsyncConnectivityRebuild() = default;

void AsyncConnectivityRebuild::enqueueCommit(const CADProject &project) {
    Q_UNUSED(project);
    ++m_generation;
    m_commitOutstanding = true;
    m_lastError.clear();
}

void AsyncConnectivityRebuild::cancel() {
    ++m_generation;
    m_commitOutstanding = false;
    m_lastError.clear();
}
