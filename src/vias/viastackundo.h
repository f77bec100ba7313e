#pragma once

#include "cadobjects.h"
#include "listchange.h"
#include "projectimage.h"
#include "vialink.h"

#include <QList>
#include <QString>

#include <optional>

// The VIA lists and VIA links that one multi-layer VIA operation touches, before and after. A through VIA
// lives on several layers while undo works per active layer: the editor keeps the "before" half in its undo
// step and writes the "after" half into the project in one go.
namespace ViaStack {

struct LayerVias {
    QString layerId;
    QList<CADVia> vias;

    bool operator==(const LayerVias &) const = default;
};

// A link is identified by its id and its synchronization group; an absent link did not exist in that state.
struct LinkState {
    QString linkId;
    QString groupId;
    std::optional<ViaLinking::Link> link;

    bool operator==(const LinkState &) const = default;
};

struct UndoState {
    QList<LayerVias> layers; // in the order they were recorded
    QList<LinkState> links;

    bool operator==(const UndoState &) const = default;
};

// Where one VIA list of a change was written, when the operation that recorded it knows: the splices that make
// `after` from `before` (the layer's list when it was recorded). The edit record then reads the list only there.
struct ViaListWrite {
    QString layerId;
    QList<CADVia> before;
    QList<CADVia> after;
    QList<ListDerivation::Splice> splices;
};

// Result of a through-VIA operation. Not handled: no through-VIA case, the caller does its single-layer action.
// Handled with an error: refused, nothing recorded counts. Handled without error: apply `after`.
struct ThroughViaChange {
    bool handled = false;
    QString error;
    QString viaId; // the VIA the editor selects on the edited layer afterwards
    UndoState before;
    UndoState after;
    // The lists of `after.layers` whose writes are known (see ViaListWrite); any other is compared whole.
    QList<ViaListWrite> writes;
    // Every link of `after` is new and carries an id just made: writing the state appends it to the links.
    bool linksAppended = false;

    // Records the layer's current VIA list as before and the given list as after.
    void recordLayerVias(const ProjectImage &layer, const QList<CADVia> &vias);
    // The same for the layer's VIAs followed by new ones whose ids were just made.
    void recordAppendedVias(const ProjectImage &layer, const QList<CADVia> &appended);
    // Records the old link (absent when none) as before and the new link as after.
    void recordLink(const ViaLinking::Link &link, const std::optional<ViaLinking::Link> &oldLink);
};

// The live VIA lists and links for the layer ids and link keys that the template names (its own lists are not
// used); nothing when a named layer is missing or locked. A key held by several links records the last one.
std::optional<UndoState> captureUndoState(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                          const UndoState &keys);

// Writes the state: each VIA list into the first layer with its id (missing layers are skipped), then for
// each link key removes every link with that key and appends the saved link when there is one. With `linkSplices`,
// where the links were written is appended there: each link taken out, then the links appended (ids not known).
void restoreUndoState(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links, const UndoState &state,
                      QList<ListDerivation::Splice> *linkSplices = nullptr);

} // namespace ViaStack
