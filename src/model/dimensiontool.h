#pragma once

#include "measurement.h"
#include "projectimage.h"

#include <QList>
#include <QPointF>
#include <QString>

// The dimension being drawn on a layer, owned by the canvas. The canvas binds the measurement list (the open
// project's) and the layer; accepted dimensions are appended to that list.
class DimensionTool {
public:
    QList<Measurement> *measurements = nullptr;
    const ProjectImage *layer = nullptr;
    bool active = false;
    bool hasStart = false;
    MeasurementMode mode = MeasurementMode::Aligned;
    QPointF start; // layer pixels
    QPointF end;   // layer pixels

    // Resets the dimension and, on a bound and calibrated layer, arms the tool in the given mode.
    bool begin(MeasurementMode measuringMode, QString *error = nullptr);
    // The live length of the running dimension in millimetres on its layer, the end first moved onto the
    // start's row (horizontal) or column (vertical); 0 unless the tool runs with a start point on a layer.
    double lengthMillimeters() const;
    // Turns the dimension from the start point to endPoint into a stored measurement and resets the tool; a
    // failure leaves the tool as it was, so that the user can click again.
    bool accept(const QPointF &endPoint, const QString &comment, QString *error = nullptr);
    // Drops the running dimension; the bound list, layer and mode stay.
    void reset() { resetDimension(); }
    // Both drop a running dimension and keep the other binding and the mode.
    void setMeasurementList(QList<Measurement> *list);
    void bindLayer(const ProjectImage *activeLayer);
    // The first click of a running dimension; ignored while the tool is not active.
    void setStartPoint(const QPointF &point);
    // The end follows the mouse only once the start point is set.
    void moveEndPoint(const QPointF &point);

    bool isActive() const { return active; }
    bool hasStartPoint() const { return hasStart; }
    MeasurementMode axisMode() const { return mode; }
    QPointF startPoint() const { return start; }
    QPointF endPoint() const { return end; }

private:
    void resetDimension();
    // The end point the length is measured to.
    QPointF measuredEnd(const QPointF &endPoint) const;
};
