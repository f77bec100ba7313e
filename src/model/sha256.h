#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>

// SHA-256 for the many short texts that ids are digests of and for the package files' digests. Where the processor
// has the SHA extensions it uses them (several times faster than QCryptographicHash, on keys of a hundred bytes as on
// files of tens of megabytes); elsewhere it is QCryptographicHash. The digest is the same either way.
namespace Sha256 {

using Digest = std::array<std::uint8_t, 32>;

Digest digest(const char *data, std::size_t size);
inline Digest digest(QByteArrayView data) {
    return digest(data.constData(), std::size_t(data.size()));
}

// Whether digest() runs on the processor's SHA extensions.
bool usesShaExtensions();

} // namespace Sha256
