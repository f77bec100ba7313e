#pragma once

#include "cadproject.h"
#include "viastackundo.h"

#include <QList>
#include <QString>

#include <optional>

// Finished drills of the VIAs on the copper CAD layers: which VIAs lack one, which have impossible geometry, and
// the one common drill that the VIAs without a drill can all take.
namespace Gerber {

enum class ViaDrillProblem : qint32 {
    MissingDrill = 0,
    InvalidDrill = 1,
    InvalidCopper = 2,
};

struct ViaDrillRecord {
    ViaDrillProblem problem = ViaDrillProblem::MissingDrill;
    QString layerId;
    QString viaId;
    QString linkId; // as stored
    double drillDiameter = 0.0;
    double copperDiameter = 0.0; // the stored copper diameter, else twice the radius at the layer's scale
};

struct ViaDrillData {
    QList<ViaDrillRecord> missing;
    QList<ViaDrillRecord> invalid;
};

// The VIAs of the copper CAD layers in project and list order that lack a drill or have impossible geometry.
ViaDrillData collectViaDrillData(const CADProject &project);
ViaDrillData collectViaDrillData(const QList<ProjectImage> &layers);

// The largest finished drill every VIA in `missing` can take (its smallest copper diameter less 1e-6 mm, not
// below 0); 0 without missing drills or when one of them has no usable copper diameter.
double maximumFinishedDrill(const ViaDrillData &data);

// The VIA lists of the layers that the fill changes, before and after, in project order: every VIA whose drill is
// finite and not above 0 gets the diameter. None with the reason in `error` (cleared first) when the diameter is
// not positive, a VIA has impossible geometry, or the diameter is not below maximumFinishedDrill; an empty change
// when no VIA lacks a drill.
// `changedCount` (when given) receives the number of VIAs the fill changes.
std::optional<ViaStack::ThroughViaChange> planMissingFinishedDrill(const QList<ProjectImage> &layers,
                                                                   double drillMillimeters, QString *error = nullptr,
                                                                   int *changedCount = nullptr);

// The fill written straight into the layers; the number of VIAs changed (0 on failure or when none lacked a
// drill). For a copy of a project: the open project is filled through fillMissingViaDrills (src/editing), which
// records the change as one undo step.
int assignMissingFinishedDrill(CADProject &project, double drillMillimeters, QString *error = nullptr);

} // namespace Gerber
