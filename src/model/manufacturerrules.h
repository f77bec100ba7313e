#pragma once

#include <QString>

// The manufacturer's copper profile. A limit of 0 means that the limit is not set.
struct ManufacturerRules {
    QString name;
    double viaCopperToEdgeMm = 0.0;
    double viaAnnularRingMm = 0.0;
    double viaFinishedDrillMinMm = 0.0;
    double viaFinishedDrillMaxMm = 0.0;
    double traceCopperToEdgeMm = 0.0;

    bool operator==(const ManufacturerRules &) const = default;
};

namespace ManufacturingRules {

// A profile must have a name, finite non-negative limits, a minimum drill not above the maximum and at least one
// limit set before it is stored or written.
bool validateProfile(const ManufacturerRules &rules, QString *error = nullptr);

} // namespace ManufacturingRules
