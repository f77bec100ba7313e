/*
 * Keeps the files of a fuzz run in one folder per process and turns a failed check into an abort.
 * scratchPath() goes through scratch(), whose static folder is created on the first call and
 * reused by later ones; a folder that cannot be created ends in finding(). The byte-array
 * writeFile() forwards to the pointer version.
 */
#include "fuzzsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Fuzz {

namespace {

QTemporaryDir &scratch() {
    // VELMORA_FUZZ_SCRATCH names the parent folder (fuzz/run.sh gives one and removes it afterwards, also
    // after a crash, which leaves the process no time to clean up).
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        QString parent = qEnvironmentVariable("VELMORA_FUZZ_SCRATCH");
        if (parent.isEmpty() && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            parent = QStringLiteral("/dev/shm");
        if (parent.isEmpty())
            return std::make_unique<QTemporaryDir>();
        QDir().mkpath(parent);
        return std::make_unique<QTemporaryDir>(parent + QStringLiteral("/velmora-fuzz-XXXXXX"));
    }();
    if (!folder->isValid())
        finding(QStringLiteral("no scratch folder: ") + folder->errorString());
    return *folder;
}

} // namespace

QString scratchPath(const QString &name) {
    return scratch().filePath(name);
}

bool writeFile(const QString &path, const uint8_t *data, size_t size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure too, so true means that the file took the full size.
    return file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    return writeFile(path, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// A file that cannot be opened gives the same empty array as an empty file; a caller that must
// tell them apart has to check beforehand.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void finding(const QString &what) {
    std::fprintf(stderr, "FINDING: %s\n", qPrintable(what.left(2000)));
    std::fflush(stderr);
    std::abort();
}

} // namespace Fuzz
