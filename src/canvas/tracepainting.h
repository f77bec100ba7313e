#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

class QPainter;

// One trace of the active layer as the canvas draws it, in widget coordinates.
struct TraceRenderItem {
    int traceIndex = -1;
    // The body: a filled calibrated outline (path) or a stroked centre line (polyline, or for a trace of two points
    // the segment `line` when `segment` is set).
    bool filled = false;
    QPainterPath path;
    QPolygonF polyline;
    bool segment = false;
    QLineF line;
    QColor color;
    double width = 1.0; // pen width of the body in widget pixels
    bool selected = false;
    QPolygonF selectionPath; // centre line under the selection halo
    double selectionWidth = 7.0;
    bool hasPreview = false; // the corner-edit preview
    QPolygonF previewPath;
    double previewWidth = 4.0;
    bool showVertices = false; // vertex handles while the vertex tool edits the trace
    QList<QPointF> vertices;
    int activeVertex = -1;
    bool showEnd = false; // marker at the end of an unfinished trace
    QPointF endPoint;
    QColor endColor;
};

// Plain centre lines between the other items: opaque, of one colour, without halo, preview or markers.
// Whatever their widths and order, such lines cover the same pixels with the same colour, so a run is stroked
// with a call per pen width.
struct TraceLineRun {
    QColor color;
    // Segments (traces of two points) per pen width, the widths in the order they first appear.
    std::vector<std::pair<double, std::vector<QLineF>>> lines;
    // Centre lines of more points, with their pen widths.
    std::vector<std::pair<double, QPolygonF>> polylines;
    // The pen width of the run's last trace: its body pen stays set after the run, as after drawing the traces
    // one by one.
    double lastWidth = 1.0;
    std::size_t lastGroup = 0; // the entry of `lines` that took the last segment
};

// The traces of one paint in list order: each item that is not plain on its own, and the plain ones gathered into
// runs. Plain two-point traces join a run without an item of their own, which is what a paint of many thousand
// traces mostly consists of.
class TraceRenderList {
public:
    // A trace; a plain one (isPlainTraceItem) joins the run of its colour when the last entry is one.
    void append(TraceRenderItem item);
    // A trace of two points that is plain (opaque, nothing drawn with it): its segment joins the run. Inline for
    // the common case of a segment of the same colour and width as the one before.
    void appendSegment(const QColor &color, double width, const QLineF &line) {
        if (m_openLines && width == m_openWidth && sameColor(color, m_openColor)) {
            m_openLines->push_back(line);
            ++m_traceCount;
            return;
        }
        appendSegmentToRun(color, width, line);
    }
    // Empties the list; the line storage is kept for the next paint.
    void clear();

    // Traces appended.
    int traceCount() const { return m_traceCount; }
    // Lines the storage kept from earlier paints can hold.
    std::size_t keptLineCapacity() const;

    // Paints the entries in order, each completely before the next.
    void paint(QPainter &painter) const;

private:
    // The same colour to the bit, or equal as colours.
    static bool sameColor(const QColor &a, const QColor &b) {
        return std::memcmp(&a, &b, sizeof(QColor)) == 0 || a == b;
    }
    TraceLineRun &runOf(const QColor &color, double width);
    void appendSegmentToRun(const QColor &color, double width, const QLineF &line);

    struct Entry {
        bool run = false;
        qsizetype index = 0; // into m_items or m_runs
    };
    std::vector<Entry> m_entries;
    QList<TraceRenderItem> m_items;
    std::vector<TraceLineRun> m_runs;
    std::vector<std::vector<QLineF>> m_spareLines;
    // The lines of the last segment's run and width while that run is the last entry.
    std::vector<QLineF> *m_openLines = nullptr;
    QColor m_openColor;
    double m_openWidth = 0.0;
    int m_traceCount = 0;
};

// A centre line that is opaque and has nothing drawn with it: it can be stroked in a run.
bool isPlainTraceItem(const TraceRenderItem &item);

// The width in widget pixels of a trace body or draft: width / scale x zoom on a calibrated layer, else 2; at
// most 200 (extreme zoom must not make huge strokes), at least 1.
double traceWidgetWidth(double widthMillimeters, double millimetersPerPixel, double zoom);

// Paints the items in list order through a TraceRenderList.
void paintTraceRenderItems(QPainter &painter, const QList<TraceRenderItem> &items);

// Red rings and crosses at trace ends without a connection (layer pixels, mapped by the view).
void paintDanglingTraceEnds(QPainter &painter, const QList<QPoint> &ends, const QTransform &view);
