#pragma once

#include "objectref.h"

#include <QList>
#include <QString>

// What the canvas was reporting when a layer edit was committed: the tool or command behind the edit, or a
// switch of the active layer (which changes nothing but is reported the same way).
enum class EditCause : unsigned char {
    Edit,               // any other committed change (drawn, dragged, a property, a dialog's result, undo, redo)
    LayerSwitch,        // the active layer was switched while nothing was pending
    ViaPlacement,       // VIAs placed with the VIA tool, a VIA array or a VIA field
    PadPlacement,       // an SMD pad placed with a pad tool
    AreaPlacement,      // a rectangular or polygon copper area created
    ObjectMove,         // objects moved with the move tool
    Delete,             // the selected objects deleted
    FootprintPlacement, // a new footprint placement without an assigned component
};

// What one commit of the CAD layer editor changed: the layer it was made on and every object it added, removed
// or changed, by kind (the records of other layers and the VIA links an edit of a through VIA carries along
// included). The project session hands it to everything that follows the project's copper.
struct EditRecord {
    EditCause cause = EditCause::Edit;
    QString layerId; // the layer the edit was made on (the canvas's active layer); empty without one
    // Each in ObjectRef order.
    QList<ObjectRef> added;
    QList<ObjectRef> removed;
    QList<ObjectRef> changed;
    // Layers came or went or changed order, or a layer's kind, calibration or synchronization changed: the objects
    // on it may read differently although none of them changed.
    bool layersChanged = false;

    bool isEmpty() const { return added.isEmpty() && removed.isEmpty() && changed.isEmpty() && !layersChanged; }
    // An object of the kind was added, removed or changed.
    bool touches(ObjectKind kind) const;
    // The ids of the layers whose objects the record names, in order.
    QStringList layerIds() const;
    // The one object of the kind the record added on its own layer, when there is exactly one.
    QString onlyAdded(ObjectKind kind) const;
    // This record followed by a later one of the same state: what the two changed together (an object added and
    // then removed is in neither list).
    void append(const EditRecord &later);
};
