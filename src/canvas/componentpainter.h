#pragma once

#include "canvasobjectmarks.h"
#include "componentrecords.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QTransform>

#include <array>

class ProjectImage;
class QPainter;

// One footprint pad of a placed component, in widget coordinates.
struct ComponentPadRenderItem {
    QPolygonF polygon;
    QColor fill;
    QColor outline;
    double outlineWidth = 1.3;
    QString pinNumber;
    bool isPinOne = false;
    QPointF pinOneCenter;
};

// One placed component or the draft, in widget coordinates.
struct ComponentRenderItem {
    QPolygonF body;
    QColor outline;
    QColor fill;
    double outlineWidth = 1.5;
    Qt::PenStyle outlineStyle = Qt::SolidLine;
    bool filled = false;
    QList<ComponentPadRenderItem> pads;
    QString label;
    QColor labelColor;
    QPointF labelOrigin;
};

// What the components of the active layer are drawn from.
struct ComponentScene {
    const ProjectImage *layer = nullptr;
    QTransform view; // layer pixels to widget pixels
    const QList<ComponentLibrary::ComponentInstance> *instances = nullptr;
    int editIndex = -1;     // the instance being edited: drawn only as the draft
    int selectedIndex = -1; // the selected placed instance
    const ComponentLibrary::ComponentInstance *draft = nullptr;
    // The network highlight with its blink phase and the electrical markers (footprint pad sets).
    CanvasObjectMarks marks;
    HighlightedPin highlightedPin;
};

// The items in drawing order (the draft last) and the net label of the highlighted pin when one item has it.
struct ComponentSceneItems {
    QList<ComponentRenderItem> items;
    bool hasNetLabel = false;
    QPointF netLabelAnchor;
    QString netLabelText;
};

// Nothing unless the layer is a calibrated CAD layer.
ComponentSceneItems buildComponentSceneItems(const ComponentScene &scene);
// The item of one instance.
ComponentRenderItem buildComponentRenderItem(const ComponentScene &scene,
                                             const ComponentLibrary::ComponentInstance &instance, bool selected,
                                             bool draft, ComponentSceneItems *netLabel = nullptr);
// Pixel size of a pad's pin number, or 0 when the pad is too small on screen to carry one.
int pinNumberPixelSize(const QRectF &padBounds);

void paintComponentItems(QPainter &painter, const QList<ComponentRenderItem> &items);
// The net name box of a highlighted footprint pin, its bottom-left corner 8 px right of and above the anchor.
void paintComponentNetLabel(QPainter &painter, const QPointF &anchor, const QString &text);
