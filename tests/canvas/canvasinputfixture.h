#pragma once

// A real canvas showing one calibrated COPPER layer of 200 x 100 pixels (0.05 mm per pixel) in a 500 x 300 widget
// at zoom 2: layer pixel (x, y) lies at widget (50 + 2x, 50 + 2y). Mouse and key input go through QTest; the
// callbacks are counted, and every layer-modified call records the notification context it saw.

#include "cadcanvas.h"
#include "cadproject.h"
#include "canvasfixture.h"
#include "projectimage.h"
#include "scripteduserprompts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace testing {

// One report of the layer-modified callback: what the canvas said it was reporting, and the record it handed over.
struct LayerModifiedCall {
    EditCause causeDuring = EditCause::Edit; // reportCause() while the callback ran
    EditRecord record;
};

struct CanvasInputScene {
    CADProject project;
    QList<ComponentLibrary::ComponentInstance> instances;
    CADCanvas canvas;
    ScriptedUserPrompts prompts;
    QList<LayerModifiedCall> layerModified;
    int selectionChanges = 0;
    int stateChanges = 0;
    Qt::MouseButtons held;

    explicit CanvasInputScene(double millimetersPerPixel = 0.05, const QString &gerberType = QStringLiteral("COPPER")) {
        ProjectImage layer = CanvasFixture::cadLayer(QStringLiteral("cad_layer_1"), 200, 100, millimetersPerPixel);
        layer.setGerberLayerType(gerberType);
        project.layers() = {layer};
        canvas.resize(500, 300);
        canvas.setUserPrompts(&prompts);
        canvas.setProjectData(&project.layers(), &project.viaLinks());
        canvas.setMeasurements(&project.measurements());
        canvas.setComponentInstances(&instances);
        canvas.setActiveLayer(&project.layers()[0]);
        canvas.setShowingOriginal(false);
        canvas.loadLayerPixmap(project.layers()[0].imageData());
        canvas.setZoomAt(2.0, QPointF(100, 50));
        canvas.setLayerModifiedCallback([this](ProjectImage *, const EditRecord &record) {
            layerModified.append({canvas.reportCause(), record});
        });
        canvas.setSelectionChangedCallback(
            [this](ProjectImage *, const std::optional<ObjectRef> &) { ++selectionChanges; });
        canvas.setStateChangedCallback([this] { ++stateChanges; });
        resetCounts();
    }

    ProjectImage &layer() { return project.layers()[0]; }
    // Reports are counted, and records of what changed taken, from here on.
    void resetCounts() {
        canvas.layerEditor().restartEditRecord();
        layerModified.clear();
        selectionChanges = 0;
        stateChanges = 0;
        prompts.clearPrompts();
    }

    QPoint at(const QPointF &layerPoint) const { return canvas.viewTransform().map(layerPoint).toPoint(); }
    void press(const QPointF &layerPoint, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(&canvas, button, {}, at(layerPoint));
        held |= button;
    }
    // Sent directly with the buttons held: a widget that is not shown gets no move without a button from QTest.
    void moveWidget(const QPoint &widgetPoint) {
        QMouseEvent event(QEvent::MouseMove, QPointF(widgetPoint), QPointF(canvas.mapToGlobal(widgetPoint)),
                          Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    void move(const QPointF &layerPoint) { moveWidget(at(layerPoint)); }
    void release(const QPointF &layerPoint, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(&canvas, button, {}, at(layerPoint));
        held &= ~Qt::MouseButtons(button);
    }
    void click(const QPointF &layerPoint) {
        press(layerPoint);
        release(layerPoint);
    }
    void drag(const QPointF &from, const QPointF &to) {
        press(from);
        move((from + to) / 2.0);
        move(to);
        release(to);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&canvas, Qt::Key(key), modifiers);
    }
};

} // namespace testing
