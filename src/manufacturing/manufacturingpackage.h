#pragma once

#include "drilldocument.h"
#include "gerberdocument.h"
#include "packagefile.h"
#include "packageoptions.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

// What a command learns about a manufacturing package.
struct ManufacturingOutputRecord {
    QString outputDirectory; // absolute path of a published folder
    QString zipPath;         // absolute path of a written ZIP file
    QString jobFileName;
    QString reportFileName = QStringLiteral("manufacturing_report.json");
    QStringList fileNames; // in package order
    QStringList summaryLines;
    QStringList warnings;
    qint32 gerberFileCount = 0;
    qint32 drillFileCount = 0;

    bool operator==(const ManufacturingOutputRecord &) const = default;
};

namespace Gerber {

// The complete package in memory, sorted by name: one Gerber X2 file per layer, "PTH.drl" and "NPTH.drl" where
// holes of that plating exist, the job file and "manufacturing_report.json". Both documents must describe one
// board (project, revision, copper layer count, board size). Clears `error` and resets `record` first; the record
// is filled only on success. `made`, when given, is handed each file as soon as it is made (from several threads at
// once), before the package as a whole is known to be good: what it does with them is to be kept only when the
// build succeeds, and with the bytes of the files returned.
std::optional<PackageFiles> buildManufacturingPackage(const Document &document, const DrillDocument &drill,
                                                      ManufacturingOutputRecord *record, const PackageOptions &options,
                                                      QString *error = nullptr,
                                                      const std::function<void(const PackageFile &)> &made = {});

// The job file's base name: the project name as the export folder is named after it.
QString packageBaseName(const Document &document);

// The summary lines, then the warnings after "Внимание:", for a message box.
QString formatWarningsSection(const ManufacturingOutputRecord &record);

} // namespace Gerber
