/*
 * Lets a test paint through an ordinary QPainter and then read back what was drawn. A painter
 * begun on the device fetches the embedded engine through paintEngine(), and the drawing calls
 * that arrive there append to a list or raise a counter. Nothing empties these between painters,
 * so the records of several paints on one device add up.
 */
#pragma once

// A paint device that records what reaches its engine instead of drawing it: texts, lines, pixmap source
// rectangles and paths, in device coordinates (the painter's world transform applied where Qt hands it over).

#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextItem>

namespace testing {

class RecordingEngine : public QPaintEngine {
public:
    QStringList texts;
    QList<QLineF> lines;
    QList<QRectF> pixmapSources;
    int paths = 0;
    int polygons = 0;

    // Claiming every feature keeps QPainter from emulating missing ones, which would turn calls
    // into other primitives before they arrive here.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Pen, brush, clip and transform changes are dropped, so the records carry no painter state.
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &source) override { pixmapSources.append(source); }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++polygons; }
    void drawPath(const QPainterPath &) override { ++paths; }
    void drawLines(const QLineF *list, int count) override {
        for (int i = 0; i < count; ++i)
            lines.append(list[i]);
    }
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
    Type type() const override { return QPaintEngine::User; }
};

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(int width = 800, int height = 600) : m_width(width), m_height(height) {}
    QPaintEngine *paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const yet has to return a pointer through which the records
    // change.
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int m_width;
    int m_height;
};

} // namespace testing
