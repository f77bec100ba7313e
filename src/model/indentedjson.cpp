#include "indentedjson.h"

#include "sidebyside.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QChar>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace IndentedJson {

namespace {

// Multiple of 3, so that every chunk but the last encodes without padding: the chunks' texts join into the
// Base64 text of the whole.
constexpr qsizetype kEncodeChunkBytes = 3 * 64 * 1024;
// A container with more elements than this, or holding one within two levels, is written in several pieces;
// values deeper than kDeepestWalk are always written whole, within the piece of the list that holds them.
constexpr qsizetype kLargeContainer = 256;
constexpr int kLookDepth = 2;
constexpr int kDeepestWalk = 3;
// Elements of a piece, each counted with its own elements: a few hundred kilobytes of text.
constexpr qsizetype kPieceWeight = 2048;
// Pieces made in front of the one being written, per thread: what the text in memory is bounded by.
constexpr qsizetype kPiecesAheadPerThread = 4;

// A growing text written through a cursor, without the checks of an append per character.
class Buffer {
public:
    char *room(qsizetype size) {
        if (m_used + size > m_bytes.size())
            m_bytes.resize(std::max(m_used + size, std::max<qsizetype>(2 * m_bytes.size(), 4096)));
        return m_bytes.data() + m_used;
    }
    void advance(qsizetype size) { m_used += size; }
    void append(const char *data, qsizetype size) {
        if (size > 0)
            std::memcpy(room(size), data, size_t(size));
        m_used += size;
    }
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    void append(char c) {
        *room(1) = c;
        ++m_used;
    }
    template <size_t N> void appendLiteral(const char (&text)[N]) { append(text, qsizetype(N - 1)); }
    void appendSpaces(qsizetype count) {
        std::memset(room(count), ' ', size_t(count));
        m_used += count;
    }
    // The text, without the room it grew by: a piece waits for the file with only its own bytes.
    QByteArray take() {
        m_bytes.resize(m_used);
        m_bytes.squeeze();
        m_used = 0;
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    qsizetype m_used = 0;
};

// The Base64 text (with padding) of the bytes, encoded into the buffer: QByteArray::toBase64 would first make a
// text of its own.
void appendBase64(Buffer &out, const char *data, qsizetype size) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    char *const begin = out.room((size + 2) / 3 * 4);
    char *at = begin;
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned triple = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        *at++ = kAlphabet[(triple >> 18) & 0x3f];
        *at++ = kAlphabet[(triple >> 12) & 0x3f];
        *at++ = kAlphabet[(triple >> 6) & 0x3f];
        *at++ = kAlphabet[triple & 0x3f];
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const unsigned triple = unsigned(in[i]) << 16 | (two ? unsigned(in[i + 1]) << 8 : 0u);
        *at++ = kAlphabet[(triple >> 18) & 0x3f];
        *at++ = kAlphabet[(triple >> 12) & 0x3f];
        *at++ = two ? kAlphabet[(triple >> 6) & 0x3f] : '=';
        *at++ = '=';
    }
    out.advance(at - begin);
}

char hexDigit(unsigned value) {
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

char *escapeUnit(char *at, char16_t unit) {
    *at++ = '\\';
    *at++ = 'u';
    *at++ = hexDigit((unit >> 12) & 0xf);
    *at++ = hexDigit((unit >> 8) & 0xf);
    *at++ = hexDigit((unit >> 4) & 0xf);
    *at++ = hexDigit(unit & 0xf);
    return at;
}

// The text as the JSON writer escapes it: UTF-8, the short escapes for quote, backslash and five controls, \u00xx
// for the other controls, and \uxxxx for a surrogate without its partner.
void appendEscaped(Buffer &out, const QString &text) {
    const char16_t *source = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = source + text.size();
    // Room is made for a piece of the text at a time: for a text of megabytes (a mask's Base64) room for its longest
    // escape form at once would be six times its size.
    constexpr qsizetype kPieceUnits = 16384;
    while (source != end) {
        const char16_t *const pieceEnd = source + std::min<qsizetype>(kPieceUnits, end - source);
        // A surrogate pair may end one unit past the piece: four bytes, within the spare six.
        char *const begin = out.room(6 * (pieceEnd - source) + 6);
        char *at = begin;
        while (source < pieceEnd) {
            const char16_t unit = *source++;
            if (unit < 0x80) {
                if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                    *at++ = char(unit);
                    continue;
                }
                switch (unit) {
                case u'"':
                    *at++ = '\\';
                    *at++ = '"';
                    break;
                case u'\\':
                    *at++ = '\\';
                    *at++ = '\\';
                    break;
                case 0x08:
                    *at++ = '\\';
                    *at++ = 'b';
                    break;
                case 0x0c:
                    *at++ = '\\';
                    *at++ = 'f';
                    break;
                case 0x0a:
                    *at++ = '\\';
                    *at++ = 'n';
                    break;
                case 0x0d:
                    *at++ = '\\';
                    *at++ = 'r';
                    break;
                case 0x09:
                    *at++ = '\\';
                    *at++ = 't';
                    break;
                default:
                    at = escapeUnit(at, unit);
                }
            } else if (unit < 0x800) {
                *at++ = char(0xc0 | (unit >> 6));
                *at++ = char(0x80 | (unit & 0x3f));
            } else if (!QChar::isSurrogate(unit)) {
                *at++ = char(0xe0 | (unit >> 12));
                *at++ = char(0x80 | ((unit >> 6) & 0x3f));
                *at++ = char(0x80 | (unit & 0x3f));
            } else if (QChar::isHighSurrogate(unit) && source != end && QChar::isLowSurrogate(*source)) {
                const char32_t code = QChar::surrogateToUcs4(unit, *source++);
                *at++ = char(0xf0 | ((code >> 18) & 0x07));
                *at++ = char(0x80 | ((code >> 12) & 0x3f));
                *at++ = char(0x80 | ((code >> 6) & 0x3f));
                *at++ = char(0x80 | (code & 0x3f));
            } else {
                at = escapeUnit(at, unit);
            }
        }
        out.advance(at - begin);
    }
}

void appendInteger(Buffer &out, qint64 value) {
    char digits[24];
    char *const end = digits + sizeof digits;
    char *at = end;
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--at = '-';
    out.append(at, end - at);
}

void appendDouble(Buffer &out, double value) {
    if (!std::isfinite(value)) {
        out.appendLiteral("null");
        return;
    }
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

template <typename Value> void appendValue(Buffer &out, const Value &value, int indent);

void appendElements(Buffer &out, const QCborArray &array, qsizetype begin, qsizetype end, int indent) {
    const qsizetype last = array.size() - 1;
    auto it = array.constBegin() + begin;
    for (qsizetype i = begin; i < end; ++i, ++it) {
        out.appendSpaces(4 * indent);
        // Taken out once: every question put to a reference takes it out again.
        appendValue(out, QCborValue(*it), indent);
        if (i == last)
            out.append('\n');
        else
            out.appendLiteral(",\n");
    }
}

void appendMembers(Buffer &out, const QCborMap &map, qsizetype begin, qsizetype end, int indent) {
    const qsizetype last = map.size() - 1;
    auto it = map.constBegin() + begin;
    for (qsizetype i = begin; i < end; ++i, ++it) {
        out.appendSpaces(4 * indent);
        out.append('"');
        appendEscaped(out, it.key().toString());
        out.appendLiteral("\": ");
        appendValue(out, QCborValue(it.value()), indent);
        if (i == last)
            out.append('\n');
        else
            out.appendLiteral(",\n");
    }
}

template <typename Value> void appendValue(Buffer &out, const Value &value, int indent) {
    switch (value.type()) {
    case QCborValue::Integer:
        appendInteger(out, value.toInteger());
        return;
    case QCborValue::Double:
        appendDouble(out, value.toDouble());
        return;
    case QCborValue::String:
        out.append('"');
        appendEscaped(out, value.toString());
        out.append('"');
        return;
    case QCborValue::Array: {
        const QCborArray array = value.toArray();
        out.appendLiteral("[\n");
        appendElements(out, array, 0, array.size(), indent + 1);
        out.appendSpaces(4 * indent);
        out.append(']');
        return;
    }
    case QCborValue::Map: {
        const QCborMap map = value.toMap();
        out.appendLiteral("{\n");
        appendMembers(out, map, 0, map.size(), indent + 1);
        out.appendSpaces(4 * indent);
        out.append('}');
        return;
    }
    case QCborValue::True:
        out.appendLiteral("true");
        return;
    case QCborValue::False:
        out.appendLiteral("false");
        return;
    default:
        out.appendLiteral("null");
    }
}

// Whether the container has more elements than a piece should, or holds such a container within `depth` levels.
template <typename Value> bool isLarge(const Value &value, int depth) {
    switch (value.type()) {
    case QCborValue::Array: {
        const QCborArray array = value.toArray();
        if (array.size() > kLargeContainer)
            return true;
        return depth > 0 && std::any_of(array.constBegin(), array.constEnd(),
                                        [depth](const QCborValueConstRef &e) { return isLarge(e, depth - 1); });
    }
    case QCborValue::Map: {
        const QCborMap map = value.toMap();
        if (map.size() > kLargeContainer)
            return true;
        if (depth == 0)
            return false;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (isLarge(it.value(), depth - 1))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

qsizetype weightOf(const QCborValue &value) {
    switch (value.type()) {
    case QCborValue::Array:
        return 1 + value.toArray().size();
    case QCborValue::Map:
        return 1 + value.toMap().size();
    default:
        return 1;
    }
}

template <typename Value> bool holdsNonFinite(const Value &value) {
    switch (value.type()) {
    case QCborValue::Double:
        return !std::isfinite(value.toDouble());
    case QCborValue::Array: {
        const QCborArray array = value.toArray();
        return std::any_of(array.constBegin(), array.constEnd(),
                           [](const QCborValueConstRef &e) { return holdsNonFinite(e); });
    }
    case QCborValue::Map: {
        const QCborMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (holdsNonFinite(it.value()))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// A value of its own: a text in a container is otherwise a reference that keeps the whole container alive.
QCborValue ownValue(const QCborValue &value) {
    if (value.type() == QCborValue::String)
        return QCborValue(value.toString());
    return value;
}

// Text, then a run of elements (or members) of one container, or a part of the Base64 text of a substitution.
// A piece holds its values themselves, not their container, so that what it alone holds is freed once it is
// written, by the thread that wrote it, while the containers around are let go of as soon as the plan is made.
struct Piece {
    QByteArray text;
    std::vector<QString> keys; // the members' keys; empty for array elements
    std::vector<QCborValue> values;
    qsizetype firstIndex = 0; // of values[0] in its container
    qsizetype siblings = 0;   // elements of that container
    int indent = 0;
    qsizetype substitution = -1;
    qsizetype chunkBegin = 0;
    qsizetype chunkEnd = 0;
    bool opensString = false;
    bool closesString = false;
    bool splice = false; // the substitution writes the value itself, after the text
};

class Planner {
public:
    explicit Planner(const QList<Substitution> &substitutions) : m_substitutions(substitutions) {}

    // A value nested `indent` levels deep is cut into pieces as it would be within the whole document.
    std::vector<Piece> plan(const QJsonObject &root, int indent) {
        std::vector<qsizetype> all(size_t(m_substitutions.size()));
        std::iota(all.begin(), all.end(), qsizetype(0));
        m_depthOffset = indent;
        m_text.appendLiteral("{\n");
        walkMembers(QCborMap::fromJsonObject(root), indent + 1, all, 0);
        m_text.appendSpaces(4 * indent);
        m_text.append('}');
        if (indent == 0)
            m_text.append('\n');
        m_current.text = m_text.take();
        m_pieces.push_back(std::move(m_current));
        return std::move(m_pieces);
    }

private:
    // The substitutions among the candidates whose next step is this one: *replaced when the path ends here,
    // *deeper when it goes on.
    void match(const std::vector<qsizetype> &candidates, int depth, const QString *key, qsizetype index,
               qsizetype *replaced, std::vector<qsizetype> *deeper) const {
        for (const qsizetype candidate : candidates) {
            const QList<PathStep> &path = m_substitutions.at(candidate).path;
            const PathStep &step = path.at(depth);
            const bool same =
                key ? (!step.key.isEmpty() && step.key == *key) : (step.key.isEmpty() && step.index == index);
            if (!same)
                continue;
            if (path.size() == depth + 1)
                *replaced = candidate;
            else
                deeper->push_back(candidate);
        }
    }

    // Whether the value at this depth is written in pieces of its own.
    bool walks(const QCborValue &value, int pathDepth, bool onPath) const {
        const int depth = pathDepth + m_depthOffset;
        if (!value.isContainer())
            return false;
        if (onPath)
            return true;
        return depth <= kDeepestWalk && isLarge(value, std::min(kLookDepth, kDeepestWalk - depth));
    }

    void pushRun(int indent, qsizetype siblings) {
        m_current.text = m_text.take();
        m_current.indent = indent;
        m_current.siblings = siblings;
        m_pieces.push_back(std::move(m_current));
        m_current = Piece();
    }

    void addToRun(const QCborValue &value, qsizetype index, const QString *key) {
        if (m_current.values.empty())
            m_current.firstIndex = index;
        if (key)
            m_current.keys.push_back(*key);
        m_current.values.push_back(ownValue(value));
    }

    void pushSubstitution(qsizetype substitution) {
        if (m_substitutions.at(substitution).splice) {
            m_current.text = m_text.take();
            m_current.substitution = substitution;
            m_current.splice = true;
            m_pieces.push_back(std::move(m_current));
            m_current = Piece();
            return;
        }
        const qsizetype size = m_substitutions.at(substitution).bytes.size();
        qsizetype at = 0;
        do {
            m_current.text = m_text.take();
            m_current.substitution = substitution;
            m_current.chunkBegin = at;
            m_current.chunkEnd = std::min(size, at + kEncodeChunkBytes);
            m_current.opensString = at == 0;
            m_current.closesString = m_current.chunkEnd == size;
            at = m_current.chunkEnd;
            m_pieces.push_back(std::move(m_current));
            m_current = Piece();
        } while (at < size);
    }

    void walkValue(const QCborValue &value, int indent, const std::vector<qsizetype> &candidates, int depth) {
        if (value.type() == QCborValue::Map) {
            m_text.appendLiteral("{\n");
            walkMembers(value.toMap(), indent + 1, candidates, depth);
            m_text.appendSpaces(4 * indent);
            m_text.append('}');
        } else {
            m_text.appendLiteral("[\n");
            walkElements(value.toArray(), indent + 1, candidates, depth);
            m_text.appendSpaces(4 * indent);
            m_text.append(']');
        }
    }

    void separator(qsizetype index, qsizetype count) {
        if (index + 1 == count)
            m_text.append('\n');
        else
            m_text.appendLiteral(",\n");
    }

    // The members of a map at the depth of the map, written at the indent of the members: large ones (and those
    // on a substitution's path) are walked into, runs of the others become pieces.
    void walkMembers(const QCborMap &map, int indent, const std::vector<qsizetype> &candidates, int depth) {
        const qsizetype count = map.size();
        qsizetype weight = 0;
        qsizetype i = 0;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it, ++i) {
            // Taken out once: every question put to a reference takes it out again.
            const QCborValue value = it.value();
            const QString key = it.key().toString();
            qsizetype replaced = -1;
            std::vector<qsizetype> deeper;
            if (!candidates.empty())
                match(candidates, depth, &key, -1, &replaced, &deeper);
            if (replaced >= 0 || walks(value, depth + 1, !deeper.empty())) {
                if (!m_current.values.empty())
                    pushRun(indent, count);
                weight = 0;
                m_text.appendSpaces(4 * indent);
                m_text.append('"');
                appendEscaped(m_text, key);
                m_text.appendLiteral("\": ");
                if (replaced >= 0)
                    pushSubstitution(replaced);
                else
                    walkValue(value, indent, deeper, depth + 1);
                separator(i, count);
                continue;
            }
            addToRun(value, i, &key);
            weight += weightOf(value);
            if (weight >= kPieceWeight) {
                pushRun(indent, count);
                weight = 0;
            }
        }
        if (!m_current.values.empty())
            pushRun(indent, count);
    }

    void walkElements(const QCborArray &array, int indent, const std::vector<qsizetype> &candidates, int depth) {
        const qsizetype count = array.size();
        qsizetype weight = 0;
        qsizetype i = 0;
        for (auto it = array.constBegin(); it != array.constEnd(); ++it, ++i) {
            const QCborValue value = *it;
            qsizetype replaced = -1;
            std::vector<qsizetype> deeper;
            if (!candidates.empty())
                match(candidates, depth, nullptr, i, &replaced, &deeper);
            if (replaced >= 0 || walks(value, depth + 1, !deeper.empty())) {
                if (!m_current.values.empty())
                    pushRun(indent, count);
                weight = 0;
                m_text.appendSpaces(4 * indent);
                if (replaced >= 0)
                    pushSubstitution(replaced);
                else
                    walkValue(value, indent, deeper, depth + 1);
                separator(i, count);
                continue;
            }
            addToRun(value, i, nullptr);
            weight += weightOf(value);
            if (weight >= kPieceWeight) {
                pushRun(indent, count);
                weight = 0;
            }
        }
        if (!m_current.values.empty())
            pushRun(indent, count);
    }

    const QList<Substitution> &m_substitutions;
    int m_depthOffset = 0;
    std::vector<Piece> m_pieces;
    Piece m_current;
    Buffer m_text;
};

// The run of a piece: its values at the indent of the piece, each followed by its separator.
void appendRun(Buffer &out, const Piece &piece) {
    const qsizetype last = piece.siblings - 1;
    for (size_t k = 0; k < piece.values.size(); ++k) {
        out.appendSpaces(4 * piece.indent);
        if (!piece.keys.empty()) {
            out.append('"');
            appendEscaped(out, piece.keys[k]);
            out.appendLiteral("\": ");
        }
        appendValue(out, piece.values[k], piece.indent);
        if (piece.firstIndex + qsizetype(k) == last)
            out.append('\n');
        else
            out.appendLiteral(",\n");
    }
}

} // namespace

struct Writer::Plan {
    QList<Substitution> substitutions;
    std::vector<Piece> pieces;
};

Writer::Writer(const QJsonObject &root, const QList<Substitution> &substitutions) : Writer(root, 0, substitutions) {}

Writer::Writer(const QJsonObject &value, int indent, const QList<Substitution> &substitutions)
    : m_plan(std::make_unique<Plan>()) {
    m_plan->substitutions = substitutions;
    m_plan->pieces = Planner(m_plan->substitutions).plan(value, std::max(indent, 0));
}

Writer::~Writer() = default;

bool Writer::holdsNonFiniteNumber() const {
    const std::vector<Piece> &pieces = m_plan->pieces;
    std::atomic<bool> found = false;
    SideBySide::forEach(qsizetype(pieces.size()), [&](qsizetype i) {
        if (found)
            return;
        const std::vector<QCborValue> &values = pieces[size_t(i)].values;
        if (std::any_of(values.cbegin(), values.cend(), [](const QCborValue &v) { return holdsNonFinite(v); }))
            found = true;
    });
    return found;
}

bool Writer::write(const Sink &sink) {
    std::vector<Piece> &pieces = m_plan->pieces;
    const QList<Substitution> &substitutions = m_plan->substitutions;
    const auto produce = [&](qsizetype i) {
        Piece &piece = pieces[size_t(i)];
        Buffer out;
        // A part of a Base64 text is sized at once; its size is known.
        if (piece.substitution >= 0 && !piece.splice)
            out.room(piece.text.size() + (piece.chunkEnd - piece.chunkBegin + 2) / 3 * 4 + 2);
        out.append(piece.text);
        appendRun(out, piece);
        if (piece.substitution >= 0 && !piece.splice) {
            const QByteArray &bytes = substitutions.at(piece.substitution).bytes;
            if (piece.opensString)
                out.append('"');
            appendBase64(out, bytes.constData() + piece.chunkBegin, piece.chunkEnd - piece.chunkBegin);
            if (piece.closesString)
                out.append('"');
        }
        // What this piece alone held of the document is freed here, on the thread that wrote it.
        piece = Piece();
        return out.take();
    };
    const auto consume = [&sink](qsizetype, QByteArray &bytes) {
        const bool accepted = sink(bytes.constData(), bytes.size());
        bytes = QByteArray();
        return accepted;
    };
    const qsizetype ahead = kPiecesAheadPerThread * (SideBySide::helperCount() + 1);
    // The pieces up to each splice are made side by side, and the splice writes on the calling thread once they
    // are written; no helper waits meanwhile, so the splice has the pool to itself.
    const qsizetype count = qsizetype(pieces.size());
    bool written = true;
    for (qsizetype begin = 0; written && begin < count;) {
        qsizetype end = begin;
        while (end < count && !pieces[size_t(end)].splice)
            ++end;
        const qsizetype splice = end < count ? pieces[size_t(end)].substitution : -1;
        const qsizetype last = end < count ? end + 1 : count;
        written = SideBySide::produceInOrder(
            last - begin, ahead, [&](qsizetype i) { return produce(begin + i); },
            [&](qsizetype i, QByteArray &bytes) { return consume(begin + i, bytes); });
        if (written && splice >= 0)
            written = substitutions.at(splice).splice(sink);
        begin = last;
    }
    pieces.clear();
    return written;
}

namespace {

// The text of an array `indent` levels deep whose elements' texts are made a run of `perRun` at a time by
// appendRun(out, run, begin, end) side by side, and handed to the sink in order; written(run) follows each run's text.
// What is made ahead waits for the file, which may be slower than the threads: two runs per thread.
bool writeInRuns(qsizetype count, qsizetype perRun, int indent, const Sink &sink,
                 const std::function<void(Buffer &, qsizetype, qsizetype, qsizetype)> &appendRun,
                 const std::function<void(qsizetype)> &written) {
    const qsizetype ahead = 2 * (SideBySide::helperCount() + 1);
    if (!sink("[\n", 2))
        return false;
    perRun = std::max<qsizetype>(perRun, 1);
    const qsizetype runs = (count + perRun - 1) / perRun;
    const auto produce = [&](qsizetype run) {
        Buffer out;
        const qsizetype begin = run * perRun;
        appendRun(out, run, begin, std::min(count, begin + perRun));
        return out.take();
    };
    const auto consume = [&](qsizetype run, QByteArray &bytes) {
        const bool accepted = sink(bytes.constData(), bytes.size());
        bytes = QByteArray();
        if (written)
            written(run);
        return accepted;
    };
    if (!SideBySide::produceInOrder(runs, ahead, produce, consume))
        return false;
    const QByteArray close = QByteArray(4 * indent, ' ') + ']';
    return sink(close.constData(), close.size());
}

void appendSeparator(Buffer &out, qsizetype index, qsizetype count) {
    if (index + 1 == count)
        out.append('\n');
    else
        out.appendLiteral(",\n");
}

} // namespace

bool writeArray(qsizetype count, const std::function<QJsonObject(qsizetype)> &element, int indent, const Sink &sink,
                const RunExaminer &examine, qsizetype elementsPerRun) {
    // What the examiner keeps of each run, from the run's making to its turn.
    const bool examined = bool(examine.examine);
    elementsPerRun = std::max<qsizetype>(elementsPerRun, 1);
    const qsizetype runs = (count + elementsPerRun - 1) / elementsPerRun;
    std::vector<std::shared_ptr<void>> kept(examined ? size_t(runs) : 0);
    const auto appendRun = [&](Buffer &out, qsizetype run, qsizetype begin, qsizetype end) {
        QList<QJsonObject> elements;
        if (examined)
            elements.reserve(end - begin);
        for (qsizetype i = begin; i < end; ++i) {
            QJsonObject object = element(i);
            out.appendSpaces(4 * (indent + 1));
            const QCborValue value(QCborMap::fromJsonObject(object));
            appendValue(out, value, indent + 1);
            appendSeparator(out, i, count);
            // Examined as the reader will see it: a number that is not finite is read back as null.
            if (examined)
                elements.append(holdsNonFinite(value) ? QJsonDocument::fromJson(text(object)).object()
                                                      : std::move(object));
        }
        if (examined)
            kept[size_t(run)] = examine.examine(begin, elements);
    };
    const auto written = [&](qsizetype run) {
        if (examine.take)
            examine.take(run * elementsPerRun, kept[size_t(run)]);
        kept[size_t(run)].reset();
    };
    return writeInRuns(count, elementsPerRun, indent, sink, appendRun,
                       examined ? std::function<void(qsizetype)>(written) : nullptr);
}

bool writeTextObjects(qsizetype count, const QStringList &keys, const std::function<void(qsizetype, QString *)> &texts,
                      int indent, const Sink &sink) {
    // The members in the order the JSON library keeps them: by their keys.
    std::vector<int> order(size_t(keys.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&keys](int a, int b) { return keys.at(a) < keys.at(b); });
    const auto appendRun = [&](Buffer &out, qsizetype, qsizetype begin, qsizetype end) {
        std::vector<QString> values(size_t(keys.size()));
        for (qsizetype i = begin; i < end; ++i) {
            texts(i, values.data());
            out.appendSpaces(4 * (indent + 1));
            out.appendLiteral("{\n");
            for (size_t k = 0; k < order.size(); ++k) {
                out.appendSpaces(4 * (indent + 2));
                out.append('"');
                appendEscaped(out, keys.at(order[k]));
                out.appendLiteral("\": \"");
                appendEscaped(out, values[size_t(order[k])]);
                out.append('"');
                appendSeparator(out, qsizetype(k), qsizetype(order.size()));
            }
            out.appendSpaces(4 * (indent + 1));
            out.append('}');
            appendSeparator(out, i, count);
        }
    };
    return writeInRuns(count, kElementsPerRun, indent, sink, appendRun, nullptr);
}

bool holdsNonFiniteNumber(const QJsonObject &object) {
    return holdsNonFinite(QCborValue(QCborMap::fromJsonObject(object)));
}

QByteArray text(const QJsonObject &root) {
    QByteArray all;
    Writer writer(root);
    writer.write([&all](const char *data, qsizetype size) {
        all.append(data, size);
        return true;
    });
    return all;
}

} // namespace IndentedJson
