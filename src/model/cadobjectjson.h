#pragma once

#include "cadobjects.h"
#include "copperarea.h"

#include <QJsonObject>
#include <QPointF>

// JSON form of the elements of the six CAD object lists of a photo or layer record. Readers never fail: a
// missing key or a value of another JSON type reads as the field's default.

CADVia readCadVia(const QJsonObject &object);
// "copper_diameter_mm" is the VIA's own diameter, else twice its radius in millimetres of its layer.
QJsonObject writeCadVia(const CADVia &via, double millimetersPerPixel);

// The area comes back without a fill result.
CopperArea readCopperArea(const QJsonObject &object);
QJsonObject writeCopperArea(const CopperArea &area);

// (0, 0) unless "placement_offset_px" holds finite numeric "x" and "y".
QPointF readPlacementOffset(const QJsonObject &object);
// Adds "placement_offset_px" only for a finite offset of some magnitude.
void writePlacementOffset(QJsonObject *object, const QPointF &offset);

// Needs the trace's "points" already read; keeps all precise points or none.
void readPrecisePoints(const QJsonObject &object, CADTrace *trace);
void writePrecisePoints(QJsonObject *object, const CADTrace &trace);

// Keeps all outline controls or none.
void readTraceOutlineControls(const QJsonObject &object, CADTrace *trace);
void writeTraceOutlineControls(QJsonObject *object, const CADTrace &trace);

// What the record readers keep: a trace needs this many points, a copper area this many outline points, and a
// pad a usable rectangle.
constexpr qsizetype kMinimumTracePoints = 2;
constexpr qsizetype kMinimumCopperAreaPoints = 3;
// False for a pad whose rectangle is empty or leaves the 32-bit range.
bool isUsableCadPad(const QJsonObject &object);

// Elements that the record converters read and write key by key.
DetectedComponent readDetectedComponent(const QJsonObject &object);
QJsonObject writeDetectedComponent(const DetectedComponent &component);
CADTrace readCadTrace(const QJsonObject &object);
QJsonObject writeCadTrace(const CADTrace &trace);
// *usable (optional) receives isUsableCadPad of the object; an unusable pad is dropped by the record readers.
CADPad readCadPad(const QJsonObject &object, bool *usable = nullptr);
QJsonObject writeCadPad(const CADPad &pad);
MechanicalHole readMechanicalHole(const QJsonObject &object);
QJsonObject writeMechanicalHole(const MechanicalHole &hole);
