#pragma once

#include "cadobjects.h"
#include "componentrecords.h"
#include "gerbermapping.h"
#include "projectimage.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The per-object steps of the CAD-to-Gerber builder for drawn objects: every trace becomes a draw, every SMD
// pad, VIA and footprint pad a flash, each with an aperture shared through the layer's aperture table. Each
// step either appends exactly one primitive and counts it (a skipped unfinished trace appends none), or
// returns false with the reason in `error` (when given) to stop the build.
namespace Gerber {

// The aperture key: shape name, width, height and rotation (9 decimals, rotation normalised into [0, 360)),
// then every attribute as key=value in key order, all joined by U+001F.
QString apertureKey(ApertureShape shape, const QSizeF &size, double rotationDegrees, const AttributeMap &attributes);

// The id of the aperture with these properties on the layer, appended first when the layer has none.
QString ensureAperture(Layer &layer, ApertureShape shape, const QSizeF &size, double rotationDegrees,
                       const AttributeMap &attributes);

bool addTraceDraws(const ProjectImage &cadLayer, const CADTrace &trace, const BoardCoordinateSystem &coordinates,
                   Layer &gerberLayer, MappedDocument &mapped, QString *error = nullptr);
bool addPadFlashes(const ProjectImage &cadLayer, const CADPad &pad, const BoardCoordinateSystem &coordinates,
                   Layer &gerberLayer, MappedDocument &mapped, QString *error = nullptr);
// A VIA of a link whose MASTER centre is in `linkCenters` is placed on that centre when it lies within
// 0.05 mm of it.
bool addViaFlashes(const ProjectImage &cadLayer, const CADVia &via, const BoardCoordinateSystem &coordinates,
                   const QHash<QString, QPointF> &linkCenters, Layer &gerberLayer, MappedDocument &mapped,
                   QString *error = nullptr);
bool addFootprintPadFlashes(const ProjectImage &cadLayer, const ComponentLibrary::ComponentInstance &instance,
                            const ComponentLibrary::FootprintPad &pad, const QString &referenceDesignator,
                            const BoardCoordinateSystem &coordinates, Layer &gerberLayer, MappedDocument &mapped,
                            QString *error = nullptr);

// Instance id -> reference designator: real designators trimmed, placeholders (empty or "REF**") numbered
// "FP" + n above the highest FP number in use, skipping designators already taken.
QHash<QString, QString> resolveReferenceDesignators(const QList<ComponentLibrary::ComponentInstance> &instances);

// The pad's integer rectangle in layer pixels, moved by its placement offset when that offset is finite.
QRectF padRectPixels(const CADPad &pad);

} // namespace Gerber
