#include "connectionreplacement.h"

#include "connectionmodel.h"
#include "networks.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Electrical {

bool ConnectionCollector::add(const ElectricalConnection &connection) {
    if (!isCompleteConnection(connection) || m_ids.contains(connection.id))
        return false;
    m_ids.insert(connection.id);
    m_records.append(connection);
    return true;
}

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

} // namespace

void ConnectionCollector::sortById() {
    // The detectors' ids are "connection_" and 20 digits: those sort by number, without comparing strings.
    static const QString prefix = QStringLiteral("connection_");
    constexpr qsizetype kDigits = 20;
    std::vector<std::pair<std::pair<quint64, quint64>, qsizetype>> keys;
    keys.reserve(size_t(m_records.size()));
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const std::optional<std::pair<quint64, quint64>> key = hexKey(m_records.at(i).id, prefix, kDigits);
        if (!key) {
            std::sort(m_records.begin(), m_records.end(),
                      [](const ElectricalConnection &a, const ElectricalConnection &b) { return a.id < b.id; });
            return;
        }
        keys.emplace_back(*key, i);
    }
    std::sort(keys.begin(), keys.end());
    QList<ElectricalConnection> sorted;
    sorted.reserve(m_records.size());
    for (const auto &key : keys)
        sorted.append(std::move(m_records[key.second]));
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
