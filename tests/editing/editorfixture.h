/*
 * Builds a project holding two alike 1000 by 1000 px layers and hands the editor pointers into it,
 * so a test can edit through the editor and inspect the result directly in the project.
 */
#pragma once

// A project with CAD layers and a layer editor wired to it as the main window wires it.

#include "cadlayereditor.h"
#include "cadproject.h"

#include <QString>

namespace fixtures {

inline ProjectImage editorLayer(const QString &id, const QString &type = QStringLiteral("COPPER"),
                                double millimetersPerPixel = 0.1) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(QStringLiteral("CAD ") + id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(type);
    layer.setImageWidth(1000);
    layer.setImageHeight(1000);
    // A scale of zero or less skips both calibration setters. The default of 0.1 pairs 100 px with
    // 10 mm.
    if (millimetersPerPixel > 0.0) {
        layer.setCalibrationPixels(100.0);
        layer.setCalibrationMillimeters(100.0 * millimetersPerPixel);
    }
    return layer;
}

struct EditorFixture {
    // Declared before the editor, so it is destroyed after the object that was given pointers into
    // it.
    CADProject project;
    CADLayerEditor editor;

    explicit EditorFixture(const QString &type = QStringLiteral("COPPER"), double millimetersPerPixel = 0.1) {
        // Both layers go in before any layer's address is taken, because appending can move the
        // list's elements.
        project.layers().append(editorLayer(QStringLiteral("cad_a"), type, millimetersPerPixel));
        project.layers().append(editorLayer(QStringLiteral("cad_b"), type, millimetersPerPixel));
        editor.setProjectData(&project.layers(), &project.viaLinks());
        editor.setPatterns(&project.patterns());
        editor.setComponentInstances(&project.componentInstances());
        editor.setThroughViaPlacement(true);
        editor.setActiveLayer(&project.layers()[0]);
    }

    ProjectImage &layer() { return project.layers()[0]; }
    ProjectImage &otherLayer() { return project.layers()[1]; }

    // Places a VIA at the point with the VIA tool.
    bool placeVia(const QPointF &point) {
        editor.setTool(PCBDrawingToolVia);
        return editor.placeVia(point, 0.0);
    }
};

} // namespace fixtures
