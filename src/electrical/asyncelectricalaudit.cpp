#include "asyncelectricalaudit.h"

#include "cadproject.h"
#include "perftrace.h"
#include "poolrelease.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

constexpr int kDelayMs = 75;

using Electrical::releaseOnPool;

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
    releaseOnPool(m_requested.inputs);
    releaseOnPool(m_audited.inputs);
    releaseOnPool(m_reported.inputs);
}

bool AsyncElectricalAudit::holds(const State &state, const CADProject &project) {
    return state.number != 0 && state.inputs && Electrical::sameElectricalInputs(project, *state.inputs);
}

const ElectricalConnectivityAuditReport *AsyncElectricalAudit::requestAudit(const CADProject &project) {
    PerfTrace scope("electrical.audit.request", 0.0);
    if (!holds(m_requested, project))
        request(project);
    return m_reported.number == m_requested.number ? &m_report : nullptr;
}

void AsyncElectricalAudit::request(const CADProject &project) {
    m_lastError.clear();
    releaseOnPool(m_requested.inputs);
    m_requested.inputs = project;
    const bool reported = holds(m_reported, project);
    if (reported || (m_running && holds(m_audited, project))) {
        m_requested.number = reported ? m_reported.number : m_audited.number;
        m_auditWaiting = false;
        m_timer.stop();
        return;
    }
    m_requested.number = ++m_lastState;
    // The copy for the worker is made when the delay ends, from the requested inputs.
    m_auditWaiting = true;
    m_timer.start();
}

void AsyncElectricalAudit::start() {
    if (m_running || !m_auditWaiting || !m_requested.inputs)
        return;
    std::optional<PerfTrace> copy(std::in_place, "electrical.audit.snapshot", 0.0);
    CADProject snapshot = Electrical::workerSnapshot(*m_requested.inputs);
    copy.reset();
    m_auditWaiting = false;
    m_running = true;
    m_audited.number = m_requested.number;
    releaseOnPool(m_audited.inputs);
    m_audited.inputs = m_requested.inputs;
    m_watcher.setFuture(QtConcurrent::run(workerPool(),
                                          [snapshot = std::move(snapshot), state = m_audited.number,
                                           reportSignature = m_reportSignature, audit = m_audit]() -> Result {
                                              PerfTrace scope("electrical.audit.background", 0.0);
                                              Result result;
                                              result.state = state;
                                              if (!audit) {
                                                  result.error = QStringLiteral("Electrical audit failed");
                                                  return result;
                                              }
                                              WorkerGuard::run(
                                                  [&] {
                                                      result.signature = Electrical::inputSignature(snapshot);
                                                      result.sameAsReport = !reportSignature.isEmpty() &&
                                                                            result.signature == reportSignature;
                                                      if (!result.sameAsReport)
                                                          result.report = audit(snapshot);
                                                  },
                                                  QStringLiteral("Electrical audit failed"),
                                                  [&result](const QString &reason) { result.error = reason; });
                                              return result;
                                          }));
}

void AsyncElectricalAudit::onFinished() {
    m_running = false;
    QFuture<Result> future = m_watcher.future();
    const Result result = future.takeResult();
    if (result.state == m_requested.number) {
        if (!result.error.isEmpty()) {
            m_lastError = result.error;
        } else {
            // Only one task runs at a time: the report it compared with is still the one kept.
            if (!result.sameAsReport) {
                m_report = result.report;
                m_reportSignature = result.signature;
            }
            m_reported.number = result.state;
            releaseOnPool(m_reported.inputs);
            m_reported.inputs = m_audited.inputs;
        }
        if (m_reportReady)
            m_reportReady();
    }
    releaseOnPool(m_audited.inputs);
    m_audited.number = 0;
    if (m_auditWaiting && !m_timer.isActive())
        m_timer.start();
}
