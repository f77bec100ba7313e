#include "connectionreplacement.h"

#include "connectionmodel.h"
#include "networks.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Electrical {

namespace {

// An id of one length and prefix followed by lower-case hexadecimal digits sorts as the number they spell: its
// digits as two 64-bit halves, or nothing for any other id.
std::optional<std::pair<quint64, quint64>> hexKey(const QString &id, const QString &prefix, qsizetype digits) {
    if (id.size() != prefix.size() + digits || !id.startsWith(prefix))
        return std::nullopt;
    std::pair<quint64, quint64> key{0, 0};
    for (qsizetype i = 0; i < digits; ++i) {
        const char16_t c = id.at(prefix.size() + i).unicode();
        const int value = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (value < 0)
            return std::nullopt;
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

} // namespace

bool ConnectionCollector::admit(const ElectricalConnection &connection) {
    if (!isCompleteConnection(connection))
        return false;
    if (const std::optional<IdNumber> number = hexKey(connection.id, idPrefix(), kIdDigits)) {
        if (!m_numbers.insert(*number).second)
            return false;
        if (m_allNumbered)
            m_numberOf.push_back(*number);
        return true;
    }
    if (m_otherIds.contains(connection.id))
        return false;
    m_otherIds.insert(connection.id);
    m_allNumbered = false;
    m_numberOf = {};
    return true;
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
    for (size_t i = 0; i < m_numberOf.size(); ++i)
        keys.emplace_back(m_numberOf[i], qsizetype(i));
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::sort(keys.begin(), keys.end());
    QList<ElectricalConnection> sorted;
    sorted.reserve(m_records.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        sorted.append(std::move(m_records[keys[i].second]));
        m_numberOf[i] = keys[i].first;
    }
    m_records = std::move(sorted);
}

ConnectionReplacement replaceConnectionsOfKind(CADProject &project, ConnectionKind kind,
                                               const QList<ElectricalConnection> &found) {
    return replaceConnectionsOfKinds(project, QList<ConnectionKind>{kind}, found);
}

ConnectionReplacement replaceConnectionsOfKinds(CADProject &project, const QList<ConnectionKind> &kinds,
                                                const QList<ElectricalConnection> &found) {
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
    result.changed = merged != before;
    project.setElectricalConnections(merged);
    return result;
}

} // namespace Electrical
