#pragma once

#include "gerberdocument.h"
#include "gerberlayerchecks.h"
#include "packageoptions.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QPointF>
#include <QString>

#include <memory>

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

// The Gerber text of stretches of a layer's primitives, written while the layer around them is still being made:
// the writer takes a stretch instead of writing its primitives again as long as they stay where it was bound, the
// layer keeps the primitive list it was bound to, and the apertures keep their D codes.
struct PrimitivesWrittenAhead {
    struct Run {
        qsizetype begin = 0; // from the first primitive of its stretch
        qsizetype end = 0;
        bool darkPolarity = true; // the load polarity before the run
        double largest = 0.0;     // the largest coordinate magnitude of its primitives
        QByteArray text;
        EncodedApertureLines lines;      // what the aperture re-read finds in `text`, read as it was written,
        const char *linesRead = nullptr; // from these bytes of `text`
        QString error;
        bool ok = true;
    };
    struct Stretch {
        qsizetype begin = 0; // index in the finished layer of its first primitive
        qsizetype count = 0;
        bool startsDark = true;
        QByteArray regionFunction;  // what its regions write as their aperture function
        QHash<QString, int> dCodes; // the D code of every aperture of the layer it was written from, by id
        QList<Run> runs;
        const QPointF *firstPoints = nullptr; // the point data of its first and last primitive
        const QPointF *lastPoints = nullptr;
    };
    QList<Stretch> stretches;         // in layer order, none overlapping
    QList<Primitive> boundPrimitives; // the finished layer's primitives once bound
    bool bound = false;
};

// Writes the primitives of `layer` from index `from` on (in runs side by side) as one stretch, starting in the load
// polarity the primitive before them leaves, with the D codes the layer's apertures have now.
std::shared_ptr<PrimitivesWrittenAhead> writePrimitivesAhead(const Layer &layer, qsizetype from);

// Binds the layer's text written ahead, each stretch placed at its `begin`, to the layer's primitives as they are
// now: the layer is finished. A stretch whose first and last primitive are not the ones written is dropped.
void bindPrimitivesWrittenAhead(Layer &layer);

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
