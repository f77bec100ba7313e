/*
 * Builds layers, traces, VIAs, pads and copper areas with just the fields a connectivity test
 * needs and returns them by value. A test puts the objects into a layer from cadLayer and hands
 * its layers to projectWith, which keeps their order. Coordinates are layer pixels, and the trace
 * and VIA builders store them twice, exact and rounded to whole pixels.
 */
#pragma once

// Small builders of layers and CAD objects for the connectivity tests.

#include "cadobjects.h"
#include "cadproject.h"
#include "copperarea.h"
#include "projectimage.h"

#include <QPainterPath>
#include <QPolygonF>

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace fixtures {

// Exactly the same path: every element's kind and both coordinates bit for bit, and the fill rule.
inline bool sameElements(const QPainterPath &a, const QPainterPath &b) {
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element p = a.elementAt(i), q = b.elementAt(i);
        // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same
        // bits count as equal.
        if (p.type != q.type || std::memcmp(&p.x, &q.x, sizeof(double)) != 0 ||
            std::memcmp(&p.y, &q.y, sizeof(double)) != 0)
            return false;
    }
    return true;
}

inline ProjectImage cadLayer(const QString &id, double mmPerPixel = 0.0, const QString &group = QString()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    // Without a positive scale the calibration stays unset. With 0.025 the layer gets 1000 pixels
    // for 25 mm.
    if (mmPerPixel > 0.0) {
        layer.setCalibrationPixels(1000.0);
        layer.setCalibrationMillimeters(1000.0 * mmPerPixel);
    }
    layer.setSynchronizationGroupId(group);
    return layer;
}

inline CADTrace trace(const QString &id, std::initializer_list<QPointF> points, double widthMm = 0.1) {
    CADTrace t;
    t.id = id;
    t.width_mm = widthMm;
    // Both lists grow together, so index i is the same point in each. lround takes halves away
    // from zero: 2.5 becomes 3 and -2.5 becomes -3.
    for (const QPointF &p : points) {
        t.precise_points.append(p);
        t.points.append(QPoint(int(std::lround(p.x())), int(std::lround(p.y()))));
    }
    return t;
}

inline CADVia via(const QString &id, const QPointF &centre, double radius, const QString &link = QString()) {
    CADVia v;
    v.id = id;
    v.precise_image_center = centre;
    v.center = QPoint(int(std::lround(centre.x())), int(std::lround(centre.y())));
    v.radius_px = radius;
    v.inter_layer_link_id = link;
    return v;
}

inline CADPad pad(const QString &id, const QRect &rect, const QString &shape = QStringLiteral("RECT")) {
    CADPad p;
    p.id = id;
    p.rect = rect;
    p.shape = shape;
    return p;
}

inline QPolygonF box(double x, double y, double w, double h) {
    return QPolygonF({QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h)});
}

// A copper area whose poured copper is the given rings (odd-even), as a refill stores copper cut by voids; its
// outline is the rings' bounding box.
inline CopperArea copperArea(const QString &id, const QList<QPolygonF> &rings) {
    QRectF bounds;
    QPainterPath copper;
    // Odd-even filling turns a ring drawn inside another ring into a hole.
    copper.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF &ring : rings) {
        bounds = bounds.united(ring.boundingRect());
        copper.addPolygon(ring);
        copper.closeSubpath();
    }
    // The rectangle has corners rounded to whole pixels; the exact rings survive in the path set
    // below.
    CopperArea area = makeRectangleCopperArea(id, bounds.topLeft().toPoint(), bounds.bottomRight().toPoint());
    area.has_precise_outline = true;
    area.precise_outline_path = copper;
    return area;
}

inline CADProject projectWith(const QList<ProjectImage> &layers) {
    CADProject project;
    project.layers() = layers;
    return project;
}

} // namespace fixtures
