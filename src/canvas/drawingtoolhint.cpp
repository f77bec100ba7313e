#include "drawingtoolhint.h"

#include "pcbdrawingtool.h"

QString drawingToolHint(int tool, bool drawing) {
    switch (tool) {
    case PCBDrawingToolTrace:
        return drawing ? QStringLiteral("Draw trace: a click adds a segment; a double click, Enter or a right click "
                                        "ends this trace; Esc ends the tool.")
                       : QStringLiteral("Draw trace: a click starts a new trace; Esc ends the tool.");
    case PCBDrawingToolRectPad:
    case PCBDrawingToolRoundedRectPad:
    case PCBDrawingToolOvalPad:
    case PCBDrawingToolRoundPad:
        return QStringLiteral(
            "Place SMD PAD: a click places a pad, a right click turns it by 90°; Esc ends the tool.");
    case PCBDrawingToolVia:
        return QStringLiteral("Place via: a click places one VIA; Esc ends the tool.");
    case PCBDrawingToolRectangularCopperArea:
        return QStringLiteral("Rectangular Copper Area: drag to span the area; Esc ends the tool.");
    case PCBDrawingToolPolygonCopperArea:
        return QStringLiteral("Polygon Copper Area: a click adds a corner; a click on the first corner, a double "
                              "click or Enter closes the area; Esc ends the tool.");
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
    default:
        return QString();
    }
}
