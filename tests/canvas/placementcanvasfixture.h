#pragma once

// A real canvas showing one calibrated CAD layer of a small project (layers, VIA links, placed components and
// dimensions in lists of its own), with scripted prompts, and helpers to send mouse events and read menus.

#include "builtinfootprints.h"
#include "cadcanvas.h"
#include "canvasfixture.h"
#include "measurement.h"
#include "scripteduserprompts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>

namespace testing {

struct PlacementCanvas {
    QList<ProjectImage> layers;
    QList<ViaLinking::Link> links;
    QList<ComponentLibrary::ComponentInstance> instances;
    QList<Measurement> measurements;
    ScriptedUserPrompts prompts;
    CADCanvas canvas;
    int layerModified = 0;
    QList<bool> footprintPlacementNotices;

    // A 400 x 300 px layer at 0.05 mm per pixel (20 x 15 mm) unless told otherwise.
    explicit PlacementCanvas(double millimetersPerPixel = 0.05, const QString &side = QStringLiteral("TOP"),
                             const QString &slot = QString()) {
        ProjectImage layer = CanvasFixture::cadLayer(QStringLiteral("cad_1"), 400, 300, millimetersPerPixel);
        layer.setGerberLayerSide(side);
        layer.setSlot(slot);
        layers.append(layer);
        canvas.resize(440, 340);
        canvas.setUserPrompts(&prompts);
        canvas.setDialogRunner([](QDialog &) { return int(QDialog::Rejected); });
        canvas.setProjectData(&layers, &links);
        canvas.setComponentInstances(&instances);
        canvas.setMeasurements(&measurements);
        canvas.setActiveLayer(&layers[0]);
        canvas.setShowingOriginal(false);
        canvas.loadLayerPixmap(layers[0].imageData());
        canvas.setLayerModifiedCallback([this](ProjectImage *, const EditRecord &record) {
            ++layerModified;
            footprintPlacementNotices.append(record.cause == EditCause::FootprintPlacement);
        });
    }

    ProjectImage &layer() { return layers[0]; }

    // Widget pixels of a point of the layer.
    QPointF widgetAt(const QPointF &layerPixel) const { return canvas.viewTransform().map(layerPixel); }
    QPointF widgetAtMillimeters(const QPointF &millimeters) const {
        return widgetAt(layers[0].mapMillimetersToPixel(millimeters));
    }

    void send(QEvent::Type type, const QPointF &widgetPoint, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, widgetPoint, canvas.mapToGlobal(widgetPoint), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
    }
    void press(const QPointF &at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, at, button, button);
    }
    void move(const QPointF &to, Qt::MouseButtons buttons = Qt::NoButton) {
        send(QEvent::MouseMove, to, Qt::NoButton, buttons);
    }
    void release(const QPointF &at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
};

inline ComponentLibrary::DefinitionSnapshot transistorSnapshot() {
    return ComponentLibrary::DefinitionSnapshot{ComponentLibrary::bc817Component(), ComponentLibrary::sot23Footprint()};
}

// The entries of a menu as a user reads them: "-" for a separator (runs of separators shown as one, none at the
// ends), " >" after a submenu, " [off]" after a disabled entry.
inline QStringList menuEntries(const QMenu *menu) {
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            if (!entries.isEmpty() && entries.last() != QLatin1String("-"))
                entries.append(QStringLiteral("-"));
            continue;
        }
        QString text = action->text();
        if (action->menu())
            text += QStringLiteral(" >");
        if (!action->isEnabled())
            text += QStringLiteral(" [off]");
        entries.append(text);
    }
    while (!entries.isEmpty() && entries.last() == QLatin1String("-"))
        entries.removeLast();
    return entries;
}

// The entry with the text, searched through the submenus too; null when there is none.
inline QAction *menuEntry(const QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction *found = menuEntry(action->menu(), text))
                return found;
        }
    }
    return nullptr;
}

} // namespace testing
