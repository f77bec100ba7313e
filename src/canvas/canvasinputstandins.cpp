// Tool starts of the canvas input that the context menus call, in their least form until the canvas input lands:
// the move, trace-vertex and area-vertex tools on what is selected.

#include "cadcanvas.h"

#include "projectimage.h"

void CADCanvas::startMoveSelection() {
    if (m_placement.selectedIndex() >= 0) {
        startPlacedComponentMove();
        return;
    }
    if (!boundEditor().isEditableLayerActive() || m_selectedObjectKind == 0 || m_selectedObjectIndex < 0)
        return;
    boundEditor().cancelPendingOperations();
    applyToolCursor(PCBDrawingToolMoveObject);
}

void CADCanvas::editSelectedTraceNodes() {
    if (!boundEditor().isEditableLayerActive())
        return;
    const ObjectKind kind = m_selectedObjectKind;
    const int index = m_selectedObjectIndex;
    applyToolCursor(PCBDrawingToolTraceVertexEdit);
    if (kind == 1 && activeLayer() && index >= 0 && index < activeLayer()->traces().size()) {
        m_selectedObjectKind = 1;
        m_selectedObjectIndex = index;
        m_selectedTraceIndex = index;
        notifySelectionChanged();
    }
}

void CADCanvas::editSelectedCopperAreaCorners() {
    const ProjectImage *layer = activeLayer();
    if (!boundEditor().isEditableLayerActive() || !layer || layer->copperAreas().isEmpty())
        return;
    applyToolCursor(PCBDrawingToolCopperAreaVertexEdit);
}
