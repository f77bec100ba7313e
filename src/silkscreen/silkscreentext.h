#pragma once

#include "cadobjects.h"
#include "projectimage.h"

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

// Silkscreen lettering is stored as ordinary strokes of the silkscreen layer, drawn with a built-in single-line
// font; every stroke of a text carries the text's record in its comment so the editor can rebuild the text.
namespace Silkscreen {

struct TextRecord {
    QString id;
    QString text;   // trimmed, upper-cased, 1 to 120 UTF-16 code units
    double x = 0.0; // top-left corner in layer pixels
    double y = 0.0;
    double height = 1.2;  // cap height in mm, at least 0.3
    double stroke = 0.15; // line width in mm, above 0 and at most height / 3
    double angle = 0.0;   // degrees about the top-left corner, clockwise on screen

    bool operator==(const TextRecord &) const = default;
};

extern const QString kTextMarker;  // "VLM_SILK_TEXT:"
extern const QString kBodyMarker;  // "VLM_SILK_BODY:"
extern const QString kGroupMarker; // "VLM_SILK_GROUP:"

// The message of every refused text record.
QString textInputMessage();

// The record in a stroke's comment; none for another comment, bad JSON or an object without an id.
std::optional<TextRecord> parseTextMarker(const CADTrace &stroke);
QString formatTextMarker(const TextRecord &record);

// The glyph of one character after the look-alike replacement (Cyrillic letters drawn as Latin ones), or an
// empty string when the font has none. Case-sensitive.
QString glyphStrokes(QChar character);

// The strokes of a text in the layer's pixels; empty with the reason in `error` (cleared first) on failure.
QList<CADTrace> buildTextStrokes(const ProjectImage &layer, const TextRecord &record, QString *error = nullptr);

// Integer pixel of a precise one: halves away from zero, clamped to the 32-bit range.
QPoint roundedPixel(const QPointF &pixel);

} // namespace Silkscreen
