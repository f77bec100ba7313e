#pragma once

#include "electricalaudit.h"
#include "inputsignature.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class CADProject;

// Runs the electrical audit of the open project in the background, 75 ms after the last request for a new
// state, and keeps the last report with the project electrical signature of the state it describes. A report
// is accepted only for the latest requested state. An audit that fails keeps no report for its state, keeps
// its text as the last error, and is not run again until another state is requested.
class AsyncElectricalAudit : public QObject {
    Q_OBJECT

public:
    using AuditFunction = std::function<ElectricalConnectivityAuditReport(const CADProject &)>;

    struct Result {
        QByteArray fingerprint;
        ElectricalConnectivityAuditReport report;
        QString error;
    };

    AsyncElectricalAudit(QObject *parent, AuditFunction audit);
    ~AsyncElectricalAudit() override;

    AsyncElectricalAudit(const AsyncElectricalAudit &) = delete;
    AsyncElectricalAudit &operator=(const AsyncElectricalAudit &) = delete;

    // Called when a new report was accepted, and when the audit of the requested state failed.
    void setReportReadyCallback(std::function<void()> callback) { m_reportReady = std::move(callback); }

    // The stored report when it describes exactly this state of the project, else null (the audit of this
    // state is then scheduled, unless it is running or failed). The pointer stays valid until the next
    // accepted report.
    const ElectricalConnectivityAuditReport *requestAudit(const CADProject &project);

    // Why the audit of the requested state failed; empty otherwise.
    QString lastError() const { return m_lastError; }

private:
    void start();
    void onFinished();

    AuditFunction m_audit;
    std::function<void()> m_reportReady;
    QTimer m_timer;
    QFutureWatcher<Result> m_watcher;
    std::optional<CADProject> m_pendingSnapshot;
    QByteArray m_requestedSignature;
    QByteArray m_runningSignature;
    QByteArray m_reportSignature;
    ElectricalConnectivityAuditReport m_report;
    bool m_running = false;
    QString m_lastError;
    Electrical::InputSignatureCache m_signatures;
};
