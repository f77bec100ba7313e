// The paint stages of what the user placed and selected on the active CAD layer: the placed components with the
// draft, the multi-selection overlay and the annotation labels of the selected objects.

#include "cadcanvas.h"

#include "canvaspaintframe.h"
#include "componentpainter.h"
#include "componentrastercache.h"
#include "perftrace.h"
#include "projectimage.h"
#include "selectionoverlaypainter.h"

#include <QFontMetricsF>
#include <QPainter>

// Collects the placement state into one scene and offers it to the raster cache first. If the
// cache paints it, only the draft and the net label are drawn live on top. If it returns false,
// the whole scene is built and painted directly. Both routes end with the net label, so it stays
// above the components.
void CADCanvas::paintComponents(QPainter &painter, const CanvasPaintFrame &frame) {
    PerfTrace trace("canvas.components.slow", 4.0);
    ComponentScene scene;
    scene.layer = frame.layer;
    scene.view = frame.view;
    scene.instances = m_placement.instances();
    scene.editIndex = m_placement.editIndex();
    scene.selectedIndex = m_placement.selectedIndex();
    scene.draft = m_placement.draft();
    scene.marks = objectMarks();
    scene.highlightedPin = m_highlightedPin;
    if (m_componentRasterCache.paint(painter, scene, frame.widgetRect, m_interactionTimer.isActive(),
                                     ViewportRaster::kMaximumPixels)) {
        // The placed components are on screen: the draft, then the net label of a highlighted pin, go over them.
        ComponentScene draft = scene;
        // With the instances cleared, the copy yields the draft alone, so components already drawn
        // from the cache are not painted a second time.
        draft.instances = nullptr;
        const ComponentSceneItems items = buildComponentSceneItems(draft);
        paintComponentItems(painter, items.items);
        // Building the full scene only to find the label anchor costs time, so it is done just for
        // a highlighted pin of this layer that has a net label.
        if (frame.layer && scene.highlightedPin.layerId == frame.layer->id() &&
            !scene.highlightedPin.netLabel.isEmpty()) {
            const ComponentSceneItems all = buildComponentSceneItems(scene);
            if (all.hasNetLabel)
                paintComponentNetLabel(painter, all.netLabelAnchor, all.netLabelText);
        }
        return;
    }
    const ComponentSceneItems items = buildComponentSceneItems(scene);
    if (items.items.isEmpty())
        return;
    paintComponentItems(painter, items.items);
    if (items.hasNetLabel)
        paintComponentNetLabel(painter, items.netLabelAnchor, items.netLabelText);
}

// Computes the widget area the draft covers by running the same item builder as painting, on a
// scene that holds nothing but the draft. The result is empty without a draft or an active layer.
QRegion CADCanvas::placementDraftRegion() const {
    const ComponentLibrary::ComponentInstance *draft = m_placement.draft();
    const ProjectImage *layer = activeLayer();
    if (!draft || !layer)
        return QRegion();
    ComponentScene scene;
    scene.layer = layer;
    scene.view = viewTransform();
    scene.draft = draft;
    const ComponentSceneItems items = buildComponentSceneItems(scene);
    if (items.items.isEmpty())
        return QRegion();
    // The scene has no instances, so the first item belongs to the draft.
    const ComponentRenderItem &item = items.items.first();
    QRectF bounds = item.body.boundingRect();
    for (const ComponentPadRenderItem &pad : item.pads)
        bounds = bounds.united(pad.polygon.boundingRect());
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(12);
    // The metrics measure text from a baseline starting at (0, 0). Shifting by the label origin
    // moves that box to where the text is drawn.
    const QRectF label = QFontMetricsF(font).boundingRect(item.label).translated(item.labelOrigin);
    // The outline's pen and antialiasing reach a little past the geometry.
    return QRegion(bounds.adjusted(-4.0, -4.0, 4.0, 4.0).toAlignedRect()) +
           QRegion(label.adjusted(-2.0, -2.0, 2.0, 2.0).toAlignedRect());
}

void CADCanvas::paintObjectSelection(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer)
        return;
    paintSelectionOverlay(painter, buildSelectionOverlay(*frame.layer, m_objectSelection, frame.view, m_zoom));
}

void CADCanvas::paintSelectionLabels(QPainter &painter, const CanvasPaintFrame &frame) {
    // Labels are wanted for a single selected object or a multi-selection; with neither, building
    // them is skipped.
    if (!frame.layer || (selectedObjectIndex() < 0 && !m_objectSelection.hasSelection()))
        return;
    const QList<ObjectLabel> labels =
        buildObjectLabels(*frame.layer, m_objectSelection, selectedObjectKind(), selectedObjectIndex(), frame.view);
    if (labels.isEmpty())
        return;
    painter.save();
    QFont font = this->font();
    font.setPixelSize(12);
    painter.setFont(font);
    for (const ObjectLabel &label : labels)
        paintObjectLabel(painter, label, frame.widgetRect);
    painter.restore();
}
