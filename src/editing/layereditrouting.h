#pragma once

// How the connectivity follows one reported edit of a CAD layer. The main window's layer-edit handler collects
// the facts of the report (what the canvas says it just committed, its tool and selection, and what the project
// holds) and acts on the answer; the decision itself is plain so that every combination can be checked.

struct LayerEditFacts {
    bool viaPlaced = false;
    bool areaCreated = false;
    bool moveCommitted = false;
    bool deleteCommitted = false;
    int deletedKind = 0; // TraceObjectType of the deleted object
    bool footprintPlaced = false;
    bool layerSwitch = false;
    int tool = 0; // PCBDrawingTool of the canvas
    bool pendingDrawing = false;
    int selectedKind = 0; // TraceObjectType of the selection
    bool selectedTraceFinished = false;
    bool selectedTraceConnected = false;
    bool viaAlignmentActive = false;
    bool planeOrVoidPresent = false;
};

enum class LayerEditRebuild {
    None,       // nothing is rebuilt for this report
    Background, // queued on the background worker behind the preview label
    Vias,       // at once, only the VIAs
    TraceLayer, // at once, only the edited layer's traces
    All,        // at once, the whole project
};

// Whether the VIA alignment and the project's VIA links are brought in step with the VIAs that are left: not
// after a move or a new copper area, a delete of anything but a VIA, while a trace is being drawn, or after a
// VIA placement outside an exact VIA alignment.
bool layerEditMaintainsViaLinks(const LayerEditFacts &facts);

// The rebuild this report asks for. Nothing during a layer switch, while a move is dragged, or while a trace is
// drawn that is neither finished nor connected; in the background after a delete, and after an interactive edit
// on a project holding a GND plane or a copper void; otherwise at once and as narrow as the edit allows.
LayerEditRebuild routeLayerEdit(const LayerEditFacts &facts);

// An edit the user makes interactively: a footprint placed, a VIA placed, a move, a pad or copper-area tool or
// the copper-area vertex edit, or a selected pad or copper area.
bool layerEditIsInteractive(const LayerEditFacts &facts);
