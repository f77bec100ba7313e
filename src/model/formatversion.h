#pragma once

#include <QString>

// True when the version is "0." followed by a decimal integer not below minor. Versions are ordered by their
// minor number, never as text: "0.10" is newer than "0.9". Any other text is at least nothing.
bool formatVersionAtLeast(const QString &version, int minor);
