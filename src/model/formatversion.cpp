/*
 * Strips a fixed prefix from the version, parses the rest strictly into a 64-bit number and
 * compares that with the wanted minor.
 */
#include "formatversion.h"

#include <limits>

namespace {

// A decimal integer with an optional sign and nothing else: no blanks, no trailing characters.
bool parseDecimal(QStringView text, qint64 *value) {
    if (text.isEmpty())
        return false;
    bool negative = false;
    if (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+')) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
        if (text.isEmpty())
            return false;
    }
    // One above the int maximum, because the int minimum has the magnitude 2147483648 and the sign
    // is applied only after the digits.
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 result = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        result = result * 10 + (c.unicode() - '0');
        // Tested after each digit, so the next multiplication by ten cannot overflow qint64,
        // however long the text.
        if (result > kLimit)
            return false;
    }
    *value = negative ? -result : result;
    return *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max();
}

} // namespace

bool formatVersionAtLeast(const QString &version, int minor) {
    if (!version.startsWith(QLatin1String("0.")))
        return false;
    qint64 number = 0;
    if (!parseDecimal(QStringView(version).mid(2), &number))
        return false;
    return number >= minor;
}
