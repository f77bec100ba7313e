#pragma once

#include <QPointF>
#include <QString>

enum class MeasurementMode : qint32 { Aligned = 0, Horizontal = 1, Vertical = 2 };

// A dimension drawn on a layer, in layer pixels; value in millimetres.
struct Measurement {
    QString id;
    QString layer_id;
    QPointF start;
    QPointF end;
    MeasurementMode mode = MeasurementMode::Aligned;
    double value_mm = 0.0;
    QString comment;
    qint32 revision = 1;

    bool operator==(const Measurement &) const = default;

    // The mode is not checked, nor is the value compared with the points.
    bool validateMeasurement(QString *error = nullptr) const;
};
