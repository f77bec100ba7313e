/*
 * Finds a stored dimension by the distance from a point to its drawn line, and removes or comments
 * one by its index. The index from findMeasurementAt is meant for the two edits and holds only
 * until the list changes.
 */
#include "measurementedits.h"

#include <QLineF>

#include <algorithm>

namespace {

// The drawn dimension line: a horizontal dimension lies on the end's row, a vertical one on the end's column.
QLineF dimensionLine(const Measurement &measurement) {
    const QPointF s = measurement.start;
    const QPointF e = measurement.end;
    // For a start of (10, 20) and an end of (50, 35), the horizontal line runs from (10, 35) to
    // (50, 35) and the vertical one from (50, 20) to (50, 35).
    switch (measurement.mode) {
    case MeasurementMode::Horizontal:
        return QLineF(QPointF(s.x(), e.y()), e);
    case MeasurementMode::Vertical:
        return QLineF(QPointF(e.x(), s.y()), e);
    case MeasurementMode::Aligned:
        break;
    }
    return QLineF(s, e);
}

double distanceToSegment(const QPointF &point, const QLineF &line) {
    const QPointF d = line.p2() - line.p1();
    const double length2 = d.x() * d.x() + d.y() * d.y();
    // Written as a negation so that a NaN length also takes this branch, as does a line whose ends
    // coincide.
    if (!(length2 > 0.0))
        return QLineF(point, line.p1()).length();
    const QPointF offset = point - line.p1();
    // Clamping keeps the nearest point on the segment: for (0, 0) to (10, 0) and the point (13,
    // 4), t is 1.3, becomes 1, and the distance is 5.
    const double t = std::clamp((offset.x() * d.x() + offset.y() * d.y()) / length2, 0.0, 1.0);
    return QLineF(point, line.p1() + t * d).length();
}

} // namespace

int findMeasurementAt(const DimensionTool &tool, const QPointF &point, double tolerance) {
    if (!tool.measurements || !tool.layer)
        return -1;
    const QList<Measurement> &measurements = *tool.measurements;
    for (int i = int(measurements.size()) - 1; i >= 0; --i) {
        const Measurement &measurement = measurements.at(i);
        if (measurement.layer_id == tool.layer->id() &&
            distanceToSegment(point, dimensionLine(measurement)) <= tolerance)
            return i;
    }
    return -1;
}

bool removeMeasurement(DimensionTool &tool, int index) {
    if (!tool.measurements || index < 0 || index >= tool.measurements->size())
        return false;
    // Later measurements move down by one, so indices found earlier are out of date.
    tool.measurements->removeAt(index);
    return true;
}

bool setMeasurementComment(DimensionTool &tool, int index, const QString &text) {
    if (!tool.measurements || index < 0 || index >= tool.measurements->size())
        return false;
    Measurement &measurement = (*tool.measurements)[index];
    measurement.comment = text.trimmed();
    ++measurement.revision;
    return true;
}
