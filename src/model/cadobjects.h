#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

// Per-vertex corner control of a Board Outline contour. The outline vocabulary says "ROUND" where the
// trace corner vocabulary says "ROUNDED"; both are stored as they are.
struct OutlineControl {
    QPointF point;
    QString style = QStringLiteral("SHARP");
    double size_mm = 0.0;

    bool operator==(const OutlineControl &) const = default;
};

// One trace of a CAD layer, in layer pixels.
struct CADTrace {
    QString id;
    QList<QPoint> points;
    QList<QPointF> precise_points; // used only while its count equals that of points
    QList<OutlineControl> outline_controls;
    QPointF placement_offset_px;
    QList<QPoint> corner_control_points;
    QString corner_style = QStringLiteral("SHARP");
    double corner_radius_mm = 0.0;
    int corner_target_index = -1;
    double width_mm = 0.5;
    double confidence = 1.0;
    QString status = QStringLiteral("Manual");
    QString comment;
    QString annotation_function;
    bool unfinished = false;

    bool operator==(const CADTrace &) const = default;
};

// A standalone SMD pad.
struct CADPad {
    QString id;
    QRect rect;
    QPointF placement_offset_px;
    QString shape = QStringLiteral("RECT");
    double width_mm = 0.0;
    double height_mm = 0.0;
    double corner_radius_mm = 0.0;
    double rotation_degrees = 0.0;
    QString pin_number;
    double confidence = 1.0;
    QString status = QStringLiteral("AI");
    QString comment;
    QString annotation_function;

    bool operator==(const CADPad &) const = default;
};

// A VIA as drawn on one CAD layer.
struct CADVia {
    QString id;
    QString inter_layer_link_id;
    QPoint center;
    std::optional<QPointF> precise_image_center;
    std::optional<QPointF> board_center_mm;
    double radius_px = 3.0;
    double drill_diameter_mm = 0.0;
    double confidence = 1.0;
    QString status = QStringLiteral("AI");
    QString comment;
    QString annotation_function;
    std::optional<double> copper_diameter_mm;

    bool operator==(const CADVia &) const = default;
};

// The VIA's outer copper in millimetres: its stored copper diameter when that is finite and above 0, else twice
// its radius in pixels at the layer's scale.
double viaCopperDiameterMillimeters(const CADVia &via, double millimetersPerPixel);

// An NPTH hole of the Board Outline layer.
struct MechanicalHole {
    QString id;
    QPointF center;
    double diameter_mm = 0.0;

    bool operator==(const MechanicalHole &) const = default;
};

// A component frame recognised on a photo or drawn by hand.
struct DetectedComponent {
    QString reference_designator;
    QString component_type;
    QString value_or_marking;
    double confidence = 0.0;
    QRect rect;
    QString status = QStringLiteral("Candidate");

    bool operator==(const DetectedComponent &) const = default;
};

// Effective vertex i of a trace: the precise points when they are in step with the integer points (as a
// whole list, never vertex by vertex), plus the placement offset when that offset is finite.
QPointF tracePoint(const CADTrace &trace, int index);
QPolygonF tracePolygon(const CADTrace &trace);
QRectF traceBoundingRect(const CADTrace &trace);

// The placement offset, or (0, 0) when either coordinate is not finite.
QPointF finiteOffsetOrZero(const QPointF &offset);
