#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The application's settings store: with an empty path the native store of organisation "Velmora" and
// application "Velmora Corvane"; otherwise an INI file at that path (tests pass one in a temporary folder).
// Never fails: a missing file is an empty store.
std::unique_ptr<QSettings> openApplicationSettings(const QString &path = QString());
