#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

// Scale of a transform: the distance between the images of (0, 0) and (1, 0). Only the X axis is measured.
double transformScale(const QTransform &transform);

// Maps the pixels of one layer into board millimetres. The callers fill the fields; every conversion checks
// them anew, so a changed field takes effect at once. The operations only read the fields, so one record may
// be used from several threads at the same time.
struct BoardCoordinateSystem {
    // Layer pixels into the pixel frame of the synchronization group's MASTER layer.
    QTransform synchronizedTransform;
    // Board origin in MASTER-frame pixels, after the directional correction.
    QPointF imageOrigin;
    // Millimetres per pixel of this layer.
    double calibrationScale = 0.0;
    // Board extent in millimetres; its height is the Y offset of the Y-up conversions.
    QSizeF boardSize;
    // Directional calibration in the MASTER frame, applied after synchronizedTransform. The board frame of the
    // outputs follows it with the turn that levels the board (boardlevelling.h).
    QTransform directionalCalibration;

    // The reason text is cleared first and receives the message of the first failing check.
    bool isValid(QString *reason = nullptr) const;

    // Board millimetres with the Y axis downwards. Empty for a non-finite point or result, or an invalid record.
    std::optional<QPointF> toBoard(const QPointF &pixel) const;
    // Board millimetres with the Y axis upwards, as Gerber and Excellon coordinates are written.
    std::optional<QPointF> toBoardYUp(const QPointF &pixel) const;
    // Layer pixel of a board point given with the Y axis upwards; the inverse of toBoardYUp.
    std::optional<QPointF> fromBoardYUp(const QPointF &board) const;
};
