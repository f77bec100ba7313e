#pragma once

#include <QByteArrayView>
#include <QString>

namespace Gerber {

// The SHA-256 of a package file's bytes in lower-case hexadecimal, as the report lists it. Uses the processor's
// SHA instructions where it has them (a package of the large boards is tens of megabytes), the Qt hash otherwise;
// the digest is the same either way.
QString fileDigestHex(QByteArrayView bytes);

} // namespace Gerber
