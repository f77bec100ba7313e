#pragma once

#include "gerberdocument.h"
#include "packagefile.h"
#include "packageoptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSizeF>
#include <QStringList>

namespace Gerber {

// "manufacturing_report.json": the package's project and revision, board, the checks it passed, how far the
// manufacturer copper rules were applied, its warnings, and the size and SHA-256 of every other file. Indented
// JSON with keys in ascending order. Only `checkManufacturerRules` and `manufacturerRules` of the options are read.
// `fileDigests`, when given, are the files' digests (fileDigestHex) in the order of `files`, found while the files
// were made; otherwise they are computed here.
QByteArray buildManufacturingReport(const Document &document, const QSizeF &boardSize, int copperLayerCount,
                                    const PackageFiles &files, const QJsonArray &geometry, const QStringList &warnings,
                                    const QDateTime &creationTime, const PackageOptions &options,
                                    const QStringList *fileDigests = nullptr);

// A time as written in the job file and the report: the same instant at its own offset from UTC, ISO 8601 with
// milliseconds and the offset.
QString packageTimeText(const QDateTime &time);

// A board size as the job file and the report write it: {"X": width, "Y": height} in millimetres, rounded to the
// millionth of a millimetre that the Gerber and drill coordinates use, so that no float noise shows
// ("312.039", not "312.03900000000004").
QJsonObject boardSizeObject(const QSizeF &millimetres);

} // namespace Gerber
