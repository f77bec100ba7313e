#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: a scratch folder for the files it reads and writes, and the report of a
// finding, which aborts so that the fuzzer keeps the input.
namespace Fuzz {

// A path in the process's own scratch folder (in memory under /dev/shm where there is one), created on first
// use and removed when the process ends normally.
QString scratchPath(const QString &name);

bool writeFile(const QString &path, const uint8_t *data, size_t size);
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Prints what went wrong and aborts.
[[noreturn]] void finding(const QString &what);

} // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
