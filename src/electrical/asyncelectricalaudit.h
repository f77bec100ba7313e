#pragma once

#include "electricalaudit.h"
#include "inputsignature.h"
#include "jobrunner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>

class CADProject;

// Runs the electrical audit of the open project in the background, 75 ms after the last request for a new
// state, and keeps the last report with the state it describes. A report is accepted only for the latest
// requested state. An audit that fails keeps no report for its state, keeps its text as the last error, and is
// not run again until another state is requested.
//
// A request tells its state from the ones it knows (the requested, the running and the reported one) by their
// lists, which an unchanged project shares, so the GUI thread serialises nothing. The project electrical
// signature is taken on the worker: a state whose signature equals the report's (lists copied without a change
// of electrical inputs) takes the report over without a second audit.
class AsyncElectricalAudit : public QObject {
    Q_OBJECT

public:
    using AuditFunction = std::function<ElectricalConnectivityAuditReport(const CADProject &)>;
    // One that is told when its report is no longer wanted, and may then return early with anything.
    using StoppableAuditFunction =
        std::function<ElectricalConnectivityAuditReport(const CADProject &, const std::atomic_bool &stop)>;

    struct Result {
        quint64 state = 0;
        QByteArray signature;
        ElectricalConnectivityAuditReport report;
        bool sameAsReport = false; // the signature equals the report's: no audit was run
        QString error;
    };

    AsyncElectricalAudit(QObject *parent, AuditFunction audit);
    AsyncElectricalAudit(QObject *parent, StoppableAuditFunction audit);
    ~AsyncElectricalAudit() override;

    AsyncElectricalAudit(const AsyncElectricalAudit &) = delete;
    AsyncElectricalAudit &operator=(const AsyncElectricalAudit &) = delete;

    // Called when a new report was accepted, and when the audit of the requested state failed.
    void setReportReadyCallback(std::function<void()> callback) { m_reportReady = std::move(callback); }

    // While it answers true, an audit whose delay ended waits (asked again after another delay): the state it would
    // audit is about to be replaced (a connectivity follow of the edit is still on its way), and the audit would take
    // processor time from it.
    void setHoldCallback(std::function<bool()> hold) { m_hold = std::move(hold); }

    // The stored report when it describes exactly this state of the project, else null (the audit of this
    // state is then scheduled, unless it is running or failed). The pointer stays valid until the next
    // accepted report.
    const ElectricalConnectivityAuditReport *requestAudit(const CADProject &project);

    // A newer edit is on its way: the running audit is stopped (its report would describe a state about to be
    // replaced, and it would take processor time from the edit's connectivity). The requested state is audited
    // again once the hold lets go, unless a newer one is requested meanwhile; that audit begins once the stopped
    // one has left its thread, so that two never run at once.
    void interrupt();
    // An audit is running (not one that was interrupted and is still leaving the pool).
    bool auditRunning() const { return m_running; }

    // Why the audit of the requested state failed; empty otherwise.
    QString lastError() const { return m_lastError; }

private:
    // What the running audit reads: a copy of the requested state, its number and the signature of the kept report.
    // The copy shares the requested state's lists and its copper areas' paths, whose bounds are made before the
    // hand-off (the one thing a painter path writes into the data its copies share).
    struct Job {
        CADProject snapshot;
        quint64 state = 0;
        QByteArray reportSignature;
    };

    void start();
    void onFinished(JobResult<Result> finished);
    // A state the request makes current: the one it equals, or a new one whose audit is scheduled.
    void request(const CADProject &project);

    // A state of the project: its number and a copy (sharing the project's lists) that tells it apart.
    struct State {
        quint64 number = 0;
        std::optional<CADProject> inputs;
    };
    static bool holds(const State &state, const CADProject &project);

    StoppableAuditFunction m_audit;
    std::function<void()> m_reportReady;
    std::function<bool()> m_hold;
    QTimer m_timer;
    // Destroying the audit (with the session that holds it) drops the result of the running task.
    JobRunner<Job, Result> m_job;
    bool m_auditWaiting = false; // the requested state's audit waits for the delay or the running task
    quint64 m_lastState = 0;
    State m_requested;
    State m_audited; // the state of the running task
    State m_reported;
    QByteArray m_reportSignature;
    ElectricalConnectivityAuditReport m_report;
    bool m_running = false;
    QString m_lastError;
};
