/*
 * Reads a regular file into memory up to a byte limit and words the reason when it does not.
 * readRegularFile opens the path, refuses other kinds of file and sizes over the limit, then hands
 * the open file to readOpened, which enforces the limit again while reading. The outcome starts as
 * CannotOpen, so a failed open only has to add the system's reason.
 */
#include "regularfileread.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Read in parts: a read of the whole limit at once would reserve the limit whatever the file holds.
constexpr qint64 kReadPartBytes = qint64(16) * 1024 * 1024;

// Reads an opened regular file of `size` bytes (as it was looked at) up to one byte past the limit.
void readOpened(QFile &file, qint64 size, qint64 maximumBytes, RegularFileRead &result) {
    // The extra byte leaves room for the one that shows an overrun.
    result.bytes.reserve(qsizetype(std::min(size, maximumBytes) + 1));
    while (qint64(result.bytes.size()) <= maximumBytes) {
        // With a limit of 20 MiB the first part asks for 16 MiB and the second for 4 MiB and one
        // byte. The loop condition keeps this at 1 or more.
        const qint64 wanted = std::min(kReadPartBytes, maximumBytes + 1 - qint64(result.bytes.size()));
        const QByteArray part = file.read(wanted);
        // An empty part means either the end of the file or a failure; only error() tells them
        // apart. After a failure the parts already read are dropped.
        if (part.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                result.outcome = RegularFileRead::Outcome::CannotRead;
                result.systemError = file.errorString();
                result.bytes.clear();
                return;
            }
            break;
        }
        result.bytes.append(part);
    }
    // The file grew past the limit after it was looked at.
    if (qint64(result.bytes.size()) > maximumBytes) {
        result.outcome = RegularFileRead::Outcome::TooLarge;
        // Reading stopped one byte past the limit, so this is maximumBytes + 1 and not the file's
        // full length.
        result.size = qint64(result.bytes.size());
        result.bytes = QByteArray();
        return;
    }
    result.outcome = RegularFileRead::Outcome::Read;
    result.size = qint64(result.bytes.size());
}

// Counts in steps of 1024 and picks the unit by size, so 2 GiB gives "2.0 GB". The C locale keeps
// the decimal point the same on every machine.
QString megabytes(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

RegularFileRead readRegularFile(const QString &path, qint64 maximumBytes) {
    RegularFileRead result;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    // A path that does not exist goes on to open(), which supplies the system's reason.
    if (info.exists() && !info.isFile()) {
        result.outcome = RegularFileRead::Outcome::NotRegular;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.systemError = file.errorString();
        return result;
    }
    const qint64 size = file.size();
#else
    // Without O_NONBLOCK the open of a FIFO would wait for a writer; for a regular file the flag changes nothing.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        result.systemError = qt_error_string(errno);
        return result;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        // The reason is taken before close(), which may change errno.
        result.systemError = qt_error_string(errno);
        ::close(descriptor);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        result.outcome = RegularFileRead::Outcome::NotRegular;
        return result;
    }
    QFile file;
    // Once this succeeds the QFile closes the descriptor; until then every return has to close it
    // itself.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        result.systemError = file.errorString();
        ::close(descriptor);
        return result;
    }
    const qint64 size = qint64(status.st_size);
#endif
    // Refused before any memory is reserved; a file of exactly the limit passes.
    if (size > maximumBytes) {
        result.outcome = RegularFileRead::Outcome::TooLarge;
        result.size = size;
        return result;
    }
    readOpened(file, size, maximumBytes, result);
    return result;
}

QString regularFileReadError(const RegularFileRead &read, qint64 maximumBytes, const QString &cannotOpen,
                             const QString &cannotRead) {
    // There is no default case, so a compiler can warn when a new outcome is not handled.
    switch (read.outcome) {
    case RegularFileRead::Outcome::Read:
        return QString();
    case RegularFileRead::Outcome::CannotOpen:
        return cannotOpen.arg(read.systemError);
    case RegularFileRead::Outcome::CannotRead:
        return cannotRead.arg(read.systemError);
    case RegularFileRead::Outcome::NotRegular:
        return cannotOpen.arg(QStringLiteral("the path names no regular file (a folder, a pipe or a device)."));
    // The size is given in exact bytes: 16777217 bytes would round to "16.0 MB", the same text as
    // a limit of 16 MiB.
    case RegularFileRead::Outcome::TooLarge:
        return cannotOpen.arg(QStringLiteral("the file holds %1 bytes, more than the %2 such a file may hold.")
                                  .arg(QString::number(read.size), megabytes(maximumBytes)));
    }
    return QString();
}

bool isBoundedRegularFile(const QString &path, qint64 maximumBytes) {
    const QFileInfo info(path);
    // isFile() and size() follow a link to its target, so links have to be ruled out separately.
    // The answer holds only for the moment of the call.
    return !info.isSymLink() && info.isFile() && info.size() <= maximumBytes;
}
