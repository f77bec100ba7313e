#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// The lock file that serialises every change of an existing library (pack import, footprint save), also
// across processes.
namespace ComponentLibrary {

inline constexpr const char *kCatalogImportLockName = "catalog-import.lock";

// One attempt, without waiting, to take the library's lock file in its root folder. The lock is held as
// long as the returned object lives; null when another import or save holds it. A lock is never taken over
// from a live process however old it is; only one whose process is gone is.
std::unique_ptr<QLockFile> tryLockLibrary(const QString &libraryRoot);

} // namespace ComponentLibrary
