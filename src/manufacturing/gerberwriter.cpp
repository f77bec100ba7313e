#include "gerberwriter.h"

#include "gerbergeometry.h"
#include "gerberlayerchecks.h"
#include "gerbertext.h"
#include "manufacturinglayers.h"
#include "perftrace.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace Gerber {

namespace {

constexpr double samePointTolerance = 5e-7;
constexpr double unitsPerMillimetre = 1e6;
// Primitives a layer writes in one part of its text; the parts are written side by side.
constexpr qsizetype primitivesPerPart = 256;
// A part also ends once its primitives are expected to take this many bytes: large regions go in parts of a few.
constexpr qsizetype bytesPerPart = 64 * 1024;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// Millionths of a millimetre, rounded half away from zero. Callers range-check; this only keeps the
// conversion defined for values that do not fit.
qint64 toOutputUnits(double millimetres) {
    const double units = millimetres * unitsPerMillimetre;
    // Numbers this large are whole already, so these limits are those of the rounded value.
    if (!(std::abs(units) < 9.2e18)) {
        if (std::isnan(units))
            return 0;
        return units > 0.0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    // std::round without the library call: the fraction left by truncation is exact.
    qint64 whole = qint64(units);
    const double fraction = units - double(whole);
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    return whole;
}

bool isUnrotated(double degrees) {
    return std::abs(std::fmod(degrees, 360.0)) <= samePointTolerance;
}

bool isRoundedRectangle(const Aperture &aperture) {
    return aperture.attributes.value(QStringLiteral("GerberMacroShape")) == QLatin1String("RoundedRectangle");
}

bool closeTo(const QPointF &a, const QPointF &b) {
    return std::abs(a.x() - b.x()) <= samePointTolerance && std::abs(a.y() - b.y()) <= samePointTolerance;
}

QString creationDateText(const QDateTime &creationTime) {
    const QDateTime time = creationTime.isValid() ? creationTime : QDateTime::currentDateTimeUtc();
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// The rotated shapes are built the one way every reader draws alike: only the centre-line rectangles carry the
// rotation; each circle is placed at its rotated centre, computed in place from the cosine and sine of the
// rotation, which come as the last two parameters. Common readers get the rest wrong: gerbv ignores the rotation of
// a circle primitive, readers mishandle macro variables, and one evaluates an expression that begins with a unary
// minus as if the minus were not there; so no circle is rotated, no variable is defined and no expression starts
// with a minus.
//
// Rounded rectangle: width, height, corner radius, rotation, cosine, sine. A cross of two rectangles and a circle in
// each corner.
const char *const roundedRectangleMacro = "%AMVLM_RRECT*\n"
                                          "21,1,$1,$2-$3-$3,0,0,$4*\n"
                                          "21,1,$1-$3-$3,$2,0,0,$4*\n"
                                          "1,1,2x$3,$1x$5/2-$3x$5-$2x$6/2+$3x$6,$1x$6/2-$3x$6+$2x$5/2-$3x$5*\n"
                                          "1,1,2x$3,$3x$5-$1x$5/2-$2x$6/2+$3x$6,$3x$6-$1x$6/2+$2x$5/2-$3x$5*\n"
                                          "1,1,2x$3,$3x$5-$1x$5/2+$2x$6/2-$3x$6,$3x$6-$1x$6/2-$2x$5/2+$3x$5*\n"
                                          "1,1,2x$3,$1x$5/2-$3x$5+$2x$6/2-$3x$6,$1x$6/2-$3x$6-$2x$5/2+$3x$5*\n"
                                          "%\n";
const char *const rectangleMacro = "%AMVLM_RECT*21,1,$1,$2,0,0,$3*%\n";
// Obround, wider than high (H) or higher than wide (V): width, height, rotation, cosine, sine. The straight part
// between the two end circles, and a circle of the shorter side's diameter at each end of the longer axis.
const char *const obroundHorizontalMacro = "%AMVLM_OBROUND_H*\n"
                                           "21,1,$1-$2,$2,0,0,$3*\n"
                                           "1,1,$2,$1x$4/2-$2x$4/2,$1x$5/2-$2x$5/2*\n"
                                           "1,1,$2,$2x$4/2-$1x$4/2,$2x$5/2-$1x$5/2*\n"
                                           "%\n";
const char *const obroundVerticalMacro = "%AMVLM_OBROUND_V*\n"
                                         "21,1,$1,$2-$1,0,0,$3*\n"
                                         "1,1,$1,$1x$5/2-$2x$5/2,$2x$4/2-$1x$4/2*\n"
                                         "1,1,$1,$2x$5/2-$1x$5/2,$1x$4/2-$2x$4/2*\n"
                                         "%\n";

} // namespace

namespace {

// Escapes into the text being written; escapeGerberText gives the same as a text.
void appendEscaped(GerberText &out, QStringView text) {
    static const char hex[] = "0123456789abcdef";
    // At most ten bytes ("\U" and eight digits) for each code unit.
    char *begin = out.room(10 * text.size());
    char *p = begin;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        const bool special = codePoint == U'%' || codePoint == U'*' || codePoint == U',' || codePoint == U'\\';
        if (codePoint >= 0x20 && codePoint <= 0x7E && !special) {
            *p++ = char(codePoint);
            continue;
        }
        if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int digits = codePoint <= 0xFFFF ? 4 : 8;
        *p++ = '\\';
        *p++ = digits == 4 ? 'u' : 'U';
        for (int d = digits - 1; d >= 0; --d)
            *p++ = hex[(codePoint >> (4 * d)) & 0xF];
    }
    out.advance(p - begin);
}

// "X<x>Y<y><operation>*" and a line feed; `operation` is "D01", "D02" or "D03".
void appendCoordinate(GerberText &out, const QPointF &point, const char *operation) {
    char *begin = out.room(48);
    char *p = begin;
    *p++ = 'X';
    p = writeDecimal(p, toOutputUnits(point.x()));
    *p++ = 'Y';
    p = writeDecimal(p, toOutputUnits(point.y()));
    *p++ = operation[0];
    *p++ = operation[1];
    *p++ = operation[2];
    *p++ = '*';
    *p++ = '\n';
    out.advance(p - begin);
}

// The selection line of each aperture of a file ("D12*" and a line feed), by aperture id.
struct DCodeSelection {
    char text[16];
    qsizetype size = 0;
};
// The selections by aperture id. Runs of primitives share an aperture, so the last id found is remembered (each
// part of a file has its table).
class DCodeTable {
public:
    void reserve(qsizetype size) { m_selections.reserve(size); }
    void insert(const QString &id, const DCodeSelection &selection) { m_selections.insert(id, selection); }
    const DCodeSelection *find(const QString &id) {
        if (m_lastId && *m_lastId == id)
            return m_last;
        const auto found = m_selections.constFind(id);
        if (found == m_selections.cend())
            return nullptr;
        m_lastId = &id;
        m_last = &*found;
        return m_last;
    }

private:
    QHash<QString, DCodeSelection> m_selections;
    const QString *m_lastId = nullptr;
    const DCodeSelection *m_last = nullptr;
};

DCodeSelection selectionOf(int dCode) {
    DCodeSelection selection;
    char *p = selection.text;
    *p++ = 'D';
    p = writeDecimal(p, dCode);
    *p++ = '*';
    *p++ = '\n';
    selection.size = p - selection.text;
    return selection;
}

DCodeTable dCodeTable(const DCodeMap &dCodes) {
    DCodeTable table;
    table.reserve(dCodes.size());
    for (auto it = dCodes.cbegin(); it != dCodes.cend(); ++it)
        table.insert(it.key(), selectionOf(it.value()));
    return table;
}

// What a region writes as its aperture function: it follows the layer's file function alone.
QByteArrayView regionFunction(const Layer &layer) {
    using ManufacturingLayers::Type;
    const std::optional<Type> type = ManufacturingLayers::typeOfFileFunction(layer.fileFunction);
    if (!type)
        return {};
    switch (*type) {
    case Type::BoardOutline:
        return "Profile";
    case Type::Copper:
        return "Conductor";
    case Type::SolderMask:
    case Type::Silkscreen:
    case Type::SolderPaste:
        break;
    }
    return {};
}

// The "%TO." lines of the primitive; true when any was written. The pin number is looked up only for a primitive
// with a reference designator (footprint pads).
bool appendObjectAttributes(GerberText &out, const Primitive &primitive) {
    static const QString netKey = QStringLiteral("NetName");
    static const QString referenceKey = QStringLiteral("ReferenceDesignator");
    static const QString pinKey = QStringLiteral("PinNumber");
    const AttributeMap &attributes = primitive.attributes;
    if (attributes.isEmpty())
        return false;
    bool wrote = false;
    const auto net = attributes.constFind(netKey);
    if (net != attributes.cend()) {
        out.appendLiteral("%TO.N,");
        appendEscaped(out, *net);
        out.appendLiteral("*%\n");
        wrote = true;
    }
    const auto reference = attributes.constFind(referenceKey);
    if (reference != attributes.cend() && !reference->isEmpty()) {
        const auto pin = attributes.constFind(pinKey);
        if (pin != attributes.cend()) {
            out.appendLiteral("%TO.P,");
            appendEscaped(out, *reference);
            out.append(",", 1);
            appendEscaped(out, *pin);
            out.appendLiteral("*%\n");
            wrote = true;
        }
    }
    return wrote;
}

// writePrimitive into the file's bytes; on failure nothing stays appended and `darkPolarity` is unchanged.
bool appendPrimitive(QByteArrayView function, const Primitive &primitive, DCodeTable &dCodes, GerberText &out,
                     bool &darkPolarity, QString *error) {
    if (primitive.points.isEmpty())
        return fail(error, QStringLiteral("Gerber primitive '%1' has no coordinates.").arg(primitive.id));
    const qsizetype start = out.size();
    bool polarity = darkPolarity;
    if (primitive.darkPolarity != polarity) {
        polarity = primitive.darkPolarity;
        if (polarity)
            out.appendLiteral("%LPD*%\n");
        else
            out.appendLiteral("%LPC*%\n");
    }
    const bool attributes = appendObjectAttributes(out, primitive);

    const QList<QPointF> &points = primitive.points;
    if (primitive.kind == PrimitiveKind::Region) {
        if (!function.isEmpty()) {
            out.appendLiteral("%TA.AperFunction,");
            out.append(function);
            out.appendLiteral("*%\n");
        }
        out.appendLiteral("G36*\n");
        appendCoordinate(out, points.first(), "D02");
        for (qsizetype i = 1; i < points.size(); ++i)
            appendCoordinate(out, points.at(i), "D01");
        if (!closeTo(points.last(), points.first()))
            appendCoordinate(out, points.first(), "D01");
        out.appendLiteral("G37*\n");
        if (!function.isEmpty())
            out.appendLiteral("%TD.AperFunction*%\n");
    } else {
        const DCodeSelection *dCode = dCodes.find(primitive.apertureId);
        if (!dCode) {
            out.truncate(start);
            return fail(error, QStringLiteral("Primitive '%1' references an undefined aperture.").arg(primitive.id));
        }
        out.append(dCode->text, dCode->size);
        if (primitive.kind == PrimitiveKind::Flash) {
            appendCoordinate(out, points.first(), "D03");
        } else {
            // Points within the tolerance of the last kept one are dropped.
            const QPointF *kept = &points.first();
            appendCoordinate(out, *kept, "D02");
            qsizetype keptCount = 1;
            for (qsizetype i = 1; i < points.size(); ++i) {
                const QPointF &point = points.at(i);
                if (closeTo(point, *kept))
                    continue;
                kept = &point;
                appendCoordinate(out, point, "D01");
                ++keptCount;
            }
            if (keptCount < 2) {
                out.truncate(start);
                return fail(error, QStringLiteral("Draw primitive '%1' has no non-zero segment.").arg(primitive.id));
            }
        }
    }
    if (attributes)
        out.appendLiteral("%TD*%\n");
    darkPolarity = polarity;
    return true;
}

// "X" and the cosine, "X" and the sine of the rotation, as the macros with rotated circles take them.
QString rotationParameters(double degrees) {
    const double radians = degrees * M_PI / 180.0;
    return u'X' + formatApertureValue(std::cos(radians)) + u'X' + formatApertureValue(std::sin(radians));
}

// The definition lines of one aperture, or none with the reason in `error`.
std::optional<QString> apertureDefinitionLines(int dCode, const Aperture &aperture, QString *error) {
    const double w = aperture.size.width();
    const double h = aperture.size.height();
    if (!(std::round(w * unitsPerMillimetre) >= 1.0) || !(std::round(h * unitsPerMillimetre) >= 1.0)) {
        fail(error,
             QStringLiteral("Aperture '%1' is smaller than the 0.000001 mm output resolution.").arg(aperture.id));
        return std::nullopt;
    }

    const auto f = formatApertureValue;
    const QString rotation = f(aperture.rotationDegrees);
    QString shapeTemplate;
    if (isRoundedRectangle(aperture)) {
        bool ok = false;
        const double r = aperture.attributes.value(QStringLiteral("CornerRadiusMillimeters")).toDouble(&ok);
        // A NaN radius would slip through the range test and end up in the file.
        if (!ok || !std::isfinite(r) || r <= 0.0 || r >= std::min(w, h) * 0.5) {
            fail(error,
                 QStringLiteral("Rounded rectangle aperture '%1' has an invalid corner radius.").arg(aperture.id));
            return std::nullopt;
        }
        shapeTemplate = QStringLiteral("VLM_RRECT,") + f(w) + u'X' + f(h) + u'X' + f(r) + u'X' + rotation +
                        rotationParameters(aperture.rotationDegrees);
    } else {
        const bool unrotated = isUnrotated(aperture.rotationDegrees);
        switch (aperture.shape) {
        case ApertureShape::Circle:
            if (std::abs(w - h) > samePointTolerance) {
                fail(error, QStringLiteral("Circle aperture '%1' must have equal width and height.").arg(aperture.id));
                return std::nullopt;
            }
            shapeTemplate = QStringLiteral("C,") + f(w);
            break;
        case ApertureShape::Rectangle:
            shapeTemplate = unrotated ? QStringLiteral("R,") + f(w) + u'X' + f(h)
                                      : QStringLiteral("VLM_RECT,") + f(w) + u'X' + f(h) + u'X' + rotation;
            break;
        case ApertureShape::Obround:
            if (unrotated)
                shapeTemplate = QStringLiteral("O,") + f(w) + u'X' + f(h);
            else
                shapeTemplate = (w >= h ? QStringLiteral("VLM_OBROUND_H,") : QStringLiteral("VLM_OBROUND_V,")) + f(w) +
                                u'X' + f(h) + u'X' + rotation + rotationParameters(aperture.rotationDegrees);
            break;
        case ApertureShape::Polygon:
        default:
            if (std::abs(w - h) > samePointTolerance || aperture.vertexCount < 3) {
                fail(error, QStringLiteral("Polygon aperture '%1' has invalid geometry.").arg(aperture.id));
                return std::nullopt;
            }
            shapeTemplate =
                QStringLiteral("P,") + f(w) + u'X' + QString::number(aperture.vertexCount) + u'X' + rotation;
            break;
        }
    }

    const QString function = aperture.attributes.value(QStringLiteral("AperFunction"));
    QString lines;
    if (!function.isEmpty()) {
        QStringList parts = function.split(QLatin1Char(','));
        for (QString &part : parts)
            part = escapeGerberText(part);
        lines += QStringLiteral("%TA.AperFunction,") + parts.join(QLatin1Char(',')) + QStringLiteral("*%\n");
    }
    lines += QStringLiteral("%ADD") + QString::number(dCode) + shapeTemplate + QStringLiteral("*%\n");
    if (!function.isEmpty())
        lines += QStringLiteral("%TD.AperFunction*%\n");
    return lines;
}

// The bytes a few hundred primitives are expected to take: most of a layer file is coordinate lines.
qsizetype expectedBytes(const QList<Primitive> &primitives, qsizetype begin, qsizetype end) {
    qsizetype bytes = 0;
    for (qsizetype i = begin; i < end; ++i)
        bytes += 96 + 24 * primitives.at(i).points.size();
    return bytes;
}

// A run of primitives written as one piece of a layer's text; runs are written side by side and joined in order.
// Each starts in the polarity that the primitives before it leave (every primitive written sets it to its own), so
// the text is that of one pass, and the first primitive that fails in list order is the one reported. Each run also
// finds the largest coordinate of all its primitives for the coordinate format of the head.
struct Part : PrimitivesWrittenAhead::Run {
    bool written = false;
};

// The parts of the primitives [begin, end), in the polarity the primitive before `begin` leaves.
void addParts(QList<Part> &parts, const Layer &layer, qsizetype begin, qsizetype end) {
    bool darkPolarity = begin == 0 || layer.primitives.at(begin - 1).darkPolarity;
    while (begin < end) {
        Part part;
        part.begin = begin;
        part.end = begin;
        qsizetype bytes = 0;
        const qsizetype last = std::min(end, begin + primitivesPerPart);
        while (part.end < last && bytes < bytesPerPart) {
            bytes += expectedBytes(layer.primitives, part.end, part.end + 1);
            ++part.end;
        }
        part.darkPolarity = darkPolarity;
        parts.append(part);
        darkPolarity = layer.primitives.at(part.end - 1).darkPolarity;
        begin = part.end;
    }
}

void writeRun(QByteArrayView function, const QList<Primitive> &primitives, const DCodeTable &dCodes,
              PrimitivesWrittenAhead::Run &part) {
    DCodeTable partCodes = dCodes;
    double largest = 0.0;
    for (qsizetype i = part.begin; i < part.end; ++i) {
        for (const QPointF &point : primitives.at(i).points) {
            largest = std::max(largest, std::abs(point.x()));
            largest = std::max(largest, std::abs(point.y()));
        }
    }
    part.largest = largest;
    GerberText text(expectedBytes(primitives, part.begin, part.end));
    bool darkPolarity = part.darkPolarity;
    for (qsizetype i = part.begin; i < part.end && part.ok; ++i)
        part.ok = appendPrimitive(function, primitives.at(i), partCodes, text, darkPolarity, &part.error);
    part.text = text.take();
    if (part.ok) {
        part.lines = readEncodedApertureLines(part.text);
        part.linesRead = part.text.constData();
    }
}

// The apertures sorted by id: the D codes of a file are given in this order from 10 on.
QList<const Aperture *> sortedApertures(const Layer &layer) {
    QList<const Aperture *> sorted;
    sorted.reserve(layer.apertures.size());
    for (const Aperture &aperture : layer.apertures)
        sorted.append(&aperture);
    std::sort(sorted.begin(), sorted.end(), [](const Aperture *a, const Aperture *b) { return a->id < b->id; });
    return sorted;
}

// The stretches of the layer's text written ahead that the writer would write exactly so: bound to this very
// primitive list, in order and apart, each in the polarity the primitive before it leaves, with the aperture function
// of the layer's regions and every aperture with the D code it was written with.
QList<const PrimitivesWrittenAhead::Stretch *> usableStretches(const Layer &layer,
                                                               const QList<const Aperture *> &sorted) {
    QList<const PrimitivesWrittenAhead::Stretch *> usable;
    const PrimitivesWrittenAhead *ahead = layer.writtenAhead.get();
    if (!ahead || !ahead->bound || !ahead->boundPrimitives.isSharedWith(layer.primitives))
        return usable;
    QHash<QString, int> dCodes;
    dCodes.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i)
        dCodes.insert(sorted.at(i)->id, int(10 + i));
    const QByteArrayView function = regionFunction(layer);
    qsizetype next = 0;
    for (const PrimitivesWrittenAhead::Stretch &stretch : ahead->stretches) {
        if (stretch.begin < next || stretch.count <= 0 || stretch.begin + stretch.count > layer.primitives.size() ||
            QByteArrayView(stretch.regionFunction) != function)
            continue;
        const bool before = stretch.begin == 0 || layer.primitives.at(stretch.begin - 1).darkPolarity;
        bool same = before == stretch.startsDark;
        for (auto it = stretch.dCodes.cbegin(); same && it != stretch.dCodes.cend(); ++it) {
            const auto found = dCodes.constFind(it.key());
            same = found != dCodes.cend() && *found == it.value();
        }
        if (!same)
            continue;
        usable.append(&stretch);
        next = stretch.begin + stretch.count;
    }
    return usable;
}

// Steps after the layer checks: the coordinate range, the head, the apertures, the primitives and the re-read.
EncodedGerberFile encodeLayer(const Document &document, const Layer &layer, const PackageOptions &options,
                              QString *error) {
    const EncodedGerberFile refused;

    const QList<const Aperture *> sorted = sortedApertures(layer);
    DCodeTable dCodes;
    dCodes.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i)
        dCodes.insert(sorted.at(i)->id, selectionOf(int(10 + i)));

    // The primitives are written in parts side by side (addParts, writeRun) and joined in order; the head, which
    // needs the largest coordinate of them all, is written afterwards.
    // A run of the primitives written ahead is taken as it is, between the parts written here.
    const QList<const PrimitivesWrittenAhead::Stretch *> stretches = usableStretches(layer, sorted);
    PerfTrace trace(stretches.isEmpty() ? "manufacturing.gerber.layer_text" : "manufacturing.gerber.layer_text_ahead",
                    0.0);
    QList<Part> parts;
    qsizetype next = 0;
    for (const PrimitivesWrittenAhead::Stretch *stretch : stretches) {
        addParts(parts, layer, next, stretch->begin);
        for (const PrimitivesWrittenAhead::Run &run : stretch->runs) {
            Part part;
            static_cast<PrimitivesWrittenAhead::Run &>(part) = run;
            part.begin += stretch->begin;
            part.end += stretch->begin;
            part.written = true;
            parts.append(part);
        }
        next = stretch->begin + stretch->count;
    }
    addParts(parts, layer, next, layer.primitives.size());
    const QByteArrayView function = regionFunction(layer);
    const std::function<void(Part &)> writePart = [&](Part &part) {
        if (!part.written)
            writeRun(function, layer.primitives, dCodes, part);
    };
    if (parts.size() == 1)
        writePart(parts.first());
    else if (parts.size() > 1)
        Workers::blockingMap(parts, writePart);

    // Integer digits: the fewest (3 to 6) that hold every coordinate of the layer. The largest rounded magnitude
    // is the rounded largest magnitude.
    double largestMagnitude = 0.0;
    for (const Part &part : std::as_const(parts))
        largestMagnitude = std::max(largestMagnitude, part.largest);
    const double largest = std::abs(std::round(largestMagnitude * unitsPerMillimetre));
    int integerDigits = 3;
    while (integerDigits <= 6 && !(largest < std::pow(10.0, integerDigits + 6)))
        ++integerDigits;
    if (integerDigits > 6) {
        fail(error, QStringLiteral("Gerber coordinate exceeds the supported six integer digits."));
        return refused;
    }

    GerberText head(4096);
    head.appendLiteral("G04 Gerber X2 generated by Velmora*\n");
    head.appendLiteral("%TF.GenerationSoftware,");
    appendEscaped(head, options.vendor);
    head.append(",", 1);
    appendEscaped(head, options.application);
    head.append(",", 1);
    appendEscaped(head, options.version);
    head.appendLiteral("*%\n");
    head.appendLiteral("%TF.CreationDate,");
    head.append(creationDateText(options.creationTime).toUtf8());
    head.appendLiteral("*%\n");
    head.appendLiteral("%TF.Part,Single*%\n");
    head.appendLiteral("%TF.FileFunction,");
    head.append(layer.fileFunction.toUtf8());
    head.appendLiteral("*%\n");
    head.appendLiteral("%TF.FilePolarity,");
    head.append(ManufacturingLayers::filePolarity(layer.fileFunction).toUtf8());
    head.appendLiteral("*%\n");
    head.appendLiteral("%TF.SameCoordinates*%\n");
    if (!options.projectGuid.trimmed().isEmpty()) {
        const QUuid guid = QUuid::fromString(options.projectGuid);
        if (guid.isNull() || document.projectName.trimmed().isEmpty() || options.revision.trimmed().isEmpty()) {
            fail(error, QStringLiteral("ProjectId requires a valid GUID, project name and revision."));
            return refused;
        }
        head.appendLiteral("%TF.ProjectId,");
        appendEscaped(head, document.projectName);
        head.append(",", 1);
        head.append(guid.toByteArray(QUuid::WithoutBraces));
        head.append(",", 1);
        appendEscaped(head, options.revision);
        head.appendLiteral("*%\n");
    }
    const char digit = char('0' + integerDigits);
    const char format[] = {'%', 'F', 'S', 'L', 'A', 'X', digit, '6', 'Y', digit, '6', '*', '%', '\n'};
    head.append(format, qsizetype(sizeof(format)));
    head.appendLiteral("%MOMM*%\n");
    head.append(apertureMacroDefinitions(layer).toUtf8());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const std::optional<QString> lines = apertureDefinitionLines(int(10 + i), *sorted.at(i), error);
        if (!lines)
            return refused;
        head.append(lines->toUtf8());
    }
    head.appendLiteral("%LPD*%\n");
    head.appendLiteral("G01*\n");

    static constexpr char tail[] = "M02*\n";
    qsizetype bytes = head.size() + qsizetype(sizeof(tail) - 1);
    // The aperture re-read puts together what was found in each piece as it was written, the head's definitions
    // first, when every piece is whole lines and still the text that was read; otherwise it reads the joined file.
    bool wholeLines = head.view().endsWith('\n');
    for (const Part &part : std::as_const(parts)) {
        if (!part.ok) {
            fail(error, part.error);
            return refused;
        }
        bytes += part.text.size();
        wholeLines =
            wholeLines && part.linesRead == part.text.constData() && (part.text.isEmpty() || part.text.endsWith('\n'));
    }
    const EncodedApertureLines headLines = readEncodedApertureLines(head.view());
    const EncodedApertureLines tailLines = readEncodedApertureLines(QByteArrayView(tail, qsizetype(sizeof(tail) - 1)));
    QList<std::pair<qsizetype, const EncodedApertureLines *>> pieces;
    pieces.reserve(parts.size() + 2);
    pieces.append({qsizetype(0), &headLines});
    // The file is put together once, at its final size; each part's text is let go as soon as it is copied.
    QByteArray content(bytes, Qt::Uninitialized);
    char *out = content.data();
    std::memcpy(out, head.view().data(), size_t(head.size()));
    out += head.size();
    for (Part &part : parts) {
        pieces.append({qsizetype(out - content.constData()), &part.lines});
        std::memcpy(out, part.text.constData(), size_t(part.text.size()));
        out += part.text.size();
        part.text = QByteArray();
    }
    pieces.append({qsizetype(out - content.constData()), &tailLines});
    std::memcpy(out, tail, sizeof(tail) - 1);

    const bool verified = wholeLines
                              ? verifyEncodedApertureLines(content, pieces, int(layer.apertures.size()), error)
                              : verifyEncodedApertures(QByteArrayView(content), int(layer.apertures.size()), error);
    parts.clear();
    if (!verified)
        return refused;

    EncodedGerberFile encoded;
    encoded.sourceLayerId = layer.attributes.value(QStringLiteral("SourceLayerId"));
    encoded.fileName = gerberFileName(layer);
    encoded.content = std::move(content);
    encoded.ok = true;
    return encoded;
}

} // namespace

QString escapeGerberText(const QString &text) {
    GerberText escaped(text.size());
    appendEscaped(escaped, text);
    return QString::fromLatin1(escaped.view());
}

QString formatApertureValue(double value) {
    QString text = QString::number(value, 'f', 6);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString formatCoordinate(const QPointF &point, const QString &operationCode) {
    GerberText line(64);
    line.appendLiteral("X");
    char *begin = line.room(24);
    line.advance(writeDecimal(begin, toOutputUnits(point.x())) - begin);
    line.appendLiteral("Y");
    begin = line.room(24);
    line.advance(writeDecimal(begin, toOutputUnits(point.y())) - begin);
    return QString::fromLatin1(line.view()) + operationCode + u'*';
}

QString apertureMacroDefinitions(const Layer &layer) {
    bool needRounded = false;
    bool needRectangle = false;
    bool needObroundH = false;
    bool needObroundV = false;
    for (const Aperture &aperture : layer.apertures) {
        if (isRoundedRectangle(aperture)) {
            needRounded = true;
            continue;
        }
        if (isUnrotated(aperture.rotationDegrees))
            continue;
        if (aperture.shape == ApertureShape::Rectangle)
            needRectangle = true;
        else if (aperture.shape == ApertureShape::Obround) {
            if (aperture.size.width() >= aperture.size.height())
                needObroundH = true;
            else
                needObroundV = true;
        }
    }
    QString text;
    if (needRounded)
        text += QLatin1String(roundedRectangleMacro);
    if (needRectangle)
        text += QLatin1String(rectangleMacro);
    if (needObroundH)
        text += QLatin1String(obroundHorizontalMacro);
    if (needObroundV)
        text += QLatin1String(obroundVerticalMacro);
    return text;
}

bool writeApertureDefinition(int dCode, const Aperture &aperture, QString &output, QString *error) {
    const std::optional<QString> lines = apertureDefinitionLines(dCode, aperture, error);
    if (!lines)
        return false;
    output += *lines;
    return true;
}

QString writeObjectAttributes(const Primitive &primitive) {
    GerberText lines;
    appendObjectAttributes(lines, primitive);
    return QString::fromLatin1(lines.view());
}

bool writePrimitive(const Layer &layer, const Primitive &primitive, const DCodeMap &dCodes, QString &output,
                    bool &darkPolarity, QString *error) {
    GerberText lines;
    DCodeTable table = dCodeTable(dCodes);
    if (!appendPrimitive(regionFunction(layer), primitive, table, lines, darkPolarity, error))
        return false;
    output += QString::fromLatin1(lines.view());
    return true;
}

EncodedGerberFile writeGerberX2(const Document &document, const Layer &layer, const PackageOptions &options,
                                QString *error) {
    if (error)
        error->clear();
    const EncodedGerberFile refused;

    Document single;
    single.layers.append(layer);
    QString message;
    if (!validateGerberDocument(single, &message)) {
        fail(error, QStringLiteral("Cannot write invalid Gerber layer: ") + message);
        return refused;
    }
    if (!isValidFileFunction(layer.fileFunction)) {
        fail(error, QStringLiteral("Gerber X2 writer does not support file function '%1'.").arg(layer.fileFunction));
        return refused;
    }
    if (!checkLayerMetadata(layer, error) || !checkBoardOutlineClosed(layer, error))
        return refused;
    return encodeLayer(document, layer, options, error);
}

std::shared_ptr<PrimitivesWrittenAhead> writePrimitivesAhead(const Layer &layer, qsizetype from) {
    auto ahead = std::make_shared<PrimitivesWrittenAhead>();
    from = std::clamp<qsizetype>(from, 0, layer.primitives.size());
    if (from == layer.primitives.size())
        return ahead;
    PrimitivesWrittenAhead::Stretch stretch;
    stretch.count = layer.primitives.size() - from;
    stretch.startsDark = from == 0 || layer.primitives.at(from - 1).darkPolarity;
    const QByteArrayView function = regionFunction(layer);
    stretch.regionFunction = function.toByteArray();
    const QList<const Aperture *> sorted = sortedApertures(layer);
    DCodeTable dCodes;
    dCodes.reserve(sorted.size());
    stretch.dCodes.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        dCodes.insert(sorted.at(i)->id, selectionOf(int(10 + i)));
        stretch.dCodes.insert(sorted.at(i)->id, int(10 + i));
    }
    QList<Part> parts;
    addParts(parts, layer, from, layer.primitives.size());
    Workers::blockingMap(parts, [&](Part &part) { writeRun(function, layer.primitives, dCodes, part); });
    stretch.runs.reserve(parts.size());
    for (Part &part : parts) {
        part.begin -= from;
        part.end -= from;
        stretch.runs.append(std::move(part));
    }
    stretch.firstPoints = layer.primitives.at(from).points.constData();
    stretch.lastPoints = layer.primitives.constLast().points.constData();
    ahead->stretches.append(std::move(stretch));
    return ahead;
}

void bindPrimitivesWrittenAhead(Layer &layer) {
    PrimitivesWrittenAhead *ahead = layer.writtenAhead.get();
    if (!ahead)
        return;
    const QList<Primitive> &primitives = std::as_const(layer.primitives);
    ahead->stretches.removeIf([&primitives](const PrimitivesWrittenAhead::Stretch &stretch) {
        const qsizetype last = stretch.begin + stretch.count - 1;
        return stretch.count <= 0 || stretch.begin < 0 || last >= primitives.size() ||
               primitives.at(stretch.begin).points.constData() != stretch.firstPoints ||
               primitives.at(last).points.constData() != stretch.lastPoints;
    });
    if (ahead->stretches.isEmpty()) {
        layer.writtenAhead.reset();
        return;
    }
    ahead->boundPrimitives = layer.primitives;
    ahead->bound = true;
}

EncodedGerberFile writeCheckedGerberX2(const Document &document, const Layer &layer, const PackageOptions &options,
                                       QString *error) {
    if (error)
        error->clear();
    return encodeLayer(document, layer, options, error);
}

} // namespace Gerber
