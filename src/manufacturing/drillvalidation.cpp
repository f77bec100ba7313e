/*
 * Checks a drill document and searches it for overlapping holes. validateDrillDocument tests the
 * layer count and board size, then each hole, and last asks findOverlappingDrillHoles for a single
 * pair, since one is enough to fail. The search sorts the holes by left edge and compares each one
 * only with those that start before its right edge. It skips holes with unusable numbers, so it
 * can also run on a document that has not been validated.
 */
#include "drillvalidation.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Gerber {

namespace {

// Millimetres allowed beyond each edge: on a 100 mm board x may run from -0.0000005 to
// 100.0000005.
constexpr double kBoardEdgeTolerance = 5e-7;
// Millimetres; this limit and the next are both inclusive.
constexpr double kSmallestDiameter = 0.001;
constexpr double kLargestDiameter = 1000.0;
// Holes that overlap by no more than this only touch.
constexpr double kOverlapTolerance = 1e-6;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// `extent` is taken as it is, so the caller has to check the board size first.
bool withinBoard(double coordinate, double extent) {
    return std::isfinite(coordinate) && coordinate >= -kBoardEdgeTolerance &&
           coordinate <= extent + kBoardEdgeTolerance;
}

QString millimeters6(double value) {
    return QString::number(value, 'f', 6);
}

// The X range covered by one hole. The pointer leads into the document's list, which must not
// change during the sweep.
struct Interval {
    const DrillHole *hole;
    double left;
    double right;
};

} // namespace

bool validateDrillDocument(const DrillDocument &document, QString *error) {
    if (error)
        error->clear();
    if (document.copperLayerCount <= 1)
        return fail(error, QStringLiteral("Drill generation requires at least two copper layers."));
    const double width = document.boardSize.width();
    const double height = document.boardSize.height();
    // Has to precede the loop, which measures every centre against these two extents.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0.0 || height <= 0.0)
        return fail(error, QStringLiteral("Drill document has an invalid board size."));

    QSet<QString> seen;
    seen.reserve(document.holes.size());
    for (const DrillHole &hole : document.holes) {
        if (hole.id.trimmed().isEmpty())
            return fail(error, QStringLiteral("A drill hole has an empty ID."));
        // Ids are compared exactly, with case and surrounding spaces; trimming serves only the
        // blank test above.
        if (seen.contains(hole.id))
            return fail(error, QStringLiteral("Duplicate drill hole ID: ") + hole.id);
        seen.insert(hole.id);
        if (!withinBoard(hole.center.x(), width) || !withinBoard(hole.center.y(), height))
            return fail(error, QStringLiteral("Drill hole '") + hole.id + QStringLiteral("' lies outside the board."));
        if (!std::isfinite(hole.diameter) || hole.diameter < kSmallestDiameter || hole.diameter > kLargestDiameter)
            return fail(error, QStringLiteral("Drill hole '") + hole.id +
                                   QStringLiteral("' has an invalid finished diameter."));
        // A span needs two different layers inside the stack: with four layers 1 to 4 and 2 to 3
        // pass, while 2 to 2 and 3 to 5 fail.
        if (hole.firstCopperLayer <= 0 || hole.lastCopperLayer > document.copperLayerCount ||
            hole.firstCopperLayer >= hole.lastCopperLayer)
            return fail(error, QStringLiteral("Drill hole '") + hole.id +
                                   QStringLiteral("' has an invalid copper-layer span."));
        if (hole.kind == DrillKind::Via && hole.plating != DrillPlating::Plated)
            return fail(error, QStringLiteral("Via drill '") + hole.id + QStringLiteral("' must be plated."));
    }

    const DrillOverlapList overlaps = findOverlappingDrillHoles(document, 1);
    if (!overlaps.overlaps.isEmpty()) {
        const DrillOverlap &o = overlaps.overlaps.first();
        return fail(error, QStringLiteral("Overlapping drill holes '%1' and '%2': center distance %3 mm, diameters "
                                          "%4 / %5 mm. Correct the source objects.")
                               .arg(o.first.id, o.second.id, millimeters6(o.centerDistance),
                                    millimeters6(o.first.diameter), millimeters6(o.second.diameter)));
    }
    return true;
}

// The pairs hold copies of the holes, so the result stays usable after the document is gone.
DrillOverlapList findOverlappingDrillHoles(const DrillDocument &document, int limit) {
    const qsizetype cap = std::max(limit, 1);
    std::vector<Interval> intervals;
    intervals.reserve(document.holes.size());
    for (const DrillHole &hole : document.holes) {
        const double x = hole.center.x();
        const double d = hole.diameter;
        if (!std::isfinite(x) || !std::isfinite(hole.center.y()) || !std::isfinite(d) || d <= 0.0)
            continue;
        intervals.push_back(Interval{&hole, x - d / 2.0, x + d / 2.0});
    }
    // Stable, so holes with equal left edges keep their document order and the pairs come out in
    // the same order each time.
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const Interval &a, const Interval &b) { return a.left < b.left; });

    DrillOverlapList result;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const DrillHole &a = *intervals[i].hole;
        for (std::size_t j = i + 1; j < intervals.size(); ++j) {
            // Every later interval starts further right, so none of them can reach this hole.
            if (!(intervals[i].right > intervals[j].left))
                break;
            const DrillHole &b = *intervals[j].hole;
            // Spans without a common layer cannot collide: 1 to 2 and 3 to 4 are skipped, while 1
            // to 2 and 2 to 4 meet on layer 2.
            if (a.lastCopperLayer < b.firstCopperLayer || b.lastCopperLayer < a.firstCopperLayer)
                continue;
            const double r = (a.diameter + b.diameter) / 2.0;
            const double dy = b.center.y() - a.center.y();
            // Centres at least `r` apart in Y alone cannot overlap, which saves the square root
            // for many pairs.
            if (!(std::abs(dy) < r))
                continue;
            const double distance = std::hypot(b.center.x() - a.center.x(), dy);
            // With diameters 1.0 and 0.6, `r` is 0.8: a centre distance of 0.7 overlaps by 0.1 and
            // is reported, while 0.8 only touches.
            if (!(r - distance > kOverlapTolerance))
                continue;
            result.overlaps.append(DrillOverlap{a, b, distance, r - distance});
            // Reaching the cap sets the flag even if no further pair would have followed.
            if (result.overlaps.size() >= cap) {
                result.truncated = true;
                return result;
            }
        }
    }
    return result;
}

} // namespace Gerber
