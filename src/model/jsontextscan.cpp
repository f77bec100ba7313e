/*
 * Checks JSON text in one strict pass without building a document, and gives the places of values
 * as byte offsets into that text. scanPlainObject runs the Scanner over the whole text;
 * objectMembers and arrayElements then cut containers apart with skipValue, which checks nothing,
 * so they need text the scanner has accepted and spans from the opening bracket to just past the
 * closing one. A refusal does not prove the text is bad JSON: deep nesting, long numbers, escapes
 * in keys and surrogate escapes are refused too.
 */
#include "jsontextscan.h"

#include <cstring>

namespace JsonText {

namespace {

// Deeper documents are left to the parser (the program's own files nest six levels).
constexpr int kMaximumDepth = 64;
// Numbers whose digits or exponent could leave the range of a double are left to the parser, which refuses some.
constexpr int kMaximumIntegerDigits = 25;
constexpr int kMaximumFractionDigits = 30;
// With the digit limits this keeps accepted numbers well inside the range of a double: the largest
// has 25 integer digits and exponent 250, below 1e275, and the smallest above zero is 1e-30 times
// 1e-250, or 1e-280.
constexpr int kMaximumExponent = 250;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A reading method that returns true leaves m_at just past what it read. Nothing goes back after
// false, so the whole scan has to be given up then.
class Scanner {
public:
    Scanner(const char *begin, const char *end) : m_begin(begin), m_at(begin), m_end(end) {}

    qsizetype offset() const { return m_at - m_begin; }

    void skipSpace() {
        while (m_at < m_end && isSpace(*m_at))
            ++m_at;
    }

    bool atEnd() const { return m_at >= m_end; }

    // The depth is that of the container around the value. The root object has depth 1, so 64
    // nested containers pass and the 65th is refused, which also bounds the recursion.
    bool value(int depth) {
        if (m_at >= m_end)
            return false;
        switch (*m_at) {
        case '{':
            return object(depth + 1, nullptr);
        case '[':
            return array(depth + 1);
        case '"':
            return string(false);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    // At '{'.
    bool object(int depth, QList<Member> *members) {
        if (depth > kMaximumDepth)
            return false;
        ++m_at;
        skipSpace();
        if (m_at < m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            const char *key = m_at + 1;
            // A key is demanded after each comma, so a comma right before the closing brace is
            // refused.
            if (m_at >= m_end || *m_at != '"' || !string(true))
                return false;
            const char *keyEnd = m_at - 1;
            skipSpace();
            if (m_at >= m_end || *m_at != ':')
                return false;
            ++m_at;
            skipSpace();
            const qsizetype begin = offset();
            if (!value(depth))
                return false;
            // Nested objects are scanned with a null list, so only the root's members are
            // recorded, a repeated key once for each time it occurs. In {"ab": 1} the key is bytes
            // 2 to 4 and the value's span 7 to 8, ends excluded.
            if (members)
                members->append(Member{QByteArray(key, keyEnd - key), Span{begin, offset()}});
            skipSpace();
            if (m_at >= m_end)
                return false;
            if (*m_at == '}') {
                ++m_at;
                return true;
            }
            if (*m_at != ',')
                return false;
            ++m_at;
        }
    }

private:
    // At '['.
    bool array(int depth) {
        if (depth > kMaximumDepth)
            return false;
        ++m_at;
        skipSpace();
        if (m_at < m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            if (!value(depth))
                return false;
            skipSpace();
            if (m_at >= m_end)
                return false;
            if (*m_at == ']') {
                ++m_at;
                return true;
            }
            if (*m_at != ',')
                return false;
            ++m_at;
        }
    }

    bool literal(const char *word) {
        const size_t length = std::strlen(word);
        // What follows the word is left to the caller: after true in truex it finds an x where
        // only a comma, a closing bracket or space may stand.
        if (size_t(m_end - m_at) < length || std::memcmp(m_at, word, length) != 0)
            return false;
        m_at += length;
        return true;
    }

    // A run of digits, at most `limit` of them (0 counts as none).
    int digits(int limit) {
        int count = 0;
        while (m_at < m_end && isDigit(*m_at)) {
            ++m_at;
            // Too many digits give -1, so the callers' one test for less than 1 refuses both a
            // missing run and a long one.
            if (++count > limit)
                return -1;
        }
        return count;
    }

    bool number() {
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        if (m_at >= m_end || !isDigit(*m_at))
            return false;
        if (*m_at == '0') {
            ++m_at;
            if (m_at < m_end && isDigit(*m_at))
                return false;
        } else if (digits(kMaximumIntegerDigits) < 1) {
            return false;
        }
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            if (digits(kMaximumFractionDigits) < 1)
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            const char *exponent = m_at;
            // Leading zeros count towards the three digits, so 1e0005 is refused. The sign is
            // passed over before this, so the limit holds for both directions.
            if (digits(3) < 1)
                return false;
            int value = 0;
            for (const char *c = exponent; c < m_at; ++c)
                value = value * 10 + (*c - '0');
            if (value > kMaximumExponent)
                return false;
        }
        return true;
    }

    // The bytes after a lead byte of a multi-byte UTF-8 sequence, the shortest form only, no surrogates.
    bool utf8Sequence() {
        const auto lead = static_cast<unsigned char>(*m_at);
        int more = 0;
        unsigned int code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The lead byte and all bytes after it must lie before the end, or the loop below would
        // read past it.
        if (m_end - m_at <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            const auto next = static_cast<unsigned char>(m_at[i]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Two-byte sequences need no check here, since leads from 0xC2 up cannot give a code below
        // 0x80. The bytes E2 82 AC give 0x2, 0x82 and then 0x20AC, which passes.
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        m_at += more + 1;
        return true;
    }

    // At '"'; a key takes no escapes.
    bool string(bool key) {
        ++m_at;
        for (;;) {
            // Plain printable ASCII, most of every file (the photos' Base64 above all).
            while (m_at < m_end) {
                const auto c = static_cast<unsigned char>(*m_at);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                    break;
                ++m_at;
            }
            if (m_at >= m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                if (!utf8Sequence())
                    return false;
                continue;
            }
            // A backslash.
            if (key || m_end - m_at < 2)
                return false;
            const char escaped = m_at[1];
            // strchr also finds the terminating zero of its list, so a zero byte after the
            // backslash has to be ruled out separately.
            if (std::strchr("\"\\/bfnrt", escaped) && escaped != '\0') {
                m_at += 2;
                continue;
            }
            if (escaped != 'u' || m_end - m_at < 6)
                return false;
            unsigned int code = 0;
            for (int i = 2; i < 6; ++i) {
                if (!isHex(m_at[i]))
                    return false;
                // Setting bit 0x20 turns upper case letters into lower case, so B and b both give
                // 11.
                code = code * 16 + unsigned(isDigit(m_at[i]) ? m_at[i] - '0' : (m_at[i] | 0x20) - 'a' + 10);
            }
            // Surrogates are refused even as a proper pair, because each escape is judged alone.
            if (code >= 0xD800 && code <= 0xDFFF)
                return false;
            m_at += 6;
        }
    }

    const char *m_begin;
    const char *m_at;
    const char *m_end;
};

// Past a value of text already accepted: strings skipped to their closing quote, containers by their depth.
const char *skipValue(const char *at, const char *end) {
    int depth = 0;
    while (at < end) {
        const char c = *at;
        if (c == '"') {
            ++at;
            for (;;) {
                const char *quote = static_cast<const char *>(std::memchr(at, '"', size_t(end - at)));
                if (!quote)
                    return end;
                // The quote closes the string unless an odd run of backslashes stands before it.
                const char *back = quote;
                // Backslashes pair up from the left: one before the quote escapes it and the
                // search goes on, two are an escaped backslash and the quote closes the string.
                while (back > at && back[-1] == '\\')
                    --back;
                at = quote + 1;
                if ((quote - back) % 2 == 0)
                    break;
            }
            if (depth == 0)
                return at;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (depth == 0 && (c == ',' || c == '}' || c == ']' || isSpace(c))) {
            // At depth 0 a closing bracket belongs to the container around the value, so it is
            // left unread. Taking this branch first also keeps the depth from falling below zero.
            return at; // the end of a number or a literal
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return at + 1;
        }
        ++at;
    }
    // A number or literal that runs up to the end has no delimiter after it and stops here.
    return at;
}

const char *skipSpace(const char *at, const char *end) {
    while (at < end && isSpace(*at))
        ++at;
    return at;
}

} // namespace

// Members are appended to the list without clearing it, and a refused text may already have added
// those read before the fault. The list may be null when only the verdict matters.
bool scanPlainObject(const QByteArray &text, QList<Member> *members) {
    Scanner scanner(text.constData(), text.constData() + text.size());
    scanner.skipSpace();
    if (scanner.atEnd() || text.at(scanner.offset()) != '{')
        return false;
    if (!scanner.object(1, members))
        return false;
    scanner.skipSpace();
    return scanner.atEnd();
}

// The spans count from the start of the text, not of the object, so a member's span can be passed
// straight back in here or to arrayElements.
QList<Member> objectMembers(const QByteArray &text, Span object) {
    QList<Member> members;
    const char *const base = text.constData();
    const char *at = base + object.begin + 1;
    const char *const end = base + object.end - 1;
    for (;;) {
        at = skipSpace(at, end);
        if (at >= end || *at != '"')
            return members;
        const char *key = at + 1;
        // The first quote ends the key, which holds only because the scanner refuses backslashes
        // in keys.
        const char *keyEnd = static_cast<const char *>(std::memchr(key, '"', size_t(end - key)));
        if (!keyEnd)
            return members;
        at = skipSpace(keyEnd + 1, end);
        at = skipSpace(at + 1, end); // past the colon
        const char *valueEnd = skipValue(at, end);
        members.append(Member{QByteArray(key, keyEnd - key), Span{at - base, valueEnd - base}});
        at = skipSpace(valueEnd, end);
        if (at >= end || *at != ',')
            return members;
        ++at;
    }
}

// The end leaves out the closing bracket, so an empty array gives an empty list. For [1, [2]] with
// span 0 to 8 the elements are 1 to 2 and 4 to 7.
QList<Span> arrayElements(const QByteArray &text, Span array) {
    QList<Span> elements;
    const char *const base = text.constData();
    const char *at = base + array.begin + 1;
    const char *const end = base + array.end - 1;
    for (;;) {
        at = skipSpace(at, end);
        if (at >= end)
            return elements;
        const char *valueEnd = skipValue(at, end);
        elements.append(Span{at - base, valueEnd - base});
        at = skipSpace(valueEnd, end);
        if (at >= end || *at != ',')
            return elements;
        ++at;
    }
}

// Enough to tell the kind of an accepted value, such as a brace for an object or a quote for a
// string; an empty span gives a zero byte, with which no accepted value begins.
char firstByte(const QByteArray &text, Span span) {
    return span.begin < span.end ? text.at(span.begin) : '\0';
}

} // namespace JsonText
