#pragma once

#include <QString>

// File names built from project texts (a layer id, a project name) for the files of a manufacturing package.
namespace Gerber {

// True for a name that Windows reserves for a device whatever its case and extension: CON, PRN, AUX, NUL,
// COM1 .. COM9 and LPT1 .. LPT9 ("nul.txt", "Com1" ...). Such a file cannot be created or unpacked there.
bool isReservedDeviceName(const QString &name);

// "_" after the part before the first dot of a reserved device name ("con.gbr" -> "con_.gbr"); other names as
// they are.
QString avoidReservedDeviceName(const QString &name);

// One path component: every "/", "\", ":" and control character becomes "_", then a reserved device name is
// avoided.
QString safeFileNameComponent(const QString &name);

// The most a file or folder name may take: common file systems (ext4, NTFS through its tools, ZIP readers that
// create the entries) allow 255 bytes of UTF-8.
inline constexpr qsizetype kMaxFileNameBytes = 255;

// The stem and the suffix, the stem cut at the end of a whole character (a letter with its marks, a pair of UTF-16
// units) so that the name takes at most maxBytes in UTF-8; the suffix is kept whole. A name that fits stays as it
// is.
QString fitFileName(const QString &stem, const QString &suffix, qsizetype maxBytes = kMaxFileNameBytes);

} // namespace Gerber
