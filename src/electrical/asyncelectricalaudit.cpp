#include "asyncelectricalaudit.h"

AsyncElectricalAudit::AsyncElectricalAudit(QObject *parent, AuditFunction audit)
    : QObject(parent), m_audit(std::move(audit)) {}

AsyncElectricalAudit::~AsyncElectricalAudit() = default;

const ElectricalConnectivityAuditReport *AsyncElectricalAudit::requestAudit(const CADProject &project) {
    Q_UNUSED(project);
    return nullptr;
}
