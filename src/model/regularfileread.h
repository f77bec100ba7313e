#pragma once

#include <QByteArray>
#include <QString>

// Files that may come from someone else (a project, a library catalog, a KiCad footprint, a recovery snapshot) are
// read only when they are regular files of a size that fits their kind: a FIFO would block the reader for ever, a
// link to a device such as /dev/zero never ends, and an oversized file would be read whole. The check and the read
// are one: the file is opened without waiting for a writer, examined through the handle that is then read, and read
// no further than the limit, so that nothing put in its place between a check and the read is read instead.

struct RegularFileRead {
    enum class Outcome {
        Read,       // `bytes` holds the whole file
        CannotOpen, // `systemError` says why
        NotRegular, // a folder, FIFO, socket or device (a link counts as what it points to)
        TooLarge,   // more than the limit; `size` is what the file held when it was looked at
        CannotRead, // `systemError` says why
    };
    Outcome outcome = Outcome::CannotOpen;
    QByteArray bytes;
    qint64 size = 0;
    QString systemError;
};

RegularFileRead readRegularFile(const QString &path, qint64 maximumBytes);

// A reader's message for a file that was not read: `cannotOpen` with %1 the system's reason for a file that cannot be
// opened, or the refusal of a file that is no regular file or too large (e.g. "the file holds 440401920 bytes, more
// than the 16.0 MB such a file may hold."); `cannotRead` with %1 the system's reason for a read that failed.
QString regularFileReadError(const RegularFileRead &read, qint64 maximumBytes, const QString &cannotOpen,
                             const QString &cannotRead);

// Whether the path itself (a link is not followed) is a regular file of at most maximumBytes, without opening it.
bool isBoundedRegularFile(const QString &path, qint64 maximumBytes);

// The most bytes each kind of file may hold. A project embeds its photos (ten large photos with their Crops and
// working copies stay far below); a library catalog holds definitions only; KiCad's own footprint files stay below
// one megabyte.
inline constexpr qint64 kMaximumProjectFileBytes = qint64(2) * 1024 * 1024 * 1024;
inline constexpr qint64 kMaximumCatalogFileBytes = qint64(128) * 1024 * 1024;
inline constexpr qint64 kMaximumKicadFootprintFileBytes = qint64(16) * 1024 * 1024;
