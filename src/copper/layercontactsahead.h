#pragma once

#include "componentrecords.h"
#include "layercontacts.h"
#include "projectimage.h"
#include "vialink.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

// The contacts of the CAD copper layers that hold no plane filled by copper rules, collected ahead of need on the
// worker pool: the first fill of a plane drawn on such a layer then collects its contacts from the one held here, at
// the cost of the edits since, instead of from nothing. A layer that holds such a plane keeps its collection in its
// areas' fills, and none is held here for it. Whatever collection is held, a collection made from it is exactly the
// one made from nothing. Used from any thread.
class LayerContactsAhead : public std::enable_shared_from_this<LayerContactsAhead> {
public:
    // The collection held for the layer (null: none).
    std::shared_ptr<const LayerContacts> of(const QString &layerId) const;

    // Brings the held collections up to date with these copies on the worker pool, after the one running (a newer
    // request replaces one still waiting).
    void refresh(QList<ProjectImage> layers, QList<ViaLinking::Link> viaLinks,
                 std::optional<QList<ComponentLibrary::ComponentInstance>> instances);
    // The same on the calling thread.
    void refreshNow(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                    const QList<ComponentLibrary::ComponentInstance> *instances);
    // Waits until no refresh runs or waits (tests).
    void waitForRefresh() const;

private:
    struct Request {
        QList<ProjectImage> layers;
        QList<ViaLinking::Link> viaLinks;
        std::optional<QList<ComponentLibrary::ComponentInstance>> instances;
    };
    void run();

    mutable QMutex m_lock;
    QHash<QString, std::shared_ptr<const LayerContacts>> m_held; // by layer id
    std::optional<Request> m_waiting;
    bool m_running = false;
};
