#pragma once

// The through-VIA group of the vias tests as an open project with its layer editor on TOP and the VIA tool, and
// what a refused operation must leave as it was.

#include "cadlayereditor.h"
#include "projectfile.h"
#include "throughviafixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace fixtures {

inline const QPointF kMaster(400.0, 300.0);

// Every VIA list, the links and the patterns: what a refused transaction must leave as it was.
struct ProjectState {
    QList<QList<CADVia>> vias;
    QList<ViaLinking::Link> links;
    QList<PatternTools::Pattern> patterns;
    bool operator==(const ProjectState &) const = default;
};

// The through-VIA group of the vias tests as an open project with its editor on TOP and the VIA tool.
struct ViaEditorFixture {
    CADProject project;
    CADLayerEditor editor;

    ViaEditorFixture() {
        project.setName(QStringLiteral("Through VIAs"));
        project.layers() = fixtures::ThroughViaBoard().layers;
        editor.setProjectData(&project.layers(), &project.viaLinks());
        editor.setPatterns(&project.patterns());
        editor.setComponentInstances(&project.componentInstances());
        editor.setThroughViaPlacement(true);
        activate(QStringLiteral("top"));
        editor.setViaCopperDiameter(0.6);
        editor.setViaDrillDiameter(0.3);
    }

    ProjectImage &layer(const QString &id) { return *project.findLayer(id); }
    QPointF onLayer(const QString &id, const QPointF &master) {
        return layer(id).synchronizationTransform().inverted().map(master);
    }
    void activate(const QString &id) {
        editor.setActiveLayer(project.findLayer(id));
        editor.setTool(PCBDrawingToolVia);
    }
    bool click(const QString &id, const QPointF &master, double tolerance = 2.0) {
        if (editor.activeLayer()->id() != id)
            activate(id);
        return editor.placeVia(onLayer(id, master), tolerance);
    }
    // A through VIA placed on TOP; the editor stays on the layer it was on.
    ViaLinking::Link throughVia(const QPointF &master = kMaster) {
        const QString was = editor.activeLayer()->id();
        [&] { QVERIFY2(click(QStringLiteral("top"), master), qPrintable(editor.lastError())); }();
        activate(was);
        return project.viaLinks().last();
    }
    // What the project holds right before the operation under test.
    ProjectState mark;
    qsizetype markSteps = -1;
    void snap() {
        mark = state();
        markSteps = editor.undoStepCount();
    }
    ProjectState state() const {
        ProjectState s;
        for (const ProjectImage &layer : project.layers())
            s.vias.append(layer.vias());
        s.links = project.viaLinks();
        s.patterns = project.patterns();
        return s;
    }
    int indexOf(const QString &layerId, const QString &viaId) {
        const QList<CADVia> &vias = layer(layerId).vias();
        for (int i = 0; i < vias.size(); ++i) {
            if (vias.at(i).id == viaId)
                return i;
        }
        return -1;
    }
    // Writes the project and reads it back; the reader's validation refuses any reference to a missing VIA.
    QString roundTrip() const {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("board.vlm"));
        QString error;
        CADProject read;
        if (!writeProjectFile(path, project, &error) || !readProjectFile(path, &read, &error))
            return error.isEmpty() ? QStringLiteral("failed") : error;
        return QString();
    }
};

inline CADVia plainVia(const QString &id, const QString &link, const QPointF &centre, double drill = 0.3) {
    CADVia via;
    via.id = id;
    via.inter_layer_link_id = link;
    via.precise_image_center = centre;
    via.center = centre.toPoint();
    via.drill_diameter_mm = drill;
    via.radius_px = 6.0;
    return via;
}

inline PatternTools::Pattern arrayPattern(const QString &layerId, const QString &sourceId, const QList<CADVia> &vias) {
    PatternTools::Pattern pattern;
    pattern.id = QStringLiteral("pattern_1");
    pattern.type = PatternTools::PatternType::Linear;
    pattern.source_type = PatternTools::PatternSourceType::Via;
    pattern.source_layer_id = layerId;
    pattern.source_object_id = sourceId;
    pattern.element_count = int(vias.size()) + 1;
    pattern.target_layer_ids = {layerId};
    for (const CADVia &via : vias)
        pattern.generated_objects.append({layerId, via.id});
    return pattern;
}

} // namespace fixtures
