#pragma once

#include "cadproject.h"
#include "gerbermapping.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// Every hole of the board, collected once in board millimetres (Y up): the plated holes of the VIAs on the
// copper CAD layers (one hole per VIA link), the NPTH holes of the Board Outline layer and the holes of the
// footprint pads of placed components. The Excellon writer, the drill checks and the clean view read it.
namespace Gerber {

enum class DrillKind : qint32 {
    Via = 0,
    Component = 1,
    Mechanical = 2,
};

enum class DrillPlating : qint32 {
    Plated = 0,
    NonPlated = 1,
};

struct DrillHole {
    QString id; // stable; unique within the document
    QPointF center;
    double diameter = 0.0; // finished, millimetres
    DrillPlating plating = DrillPlating::Plated;
    DrillKind kind = DrillKind::Via;
    qint32 firstCopperLayer = 1; // 1 = top copper
    qint32 lastCopperLayer = 2;
    QString sourceLayerId;  // a merged VIA: the layer of the first VIA met
    QString sourceObjectId; // VIA id, mechanical hole id, or the component pad id

    bool operator==(const DrillHole &) const = default;
};

struct DrillDocument {
    QString projectName;
    qint64 sourceRevision = 0; // the revision of the Gerber document of the same set
    qint32 copperLayerCount = 0;
    QSizeF boardSize;
    QList<DrillHole> holes; // VIA holes, then Board Outline holes, then footprint pad holes

    bool operator==(const DrillDocument &) const = default;
};

struct DrillBuildResult {
    DrillDocument document;
    qint32 viaHoleCount = 0;
    qint32 componentHoleCount = 0;   // pad holes, plated or not
    qint32 nonPlatedHoleCount = 0;   // Board Outline holes and non-plated pad holes
    qint32 mergedViaMemberCount = 0; // VIAs merged into a hole another VIA made
    QStringList warnings;
};

struct DrillOverlap {
    DrillHole first;
    DrillHole second;
    double centerDistance = 0.0;
    double overlap = 0.0; // half the sum of the diameters minus the centre distance
};

struct DrillOverlapList {
    QList<DrillOverlap> overlaps;
    bool truncated = false; // the search stopped at its limit
};

// Layer kind "CAD" exactly and manufacturing type "COPPER" after trimming and upper-casing.
bool isCopperCadLayer(const ProjectImage &layer);

// "ViaDrill", "ComponentDrill", "MechanicalDrill"; empty for any other value.
QString drillKindAperFunction(DrillKind kind);

// 2 + the largest index of the INNER copper CAD layers (an index below 1 counting as 1); 0 when the project has
// no TOP or no BOTTOM copper CAD layer.
int classifyCopperLayers(const CADProject &project);

// Width and height each differ by at most 1e-6 mm.
bool sameBoardSize(const QSizeF &a, const QSizeF &b);

// All or nothing: the document, or none with the first problem in `error`. `overlaps` (when given) receives up
// to 1000 overlapping hole pairs even when the build then fails on them. Both outputs are cleared first. VIA
// holes come in the order their groups are first met (copper layers in project order, VIAs in list order), so
// every run gives the same document.
std::optional<DrillBuildResult> buildDrillDocument(const CADProject &project, const CoordinateContext &context,
                                                   QString *error = nullptr, DrillOverlapList *overlaps = nullptr);

} // namespace Gerber
