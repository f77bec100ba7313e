#include "asyncelectricalaudit.h"

#include "cadproject.h"
#include "perftrace.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

constexpr int kDelayMs = 75;

} // namespace

AsyncElectricalAudit::AsyncElectricalAudit(QObject *parent, AuditFunction audit)
    : QObject(parent), m_audit(std::move(audit)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { start(); });
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] { onFinished(); });
}

// A task still running finishes on its own copy; its result is lost.
AsyncElectricalAudit::~AsyncElectricalAudit() {
    m_watcher.disconnect();
}

const ElectricalConnectivityAuditReport *AsyncElectricalAudit::requestAudit(const CADProject &project) {
    PerfTrace scope("electrical.audit.request", 0.0);
    const QByteArray signature = m_signatures.signature(project);
    if (signature != m_requestedSignature) {
        m_requestedSignature = signature;
        m_lastError.clear();
        if (signature == m_reportSignature || (m_running && signature == m_runningSignature)) {
            m_pendingSnapshot.reset();
            m_timer.stop();
        } else {
            m_pendingSnapshot = Electrical::workerSnapshot(project);
            m_timer.start();
        }
    }
    return m_reportSignature == signature ? &m_report : nullptr;
}

void AsyncElectricalAudit::start() {
    if (m_running || !m_pendingSnapshot)
        return;
    CADProject snapshot = std::move(*m_pendingSnapshot);
    m_pendingSnapshot.reset();
    m_running = true;
    m_runningSignature = m_requestedSignature;
    m_watcher.setFuture(QtConcurrent::run(
        [snapshot = std::move(snapshot), signature = m_runningSignature, audit = m_audit]() -> Result {
            PerfTrace scope("electrical.audit.background", 0.0);
            Result result;
            result.fingerprint = signature;
            if (!audit) {
                result.error = QStringLiteral("Electrical audit failed");
                return result;
            }
            try {
                result.report = audit(snapshot);
            } catch (const std::exception &error) {
                result.error = QString::fromUtf8(error.what());
            } catch (...) {
                result.error = QStringLiteral("Electrical audit failed");
            }
            return result;
        }));
}

void AsyncElectricalAudit::onFinished() {
    m_running = false;
    const Result result = m_watcher.result();
    if (result.fingerprint == m_requestedSignature) {
        if (result.error.isEmpty()) {
            m_report = result.report;
            m_reportSignature = result.fingerprint;
        } else {
            m_lastError = result.error;
        }
        if (m_reportReady)
            m_reportReady();
    }
    if (m_pendingSnapshot && !m_timer.isActive())
        m_timer.start();
}
