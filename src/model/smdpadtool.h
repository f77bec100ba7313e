#pragma once

#include "cadobjects.h"
#include "projectimage.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

// Pad shape values of the SMD pad tool; a value outside 0..3 is treated as a rectangle wherever it is read.
enum SmdPadShape : int {
    SmdPadShapeRect = 0,
    SmdPadShapeRoundedRect = 1,
    SmdPadShapeOval = 2,
    SmdPadShapeRound = 3,
};

// What the SMD pad tool places with each click, in millimetres and degrees.
struct SmdPadToolSettings {
    int shape = SmdPadShapeRect;
    double widthMillimeters = 1.2;
    double heightMillimeters = 1.2;
    double cornerRadiusMillimeters = 0.15;
    double rotationDegrees = 0.0;
    QString pinNumber;

    // Sizes repaired and clamped, a round pad made square, the corner radius fitted, the rotation in [0, 360),
    // the pin number trimmed. The shape value is kept as it is.
    SmdPadToolSettings normalized() const;

    bool operator==(const SmdPadToolSettings &) const = default;
};

// "RECT", "ROUNDED_RECT", "OVAL" or "ROUND"; any unknown value gives "RECT".
QString padShapeName(int shape);
// Trimmed and upper-cased; also accepts "ROUNDED_RECTANGLE" and "CIRCLE". Anything unknown is a rectangle.
int parsePadShape(const QString &text);

// The tool settings in the application settings store (see openApplicationSettings for the path).
SmdPadToolSettings loadSmdPadToolSettings(const QString &path = QString());
void saveSmdPadToolSettings(const QString &path, const SmdPadToolSettings &settings);

// The copper of a standalone pad as a closed path in layer pixels: the body from its millimetre size (or its
// stored pixel rectangle on an uncalibrated layer), rotated, taken back through the layer's directional
// calibration and placed at the centre of the stored rectangle.
QPainterPath smdPadOutlinePath(const ProjectImage &layer, const CADPad &pad);
QRectF padBoundingRect(const ProjectImage &layer, const CADPad &pad);
