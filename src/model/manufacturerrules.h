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
