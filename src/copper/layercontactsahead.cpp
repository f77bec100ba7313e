/*
 * Keeps a contact collection per copper layer current from a worker thread. A request is parked in
 * a single waiting slot; one running job drains that slot, collects without the lock, then swaps
 * the finished map in for readers. The lock guards the map, the slot and the running flag.
 */
#include "layercontactsahead.h"

#include "copperlayerhelpers.h"
#include "perftrace.h"
#include "workerpool.h"

#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

bool holdsRulesPlane(const ProjectImage &layer) {
    const QList<CopperArea> &areas = layer.copperAreas();
    return std::any_of(areas.cbegin(), areas.cend(), [](const CopperArea &area) {
        return area.ground_plane && !area.copper_void && area.explicit_copper_rules;
    });
}

} // namespace

std::shared_ptr<const LayerContacts> LayerContactsAhead::of(const QString &layerId) const {
    const QMutexLocker locker(&m_lock);
    return m_held.value(layerId);
}

void LayerContactsAhead::refresh(QList<ProjectImage> layers, QList<ViaLinking::Link> viaLinks,
                                 std::optional<QList<ComponentLibrary::ComponentInstance>> instances) {
    {
        const QMutexLocker locker(&m_lock);
        m_waiting = Request{std::move(layers), std::move(viaLinks), std::move(instances)};
        // The running job looks at the slot again before it stops, so parking the request is
        // enough.
        if (m_running)
            return;
        m_running = true;
    }
    // The captured pointer keeps this object alive until the job ends; it must already be owned by
    // a shared_ptr.
    workerPool()->start([self = shared_from_this()] { self->run(); });
}

void LayerContactsAhead::run() {
    for (;;) {
        Request request;
        {
            const QMutexLocker locker(&m_lock);
            if (!m_waiting) {
                // Cleared under the same lock that found the slot empty: a request arriving later
                // sees false and starts a new job, so none is stranded.
                m_running = false;
                return;
            }
            request = std::move(*m_waiting);
            m_waiting.reset();
        }
        refreshNow(request.layers, request.viaLinks, request.instances ? &*request.instances : nullptr);
        // The copies go here, off the lock.
    }
}

void LayerContactsAhead::refreshNow(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                    const QList<ComponentLibrary::ComponentInstance> *instances) {
    PerfTrace trace("copper.contacts_ahead", 0.0);
    QHash<QString, std::shared_ptr<const LayerContacts>> held;
    {
        const QMutexLocker locker(&m_lock);
        held = m_held;
    }
    QHash<QString, std::shared_ptr<const LayerContacts>> made;
    for (const ProjectImage &layer : layers) {
        if (!isCopperCadLayer(layer) || holdsRulesPlane(layer))
            continue;
        made.insert(layer.id(), LayerContacts::collect(layer, layers, viaLinks, instances, held.value(layer.id())));
    }
    {
        const QMutexLocker locker(&m_lock);
        // Replaces the whole map, so layers that were deleted or have gained a rules plane drop
        // out.
        m_held.swap(made);
    }
    // The collections let go (made now holds the ones before) are freed here, off the lock.
}

void LayerContactsAhead::waitForRefresh() const {
    for (;;) {
        {
            const QMutexLocker locker(&m_lock);
            if (!m_running && !m_waiting)
                return;
        }
        QThread::msleep(1);
    }
}
