#pragma once

#include "componentrecords.h"

#include <QList>
#include <QString>
#include <QStringList>

// Footprints of an installed KiCad: the ".pretty" libraries are listed without opening a file, and one
// ".kicad_mod" file is read on demand into a footprint definition. Only what a land pattern needs is read:
// the format version and, of every pad, its name, type, shape, position, rotation, size, drill and corner
// ratio. Nothing is ever written into the KiCad folders.
namespace ComponentLibrary {

struct ExternalFootprintEntry {
    QString source;        // "kicad"
    QString library;       // the .pretty folder's name without its suffix
    QString footprintName; // the file's name without its suffix
    QString filePath;      // absolute path of the .kicad_mod file

    bool operator==(const ExternalFootprintEntry &) const = default;
};

struct ExternalFootprintLibrary {
    QString sourceName = QStringLiteral("KiCad");
    QString rootDirectory; // the scanned folder; empty when none was found
    QList<ExternalFootprintEntry> entries;
    QString statusMessage; // empty unless nothing could be listed
};

// The folders looked at, in order, when VELMORA_KICAD_FOOTPRINT_PATH names no existing folder.
QStringList defaultKicadFootprintDirectories();
// VELMORA_KICAD_FOOTPRINT_PATH when it names a folder, else the first existing default folder, else empty.
QString kicadFootprintDirectory();
// A blank root selects kicadFootprintDirectory().
ExternalFootprintLibrary scanKicadLibraries(const QString &root = QString());
// Writes the result only on success; the error text is cleared first.
bool readKicadFootprint(const ExternalFootprintEntry &entry, FootprintDefinition &result, QString *error = nullptr);

// source U+001F library U+001F footprint name.
QString externalFootprintKey(const ExternalFootprintEntry &entry);
QString sanitizeKicadName(const QString &text);

// One pad block; true when the pad is accepted. A malformed pad is skipped (false, no refusal). A named pad
// whose shape a footprint definition cannot hold (custom, trapezoid or unknown) is refused: false with the
// reason in the refusal text, and the caller must refuse the whole footprint.
bool parseKicadPad(const QString &block, qint32 ordinal, FootprintPad &pad, bool &throughHole,
                   QString *refusal = nullptr);
bool readKicadNumbers(const QString &block, const QString &key, double &a, double &b, double *c = nullptr);
// The blocks "(keyword ...)" at their outermost occurrence, with quotes and nesting respected.
QStringList findKicadBlocks(const QString &text, const QString &keyword);
QString unquoteKicadString(const QString &text);

} // namespace ComponentLibrary
