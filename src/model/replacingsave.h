#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

// Saves a file of the program's own (a recovery snapshot, a library catalog) under a name where someone else may
// have put a link: the bytes go to a new file beside it, which then takes the name's place. A link there is replaced,
// never written through, so its target is left as it was. `write` writes the complete file at the fresh path it is
// given (and returns false with its message); the fresh file gets `permissions` when given, before it is renamed.
// On any failure the fresh file is removed and the name keeps what it held.
bool saveByReplacing(const QString &path, const std::function<bool(const QString &freshPath, QString *error)> &write,
                     std::optional<QFileDevice::Permissions> permissions, QString *error);
