/*
 * Writes files so that the target changes from its old content to the new in one step, and
 * compares a file with bytes in memory. saveFileAtomically leaves the staging to QSaveFile, while
 * publishVerifiedFile stages the file itself so that it can read the bytes back through
 * fileContentEquals before the rename.
 */
#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace Gerber {

namespace {

// A single write may take fewer bytes than offered, so the rest is offered again. A result of zero
// counts as failure, which keeps the loop from spinning without progress.
bool writeAll(QFileDevice &file, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = file.write(data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Replaces `to` by `from` in one step of the file system.
bool replaceFile(const QString &from, const QString &to) {
#ifdef Q_OS_WIN
    // Without the replace flag the move would fail when the target already exists.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

bool saveFileAtomically(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // Without the fallback, open() fails when no temporary file can be created beside the target,
    // instead of overwriting the target in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (!writeAll(file, bytes)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool fileContentEquals(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() != bytes.size())
        return false;
    // An empty range cannot be mapped, so one byte is requested instead; getting none without an
    // error confirms that the file is empty.
    if (bytes.isEmpty())
        return file.read(1).isEmpty() && file.error() == QFileDevice::NoError;
    // Compared where the system keeps the file, without a second copy of a file of many megabytes.
    if (const uchar *mapped = file.map(0, bytes.size())) {
        const bool same = std::memcmp(mapped, bytes.constData(), size_t(bytes.size())) == 0;
        file.unmap(const_cast<uchar *>(mapped));
        return same;
    }
    // Where the file cannot be mapped: read and compared a piece at a time.
    constexpr qint64 piece = 1 << 20;
    QByteArray buffer(piece, Qt::Uninitialized);
    qint64 compared = 0;
    while (compared < bytes.size()) {
        // A file of 2.5 MiB takes at least three reads. A short read is fine, as only the bytes
        // received are compared.
        const qint64 read = file.read(buffer.data(), std::min(piece, bytes.size() - compared));
        if (read <= 0 || std::memcmp(buffer.constData(), bytes.constData() + compared, size_t(read)) != 0)
            return false;
        compared += read;
    }
    // Finds out whether the file continues past the expected bytes, for instance because it grew
    // after its size was taken.
    return file.read(1).isEmpty() && file.error() == QFileDevice::NoError;
}

bool publishVerifiedFile(const QString &path, const QByteArray &bytes, QString *error) {
    if (error)
        error->clear();
    const QFileInfo target(path);
    // Staged in the target's own directory, because a rename is a single step only within one file
    // system.
    QTemporaryFile staging(target.absolutePath() + QStringLiteral("/.vlm-publish-XXXXXX"));
    staging.setAutoRemove(true);
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!staging.open())
        return fail(staging.errorString());
    // Flushing brings out errors of buffered writes before the content is read back.
    if (!writeAll(staging, bytes) || !staging.flush())
        return fail(staging.errorString());
    // A replaced file keeps its permissions; a new one gets those of an ordinary document.
    const QFileDevice::Permissions permissions = target.exists() ? QFile::permissions(target.absoluteFilePath())
                                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Set before the rename, so the target does not appear under its name with the temporary
    // file's permissions.
    staging.setPermissions(permissions);
    // Closed before the file is reopened by name and moved; Windows can refuse to move a file that
    // is still open.
    staging.close();
    if (!fileContentEquals(staging.fileName(), bytes))
        return fail(QStringLiteral("read-back differs"));
    if (!replaceFile(staging.fileName(), target.absoluteFilePath()))
        return fail(QStringLiteral("rename failed"));
    // The file now carries the target's name; nothing is left to remove.
    staging.setAutoRemove(false);
    return true;
}

} // namespace Gerber
