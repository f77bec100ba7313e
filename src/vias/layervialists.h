#pragma once

#include "listcopy.h"
#include "projectimage.h"
#include "viastackundo.h"

#include <QList>

#include <vector>

namespace ViaStack {

// The VIA lists that one operation changes, one per touched layer, each recorded once in the order first
// touched, so that two edits on one layer build on each other. A list changed only through changeAt and removeAt
// is recorded with where it was written (ThroughViaChange::writes); one handed out whole by vias() is not.
class LayerViaLists {
public:
    // The working list of the layer: its current VIAs until the operation changed them.
    QList<CADVia> &vias(const ProjectImage &layer) {
        Entry &found = entry(layer);
        found.described = false;
        detachList(found.vias);
        return found.vias;
    }
    // The working list, to look in.
    const QList<CADVia> &current(const ProjectImage &layer) { return entry(layer).vias; }
    // The VIA at `index` of the working list, to change in place (its id stays).
    CADVia &changeAt(const ProjectImage &layer, qsizetype index) {
        Entry &found = entry(layer);
        found.splices.append({index, 1, 1, ListDerivation::Ids::Kept});
        detachList(found.vias);
        return found.vias[index];
    }
    // Makes the layers' working lists copies of their own, side by side, ready for changeAt.
    void detachAll(const std::vector<const ProjectImage *> &layers) {
        // Every entry first: adding one may move the others.
        for (const ProjectImage *layer : layers)
            entry(*layer);
        std::vector<QList<CADVia> *> lists;
        for (const ProjectImage *layer : layers)
            lists.push_back(&entry(*layer).vias);
        detachLists(lists);
    }
    // Takes the VIA at `index` out of the working list.
    void removeAt(const ProjectImage &layer, qsizetype index) {
        Entry &found = entry(layer);
        found.splices.append({index, 1, 0, ListDerivation::Ids::Kept});
        if (found.vias.isDetached())
            found.vias.removeAt(index);
        else
            found.vias = copiedList(found.vias, {index});
    }

    void recordInto(ThroughViaChange &change) const {
        for (const Entry &entry : m_entries) {
            change.recordLayerVias(*entry.layer, entry.vias);
            if (entry.described)
                change.writes.append(ViaListWrite{entry.layer->id(), entry.layer->vias(), entry.vias, entry.splices});
        }
    }

private:
    struct Entry {
        const ProjectImage *layer;
        QList<CADVia> vias;
        QList<ListDerivation::Splice> splices;
        bool described = true;
    };
    Entry &entry(const ProjectImage &layer) {
        for (Entry &entry : m_entries) {
            if (entry.layer == &layer)
                return entry;
        }
        m_entries.append(Entry{&layer, layer.vias(), {}, true});
        return m_entries.last();
    }
    QList<Entry> m_entries;
};

} // namespace ViaStack
