#include "gerberwriter.h"

#include "gerbergeometry.h"
#include "gerberlayerchecks.h"

#include <QList>
#include <QStringList>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace Gerber {

namespace {

constexpr double samePointTolerance = 5e-7;
constexpr double unitsPerMillimetre = 1e6;
// Primitives a layer writes in one part of its text; the parts are written side by side.
constexpr qsizetype primitivesPerPart = 256;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// Millionths of a millimetre, rounded half away from zero. Callers range-check; this only keeps the
// conversion defined for values that do not fit.
qint64 toOutputUnits(double millimetres) {
    const double units = std::round(millimetres * unitsPerMillimetre);
    if (std::isnan(units))
        return 0;
    if (units >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (units <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(units);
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

// Parameters: width, height, corner radius, rotation, then the cosine and sine of the rotation. The corner circles
// are placed at their rotated centres with every expression written in place: common viewers (gerbv among them)
// ignore the rotation of a circle primitive, mishandle macro variables and drop a unary minus before a variable.
const char *const roundedRectangleMacro = "%AMVLM_RRECT*\n"
                                          "21,1,$1,$2-$3-$3,0,0,$4*\n"
                                          "21,1,$1-$3-$3,$2,0,0,$4*\n"
                                          "1,1,2x$3,$1x$5/2-$3x$5-$2x$6/2+$3x$6,$1x$6/2-$3x$6+$2x$5/2-$3x$5*\n"
                                          "1,1,2x$3,$3x$5-$1x$5/2-$2x$6/2+$3x$6,$3x$6-$1x$6/2+$2x$5/2-$3x$5*\n"
                                          "1,1,2x$3,$3x$5-$1x$5/2+$2x$6/2-$3x$6,$3x$6-$1x$6/2-$2x$5/2+$3x$5*\n"
                                          "1,1,2x$3,$1x$5/2-$3x$5+$2x$6/2-$3x$6,$1x$6/2-$3x$6-$2x$5/2+$3x$5*\n"
                                          "%\n";
const char *const rectangleMacro = "%AMVLM_RECT*21,1,$1,$2,0,0,$3*%\n";
const char *const obroundHorizontalMacro = "%AMVLM_OBROUND_H*"
                                           "20,1,$2,-$1/2+$2/2,0,$1/2-$2/2,0,$3*"
                                           "1,1,$2,-$1/2+$2/2,0,$3*"
                                           "1,1,$2,$1/2-$2/2,0,$3*%\n";
const char *const obroundVerticalMacro = "%AMVLM_OBROUND_V*"
                                         "20,1,$1,0,-$2/2+$1/2,0,$2/2-$1/2,$3*"
                                         "1,1,$1,0,-$2/2+$1/2,$3*"
                                         "1,1,$1,0,$2/2-$1/2,$3*%\n";

} // namespace

QString escapeGerberText(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text.at(i).unicode();
        if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const bool special = codePoint == U'%' || codePoint == U'*' || codePoint == U',' || codePoint == U'\\';
        if (codePoint >= 0x20 && codePoint <= 0x7E && !special)
            escaped.append(QChar(char16_t(codePoint)));
        else if (codePoint <= 0xFFFF)
            escaped.append(QStringLiteral("\\u%1").arg(uint(codePoint), 4, 16, QLatin1Char('0')));
        else
            escaped.append(QStringLiteral("\\U%1").arg(uint(codePoint), 8, 16, QLatin1Char('0')));
    }
    return escaped;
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
    return QStringLiteral("X%1Y%2%3*")
        .arg(QString::number(toOutputUnits(point.x())), QString::number(toOutputUnits(point.y())), operationCode);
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
    const double w = aperture.size.width();
    const double h = aperture.size.height();
    if (!(std::round(w * unitsPerMillimetre) >= 1.0) || !(std::round(h * unitsPerMillimetre) >= 1.0))
        return fail(
            error, QStringLiteral("Aperture '%1' is smaller than the 0.000001 mm output resolution.").arg(aperture.id));

    const auto f = formatApertureValue;
    const QString rotation = f(aperture.rotationDegrees);
    QString shapeTemplate;
    if (isRoundedRectangle(aperture)) {
        bool ok = false;
        const double r = aperture.attributes.value(QStringLiteral("CornerRadiusMillimeters")).toDouble(&ok);
        // A NaN radius would slip through the range test and end up in the file.
        if (!ok || !std::isfinite(r) || r <= 0.0 || r >= std::min(w, h) * 0.5)
            return fail(
                error,
                QStringLiteral("Rounded rectangle aperture '%1' has an invalid corner radius.").arg(aperture.id));
        const double radians = aperture.rotationDegrees * M_PI / 180.0;
        shapeTemplate = QStringLiteral("VLM_RRECT,") + f(w) + u'X' + f(h) + u'X' + f(r) + u'X' + rotation + u'X' +
                        f(std::cos(radians)) + u'X' + f(std::sin(radians));
    } else {
        const bool unrotated = isUnrotated(aperture.rotationDegrees);
        switch (aperture.shape) {
        case ApertureShape::Circle:
            if (std::abs(w - h) > samePointTolerance)
                return fail(error,
                            QStringLiteral("Circle aperture '%1' must have equal width and height.").arg(aperture.id));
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
                                u'X' + f(h) + u'X' + rotation;
            break;
        case ApertureShape::Polygon:
        default:
            if (std::abs(w - h) > samePointTolerance || aperture.vertexCount < 3)
                return fail(error, QStringLiteral("Polygon aperture '%1' has invalid geometry.").arg(aperture.id));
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
    output += lines;
    return true;
}

QString writeObjectAttributes(const Primitive &primitive) {
    QString lines;
    const auto net = primitive.attributes.constFind(QStringLiteral("NetName"));
    if (net != primitive.attributes.cend())
        lines += QStringLiteral("%TO.N,") + escapeGerberText(*net) + QStringLiteral("*%\n");
    const QString reference = primitive.attributes.value(QStringLiteral("ReferenceDesignator"));
    const auto pin = primitive.attributes.constFind(QStringLiteral("PinNumber"));
    if (!reference.isEmpty() && pin != primitive.attributes.cend())
        lines += QStringLiteral("%TO.P,") + escapeGerberText(reference) + u',' + escapeGerberText(*pin) +
                 QStringLiteral("*%\n");
    return lines;
}

bool writePrimitive(const Layer &layer, const Primitive &primitive, const DCodeMap &dCodes, QString &output,
                    bool &darkPolarity, QString *error) {
    if (primitive.points.isEmpty())
        return fail(error, QStringLiteral("Gerber primitive '%1' has no coordinates.").arg(primitive.id));

    QString lines;
    bool polarity = darkPolarity;
    if (primitive.darkPolarity != polarity) {
        polarity = primitive.darkPolarity;
        lines += polarity ? QStringLiteral("%LPD*%\n") : QStringLiteral("%LPC*%\n");
    }

    const QString attributes = writeObjectAttributes(primitive);
    lines += attributes;

    const QList<QPointF> &points = primitive.points;
    if (primitive.kind == PrimitiveKind::Region) {
        QString function;
        if (layer.fileFunction.startsWith(QLatin1String("Profile,")))
            function = QStringLiteral("Profile");
        else if (layer.fileFunction.startsWith(QLatin1String("Copper,")))
            function = QStringLiteral("Conductor");
        if (!function.isEmpty())
            lines += QStringLiteral("%TA.AperFunction,") + function + QStringLiteral("*%\n");
        lines += QStringLiteral("G36*\n");
        lines += formatCoordinate(points.first(), QStringLiteral("D02")) + u'\n';
        for (qsizetype i = 1; i < points.size(); ++i)
            lines += formatCoordinate(points.at(i), QStringLiteral("D01")) + u'\n';
        if (!closeTo(points.last(), points.first()))
            lines += formatCoordinate(points.first(), QStringLiteral("D01")) + u'\n';
        lines += QStringLiteral("G37*\n");
        if (!function.isEmpty())
            lines += QStringLiteral("%TD.AperFunction*%\n");
    } else {
        const auto dCode = dCodes.constFind(primitive.apertureId);
        if (dCode == dCodes.cend())
            return fail(error, QStringLiteral("Primitive '%1' references an undefined aperture.").arg(primitive.id));
        lines += QStringLiteral("D%1*\n").arg(*dCode);
        if (primitive.kind == PrimitiveKind::Flash) {
            lines += formatCoordinate(points.first(), QStringLiteral("D03")) + u'\n';
        } else {
            QList<QPointF> kept;
            for (const QPointF &point : points) {
                if (kept.isEmpty() || !closeTo(point, kept.constLast()))
                    kept.append(point);
            }
            if (kept.size() < 2)
                return fail(error, QStringLiteral("Draw primitive '%1' has no non-zero segment.").arg(primitive.id));
            lines += formatCoordinate(kept.first(), QStringLiteral("D02")) + u'\n';
            for (qsizetype i = 1; i < kept.size(); ++i)
                lines += formatCoordinate(kept.at(i), QStringLiteral("D01")) + u'\n';
        }
    }
    if (!attributes.isEmpty())
        lines += QStringLiteral("%TD*%\n");

    output += lines;
    darkPolarity = polarity;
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

    // Integer digits: the fewest (3 to 6) that hold every coordinate of the layer.
    double largest = 0.0;
    for (const Primitive &primitive : layer.primitives) {
        for (const QPointF &point : primitive.points) {
            largest = std::max(largest, std::abs(std::round(point.x() * unitsPerMillimetre)));
            largest = std::max(largest, std::abs(std::round(point.y() * unitsPerMillimetre)));
        }
    }
    int integerDigits = 3;
    while (integerDigits <= 6 && !(largest < std::pow(10.0, integerDigits + 6)))
        ++integerDigits;
    if (integerDigits > 6) {
        fail(error, QStringLiteral("Gerber coordinate exceeds the supported six integer digits."));
        return refused;
    }

    QString text;
    text += QStringLiteral("G04 Gerber X2 generated by Velmora*\n");
    text += QStringLiteral("%TF.GenerationSoftware,") + escapeGerberText(options.vendor) + u',' +
            escapeGerberText(options.application) + u',' + escapeGerberText(options.version) + QStringLiteral("*%\n");
    text += QStringLiteral("%TF.CreationDate,") + creationDateText(options.creationTime) + QStringLiteral("*%\n");
    text += QStringLiteral("%TF.Part,Single*%\n");
    text += QStringLiteral("%TF.FileFunction,") + layer.fileFunction + QStringLiteral("*%\n");
    text += QStringLiteral("%TF.FilePolarity,") +
            (layer.fileFunction.startsWith(QLatin1String("Soldermask,")) ? QStringLiteral("Negative")
                                                                         : QStringLiteral("Positive")) +
            QStringLiteral("*%\n");
    text += QStringLiteral("%TF.SameCoordinates*%\n");
    if (!options.projectGuid.trimmed().isEmpty()) {
        const QUuid guid = QUuid::fromString(options.projectGuid);
        if (guid.isNull() || document.projectName.trimmed().isEmpty() || options.revision.trimmed().isEmpty()) {
            fail(error, QStringLiteral("ProjectId requires a valid GUID, project name and revision."));
            return refused;
        }
        text += QStringLiteral("%TF.ProjectId,") + escapeGerberText(document.projectName) + u',' +
                guid.toString(QUuid::WithoutBraces) + u',' + escapeGerberText(options.revision) +
                QStringLiteral("*%\n");
    }
    const QString digits = QString::number(integerDigits) + u'6';
    text += QStringLiteral("%FSLAX") + digits + u'Y' + digits + QStringLiteral("*%\n");
    text += QStringLiteral("%MOMM*%\n");
    text += apertureMacroDefinitions(layer);

    QList<const Aperture *> sorted;
    for (const Aperture &aperture : layer.apertures)
        sorted.append(&aperture);
    std::sort(sorted.begin(), sorted.end(), [](const Aperture *a, const Aperture *b) { return a->id < b->id; });
    DCodeMap dCodes;
    int nextDCode = 10;
    for (const Aperture *aperture : sorted) {
        dCodes.insert(aperture->id, nextDCode);
        if (!writeApertureDefinition(nextDCode, *aperture, text, error))
            return refused;
        ++nextDCode;
    }

    text += QStringLiteral("%LPD*%\n");
    text += QStringLiteral("G01*\n");
    // The primitives are written in parts side by side and joined in order. Each part starts in the polarity that
    // the primitives before it leave (every primitive written sets it to its own), so the text is that of one pass,
    // and the first primitive that fails in list order is the one reported.
    struct Part {
        qsizetype begin = 0;
        qsizetype end = 0;
        bool darkPolarity = true;
        QString text;
        QString error;
        bool ok = true;
    };
    QList<Part> parts;
    bool darkPolarity = true;
    for (qsizetype begin = 0; begin < layer.primitives.size(); begin += primitivesPerPart) {
        Part part;
        part.begin = begin;
        part.end = std::min(layer.primitives.size(), begin + primitivesPerPart);
        part.darkPolarity = darkPolarity;
        parts.append(part);
        darkPolarity = layer.primitives.at(part.end - 1).darkPolarity;
    }
    const std::function<void(Part &)> writePart = [&](Part &part) {
        for (qsizetype i = part.begin; i < part.end && part.ok; ++i)
            part.ok = writePrimitive(layer, layer.primitives.at(i), dCodes, part.text, part.darkPolarity, &part.error);
    };
    if (parts.size() == 1)
        writePart(parts.first());
    else
        QtConcurrent::blockingMap(parts, writePart);
    qsizetype partBytes = 0;
    for (const Part &part : std::as_const(parts))
        partBytes += part.text.size();
    text.reserve(text.size() + partBytes + 8);
    for (const Part &part : std::as_const(parts)) {
        if (!part.ok) {
            fail(error, part.error);
            return refused;
        }
        text += part.text;
    }
    parts.clear();
    text += QStringLiteral("M02*\n");

    if (!verifyEncodedApertures(text, int(layer.apertures.size()), error))
        return refused;

    EncodedGerberFile encoded;
    encoded.sourceLayerId = layer.attributes.value(QStringLiteral("SourceLayerId"));
    encoded.fileName = gerberFileName(layer);
    encoded.content = text.toUtf8();
    encoded.ok = true;
    return encoded;
}

} // namespace Gerber
