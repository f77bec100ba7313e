#pragma once

#include "cadproject.h"
#include "drilldocument.h"
#include "manufacturingdata.h"

#include <QList>
#include <QString>
#include <QStringList>

// Before Gerber output every physical VIA drawn on several synchronized CAD layers must sit on one spot: each VIA of
// a link is measured against the link's MASTER VIA in millimetres (exact up to 0.025 mm, to be checked up to
// 0.050 mm, wrong above), and broken link bookkeeping is listed beside it. Overlapping drill holes become rows of the
// same kind. The project is only read.
namespace Gerber {

// What a row reports (ManufacturingCheckRecord::kind).
enum ViaCheckKind : qint32 {
    ViaCenterAgainstMaster = 0,
    ViaStoredMasterMissing = 1,
    ViaLinkOnOneLayer = 2,
    ViaSeveralOnOneLayer = 3,
    ViaDrillDiffersFromMaster = 4,
    ViaDrillOverlap = 5,
};

struct ViaPreflightResult {
    qint32 linkCount = 0; // distinct physical VIA links seen on the layers
    QList<ManufacturingCheckRecord> records;
    QStringList internalErrors; // links that could not be evaluated
};

ViaPreflightResult runViaManufacturingPreflight(const CADProject &project);

// Two rows per overlap, one from each hole; all errors.
ViaPreflightResult describeDrillOverlaps(const CADProject &project, const DrillOverlapList &overlaps);

// The review dialog is shown only then: an internal error, or a row to check or in error.
bool preflightNeedsReview(const ViaPreflightResult &result);
// Gerber output may go on: no internal error and no row in error.
bool preflightAllowsContinue(const ViaPreflightResult &result);

int countExactRecords(const QList<ManufacturingCheckRecord> &records);
int countRecordsToCheck(const QList<ManufacturingCheckRecord> &records);
int countErrorRecords(const QList<ManufacturingCheckRecord> &records);

// First layer with exactly this id, first VIA of the layer with exactly this id; null when absent.
const ProjectImage *findLayerById(const CADProject &project, const QString &id);
const CADVia *findViaById(const ProjectImage &layer, const QString &id);
// The layer's name when it is not blank, else its id.
QString layerDisplayName(const ProjectImage &layer);

// An error row about one VIA of a link: its layer, id, centre, scale, copper and drill.
ManufacturingCheckRecord makeViaCheckRecord(const ProjectImage &layer, const CADVia &via, const QString &linkId,
                                            qint32 kind, const QString &message);

} // namespace Gerber
