#include "connectionlistchange.h"

#include "poolrelease.h"

#include <utility>

namespace Electrical {

void ConnectionChangeLog::record(std::shared_ptr<const ConnectionListChange> change) {
    std::shared_ptr<const ConnectionListChange> replaced;
    {
        const QMutexLocker locker(&m_lock);
        replaced = std::exchange(m_last, std::move(change));
    }
    // The lists it kept may be held there alone.
    if (replaced)
        releaseOnPool(std::move(replaced));
}

std::shared_ptr<const ConnectionListChange> ConnectionChangeLog::between(const QList<ElectricalConnection> &held,
                                                                         const QList<ElectricalConnection> &now) const {
    const QMutexLocker locker(&m_lock);
    if (m_last && held.isSharedWith(m_last->before) && now.isSharedWith(m_last->after))
        return m_last;
    return nullptr;
}

} // namespace Electrical
