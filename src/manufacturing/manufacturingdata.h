#pragma once

#include "cadproject.h"
#include "drilldocument.h"
#include "gerberdocument.h"
#include "gerbermapping.h"
#include "manufacturerrulechecks.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// The manufacturing data of one board: the project mapped into Gerber layer documents and one drill document in
// board millimetres, with the board size and origin every later step shares. The project is never changed: the
// mapping refills and maps a copy.
namespace Gerber {

struct ManufacturingData {
    Document document; // every Gerber layer, the derived mask, paste and legend layers included
    DrillDocument drill;
    MappingStatistics statistics;
    QStringList notes; // the builder's notes, then those of the derived layers
    qint32 viaHoleCount = 0;
    qint32 componentHoleCount = 0;
    qint32 nonPlatedHoleCount = 0;
    qint32 mergedViaMemberCount = 0;
    QStringList drillWarnings;
    QPointF imageOrigin; // minimum corner of the Board Outline in the synchronized, calibrated frame
    QSizeF boardSize;    // millimetres; invalid until mapped
};

// Maps the project (copied; the original is only read) with the source revision. Clears `error` and the three
// issue lists first. On failure nothing is returned and `error` holds exactly one message; the drill overlaps and
// the VIA and TRACE rule violations found on the way stay in their lists for the caller. With `connectionsCurrent`
// the project's connection list is the one its connectivity rebuild gives, and the nets are named from it without
// a rebuild of the copy (the same package).
std::optional<ManufacturingData> mapProjectToManufacturing(const CADProject &project, qint64 sourceRevision,
                                                           QString *error = nullptr,
                                                           DrillOverlapList *drillOverlaps = nullptr,
                                                           QList<ManufacturingRules::Issue> *viaIssues = nullptr,
                                                           QList<ManufacturingRules::Issue> *traceIssues = nullptr,
                                                           bool connectionsCurrent = false);

// The mapped data as mapProjectToManufacturing would give it with `sourceRevision`: the revision names the
// document, its layers and the drill document, and enters nothing else of the mapping.
void setSourceRevision(ManufacturingData &data, qint64 sourceRevision);

} // namespace Gerber

// One row of a manufacturing check that an operator may have to look at and open: a VIA against its MASTER, broken
// VIA link bookkeeping, an overlap of two drill holes, a rule violation.
struct ManufacturingCheckRecord {
    QString linkId;
    QString masterLayerId; // the MASTER's layer, or the other object's
    QString masterLayerName;
    QString masterObjectId;
    QString layerId; // the layer of the object to open
    QString layerName;
    QString objectId;            // VIA, pad or hole to select
    QString componentInstanceId; // a placed component to select instead of a VIA, when not empty
    qint32 kind = 0;
    QString message;
    bool moveToMaster = false;
    QPointF masterPixel; // MASTER centre in this layer's pixels
    QPointF objectPixel; // the object's centre in its layer's pixels; the view is centred here
    QPointF deltaMillimeters;
    double distanceMillimeters = 0.0;
    double millimetersPerPixel = 0.0;
    double copperDiameter = 0.0;
    double drillDiameter = 0.0;
    qint32 status = 0; // 0 exact, 1 to check, 2 error

    bool operator==(const ManufacturingCheckRecord &) const = default;
};
