/*
 * Checks that a set of layers can be manufactured together, and that encoded Gerber text defines
 * its aperture codes properly before selecting them. validateManufacturingSet runs the document's
 * general validation, the checks of each layer, the rules across layers and at last the search for
 * legend over mask openings. The text check comes in two forms: one matches patterns over a
 * QString, the other scans bytes in pieces with readEncodedApertureLines and joins the findings in
 * verifyEncodedApertureLines. Both forms are meant to accept the same lines, so a change to one
 * pattern needs the same change in the scanner. Each check reports only the first problem it
 * meets.
 */
#include "gerberlayerchecks.h"

#include "gerbergeometry.h"
#include "manufacturinglayers.h"
#include "taskjoin.h"
#include "uniformrectgrid.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace Gerber {

namespace {

// Board millimetres, applied to X and Y separately: half a nanometre on each axis.
constexpr double closureTolerance = 5e-7;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// Compiled once on first use (function-local statics are initialised thread-safely) and only read afterwards.
const QList<QRegularExpression> &fileFunctionPatterns() {
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        // The list follows the order of types(), and copperPattern picks its entry by the enum
        // value, so the rows must stand in enum order.
        for (const ManufacturingLayers::TypeRow &type : ManufacturingLayers::types()) {
            list.append(QRegularExpression(QString::fromLatin1(type.fileFunctionPattern)));
            list.last().optimize();
        }
        return list;
    }();
    return patterns;
}

// The copper pattern captures the layer number and the side word.
const QRegularExpression &copperPattern() {
    return fileFunctionPatterns().at(int(ManufacturingLayers::Type::Copper));
}

// Captures the code digits and the template of a definition that fills a line: "%ADD10C,0.5*%"
// gives "10" and "C,0.5". definitionLine reads the same form by hand.
const QRegularExpression &definitionPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("(?m)^%ADD([1-9][0-9]*)([^%\\r\\n]+)\\*%$"));
        re.optimize();
        return re;
    }();
    return pattern;
}

// Needs two digits or more without a leading zero, so "D10*" on a line of its own is a selection
// while the operation codes "D01*" to "D03*" are not.
const QRegularExpression &selectionPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("(?m)^D([1-9][0-9]+)\\*$"));
        re.optimize();
        return re;
    }();
    return pattern;
}

// A NaN coordinate makes the comparison false, so such points do not count as closed.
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

// Compares the layer's side and copper number with its file function, then holds each primitive to
// the rules of the layer type. It reads only the given layer and writes only the error text, which
// lets validateManufacturingSet run it for several layers at once.
bool checkLayerMetadata(const Layer &layer, QString *error) {
    const QRegularExpressionMatch copper = copperPattern().match(layer.fileFunction);
    if (copper.hasMatch()) {
        bool numberOk = false;
        const int number = copper.captured(1).toInt(&numberOk);
        const QString word = copper.captured(2);
        // Stays empty when no side row has the captured word; then only a layer with an empty side
        // passes.
        QString expectedSide;
        for (const ManufacturingLayers::SideRow &side : ManufacturingLayers::sides()) {
            if (word == QLatin1String(side.fileFunctionWord))
                expectedSide = ManufacturingLayers::text(side.side);
        }
        if (!numberOk || number != layer.copperLayerNumber || layer.side != expectedSide)
            return fail(error, QStringLiteral("Gerber layer '%1' has inconsistent copper metadata.").arg(layer.id));
    } else if (isSolderMaskLayer(layer) || isLegendLayer(layer) || isPasteLayer(layer)) {
        // An empty side in the file function asks for an empty side in the layer as well.
        if (layer.side != fileFunctionSide(layer.fileFunction))
            return fail(
                error,
                QStringLiteral("Gerber layer '%1' has inconsistent technological-layer side metadata.").arg(layer.id));
    }

    // What the rules ask of an aperture function, once per aperture id (the first aperture with it) rather than
    // once per primitive.
    struct Function {
        bool pad = false;
        bool profile = false;
    };
    QHash<QString, Function> apertureFunctions;
    apertureFunctions.reserve(layer.apertures.size());
    for (const Aperture &aperture : layer.apertures) {
        // The first aperture with an id counts, the same choice as primitivePath makes.
        if (apertureFunctions.contains(aperture.id))
            continue;
        const QString function = aperture.attributes.value(QStringLiteral("AperFunction"));
        // "Pad" may stand anywhere in the function, as in "SMDPad,CuDef", but "Profile" must be
        // the whole text.
        apertureFunctions.insert(
            aperture.id, Function{function.contains(QLatin1String("Pad")), function == QLatin1String("Profile")});
    }

    const bool profile = isProfileLayer(layer);
    const bool copperLayer = isCopperLayer(layer);
    const bool mask = isSolderMaskLayer(layer);
    const bool paste = isPasteLayer(layer);
    // Runs of primitives share an aperture: the last id is not looked up again.
    const QString *lastId = nullptr;
    Function lastFunction;
    for (const Primitive &primitive : layer.primitives) {
        // A region uses no aperture and keeps both flags false, even if its aperture id is set.
        Function function;
        if (primitive.kind != PrimitiveKind::Region) {
            if (!lastId || *lastId != primitive.apertureId) {
                // An unknown id also gives both flags false, so a flash with it fails on copper,
                // mask and paste layers.
                lastFunction = apertureFunctions.value(primitive.apertureId);
                lastId = &primitive.apertureId;
            }
            function = lastFunction;
        }
        // An outline layer takes regions, and draws made with a Profile aperture; a flash is
        // refused whatever its aperture.
        if (profile) {
            const bool allowed =
                primitive.kind == PrimitiveKind::Region || (primitive.kind != PrimitiveKind::Flash && function.profile);
            if (!allowed)
                return fail(
                    error,
                    QStringLiteral("Board Outline primitive '%1' must be a Profile draw or region.").arg(primitive.id));
        } else {
            // Copper, mask and paste may flash only pads. Pads on copper must be flashes, paste
            // takes no draws at all, and a draw on a mask layer is allowed. Legend layers meet
            // none of these rules.
            const bool pad = function.pad;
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
    if (!isProfileLayer(layer))
        return true;
    if (layer.primitives.isEmpty())
        return fail(error, QStringLiteral("Board Outline layer is empty."));
    for (const Primitive &primitive : layer.primitives) {
        // A region is closed by its kind, but it still needs three points to enclose an area. A
        // draw must return to its first point itself, within the tolerance.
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

// Compares each legend layer with the mask layers of the same side text. Layers and primitives are
// taken in document order, so the same document gives the same first overlap in the message.
bool checkLegendMaskOverlap(const Document &document, QString *error) {
    for (const Layer &legend : document.layers) {
        if (!isLegendLayer(legend))
            continue;
        QList<QPainterPath> legendPaths;
        bool anyLegendArea = false;
        for (const Primitive &primitive : legend.primitives) {
            // Empty paths are kept in the list so that position r in it is also the primitive's
            // position in the layer, which the message needs for the id.
            legendPaths.append(primitivePath(legend, primitive));
            anyLegendArea = anyLegendArea || !legendPaths.constLast().isEmpty();
        }
        // A legend that covers nothing overlaps no opening: the openings' areas are not needed.
        if (!anyLegendArea)
            continue;

        for (const Layer &mask : document.layers) {
            if (!isSolderMaskLayer(mask) || mask.side != legend.side)
                continue;
            QList<QPainterPath> maskPaths;
            QList<QRectF> maskBounds;
            for (const Primitive &primitive : mask.primitives) {
                maskPaths.append(primitivePath(mask, primitive));
                // The control point rectangle encloses the whole path and is cheaper than the
                // exact bounds. It may be too large, which only brings extra candidates;
                // intersects decides.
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
                    // An empty opening still has an entry in the grid, so it can turn up as a
                    // candidate and is skipped here.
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

// The order of the checks decides which problem is reported: the document first, then layer by
// layer, then the counts and copper numbers, and the overlap search last. Keep it when adding a
// check, or callers see a different message for the same document.
bool validateManufacturingSet(const Document &document, QString *error) {
    if (error)
        error->clear();

    // The metadata of every layer is checked side by side, beside the validation of the document; the answers are
    // read in layer order below, where one loop over the layers would check them.
    QStringList metadataProblems;
    // The task writes metadataProblems through a reference. The list is declared before the join
    // object, so on each return it is destroyed after it.
    TaskJoin metadata(QtConcurrent::run(workerPool(), [&document, &metadataProblems] {
        // An empty text stands for a passed layer. This works because each failure in
        // checkLayerMetadata comes with a message that is not empty.
        const std::function<QString(const Layer &)> check = [](const Layer &layer) {
            QString problem;
            return checkLayerMetadata(layer, &problem) ? QString() : problem;
        };
        metadataProblems = Workers::blockingMapped(document.layers, check);
    }));

    QString message;
    if (!validateGerberDocument(document, &message))
        return fail(error, QStringLiteral("Invalid Gerber document: ") + message);
    // The other thread may still be filling metadataProblems until this returns, so the list must
    // not be read earlier. The loop below expects one answer per layer, in layer order.
    metadata.finish();
    const QString outlineMessage =
        QStringLiteral("A manufacturing set requires exactly one Board Outline profile layer.");
    if (document.layers.isEmpty())
        return fail(error, outlineMessage);

    QSet<QString> fileNames;
    int outlineCount = 0;
    int topCopperCount = 0;
    int bottomCopperCount = 0;
    QList<int> copperNumbers;
    for (qsizetype index = 0; index < document.layers.size(); ++index) {
        const Layer &layer = document.layers.at(index);
        if (layer.sourceRevision != document.sourceRevision)
            return fail(error,
                        QStringLiteral("Gerber layer '%1' belongs to a different source revision.").arg(layer.id));
        if (!isValidFileFunction(layer.fileFunction))
            return fail(error, QStringLiteral("Unsupported Gerber manufacturing layer: ") + layer.fileFunction);
        // Names are compared after they are fully built, because different metadata can lead to
        // one file. Two valid outline layers share a single name, so the second is refused here
        // and the outline count below catches a missing outline.
        const QString fileName = gerberFileName(layer);
        if (fileNames.contains(fileName))
            return fail(error, QStringLiteral("Multiple Gerber layers resolve to output file '%1'.").arg(fileName));
        fileNames.insert(fileName);
        // Read only after the revision, function and name checks of this layer, which puts a
        // metadata problem behind those in the reporting order.
        if (!metadataProblems.at(index).isEmpty())
            return fail(error, metadataProblems.at(index));
        if (isProfileLayer(layer)) {
            ++outlineCount;
            if (!checkBoardOutlineClosed(layer, error))
                return false;
        } else if (isCopperLayer(layer)) {
            copperNumbers.append(layer.copperLayerNumber);
            // Top Copper counts only as number 1. Bottom Copper is counted with any number here,
            // since the highest number is not known until the whole set has been read.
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
    // After sorting, position i must hold i + 1. Numbers 1, 2, 4 fail at position 2, where 3 is
    // expected, and the duplicate in 1, 1, 2 fails at position 1.
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted.at(i) != i + 1)
            return fail(error, QStringLiteral("Copper layer numbers must be unique and consecutive from L1."));
    }
    // The list cannot be empty after the check above, and the loop has shown that its last number
    // equals the count of copper layers.
    const int highest = sorted.constLast();
    for (const Layer &layer : document.layers) {
        if (isCopperLayer(layer) && layer.side == QLatin1String("BOTTOM") && layer.copperLayerNumber != highest)
            return fail(error, QStringLiteral("Bottom Copper must be the highest numbered copper layer."));
    }
    return checkLegendMaskOverlap(document, error);
}

namespace {

// Exactly the D-codes 10 up to the aperture count are defined, each once.
bool definesApertureCodes(const QHash<int, qsizetype> &definitionStart, int expectedApertureCount, QString *error) {
    // Equal size together with the presence of each expected code proves that there are no others:
    // for a count of 3 the codes must be D10, D11 and D12.
    if (definitionStart.size() != expectedApertureCount)
        return fail(error, QStringLiteral("Encoded Gerber declares %1 aperture D-code(s), expected %2.")
                               .arg(definitionStart.size())
                               .arg(expectedApertureCount));
    // Counting in 64 bits keeps 10 plus the count from overflowing an int.
    for (qint64 code = 10; code < 10 + qint64(expectedApertureCount); ++code) {
        if (!definitionStart.contains(int(code)))
            return fail(error, QStringLiteral("Encoded Gerber is missing aperture D-code D%1.").arg(code));
    }
    return true;
}

} // namespace

bool verifyEncodedApertures(const QString &encoded, int expectedApertureCount, QString *error) {
    // Doubled delimiters are looked for first, because the definition pattern would pass over such
    // a line and the problem would show up only as a missing code.
    if (encoded.contains(QLatin1String("%%ADD")) || encoded.contains(QLatin1String("*%%")))
        return fail(error, QStringLiteral("Encoded Gerber contains a malformed aperture definition with doubled '%' "
                                          "delimiters."));

    QHash<int, qsizetype> definitionStart;
    QRegularExpressionMatchIterator definitions = definitionPattern().globalMatch(encoded);
    while (definitions.hasNext()) {
        const QRegularExpressionMatch match = definitions.next();
        bool ok = false;
        const int code = match.captured(1).toInt(&ok);
        // A code too large for an int, a blank template and a code defined twice all end in the
        // same message.
        if (!ok || match.captured(2).trimmed().isEmpty() || definitionStart.contains(code))
            return fail(error, QStringLiteral("Encoded Gerber contains an invalid or duplicate aperture D-code "
                                              "definition."));
        // The position is kept so that selections can be checked for order as well as for
        // existence.
        definitionStart.insert(code, match.capturedStart(0));
    }

    if (!definesApertureCodes(definitionStart, expectedApertureCount, error))
        return false;

    QRegularExpressionMatchIterator selections = selectionPattern().globalMatch(encoded);
    while (selections.hasNext()) {
        const QRegularExpressionMatch match = selections.next();
        bool ok = false;
        const int code = match.captured(1).toInt(&ok);
        // A number that does not fit an int is treated like a code that was not defined.
        const auto definition = ok ? definitionStart.constFind(code) : definitionStart.cend();
        if (definition == definitionStart.cend() || *definition >= match.capturedStart(0))
            return fail(error, QStringLiteral("Encoded Gerber selects undefined aperture D%1.").arg(match.captured(1)));
    }
    return true;
}

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// QString::toInt of a run of ASCII digits: false when it does not fit an int.
bool digitsToInt(const char *digits, qsizetype count, int *value) {
    // The value is at most the int maximum before each step, so ten times it plus nine fits in 64
    // bits. "2147483648" fails at its last digit, and value is left untouched on failure.
    qint64 number = 0;
    for (qsizetype i = 0; i < count; ++i) {
        number = number * 10 + (digits[i] - '0');
        if (number > std::numeric_limits<int>::max())
            return false;
    }
    *value = int(number);
    return true;
}

// What the definition pattern captures on one whole line: the D-code digits and the template.
struct DefinitionLine {
    // The pointers lead into the scanned text and own nothing, so they are valid only as long as
    // that text is.
    const char *code = nullptr;
    qsizetype codeSize = 0;
    const char *shape = nullptr;
    qsizetype shapeSize = 0;
};

// "%ADD" + [1-9][0-9]* (greedy) + [^%\r\n]+ + "*%" filling the line, as the pattern matches it.
std::optional<DefinitionLine> definitionLine(const char *line, qsizetype size) {
    // Eight characters are the shortest definition: four for "%ADD", one digit, one template
    // character and "*%". The length is tested first because the other tests read fixed positions.
    if (size < 8 || std::memcmp(line, "%ADD", 4) != 0 || line[size - 2] != '*' || line[size - 1] != '%')
        return std::nullopt;
    const char *middle = line + 4;
    const qsizetype middleSize = size - 6;
    // A '%' or carriage return inside rules the line out, while '*' is allowed, as in the pattern.
    // A line feed cannot occur, since the caller splits lines at it.
    for (qsizetype i = 0; i < middleSize; ++i) {
        if (middle[i] == '%' || middle[i] == '\r')
            return std::nullopt;
    }
    if (middle[0] < '1' || middle[0] > '9')
        return std::nullopt;
    qsizetype digits = 1;
    while (digits < middleSize && isAsciiDigit(middle[digits]))
        ++digits;
    // The template needs one character: when only digits are left, the last digit is given back to it.
    if (digits == middleSize) {
        if (digits < 2)
            return std::nullopt;
        // "%ADD123*%" therefore gives code 12 and template "3", the same split that backtracking
        // gives the pattern.
        --digits;
    }
    return DefinitionLine{middle, digits, middle + digits, middleSize - digits};
}

// Covers the space and the range from tab to carriage return, the ASCII characters that
// QString::trimmed removes.
bool isBlankAscii(const char *text, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != ' ' && !(c >= '\t' && c <= '\r'))
            return false;
    }
    return true;
}

} // namespace

// Collects what one piece of the text shows about apertures, without judging codes against other
// pieces. Positions count from the start of the piece. A piece should begin and end at line
// boundaries, because a definition or selection cut in two is not recognised.
EncodedApertureLines readEncodedApertureLines(QByteArrayView piece) {
    EncodedApertureLines found;
    const std::string_view text(piece.data(), size_t(piece.size()));
    // The search moves on by one character, not two, so "%%%ADD" is still caught at its second
    // '%'.
    for (size_t at = text.find("%%"); at != std::string_view::npos; at = text.find("%%", at + 1)) {
        if ((at > 0 && text[at - 1] == '*') || text.substr(at, 5) == "%%ADD") {
            found.doubledDelimiters = true;
            return found;
        }
    }

    // One walk over the lines. Of the selections of one D code only the first can be the first bad one: a later one
    // is bad only when the first is.
    QSet<int> selected;
    // Selections whose number does not fit an int share one entry with code -1, since the first of
    // them already makes the text fail.
    bool unfitSelected = false;
    const char *data = piece.data();
    const qsizetype size = piece.size();
    for (qsizetype start = 0; start < size;) {
        const void *feed = std::memchr(data + start, '\n', size_t(size - start));
        // The last line may lack a line feed; it then ends with the piece.
        const qsizetype end = feed ? static_cast<const char *>(feed) - data : size;
        const char *line = data + start;
        const qsizetype length = end - start;
        if (length >= 8 && line[0] == '%') {
            if (const std::optional<DefinitionLine> definition = definitionLine(line, length)) {
                int code = 0;
                if (!digitsToInt(definition->code, definition->codeSize, &code) ||
                    isBlankAscii(definition->shape, definition->shapeSize)) {
                    // Reading can stop here: if an earlier definition turns out to be a duplicate,
                    // verifyEncodedApertureLines gives the same message.
                    found.badDefinition = true;
                    return found;
                }
                // Duplicates are not looked for here, because the other definition may be in
                // another piece.
                found.definitions.append({code, start});
            }
        } else if (length >= 4 && line[0] == 'D' && line[length - 1] == '*' && line[1] >= '1' && line[1] <= '9') {
            // A line of at least four characters leaves two digits or more between 'D' and '*':
            // "D10*" gives 2, and "D1*" is too short to get here.
            const qsizetype digits = length - 2;
            bool allDigits = true;
            for (qsizetype i = 1; i <= digits && allDigits; ++i)
                allDigits = isAsciiDigit(line[i]);
            if (allDigits) {
                int code = 0;
                if (!digitsToInt(line + 1, digits, &code)) {
                    if (!unfitSelected)
                        found.selections.append({start, digits, -1});
                    unfitSelected = true;
                } else if (!selected.contains(code)) {
                    // Only the first selection of a code is kept, so the list grows with the
                    // number of codes and not with the number of selections.
                    selected.insert(code);
                    found.selections.append({start, digits, code});
                }
            }
        }
        start = end + 1;
    }
    return found;
}

// Joins the findings of the pieces into one verdict. Each pair holds a piece's offset in encoded
// and its lines; the pairs should be in text order, so that the first problem in the text is the
// one reported. It makes separate passes for doubled delimiters, definitions, the set of codes and
// selections, because a fault of an earlier kind in a late piece must win over a later kind in the
// first piece.
bool verifyEncodedApertureLines(QByteArrayView encoded,
                                const QList<std::pair<qsizetype, const EncodedApertureLines *>> &pieces,
                                int expectedApertureCount, QString *error) {
    for (const auto &piece : pieces) {
        if (piece.second->doubledDelimiters)
            return fail(error,
                        QStringLiteral("Encoded Gerber contains a malformed aperture definition with doubled '%' "
                                       "delimiters."));
    }
    const QString badDefinition =
        QStringLiteral("Encoded Gerber contains an invalid or duplicate aperture D-code definition.");
    QHash<int, qsizetype> definitionStart;
    for (const auto &piece : pieces) {
        if (piece.second->badDefinition)
            return fail(error, badDefinition);
        for (const auto &[code, start] : piece.second->definitions) {
            if (definitionStart.contains(code))
                return fail(error, badDefinition);
            // Adding the piece's offset makes positions comparable across pieces: a definition at
            // 20 in a piece that starts at 1000 is stored as 1020.
            definitionStart.insert(code, piece.first + start);
        }
    }
    if (!definesApertureCodes(definitionStart, expectedApertureCount, error))
        return false;
    // A selection is good when its code was defined on an earlier line.
    for (const auto &piece : pieces) {
        for (const EncodedApertureLines::Selection &selection : piece.second->selections) {
            const qsizetype start = piece.first + selection.start;
            // Code -1 stands for a number beyond int and goes straight to "not found".
            const auto definition =
                selection.code < 0 ? definitionStart.cend() : definitionStart.constFind(selection.code);
            // The digits in the message are taken from the text itself, one character after the
            // 'D', so a number too large for an int is still shown in full.
            if (definition == definitionStart.cend() || *definition >= start)
                return fail(error, QStringLiteral("Encoded Gerber selects undefined aperture D%1.")
                                       .arg(QString::fromLatin1(encoded.data() + start + 1, selection.digits)));
        }
    }
    return true;
}

// Treats the whole text as a single piece at offset 0. The local lines object outlives the call
// that receives its address.
bool verifyEncodedApertures(QByteArrayView encoded, int expectedApertureCount, QString *error) {
    const EncodedApertureLines lines = readEncodedApertureLines(encoded);
    return verifyEncodedApertureLines(encoded, {{qsizetype(0), &lines}}, expectedApertureCount, error);
}

} // namespace Gerber
