#pragma once

#include "componentcatalog.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>

// The standard land patterns and the one standard component that exist without any catalog file, the
// generators behind them, and the check a generated footprint must pass.
namespace ComponentLibrary {

struct QfpParameters {
    QString id;
    QString version;
    QString displayName;
    qint32 pinsPerSide = 0;
    double bodyWidth = 0.0;
    double bodyHeight = 0.0;
    double pitch = 0.0;
    double padLength = 0.0; // across the row (the pad's own X)
    double padWidth = 0.0;  // along the row (the pad's own Y)
    double rowSpanX = 0.0;  // between the centres of the left and right pad rows
    double rowSpanY = 0.0;  // between the centres of the top and bottom pad rows
};

struct BuiltinMergeResult {
    qint32 added = 0;
    qint32 skipped = 0;
    QStringList addedKeys; // definition keys of the appended definitions, in order
};

// Chip 0402, 0603, 0805, 1206, SOT-23, SOT-223, SOIC-8, QFP-32, in this order.
QList<FootprintDefinition> builtinFootprints();
FootprintDefinition chip0402Footprint();
FootprintDefinition chip0603Footprint();
FootprintDefinition chip0805Footprint();
FootprintDefinition chip1206Footprint();
FootprintDefinition sot23Footprint();
FootprintDefinition sot223Footprint();
FootprintDefinition soic8Footprint();
ComponentDefinition bc817Component();

FootprintDefinition makeChipFootprint(const QString &id, const QString &displayName, const QSizeF &bodySize,
                                      double padOffset, const QSizeF &padSize, const QString &sourceDocument);
FootprintPad makeBuiltinPad(qint32 number, const QPointF &center, const QSizeF &size, double rotationDegrees);
// Writes the result only on success; the error text is cleared first.
bool makeQfpFootprint(const QfpParameters &parameters, FootprintDefinition &result, QString *error = nullptr);

// The footprint rules, then a PIN 1 pad and no coinciding or overlapping pad envelopes.
QStringList checkStandardFootprint(const FootprintDefinition &footprint);
// The pad's rectangle (whatever its shape) after its rotation, corners in order.
std::array<QPointF, 4> padEnvelopeCorners(const FootprintPad &pad);

// Append the built-ins whose key the catalog does not hold yet; a present key is never replaced.
BuiltinMergeResult addBuiltinFootprints(ComponentCatalog &catalog);
BuiltinMergeResult addBuiltinComponents(ComponentCatalog &catalog);

} // namespace ComponentLibrary
