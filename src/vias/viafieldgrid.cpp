/*
 * Turns the drawn regions of a VIA field into candidate centres, working in two frames: the turned
 * grid, where cells are counted by row and column, and the active layer's millimetres, where a
 * disc is tested against a region. generateGrid checks the parameters, then maps each region into
 * the grid frame to find its cell range and maps every cell back to test it. Cells are remembered
 * by key across regions, so overlapping regions give one candidate per grid point. A refusal at
 * any step returns an error and no candidates.
 */
#include "viafieldgrid.h"

#include "flatoutline.h"
#include "vialinks.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ViaField {

namespace {

// Range bounds past this could overflow the integer row and column numbers.
constexpr double kMaximumRangeBound = 1e8;
constexpr double kMaximumCoordinate = 1e6;

GridResult refused(const QString &text) {
    GridResult result;
    result.error = text;
    return result;
}

bool allFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

// Looks at every path element, so the control points of curves must be within the limit too.
bool hasUsableCoordinates(const QPainterPath &path) {
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (!std::isfinite(element.x) || !std::isfinite(element.y) || std::abs(element.x) > kMaximumCoordinate ||
            std::abs(element.y) > kMaximumCoordinate)
            return false;
    }
    return true;
}

} // namespace

// Starts from the drill, so a stack whose copper diameters are all smaller still answers the hole
// size. With a drill of 0.3 and contacts of 0.6 and 0.5 the result is 0.6.
double maxCopperDiameter(const Parameters &parameters) {
    double largest = parameters.drill;
    for (const ThroughViaStackLayer &entry : parameters.stack.layers)
        largest = std::max(largest, entry.copper_diameter_mm);
    return largest;
}

// QTransform multiplies row vectors, so the sines stand as s, -s: x = c*u - s*v + originX and y =
// s*u + c*v + originY. At 90 degrees with origin (10, 5), grid point (1, 0) lands on (10, 6).
QTransform gridTransform(const Parameters &parameters) {
    const double angle = parameters.angleDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return QTransform(c, s, -s, c, parameters.originX, parameters.originY);
}

GridResult generateGrid(const Parameters &parameters) {
    QString stackError;
    if (!validateViaStack(parameters.stack, parameters.drill, &stackError))
        return refused(stackError);
    // The finite check has to stay beside the range checks: a NaN makes every "less than"
    // comparison false and would pass them.
    if (!allFinite({parameters.originX, parameters.originY, parameters.pitchX, parameters.pitchY,
                    parameters.angleDegrees, parameters.margin, parameters.holeGap, parameters.copperClearance}) ||
        parameters.pitchX < 0.01 || parameters.pitchY < 0.01 || parameters.margin < 0.0 || parameters.holeGap < 0.0 ||
        parameters.copperClearance < 0.0 || parameters.regions.isEmpty() || parameters.regions.size() > kMaximumRegions)
        return refused(QStringLiteral("Invalid field dimensions or selection / Некорректные параметры поля."));

    // A rotation with a shift can always be inverted, so the inverse is taken without asking
    // whether it exists.
    const QTransform toLayer = gridTransform(parameters);
    const QTransform toGrid = toLayer.inverted();
    // Radius that must fit inside the region: copper of 0.6 with a margin of 0.15 gives 0.3 + 0.15
    // = 0.45 mm.
    const double keepOut = maxCopperDiameter(parameters) / 2.0 + parameters.margin;
    const QString tooManyCells = QStringLiteral(
        "Too many grid cells. Increase pitch or reduce selection / Увеличьте шаг или уменьшите область.");

    GridResult result;
    // Holds only accepted cells, so a point that fails in one region can still be taken by a later
    // one.
    QSet<QString> produced;
    double cellsSoFar = 0.0;
    for (const QPainterPath &region : parameters.regions) {
        if (region.isEmpty())
            return refused(QStringLiteral("Empty selection / Пустая область."));
        if (!hasUsableCoordinates(region))
            return refused(QStringLiteral("Invalid selection coordinates."));
        // The range is one cell wider on each side than the bounds need, which also covers the
        // half-pitch shift of staggered rows. Bounds from 0.2 to 3.7 at pitch 1 give columns -1 to
        // 5.
        const QRectF bounds = toGrid.map(region).boundingRect();
        const double firstColumn = std::floor(bounds.left() / parameters.pitchX) - 1.0;
        const double lastColumn = std::ceil(bounds.right() / parameters.pitchX) + 1.0;
        const double firstRow = std::floor(bounds.top() / parameters.pitchY) - 1.0;
        const double lastRow = std::ceil(bounds.bottom() / parameters.pitchY) + 1.0;
        // Counted in doubles, and checked before the bounds are cast to integers, so a huge region
        // is refused instead of overflowing. The cap applies to the sum over all regions.
        const double cells = (lastRow - firstRow + 1.0) * (lastColumn - firstColumn + 1.0);
        if (!std::isfinite(cells) || cells > kMaximumGridCells ||
            std::max({std::abs(firstColumn), std::abs(lastColumn), std::abs(firstRow), std::abs(lastRow)}) >
                kMaximumRangeBound ||
            cellsSoFar + cells > kMaximumGridCells)
            return refused(tooManyCells);
        cellsSoFar += cells;

        // The region's bounds in layer millimetres: a disc whose box leaves them cannot lie inside.
        const QRectF regionBounds = region.controlPointRect();
        const FlatOutline outline(region, 2.0 * keepOut);
        for (qint64 row = qint64(firstRow); row <= qint64(lastRow); ++row) {
            // The remainder of a negative odd row is -1, hence the test against 0 and not against
            // 1: row -3 is shifted like row 3.
            const double shift = parameters.staggered && (row % 2 != 0) ? 0.5 : 0.0;
            for (qint64 column = qint64(firstColumn); column <= qint64(lastColumn); ++column) {
                const QString key = QString::number(row) + QLatin1Char(':') + QString::number(column);
                if (produced.contains(key) || parameters.excludedCells.contains(key))
                    continue;
                const QPointF centre =
                    toLayer.map(QPointF((double(column) + shift) * parameters.pitchX, double(row) * parameters.pitchY));
                const QRectF box(centre.x() - keepOut, centre.y() - keepOut, 2.0 * keepOut, 2.0 * keepOut);
                if (!regionBounds.contains(box) || !outline.holdsDisc(centre, keepOut))
                    continue;
                produced.insert(key);
                result.candidates.append(Candidate{key, centre, {}, {}, {}, false});
                // Tested after the append, so exactly 1000 candidates pass and the next one
                // refuses the whole field.
                if (result.candidates.size() > kMaximumVias)
                    return refused(QStringLiteral("Maximum 1000 VIAs per field / Максимум 1000 VIA за вставку."));
            }
        }
    }
    // Also reached when every cell that would fit has been excluded by the user.
    if (result.candidates.isEmpty())
        return refused(
            QStringLiteral("No VIA fits the selection with this margin / Нет места для VIA с заданным отступом."));
    return result;
}

} // namespace ViaField
