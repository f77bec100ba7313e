/*
 * Selects objects on a CAD layer with a rubber band and copies, cuts, deletes and pastes them.
 * Every hit test and the group bounds rest on one box per object in layer pixels. Copying stores
 * the objects by value with their bounds and the layer's scale; pasting maps fresh copies of them
 * onto the target point and hands them to the editor, which makes the actual change. The selection
 * itself holds only ids, so it has to be filled again after a paste and emptied after a deletion.
 */
#include "objectselection.h"

#include "cadlayereditor.h"
#include "objectidentity.h"
#include "objecttranslation.h"
#include "pointhelpers.h"
#include "projectimage.h"
#include "throughviamodel.h"

#include <algorithm>
#include <cmath>

namespace {

// The scale the editor counts with: 10 pixels per millimetre on an uncalibrated layer.
double editorScale(const ProjectImage &layer) {
    // A NaN fails the first test and an infinite scale the second, so callers can divide by the
    // result.
    const double scale = layer.millimetersPerPixel();
    return scale > 0.0 && std::isfinite(scale) ? scale : 0.1;
}

// Object boxes in layer pixels.

QRectF traceBox(const CADTrace &trace, double millimetersPerPixel) {
    // Half the trace width in pixels is added on each side: 0.3 mm at 0.1 mm per pixel grows the
    // box by 1.5 pixels. Without a scale the width cannot be converted, so one pixel stands in for
    // it.
    const double grow = millimetersPerPixel > 0.0 ? trace.width_mm / (millimetersPerPixel * 2.0) : 1.0;
    return traceBoundingRect(trace).adjusted(-grow, -grow, grow, grow);
}

// The integer rectangle alone can be a fraction of a pixel off; the placement offset holds that
// rest.
QRectF padBox(const CADPad &pad) {
    return QRectF(pad.rect).translated(finiteOffsetOrZero(pad.placement_offset_px));
}

QRectF viaBox(const CADVia &via) {
    const QPointF centre = ViaStack::viaCentre(via);
    return QRectF(centre.x() - via.radius_px, centre.y() - via.radius_px, 2.0 * via.radius_px, 2.0 * via.radius_px);
}

QRectF areaBox(const CopperArea &area) {
    return CopperArea::outlinePolygon(area).boundingRect().normalized();
}

// Closed intervals, so that a box of no width (a VIA of radius 0, a straight trace) can be taken too.
bool overlaps(const QRectF &box, const QRectF &band) {
    return box.left() <= band.right() && box.right() >= band.left() && box.top() <= band.bottom() &&
           box.bottom() >= band.top();
}

bool inside(const QRectF &box, const QRectF &band) {
    return box.left() >= band.left() && box.right() <= band.right() && box.top() >= band.top() &&
           box.bottom() <= band.bottom();
}

// Calls visit(box) for each selected object of the layer, kinds in the order traces, pads, VIAs, copper areas.
template <typename Visit> void forEachSelected(const ObjectSelection &selection, Visit visit) {
    // The layer is dereferenced unchecked, so callers test for null first. Walking the layer's
    // lists rather than the id sets gives the layer's order and passes over ids that no longer
    // exist.
    const ProjectImage &layer = *selection.layer();
    const double scale = layer.millimetersPerPixel();
    for (const CADTrace &trace : layer.traces()) {
        if (selection.traceIds().contains(trace.id))
            visit(trace, traceBox(trace, scale));
    }
    for (const CADPad &pad : layer.pads()) {
        if (selection.padIds().contains(pad.id))
            visit(pad, padBox(pad));
    }
    for (const CADVia &via : layer.vias()) {
        if (selection.viaIds().contains(via.id))
            visit(via, viaBox(via));
    }
    for (const CopperArea &area : layer.copperAreas()) {
        if (selection.areaIds().contains(area.id))
            visit(area, areaBox(area));
    }
}

// Carries a clipboard group onto the paste layer: its centre onto the paste point and, between layers of
// different scales, every length scaled so that the group keeps its size in millimetres.
class PasteMapping {
public:
    // The scale is source millimetres per pixel divided by target ones. A ratio within 1e-12 of 1
    // counts as equal, so the group is then only shifted and keeps its integer sizes.
    PasteMapping(const QPointF &centre, const QPointF &point, double scale)
        : m_centre(centre), m_point(point), m_scale(scale), m_scaled(std::abs(scale - 1.0) > 1e-12) {}

    void place(CADTrace &trace) const {
        trace.id = makeObjectId(QStringLiteral("trace"));
        trace.unfinished = false;
        if (!m_scaled) {
            translateTrace(trace, displacement());
            return;
        }
        // The polygon is fetched before the point lists are emptied, because it is worked out from
        // the trace being rewritten. Each integer point is then rounded from its own exact point,
        // which keeps the two lists the same length and in step.
        const QPointF offset = finiteOffsetOrZero(trace.placement_offset_px);
        const QPolygonF exact = tracePolygon(trace);
        trace.precise_points.clear();
        trace.points.clear();
        for (const QPointF &p : exact) {
            trace.precise_points.append(map(p));
            trace.points.append(roundPointClamped(trace.precise_points.last()));
        }
        // Controls and corner points are stored without the placement offset, so it is added
        // before mapping. Once it is part of the coordinates it must be reset, or it would count
        // twice.
        for (OutlineControl &control : trace.outline_controls)
            control.point = map(control.point + offset);
        for (QPoint &p : trace.corner_control_points)
            p = roundPointClamped(map(QPointF(p) + offset));
        trace.placement_offset_px = QPointF();
    }

    void place(CADPad &pad, double targetMillimetersPerPixel) const {
        pad.id = makeObjectId(QStringLiteral("pad"));
        if (!m_scaled) {
            translatePad(pad, displacement());
            return;
        }
        // The centre is taken from the box with its offset, before the rectangle is replaced. The
        // size in millimetres wins over the pixel size: 1 mm at 0.05 mm per pixel gives 20 pixels,
        // whatever rounding the source rectangle had.
        const QPointF centre = map(padBox(pad).center());
        QSize size = pad.rect.size();
        if (pad.width_mm > 0.0 && pad.height_mm > 0.0)
            size = QSize(pixelLength(pad.width_mm / targetMillimetersPerPixel),
                         pixelLength(pad.height_mm / targetMillimetersPerPixel));
        else
            size = QSize(pixelLength(size.width() * m_scale), pixelLength(size.height() * m_scale));
        pad.rect = centredPixelRect(roundPointClamped(centre), size);
        // The offset takes up what whole pixels cannot express. For a centre at x = 10.3 and a
        // width of 5 the rectangle starts at 8 and its middle is 10.5, so the offset becomes -0.2
        // and the box centre is 10.3 again.
        pad.placement_offset_px = centre - QRectF(pad.rect).center();
    }

    void place(CADVia &via) const {
        via.id = makeObjectId(QStringLiteral("via"));
        via.inter_layer_link_id.clear();
        // A board centre belongs to the place the VIA was copied from; a pasted VIA has none, like a drawn one.
        via.board_center_mm.reset();
        // Unlike the other kinds, a VIA needs no separate unscaled path: its centre is kept
        // exactly, and map() picks between shifting and scaling by itself.
        setViaCenter(via, map(ViaStack::viaCentre(via)));
        via.radius_px *= m_scale;
    }

    void place(CopperArea &area) const {
        area.id = makeObjectId(QStringLiteral("copper_area"));
        if (!m_scaled) {
            translateCopperArea(area, displacement());
            return;
        }
        // As with traces, the offset is folded into the points and then reset. Outline vertices
        // are rounded to whole pixels, while void points keep their fractions.
        const QPointF offset = finiteOffsetOrZero(area.placement_offset_px);
        for (QPoint &p : area.outline)
            p = roundPointClamped(map(QPointF(p) + offset));
        for (QPointF &p : area.void_points)
            p = map(p + offset);
        area.placement_offset_px = QPointF();
    }

private:
    QPointF displacement() const { return m_point - m_centre; }
    // With centre (10, 10), paste point (100, 50) and scale 2, the point (12, 11) goes to (104,
    // 52); unscaled it goes to (102, 51).
    QPointF map(const QPointF &p) const { return m_scaled ? m_point + (p - m_centre) * m_scale : p + displacement(); }
    static int pixelLength(double pixels) {
        // Clamping comes before the cast, because converting a double outside the int range is
        // undefined. The lower limit keeps a small pad at least one pixel wide.
        return int(std::clamp(std::round(pixels), 1.0, double(std::numeric_limits<int>::max())));
    }

    QPointF m_centre;
    QPointF m_point;
    double m_scale;
    bool m_scaled;
};

} // namespace

bool CanvasClipboard::hasObjects() const {
    return !traces.isEmpty() || !pads.isEmpty() || !vias.isEmpty() || !copperAreas.isEmpty();
}

void CanvasClipboard::clear() {
    traces.clear();
    pads.clear();
    vias.clear();
    copperAreas.clear();
    bounds = QRectF();
}

// The ids were picked from the previous layer, so they are dropped before the new one is taken.
void ObjectSelection::bindLayer(ProjectImage *layer) {
    m_rubberBandActive = false;
    m_start = QPointF();
    m_current = QPointF();
    clear();
    m_layer = layer;
}

// A refused start leaves the band state as it was, so with no band running, later drag and finish
// calls do nothing.
void ObjectSelection::beginRubberBand(const QPointF &layerPoint) {
    if (!m_layer || m_layer->layerKind().trimmed().toUpper() != QLatin1String("CAD"))
        return;
    m_rubberBandActive = true;
    m_start = layerPoint;
    m_current = layerPoint;
    clear();
}

void ObjectSelection::dragRubberBand(const QPointF &layerPoint) {
    if (m_rubberBandActive)
        m_current = layerPoint;
}

void ObjectSelection::finishRubberBand() {
    if (!m_rubberBandActive)
        return;
    m_rubberBandActive = false;
    selectInRubberBand();
}

// The sets were already emptied when the band began, so cancelling does not bring the earlier
// selection back.
void ObjectSelection::cancelRubberBand() {
    m_rubberBandActive = false;
    m_start = QPointF();
    m_current = QPointF();
}

void ObjectSelection::selectInRubberBand() {
    clear();
    if (!m_layer)
        return;
    const QRectF band = rubberBandRect();
    // The sets are empty by now, so a click without a drag ends here and simply deselects.
    if (band.width() < 1.0 || band.height() < 1.0)
        return;
    const bool crossing = isCrossingSelection();
    // Dragging from (50, 10) to (20, 40) is a crossing band over x 20 to 50: a box from x = 45 to
    // 60 within its height is taken. Dragged from left to right, the same band leaves that box
    // out, since its right edge lies outside.
    const auto takes = [&band, crossing](const QRectF &box) {
        return crossing ? overlaps(box, band) : inside(box, band);
    };
    const double scale = m_layer->millimetersPerPixel();
    for (const CADTrace &trace : m_layer->traces()) {
        if (takes(traceBox(trace, scale)))
            m_traceIds.insert(trace.id);
    }
    for (const CADPad &pad : m_layer->pads()) {
        if (takes(padBox(pad)))
            m_padIds.insert(pad.id);
    }
    for (const CADVia &via : m_layer->vias()) {
        if (takes(viaBox(via)))
            m_viaIds.insert(via.id);
    }
    for (const CopperArea &area : m_layer->copperAreas()) {
        if (takes(areaBox(area)))
            m_areaIds.insert(area.id);
    }
}

void ObjectSelection::clear() {
    m_traceIds.clear();
    m_padIds.clear();
    m_viaIds.clear();
    m_areaIds.clear();
}

// Counts ids, not objects, so an id whose object has left the layer still counts.
int ObjectSelection::count() const {
    return int(m_traceIds.size() + m_padIds.size() + m_viaIds.size() + m_areaIds.size());
}

QRectF selectionBounds(const ObjectSelection &selection) {
    QRectF bounds;
    if (!selection.layer() || !selection.hasSelection())
        return bounds;
    bool first = true;
    forEachSelected(selection, [&bounds, &first](const auto &, const QRectF &box) {
        bounds = first ? box : bounds.united(box);
        first = false;
    });
    return bounds;
}

bool copySelection(ObjectSelection &selection) {
    if (!selection.layer() || !selection.hasSelection())
        return false;
    // This check runs before the clipboard is cleared, so a refusal leaves the earlier group ready
    // to paste.
    const QList<CADVia> &vias = selection.layer()->vias();
    const bool throughContact = std::any_of(vias.cbegin(), vias.cend(), [&selection](const CADVia &via) {
        return selection.viaIds().contains(via.id) && via.status == QLatin1String(ViaStack::kThroughViaContactStatus);
    });
    if (throughContact)
        return false;
    CanvasClipboard &clipboard = selection.clipboard();
    clipboard.clear();
    forEachSelected(selection, [&clipboard](const auto &object, const QRectF &) {
        using T = std::decay_t<decltype(object)>;
        // The visitor is compiled once per object kind; the compile-time branches are needed
        // because appending, say, a trace to the pad list would not compile.
        if constexpr (std::is_same_v<T, CADTrace>)
            clipboard.traces.append(object);
        else if constexpr (std::is_same_v<T, CADPad>)
            clipboard.pads.append(object);
        else if constexpr (std::is_same_v<T, CADVia>)
            clipboard.vias.append(object);
        else
            clipboard.copperAreas.append(object);
    });
    // The bounds are fixed at copy time, because their centre is the anchor of a later paste, when
    // the source layer may have changed.
    clipboard.bounds = selectionBounds(selection);
    clipboard.millimetersPerPixel = editorScale(*selection.layer());
    return clipboard.hasObjects();
}

bool cutSelection(ObjectSelection &selection, CADLayerEditor &editor) {
    // The copy comes first, so nothing is deleted unless it is on the clipboard.
    if (!copySelection(selection) || !selection.hasSelection())
        return false;
    return deleteSelectionObjects(selection, editor);
}

// The sets are cleared only after the editor agrees, so a refused deletion can be tried again with
// the same selection.
bool deleteSelectionObjects(ObjectSelection &selection, CADLayerEditor &editor) {
    if (!selection.hasSelection() ||
        !editor.deleteSelection(selection.traceIds(), selection.padIds(), selection.viaIds(), selection.areaIds()))
        return false;
    selection.clear();
    return true;
}

bool pasteCanvasObjects(ObjectSelection &selection, CADLayerEditor &editor, const QPointF &point) {
    ProjectImage *layer = selection.layer();
    const CanvasClipboard &clipboard = selection.clipboard();
    // The group goes onto the layer the editor edits, which is the one the selection is bound to.
    if (!layer || !clipboard.hasObjects() || editor.activeLayer() != layer)
        return false;
    const double targetScale = editorScale(*layer);
    // Copying at 0.1 mm per pixel and pasting at 0.05 gives a factor of 2: twice the pixels for
    // the same millimetres.
    const PasteMapping mapping(clipboard.bounds.center(), point, clipboard.millimetersPerPixel / targetScale);
    // The mapping changes these lists and not the clipboard, so the same group can be pasted
    // repeatedly, with new ids each time.
    QList<CADTrace> traces = clipboard.traces;
    QList<CADPad> pads = clipboard.pads;
    QList<CADVia> vias = clipboard.vias;
    QList<CopperArea> areas = clipboard.copperAreas;
    selection.clear();
    for (CADTrace &trace : traces)
        mapping.place(trace);
    for (CADPad &pad : pads)
        mapping.place(pad, targetScale);
    for (CADVia &via : vias)
        mapping.place(via);
    for (CopperArea &area : areas)
        mapping.place(area);
    if (!editor.insertPastedObjects(traces, pads, vias, areas))
        return false;
    // The mapping has already given the local copies their final ids, so they can be selected
    // without searching the layer.
    for (const CADTrace &trace : std::as_const(traces))
        selection.m_traceIds.insert(trace.id);
    for (const CADPad &pad : std::as_const(pads))
        selection.m_padIds.insert(pad.id);
    for (const CADVia &via : std::as_const(vias))
        selection.m_viaIds.insert(via.id);
    for (const CopperArea &area : std::as_const(areas))
        selection.m_areaIds.insert(area.id);
    return true;
}

// Has to be asked before the deletion, since a successful one empties the sets.
std::optional<ObjectKind> deletedKindOf(const ObjectSelection &selection) {
    if (!selection.viaIds().isEmpty())
        return ObjectKind::Via;
    if (!selection.traceIds().isEmpty())
        return ObjectKind::Trace;
    if (!selection.padIds().isEmpty())
        return ObjectKind::Pad;
    if (!selection.areaIds().isEmpty())
        return ObjectKind::CopperArea;
    return std::nullopt;
}
