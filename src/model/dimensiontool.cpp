/*
 * Measures one dimension at a time on an image: begin arms the tool, setStartPoint fixes one end,
 * moveEndPoint drags the other, and accept appends the result to the bound list. Bind both list
 * and layer before begin, since binding either drops a dimension in progress.
 */
#include "dimensiontool.h"

#include "objectidentity.h"

namespace {

bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

void DimensionTool::resetDimension() {
    active = false;
    hasStart = false;
    start = QPointF(0.0, 0.0);
    end = QPointF(0.0, 0.0);
}

void DimensionTool::setMeasurementList(QList<Measurement> *list) {
    resetDimension();
    measurements = list;
}

void DimensionTool::bindLayer(const ProjectImage *activeLayer) {
    resetDimension();
    layer = activeLayer;
}

void DimensionTool::setStartPoint(const QPointF &point) {
    if (!active)
        return;
    start = point;
    // Both ends coincide at first, so the length is 0 until moveEndPoint is called.
    end = point;
    hasStart = true;
}

void DimensionTool::moveEndPoint(const QPointF &point) {
    if (active && hasStart)
        end = point;
}

QPointF DimensionTool::measuredEnd(const QPointF &endPoint) const {
    // From (10, 20) to (40, 60), Horizontal measures to (40, 20), 30 pixels across; Vertical
    // measures to (10, 60), 40 pixels down.
    if (mode == MeasurementMode::Horizontal)
        return QPointF(endPoint.x(), start.y());
    if (mode == MeasurementMode::Vertical)
        return QPointF(start.x(), endPoint.y());
    return endPoint;
}

double DimensionTool::lengthMillimeters() const {
    if (!active || !hasStart || !layer)
        return 0.0;
    return layer->distanceMillimeters(start, measuredEnd(end));
}

bool DimensionTool::begin(MeasurementMode measuringMode, QString *error) {
    resetDimension();
    if (error)
        error->clear();
    if (!measurements || !layer)
        return fail(error, QStringLiteral("No working image is active."));
    // The negated comparison also refuses a NaN scale, which "<= 0.0" would let through.
    if (!(layer->millimetersPerPixel() > 0.0))
        return fail(error, QStringLiteral("Calibrate this image before placing a dimension."));
    mode = measuringMode;
    active = true;
    return true;
}

bool DimensionTool::accept(const QPointF &endPoint, const QString &comment, QString *error) {
    if (error)
        error->clear();
    if (!active || !hasStart || !measurements || !layer)
        return fail(error, QStringLiteral("No dimension is ready to accept."));
    Measurement measurement;
    measurement.id = makeObjectId(QStringLiteral("measurement"));
    measurement.layer_id = layer->id();
    measurement.start = start;
    // The end is stored as given; only value_mm uses the projected point, so reproducing it needs
    // the mode too.
    measurement.end = endPoint;
    measurement.mode = mode;
    measurement.value_mm = layer->distanceMillimeters(start, measuredEnd(endPoint));
    measurement.comment = comment.trimmed();
    measurement.revision = 1;
    // On failure nothing is appended and the tool stays active with its start point, so accept can
    // be called again.
    if (!measurement.validateMeasurement(error))
        return false;
    measurements->append(measurement);
    resetDimension();
    return true;
}
