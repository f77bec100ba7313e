/*
 * Shows an object picked on the board view in the CAD canvas: its layer becomes active, the tab
 * and the tree entry follow, then the object is selected and the view centred on it. The object is
 * known by layer id, kind and object id, so objectIndex and objectPoint search the lists for it
 * anew. Both run after the layer switch, on the record looked up again.
 */
#include "showcadobject.h"

#include "activelayerswitch.h"
#include "boardselection.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "layerobjectref.h"
#include "mainwindowcontext.h"
#include "projecttree.h"

#include <QPolygonF>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The kind must match as well as the id: a layer of another kind with this id counts as not found.
const ProjectImage *findCadLayer(const CADProject &project, const QString &id) {
    for (const ProjectImage &layer : project.layers()) {
        if (layer.id() == id && layer.layerKind() == QLatin1String("CAD"))
            return &layer;
    }
    return nullptr;
}

// Where the object lies on its layer, in layer pixels; (0, 0) when it is not found.
QPointF objectPoint(const CADProject &project, const ProjectImage &layer, const PcbBoardView::Selection &selection) {
    const QString &id = selection.objectId;
    switch (selection.kind) {
    case ObjectKind::Trace:
        for (const CADTrace &trace : layer.traces()) {
            if (trace.id != id)
                continue;
            // A trace is located by the first point of its polygon, not by its middle. first()
            // needs a non-empty polygon, hence the test.
            const QPolygonF points = tracePolygon(trace);
            return points.isEmpty() ? QPointF() : points.first();
        }
        break;
    case ObjectKind::Pad:
        for (const CADPad &pad : layer.pads()) {
            // As a QRectF the centre keeps its half pixel: a rectangle 5 wide from x = 10 has its
            // centre at 12.5, to which the placement offset is added.
            if (pad.id == id)
                return QRectF(pad.rect).center() + finiteOffsetOrZero(pad.placement_offset_px);
        }
        break;
    case ObjectKind::Via:
        // The precise centre is preferred; the plain one serves vias that have none.
        for (const CADVia &via : layer.vias()) {
            if (via.id == id)
                return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        }
        break;
    case ObjectKind::CopperArea:
        for (const CopperArea &area : layer.copperAreas()) {
            if (area.id == id) {
                // A void is outlined by its own points, other areas by outlinePolygon. The centre
                // is that of the bounding box, so for an L-shaped area it may lie outside the
                // copper.
                const QPolygonF outline =
                    area.copper_void ? QPolygonF(area.void_points) : CopperArea::outlinePolygon(area);
                return outline.boundingRect().center();
            }
        }
        break;
    case ObjectKind::ComponentInstance:
        for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
            if (instance.id == id) {
                // Component positions are in millimetres from the control point, or from the
                // layer's origin without one. At 0.05 mm per pixel, 5 mm is 100 pixels; with the
                // control point at x = 40 the result is 140. A scale that is not positive must not
                // be divided by.
                const double mm = layer.millimetersPerPixel();
                const QPointF control = layer.hasControlPoint() ? QPointF(layer.controlPoint()) : QPointF();
                return mm > 0.0 ? instance.position_mm / mm + control : QPointF();
            }
        }
        break;
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        break;
    }
    return QPointF();
}

// The object's index in its layer list; -1 when it is not there.
int objectIndex(const ProjectImage &layer, const PcbBoardView::Selection &selection) {
    // Generic because the lists hold different record types; all it needs of them is an id member.
    auto find = [&selection](const auto &list) -> int {
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).id == selection.objectId)
                return i;
        }
        return -1;
    };
    switch (selection.kind) {
    case ObjectKind::Trace:
        return find(layer.traces());
    case ObjectKind::Pad:
        return find(layer.pads());
    case ObjectKind::Via:
        return find(layer.vias());
    case ObjectKind::CopperArea:
        return find(layer.copperAreas());
    // Component instances belong to the project, not to a layer's list, so they have no index
    // here; showCadObject selects them by id instead.
    case ObjectKind::ComponentInstance:
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return -1;
    }
    return -1;
}

} // namespace

void showCadObject(MainWindowContext &context, const PcbBoardView::Selection &selection) {
    // Checked before the switch, so that a selection whose layer is gone leaves the active layer
    // as it is.
    if (!context.project || !findCadLayer(*context.project, selection.layerId))
        return;
    if (!switchActiveLayerById(context, selection.layerId, true))
        return;
    if (context.mainTabs && context.cadWorkspace)
        context.mainTabs->setCurrentWidget(context.cadWorkspace);
    // The Project Explorer shows which layer is open now.
    if (context.projectTree) {
        if (QTreeWidgetItem *item = ProjectTree::findItemById(context.projectTree, selection.layerId))
            context.projectTree->setCurrentItem(item);
    }
    // The switch may have moved the records: look the layer up again.
    const ProjectImage *layer = findCadLayer(*context.project, selection.layerId);
    CADCanvas *canvas = context.canvas;
    if (!layer || !canvas)
        return;
    const bool component = selection.is(ObjectKind::ComponentInstance);
    // Written as a negation so that NaN is refused too. The layer and the tab have been switched
    // by now; only selecting and centring are skipped.
    if (component && !(layer->millimetersPerPixel() > 0.0))
        return;
    const int index = objectIndex(*layer, selection);
    if (component)
        canvas->selectComponentInstance(selection.objectId);
    else if (index >= 0)
        canvas->setSelectedObject(layerObjectRef(*layer, selection.kind, index), index);
    // The current zoom is passed back in, so only the position of the view is meant to change.
    canvas->setZoomAt(canvas->zoom(), objectPoint(*context.project, *layer, selection));
}
