#pragma once

#include "drilldocument.h"
#include "packageoptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The drill document as Excellon (XNC) files, "PTH.drl" for the plated holes and "NPTH.drl" for the others, with
// the Gerber X2 file and tool attributes as comments.
namespace Gerber {

struct ExcellonFile {
    QString fileName;
    QByteArray data; // Latin-1 (ASCII, since attribute texts are escaped), CR LF line ends
    DrillPlating plating = DrillPlating::Plated;
    qint32 hitCount = 0;
    qint32 toolCount = 0;
};

// One tool while a file is written: the holes of one kind whose diameters agree to the nanometre.
struct DrillTool {
    DrillKind kind = DrillKind::Via;
    double diameter = 0.0;
    QList<const DrillHole *> hits;
};

// The file of one plating, or none with the reason in `error` (cleared first): an invalid document, no hole of
// that plating, more than 99 tools, or a project id line without a valid GUID, project name and revision.
std::optional<ExcellonFile> encodeExcellonDrill(const DrillDocument &document, DrillPlating plating,
                                                const PackageOptions &options, QString *error = nullptr);

// encodeExcellonDrill for a document that passed validateDrillDocument, which is not repeated.
std::optional<ExcellonFile> encodeCheckedExcellonDrill(const DrillDocument &document, DrillPlating plating,
                                                       const PackageOptions &options, QString *error = nullptr);

// Fixed notation with 6 decimals, trailing zeros dropped while more than 3 decimals remain: 0.3 -> "0.300",
// 12.3456 -> "12.3456". A value that rounds to zero is written without a sign.
QString formatMillimeters(double value);

// formatMillimeters with the integer part padded to 3 digits and the decimals to 3: 1.5 -> "001.500".
QString formatExcellonNumber(double value);

// Kind (Via, Component, Mechanical), then diameter, ascending.
bool drillToolLess(const DrillTool &a, const DrillTool &b);
// x, then y, then id (case-sensitive text), ascending; no tolerance.
bool drillHitLess(const DrillHole &a, const DrillHole &b);

} // namespace Gerber
