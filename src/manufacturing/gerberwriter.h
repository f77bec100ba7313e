#pragma once

#include "gerberdocument.h"
#include "packageoptions.h"

#include <QByteArray>
#include <QMap>
#include <QPointF>
#include <QString>

namespace Gerber {

// One encoded Gerber X2 layer file.
struct EncodedGerberFile {
    QString sourceLayerId;
    QString fileName;
    QByteArray content; // UTF-8; ASCII only because attribute texts are escaped
    bool ok = false;
};

// Aperture id -> D-code of one file.
using DCodeMap = QMap<QString, int>;

// Encodes `layer` as one Gerber X2 file (metric, six decimals) and re-reads the result. Clears `error` first.
EncodedGerberFile writeGerberX2(const Document &document, const Layer &layer, const PackageOptions &options,
                                QString *error = nullptr);

// writeGerberX2 for a layer of a document that passed validateManufacturingSet, which made every check of the
// layer that writeGerberX2 makes before it encodes: those are not repeated. On a layer that would fail them it
// gives some result without harm, to be thrown away with the failed set.
EncodedGerberFile writeCheckedGerberX2(const Document &document, const Layer &layer, const PackageOptions &options,
                                       QString *error = nullptr);

// Macro definitions the layer's apertures need, in fixed order; empty when none.
QString apertureMacroDefinitions(const Layer &layer);

// Appends the definition lines of one aperture; on failure nothing is appended.
bool writeApertureDefinition(int dCode, const Aperture &aperture, QString &output, QString *error = nullptr);

// Appends the lines of one primitive, switching the load polarity when needed; on failure nothing is appended
// and `darkPolarity` is unchanged.
bool writePrimitive(const Layer &layer, const Primitive &primitive, const DCodeMap &dCodes, QString &output,
                    bool &darkPolarity, QString *error = nullptr);

// The "%TO." lines of the primitive (net, pin); may be empty.
QString writeObjectAttributes(const Primitive &primitive);

// Escapes %, *, comma, backslash and every code point outside 0x20..0x7E as \uXXXX or \UXXXXXXXX.
QString escapeGerberText(const QString &text);

// Fixed point with at most six decimals, trailing zeros dropped ("0.5", "1", "12.345679").
QString formatApertureValue(double value);

// "X<x>Y<y><operation>*" in millionths of a millimetre, e.g. formatCoordinate({12.5, -3}, "D03").
QString formatCoordinate(const QPointF &point, const QString &operationCode);

} // namespace Gerber
