#pragma once

#include "manufacturerrules.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace Gerber {

// Options of one package build, handed to every writer of the package.
struct PackageOptions {
    QString vendor = QStringLiteral("Velmora");
    QString application = QStringLiteral("Corvane");
    QString version = QStringLiteral("1.0");
    QDateTime creationTime; // invalid: the time of the build
    QString projectGuid;    // empty: no project identity is written
    QString revision;
    bool checkManufacturerRules = false;
    std::optional<ManufacturerRules> manufacturerRules;
};

} // namespace Gerber
