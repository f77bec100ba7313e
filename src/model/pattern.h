#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace PatternTools {

enum class PatternType : qint32 { Linear = 0, Rectangular = 1, Circular = 2, Arc = 3 };
enum class PatternSourceType : qint32 { Via = 0, Pad = 1 };
enum class PatternOrientation : qint32 { Fixed = 0, Radial = 1, Tangential = 2 };

struct GeneratedObject {
    QString layer_id;
    QString object_id;

    bool operator==(const GeneratedObject &) const = default;
};

// The recipe of a generated object array and the objects it generated.
struct Pattern {
    QString id;
    QString name;
    PatternType type = PatternType::Linear;
    PatternSourceType source_type = PatternSourceType::Via;
    QString source_layer_id;
    QString source_object_id;
    QPointF origin_mm;
    qint32 element_count = 2;
    double spacing_mm = 1.0;
    double direction_angle_degrees = 0.0;
    qint32 columns = 2;
    qint32 rows = 1;
    double column_spacing_mm = 1.0;
    double row_spacing_mm = 1.0;
    double radius_mm = 1.0;
    double start_angle_degrees = 0.0;
    double end_angle_degrees = 360.0;
    PatternOrientation orientation = PatternOrientation::Fixed;
    QStringList target_layer_ids;
    QList<GeneratedObject> generated_objects;
    qint32 revision = 1;
    bool enabled = true;

    bool operator==(const Pattern &) const = default;

    // The record's own rules; whether its source, targets and generated objects exist is not checked here.
    bool validatePattern(QString *error = nullptr) const;
    // element_count for linear, circular and arc arrays, columns x rows for rectangular ones, else 0.
    qint64 maximumElementCount() const;
};

} // namespace PatternTools
