#pragma once

#include "measurement.h"

#include <QJsonObject>
#include <QString>

// JSON form of one element of "measurements".

// Trimmed and upper-cased: "ALIGNED", "HORIZONTAL" or "VERTICAL"; false for anything else.
bool parseMeasurementMode(const QString &text, MeasurementMode *mode);
// "ALIGNED" also for a value outside the three modes.
QString measurementModeText(MeasurementMode mode);

// The measurement is validated; *measurement changes only on success.
bool readMeasurement(const QJsonObject &object, Measurement *measurement, QString *error = nullptr);
QJsonObject writeMeasurement(const Measurement &measurement);
