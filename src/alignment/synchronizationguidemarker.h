#pragma once

#include "synchronizationguide.h"

#include <QColor>
#include <QPointF>
#include <QString>

// A temporary synchronization guide as the canvas draws it on the active layer.
struct SynchronizationGuideMarker {
    SynchronizationGuides::Shape shape = SynchronizationGuides::Circle;
    QString layerId; // a marker without it is not drawn
    QPointF center;  // pixels of the active layer
    double widthMillimeters = 0.0;
    double heightMillimeters = 0.0;
    QColor color;
    QString label; // drawn before the size when not empty

    bool operator==(const SynchronizationGuideMarker &) const = default;
};
