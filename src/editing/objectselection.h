#pragma once

#include "cadobjects.h"
#include "copperarea.h"
#include "objectkind.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

class CADLayerEditor;
class ProjectImage;

// The copied group of the canvas: copies of the objects and their bounds in the pixels of the layer they were
// copied from, with that layer's scale, so that a paste onto a layer of another scale keeps the group's size in
// millimetres.
struct CanvasClipboard {
    QList<CADTrace> traces;
    QList<CADPad> pads;
    QList<CADVia> vias;
    QList<CopperArea> copperAreas;
    QRectF bounds;
    // Millimetres per pixel of the source layer as the editor counts them (10 pixels per millimetre uncalibrated).
    double millimetersPerPixel = 0.1;

    bool hasObjects() const;
    void clear();
};

// The canvas's multi-selection on its active CAD layer, chosen with a rubber band, and its clipboard. Objects are
// named by id, so the selection survives reordering of the lists; ids that no longer exist are not found. The
// clipboard survives a change of layer, so a group copied on one layer can be pasted on another.
//
// The layer is the canvas's active layer and is not owned. Like the layer editor, the selection must be bound
// again whenever the project's layer list is replaced or moved.
class ObjectSelection {
public:
    // Stops the rubber band, empties the four sets and takes the layer; the clipboard stays.
    void bindLayer(ProjectImage *layer);
    ProjectImage *layer() const { return m_layer; }

    // Only on a layer of kind "CAD" (trimmed, any case): starts the band and empties the sets.
    void beginRubberBand(const QPointF &layerPoint);
    void dragRubberBand(const QPointF &layerPoint);
    // Stops the band and selects what it takes.
    void finishRubberBand();
    // Stops the band; the sets stay.
    void cancelRubberBand();
    bool isRubberBandActive() const { return m_rubberBandActive; }
    // Dragged from right to left: objects the band touches are taken, not only those inside it.
    bool isCrossingSelection() const { return m_start.x() > m_current.x(); }
    QRectF rubberBandRect() const { return QRectF(m_start, m_current).normalized(); }
    // Replaces the sets by the objects of the layer the band takes; a band under 1 pixel wide or high takes none.
    void selectInRubberBand();

    void clear();
    int count() const;
    bool hasSelection() const { return count() > 0; }
    const QSet<QString> &traceIds() const { return m_traceIds; }
    const QSet<QString> &padIds() const { return m_padIds; }
    const QSet<QString> &viaIds() const { return m_viaIds; }
    const QSet<QString> &areaIds() const { return m_areaIds; }

    CanvasClipboard &clipboard() { return m_clipboard; }
    const CanvasClipboard &clipboard() const { return m_clipboard; }

private:
    friend bool pasteCanvasObjects(ObjectSelection &selection, CADLayerEditor &editor, const QPointF &point);

    ProjectImage *m_layer = nullptr;
    bool m_rubberBandActive = false;
    QPointF m_start;
    QPointF m_current;
    QSet<QString> m_traceIds;
    QSet<QString> m_padIds;
    QSet<QString> m_viaIds;
    QSet<QString> m_areaIds;
    CanvasClipboard m_clipboard;
};

// The union of the boxes of the selected objects of the layer (layer pixels); empty without a layer or selection.
QRectF selectionBounds(const ObjectSelection &selection);

// Copies the selected objects, each kind in the layer's order, into the clipboard. Refused, the clipboard kept,
// without a layer or selection, or when a selected VIA is a through-VIA contact.
bool copySelection(ObjectSelection &selection);
// Copies, then deletes the selection as one undo step; a failed delete keeps the sets (the clipboard is filled).
bool cutSelection(ObjectSelection &selection, CADLayerEditor &editor);
// Deletes the selection as one undo step and empties it.
bool deleteSelectionObjects(ObjectSelection &selection, CADLayerEditor &editor);
// Inserts the clipboard with new ids, its centre on the point (layer pixels), as one undo step; the pasted objects
// become the selection. Pasted VIAs lose their link and board centre, pasted traces are finished; between layers
// of different scales the group keeps its size in millimetres. A refusal leaves the selection empty and says why
// in the editor's last error when there is a reason to give.
bool pasteCanvasObjects(ObjectSelection &selection, CADLayerEditor &editor, const QPointF &point);

// The kind the canvas reports for a deleted selection: a VIA when the selection holds one, so that the VIA links
// are brought up to date after the deletion; else the kind of the first non-empty set; none when empty.
std::optional<ObjectKind> deletedKindOf(const ObjectSelection &selection);
