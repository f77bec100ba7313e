/*
 * Gathers the records of a detector run, refusing incomplete and repeated ones, and swaps them
 * into the project's connection list. Each add goes through admit, which remembers ids of the
 * usual hexadecimal form as numbers in an open table and any other id as text. While all ids are
 * numbers, m_numberOf runs parallel to m_records and lets sortById order the records without
 * comparing strings. The replace functions then merge the findings with the records of the other
 * kinds, reassign the networks and store the list.
 */
#include "connectionreplacement.h"

#include "connectionmodel.h"
#include "networks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace Electrical {

namespace {

// An id of one length and prefix followed by lower-case hexadecimal digits sorts as the number they spell: its
// digits as two 64-bit halves, or nothing for any other id.
std::optional<std::pair<quint64, quint64>> hexKey(const QString &id, const QString &prefix, qsizetype digits) {
    // The length is checked first, so that the prefix comparison and the digit loop stay inside
    // the text.
    if (id.size() != prefix.size() + digits)
        return std::nullopt;
    const char16_t *text = reinterpret_cast<const char16_t *>(id.constData());
    if (std::memcmp(text, prefix.constData(), size_t(prefix.size()) * sizeof(char16_t)) != 0)
        return std::nullopt;
    // The value of each lower-case hexadecimal digit, -1 for any other character below U+0080.
    static constexpr std::array<qint8, 128> kValue = [] {
        std::array<qint8, 128> value{};
        value.fill(-1);
        for (int c = 0; c < 10; ++c)
            value[size_t('0' + c)] = qint8(c);
        for (int c = 0; c < 6; ++c)
            value[size_t('a' + c)] = qint8(10 + c);
        return value;
    }();
    std::pair<quint64, quint64> key{0, 0};
    text += prefix.size();
    for (qsizetype i = 0; i < digits; ++i) {
        const char16_t c = text[i];
        // The bound keeps characters from U+0080 up out of the 128-entry table; they count as no
        // digit.
        const int value = c < 128 ? kValue[c] : -1;
        if (value < 0)
            return std::nullopt;
        // The first 16 digits fill the first half and the rest the second, so comparing the pairs
        // gives the text order. Of 20 digits, 00000000000000010002 gives {1, 2}.
        quint64 &half = i < 16 ? key.first : key.second;
        half = half << 4 | quint64(value);
    }
    return key;
}

const QString &idPrefix() {
    static const QString prefix = QStringLiteral("connection_");
    return prefix;
}
constexpr qsizetype kIdDigits = 20;

// The mask must be a power of two less one; the product may wrap, as only its low bits are used.
size_t numberSlot(const ConnectionCollector::IdNumber &number, size_t mask) {
    return size_t((number.first * 0x9E3779B97F4A7C15ull) ^ number.second) & mask;
}

} // namespace

// Keeps the table at most half full, so that a probe always reaches a free slot and ends. Sizes
// are powers of two from 64: 32 numbers fit in 64 slots, the 33rd makes it 128.
void ConnectionCollector::growNumbers(qsizetype count) {
    size_t tableSize = std::max<size_t>(64, m_numbers.size());
    while (size_t(count) * 2 > tableSize)
        tableSize *= 2;
    if (tableSize == m_numbers.size())
        return;
    std::vector<IdNumber> before(tableSize, IdNumber{0, 0});
    before.swap(m_numbers);
    const size_t mask = tableSize - 1;
    // Each number's slot depends on the mask, so all are placed anew; they are known to be
    // distinct and need no comparison.
    for (const IdNumber &number : before) {
        if (number == IdNumber{0, 0})
            continue;
        size_t at = numberSlot(number, mask);
        while (m_numbers[at] != IdNumber{0, 0})
            at = (at + 1) & mask;
        m_numbers[at] = number;
    }
}

bool ConnectionCollector::insertNumber(const IdNumber &number) {
    // Zero marks a free slot, so the zero number cannot be stored in the table and is not counted
    // in m_numberCount.
    if (number == IdNumber{0, 0}) {
        const bool fresh = !m_hasZero;
        m_hasZero = true;
        return fresh;
    }
    // Grown before the probe, as the first call finds an empty table, for which the mask would be
    // meaningless.
    growNumbers(m_numberCount + 1);
    const size_t mask = m_numbers.size() - 1;
    size_t at = numberSlot(number, mask);
    while (m_numbers[at] != IdNumber{0, 0}) {
        if (m_numbers[at] == number)
            return false;
        at = (at + 1) & mask;
    }
    m_numbers[at] = number;
    ++m_numberCount;
    return true;
}

// Registers the id of a record that may be kept. After true the caller must append the record at
// once, because m_numberOf already holds its number and must match m_records index by index.
bool ConnectionCollector::admit(const ElectricalConnection &connection) {
    if (!isCompleteConnection(connection))
        return false;
    if (const std::optional<IdNumber> number = hexKey(connection.id, idPrefix(), kIdDigits)) {
        if (!insertNumber(*number))
            return false;
        if (m_allNumbered)
            m_numberOf.push_back(*number);
        return true;
    }
    if (m_otherIds.contains(connection.id))
        return false;
    m_otherIds.insert(connection.id);
    // One id of another form ends sorting by number for this collector, since m_numberOf could no
    // longer cover every record.
    m_allNumbered = false;
    m_numberOf = {};
    return true;
}

void ConnectionCollector::reserve(qsizetype more) {
    // By doubling at least: a detector's records come in many parts.
    const qsizetype wanted = m_records.size() + more;
    // With room for 100 records and 101 wanted, 200 are reserved, so many small parts do not each
    // cause a copy.
    if (m_records.capacity() < wanted)
        m_records.reserve(std::max(wanted, 2 * m_records.capacity()));
    if (m_allNumbered && m_numberOf.capacity() < size_t(wanted))
        m_numberOf.reserve(std::max(size_t(wanted), 2 * m_numberOf.capacity()));
    growNumbers(m_numberCount + more);
}

bool ConnectionCollector::add(const ElectricalConnection &connection) {
    if (!admit(connection))
        return false;
    m_records.append(connection);
    return true;
}

bool ConnectionCollector::add(ElectricalConnection &&connection) {
    if (!admit(connection))
        return false;
    // Moved only once admitted, so a refused record stays intact with the caller.
    m_records.append(std::move(connection));
    return true;
}

void ConnectionCollector::sortById() {
    // The detectors' ids sort by the number they spell, without comparing strings; any other id sorts the whole
    // list as text.
    if (!m_allNumbered) {
        std::sort(m_records.begin(), m_records.end(),
                  [](const ElectricalConnection &a, const ElectricalConnection &b) { return a.id < b.id; });
        return;
    }
    std::vector<std::pair<IdNumber, qsizetype>> keys;
    keys.reserve(m_numberOf.size());
    // Each number is paired with its record's present position; the numbers are unique, so the
    // position never decides the order.
    for (size_t i = 0; i < m_numberOf.size(); ++i)
        keys.emplace_back(m_numberOf[i], qsizetype(i));
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::sort(keys.begin(), keys.end());
    // The records move into their places in place, cycle by cycle: the record at i comes from keys[i].second.
    ElectricalConnection *records = m_records.data();
    std::vector<char> placed(keys.size(), 0);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (placed[i])
            continue;
        // Lifting the first record out leaves a hole that the rest of the cycle fills. With source
        // positions 2, 0, 1, record 2 goes to place 0, record 1 to place 2, and the held record 0
        // to place 1.
        ElectricalConnection held = std::move(records[i]);
        size_t at = i;
        while (true) {
            placed[at] = 1;
            const size_t from = size_t(keys[at].second);
            if (from == i) {
                records[at] = std::move(held);
                break;
            }
            records[at] = std::move(records[from]);
            at = from;
        }
    }
    // The numbers follow their records, so that later adds and another sort still find both lists
    // aligned.
    for (size_t i = 0; i < keys.size(); ++i)
        m_numberOf[i] = keys[i].first;
}

ConnectionReplacement replaceConnectionsOfKind(CADProject &project, ConnectionKind kind,
                                               const QList<ElectricalConnection> &found) {
    return replaceConnectionsOfKinds(project, QList<ConnectionKind>{kind}, found);
}

ConnectionReplacement replaceConnectionsOfKinds(CADProject &project, const QList<ConnectionKind> &kinds,
                                                const QList<ElectricalConnection> &found) {
    // This copy keeps the old list for the comparison below.
    const QList<ElectricalConnection> before = project.electricalConnections();
    QList<ElectricalConnection> merged;
    merged.reserve(before.size() + found.size());
    for (const ElectricalConnection &c : before) {
        if (!kinds.contains(c.kind))
            merged.append(c);
    }
    merged.append(found);

    ConnectionReplacement result;
    result.networks = assignNetworks(merged);
    // Compared only after assignNetworks has sorted the list; before that, `found` standing at the
    // end could look like a change by order alone.
    result.changed = merged != before;
    project.setElectricalConnections(merged);
    return result;
}

} // namespace Electrical
