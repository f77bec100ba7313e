#pragma once

#include "canvasobjectmarks.h"
#include "componentrecords.h"
#include "viewportraster.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTransform>
#include <QtGlobal>

#include <functional>

class QPainter;
struct ComponentScene;

// The placed components of the active layer (not the draft) rendered on the thread pool into a raster of the
// viewport plus a margin, when the layer holds too many footprint pads to draw them within a frame. The raster is
// drawn while neither the components, their marks nor the view changed beyond a pan by whole device pixels; until
// a new one arrives, the raster held for the layer is drawn carried along with the view (or nothing, without one),
// and a new view is rendered once the user stops zooming and panning. GUI thread only.
class ComponentRasterCache {
public:
    // The most footprint pads a layer may hold for its components to be painted directly.
    static constexpr qsizetype kForegroundPads = 300;

    // `ready` is called on the GUI thread when a raster has arrived (the caller then paints again). Without a
    // callback the cache draws nothing and the caller paints every component.
    void setBackgroundRendering(std::function<void()> ready) { m_held.setBackgroundRendering(std::move(ready)); }

    // Draws the scene's placed components and answers true, or answers false, having drawn nothing, when the
    // caller paints them itself: few footprint pads, or a raster over the budget. Pin numbers are written in the
    // painter's font. The painter's transform must be the identity.
    bool paint(QPainter &painter, const ComponentScene &scene, const QRect &viewport, bool interacting,
               qint64 pixelBudget);
    void reset();
    bool isRendering() const { return m_held.raster.isRendering(); }
    // The raster held for the view last drawn, and the taking of one rendered on the thread pool since (which the
    // paint does first too), so that the caller sees the raster this paint will draw.
    ViewportRaster &viewportRaster() { return m_held.raster; }
    void adoptRendered() { m_held.adoptRendered(); }

private:
    // What the raster shows, compared cheaply: the instance list is held, so a change of the project's list
    // detaches it and their data no longer match.
    struct Content {
        QString layerId;
        QList<ComponentLibrary::ComponentInstance> instances;
        int editIndex = -1;
        int selectedIndex = -1;
        double millimetersPerPixel = 0.0;
        QTransform toMillimeters;
        bool highlightActive = false;
        bool blinkVisible = true;
        QSet<QString> highlightedPads;
        bool markersEnabled = false;
        QSet<QString> connectedPads;
        QSet<QString> unconnectedPads;
        QFont font;
    };
    static bool sameContent(const Content &a, const Content &b);

    HeldRaster<Content> m_held;
};
