#pragma once

#include <QString>

#include <bit>
#include <cstdint>

// Lists and texts copied from one another share their storage: these comparisons tell such copies equal without
// reading them, which is what makes walking two versions of a long list cheap. Storage shared with a held copy
// cannot have changed, since a change would have detached it.

// The same storage: a list or text and a copy of it.
template <typename List> bool sameStorage(const List &a, const List &b) {
    return a.size() == b.size() && a.constData() == b.constData();
}

// Equal texts.
inline bool sameText(const QString &a, const QString &b) {
    return sameStorage(a, b) || a == b;
}

// The order of two ids: UTF-16 code units, case-sensitive.
inline int compareIds(const QString &a, const QString &b) {
    if (sameStorage(a, b))
        return 0;
    return QString::compare(a, b, Qt::CaseSensitive);
}

// The same bits: a number copied, not one equal to it (-0 and 0 differ, a NaN equals itself).
inline bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
