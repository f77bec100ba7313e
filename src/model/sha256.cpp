/*
 * Computes SHA-256 either with the processor's SHA instructions or through QCryptographicHash,
 * chosen at run time. On the instructions, compress folds whole 64-byte blocks into an eight-word
 * state, and finish pads what is left and writes the state out as the digest. Hasher does the same
 * across several calls by carrying the state, the unfinished block and the total length; without
 * the instructions it gathers the bytes and hashes them when asked. The choice is made once per
 * process, so a Hasher cannot change ways between two calls.
 */
#include "sha256.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The target attribute and cpuid.h used below belong to GCC and Clang, so other compilers and
// processors build only the Qt way.
#define VELMORA_SHA_EXTENSIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace Sha256 {

namespace {

Digest qtDigest(const char *data, std::size_t size) {
    const QByteArray hash = QCryptographicHash::hash(QByteArrayView(data, qsizetype(size)), QCryptographicHash::Sha256);
    Digest out{};
    std::memcpy(out.data(), hash.constData(), out.size());
    return out;
}

#ifdef VELMORA_SHA_EXTENSIONS

// compress reads these four at a time with an aligned load, which faults on an address that is not
// a multiple of 16. Step 3, for example, loads entries 12 to 15.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The blocks of `data` (a multiple of 64 bytes) into the state, four rounds a step: the message words of each step
// come from those of the four before it (sha256msg1, the words seven back, sha256msg2).
__attribute__((target("sha,sse4.1,ssse3"))) void compress(std::uint32_t state[8], const std::uint8_t *data,
                                                          std::size_t blocks) {
    // SHA-256 reads its message words big-endian while the processor loads them little-endian.
    // This mask reverses the bytes within each word, so the bytes 61 62 63 80 become 0x61626380.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The state is stored as the words A to H, but the round instruction wants them grouped as
    // ABEF and CDGH. They are regrouped here and put back in order after the last block.
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);               // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);         // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);      // CDGH

    for (std::size_t b = 0; b < blocks; ++b, data += 64) {
        const __m128i abef = state0;
        const __m128i cdgh = state1;
        // A ring of the last sixteen message words, four to an entry. From step 4 on, the entry
        // about to be overwritten is the oldest, the one from four steps back, which the new words
        // also need.
        __m128i w[4];
        for (int step = 0; step < 16; ++step) {
            __m128i &words = w[step % 4];
            if (step < 4) {
                words =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * step)), byteSwap);
            } else {
                const __m128i &previous = w[(step + 3) % 4];
                const __m128i &twoBack = w[(step + 2) % 4];
                const __m128i &threeBack = w[(step + 1) % 4];
                words = _mm_sha256msg1_epu32(words, threeBack);
                // Adds the words seven back: step 4 makes words 16 to 19, and this picks words 9
                // to 12 out of the two entries before it.
                words = _mm_add_epi32(words, _mm_alignr_epi8(previous, twoBack, 4));
                // Has to come last, because the upper two new words depend on the lower two, which
                // are complete only with the sums above.
                words = _mm_sha256msg2_epu32(words, previous);
            }
            __m128i message =
                _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i *>(&kRound[4 * step])));
            // Each instruction does two rounds and returns the new ABEF, while the old ABEF serves
            // as the new CDGH. The two variables therefore swap roles here and swap back in the
            // second call.
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            // Moves the upper two words down, where the instruction looks for the words of its two
            // rounds.
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
        }
        // The state from before the block is added to the result, as SHA-256 requires between
        // blocks.
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&state[4]), state1);
}

constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The last block or two into the state (the tail of the data, the 0x80 byte, zeros and the length in bits,
// big-endian), then the state as the digest.
Digest finish(std::uint32_t state[8], const std::uint8_t *tail, std::size_t tailSize, std::uint64_t size) {
    std::uint8_t last[128] = {};
    // The pointer may be null when there is no data, and memcpy does not allow that even for zero
    // bytes.
    if (tailSize > 0)
        std::memcpy(last, tail, tailSize);
    last[tailSize] = 0x80;
    // The 0x80 byte and the eight length bytes need nine places: a tail of 55 bytes still fits one
    // block, one of 56 takes two.
    const std::size_t tailBlocks = tailSize + 9 <= 64 ? 1 : 2;
    const std::uint64_t bits = size * 8;
    // The lowest byte goes last: 3 bytes of data are 24 bits, so the block ends in 0x18.
    for (int i = 0; i < 8; ++i)
        last[tailBlocks * 64 - 1 - i] = std::uint8_t(bits >> (8 * i));
    compress(state, last, tailBlocks);
    Digest out{};
    for (int i = 0; i < 8; ++i) {
        out[size_t(4 * i)] = std::uint8_t(state[i] >> 24);
        out[size_t(4 * i + 1)] = std::uint8_t(state[i] >> 16);
        out[size_t(4 * i + 2)] = std::uint8_t(state[i] >> 8);
        out[size_t(4 * i + 3)] = std::uint8_t(state[i]);
    }
    return out;
}

// For 150 bytes, two whole blocks are compressed straight from the data and the remaining 22 bytes
// go to finish.
Digest extensionDigest(const char *data, std::size_t size) {
    std::uint32_t state[8];
    std::memcpy(state, kInitialState, sizeof state);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data);
    const std::size_t whole = size / 64;
    if (whole > 0)
        compress(state, bytes, whole);
    return finish(state, bytes + whole * 64, size - whole * 64, size);
}

// Asks for each instruction set that compress is compiled for; a processor that does not report
// one of these leaves counts as having none.
bool detectShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & (1u << 9);
    const bool sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}

#endif

} // namespace

bool usesShaExtensions() {
#ifdef VELMORA_SHA_EXTENSIONS
    // Queried on the first call only; the language makes this initialisation safe when several
    // threads arrive together.
    static const bool available = detectShaExtensions();
    return available;
#else
    return false;
#endif
}

Digest digest(const char *data, std::size_t size) {
#ifdef VELMORA_SHA_EXTENSIONS
    if (usesShaExtensions())
        return extensionDigest(data, size);
#endif
    return qtDigest(data, size);
}

Hasher::Hasher() {
#ifdef VELMORA_SHA_EXTENSIONS
    std::memcpy(m_state, kInitialState, sizeof m_state);
#endif
}

void Hasher::add(const char *data, std::size_t size) {
#ifdef VELMORA_SHA_EXTENSIONS
    if (usesShaExtensions()) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(data);
        m_size += size;
        // An unfinished block is filled up first, since blocks must follow the joined data and not
        // the chunks. With 40 bytes waiting, a chunk of 100 gives 24 to complete that block, 64 as
        // a whole block, and leaves 12 waiting.
        if (m_tailSize > 0) {
            const std::size_t taken = std::min(size, sizeof m_tail - m_tailSize);
            std::memcpy(m_tail + m_tailSize, bytes, taken);
            m_tailSize += taken;
            bytes += taken;
            size -= taken;
            if (m_tailSize < sizeof m_tail)
                return;
            compress(m_state, m_tail, 1);
            m_tailSize = 0;
        }
        const std::size_t whole = size / 64;
        if (whole > 0)
            compress(m_state, bytes, whole);
        m_tailSize = size - whole * 64;
        if (m_tailSize > 0)
            std::memcpy(m_tail, bytes + whole * 64, m_tailSize);
        return;
    }
#endif
    m_kept.append(data, qsizetype(size));
}

Digest Hasher::digest() const {
#ifdef VELMORA_SHA_EXTENSIONS
    if (usesShaExtensions()) {
        // finish pads into the state it is given, so it works on a copy and later chunks continue
        // from the real one.
        std::uint32_t state[8];
        std::memcpy(state, m_state, sizeof state);
        return finish(state, m_tail, m_tailSize, m_size);
    }
#endif
    return qtDigest(m_kept.constData(), std::size_t(m_kept.size()));
}

} // namespace Sha256
