#pragma once

#include <QObject>

#include <functional>

class CADProject;
struct ElectricalConnectivityAuditReport;

// Runs the electrical audit of the open project in the background. This build holds the owner's callback
// and the audit function only; it has no report yet, so every request answers "no report".
class AsyncElectricalAudit : public QObject {
    Q_OBJECT

public:
    using AuditFunction = std::function<ElectricalConnectivityAuditReport(const CADProject &)>;

    AsyncElectricalAudit(QObject *parent, AuditFunction audit);
    ~AsyncElectricalAudit() override;

    AsyncElectricalAudit(const AsyncElectricalAudit &) = delete;
    AsyncElectricalAudit &operator=(const AsyncElectricalAudit &) = delete;

    void setReportReadyCallback(std::function<void()> callback) { m_reportReady = std::move(callback); }

    // The stored report when it describes exactly this state of the project, else null.
    const ElectricalConnectivityAuditReport *requestAudit(const CADProject &project);

private:
    AuditFunction m_audit;
    std::function<void()> m_reportReady;
};
