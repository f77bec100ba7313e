#pragma once

#include "manufacturingpackage.h"

#include <QString>

// A manufacturing package leaves the program whole or not at all: as a new folder of loose files, or as one ZIP.
namespace Gerber {

// Builds the package and publishes it at `directory`, which must be absent or an empty folder: every file is
// saved into a hidden staging folder beside it (as soon as it is made, when the folder's parent is there already),
// read back and compared, and the staging folder is then renamed onto the destination. Any failure removes the staging
// folder and leaves the destination as it was. On success `record` is the package's record with `outputDirectory` set.
bool exportManufacturingDirectory(const QString &directory, const Document &document, const DrillDocument &drill,
                                  ManufacturingOutputRecord *record, const PackageOptions &options,
                                  QString *error = nullptr);

// Builds the package and writes it as one ZIP at `zipPath` (replacing an older file only by a complete new one).
// On success `record` is the package's record with `zipPath` set.
bool exportManufacturingZip(const QString &zipPath, const Document &document, const DrillDocument &drill,
                            ManufacturingOutputRecord *record, const PackageOptions &options, QString *error = nullptr);

// Publishes files already built (as exportManufacturingDirectory does when the destination's parent is not there
// yet); `publishedPath` receives the absolute destination.
bool publishPackageDirectory(const QString &directory, const PackageFiles &files, QString *publishedPath,
                             QString *error = nullptr);

} // namespace Gerber
