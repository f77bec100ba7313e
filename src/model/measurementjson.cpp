/*
 * Turns a measurement into a JSON object and back. Reading fills a local record, parses its mode
 * text, runs the record's own validation and copies the result out as the last step, so a failure
 * at any stage leaves the caller's record alone. Writing checks nothing, so a record that breaks
 * the validation rules can be written and is then refused when read.
 */
#include "measurementjson.h"

#include "patternjson.h"
#include "projectjsonfields.h"

using namespace ProjectJson;

namespace {

bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

bool parseMeasurementMode(const QString &text, MeasurementMode *mode) {
    const QString t = text.trimmed().toUpper();
    // Needs no initial value: the branch that leaves it unset returns before it is read.
    MeasurementMode parsed;
    if (t == QLatin1String("ALIGNED"))
        parsed = MeasurementMode::Aligned;
    else if (t == QLatin1String("HORIZONTAL"))
        parsed = MeasurementMode::Horizontal;
    else if (t == QLatin1String("VERTICAL"))
        parsed = MeasurementMode::Vertical;
    else
        return false;
    // With a null mode the call only tests whether the text is a known mode.
    if (mode)
        *mode = parsed;
    return true;
}

QString measurementModeText(MeasurementMode mode) {
    // Without a default label, compilers that warn about unhandled enumerators can point here when
    // a mode is added.
    switch (mode) {
    case MeasurementMode::Horizontal:
        return QStringLiteral("HORIZONTAL");
    case MeasurementMode::Vertical:
        return QStringLiteral("VERTICAL");
    case MeasurementMode::Aligned:
        break;
    }
    return QStringLiteral("ALIGNED");
}

bool readMeasurement(const QJsonObject &object, Measurement *measurement, QString *error) {
    if (error)
        error->clear();
    const QJsonValue start = object.value(QLatin1String("start"));
    const QJsonValue end = object.value(QLatin1String("end"));
    // Tested before the conversion, because a missing key gives an undefined value, which is not
    // an object; an absent point is thus refused whatever realPoint would make of it.
    if (!start.isObject() || !end.isObject())
        return fail(error, QStringLiteral("Measurement points are missing."));
    Measurement result;
    result.id = text(object, "id");
    result.layer_id = text(object, "layer_id");
    result.start = realPoint(start);
    result.end = realPoint(end);
    // Blank text is refused as well; the Aligned default of the record does not stand in for it.
    if (!parseMeasurementMode(text(object, "mode"), &result.mode))
        return fail(error, QStringLiteral("Measurement mode is invalid."));
    // The fallback 0.0 fails the validation below, while the fallback 1 for the revision passes
    // it.
    result.value_mm = number(object, "value_mm", 0.0);
    result.comment = text(object, "comment");
    result.revision = integer(object, "revision", 1);
    QString validation;
    if (!result.validateMeasurement(&validation))
        return fail(error, QStringLiteral("Invalid measurement: ") + validation);
    if (measurement)
        *measurement = result;
    return true;
}

QJsonObject writeMeasurement(const Measurement &measurement) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), measurement.id);
    object.insert(QStringLiteral("layer_id"), measurement.layer_id);
    object.insert(QStringLiteral("start"), pointToJson(measurement.start));
    object.insert(QStringLiteral("end"), pointToJson(measurement.end));
    object.insert(QStringLiteral("mode"), measurementModeText(measurement.mode));
    object.insert(QStringLiteral("value_mm"), measurement.value_mm);
    object.insert(QStringLiteral("comment"), measurement.comment);
    object.insert(QStringLiteral("revision"), measurement.revision);
    return object;
}
