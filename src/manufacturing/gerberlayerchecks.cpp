#include "gerberlayerchecks.h"

#include "gerbergeometry.h"
#include "uniformrectgrid.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Gerber {

namespace {

constexpr double closureTolerance = 5e-7;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// Compiled once on first use (function-local statics are initialised thread-safely) and only read afterwards.
const QList<QRegularExpression> &fileFunctionPatterns() {
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list{
            QRegularExpression(QStringLiteral("^Copper,L[1-9][0-9]*,(Top|Inr|Bot)(,[A-Za-z]+)?$")),
            QRegularExpression(QStringLiteral("^Profile,(P|NP)$")),
            QRegularExpression(QStringLiteral("^Soldermask,(Top|Bot)(,[1-9][0-9]*)?$")),
            QRegularExpression(QStringLiteral("^Legend,(Top|Bot)(,[1-9][0-9]*)?$")),
            QRegularExpression(QStringLiteral("^Paste,(Top|Bot)$")),
        };
        for (QRegularExpression &pattern : list)
            pattern.optimize();
        return list;
    }();
    return patterns;
}

const QRegularExpression &copperPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("^Copper,L([1-9][0-9]*),(Top|Inr|Bot)(,[A-Za-z]+)?$"));
        re.optimize();
        return re;
    }();
    return pattern;
}

const QRegularExpression &definitionPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("(?m)^%ADD([1-9][0-9]*)([^%\\r\\n]+)\\*%$"));
        re.optimize();
        return re;
    }();
    return pattern;
}

const QRegularExpression &selectionPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("(?m)^D([1-9][0-9]+)\\*$"));
        re.optimize();
        return re;
    }();
    return pattern;
}

bool isProfile(const Layer &layer) {
    return layer.fileFunction.startsWith(QLatin1String("Profile,"));
}

bool isSolderMask(const Layer &layer) {
    return layer.fileFunction.startsWith(QLatin1String("Soldermask,"));
}

bool closesWithin(const QPointF &a, const QPointF &b) {
    return std::abs(a.x() - b.x()) <= closureTolerance && std::abs(a.y() - b.y()) <= closureTolerance;
}

} // namespace

bool isValidFileFunction(const QString &fileFunction) {
    for (const QRegularExpression &pattern : fileFunctionPatterns()) {
        if (pattern.match(fileFunction).hasMatch())
            return true;
    }
    return false;
}

bool checkLayerMetadata(const Layer &layer, QString *error) {
    const QRegularExpressionMatch copper = copperPattern().match(layer.fileFunction);
    if (copper.hasMatch()) {
        bool numberOk = false;
        const int number = copper.captured(1).toInt(&numberOk);
        const QString word = copper.captured(2);
        const QString expectedSide = word == QLatin1String("Top")   ? QStringLiteral("TOP")
                                     : word == QLatin1String("Bot") ? QStringLiteral("BOTTOM")
                                                                    : QStringLiteral("INNER");
        if (!numberOk || number != layer.copperLayerNumber || layer.side != expectedSide)
            return fail(error, QStringLiteral("Gerber layer '%1' has inconsistent copper metadata.").arg(layer.id));
    } else if (isSolderMask(layer) || isLegendLayer(layer) || isPasteLayer(layer)) {
        if (layer.side != fileFunctionSide(layer.fileFunction))
            return fail(
                error,
                QStringLiteral("Gerber layer '%1' has inconsistent technological-layer side metadata.").arg(layer.id));
    }

    QHash<QString, QString> apertureFunctions;
    for (const Aperture &aperture : layer.apertures) {
        if (!apertureFunctions.contains(aperture.id))
            apertureFunctions.insert(aperture.id, aperture.attributes.value(QStringLiteral("AperFunction")));
    }

    const bool profile = isProfile(layer);
    const bool copperLayer = isCopperLayer(layer);
    const bool mask = isSolderMask(layer);
    const bool paste = isPasteLayer(layer);
    for (const Primitive &primitive : layer.primitives) {
        const QString function =
            primitive.kind == PrimitiveKind::Region ? QString() : apertureFunctions.value(primitive.apertureId);
        if (profile) {
            const bool allowed = primitive.kind == PrimitiveKind::Region ||
                                 (primitive.kind != PrimitiveKind::Flash && function == QLatin1String("Profile"));
            if (!allowed)
                return fail(
                    error,
                    QStringLiteral("Board Outline primitive '%1' must be a Profile draw or region.").arg(primitive.id));
        } else {
            const bool pad = function.contains(QLatin1String("Pad"));
            if ((copperLayer || mask || paste) && primitive.kind == PrimitiveKind::Flash && !pad)
                return fail(
                    error, QStringLiteral("Gerber PAD flash '%1' must use a PAD aperture function.").arg(primitive.id));
            if (copperLayer && primitive.kind == PrimitiveKind::Draw && pad)
                return fail(
                    error, QStringLiteral("Copper PAD '%1' must be emitted as a flash, not a draw.").arg(primitive.id));
            if (paste && primitive.kind == PrimitiveKind::Draw)
                return fail(
                    error,
                    QStringLiteral("Paste primitive '%1' must be a flashed PAD or a closed region.").arg(primitive.id));
        }
        if ((mask || paste) && !primitive.darkPolarity)
            return fail(error,
                        QStringLiteral("Technological opening '%1' must use dark object polarity.").arg(primitive.id));
    }
    return true;
}

bool checkBoardOutlineClosed(const Layer &layer, QString *error) {
    if (!isProfile(layer))
        return true;
    if (layer.primitives.isEmpty())
        return fail(error, QStringLiteral("Board Outline layer is empty."));
    for (const Primitive &primitive : layer.primitives) {
        const bool enoughPoints = primitive.points.size() >= 3;
        const bool closed = primitive.kind == PrimitiveKind::Region ||
                            (enoughPoints && closesWithin(primitive.points.first(), primitive.points.last()));
        if (!enoughPoints || !closed)
            return fail(
                error,
                QStringLiteral("Board Outline primitive '%1' is not a cleanly closed contour.").arg(primitive.id));
    }
    return true;
}

bool checkLegendMaskOverlap(const Document &document, QString *error) {
    for (const Layer &legend : document.layers) {
        if (!isLegendLayer(legend))
            continue;
        QList<QPainterPath> legendPaths;
        for (const Primitive &primitive : legend.primitives)
            legendPaths.append(primitivePath(legend, primitive));

        for (const Layer &mask : document.layers) {
            if (!isSolderMask(mask) || mask.side != legend.side)
                continue;
            QList<QPainterPath> maskPaths;
            QList<QRectF> maskBounds;
            for (const Primitive &primitive : mask.primitives) {
                maskPaths.append(primitivePath(mask, primitive));
                maskBounds.append(maskPaths.constLast().controlPointRect());
            }
            // Ascending candidates per legend primitive keep the first pair that the plain double loop finds.
            const UniformRectGrid grid(maskBounds);
            for (qsizetype r = 0; r < legendPaths.size(); ++r) {
                const QPainterPath &legendPath = legendPaths.at(r);
                if (legendPath.isEmpty())
                    continue;
                for (qsizetype s : grid.candidates(legendPath.controlPointRect())) {
                    const QPainterPath &maskPath = maskPaths.at(s);
                    if (maskPath.isEmpty() || !legendPath.intersects(maskPath))
                        continue;
                    return fail(error,
                                QStringLiteral("Legend primitive '%1' overlaps solder-mask opening '%2' on the %3 "
                                               "side.")
                                    .arg(legend.primitives.at(r).id, mask.primitives.at(s).id, legend.side));
                }
            }
        }
    }
    return true;
}

bool validateManufacturingSet(const Document &document, QString *error) {
    if (error)
        error->clear();

    QString message;
    if (!validateGerberDocument(document, &message))
        return fail(error, QStringLiteral("Invalid Gerber document: ") + message);
    const QString outlineMessage =
        QStringLiteral("A manufacturing set requires exactly one Board Outline profile layer.");
    if (document.layers.isEmpty())
        return fail(error, outlineMessage);

    QSet<QString> fileNames;
    int outlineCount = 0;
    int topCopperCount = 0;
    int bottomCopperCount = 0;
    QList<int> copperNumbers;
    for (const Layer &layer : document.layers) {
        if (layer.sourceRevision != document.sourceRevision)
            return fail(error,
                        QStringLiteral("Gerber layer '%1' belongs to a different source revision.").arg(layer.id));
        if (!isValidFileFunction(layer.fileFunction))
            return fail(error, QStringLiteral("Unsupported Gerber manufacturing layer: ") + layer.fileFunction);
        const QString fileName = gerberFileName(layer);
        if (fileNames.contains(fileName))
            return fail(error, QStringLiteral("Multiple Gerber layers resolve to output file '%1'.").arg(fileName));
        fileNames.insert(fileName);
        if (!checkLayerMetadata(layer, error))
            return false;
        if (isProfile(layer)) {
            ++outlineCount;
            if (!checkBoardOutlineClosed(layer, error))
                return false;
        } else if (isCopperLayer(layer)) {
            copperNumbers.append(layer.copperLayerNumber);
            if (layer.side == QLatin1String("TOP") && layer.copperLayerNumber == 1)
                ++topCopperCount;
            if (layer.side == QLatin1String("BOTTOM"))
                ++bottomCopperCount;
        }
    }

    if (outlineCount != 1)
        return fail(error, outlineMessage);
    if (copperNumbers.isEmpty() || topCopperCount != 1 || bottomCopperCount != 1)
        return fail(error, QStringLiteral("A manufacturing set requires one Top Copper and one Bottom Copper layer."));
    QList<int> sorted = copperNumbers;
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted.at(i) != i + 1)
            return fail(error, QStringLiteral("Copper layer numbers must be unique and consecutive from L1."));
    }
    const int highest = sorted.constLast();
    for (const Layer &layer : document.layers) {
        if (isCopperLayer(layer) && layer.side == QLatin1String("BOTTOM") && layer.copperLayerNumber != highest)
            return fail(error, QStringLiteral("Bottom Copper must be the highest numbered copper layer."));
    }
    return checkLegendMaskOverlap(document, error);
}

bool verifyEncodedApertures(const QString &encoded, int expectedApertureCount, QString *error) {
    if (encoded.contains(QLatin1String("%%ADD")) || encoded.contains(QLatin1String("*%%")))
        return fail(error, QStringLiteral("Encoded Gerber contains a malformed aperture definition with doubled '%' "
                                          "delimiters."));

    QHash<int, qsizetype> definitionStart;
    QRegularExpressionMatchIterator definitions = definitionPattern().globalMatch(encoded);
    while (definitions.hasNext()) {
        const QRegularExpressionMatch match = definitions.next();
        bool ok = false;
        const int code = match.captured(1).toInt(&ok);
        if (!ok || match.captured(2).trimmed().isEmpty() || definitionStart.contains(code))
            return fail(error, QStringLiteral("Encoded Gerber contains an invalid or duplicate aperture D-code "
                                              "definition."));
        definitionStart.insert(code, match.capturedStart(0));
    }

    if (definitionStart.size() != expectedApertureCount)
        return fail(error, QStringLiteral("Encoded Gerber declares %1 aperture D-code(s), expected %2.")
                               .arg(definitionStart.size())
                               .arg(expectedApertureCount));
    for (qint64 code = 10; code < 10 + qint64(expectedApertureCount); ++code) {
        if (!definitionStart.contains(int(code)))
            return fail(error, QStringLiteral("Encoded Gerber is missing aperture D-code D%1.").arg(code));
    }

    QRegularExpressionMatchIterator selections = selectionPattern().globalMatch(encoded);
    while (selections.hasNext()) {
        const QRegularExpressionMatch match = selections.next();
        bool ok = false;
        const int code = match.captured(1).toInt(&ok);
        const auto definition = ok ? definitionStart.constFind(code) : definitionStart.cend();
        if (definition == definitionStart.cend() || *definition >= match.capturedStart(0))
            return fail(error, QStringLiteral("Encoded Gerber selects undefined aperture D%1.").arg(match.captured(1)));
    }
    return true;
}

} // namespace Gerber
