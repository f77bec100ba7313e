#pragma once

#include "projectimage.h"
#include "viastackundo.h"

#include <QList>

namespace ViaStack {

// The VIA lists that one operation changes, one per touched layer, each recorded once in the order first
// touched, so that two edits on one layer build on each other.
class LayerViaLists {
public:
    // The working list of the layer: its current VIAs until the operation changed them.
    QList<CADVia> &vias(const ProjectImage &layer) {
        for (Entry &entry : m_entries) {
            if (entry.layer == &layer)
                return entry.vias;
        }
        m_entries.append(Entry{&layer, layer.vias()});
        return m_entries.last().vias;
    }

    void recordInto(ThroughViaChange &change) const {
        for (const Entry &entry : m_entries)
            change.recordLayerVias(*entry.layer, entry.vias);
    }

private:
    struct Entry {
        const ProjectImage *layer;
        QList<CADVia> vias;
    };
    QList<Entry> m_entries;
};

} // namespace ViaStack
