#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Gerber {

// The ASCII text of a file being written, one line after the other, in a buffer that grows by doubling. A layer
// file has hundreds of thousands of coordinate lines: they are formatted into the buffer in place, with no text
// object per line and no conversion of the whole file afterwards.
class GerberText {
public:
    explicit GerberText(qsizetype reserve = 0) { m_bytes.resize(std::max<qsizetype>(reserve, 64)); }

    qsizetype size() const { return m_used; }
    // Drops everything written after `size` (a primitive that failed half way).
    void truncate(qsizetype size) { m_used = size; }

    // Room for `count` more bytes at the end; advance() then keeps what was written there.
    char *room(qsizetype count) {
        if (m_used + count > m_bytes.size())
            grow(count);
        return m_bytes.data() + m_used;
    }
    void advance(qsizetype count) { m_used += count; }

    void append(const char *text, qsizetype count) {
        std::memcpy(room(count), text, size_t(count));
        m_used += count;
    }
    void append(QByteArrayView text) { append(text.data(), text.size()); }
    template <qsizetype N> void appendLiteral(const char (&text)[N]) { append(text, N - 1); }
    // Text that is ASCII by construction (numbers, escaped names).
    void appendAscii(QStringView text) {
        char *out = room(text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = char(text[i].unicode());
        m_used += text.size();
    }

    QByteArrayView view() const { return QByteArrayView(m_bytes.constData(), m_used); }
    // The bytes written (the buffer keeps its spare room); the text is empty afterwards.
    QByteArray take() {
        m_bytes.truncate(m_used);
        m_used = 0;
        return std::exchange(m_bytes, QByteArray());
    }

private:
    void grow(qsizetype count) { m_bytes.resize(std::max(m_bytes.size() * 2, m_used + count)); }

    QByteArray m_bytes;
    qsizetype m_used = 0;
};

// The number of decimal digits of `magnitude` (one for zero).
inline unsigned decimalDigitCount(quint64 magnitude) {
    unsigned count = 1;
    for (;;) {
        if (magnitude < 10)
            return count;
        if (magnitude < 100)
            return count + 1;
        if (magnitude < 1000)
            return count + 2;
        if (magnitude < 10000)
            return count + 3;
        magnitude /= 10000;
        count += 4;
    }
}

// Writes the decimal digits of `value` (with a minus sign when negative) at `out`; returns the end. The digits are
// counted first and written in place from the last, two at a time: a layer file holds a million numbers.
inline char *writeDecimal(char *out, qint64 value) {
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    if (value < 0)
        *out++ = '-';
    char *const end = out + decimalDigitCount(magnitude);
    char *p = end;
    while (magnitude >= 100) {
        const unsigned pair = unsigned(magnitude % 100) * 2;
        magnitude /= 100;
        p -= 2;
        p[0] = pairs[pair];
        p[1] = pairs[pair + 1];
    }
    if (magnitude >= 10) {
        p[-2] = pairs[magnitude * 2];
        p[-1] = pairs[magnitude * 2 + 1];
    } else {
        p[-1] = char('0' + magnitude);
    }
    return end;
}

} // namespace Gerber
