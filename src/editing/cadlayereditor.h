#pragma once

#include "cadproject.h"
#include "pcbdrawingtool.h"

// Editing controller of the active CAD layer behind the canvas. This build holds only the state the main
// window reads: the project lists it is bound to, the current tool and the undo availability. Drawing and
// undo arrive with the editing subsystem.
class CADLayerEditor {
public:
    // Binds the project's layer and VIA link lists (not owned).
    void setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks);
    QList<ProjectImage> *projectLayers() const { return m_projectLayers; }
    QList<ViaLinking::Link> *projectViaLinks() const { return m_projectViaLinks; }

    // When on, a VIA click on a synchronized copper layer places a through VIA.
    void setThroughViaPlacement(bool enabled) { m_throughViaPlacement = enabled; }
    bool throughViaPlacement() const { return m_throughViaPlacement; }

    int tool() const { return m_tool; }
    bool canUndo() const { return false; }
    bool canRedo() const { return false; }

private:
    QList<ProjectImage> *m_projectLayers = nullptr;
    QList<ViaLinking::Link> *m_projectViaLinks = nullptr;
    bool m_throughViaPlacement = false;
    int m_tool = PCBDrawingToolNone;
};
