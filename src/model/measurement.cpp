/*
 * Tests the fields of a measurement one after another and stops at the first that fails, so the
 * error text names one problem even when several exist.
 */
#include "measurement.h"

#include <cmath>

namespace {

// Returns false so that a check can report and leave in one statement; a null error just drops the
// text.
bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

bool Measurement::validateMeasurement(QString *error) const {
    if (error)
        error->clear();
    if (id.trimmed().isEmpty())
        return fail(error, QStringLiteral("Measurement ID cannot be empty."));
    if (layer_id.trimmed().isEmpty())
        return fail(error, QStringLiteral("Measurement layer ID cannot be empty."));
    if (!std::isfinite(start.x()) || !std::isfinite(start.y()) || !std::isfinite(end.x()) || !std::isfinite(end.y()))
        return fail(error, QStringLiteral("Measurement points must be finite."));
    // NaN needs the finite test, since NaN <= 0.0 is false and would pass the second condition.
    if (!std::isfinite(value_mm) || value_mm <= 0.0)
        return fail(error, QStringLiteral("Measurement value must be greater than zero."));
    if (revision <= 0)
        return fail(error, QStringLiteral("Measurement revision must be positive."));
    return true;
}
