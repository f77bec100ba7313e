#pragma once

// A project with one CAD layer and a layer editor bound to it, as the canvas binds its own, and the paint frame
// of a widget showing that layer.

#include "cadlayereditor.h"
#include "cadproject.h"
#include "canvaspaintframe.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace testing {

struct CanvasEditorFixture {
    CADProject project;
    CADLayerEditor editor;

    explicit CanvasEditorFixture(double millimetersPerPixel, int size = 300) {
        ProjectImage layer;
        layer.setId(QStringLiteral("cad_1"));
        layer.setLayerKind(QStringLiteral("CAD"));
        layer.setImageWidth(size);
        layer.setImageHeight(size);
        if (millimetersPerPixel > 0.0) {
            layer.setCalibrationPixels(100.0);
            layer.setCalibrationMillimeters(100.0 * millimetersPerPixel);
        }
        project.layers().append(layer);
        editor.setProjectData(&project.layers(), &project.viaLinks());
        editor.setActiveLayer(&project.layers()[0]);
    }

    ProjectImage &layer() { return project.layers()[0]; }
};

inline CanvasPaintFrame paintFrame(int size, const QTransform &view = QTransform(), const QPointF &cursor = QPointF(),
                                   bool cursorInside = true) {
    CanvasPaintFrame frame;
    frame.view = view;
    frame.zoom = view.m11();
    frame.widgetRect = QRect(0, 0, size, size);
    frame.cursorPosition = cursor;
    frame.cursorInside = cursorInside;
    frame.layerImageRect = QRectF(0, 0, size, size);
    return frame;
}

// The largest difference of one colour channel between two pictures of the same size.
inline int largestChannelDifference(const QImage &a, const QImage &b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max(
                {largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
        }
    }
    return largest;
}

inline QImage blackImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

} // namespace testing
