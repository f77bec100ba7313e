#pragma once

#include "cadlayereditor.h"
#include "canvasgridsettings.h"
#include "pcbdrawingtool.h"

#include <QWidget>

// The central editing widget. This build shows an empty drawing surface and answers the state queries of
// the main window (tool, selection, undo); layers, painting and input arrive with the canvas subsystem.
class CADCanvas : public QWidget {
    Q_OBJECT

public:
    explicit CADCanvas(QWidget *parent = nullptr);

    // Binds the project's layer and VIA link lists (not owned) and hands them to the layer editor.
    void setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks);

    CADLayerEditor &layerEditor() { return m_editor; }
    const CADLayerEditor &layerEditor() const { return m_editor; }

    CanvasGridSettings gridSettings() const { return m_gridSettings; }
    void setGridSettings(const CanvasGridSettings &settings);

    PCBDrawingTool drawingTool() const { return static_cast<PCBDrawingTool>(m_editor.tool()); }
    // 0 none, 1 trace, 2 pad, 3 VIA, 4 copper area.
    int selectedObjectKind() const { return 0; }
    int selectedObjectIndex() const { return -1; }
    bool canUndo() const { return m_editor.canUndo(); }
    bool canRedo() const { return m_editor.canRedo(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CADLayerEditor m_editor;
    CanvasGridSettings m_gridSettings;
};
