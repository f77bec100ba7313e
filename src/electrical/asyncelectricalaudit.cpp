#include "asyncelectricalaudit.h"

#include "cadproject.h"
#include "perftrace.h"
#include "poolrelease.h"
#include "separatedpaths.h"

#include <utility>

namespace {

constexpr int kDelayMs = 75;
constexpr const char *kFailed = "Electrical audit failed";

using Electrical::releaseOnPool;

} // namespace

AsyncElectricalAudit::AsyncElectricalAudit(QObject *parent, AuditFunction audit)
    : AsyncElectricalAudit(parent, audit ? StoppableAuditFunction([audit = std::move(audit)](const CADProject &project,
                                                                                             const std::atomic_bool &) {
                               return audit(project);
                           })
                                         : StoppableAuditFunction()) {}

AsyncElectricalAudit::AsyncElectricalAudit(QObject *parent, StoppableAuditFunction audit)
    : QObject(parent), m_audit(std::move(audit)),
      m_job(
          [audit = m_audit](const Job &job, const JobStopToken &stop) {
              PerfTrace scope("electrical.audit.background", 0.0);
              Result result;
              result.state = job.state;
              if (!audit) {
                  result.error = QString::fromLatin1(kFailed);
                  return result;
              }
              const CADProject &snapshot = job.snapshot;
              // The signature of a large board takes a while: an edit on its way stops it too.
              result.signature = Electrical::inputSignature(snapshot, &stop.flag());
              if (stop.stopRequested())
                  return result;
              result.sameAsReport = !job.reportSignature.isEmpty() && result.signature == job.reportSignature;
              if (!result.sameAsReport && !stop.stopRequested())
                  result.report = audit(snapshot, stop.flag());
              return result;
          },
          [this](JobResult<Result> finished) { onFinished(std::move(finished)); }, JobOverlap::OneAtATime) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { start(); });
}

// A task still running finishes on its own copy; its result is lost.
AsyncElectricalAudit::~AsyncElectricalAudit() {
    m_job.stop();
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
    // The state requested before is not this one (the caller asked). A state of the same number has the same inputs:
    // it is not this one either, and is not compared again (a large board's lists take milliseconds to compare).
    const quint64 notThis = m_requested.inputs ? m_requested.number : 0;
    releaseOnPool(m_requested.inputs);
    m_requested.inputs = project;
    const auto mayHold = [&](const State &state) { return state.number != notThis && holds(state, project); };
    const bool reported = mayHold(m_reported);
    if (reported || (m_running && mayHold(m_audited))) {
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
    if (m_hold && m_hold()) {
        m_timer.start();
        return;
    }
    std::optional<PerfTrace> copy(std::in_place, "electrical.audit.snapshot", 0.0);
    CADProject snapshot = *m_requested.inputs;
    for (const ProjectImage &layer : std::as_const(snapshot).layers()) {
        for (const CopperArea &area : layer.copperAreas())
            makeSharedPathBounds(area);
    }
    copy.reset();
    m_auditWaiting = false;
    m_running = true;
    m_audited.number = m_requested.number;
    releaseOnPool(m_audited.inputs);
    m_audited.inputs = m_requested.inputs;
    m_job.start(Job{std::move(snapshot), m_audited.number, m_reportSignature});
}

void AsyncElectricalAudit::interrupt() {
    if (!m_running)
        return;
    // The task is asked to stop; its result is dropped when it ends.
    m_job.stop();
    m_running = false;
    if (m_requested.number == m_audited.number)
        m_auditWaiting = true;
    releaseOnPool(m_audited.inputs);
    m_audited.number = 0;
    if (m_auditWaiting && !m_timer.isActive())
        m_timer.start();
}

void AsyncElectricalAudit::onFinished(JobResult<Result> finished) {
    m_running = false;
    Result result;
    if (finished.value) {
        result = std::move(*finished.value);
    } else {
        // Only one task runs at a time: the failed one audited the state it was started for.
        result.state = m_audited.number;
        result.error = finished.failureText(QString::fromLatin1(kFailed));
    }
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
