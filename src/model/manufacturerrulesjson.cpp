/*
 * Converts a manufacturer profile between its struct and a JSON object. Reading resets both
 * outputs, accepts a root without the key, then checks the version, the type of each member and
 * the whole profile, and assigns the result last, so a failed read leaves no partly filled
 * profile. Writing uses the same keys and makes no checks, so the profile should be validated
 * beforehand.
 */
#include "manufacturerrulesjson.h"

#include "formatversion.h"

#include <cmath>

namespace {

// The 17 matches the 0.17 in the error text below, so the two must change together.
constexpr int kManufacturerRulesVersion = 17;

bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

bool readManufacturerRules(const QJsonObject &root, std::optional<ManufacturerRules> *rules, QString *error) {
    if (error)
        error->clear();
    if (rules)
        rules->reset();
    if (!root.contains(QLatin1String("manufacturer_rules")))
        return true;
    const QJsonValue value = root.value(QLatin1String("manufacturer_rules"));
    const QString version = root.value(QLatin1String("format_version")).toString();
    if (!formatVersionAtLeast(version, kManufacturerRulesVersion) || !value.isObject())
        return fail(error, QStringLiteral("Manufacturer rules require project format 0.17 or later and an object."));
    const QJsonObject object = value.toObject();
    // The order of the keys fixes the indexes of viaLimits used when the profile is filled, so
    // reorder both or neither.
    static const char *const kViaKeys[] = {"via_copper_to_edge_mm", "via_annular_ring_mm", "via_finished_drill_min_mm",
                                           "via_finished_drill_max_mm"};
    double viaLimits[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue limit = object.value(QLatin1String(kViaKeys[i]));
        // A missing key gives an undefined value, which is not a double, so these four keys are
        // required even for limits that are not set.
        if (!limit.isDouble())
            return fail(error,
                        QStringLiteral("Manufacturer rule '%1' must be numeric.").arg(QLatin1String(kViaKeys[i])));
        viaLimits[i] = limit.toDouble();
    }
    const QJsonValue trace = object.value(QLatin1String("trace_copper_to_edge_mm"));
    // This key may be absent and then counts as 0, not set, but a present null or string is
    // refused.
    if (object.contains(QLatin1String("trace_copper_to_edge_mm")) && !trace.isDouble())
        return fail(error, QStringLiteral("Manufacturer trace copper-to-edge rule must be numeric."));
    const QJsonValue name = object.value(QLatin1String("name"));
    if (!name.isString())
        return fail(error, QStringLiteral("Manufacturer profile name must be a string."));

    ManufacturerRules profile;
    profile.name = name.toString();
    profile.viaCopperToEdgeMm = viaLimits[0];
    profile.viaAnnularRingMm = viaLimits[1];
    profile.viaFinishedDrillMinMm = viaLimits[2];
    profile.viaFinishedDrillMaxMm = viaLimits[3];
    profile.traceCopperToEdgeMm = trace.isDouble() ? trace.toDouble() : 0.0;
    // validateProfile has already written its own message to error, so nothing is added here.
    if (!ManufacturingRules::validateProfile(profile, error))
        return false;
    if (rules)
        *rules = profile;
    return true;
}

QJsonObject writeManufacturerRules(const ManufacturerRules &rules) {
    QJsonObject object;
    object.insert(QStringLiteral("name"), rules.name);
    object.insert(QStringLiteral("via_copper_to_edge_mm"), rules.viaCopperToEdgeMm);
    object.insert(QStringLiteral("via_annular_ring_mm"), rules.viaAnnularRingMm);
    object.insert(QStringLiteral("via_finished_drill_min_mm"), rules.viaFinishedDrillMinMm);
    object.insert(QStringLiteral("via_finished_drill_max_mm"), rules.viaFinishedDrillMaxMm);
    object.insert(QStringLiteral("trace_copper_to_edge_mm"), rules.traceCopperToEdgeMm);
    return object;
}
