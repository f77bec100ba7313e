/*
 * Maps the facts of one reported layer edit to a rebuild scope and to a yes or no on maintaining
 * the VIA links. The functions only read the facts and keep no state, so a caller may ask them in
 * whichever order it likes.
 */
#include "layereditrouting.h"

#include "pcbdrawingtool.h"
#include "traceobjecttype.h"

namespace {

bool drawingTrace(const LayerEditFacts &facts) {
    return facts.tool == PCBDrawingToolTrace && facts.pendingDrawing;
}

// Tools 1 to 5, 7, 8 and 11: trace, the four pad shapes, the two copper-area tools and the area vertex edit.
bool interactiveTool(int tool) {
    // For tool 6 the mask shifts to 0x26, whose low bit is 0, so it is not interactive. The range
    // test must come first, because shifting by a negative or too large count is undefined.
    return tool >= 0 && tool <= 11 && ((0x9BE >> tool) & 1) != 0;
}

} // namespace

bool layerEditMaintainsViaLinks(const LayerEditFacts &facts) {
    return !facts.moveCommitted && !facts.areaCreated &&
           (!facts.deleteCommitted || facts.deletedKind == TraceObjectVia) && !drawingTrace(facts) &&
           (!facts.viaPlaced || facts.viaAlignmentActive);
}

bool layerEditIsInteractive(const LayerEditFacts &facts) {
    return facts.footprintPlaced || facts.viaPlaced || facts.moveCommitted || interactiveTool(facts.tool) ||
           facts.selectedKind == TraceObjectPad || facts.selectedKind == TraceObjectCopperArea;
}

LayerEditRebuild routeLayerEdit(const LayerEditFacts &facts) {
    const bool traceDrawing = drawingTrace(facts);
    const bool moveDragging = facts.tool == PCBDrawingToolMoveObject && facts.pendingDrawing;
    if (facts.layerSwitch || moveDragging ||
        (traceDrawing && !facts.selectedTraceFinished && !facts.selectedTraceConnected))
        return LayerEditRebuild::None;
    // The order of the tests is their precedence: a delete goes to the background even when the
    // same report also says that a VIA was placed.
    if (facts.deleteCommitted || (facts.planeOrVoidPresent && layerEditIsInteractive(facts)))
        return LayerEditRebuild::Background;
    if (facts.viaPlaced || (facts.moveCommitted && facts.selectedKind == TraceObjectVia))
        return LayerEditRebuild::Vias;
    if (traceDrawing && facts.selectedTraceFinished)
        return LayerEditRebuild::TraceLayer;
    return LayerEditRebuild::All;
}
