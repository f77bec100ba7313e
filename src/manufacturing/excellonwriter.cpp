/*
 * Writes either the plated or the non-plated holes of a drill document as one Excellon file. Holes
 * are gathered into tools by kind and diameter, the tools are sorted and numbered, the header
 * lists them, and each tool's hits follow in sorted order. encodeExcellonDrill validates the
 * document and then calls encodeCheckedExcellonDrill, which relies on that having been done.
 * Numbers are formatted by integer arithmetic where exactMillionths can give a result and through
 * QString otherwise. Tools keep pointers to the document's holes, so the document must not change
 * during the call.
 */
#include "excellonwriter.h"

#include "drillvalidation.h"
#include "gerbertext.h"
#include "gerberwriter.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace Gerber {

namespace {

// Tool numbers are written with two digits, 01 to 99.
constexpr qsizetype kMaximumTools = 99;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// The tool key's diameter: nanometres, rounded half away from zero (valid documents stay far inside 64 bits).
qint64 nanometres(double millimeters) {
    const double value = std::round(millimeters * 1e6);
    // Also true for NaN and infinity. Converting such a value to an integer would be undefined, so
    // it is clamped to one end of the range instead.
    if (!(std::abs(value) < 9e18))
        return value > 0.0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return qint64(value);
}

// An invalid time is replaced by the present one, so a caller that wants identical files from run
// to run has to supply a time. The text is in UTC, which makes the appended Z correct.
QString creationDateText(const QDateTime &creationTime) {
    const QDateTime time = creationTime.isValid() ? creationTime.toUTC() : QDateTime::currentDateTimeUtc();
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Counts from one and pads to two digits: index 0 gives "01", index 11 gives "12".
QString toolNumber(qsizetype index) {
    return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace {

// `value` in millionths, rounded as QString::number(value, 'f', 6) rounds: the exact binary value to the nearest
// millionth, halves away from zero. Computed on the value's integer significand, which a hole's coordinates need a
// million times: empty where that is not done here (no 128-bit integers, or a value that is not finite or not
// below 10^9 in magnitude).
std::optional<quint64> exactMillionths(double value) {
#if defined(__SIZEOF_INT128__)
    // The sign is dropped here, and writeMillimeters puts it back.
    const double magnitude = std::abs(value);
    if (!(magnitude < 1e9))
        return std::nullopt;
    if (magnitude == 0.0)
        return 0;
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent, fraction in [0.5, 1)
    // magnitude = significand * 2^-shift with a 53-bit significand.
    const quint64 significand = quint64(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;
    // 53 bits of significand times a 20-bit factor needs up to 73 bits, which is why 64-bit
    // arithmetic would overflow.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(significand) * 1000000u;
    if (shift <= 0)
        return quint64(scaled << -shift);
    // The value is below 2^-67 and rounds to zero; leaving here also keeps the shifts below within
    // the 128 bits.
    if (shift >= 120)
        return 0;
    const unsigned __int128 whole = scaled >> shift;
    const unsigned __int128 rest = scaled - (whole << shift);
    // Half of one millionth in the scaled units. For 0.0078125 the exact result is 7812.5
    // millionths: `whole` is 7812, `rest` equals `half`, and the result becomes 7813.
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    return quint64(whole + (rest >= half ? 1 : 0));
#else
    Q_UNUSED(value);
    return std::nullopt;
#endif
}

// formatMillimeters into `out` (at least 40 bytes); returns the end. `padded` gives formatExcellonNumber instead.
char *writeMillimeters(char *out, double value, bool padded) {
    const std::optional<quint64> millionths = exactMillionths(value);
    if (!millionths) {
        // No endless recursion: both formatters call back into this function only when
        // exactMillionths gives a result, and here it gave none.
        const QByteArray text = (padded ? formatExcellonNumber(value) : formatMillimeters(value)).toLatin1();
        std::memcpy(out, text.constData(), size_t(text.size()));
        return out + text.size();
    }
    // The sign depends on the rounded value, so -0.0000004 prints as 0.000 and not as -0.000.
    if (value < 0.0 && *millionths != 0)
        *out++ = '-';
    const quint64 whole = *millionths / 1000000u;
    quint64 decimals = *millionths % 1000000u;
    char digits[24];
    const qsizetype wholeDigits = writeDecimal(digits, qint64(whole)) - digits;
    // Fills the whole part up to three digits: 7.5 becomes 007.500 when padded and 7.500 when not.
    for (qsizetype pad = wholeDigits; padded && pad < 3; ++pad)
        *out++ = '0';
    std::memcpy(out, digits, size_t(wholeDigits));
    out += wholeDigits;
    *out++ = '.';
    // Six decimals, trailing zeros dropped while more than three remain.
    int kept = 6;
    // 12.34 starts as 340000 and stops at 340 with three decimals kept; 1.2345 starts as 234500
    // and stops at 2345 with four.
    while (kept > 3 && decimals % 10 == 0) {
        decimals /= 10;
        --kept;
    }
    // Filled from the right over a fixed width, so leading zeros survive: 50 with three places
    // gives "050".
    for (int i = kept - 1; i >= 0; --i) {
        out[i] = char('0' + decimals % 10);
        decimals /= 10;
    }
    return out + kept;
}

} // namespace

QString formatMillimeters(double value) {
    // Asks whether a result exists, not whether it differs from zero, so 0.0 takes this branch
    // too.
    if (exactMillionths(value)) {
        char text[48];
        return QString::fromLatin1(text, writeMillimeters(text, value, false) - text);
    }
    QString text = QString::number(value, 'f', 6);
    // Drops trailing zeros but leaves at least three decimals, as the integer route does.
    while (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')) &&
           text.size() - text.indexOf(QLatin1Char('.')) - 1 > 3)
        text.chop(1);
    // Values just below zero (within the board-edge tolerance) round to zero and must not print a sign.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

QString formatExcellonNumber(double value) {
    if (exactMillionths(value)) {
        char text[48];
        return QString::fromLatin1(text, writeMillimeters(text, value, true) - text);
    }
    // The sign is taken off before padding, where it would count as a digit: -7.5 has to give
    // -007.500.
    QString text = formatMillimeters(value);
    QString sign;
    if (text.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
    return sign + whole.rightJustified(3, QLatin1Char('0')) + QLatin1Char('.') +
           decimals.leftJustified(3, QLatin1Char('0'));
}

// Orders by the numeric value of the kind, so VIA tools come first, then component and mechanical
// ones. Renumbering DrillKind would therefore renumber the tools in the file.
bool drillToolLess(const DrillTool &a, const DrillTool &b) {
    if (a.kind != b.kind)
        return qint32(a.kind) < qint32(b.kind);
    return a.diameter < b.diameter;
}

// The id breaks ties between equal centres. Ids are unique in a valid document, so the order of
// hits is fully determined although std::sort is not stable.
bool drillHitLess(const DrillHole &a, const DrillHole &b) {
    if (a.center.x() != b.center.x())
        return a.center.x() < b.center.x();
    if (a.center.y() != b.center.y())
        return a.center.y() < b.center.y();
    return a.id < b.id;
}

// The whole document is checked, so a fault in a non-plated hole also blocks the plated file.
std::optional<ExcellonFile> encodeExcellonDrill(const DrillDocument &document, DrillPlating plating,
                                                const PackageOptions &options, QString *error) {
    if (error)
        error->clear();
    QString invalid;
    if (!validateDrillDocument(document, &invalid)) {
        fail(error, QStringLiteral("Invalid drill document: ") + invalid);
        return std::nullopt;
    }
    return encodeCheckedExcellonDrill(document, plating, options, error);
}

// Does not validate; the caller must pass a document that validateDrillDocument has accepted.
// Asking for a plating that has no holes is an error, not an empty file.
std::optional<ExcellonFile> encodeCheckedExcellonDrill(const DrillDocument &document, DrillPlating plating,
                                                       const PackageOptions &options, QString *error) {
    if (error)
        error->clear();
    QList<DrillTool> tools;
    // A tool per kind and diameter to the nanometre.
    QHash<std::pair<qint32, qint64>, qsizetype> toolOfKey;
    qint32 hitCount = 0;
    for (const DrillHole &hole : document.holes) {
        if (hole.plating != plating)
            continue;
        // Diameters 0.3 and 0.3000000001 both round to 300000 nm and share a tool. A VIA and a
        // component hole of equal diameter do not, because each tool states its kind in the
        // header.
        const std::pair<qint32, qint64> key(qint32(hole.kind), nanometres(hole.diameter));
        auto found = toolOfKey.constFind(key);
        if (found == toolOfKey.cend()) {
            // The present size is the index the tool gets from the append that follows.
            found = toolOfKey.insert(key, tools.size());
            tools.append(DrillTool{hole.kind, hole.diameter, {}});
        }
        DrillTool &tool = tools[*found];
        tool.diameter = hole.diameter; // the last hole of the group sets it
        tool.hits.append(&hole);
        ++hitCount;
    }
    const bool plated = plating == DrillPlating::Plated;
    if (tools.isEmpty()) {
        fail(error, plated ? QStringLiteral("The drill document contains no PTH holes.")
                           : QStringLiteral("The drill document contains no NPTH holes."));
        return std::nullopt;
    }
    // Sorting moves the tools, so the indices in toolOfKey no longer fit and must not be used from
    // here on.
    std::sort(tools.begin(), tools.end(), drillToolLess);
    if (tools.size() > kMaximumTools) {
        fail(error, QStringLiteral("XNC output supports at most 99 drill tools."));
        return std::nullopt;
    }

    QString projectIdLine;
    // A blank GUID simply leaves the ProjectId line out. Once one is given, it has to parse, and
    // project name and revision must be filled in.
    if (!options.projectGuid.trimmed().isEmpty()) {
        const QUuid guid = QUuid::fromString(options.projectGuid);
        if (guid.isNull() || document.projectName.trimmed().isEmpty() || options.revision.trimmed().isEmpty()) {
            fail(error, QStringLiteral("ProjectId requires a valid GUID, project name and revision."));
            return std::nullopt;
        }
        projectIdLine = QStringLiteral("; #@! TF.ProjectId,") + escapeGerberText(document.projectName) +
                        QLatin1Char(',') + guid.toString(QUuid::WithoutBraces).toLower() + QLatin1Char(',') +
                        escapeGerberText(options.revision);
    }

    QStringList head;
    // M48 opens the header. The attribute lines sit in comments, so readers that do not know them
    // can pass over them. For plated holes on four layers the function reads Plated,1,4,PTH,Drill.
    head << QStringLiteral("M48")
         << QStringLiteral("; #@! TF.FileFunction,") +
                (plated ? QStringLiteral("Plated,1,%1,PTH,Drill") : QStringLiteral("NonPlated,1,%1,NPTH,Drill"))
                    .arg(document.copperLayerCount)
         << QStringLiteral("; #@! TF.FilePolarity,Positive")
         << QStringLiteral("; #@! TF.GenerationSoftware,") + escapeGerberText(options.vendor) + QLatin1Char(',') +
                escapeGerberText(options.application) + QLatin1Char(',') + escapeGerberText(options.version)
         << QStringLiteral("; #@! TF.CreationDate,") + creationDateText(options.creationTime);
    if (!projectIdLine.isEmpty())
        head << projectIdLine;
    head << QStringLiteral("METRIC");
    for (qsizetype t = 0; t < tools.size(); ++t) {
        // The attribute has to stand directly before the tool definition it describes.
        head << QStringLiteral("; #@! TA.AperFunction,") + drillKindAperFunction(tools.at(t).kind)
             << QStringLiteral("T") + toolNumber(t) + QLatin1Char('C') + formatMillimeters(tools.at(t).diameter);
    }
    // The percent sign ends the header, and G05 selects drilling.
    head << QStringLiteral("%") << QStringLiteral("G05");

    // The hits are written straight into the file's bytes, one "X…Y…" line each.
    GerberText text(4096 + 40 * qsizetype(hitCount));
    for (const QString &line : std::as_const(head)) {
        text.append(line.toLatin1());
        text.appendLiteral("\r\n");
    }
    // Numbers come from the position in the sorted list, as in the header loop, so each T line
    // selects the diameter defined there.
    for (qsizetype t = 0; t < tools.size(); ++t) {
        // Sorts a copy of the pointers, leaving both the tool and the document in their order.
        QList<const DrillHole *> hits = tools.at(t).hits;
        std::sort(hits.begin(), hits.end(),
                  [](const DrillHole *a, const DrillHole *b) { return drillHitLess(*a, *b); });
        text.append((QStringLiteral("T") + toolNumber(t)).toLatin1());
        text.appendLiteral("\r\n");
        // A valid document may place a hole up to 5e-7 mm below zero: it is drilled at the board's edge.
        for (const DrillHole *hole : std::as_const(hits)) {
            // Two numbers of at most 40 bytes each plus X, Y and the line end make 84 bytes, which
            // fits.
            char *begin = text.room(96);
            char *p = begin;
            *p++ = 'X';
            // Clamped at zero so that the coordinate cannot carry a minus sign.
            p = writeMillimeters(p, std::max(hole->center.x(), 0.0), true);
            *p++ = 'Y';
            p = writeMillimeters(p, std::max(hole->center.y(), 0.0), true);
            *p++ = '\r';
            *p++ = '\n';
            text.advance(p - begin);
        }
    }
    text.appendLiteral("M30\r\n");

    ExcellonFile file;
    file.fileName = plated ? QStringLiteral("PTH.drl") : QStringLiteral("NPTH.drl");
    file.data = text.take();
    file.plating = plating;
    file.hitCount = hitCount;
    file.toolCount = qint32(tools.size());
    return file;
}

} // namespace Gerber
