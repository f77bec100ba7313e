/*
 * Checks a set of board limits in a fixed order: name, range of each limit, minimum drill against
 * maximum, then at least one limit set. The first check that fails stores its text, if the caller
 * passed a string, and ends the run.
 */
#include "manufacturerrules.h"

#include <cmath>

namespace {

bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

bool ManufacturingRules::validateProfile(const ManufacturerRules &rules, QString *error) {
    if (error)
        error->clear();
    if (rules.name.trimmed().isEmpty())
        return fail(error, QStringLiteral("Manufacturer profile needs a name."));
    const double limits[] = {rules.viaCopperToEdgeMm, rules.viaAnnularRingMm, rules.viaFinishedDrillMinMm,
                             rules.viaFinishedDrillMaxMm, rules.traceCopperToEdgeMm};
    for (double limit : limits) {
        // NaN compares false with everything, so the sign test alone would let it through.
        if (!std::isfinite(limit) || limit < 0.0)
            return fail(error, QStringLiteral("Manufacturer limits must be finite and non-negative."));
    }
    if (rules.viaFinishedDrillMaxMm > 0.0 && rules.viaFinishedDrillMaxMm < rules.viaFinishedDrillMinMm)
        return fail(error, QStringLiteral("Minimum finished VIA drill exceeds maximum."));
    bool anySet = false;
    for (double limit : limits)
        anySet = anySet || limit != 0.0;
    if (!anySet)
        return fail(error, QStringLiteral("Set at least one manufacturer limit; zero means unspecified."));
    return true;
}
