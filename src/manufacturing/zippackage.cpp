/*
 * Packs a set of named byte arrays into one ZIP archive in memory and puts it on disk.
 * encodeZipArchive sorts and checks the files, computes their CRCs, then writes a local header
 * plus data for each file, the central directory and the end record. CRC, size and offset are
 * noted while the data goes in, because the directory repeats them. writeZipPackage encodes first
 * and touches the disk only after that has succeeded, so a package refused by the encoder leaves
 * an older file and the folders as they were.
 */
#include "zippackage.h"

#include "atomicfile.h"
#include "gerberjob.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <functional>

namespace Gerber {

namespace {

constexpr qsizetype kMaximumEntries = 65535;
constexpr qint64 kMaximumField = 4294967295LL; // a 32-bit size or offset
constexpr qsizetype kMaximumNameBytes = 65535;
constexpr quint16 kVersion = 20;
// "Made by" a Unix host, with a regular file mode in the external attributes: unzip then keeps UTF-8 names as they
// are (on an MS-DOS host it converts them from a DOS code page) and gives the files readable permissions.
constexpr quint16 kVersionMadeBy = (3 << 8) | kVersion;
constexpr quint32 kExternalAttributes = 0100644u << 16;
constexpr quint16 kUtf8Flag = 0x0800;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

void put16(QByteArray &out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// Low byte first, whatever the host's order: 0x04034B50 goes out as 50 4B 03 04.
void put32(QByteArray &out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are folded per
// step (a package of the large boards is tens of megabytes).
const std::array<std::array<quint32, 256>, 8> &crcTables() {
    // The initialisation of a static local runs once even when several threads arrive together,
    // which the parallel CRCs need.
    static const std::array<std::array<quint32, 256>, 8> tables = [] {
        std::array<std::array<quint32, 256>, 8> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[0][n] = c;
        }
        // Table k moves each entry of table k-1 on by one more zero byte. It needs table 0
        // complete, since the low byte can point at any of its 256 entries, hence the separate
        // loop.
        for (quint32 n = 0; n < 256; ++n) {
            for (int k = 1; k < 8; ++k)
                values[k][n] = (values[k - 1][n] >> 8) ^ values[0][values[k - 1][n] & 0xFFu];
        }
        return values;
    }();
    return tables;
}

struct Entry {
    QByteArray name;
    quint32 crc = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

} // namespace

quint32 zipCrc32(const QByteArray &data) {
    const auto &t = crcTables();
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    qsizetype left = data.size();
    quint32 c = 0xFFFFFFFFu;
    while (left >= 8) {
        // The running CRC is folded into the first four bytes, put together low byte first by
        // hand, so neither alignment nor the host's byte order matters. Byte 0 has seven bytes
        // after it and goes through t[7]; byte 7 has none and goes through t[0].
        const quint32 low =
            c ^ (quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24);
        c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
            t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
        bytes += 8;
        left -= 8;
    }
    // Takes the zero to seven bytes left over, one by one: 20 bytes are two steps of eight and
    // four here. Empty data passes both loops and gives 0.
    for (; left > 0; --left, ++bytes)
        c = t[0][(c ^ *bytes) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

DosTimestamp dosTimestamp(const QDateTime &localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // The year has seven bits, and 2107 gives 127, which fills them. Only the year is clamped;
    // month and day stay. The time 13:45:31 packs as 13 << 11 | 45 << 5 | 15 = 28079 and reads
    // back as 13:45:30.
    const int year = std::max(1980, std::min(date.year(), 2107)) - 1980;
    DosTimestamp stamp;
    stamp.date = quint16((year << 9) | (date.month() << 5) | date.day());
    stamp.time = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    return stamp;
}

std::optional<QByteArray> encodeZipArchive(PackageFiles files, const QDateTime &timestamp, QString *error) {
    if (error)
        error->clear();
    if (files.isEmpty()) {
        fail(error, QStringLiteral("ZIP output path or file list is empty."));
        return std::nullopt;
    }
    if (files.size() > kMaximumEntries) {
        fail(error, QStringLiteral("ZIP package contains too many files."));
        return std::nullopt;
    }
    // Sorting the by-value copy leaves the caller's list alone and puts equal names side by side,
    // so that comparing each file with the previous one finds the duplicates.
    std::stable_sort(files.begin(), files.end(),
                     [](const PackageFile &a, const PackageFile &b) { return a.name < b.name; });
    for (qsizetype i = 0; i < files.size(); ++i) {
        const PackageFile &file = files.at(i);
        if (!isSafeRelativePath(file.name) || (i > 0 && files.at(i - 1).name == file.name) ||
            qint64(file.bytes.size()) > kMaximumField) {
            fail(error, QStringLiteral("ZIP package contains an invalid file: ") + file.name);
            return std::nullopt;
        }
    }
    const DosTimestamp stamp =
        dosTimestamp(timestamp.isValid() ? timestamp.toLocalTime() : QDateTime::currentDateTime());

    // The CRCs side by side; the archive is laid out at its final size and filled once.
    const std::function<quint32(const PackageFile &)> crcOf = [](const PackageFile &file) {
        return zipCrc32(file.bytes);
    };
    const QList<quint32> crcs = Workers::blockingMapped(files, crcOf);
    // End record 22, local header 30, directory header 46, and each name twice: one file of 100
    // bytes with a 5-byte name gives 208. The sum only sizes the reservation; the limit checks
    // work on the real size.
    qint64 expected = 22;
    for (const PackageFile &file : std::as_const(files))
        expected += 30 + 46 + 2 * qint64(file.name.toUtf8().size()) + qint64(file.bytes.size());
    QByteArray archive;
    if (expected <= kMaximumField + 1)
        archive.reserve(qsizetype(expected));
    QList<Entry> entries;
    entries.reserve(files.size());
    for (const PackageFile &file : std::as_const(files)) {
        if (qint64(archive.size()) > kMaximumField) {
            fail(error, QStringLiteral("ZIP package exceeds the 32-bit ZIP limit."));
            return std::nullopt;
        }
        Entry entry;
        entry.name = file.name.toUtf8();
        if (entry.name.size() > kMaximumNameBytes) {
            fail(error, QStringLiteral("ZIP file name is too long: ") + file.name);
            return std::nullopt;
        }
        // This entry is not appended yet, so entries.size() is the index of the current file and
        // picks its CRC.
        entry.crc = crcs.at(entries.size());
        entry.size = quint32(file.bytes.size());
        entry.offset = quint32(archive.size());
        put32(archive, 0x04034B50u);
        put16(archive, kVersion);
        put16(archive, kUtf8Flag);
        // Method 0, stored: the data goes in unchanged, so the same size is written twice, as
        // compressed and uncompressed size.
        put16(archive, 0);
        put16(archive, stamp.time);
        put16(archive, stamp.date);
        put32(archive, entry.crc);
        put32(archive, entry.size);
        put32(archive, entry.size);
        put16(archive, quint16(entry.name.size()));
        put16(archive, 0);
        archive.append(entry.name);
        archive.append(file.bytes);
        entries.append(entry);
    }
    if (qint64(archive.size()) > kMaximumField) {
        fail(error, QStringLiteral("ZIP package exceeds the 32-bit ZIP limit."));
        return std::nullopt;
    }
    const quint32 directoryOffset = quint32(archive.size());
    for (const Entry &entry : std::as_const(entries)) {
        put32(archive, 0x02014B50u);
        put16(archive, kVersionMadeBy);
        put16(archive, kVersion);
        put16(archive, kUtf8Flag);
        put16(archive, 0);
        put16(archive, stamp.time);
        put16(archive, stamp.date);
        put32(archive, entry.crc);
        put32(archive, entry.size);
        put32(archive, entry.size);
        put16(archive, quint16(entry.name.size()));
        // Lengths of the extra field and the comment, disk number and internal attributes, in that
        // order.
        put16(archive, 0);
        put16(archive, 0);
        put16(archive, 0);
        put16(archive, 0);
        put32(archive, kExternalAttributes);
        put32(archive, entry.offset);
        archive.append(entry.name);
    }
    const qint64 directorySize = qint64(archive.size()) - directoryOffset;
    put32(archive, 0x06054B50u);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, quint16(entries.size()));
    put16(archive, quint16(entries.size()));
    put32(archive, quint32(directorySize));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

bool writeZipPackage(const QString &path, const PackageFiles &files, const QDateTime &timestamp, QString *error) {
    if (error)
        error->clear();
    // Trimming serves only this test; the path is used as given.
    if (path.trimmed().isEmpty() || files.isEmpty())
        return fail(error, QStringLiteral("ZIP output path or file list is empty."));
    const std::optional<QByteArray> archive = encodeZipArchive(files, timestamp, error);
    if (!archive)
        return false;
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return fail(error, QStringLiteral("Cannot create ZIP output directory."));
    if (!publishVerifiedFile(target.absoluteFilePath(), *archive))
        return fail(error, QStringLiteral("Cannot atomically write ZIP package: ") + path);
    return true;
}

} // namespace Gerber
