#pragma once

#include "viafieldgrid.h"
#include "viafieldparameters.h"
#include "viastackundo.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ViaField {

// The planner's result: either every new physical through VIA of the field as one through-VIA change, or why the
// field cannot be placed, with the conflict of every refused grid point.
struct Plan {
    QString activeLayerId;
    ViaStack::ThroughViaChange change; // before: the field layers' VIA lists as checked; after: with the field
    QByteArray fingerprint;            // layerStackFingerprint of the inputs, set only on success
    QList<Candidate> candidates;
    QString error;

    // Error empty, candidates present and at least one link in the change's after state.
    bool isReady() const;
    // Records the failure and drops the change; the candidates and the fingerprint stay.
    void fail(const QString &text);
};

// The failure of a plan whose candidates conflict: %1 their number, %2 the conflict of the first.
inline constexpr const char *kConflictSummary =
    "Конфликтов: %1. Исключите красные точки или измените параметры. Первый: %2";

// Plans a field on the given lists (deep copies on a worker thread, or the open project's) without changing
// them. Every problem is reported in the plan.
Plan buildPlan(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
               const QList<ComponentLibrary::ComponentInstance> *instances, const Parameters &parameters);

} // namespace ViaField
