/*
 * Turns a line of text into polylines for the silkscreen layer and keeps the text's parameters in
 * the strokes themselves. buildTextStrokes() normalises and checks a record, looks up each
 * character through glyphStrokes(), lays the glyphs out in millimetres and maps the points back to
 * layer pixels. Each stroke gets the same comment, written by formatTextMarker(), so
 * parseTextMarker() can recover the whole record from a single stroke. The glyph table is the only
 * shared state and does not change once built.
 */
#include "silkscreentext.h"

#include "objectidentity.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTransform>

#include <cmath>
#include <limits>

namespace Silkscreen {

// parseTextMarker() matches this prefix exactly, case included, at the very start of a comment.
// Changing it makes strokes that already carry the old prefix unreadable as text.
const QString kTextMarker = QStringLiteral("VLM_SILK_TEXT:");
const QString kBodyMarker = QStringLiteral("VLM_SILK_BODY:");
const QString kGroupMarker = QStringLiteral("VLM_SILK_GROUP:");

namespace {

// Grid 4 units wide and 6 high, y downwards, row 6 the baseline. Strokes split at "|", points at blanks.
const QHash<QChar, QString> &glyphTable() {
    // A function-local static is built once even when two threads ask first.
    static const QHash<QChar, QString> table = [] {
        // "A" is two strokes: 0,6 to 2,0 to 4,6, then the bar 1,4 to 3,4. A few glyphs leave the
        // box on purpose: tails reach row 7 and the bar over U+0419 sits at row -1. At a height of
        // 1.2 mm one row is 0.2 mm, so that bar lies 0.2 mm above the text's anchor.
        const struct {
            char16_t character;
            const char *strokes;
        } entries[] = {
            {u'A', "0,6 2,0 4,6|1,4 3,4"},
            {u'B', "0,6 0,0 3,0 4,1 4,2 3,3 0,3|3,3 4,4 4,5 3,6 0,6"},
            {u'C', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
            {u'D', "0,6 0,0 2,0 4,2 4,4 2,6 0,6"},
            {u'E', "4,0 0,0 0,6 4,6|0,3 3,3"},
            {u'F', "4,0 0,0 0,6|0,3 3,3"},
            {u'G', "4,1 3,0 1,0 0,1 0,5 1,6 4,6 4,3 2,3"},
            {u'H', "0,0 0,6|4,0 4,6|0,3 4,3"},
            {u'I', "0,0 4,0|2,0 2,6|0,6 4,6"},
            {u'J', "0,5 1,6 3,6 4,5 4,0"},
            {u'K', "0,0 0,6|4,0 0,3 4,6"},
            {u'L', "0,0 0,6 4,6"},
            {u'M', "0,6 0,0 2,3 4,0 4,6"},
            {u'N', "0,6 0,0 4,6 4,0"},
            {u'O', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
            {u'P', "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
            {u'Q', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2,4 4,6"},
            {u'R', "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"},
            {u'S', "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
            {u'T', "0,0 4,0|2,0 2,6"},
            {u'U', "0,0 0,5 1,6 3,6 4,5 4,0"},
            {u'V', "0,0 2,6 4,0"},
            {u'W', "0,0 1,6 2,3 3,6 4,0"},
            {u'X', "0,0 4,6|4,0 0,6"},
            {u'Y', "0,0 2,3 4,0|2,3 2,6"},
            {u'Z', "0,0 4,0 0,6 4,6"},
            {u'0', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|0,5 4,1"},
            {u'1', "1,1 2,0 2,6|0,6 4,6"},
            {u'2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
            {u'3', "0,0 4,0 2,3 4,4 4,5 3,6 0,6|1,3 2,3"},
            {u'4', "3,6 3,0 0,4 4,4"},
            {u'5', "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6"},
            {u'6', "4,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
            {u'7', "0,0 4,0 1,6"},
            {u'8', "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0|1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
            {u'9', "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 0,6"},
            {u'+', "0,3 4,3|2,1 2,5"},
            {u'-', "0,3 4,3"},
            {u'_', "0,6 4,6"},
            {u'/', "0,6 4,0"},
            {u'.', "2,5.8 2,6"},
            {u':', "2,1.8 2,2|2,4.8 2,5"},
            {u'(', "3,0 1,2 1,4 3,6"},
            {u')', "1,0 3,2 3,4 1,6"},
            {u'=', "0,2 4,2|0,4 4,4"},
            {u'\u0411', "4,0 0,0 0,6 3,6 4,5 4,4 3,3 0,3"},
            {u'\u0413', "0,6 0,0 4,0"},
            {u'\u0414', "0,6 1,4 1,0 3,0 3,6|0,7 0,6 4,6 4,7"},
            {u'\u0416', "0,0 4,6|4,0 0,6|2,0 2,6"},
            {u'\u0417', "0,0 3,0 4,1 4,2 3,3 1,3|3,3 4,4 4,5 3,6 0,6"},
            {u'\u0418', "0,0 0,6 4,0 4,6"},
            {u'\u0419', "0,0 0,6 4,0 4,6|1,-1 3,-1"},
            {u'\u041B', "0,6 1,5 2,0 4,0 4,6"},
            {u'\u041F', "0,6 0,0 4,0 4,6"},
            {u'\u0423', "0,0 2,3|4,0 1,6 0,6"},
            {u'\u0424', "2,0 2,6|1,1 3,1 4,2 4,4 3,5 1,5 0,4 0,2 1,1"},
            {u'\u0426', "0,0 0,6 4,6 4,0|4,6 4,7"},
            {u'\u0427', "0,0 0,3 4,3|4,0 4,6"},
            {u'\u0428', "0,0 0,6 4,6 4,0|2,0 2,6"},
            {u'\u0429', "0,0 0,6 4,6 4,0|2,0 2,6|4,6 4,7"},
            {u'\u042A', "0,0 1,0 1,6 3,6 4,5 4,4 3,3 1,3"},
            {u'\u042B', "0,0 0,6 2,6 3,5 3,4 2,3 0,3|4,0 4,6"},
            {u'\u042C', "0,0 0,6 3,6 4,5 4,4 3,3 0,3"},
            {u'\u042D', "0,1 1,0 3,0 4,1 4,5 3,6 1,6 0,5|2,3 4,3"},
            {u'\u042E', "0,0 0,6|0,3 1,3|2,0 3,0 4,1 4,5 3,6 2,6 1,5 1,1 2,0"},
            {u'\u042F', "4,6 4,0 1,0 0,1 0,2 1,3 4,3|2,3 0,6"},
        };
        QHash<QChar, QString> glyphs;
        for (const auto &entry : entries)
            glyphs.insert(QChar(entry.character), QString::fromLatin1(entry.strokes));
        return glyphs;
    }();
    return table;
}

bool isFinite(double value) {
    return std::isfinite(value);
}

// Limits a value to what an int can hold, because converting a larger double or a NaN to int is
// undefined behaviour. The first test is written as a negation so that NaN, which fails every
// comparison, also ends at the low limit.
double clampToInt(double value) {
    const double rounded = std::round(value); // halves away from zero
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    if (!(rounded >= low))
        return low;
    return rounded > high ? high : rounded;
}

} // namespace

// The numbers in this message repeat the limits tested in buildTextStrokes(); change both
// together.
QString textInputMessage() {
    return QStringLiteral("Введите текст (до 120 символов), высоту от 0,3 мм и толщину не более трети высоты.");
}

QPoint roundedPixel(const QPointF &pixel) {
    return QPoint(int(clampToInt(pixel.x())), int(clampToInt(pixel.y())));
}

// A numeric field that is missing or not a number becomes 0, not the default of TextRecord, and a
// missing text becomes empty. Such a record is still returned, so a parsed record may be one that
// buildTextStrokes() refuses, for example with height 0.
std::optional<TextRecord> parseTextMarker(const CADTrace &stroke) {
    if (!stroke.comment.startsWith(kTextMarker))
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(stroke.comment.mid(kTextMarker.size()).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    TextRecord record;
    record.id = id.toString();
    record.text = object.value(QStringLiteral("text")).toString();
    record.x = object.value(QStringLiteral("x")).toDouble(0.0);
    record.y = object.value(QStringLiteral("y")).toDouble(0.0);
    record.height = object.value(QStringLiteral("height")).toDouble(0.0);
    record.stroke = object.value(QStringLiteral("stroke")).toDouble(0.0);
    record.angle = object.value(QStringLiteral("angle")).toDouble(0.0);
    return record;
}

// JSON has no NaN or infinity, so such a value would not survive the round trip.
// buildTextStrokes() therefore calls this only after its finite checks.
QString formatTextMarker(const TextRecord &record) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), record.id);
    object.insert(QStringLiteral("text"), record.text);
    object.insert(QStringLiteral("x"), record.x);
    object.insert(QStringLiteral("y"), record.y);
    object.insert(QStringLiteral("height"), record.height);
    object.insert(QStringLiteral("stroke"), record.stroke);
    object.insert(QStringLiteral("angle"), record.angle);
    return kTextMarker + QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString glyphStrokes(QChar character) {
    // The two strings are paired by index: the sixth Cyrillic letter is drawn as the sixth Latin
    // one, H. They must keep equal length and order. The last pair draws U+0401 as a plain E,
    // without its dots.
    static const QString lookAlikes = QStringLiteral("АВЕКМНОРСТХЁ");
    static const QString latin = QStringLiteral("ABEKMHOPCTXE");
    const qsizetype position = lookAlikes.indexOf(character);
    if (position >= 0)
        character = latin.at(position);
    return glyphTable().value(character);
}

// Works all or nothing: one unsupported character discards the strokes already built. An accepted
// text has at least one visible character and each glyph has at least one stroke, so an empty list
// always means failure, and callers test for just that.
QList<CADTrace> buildTextStrokes(const ProjectImage &layer, const TextRecord &source, QString *error) {
    if (error)
        error->clear();
    TextRecord record = source;
    // Done before the checks because both steps change the length: trimming can leave nothing, and
    // upper-casing can lengthen the text, as ß becomes SS. The marker stores this normalised text.
    record.text = record.text.trimmed().toUpper();
    if (record.id.isEmpty())
        record.id = makeUuidText();
    const double mmPerPixel = layer.millimetersPerPixel();
    // The finite tests are needed beside the range tests, since an infinite height would pass "at
    // least 0.3". With a height of 1.2 mm the stroke may be at most 0.4 mm wide.
    const bool valid = !record.text.isEmpty() && record.text.size() <= 120 && isFinite(mmPerPixel) &&
                       mmPerPixel > 0.0 && isFinite(record.x) && isFinite(record.y) && isFinite(record.height) &&
                       record.height >= 0.3 && isFinite(record.stroke) && record.stroke > 0.0 &&
                       record.stroke <= record.height / 3.0 && isFinite(record.angle);
    if (!valid) {
        if (error)
            *error = textInputMessage();
        return {};
    }
    const QPointF origin = layer.mapPixelToMillimeters(QPointF(record.x, record.y));
    QTransform placement;
    // QTransform applies the later call first, so a point is rotated about the text's own corner
    // and then moved to the anchor. Swapping the two lines would swing the anchor around the
    // millimetre origin.
    placement.translate(origin.x(), origin.y());
    placement.rotate(record.angle);
    const double unit = record.height / 6.0;
    const QString comment = formatTextMarker(record);
    CADTrace prototype;
    prototype.width_mm = record.stroke;
    prototype.comment = comment;

    QList<CADTrace> strokes;
    double pen = 0.0;
    for (const QChar character : std::as_const(record.text)) {
        // A blank draws nothing and only advances the pen, by 0.72 mm at a height of 1.2 mm.
        if (character.isSpace()) {
            pen += 0.6 * record.height;
            continue;
        }
        const QString glyph = glyphStrokes(character);
        if (glyph.isEmpty()) {
            if (error)
                *error = QStringLiteral("Не поддерживается символ: ") + character;
            return {};
        }
        for (const QString &strokeText : glyph.split(QLatin1Char('|'))) {
            CADTrace stroke = prototype;
            // The number is the count of strokes so far in the whole text, not in the glyph: "AB"
            // gives 0 and 1 for A, then 2 and 3 for B. This keeps the ids distinct within a text.
            stroke.id = QStringLiteral("silk_text_%1_%2").arg(record.id).arg(strokes.size());
            for (const QString &pointText : strokeText.split(QLatin1Char(' '))) {
                const QStringList xy = pointText.split(QLatin1Char(','));
                const double gx = xy.value(0).toDouble();
                const double gy = xy.value(1).toDouble();
                // With height 1.2 the unit is 0.2 mm, and the second letter starts at pen 1.14.
                // Its grid point 4,6 becomes x = 0.8 + 1.14 = 1.94 mm and y = 1.2 mm, before
                // rotation.
                const QPointF local(gx * unit + pen, gy * unit);
                const QPointF pixel = layer.mapMillimetersToPixel(placement.map(local));
                // Both lists get one entry per point, so the same index means the same point in
                // each.
                stroke.precise_points.append(pixel);
                stroke.points.append(roundedPixel(pixel));
            }
            strokes.append(stroke);
        }
        // The advance is 5.7 grid units for a glyph 4 wide, which leaves 1.7 units between
        // letters: 0.34 mm at a height of 1.2 mm, measured between line centres.
        pen += 0.95 * record.height;
    }
    return strokes;
}

} // namespace Silkscreen
