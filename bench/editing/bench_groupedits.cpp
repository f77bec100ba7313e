// Group edits of the canvas on large layers: a rubber band over a layer of 20,000 traces, 5,000 VIAs and 2,000
// pads, copying, deleting and pasting that group, each an undo step; and deleting a selection of about 1,200 through
// VIAs on four synchronized copper layers as one step.

#include "cadlayereditor.h"
#include "generatedboard.h"
#include "objectselection.h"
#include "throughviafixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs the work once, without repeats or a median: the steps timed here change the board or the
// selection, so a second run would start from another state.
double milliseconds(const std::function<void()> &work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

ProjectImage largeLayer() {
    fixtures::BoardRecipe recipe;
    recipe.layers = 1;
    recipe.vias = 5000;
    recipe.pads = 2000;
    recipe.traceSegments = 62000;
    recipe.sizePx = 8000.0;
    ProjectImage layer = fixtures::generateBoard(recipe).layers().first();
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setLayerKind(QStringLiteral("CAD"));
    QList<CADTrace> traces = layer.traces();
    // The minimum matters because resize would fill a shorter list up with empty traces.
    traces.resize(std::min<qsizetype>(traces.size(), 20000));
    layer.setTraces(traces);
    return layer;
}

// The band spans 2,000,000 on each axis around the origin, far beyond the 8,000 of the generated
// layer, so its size need not be known. It works on the layer the selection was bound to
// beforehand.
void selectAll(ObjectSelection &selection) {
    selection.beginRubberBand(QPointF(-1e6, -1e6));
    selection.dragRubberBand(QPointF(1e6, 1e6));
    selection.finishRubberBand();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    {
        CADProject project;
        project.layers().append(largeLayer());
        // The layer is appended before its address goes to the editor and the selection; a later
        // append to the list could move it and leave both with a dangling pointer.
        ProjectImage &layer = project.layers()[0];
        CADLayerEditor editor;
        editor.setProjectData(&project.layers(), &project.viaLinks());
        editor.setPatterns(&project.patterns());
        editor.setActiveLayer(&layer);
        ObjectSelection selection;
        selection.bindLayer(&layer);
        std::printf("layer: %lld traces, %lld VIAs, %lld pads\n", (long long)layer.traces().size(),
                    (long long)layer.vias().size(), (long long)layer.pads().size());
        // Timed in a statement of its own because the arguments of printf have no fixed order of
        // evaluation, and the count must be read after the band. The paste below does the same.
        // The steps build on each other: copy and delete need this selection, undo reverts the
        // delete, and paste needs the copy.
        const double band = milliseconds([&] { selectAll(selection); });
        std::printf("rubber band over everything: %.1f ms (%d objects)\n", band, selection.count());
        std::printf("copy:   %.1f ms\n", milliseconds([&] { copySelection(selection); }));
        std::printf("delete: %.1f ms\n", milliseconds([&] { deleteSelectionObjects(selection, editor); }));
        std::printf("undo:   %.1f ms\n", milliseconds([&] { editor.undo(); }));
        const double paste = milliseconds([&] { pasteCanvasObjects(selection, editor, QPointF(4000, 4000)); });
        std::printf("paste:  %.1f ms (%d objects)\n", paste, selection.count());
    }
    {
        CADProject project;
        project.layers() = fixtures::ThroughViaBoard().layers;
        for (ProjectImage &layer : project.layers()) {
            // Enlarged to hold the grid of VIAs below, whose last click falls at 300 + 25 * 49 =
            // 1525 across and 300 + 25 * 39 = 1275 down.
            layer.setImageWidth(4000);
            layer.setImageHeight(4000);
        }
        CADLayerEditor editor;
        editor.setProjectData(&project.layers(), &project.viaLinks());
        editor.setPatterns(&project.patterns());
        editor.setThroughViaPlacement(true);
        editor.setActiveLayer(project.findLayer(QStringLiteral("top")));
        editor.setTool(PCBDrawingToolVia);
        editor.setViaCopperDiameter(0.6);
        editor.setViaDrillDiameter(0.3);
        const double placing = milliseconds([&] {
            // 40 rows of 50 make 2,000 clicks. Their results are not looked at; the numbers
            // printed afterwards come from the link list and the selection.
            for (int row = 0; row < 40; ++row) {
                for (int column = 0; column < 50; ++column)
                    editor.placeVia(QPointF(300 + 25.0 * column, 300 + 25.0 * row), 0.0);
            }
        });
        ObjectSelection selection;
        selection.bindLayer(editor.activeLayer());
        selectAll(selection);
        std::printf("\n%lld through VIAs placed in %.0f ms; %d selected on TOP\n", (long long)project.viaLinks().size(),
                    placing, selection.count());
        // Kept outside the lambda because milliseconds passes no result on. The number of links
        // left shows whether the deletion reached the links as well as the VIAs on the selected
        // layer.
        bool deleted = false;
        const double deleting = milliseconds([&] { deleted = deleteSelectionObjects(selection, editor); });
        std::printf("deleted as one step: %s in %.1f ms (%lld links left)\n", deleted ? "yes" : "no", deleting,
                    (long long)project.viaLinks().size());
        bool undone = false;
        const double undoing = milliseconds([&] { undone = editor.undo(); });
        std::printf("undo: %s in %.1f ms (%lld links) %s\n", undone ? "yes" : "no", undoing,
                    (long long)project.viaLinks().size(), qPrintable(editor.lastError()));
    }
    return 0;
}
