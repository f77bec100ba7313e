#include "kicadfootprintreader.h"

#include "componentvalidation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ComponentLibrary {

namespace {

// Compiled once on first use (function-local statics are initialised thread-safely) and only read after.
// The quoted name takes an escape pair or any other character, without backtracking: with a backslash
// allowed in both branches a name of a few dozen backslashes made every failing match run into the
// engine's backtracking limit, and a file of such pads took minutes.
const QRegularExpression &padHeaderExpression() {
    static const QRegularExpression expression(
        QStringLiteral(R"re(^\(pad\s+(?:"((?:\\.|[^"\\])*+)"|([^\s()]+))\s+([^\s()]+)\s+([^\s()]+))re"));
    return expression;
}

const QRegularExpression &cornerRatioExpression() {
    static const QRegularExpression expression(QStringLiteral(R"(\(roundrect_rratio\s+([-+0-9.eE]+)\s*\))"));
    return expression;
}

const QRegularExpression &drillExpression() {
    static const QRegularExpression expression(QStringLiteral(R"(\(drill(?:\s+oval)?\s+([-+0-9.eE]+))"));
    return expression;
}

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool isFolder(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QStringList defaultKicadFootprintDirectories() {
#if defined(Q_OS_WIN)
    return {QStringLiteral("C:/Program Files/KiCad/10.0/share/kicad/footprints"),
            QStringLiteral("C:/Program Files/KiCad/9.0/share/kicad/footprints"),
            QStringLiteral("C:/Program Files/KiCad/8.0/share/kicad/footprints")};
#else
    // Where the distributions' KiCad footprint packages install the libraries.
    return {QStringLiteral("/usr/share/kicad/footprints")};
#endif
}

QString kicadFootprintDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("VELMORA_KICAD_FOOTPRINT_PATH").trimmed();
    if (isFolder(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    for (const QString &folder : defaultKicadFootprintDirectories()) {
        if (isFolder(folder))
            return QDir::cleanPath(folder);
    }
    return QString();
}

ExternalFootprintLibrary scanKicadLibraries(const QString &root) {
    ExternalFootprintLibrary listing;
    listing.rootDirectory = root.trimmed().isEmpty() ? kicadFootprintDirectory() : QDir::cleanPath(root);
    if (listing.rootDirectory.isEmpty()) {
        listing.statusMessage =
            QStringLiteral("KiCad footprint directory was not found. Set VELMORA_KICAD_FOOTPRINT_PATH to enable it.");
        return listing;
    }
    const QFileInfoList libraries =
        QDir(listing.rootDirectory)
            .entryInfoList({QStringLiteral("*.pretty")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &library : libraries) {
        const QFileInfoList files =
            QDir(library.absoluteFilePath()).entryInfoList({QStringLiteral("*.kicad_mod")}, QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            ExternalFootprintEntry entry;
            entry.source = QStringLiteral("kicad");
            entry.library = library.completeBaseName();
            entry.footprintName = file.completeBaseName();
            entry.filePath = file.absoluteFilePath();
            listing.entries.append(entry);
        }
    }
    if (listing.entries.isEmpty())
        listing.statusMessage = QStringLiteral("No .kicad_mod footprints were found in ") + listing.rootDirectory;
    return listing;
}

QString externalFootprintKey(const ExternalFootprintEntry &entry) {
    const QChar separator(0x001F);
    return entry.source + separator + entry.library + separator + entry.footprintName;
}

QString sanitizeKicadName(const QString &text) {
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9_.-]+"));
    QString result = text.trimmed().toLower();
    result.replace(outside, QStringLiteral("_"));
    while (result.contains(QLatin1String("__")))
        result.replace(QLatin1String("__"), QLatin1String("_"));
    return result;
}

QString unquoteKicadString(const QString &text) {
    QString result = text;
    result.replace(QLatin1String("\\\""), QLatin1String("\""));
    result.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return result;
}

QStringList findKicadBlocks(const QString &text, const QString &keyword) {
    QStringList blocks;
    const QString needle = QLatin1Char('(') + keyword;
    const qsizetype size = text.size();
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(needle, from, Qt::CaseSensitive);
        if (start < 0)
            break;
        const qsizetype after = start + needle.size();
        // "(pad" must not match "(pads" or "(pad_to_mask_clearance".
        if (after < size && !text.at(after).isSpace() && text.at(after) != QLatin1Char(')')) {
            from = after;
            continue;
        }
        int depth = 0;
        bool quoted = false;
        qsizetype end = -1;
        for (qsizetype k = start; k < size; ++k) {
            const QChar ch = text.at(k);
            if (quoted) {
                if (ch == QLatin1Char('\\'))
                    ++k;
                else if (ch == QLatin1Char('"'))
                    quoted = false;
            } else if (ch == QLatin1Char('"')) {
                quoted = true;
            } else if (ch == QLatin1Char('(')) {
                ++depth;
            } else if (ch == QLatin1Char(')')) {
                if (depth == 1) {
                    end = k;
                    break;
                }
                --depth;
            }
        }
        if (end < 0)
            break; // never closed: the scan reached the end of the text
        blocks.append(text.mid(start, end - start + 1));
        from = end + 1;
    }
    return blocks;
}

bool readKicadNumbers(const QString &block, const QString &key, double &a, double &b, double *c) {
    const QRegularExpression expression(QStringLiteral("\\(") + QRegularExpression::escape(key) +
                                        QStringLiteral(R"(\s+([-+0-9.eE]+)\s+([-+0-9.eE]+)(?:\s+([-+0-9.eE]+))?)"));
    const QRegularExpressionMatch match = expression.match(block);
    if (!match.hasMatch())
        return false;
    bool okA = false;
    bool okB = false;
    a = match.captured(1).toDouble(&okA);
    b = match.captured(2).toDouble(&okB);
    if (c) {
        const QString third = match.captured(3);
        bool okC = true;
        *c = third.isEmpty() ? 0.0 : third.toDouble(&okC);
        if (!okC)
            return false;
    }
    return okA && okB && std::isfinite(a) && std::isfinite(b);
}

bool parseKicadPad(const QString &block, qint32 ordinal, FootprintPad &pad, bool &throughHole, QString *refusal) {
    const QRegularExpressionMatch header = padHeaderExpression().match(block);
    if (!header.hasMatch())
        return false;
    const QString quotedName = header.captured(1);
    const QString name = !quotedName.isEmpty() ? unquoteKicadString(quotedName) : header.captured(2);
    if (name.trimmed().isEmpty())
        return false;

    // A shape the definition cannot hold is never approximated by a rectangle of its anchor size: the
    // copper would be wrong on the board and in the manufacturing output.
    const QString shapeName = header.captured(4).toLower();
    PadShape shape = PadShape::RECTANGLE;
    if (shapeName == QLatin1String("circle"))
        shape = PadShape::ROUND;
    else if (shapeName == QLatin1String("oval"))
        shape = PadShape::OVAL;
    else if (shapeName == QLatin1String("roundrect"))
        shape = PadShape::ROUNDED_RECTANGLE;
    else if (shapeName != QLatin1String("rect"))
        return fail(
            refusal,
            QStringLiteral("KiCad footprint PAD '%1' has the unsupported shape '%2'.").arg(name, header.captured(4)));

    double x = 0.0, y = 0.0, rotation = 0.0;
    if (!readKicadNumbers(block, QStringLiteral("at"), x, y, &rotation))
        return false;
    double width = 0.0, height = 0.0;
    if (!readKicadNumbers(block, QStringLiteral("size"), width, height) || !(width > 0.0) || !(height > 0.0))
        return false;

    pad.id = QStringLiteral("pad_%1_%2").arg(sanitizeKicadName(name)).arg(ordinal);
    pad.pin_number = name;
    pad.shape = shape;
    pad.center_mm = QPointF(x, y);
    pad.size_mm = QSizeF(width, height);
    pad.rotation_degrees = rotation;

    if (shape == PadShape::ROUNDED_RECTANGLE) {
        const QRegularExpressionMatch ratio = cornerRatioExpression().match(block);
        if (ratio.hasMatch()) {
            bool ok = false;
            const double value = ratio.captured(1).toDouble(&ok);
            if (!ok || !std::isfinite(value) || value < 0.0 || value > 0.5)
                return false;
            pad.roundrect_radius_ratio = value;
        }
    }

    const QString type = header.captured(3).toLower();
    throughHole = type.contains(QLatin1String("thru_hole"));
    pad.drill_plated = !type.contains(QLatin1String("np_thru_hole"));

    const QRegularExpressionMatch drill = drillExpression().match(block);
    if (drill.hasMatch()) {
        bool ok = false;
        const double value = drill.captured(1).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0.0)
            return false;
        pad.drill_diameter_mm = value;
    }
    return true;
}

bool readKicadFootprint(const ExternalFootprintEntry &entry, FootprintDefinition &result, QString *error) {
    if (error)
        error->clear();
    QFile file(entry.filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(error, QStringLiteral("Cannot read KiCad footprint: ") + file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return fail(error, QStringLiteral("Cannot read KiCad footprint: ") + file.errorString());
    file.close();

    FootprintDefinition footprint;
    footprint.id = QStringLiteral("kicad.") + sanitizeKicadName(entry.library) + QLatin1Char('.') +
                   sanitizeKicadName(entry.footprintName);
    const QRegularExpression versionExpression(QStringLiteral(R"(\(version\s+([^\s()]+)\))"));
    const QString version = unquoteKicadString(versionExpression.match(text).captured(1));
    footprint.version = version.isEmpty() ? QStringLiteral("legacy") : version;
    footprint.display_name = entry.library + QLatin1Char(':') + entry.footprintName;
    footprint.package_name = entry.footprintName;
    footprint.source_document_reference = QStringLiteral("KiCad:") + QDir::toNativeSeparators(entry.filePath);

    int throughHoleCount = 0;
    int surfaceCount = 0;
    const QStringList blocks = findKicadBlocks(text, QStringLiteral("pad"));
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        FootprintPad pad;
        bool throughHole = false;
        QString refusal;
        if (!parseKicadPad(blocks.at(i), qint32(std::min<qsizetype>(i + 1, INT32_MAX)), pad, throughHole, &refusal)) {
            if (!refusal.isEmpty())
                return fail(error, refusal);
            continue;
        }
        (throughHole ? throughHoleCount : surfaceCount) += 1;
        footprint.pads.append(pad);
        if (footprint.pin_one_pad_id.isEmpty() && pad.pin_number == QLatin1String("1"))
            footprint.pin_one_pad_id = pad.id;
    }
    if (footprint.pads.isEmpty())
        return fail(error, QStringLiteral("KiCad footprint has no supported PAD geometry."));

    if (throughHoleCount == 0)
        footprint.mount_technology = MountTechnology::SURFACE_MOUNT;
    else
        footprint.mount_technology = surfaceCount == 0 ? MountTechnology::THROUGH_HOLE : MountTechnology::MIXED;

    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const FootprintPad &pad : std::as_const(footprint.pads)) {
        const double halfWidth = pad.size_mm.width() / 2.0;
        const double halfHeight = pad.size_mm.height() / 2.0;
        left = std::min(left, pad.center_mm.x() - halfWidth);
        right = std::max(right, pad.center_mm.x() + halfWidth);
        top = std::min(top, pad.center_mm.y() - halfHeight);
        bottom = std::max(bottom, pad.center_mm.y() + halfHeight);
    }
    footprint.body_size_mm = QSizeF(std::max(right - left, 0.01), std::max(bottom - top, 0.01));

    const QStringList problems = validateFootprintDefinition(footprint);
    if (!problems.isEmpty())
        return fail(error, QStringLiteral("Invalid imported KiCad footprint: ") + problems.join(QLatin1Char(' ')));
    result = std::move(footprint);
    return true;
}

} // namespace ComponentLibrary
