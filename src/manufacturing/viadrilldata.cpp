/*
 * Sorts the VIAs of copper layers by what is wrong with their drill, and fills one common diameter
 * into those that have none. Collecting comes first: its invalid list stops a fill altogether, and
 * its missing list sets the upper limit for the diameter. Planning builds the changed VIA lists on
 * copies and leaves the layers alone; the assigning function then applies the planned state to the
 * project it is given.
 */
#include "viadrilldata.h"

#include "drilldocument.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Gerber {

namespace {

// The common drill stays this far below the smallest copper diameter it must fit into.
constexpr double kDrillBelowCopper = 1e-6;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// Negative drills count as missing, just like 0. NaN and infinity do not, as they are invalid data
// that the fill must not overwrite.
bool isMissing(const CADVia &via) {
    return std::isfinite(via.drill_diameter_mm) && via.drill_diameter_mm <= 0.0;
}

} // namespace

ViaDrillData collectViaDrillData(const CADProject &project) {
    return collectViaDrillData(project.layers());
}

ViaDrillData collectViaDrillData(const QList<ProjectImage> &layers) {
    ViaDrillData data;
    for (const ProjectImage &layer : layers) {
        if (!isCopperCadLayer(layer))
            continue;
        const double scale = layer.millimetersPerPixel();
        for (const CADVia &via : layer.vias()) {
            ViaDrillRecord record;
            record.layerId = layer.id();
            record.viaId = via.id;
            record.linkId = via.inter_layer_link_id;
            record.drillDiameter = via.drill_diameter_mm;
            record.copperDiameter = viaCopperDiameterMillimeters(via, scale);
            const double copper = record.copperDiameter;
            const double drill = record.drillDiameter;
            // The order of the tests gives a VIA at most one record. Copper comes first because a
            // drill cannot be judged against unusable copper; a VIA with neither copper nor drill
            // is therefore invalid, not missing. Copper of 0.6 mm with a drill of 0.6 mm is
            // invalid as well, since no ring would remain.
            if (!std::isfinite(copper) || copper <= 0.0) {
                record.problem = ViaDrillProblem::InvalidCopper;
                data.invalid.append(record);
            } else if (!std::isfinite(drill)) {
                record.problem = ViaDrillProblem::InvalidDrill;
                data.invalid.append(record);
            } else if (drill <= 0.0) {
                record.problem = ViaDrillProblem::MissingDrill;
                data.missing.append(record);
            } else if (copper <= drill) {
                record.problem = ViaDrillProblem::InvalidDrill;
                data.invalid.append(record);
            }
        }
    }
    return data;
}

double maximumFinishedDrill(const ViaDrillData &data) {
    if (data.missing.isEmpty())
        return 0.0;
    double smallest = std::numeric_limits<double>::infinity();
    for (const ViaDrillRecord &record : data.missing) {
        if (!std::isfinite(record.copperDiameter) || record.copperDiameter <= 0.0)
            return 0.0;
        smallest = std::min(smallest, record.copperDiameter);
    }
    // For copper of 0.6 and 0.5 mm this gives 0.499999 mm. Copper thinner than the margin gives 0
    // instead of a negative limit.
    return std::max(smallest - kDrillBelowCopper, 0.0);
}

std::optional<ViaStack::ThroughViaChange> planMissingFinishedDrill(const QList<ProjectImage> &layers,
                                                                   double drillMillimeters, QString *error,
                                                                   int *changedCount) {
    if (error)
        error->clear();
    if (changedCount)
        *changedCount = 0;
    if (!std::isfinite(drillMillimeters) || drillMillimeters <= 0.0) {
        fail(error, QStringLiteral("Finished drill diameter must be positive."));
        return std::nullopt;
    }
    const ViaDrillData data = collectViaDrillData(layers);
    // One invalid VIA refuses the whole fill. Past this point the VIAs that isMissing() picks
    // below are the same ones that data.missing lists, so the limit covers all that get changed.
    if (!data.invalid.isEmpty()) {
        fail(error, QStringLiteral("The project contains VIA geometry with invalid copper or drill dimensions."));
        return std::nullopt;
    }
    ViaStack::ThroughViaChange change;
    change.handled = true;
    if (data.missing.isEmpty())
        return change;
    const double largest = maximumFinishedDrill(data);
    // The limit itself is refused too, and the negated form also fails for a NaN.
    if (!(drillMillimeters < largest)) {
        fail(error, QStringLiteral("Finished drill diameter %1 mm is not smaller than every affected VIA copper "
                                   "diameter. Use a value below %2 mm.")
                        .arg(QString::number(drillMillimeters, 'f', 3), QString::number(largest, 'f', 3)));
        return std::nullopt;
    }
    for (const ProjectImage &layer : layers) {
        if (!isCopperCadLayer(layer))
            continue;
        QList<CADVia> vias = layer.vias();
        int changed = 0;
        for (CADVia &via : vias) {
            if (isMissing(via)) {
                via.drill_diameter_mm = drillMillimeters;
                ++changed;
            }
        }
        // Layers without a changed VIA stay out of the recorded change.
        if (changed > 0)
            change.recordLayerVias(layer, vias);
        if (changedCount)
            *changedCount += changed;
    }
    return change;
}

int assignMissingFinishedDrill(CADProject &project, double drillMillimeters, QString *error) {
    int count = 0;
    const std::optional<ViaStack::ThroughViaChange> change =
        planMissingFinishedDrill(project.layers(), drillMillimeters, error, &count);
    if (!change)
        return 0;
    // The plan holds VIA lists only, so the restore call gets a local copy of the links and the
    // project's own link list is not handed to it.
    QList<ViaLinking::Link> unchangedLinks = project.viaLinks();
    ViaStack::restoreUndoState(project.layers(), unchangedLinks, change->after);
    return count;
}

} // namespace Gerber
