#pragma once

#include <QByteArray>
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

// The digest of data handed over in chunks, the same as digest() of the chunks joined. On the SHA extensions it holds
// less than one block of the data; elsewhere it keeps the bytes and digests them at the end.
class Hasher {
public:
    Hasher();
    void add(const char *data, std::size_t size);
    // The digest of everything added so far; more may be added after it.
    Digest digest() const;

private:
    std::uint32_t m_state[8];
    std::uint8_t m_tail[64];
    std::size_t m_tailSize = 0;
    std::uint64_t m_size = 0;
    QByteArray m_kept;
};

} // namespace Sha256
