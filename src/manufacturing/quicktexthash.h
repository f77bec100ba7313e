#pragma once

#include <QHashFunctions>
#include <QStringView>

#include <cstring>

namespace Gerber {

// A quick hash of a text's code units for the tables that the checks and the net naming fill with tens of
// thousands of object ids (digests and counters, so a multiply-and-fold hash spreads them well). Qt's string hash
// resists crafted collisions and costs several times as much; only the speed of a table depends on the hash, never
// what it finds.
inline size_t quickTextHash(QStringView text, size_t seed = 0) {
    const char *bytes = reinterpret_cast<const char *>(text.utf16());
    size_t left = size_t(text.size()) * sizeof(char16_t);
    quint64 hash = quint64(seed) ^ (quint64(left) * 0x9E3779B97F4A7C15ULL);
    while (left >= 8) {
        quint64 word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 32;
        bytes += 8;
        left -= 8;
    }
    if (left > 0) {
        quint64 word = 0;
        std::memcpy(&word, bytes, left);
        hash = (hash ^ word) * 0xC4CEB9FE1A85EC53ULL;
        hash ^= hash >> 29;
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    return size_t(hash);
}

// A text looked at in place (a view into a string that outlives the table), hashed with quickTextHash.
struct QuickTextKey {
    QStringView text;

    friend bool operator==(const QuickTextKey &a, const QuickTextKey &b) { return a.text == b.text; }
};

inline size_t qHash(const QuickTextKey &key, size_t seed = 0) {
    return quickTextHash(key.text, seed);
}

} // namespace Gerber
