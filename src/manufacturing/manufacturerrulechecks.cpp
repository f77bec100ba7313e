/*
 * Checks the vias and finished traces of a project's copper CAD layers against the limits of its
 * manufacturer profile, in millimetres on the board. Both checks clear their outputs, return true
 * when no profile is set, and then walk the same layers through one shared visitor. Each object's
 * image pixels are mapped to board coordinates and tested against the material built from the
 * outline contours. Failures collect in one recorder per check, which also decides whether the
 * walk goes on: with an issue list it covers everything, without one it ends early.
 */
#include "manufacturerrulechecks.h"

#include "boardoutlinematerial.h"
#include "manufacturerrules.h"

#include <QPolygonF>

#include <cmath>

namespace ManufacturingRules {

namespace {

// Every comparison against a limit allows this much, so a value printed as the limit passes.
constexpr double kLimitTolerance = 1e-7;

// Used for messages only; the comparisons work on the unrounded values. A drill of 0.29996 against
// a minimum of 0.3 therefore fails, yet both print as 0.3000.
QString number4(double value) {
    return QString::number(value, 'f', 4);
}

// One run of a check: the first violation goes into the error text, every violation into the list.
class Violations {
public:
    Violations(const QString &objectKind, const QString &profileName, QString *error, QList<Issue> *issues)
        : m_objectKind(objectKind), m_profileName(profileName), m_error(error), m_issues(issues) {}

    // The error text is written only while nothing has failed yet, so the order in which a check
    // calls this decides which reason the caller reads there.
    void record(const QString &layerId, const QString &objectId, const QString &reason) {
        if (!m_failed && m_error)
            *m_error = QStringLiteral("Manufacturer profile '") + m_profileName + QStringLiteral("': ") + m_objectKind +
                       QStringLiteral(" '") + objectId + QStringLiteral("' on layer '") + layerId +
                       QStringLiteral("': ") + reason;
        // Set after the test above and even when both outputs are null, because the result of the
        // check comes from this flag alone.
        m_failed = true;
        if (m_issues)
            m_issues->append(Issue{layerId, objectId, reason});
    }

    bool failed() const { return m_failed; }
    // Without a list the check ends at the first object with a violation.
    bool stopNow() const { return m_failed && !m_issues; }

private:
    QString m_objectKind;
    QString m_profileName;
    // Both pointers belong to the caller and may be null independently; a null list also switches
    // on the early stop.
    QString *m_error;
    QList<Issue> *m_issues;
    bool m_failed = false;
};

// The copper CAD layers that have a coordinate system, each with it, in project order.
template <typename Visit>
void forEachCheckedLayer(const CADProject &project, const CoordinateSystems *systems, Visit &&visit) {
    // Without coordinate systems nothing is visited, so no violation is recorded.
    if (!systems)
        return;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER"))
            continue;
        const auto system = systems->constFind(layer.id());
        if (system == systems->cend())
            continue;
        // A visitor returning false ends the whole walk, not just its layer.
        if (!visit(layer, *system))
            return;
    }
}

void clear(QString *error, QList<Issue> *issues) {
    if (error)
        error->clear();
    if (issues)
        issues->clear();
}

} // namespace

bool checkVias(const CADProject &project, const CoordinateSystems *coordinateSystems,
               const Gerber::BoardOutlineContours &contours, QString *error, QList<Issue> *issues) {
    clear(error, issues);
    if (!project.manufacturerRules())
        return true;
    const ManufacturerRules &rules = *project.manufacturerRules();
    // This failure leaves the issue list empty, so a false result does not imply that there are
    // entries in it.
    if (!validateProfile(rules, error))
        return false;

    const Gerber::BoardOutlineMaterial material(contours.value_or(QList<Gerber::OutlineContour>()));
    Violations violations(QStringLiteral("VIA"), rules.name, error, issues);
    // The visitor's return value only steers the walk; the outcome is read from the recorder
    // afterwards.
    forEachCheckedLayer(
        project, coordinateSystems, [&](const ProjectImage &layer, const BoardCoordinateSystem &system) {
            const QString layerId = layer.id();
            for (const CADVia &via : layer.vias()) {
                const double drill = via.drill_diameter_mm;
                const double copper = viaCopperDiameterMillimeters(via, layer.millimetersPerPixel());
                // Copper must be strictly wider than the drill, otherwise the ring below would be
                // zero or negative. Such a via gets this one issue and skips the remaining tests,
                // which need sound diameters.
                if (!std::isfinite(drill) || drill <= 0.0 || !std::isfinite(copper) || copper <= drill) {
                    violations.record(layerId, via.id, QStringLiteral("invalid finished drill or copper diameter."));
                    if (violations.stopNow())
                        return false;
                    continue;
                }
                // A limit of zero or less is switched off. With a minimum of 0.3, a drill of
                // 0.29999995 passes thanks to the tolerance. The tests from here on are
                // independent, so one via can add several issues.
                if (rules.viaFinishedDrillMinMm > 0.0 && rules.viaFinishedDrillMinMm > drill + kLimitTolerance)
                    violations.record(layerId, via.id,
                                      QStringLiteral("finished drill %1 mm is below minimum %2 mm.")
                                          .arg(number4(drill), number4(rules.viaFinishedDrillMinMm)));
                if (rules.viaFinishedDrillMaxMm > 0.0 && rules.viaFinishedDrillMaxMm + kLimitTolerance < drill)
                    violations.record(layerId, via.id,
                                      QStringLiteral("finished drill %1 mm exceeds maximum %2 mm.")
                                          .arg(number4(drill), number4(rules.viaFinishedDrillMaxMm)));
                // Width of copper on one side of the hole: copper 0.6 and drill 0.3 give a ring of
                // 0.15.
                const double ring = (copper - drill) / 2.0;
                if (rules.viaAnnularRingMm > 0.0 && rules.viaAnnularRingMm > ring + kLimitTolerance)
                    violations.record(layerId, via.id,
                                      QStringLiteral("annular ring %1 mm is below minimum %2 mm.")
                                          .arg(number4(ring), number4(rules.viaAnnularRingMm)));
                // The precise center wins when present; the plain one is the fallback.
                const QPointF pixel = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
                const std::optional<QPointF> center = system.toBoard(pixel);
                // The distance asked for is measured from the via center: copper 0.6 with an edge
                // limit of 0.2 needs 0.3 + 0.2 = 0.5. With an edge limit of zero the test still
                // runs, with the copper radius alone.
                QString inside;
                if (!center)
                    violations.record(layerId, via.id,
                                      QStringLiteral("cannot transform VIA center to board coordinates."));
                else if (!material.checkViaInside(*center, copper / 2.0 + rules.viaCopperToEdgeMm, &inside))
                    violations.record(layerId, via.id,
                                      QStringLiteral("copper-to-edge minimum %1 mm is not met. %2")
                                          .arg(number4(rules.viaCopperToEdgeMm), inside));
                if (violations.stopNow())
                    return false;
            }
            return true;
        });
    return !violations.failed();
}

bool checkTraces(const CADProject &project, const CoordinateSystems *coordinateSystems,
                 const Gerber::BoardOutlineContours &contours, QString *error, QList<Issue> *issues) {
    clear(error, issues);
    // Unlike the via check, a limit that is not above zero skips the whole check, including the
    // width and centerline test.
    if (!project.manufacturerRules() || !(project.manufacturerRules()->traceCopperToEdgeMm > 0.0))
        return true;
    const ManufacturerRules &rules = *project.manufacturerRules();
    const Gerber::BoardOutlineMaterial material(contours.value_or(QList<Gerber::OutlineContour>()));
    Violations violations(QStringLiteral("TRACE"), rules.name, error, issues);
    forEachCheckedLayer(
        project, coordinateSystems, [&](const ProjectImage &layer, const BoardCoordinateSystem &system) {
            const QString layerId = layer.id();
            for (const CADTrace &trace : layer.traces()) {
                // Tested first, so a trace still being drawn is never reported, whatever its width
                // or points.
                if (trace.unfinished)
                    continue;
                const double width = trace.width_mm;
                if (!std::isfinite(width) || width <= 0.0 || trace.points.size() < 2) {
                    violations.record(layerId, trace.id, QStringLiteral("invalid accepted TRACE width or centerline."));
                    if (violations.stopNow())
                        return false;
                    continue;
                }
                QPolygonF centerline;
                bool mapped = true;
                // One point that cannot be mapped rejects the whole trace; a partial centerline is
                // never tested.
                for (const QPointF &pixel : tracePolygon(trace)) {
                    const std::optional<QPointF> point = system.toBoard(pixel);
                    if (!point) {
                        mapped = false;
                        break;
                    }
                    centerline.append(*point);
                }
                // The size is tested again because the centerline comes from tracePolygon, not
                // directly from the points counted above. The distance is half the width plus the
                // limit: width 0.2 and limit 0.25 give 0.35 from the centerline.
                QString inside;
                if (!mapped || centerline.size() < 2)
                    violations.record(layerId, trace.id,
                                      QStringLiteral("cannot transform TRACE to board coordinates."));
                else if (!material.checkTraceInside(centerline, width / 2.0 + rules.traceCopperToEdgeMm, &inside))
                    violations.record(layerId, trace.id, inside);
                if (violations.stopNow())
                    return false;
            }
            return true;
        });
    return !violations.failed();
}

} // namespace ManufacturingRules
