#pragma once

#include "packagefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A manufacturing package as one ZIP archive: stored entries sorted by name, a CRC-32 each, UTF-8 names, the same
// time stamp on every entry, no extra fields, comments or ZIP64.
namespace Gerber {

// The CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
quint32 zipCrc32(const QByteArray &data);

// The MS-DOS date and time of a local time; years are clamped to 1980 .. 2107, seconds halved.
struct DosTimestamp {
    quint16 date = 0;
    quint16 time = 0;
};
DosTimestamp dosTimestamp(const QDateTime &localTime);

// The archive's bytes, or none with the reason in `error` (cleared first). An invalid time stamp stands for now.
std::optional<QByteArray> encodeZipArchive(PackageFiles files, const QDateTime &timestamp, QString *error = nullptr);

// Encodes the archive and publishes it at `path` in one step, read back and compared first: an older file there
// is replaced only by a complete new archive. Clears `error` first.
bool writeZipPackage(const QString &path, const PackageFiles &files, const QDateTime &timestamp,
                     QString *error = nullptr);

} // namespace Gerber
