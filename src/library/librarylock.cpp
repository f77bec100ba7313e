#include "librarylock.h"

#include <QDir>

namespace ComponentLibrary {

std::unique_ptr<QLockFile> tryLockLibrary(const QString &libraryRoot) {
    auto lock = std::make_unique<QLockFile>(QDir(libraryRoot).filePath(QLatin1String(kCatalogImportLockName)));
    // A stale time of 0 breaks a lock only when its owner process is gone, never one that a live import or
    // footprint save still holds however long it takes.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

} // namespace ComponentLibrary
