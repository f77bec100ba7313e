#pragma once

#include "componentrecords.h"

#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Id of an object made by a user action: kind word, "_" and a random UUID without braces.
QString makeObjectId(const QString &kind);

// A random UUID without braces (36 characters, lower-case hexadecimal with hyphens).
QString makeUuidText();

// Stable id of a derived object: prefix, "_" and the first 20 lower-case hex digits of the SHA-256 of
// prefix U+001F a U+001F b. Empty when a or b is blank after trimming (the keys are hashed untrimmed).
QString makeStableObjectId(const QString &prefix, const QString &a, const QString &b);

// Stable id of a footprint pad of a placed component: "component_pad_" and 20 hex digits.
QString makeComponentPadId(const QString &instanceId, const QString &padId);

// Footprint millimetres to board millimetres: side and mirror, rotation, then translation.
QPointF mapComponentPointToBoard(const ComponentLibrary::ComponentInstance &component, const QPointF &point);
QPointF mapFootprintPadCenterToBoard(const ComponentLibrary::ComponentInstance &component,
                                     const ComponentLibrary::FootprintPad &pad);
// The four corners of the pad's bounding rectangle on the board (the pad shape is not consulted).
QPolygonF footprintPadBoardPolygon(const ComponentLibrary::ComponentInstance &component,
                                   const ComponentLibrary::FootprintPad &pad);

// An angle in [0, 360); 0 for NaN or infinity.
double normalizeDegrees360(double degrees);

void prefixEach(QStringList &target, const QStringList &source, const QString &prefix);

bool isFinitePositiveSize(const QSizeF &size);
