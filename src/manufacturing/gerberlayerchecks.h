#pragma once

#include "gerberdocument.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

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

// What that re-read finds in one piece of an encoded file that is whole lines (it ends with a line feed, or the file
// ends with it). The pieces of a file can be read side by side, each as it is written, and put together in file order
// by verifyEncodedApertureLines.
struct EncodedApertureLines {
    struct Selection {
        qsizetype start = 0; // of its line, in the piece
        qsizetype digits = 0;
        int code = -1; // -1: the digits do not fit an int
    };
    bool doubledDelimiters = false; // a "*%%" or "%%ADD"
    bool badDefinition = false;     // a definition whose code does not fit an int or whose template is blank
    QList<std::pair<int, qsizetype>> definitions; // D code and start of its line in the piece, in order
    QList<Selection> selections; // the first selection of each D code (and the first that does not fit), in order
};
EncodedApertureLines readEncodedApertureLines(QByteArrayView piece);

// verifyEncodedApertures of `encoded` from the lines of its pieces: `pieces` in file order, each with its start in
// `encoded`; together they are the whole file. The same answer and message as reading the whole file.
bool verifyEncodedApertureLines(QByteArrayView encoded,
                                const QList<std::pair<qsizetype, const EncodedApertureLines *>> &pieces,
                                int expectedApertureCount, QString *error = nullptr);

} // namespace Gerber
