#include "kicadfootprintreader.h"

#include "componentvalidation.h"
#include "regularfileread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ComponentLibrary {

namespace {

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool isFolder(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The reader finds exactly what the format's patterns find, by hand and in one forward scan each, so that
// nothing is compiled or backtracked per pad: a file of 20,000 pads took seconds when two expressions were
// compiled for every pad. In the patterns a blank is one of the six ASCII white-space characters, an atom
// anything but a blank or a parenthesis, and a number a run of digits, signs, points and exponent letters.
bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isAtom(QChar c) {
    return !isBlank(c) && c != QLatin1Char('(') && c != QLatin1Char(')');
}

bool isNumberCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'-' || u == u'+' || u == u'.' || u == u'e' || u == u'E';
}

// A number run converted as QString::toDouble converts it (the locale-independent conversion), through the
// byte form: for these characters both give the same values and refuse the same texts, and the text form
// spends most of a pad's time on locale checks. The value is meaningful only when *ok is set.
double toNumber(QStringView run, bool *ok) {
    char buffer[64];
    if (run.size() > qsizetype(sizeof buffer))
        return run.toLatin1().toDouble(ok);
    for (qsizetype i = 0; i < run.size(); ++i)
        buffer[i] = char(run.at(i).unicode());
    return QByteArrayView(buffer, run.size()).toDouble(ok);
}

// The first position from `at` on whose character is not of the kind.
template <typename Kind> qsizetype skip(QStringView text, qsizetype at, Kind kind) {
    while (at < text.size() && kind(text.at(at)))
        ++at;
    return at;
}

// One or more blanks, then one or more characters of the kind: the run, or an empty view at `*at` when there
// is none. *at moves behind the run.
template <typename Kind> QStringView blankThenRun(QStringView text, qsizetype *at, Kind kind) {
    const qsizetype start = skip(text, *at, isBlank);
    if (start == *at)
        return QStringView();
    const qsizetype end = skip(text, start, kind);
    if (end == start)
        return QStringView();
    *at = end;
    return text.mid(start, end - start);
}

// Whether the text at `at` begins with the literal; compared in place, for the many short comparisons per pad.
bool hasAt(QStringView text, qsizetype at, QStringView literal) {
    return at >= 0 && text.size() - at >= literal.size() &&
           std::equal(literal.begin(), literal.end(), text.begin() + at);
}

bool is(QStringView text, QStringView literal) {
    return text.size() == literal.size() && hasAt(text, 0, literal);
}

// The next position from `from` on where the needle starts, or -1. S-expressions are full of opening
// parentheses, the first character of every needle here: each candidate is compared in place.
qsizetype indexOfNeedle(QStringView text, QStringView needle, qsizetype from) {
    for (qsizetype at = text.indexOf(needle.front(), from); at >= 0; at = text.indexOf(needle.front(), at + 1)) {
        if (hasAt(text, at, needle))
            return at;
    }
    return -1;
}

// Every position behind an occurrence of the needle, from the first on, until the visitor accepts one.
template <typename Visit> bool forEachOccurrence(QStringView text, QStringView needle, Visit visit) {
    for (qsizetype at = indexOfNeedle(text, needle, 0); at >= 0; at = indexOfNeedle(text, needle, at + 1)) {
        if (visit(at + needle.size()))
            return true;
    }
    return false;
}

// "(version" blanks, an atom, ")": the atom of the first such item.
QStringView versionAtom(QStringView text) {
    QStringView atom;
    forEachOccurrence(text, u"(version", [&](qsizetype at) {
        const QStringView run = blankThenRun(text, &at, isAtom);
        if (run.isEmpty() || at >= text.size() || text.at(at) != QLatin1Char(')'))
            return false;
        atom = run;
        return true;
    });
    return atom;
}

// The needle ("(" and a key), blanks, a number, blanks, a number, and optionally blanks and a third number:
// the numbers of the first such item.
bool findNumbers(QStringView block, QStringView needle, QStringView numbers[3]) {
    return forEachOccurrence(block, needle, [&](qsizetype at) {
        numbers[0] = blankThenRun(block, &at, isNumberCharacter);
        if (numbers[0].isEmpty())
            return false;
        numbers[1] = blankThenRun(block, &at, isNumberCharacter);
        if (numbers[1].isEmpty())
            return false;
        numbers[2] = blankThenRun(block, &at, isNumberCharacter);
        return true;
    });
}

// "(roundrect_rratio" blanks, a number, blanks or none, ")".
QStringView cornerRatio(QStringView block) {
    QStringView number;
    forEachOccurrence(block, u"(roundrect_rratio", [&](qsizetype at) {
        const QStringView run = blankThenRun(block, &at, isNumberCharacter);
        at = skip(block, at, isBlank);
        if (run.isEmpty() || at >= block.size() || block.at(at) != QLatin1Char(')'))
            return false;
        number = run;
        return true;
    });
    return number;
}

// "(drill", optionally blanks and "oval", then blanks and a number: the first number.
QStringView drillNumber(QStringView block) {
    QStringView number;
    forEachOccurrence(block, u"(drill", [&](qsizetype at) {
        qsizetype afterOval = skip(block, at, isBlank);
        if (afterOval > at && hasAt(block, afterOval, u"oval")) {
            afterOval += 4;
            number = blankThenRun(block, &afterOval, isNumberCharacter);
            if (!number.isEmpty())
                return true;
        }
        number = blankThenRun(block, &at, isNumberCharacter);
        return !number.isEmpty();
    });
    return number;
}

struct PadHeader {
    QStringView quotedName; // the text between the quotes, escapes not undone
    QStringView bareName;
    QStringView type;
    QStringView shape;
};

// Blanks, the type atom, blanks, the shape atom.
bool matchTypeAndShape(QStringView block, qsizetype at, PadHeader *header) {
    header->type = blankThenRun(block, &at, isAtom);
    if (header->type.isEmpty())
        return false;
    header->shape = blankThenRun(block, &at, isAtom);
    return !header->shape.isEmpty();
}

// "(pad" at the start of the block, blanks, a name, then the type and the shape. The name is a quoted text
// whose backslash escapes any character but a line feed, or else an atom (also when a quoted name is not
// followed by the type and shape).
bool matchPadHeader(QStringView block, PadHeader *header) {
    *header = PadHeader();
    if (!hasAt(block, 0, u"(pad"))
        return false;
    const qsizetype name = skip(block, 4, isBlank);
    if (name == 4 || name >= block.size())
        return false;
    if (block.at(name) == QLatin1Char('"')) {
        qsizetype end = name + 1;
        while (end < block.size() && block.at(end) != QLatin1Char('"')) {
            if (block.at(end) == QLatin1Char('\\')) {
                if (end + 1 >= block.size() || block.at(end + 1) == QLatin1Char('\n'))
                    break;
                ++end;
            }
            ++end;
        }
        if (end < block.size() && block.at(end) == QLatin1Char('"') && matchTypeAndShape(block, end + 1, header)) {
            header->quotedName = block.mid(name + 1, end - name - 1);
            return true;
        }
    }
    const qsizetype end = skip(block, name, isAtom);
    if (end == name || !matchTypeAndShape(block, end, header))
        return false;
    header->bareName = block.mid(name, end - name);
    return true;
}

// The outermost blocks "(keyword ...)" of the text, quotes and nesting respected, in order, until the visitor
// returns false.
template <typename Visit> void forEachKicadBlock(QStringView text, QStringView keyword, Visit visit) {
    const QString needle = QLatin1Char('(') + keyword.toString();
    const qsizetype size = text.size();
    qsizetype from = 0;
    while (true) {
        const qsizetype start = indexOfNeedle(text, needle, from);
        if (start < 0)
            return;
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
            return; // never closed: the scan reached the end of the text
        if (!visit(text.mid(start, end - start + 1)))
            return;
        from = end + 1;
    }
}

bool readNumbers(QStringView block, QStringView needle, double &a, double &b, double *c) {
    QStringView numbers[3];
    if (!findNumbers(block, needle, numbers))
        return false;
    bool okA = false;
    bool okB = false;
    a = toNumber(numbers[0], &okA);
    b = toNumber(numbers[1], &okB);
    if (c) {
        bool okC = true;
        *c = numbers[2].isEmpty() ? 0.0 : toNumber(numbers[2], &okC);
        if (!okC)
            return false;
    }
    return okA && okB && std::isfinite(a) && std::isfinite(b);
}

bool parsePad(QStringView block, qint32 ordinal, FootprintPad &pad, bool &throughHole, QString *refusal) {
    PadHeader header;
    if (!matchPadHeader(block, &header))
        return false;
    const QString name =
        !header.quotedName.isEmpty() ? unquoteKicadString(header.quotedName.toString()) : header.bareName.toString();
    if (name.trimmed().isEmpty())
        return false;

    // A shape the definition cannot hold is never approximated by a rectangle of its anchor size: the
    // copper would be wrong on the board and in the manufacturing output.
    const QString shapeName = header.shape.toString().toLower();
    PadShape shape = PadShape::RECTANGLE;
    if (is(shapeName, u"circle"))
        shape = PadShape::ROUND;
    else if (is(shapeName, u"oval"))
        shape = PadShape::OVAL;
    else if (is(shapeName, u"roundrect"))
        shape = PadShape::ROUNDED_RECTANGLE;
    else if (!is(shapeName, u"rect"))
        return fail(refusal, QStringLiteral("KiCad footprint PAD '%1' has the unsupported shape '%2'.")
                                 .arg(name, header.shape.toString()));

    double x = 0.0, y = 0.0, rotation = 0.0;
    if (!readNumbers(block, u"(at", x, y, &rotation))
        return false;
    double width = 0.0, height = 0.0;
    if (!readNumbers(block, u"(size", width, height, nullptr) || !(width > 0.0) || !(height > 0.0))
        return false;

    pad.id = QStringLiteral("pad_%1_%2").arg(sanitizeKicadName(name)).arg(ordinal);
    pad.pin_number = name;
    pad.shape = shape;
    pad.center_mm = QPointF(x, y);
    pad.size_mm = QSizeF(width, height);
    pad.rotation_degrees = rotation;

    if (shape == PadShape::ROUNDED_RECTANGLE) {
        const QStringView ratio = cornerRatio(block);
        if (!ratio.isEmpty()) {
            bool ok = false;
            const double value = toNumber(ratio, &ok);
            if (!ok || !std::isfinite(value) || value < 0.0 || value > 0.5)
                return false;
            pad.roundrect_radius_ratio = value;
        }
    }

    const QString type = header.type.toString().toLower();
    throughHole = type.contains(QLatin1String("thru_hole"));
    pad.drill_plated = !type.contains(QLatin1String("np_thru_hole"));

    const QStringView drill = drillNumber(block);
    if (!drill.isEmpty()) {
        bool ok = false;
        const double value = toNumber(drill, &ok);
        if (!ok || !std::isfinite(value) || value < 0.0)
            return false;
        pad.drill_diameter_mm = value;
    }
    return true;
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
    // Every run of characters outside a-z, 0-9, "_", "." and "-", together with the underscores around it,
    // becomes one underscore.
    const QString lower = text.trimmed().toLower();
    QString result;
    result.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-';
        if (kept)
            result.append(c);
        else if (!result.endsWith(QLatin1Char('_')))
            result.append(QLatin1Char('_'));
    }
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
    forEachKicadBlock(text, keyword, [&blocks](QStringView block) {
        blocks.append(block.toString());
        return true;
    });
    return blocks;
}

bool readKicadNumbers(const QString &block, const QString &key, double &a, double &b, double *c) {
    return readNumbers(block, QString(QLatin1Char('(') + key), a, b, c);
}

bool parseKicadPad(const QString &block, qint32 ordinal, FootprintPad &pad, bool &throughHole, QString *refusal) {
    return parsePad(block, ordinal, pad, throughHole, refusal);
}

bool readKicadFootprint(const ExternalFootprintEntry &entry, FootprintDefinition &result, QString *error) {
    if (error)
        error->clear();
    RegularFileRead read = readRegularFile(entry.filePath, kMaximumKicadFootprintFileBytes);
    if (read.outcome != RegularFileRead::Outcome::Read) {
        const QString message = QStringLiteral("Cannot read KiCad footprint: %1");
        return fail(error, regularFileReadError(read, kMaximumKicadFootprintFileBytes, message, message));
    }
    QByteArray bytes = std::move(read.bytes);
    // Every carriage return goes, as a device opened as text drops them, without its cost per byte read.
    bytes.removeIf([](char c) { return c == '\r'; });
    const QString text = QString::fromUtf8(bytes);
    bytes = QByteArray();

    FootprintDefinition footprint;
    footprint.id = QStringLiteral("kicad.") + sanitizeKicadName(entry.library) + QLatin1Char('.') +
                   sanitizeKicadName(entry.footprintName);
    const QString version = unquoteKicadString(versionAtom(text).toString());
    footprint.version = version.isEmpty() ? QStringLiteral("legacy") : version;
    footprint.display_name = entry.library + QLatin1Char(':') + entry.footprintName;
    footprint.package_name = entry.footprintName;
    footprint.source_document_reference = QStringLiteral("KiCad:") + QDir::toNativeSeparators(entry.filePath);

    int throughHoleCount = 0;
    int surfaceCount = 0;
    qsizetype ordinal = 0;
    QString refusal;
    forEachKicadBlock(text, u"pad", [&](QStringView block) {
        ++ordinal;
        FootprintPad pad;
        bool throughHole = false;
        if (!parsePad(block, qint32(std::min<qsizetype>(ordinal, INT32_MAX)), pad, throughHole, &refusal))
            return refusal.isEmpty(); // a malformed pad is skipped; a refused one refuses the footprint
        (throughHole ? throughHoleCount : surfaceCount) += 1;
        footprint.pads.append(pad);
        if (footprint.pin_one_pad_id.isEmpty() && is(pad.pin_number, u"1"))
            footprint.pin_one_pad_id = pad.id;
        return true;
    });
    if (!refusal.isEmpty())
        return fail(error, refusal);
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
