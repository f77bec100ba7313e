#pragma once

#include "gerberdocument.h"

#include <QByteArrayView>
#include <QString>

namespace Gerber {

// Each check reports its first problem as one English sentence in `error` and stops there.

bool isValidFileFunction(const QString &fileFunction);
bool checkLayerMetadata(const Layer &layer, QString *error = nullptr);
bool checkBoardOutlineClosed(const Layer &layer, QString *error = nullptr);
bool checkLegendMaskOverlap(const Document &document, QString *error = nullptr);

// Whole-set check run before any file is encoded; clears `error` first.
bool validateManufacturingSet(const Document &document, QString *error = nullptr);

// Re-reads an encoded layer: every selected D-code is defined before use and D10.. are all present.
bool verifyEncodedApertures(const QString &encoded, int expectedApertureCount, QString *error = nullptr);
// The same check on the bytes of an encoded file, read line by line: for ASCII text the same answer and message as
// the text version (a Gerber file is ASCII, its attribute texts escaped).
bool verifyEncodedApertures(QByteArrayView encoded, int expectedApertureCount, QString *error = nullptr);

} // namespace Gerber
