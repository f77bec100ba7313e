/*
 * Chooses the one hint that fits what the canvas is doing at the moment. The canvas-wide function
 * tests the modes in a fixed order and returns at the first that is on, so that order is the
 * priority when several flags are set. Only when no such mode is on does it ask the per-tool
 * function, whose empty string then also serves as the answer for an idle canvas. Both only read
 * state.
 */
#include "drawingtoolhint.h"

#include "cadcanvas.h"

#include "pcbdrawingtool.h"

QString drawingToolHint(int tool, bool drawing) {
    switch (tool) {
    case PCBDrawingToolTrace:
        // The trace tool is the only one whose text depends on the draft flag, since a click
        // either starts a trace or extends the current one. The other tools ignore the flag.
        return drawing ? QStringLiteral("Draw trace: a click adds a segment; a double click, Enter or a right click "
                                        "ends this trace; Esc ends the tool.")
                       : QStringLiteral("Draw trace: a click starts a new trace; Esc ends the tool.");
    // The four pad shapes are placed with the same gestures and share one text.
    case PCBDrawingToolRectPad:
    case PCBDrawingToolRoundedRectPad:
    case PCBDrawingToolOvalPad:
    case PCBDrawingToolRoundPad:
        return QStringLiteral("Place SMD PAD: a click places a pad, a right click turns it by 90°; Esc ends the tool.");
    case PCBDrawingToolVia:
        return QStringLiteral("Place via: a click places one VIA; Esc ends the tool.");
    case PCBDrawingToolRectangularCopperArea:
        return QStringLiteral("Rectangular Copper Area: drag to span the area; Esc ends the tool.");
    case PCBDrawingToolPolygonCopperArea:
        return QStringLiteral("Polygon Copper Area: a click adds a corner; a click on the first corner, a double "
                              "click or Enter closes the area; Esc ends the tool.");
    // Polyline and spline breaks take their points in the same way, so one text serves both.
    case PCBDrawingToolCopperBreakPolyline:
    case PCBDrawingToolCopperBreakSpline:
        return QStringLiteral(
            "Copper fill break: a click adds a point; a double click or Enter applies the break; Esc ends the tool.");
    case PCBDrawingToolCopperAreaVertexEdit:
        return QStringLiteral("Copper Area corners: drag a corner to move it; Esc ends the tool.");
    case PCBDrawingToolMoveObject:
        return QStringLiteral("Move: drag the selected object; Esc ends the tool.");
    case PCBDrawingToolTraceVertexEdit:
        return QStringLiteral("Trace nodes: drag a node to move it; Esc ends the tool.");
    case PCBDrawingToolCopperVoidPolygon:
        return QStringLiteral(
            "Copper void: a click adds a corner; a double click or Enter applies the void; Esc ends the tool.");
    // Any value without a case, a newly added tool included, gives an empty hint until it gets a
    // case of its own.
    default:
        return QString();
    }
}

QString canvasToolHint(const CADCanvas &canvas) {
    // Placement comes first and hides every other hint while it is active. It has two phases: the
    // part follows the cursor until a click holds it, and after that it is moved by dragging.
    if (canvas.placement().isActive())
        return canvas.placement().isFollowingCursor()
                   ? QStringLiteral("Place component: the part follows the cursor; a click holds it, Space turns it, "
                                    "\"Accept\" on the bar stores it; Esc cancels.")
                   : QStringLiteral("Place component: drag the part to move it, Space turns it, \"Accept\" on the "
                                    "bar stores it; Esc cancels.");
    if (canvas.dimensionTool().active)
        return QStringLiteral("Dimension: click the start point, then the end point; Esc ends the tool.");
    const CADCanvas::InputToolState &input = canvas.inputToolState();
    // The direction flags count only while the calibration line is armed. Horizontal is tested
    // before vertical, and with neither set the text names no direction.
    if (input.calibrationLineArmed) {
        if (input.calibrationHorizontal)
            return QStringLiteral("Horizontal calibration: drag a line along a feature of known length, then type "
                                  "its length; Esc ends the tool.");
        if (input.calibrationVertical)
            return QStringLiteral("Vertical calibration: drag a line along a feature of known length, then type its "
                                  "length; Esc ends the tool.");
        return QStringLiteral(
            "Calibration: drag a line over a feature of known length, then type its length; Esc ends the tool.");
    }
    // The start corner is tested before the end corner, so it wins should both be armed.
    if (input.cropStartArmed)
        return QStringLiteral("START CORNER: click the top-left corner of the crop; Esc ends the tool.");
    if (input.cropEndArmed)
        return QStringLiteral("END CORNER: click the bottom-right corner of the crop; Esc ends the tool.");
    // Names the point the next click will set, hence the 1 added to those already picked: with one
    // of three done it reads "click point 2 of 3". Chaining the two arg() calls works here because
    // the first inserts a plain number, which cannot contain a marker for the second.
    if (input.pointPickArmed)
        return QStringLiteral("Pick points: click point %1 of %2; Esc ends the tool.")
            .arg(input.pickedPoints.size() + 1)
            .arg(input.pointPickWanted);
    if (input.controlPointPickArmed)
        return QStringLiteral("Control point: click the point that becomes the layer's origin; Esc ends the tool.");
    if (input.alignmentPointPickArmed)
        return QStringLiteral("Alignment reference point: click the point; Esc ends the tool.");
    if (input.guidePickArmed)
        return QStringLiteral("Synchronization guide: click where the guide goes; Esc ends the tool.");
    if (input.manualFrameArmed)
        return QStringLiteral("Manual component frame: drag a frame around one component; Esc ends the tool.");
    if (input.aiFrameArmed)
        return QStringLiteral("AI component frame: drag a frame around one component; Esc ends the tool.");
    // Reached only when none of the modes above is on. The pending state passed along selects
    // between the two trace texts.
    return drawingToolHint(canvas.drawingTool(), canvas.hasPendingDrawing());
}
