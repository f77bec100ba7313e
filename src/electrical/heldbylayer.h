#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <utility>

namespace Electrical {

// What a rebuild built of one layer and a later rebuild may take again, by layer id, for as long as the layer's
// inputs are the very ones it was built from (the caller's check). Only the layers of the last few projects are
// kept: a workbench holds a handful of layers. Safe from several threads.
template <typename T> class HeldByLayer {
public:
    template <typename Current> std::shared_ptr<const T> find(const QString &layerId, Current &&current) {
        const std::lock_guard<std::mutex> guard(m_lock);
        std::shared_ptr<const T> kept = m_layers.value(layerId);
        return kept && current(*kept) ? kept : nullptr;
    }

    void hold(const QString &layerId, std::shared_ptr<const T> value) {
        constexpr qsizetype kHeldLayers = 64;
        const std::lock_guard<std::mutex> guard(m_lock);
        if (m_layers.size() >= kHeldLayers && !m_layers.contains(layerId))
            m_layers.clear();
        m_layers.insert(layerId, std::move(value));
    }

private:
    std::mutex m_lock;
    QHash<QString, std::shared_ptr<const T>> m_layers;
};

} // namespace Electrical
