#pragma once

#include <QByteArray>
#include <QString>

// Files of a manufacturing package written so that a reader sees the whole file or none of it.
namespace Gerber {

// Writes through a save file that is committed only when every byte was written (unbuffered, short writes
// retried: a buffered save file can commit a cut file when its last flush is short). False with nothing
// published when opening, writing or committing fails.
bool saveFileAtomically(const QString &path, const QByteArray &bytes);

// The file's whole content equals the bytes.
bool fileContentEquals(const QString &path, const QByteArray &bytes);

// Writes the bytes into a new hidden file beside `path`, reads it back and compares, and only then renames it onto
// `path`, replacing a file there in one step. On failure `path` is untouched and the new file removed. The reason
// in `error` (cleared first) is the system's.
bool publishVerifiedFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace Gerber
