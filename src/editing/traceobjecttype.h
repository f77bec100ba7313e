#pragma once

// The kind of a selected CAD object, numbered as the canvas, the main window and the layer editor exchange it.
enum TraceObjectType : int {
    TraceObjectNone = 0,
    TraceObjectTrace = 1,
    TraceObjectPad = 2,
    TraceObjectVia = 3,
    TraceObjectCopperArea = 4,
};
