/*
 * Replaces the internal corners of a trace polyline by chamfers or flattened arcs, or puts the
 * sharp polyline back. editTraceCorners fills a copy of the trace and starts from the sharp points
 * kept by an earlier edit, if there are any, so repeated edits do not pile up on flattened arcs.
 * It walks the corners in order, checks the legs and angle of each one it edits and appends
 * whole-pixel points. The first corner that fails ends the call with an error, the copied trace
 * still equal to the input.
 */
#include "tracecorners.h"

#include "boardlimits.h"
#include "tracerouting.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kLegMinimumPixels = 1.0;
constexpr double kStraightCross = 1e-6;
constexpr double kStraightCosine = -0.999999;
constexpr double kSmallestAngle = 0.001;
constexpr double kLargestAngle = 3.1405926535897932; // pi - 0.001
// Two neighbouring corners share a leg and each may use up to 0.45 of it, so at least a tenth of
// the leg stays between their cuts.
constexpr double kSetbackShare = 0.45;
constexpr double kArcStep = 0.1308996938995747; // 7.5 degrees
constexpr double kArcStepSlack = 1e-9;
constexpr int kMinimumArcSegments = 2;
constexpr int kMaximumArcSegments = 64;

QList<QPointF> floatingPoints(const QList<QPoint> &points) {
    QList<QPointF> result;
    result.reserve(points.size());
    for (const QPoint &p : points)
        result.append(QPointF(p));
    return result;
}

// The new precise points; the ends keep the input's exact values when its precise points were complete.
QList<QPointF> preciseFor(const QList<QPoint> &points, const CADTrace &input) {
    QList<QPointF> precise = floatingPoints(points);
    // Exact ends can be taken over only when the precise list matches the points one to one.
    // Points between the ends get their whole-pixel values.
    const bool complete = !input.points.isEmpty() && input.precise_points.size() == input.points.size();
    if (complete && !precise.isEmpty()) {
        precise.first() = input.precise_points.first();
        precise.last() = input.precise_points.last();
    }
    return precise;
}

double dot(const QPointF &a, const QPointF &b) {
    return a.x() * b.x() + a.y() * b.y();
}

QString millimetres(double value) {
    return QString::number(value, 'f', 3);
}

} // namespace

int parseCornerStyle(const QString &text) {
    if (text.compare(QLatin1String("CHAMFER"), Qt::CaseInsensitive) == 0)
        return TraceCornerChamfer;
    if (text.compare(QLatin1String("ROUNDED"), Qt::CaseInsensitive) == 0)
        return TraceCornerRounded;
    return TraceCornerSharp;
}

double autoCornerRadius(const CADTrace &trace, double factor) {
    if (!std::isfinite(trace.width_mm) || !(trace.width_mm > 0.0) || !std::isfinite(factor) || !(factor > 0.0))
        return 0.0;
    return trace.width_mm * factor;
}

TraceCornerResult editTraceCorners(const CADTrace &trace, double millimetersPerPixel,
                                   const TraceCornerOptions &options) {
    TraceCornerResult result{false, trace, QString()};
    // With one corner selected, the others are also taken from the sharp polyline, so a corner
    // rounded by an earlier call comes out sharp again.
    const QList<QPoint> sharp = trace.corner_control_points.isEmpty() ? trace.points : trace.corner_control_points;
    const qsizetype n = sharp.size();
    if (n <= 2) {
        result.error = QStringLiteral("Trace requires at least one internal corner.");
        return result;
    }
    // Internal corners run from 1 to n - 2. Index 0 passes here, but for a chamfer or arc it
    // matches no corner in the loop and ends in the "no editable corner" error.
    if (options.cornerIndex >= n - 1) {
        result.error = QStringLiteral("The selected Trace corner is invalid.");
        return result;
    }

    // Restoring needs no scale, so it comes before the calibration check. It brings back the whole
    // sharp polyline, whatever corner is selected.
    if (options.style != TraceCornerChamfer && options.style != TraceCornerRounded) {
        result.trace.points = sharp;
        result.trace.precise_points = preciseFor(sharp, trace);
        result.trace.corner_control_points.clear();
        result.trace.corner_style = QStringLiteral("SHARP");
        result.trace.corner_radius_mm = 0.0;
        result.trace.corner_target_index = -1;
        result.ok = true;
        return result;
    }

    const bool rounded = options.style == TraceCornerRounded;
    if (!std::isfinite(millimetersPerPixel) || !(millimetersPerPixel > 0.0)) {
        result.error = QStringLiteral("Calibrate the CAD layer before editing corners.");
        return result;
    }
    const bool automatic = rounded && options.automaticRadius;
    const double size = automatic ? autoCornerRadius(trace, options.radiusFactor) : options.sizeMillimeters;
    if (!std::isfinite(size) || !(size > 0.0)) {
        result.error = automatic ? QStringLiteral("Trace width must be greater than zero for automatic rounding.")
                                 : QStringLiteral("Corner size must be greater than zero.");
        return result;
    }
    const double s = size / millimetersPerPixel;

    QList<QPoint> edited;
    edited.reserve(5 * n);
    appendRoundedPoint(edited, QPointF(sharp.first()));
    bool anyEdited = false;
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const QPointF corner(sharp.at(i));
        if (options.cornerIndex >= 0 && options.cornerIndex != i) {
            appendRoundedPoint(edited, corner);
            continue;
        }
        const QPointF previous(sharp.at(i - 1));
        const QPointF next(sharp.at(i + 1));
        const double u = QLineF(corner, previous).length();
        const double v = QLineF(corner, next).length();
        if (u <= kLegMinimumPixels || v <= kLegMinimumPixels) {
            result.error = QStringLiteral("Corner %1 has a segment that is too short.").arg(i);
            return result;
        }
        const QPointF a = (previous - corner) / u;
        const QPointF b = (next - corner) / v;
        double c = dot(a, b);
        // Rounding can carry the dot product of two unit vectors slightly past 1 or -1, where acos
        // would give NaN.
        c = std::isnan(c) ? -1.0 : std::clamp(c, -1.0, 1.0);
        const double cross = a.x() * b.y() - a.y() * b.x();
        // Both vectors point away from the corner, so a straight run has a cosine near -1. A trace
        // folding back on itself also has a cross product near 0, but its cosine is near 1, and
        // the angle check below refuses it.
        if (std::abs(cross) <= kStraightCross && c < kStraightCosine) {
            appendRoundedPoint(edited, corner); // the trace runs straight through: nothing to edit
            continue;
        }
        const double theta = std::acos(c);
        if (theta <= kSmallestAngle || theta >= kLargestAngle) {
            result.error = QStringLiteral("Corner %1 cannot be rounded safely.").arg(i);
            return result;
        }
        const double halfTangent = std::tan(theta / 2.0);
        // An arc of radius s touches the legs at s / tan(theta / 2) from the corner: s itself at
        // 90 degrees, about 1.73 s at 60. A chamfer uses s directly as the distance along each
        // leg.
        const double setback = rounded ? s / halfTangent : s;
        const double limit = kSetbackShare * std::min(u, v);
        if (setback > limit) {
            // The limit is turned back into the unit of the requested size. Legs of 10 and 20
            // pixels give a limit of 4.5 pixels, which at 90 degrees and 0.1 mm per pixel is a
            // maximum of 0.45 mm.
            const double maximum = (rounded ? limit * halfTangent : limit) * millimetersPerPixel;
            result.error = QStringLiteral("Corner %1 is too short for %2 mm. Maximum: %3 mm.")
                               .arg(i)
                               .arg(millimetres(size), millimetres(maximum));
            return result;
        }
        const QPointF t1 = corner + setback * a;
        const QPointF t2 = corner + setback * b;
        appendRoundedPoint(edited, t1);
        if (rounded) {
            const QPointF bisector = a + b;
            const double m = std::hypot(bisector.x(), bisector.y());
            if (m <= 1e-6) {
                result.error = QStringLiteral("Corner %1 has no stable arc center.").arg(i);
                return result;
            }
            // The centre lies on the bisector at s / sin(theta / 2) from the corner, and dividing
            // by m makes the bisector a unit vector. At 90 degrees with s = 10 it is about 14.14
            // pixels away, with both tangent points 10 pixels along the legs.
            const QPointF centre = corner + (s / std::sin(theta / 2.0)) * bisector / m;
            const double alpha1 = std::atan2(t1.y() - centre.y(), t1.x() - centre.x());
            const double alpha2 = std::atan2(t2.y() - centre.y(), t2.x() - centre.x());
            double sweep = alpha2 - alpha1;
            // Brings the sweep to the short way round, as atan2 jumps at 180 degrees: from 170 to
            // -100 degrees the difference is -270, which becomes 90.
            while (sweep > std::numbers::pi)
                sweep -= 2.0 * std::numbers::pi;
            while (sweep < -std::numbers::pi)
                sweep += 2.0 * std::numbers::pi;
            // A quarter turn is 12 steps even when rounding makes the sweep a hair longer.
            const int segments = std::clamp(int(std::ceil(std::abs(sweep) / kArcStep - kArcStepSlack)),
                                            kMinimumArcSegments, kMaximumArcSegments);
            // Only the points between the tangent points are added here; t1 is already in the list
            // and t2 follows for both styles.
            for (int j = 1; j < segments; ++j) {
                const double alpha = alpha1 + sweep * j / segments;
                appendRoundedPoint(edited, centre + s * QPointF(std::cos(alpha), std::sin(alpha)));
            }
        }
        appendRoundedPoint(edited, t2);
        anyEdited = true;
    }
    appendRoundedPoint(edited, QPointF(sharp.last()));
    // Reached without an edit when the corners selected all run straight or the index matches
    // none.
    if (!anyEdited || edited.size() < 2) {
        result.error = QStringLiteral("The selected Trace contains no editable corner.");
        return result;
    }
    // A project keeps no trace of more points: it could not be saved.
    if (edited.size() > kMaximumTracePoints) {
        result.error = QStringLiteral("Rounded, the Trace would have %1 points, more than the %2 a trace may have.")
                           .arg(edited.size())
                           .arg(kMaximumTracePoints);
        return result;
    }

    // Keeping the sharp polyline lets the next call edit or restore it.
    result.trace.corner_control_points = sharp;
    result.trace.points = edited;
    result.trace.precise_points = preciseFor(edited, trace);
    result.trace.corner_style = rounded ? QStringLiteral("ROUNDED") : QStringLiteral("CHAMFER");
    result.trace.corner_radius_mm = size;
    result.trace.corner_target_index = options.cornerIndex;
    result.ok = true;
    return result;
}
