/*
 * Assembles the report of a package as a tree of Qt JSON values and serialises it in one step at
 * the end. The builder records results rather than testing the package: geometry, warnings and
 * board size arrive ready, and the eight basic checks are entered as passed. Only the manufacturer
 * entries are worked out here, from the options alone. Two small helpers fix how times and board
 * sizes are written, and the builder uses both.
 */
#include "manufacturingreport.h"

#include "filedigest.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <functional>

namespace Gerber {

// A local QDateTime prints in ISO form without an offset, so the time is first given a fixed
// offset equal to its own: noon at three hours ahead of UTC ends in "T12:00:00.000+03:00".
QString packageTimeText(const QDateTime &time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonObject boardSizeObject(const QSizeF &millimetres) {
    // Half away from zero, as the coordinates are; a size that is no number stays as it is.
    const auto rounded = [](double value) { return std::isfinite(value) ? std::round(value * 1e6) / 1e6 : value; };
    return QJsonObject{{QStringLiteral("X"), rounded(millimetres.width())},
                       {QStringLiteral("Y"), rounded(millimetres.height())}};
}

QByteArray buildManufacturingReport(const Document &document, const QSizeF &boardSize, int copperLayerCount,
                                    const PackageFiles &files, const QJsonArray &geometry, const QStringList &warnings,
                                    const QDateTime &creationTime, const PackageOptions &options,
                                    const QStringList *fileDigests) {
    // The files are hashed side by side when their digests are not known yet.
    const std::function<QString(const PackageFile &)> digest = [](const PackageFile &file) {
        return fileDigestHex(file.bytes);
    };
    // Ready digests are used only when there is one per file. The loop below pairs them with the
    // files by index, so a list in another order would pass this test and still label the files
    // wrongly.
    const QStringList digests = fileDigests && fileDigests->size() == files.size()
                                    ? *fileDigests
                                    : QStringList(Workers::blockingMapped(files, digest));
    QJsonArray fileEntries;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const PackageFile &file = files.at(i);
        fileEntries.append(QJsonObject{{QStringLiteral("Path"), file.name},
                                       {QStringLiteral("SizeBytes"), double(file.bytes.size())},
                                       {QStringLiteral("SHA256"), digests.at(i)}});
    }

    const QString pass = QStringLiteral("PASS");
    QJsonObject checks;
    // Nothing here tests these conditions, so the caller must have established all of them before
    // asking for a report.
    for (const char *name : {"GerberManufacturingSet", "DrillDocument", "SharedProject", "SharedRevision",
                             "SharedBoardSize", "UniqueFileNames", "NonEmptyEncodedFiles", "JobFileReferences"})
        checks.insert(QLatin1String(name), pass);

    // Stays empty when the manufacturer rules were not asked for; the report then holds an empty
    // "ManufacturerRules" object and no manufacturer checks.
    QJsonObject rules;
    if (options.checkManufacturerRules) {
        const QString notConfigured = QStringLiteral("NOT_CONFIGURED");
        if (!options.manufacturerRules) {
            checks.insert(QStringLiteral("ManufacturerViaLimits"), notConfigured);
            checks.insert(QStringLiteral("ManufacturerTraceEdgeLimit"), notConfigured);
            rules.insert(QStringLiteral("Status"), notConfigured);
        } else {
            const ManufacturerRules &profile = *options.manufacturerRules;
            // A limit of 0 counts as not given. Via limits of 0.2, 0.1, 0.3 and 0 therefore give
            // PARTIAL, and so do four zeros: unlike the trace check, the via check does not fall
            // back to NOT_CONFIGURED once a profile exists.
            const bool viaIncomplete = profile.viaCopperToEdgeMm == 0.0 || profile.viaAnnularRingMm == 0.0 ||
                                       profile.viaFinishedDrillMinMm == 0.0 || profile.viaFinishedDrillMaxMm == 0.0;
            const bool traceSet = profile.traceCopperToEdgeMm > 0.0;
            checks.insert(QStringLiteral("ManufacturerViaLimits"), viaIncomplete ? QStringLiteral("PARTIAL") : pass);
            checks.insert(QStringLiteral("ManufacturerTraceEdgeLimit"), traceSet ? pass : notConfigured);
            rules = QJsonObject{{QStringLiteral("Status"),
                                 !viaIncomplete && traceSet ? QStringLiteral("CHECKED") : QStringLiteral("PARTIAL")},
                                {QStringLiteral("ProfileName"), profile.name},
                                {QStringLiteral("Source"), QStringLiteral("USER_SUPPLIED")},
                                {QStringLiteral("MinimumViaCopperToEdgeMillimeters"), profile.viaCopperToEdgeMm},
                                {QStringLiteral("MinimumViaAnnularRingMillimeters"), profile.viaAnnularRingMm},
                                {QStringLiteral("MinimumFinishedViaDrillMillimeters"), profile.viaFinishedDrillMinMm},
                                {QStringLiteral("MaximumFinishedViaDrillMillimeters"), profile.viaFinishedDrillMaxMm},
                                {QStringLiteral("MinimumTraceCopperToEdgeMillimeters"), profile.traceCopperToEdgeMm}};
        }
    }

    // Only warnings change the overall status; a PARTIAL rule check by itself leaves it at PASS.
    const QJsonObject report{
        {QStringLiteral("Status"), warnings.isEmpty() ? QStringLiteral("PASS") : QStringLiteral("PASS_WITH_WARNINGS")},
        {QStringLiteral("ProjectName"), document.projectName},
        {QStringLiteral("SourceRevision"), QString::number(document.sourceRevision)},
        {QStringLiteral("GeneratedAt"), packageTimeText(creationTime)},
        {QStringLiteral("BoardSizeMillimeters"), boardSizeObject(boardSize)},
        {QStringLiteral("CopperLayerCount"), copperLayerCount},
        {QStringLiteral("Geometry"), geometry},
        {QStringLiteral("Warnings"), QJsonArray::fromStringList(warnings)},
        {QStringLiteral("ManufacturerRules"), rules},
        {QStringLiteral("Checks"), checks},
        {QStringLiteral("Files"), fileEntries}};
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

} // namespace Gerber
