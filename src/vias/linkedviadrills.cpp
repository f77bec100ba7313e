/*
 * Reads and writes the finished drills of linked VIAs on the project's layers, and those of the
 * link records. captureLinkedViaDrills returns entries with the same keys that
 * applyLinkedViaDrills takes, so it has to run before the apply overwrites the values it reads.
 * matchingLinks and copyLinkDrillDiameters are the corresponding pair for links.
 */
#include "linkedviadrills.h"

namespace ViaEditing {

namespace {

bool entryLayer(const ProjectImage &layer, const LinkedViaDrillEntry &entry) {
    return layer.id() == entry.layerId && layer.synchronizationGroupId() == entry.synchronizationGroupId;
}

bool entryVia(const CADVia &via, const LinkedViaDrillEntry &entry) {
    return via.id == entry.viaId && via.inter_layer_link_id == entry.linkId;
}

// The same link id in two synchronization groups means two different links.
bool sameLink(const ViaLinking::Link &a, const ViaLinking::Link &b) {
    return a.id == b.id && a.synchronization_group_id == b.synchronization_group_id;
}

} // namespace

std::optional<QList<LinkedViaDrillEntry>> captureLinkedViaDrills(const QList<ProjectImage> *layers,
                                                                 const QList<LinkedViaDrillEntry> &entries) {
    QList<LinkedViaDrillEntry> captured;
    // Tested before the layer list, so no entries with a null list is a success with an empty
    // result, not a failure.
    if (entries.isEmpty())
        return captured;
    if (!layers)
        return std::nullopt;
    for (const LinkedViaDrillEntry &entry : entries) {
        const CADVia *found = nullptr;
        bool locked = false;
        for (const ProjectImage &layer : *layers) {
            if (!entryLayer(layer, entry))
                continue;
            for (const CADVia &via : layer.vias()) {
                if (entryVia(via, entry)) {
                    found = &via;
                    locked = layer.isLocked();
                    break;
                }
            }
            if (found)
                break;
        }
        // A locked VIA passes only if it already has the entry's drill: 0.3 against 0.3 is
        // accepted, 0.3 against 0.4 refuses. One failing entry discards the whole capture, so the
        // caller never gets a partial list.
        if (!found || (locked && !(found->drill_diameter_mm == entry.drillMillimeters)))
            return std::nullopt;
        LinkedViaDrillEntry current = entry;
        current.drillMillimeters = found->drill_diameter_mm;
        captured.append(current);
    }
    return captured;
}

// Entries are applied in order on one working list per layer, so if two name the same VIA, the
// later drill stays.
void applyLinkedViaDrills(QList<ProjectImage> *layers, const QList<LinkedViaDrillEntry> &entries) {
    if (!layers || entries.isEmpty())
        return;
    for (qsizetype i = 0; i < layers->size(); ++i) {
        const ProjectImage &layer = layers->at(i);
        // A locked layer is never written, whatever the entries say.
        if (layer.isLocked())
            continue;
        QList<CADVia> vias = layer.vias();
        bool changed = false;
        for (const LinkedViaDrillEntry &entry : entries) {
            if (!entryLayer(layer, entry))
                continue;
            for (qsizetype v = 0; v < vias.size(); ++v) {
                // Equal drills are skipped, so a layer that already holds the values is not stored
                // back.
                if (entryVia(vias.at(v), entry) && !(vias.at(v).drill_diameter_mm == entry.drillMillimeters)) {
                    vias[v].drill_diameter_mm = entry.drillMillimeters;
                    changed = true;
                }
            }
        }
        // The non-const index may detach a shared layer list and leave `layer` referring to the
        // old data, so `layer` must not be used after this line.
        if (changed)
            (*layers)[i].setVias(vias);
    }
}

// The returned links carry the list's own values, not the selection's. A link selected twice is
// returned twice.
QList<ViaLinking::Link> matchingLinks(const QList<ViaLinking::Link> *links, const QList<ViaLinking::Link> &selection) {
    QList<ViaLinking::Link> found;
    if (!links)
        return found;
    for (const ViaLinking::Link &wanted : selection) {
        for (const ViaLinking::Link &link : *links) {
            if (sameLink(link, wanted))
                found.append(link);
        }
    }
    return found;
}

void copyLinkDrillDiameters(QList<ViaLinking::Link> *links, const QList<ViaLinking::Link> &source) {
    if (!links || source.isEmpty())
        return;
    for (qsizetype i = 0; i < links->size(); ++i) {
        // Comparing before writing avoids the non-const index, and with it a copy of a shared
        // list, when no drill differs.
        for (const ViaLinking::Link &entry : source) {
            if (sameLink(links->at(i), entry) &&
                !(links->at(i).finished_drill_diameter_mm == entry.finished_drill_diameter_mm))
                (*links)[i].finished_drill_diameter_mm = entry.finished_drill_diameter_mm;
        }
    }
}

} // namespace ViaEditing
