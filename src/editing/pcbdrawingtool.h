#pragma once

// The drawing tools of the CAD layer editor, numbered as the canvas and the main window exchange them.
enum PCBDrawingTool : int {
    PCBDrawingToolNone = 0,
    PCBDrawingToolTrace = 1,
    PCBDrawingToolRectPad = 2,
    PCBDrawingToolRoundedRectPad = 3,
    PCBDrawingToolOvalPad = 4,
    PCBDrawingToolRoundPad = 5,
    PCBDrawingToolVia = 6,
    PCBDrawingToolRectangularCopperArea = 7,
    PCBDrawingToolPolygonCopperArea = 8,
    PCBDrawingToolCopperBreakPolyline = 9,
    PCBDrawingToolCopperBreakSpline = 10,
    PCBDrawingToolCopperAreaVertexEdit = 11,
    PCBDrawingToolMoveObject = 12,
    PCBDrawingToolTraceVertexEdit = 13,
    PCBDrawingToolCopperVoidPolygon = 14,
};
