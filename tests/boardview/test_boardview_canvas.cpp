/*
 * The tests hand a snapshot to a canvas that is never shown and compare grabbed pixels, picked
 * objects and cache counters with values worked out by hand. Board positions are in millimetres
 * and reach widget pixels through the canvas's own origin and scale, so a test has to convert them
 * again after a pan or zoom. Mouse and wheel events go straight to the widget and have been
 * handled when the helper returns. The last tests read a copper layer's raster cache to tell a
 * reused picture from a newly rendered one.
 */
#include "boardcanvas.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

using namespace PcbBoardView;

namespace {

// These colours lie further apart than the default tolerance of close(), so a matching pixel tells
// which of them was painted.
const QColor kTopColour(255, 0, 0);
const QColor kSubstrate(0x27, 0x47, 0x35);
const QColor kBackground(0x11, 0x1b, 0x20);

// The four corners run round the rectangle and the first one is not repeated, so whoever draws the
// polygon has to close it. QRectF gives exact corners, without the one-pixel offset that QRect has
// at its right and bottom edges.
QList<QPointF> rectangle(const QRectF &r) {
    return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
}

// Carries both an outline and a filled path. pad() leaves the path empty, and pickingOrder()
// empties it on purpose to get an area without copper.
BoardShape area(const QString &id, const QRectF &r) {
    BoardShape shape;
    shape.id = id;
    shape.polygon = rectangle(r);
    shape.fillPath.addRect(r);
    return shape;
}

BoardShape pad(const QString &id, const QRectF &r) {
    BoardShape shape;
    shape.id = id;
    shape.polygon = rectangle(r);
    return shape;
}

// The colour is passed as text, as the layer stores it. An empty text is allowed;
// fullHdViewOfEightLayersStaysCached() uses it where colour does not matter.
BoardLayer copperLayer(const QString &id, const QString &side, const QString &colour) {
    BoardLayer layer;
    layer.id = id;
    layer.type = QStringLiteral("COPPER");
    layer.side = side;
    layer.color = colour;
    return layer;
}

// A 100 x 50 mm board: on TOP a copper area (10..30, 10..30), a trace along y = 10.25 from x = 50 to 90 and a pad;
// on BOTTOM a trace along y = 40.25.
BoardSnapshot board() {
    // The heights 10.25 and 40.25 are chosen for the 648 x 448 canvas: 74 + 10.25 * 6 = 135.5 and
    // 74 + 40.25 * 6 = 315.5, the middle of a pixel row. A one-pixel line along the trace then
    // fills a single row instead of being smeared over two.
    BoardSnapshot snapshot;
    snapshot.sizeMm = QSizeF(100.0, 50.0);
    BoardLayer top = copperLayer(QStringLiteral("top"), QStringLiteral("TOP"), kTopColour.name());
    top.copperAreas = {area(QStringLiteral("area"), QRectF(10, 10, 20, 20))};
    top.traces = {BoardTrace{QStringLiteral("trace"), {QPointF(50, 10.25), QPointF(90, 10.25)}, 1.0}};
    top.pads = {pad(QStringLiteral("pad"), QRectF(60, 30, 4, 4))};
    BoardLayer bottom = copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"), QStringLiteral("#0000ff"));
    bottom.traces = {BoardTrace{QStringLiteral("under"), {QPointF(50, 40.25), QPointF(90, 40.25)}, 1.0}};
    snapshot.layers = {top, bottom};
    return snapshot;
}

// Layers are shown by id, so the canvas needs this set before it draws or picks anything on them.
QSet<QString> allLayers(const BoardSnapshot &snapshot) {
    QSet<QString> ids;
    for (const BoardLayer &layer : snapshot.layers)
        ids.insert(layer.id);
    return ids;
}

// The pixel whose square holds the widget point.
QColor pixel(const QImage &image, const QPointF &widget) {
    // Rounding down matters: a point at 135.5 belongs to row 135, while rounding to nearest would
    // read row 136. Widget and image coordinates match only at a device pixel ratio of 1.
    return image.pixelColor(int(std::floor(widget.x())), int(std::floor(widget.y())));
}

// Each channel has to be within the tolerance on its own; alpha is ignored. The slack absorbs
// rounding in blending and antialiasing.
bool close(const QColor &a, const QColor &b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Scans the whole image, for marks whose exact pixels depend on dashes or glyph shapes and so
// cannot be probed at one point.
int countNear(const QImage &image, const QColor &colour, int tolerance = 30) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += close(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
}

// button is the one that caused the event, buttons are those held after it. A release therefore
// passes NoButton as buttons, and a move passes NoButton as button with the held one in buttons.
void sendMouse(QWidget &widget, QEvent::Type type, const QPointF &position, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}

// An angle of 120 is one notch of an ordinary wheel. The pixel delta stays empty, so the canvas
// has the angle alone to go by.
void sendWheel(QWidget &widget, const QPoint &angle) {
    const QPointF at(100, 100);
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&widget, &event);
}

// A canvas set up for drawing: sized first, then given the snapshot and all of its layers as
// visible. The default size leaves 600 x 400 pixels inside a margin of 24, which makes the scale a
// round 6 pixels per millimetre for a board 100 mm wide.
struct Canvas {
    Canvas(const BoardSnapshot &snapshot, const QSize &size = QSize(648, 448)) {
        canvas.resize(size);
        canvas.setSnapshot(snapshot);
        canvas.setVisibleLayerIds(allLayers(snapshot));
    }
    // Reads origin and scale at the time of the call. A point kept from before a pan or zoom
    // refers to another place on the board afterwards.
    QPointF widgetPoint(const QPointF &mm) const { return canvas.boardOrigin() + mm * canvas.boardScale(); }
    // grab() paints the widget even though it is hidden, so one call is one paint, which the
    // render counts below depend on.
    QImage frame() { return canvas.grab().toImage(); }

    BoardCanvas canvas;
};

} // namespace

class TestBoardviewCanvas : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in this order. A slot ending in _data is not a test itself;
    // it supplies the rows for the slot of the same name.
    void boardFitsCentred();
    void hiddenLayersAreLeftOutButTheSelectionStays();
    void wheelZoomStops();
    void pickingToleranceAtEveryZoom_data();
    void pickingToleranceAtEveryZoom();
    void pickingOrder_data();
    void pickingOrder();
    void doubleClicks();
    void withoutSnapshot();
    void focusFramesTheIssue();
    void rastersAreReused();
    void rasterAndDirectFramesAgree();
    void fullHdViewOfEightLayersStaysCached();
};

void TestBoardviewCanvas::boardFitsCentred() {
    Canvas view(board());
    // Width decides the fit: (648 - 48) / 100 = 6, while the height would allow (448 - 48) / 50 =
    // 8. The board is then 600 x 300 pixels, which leaves (648 - 600) / 2 = 24 at the sides and
    // (448 - 300) / 2 = 74 above and below.
    QCOMPARE(view.canvas.boardScale(), 6.0);
    QCOMPARE(view.canvas.boardOrigin(), QPointF(24.0, 74.0));
    const QImage image = view.frame();
    QCOMPARE(image.size(), QSize(648, 448));
    QVERIFY(close(pixel(image, QPointF(5, 5)), kBackground));
    // The point (5, 45) lies on the board but under no copper, at widget pixel (54, 344), so the
    // bare substrate shows.
    QVERIFY(close(pixel(image, view.widgetPoint(QPointF(5, 45))), kSubstrate));
    QVERIFY(close(pixel(image, view.widgetPoint(QPointF(20, 20))), kTopColour));
    QVERIFY(close(pixel(image, view.widgetPoint(QPointF(70, 10.25))), kTopColour));
    QVERIFY(close(pixel(image, view.widgetPoint(QPointF(62, 32))), kTopColour));
    // BOTTOM is drawn under TOP, in its own colour.
    QVERIFY(close(pixel(image, view.widgetPoint(QPointF(70, 40.25))), QColor(0, 0, 255)));
}

void TestBoardviewCanvas::hiddenLayersAreLeftOutButTheSelectionStays() {
    BoardSnapshot snapshot = board();
    // The issue's rectangle is 2 mm larger on each side than the copper area, which keeps its
    // outline off the red copper.
    snapshot.issues = {BoardIssue{QStringLiteral("top"), QStringLiteral("area"), QStringLiteral("r"),
                                  QStringLiteral("h"), true, rectangle(QRectF(8, 8, 24, 24))}};
    Canvas view(snapshot);
    // The outline is 24 mm or 144 pixels a side, 576 in all, and more than 50 of them must be near
    // this colour. TOP's pure red differs by 103 in green and blue, so the copper itself is not
    // counted.
    QVERIFY(countNear(view.frame(), QColor(0xff, 0x67, 0x67), 20) > 50);

    // Pick the trace, then hide its layer.
    std::optional<Selection> reported;
    view.canvas.setSelectionChangedCallback([&](const std::optional<Selection> &s) { reported = s; });
    const QPointF onTrace = view.widgetPoint(QPointF(70, 10.25));
    sendMouse(view.canvas, QEvent::MouseButtonPress, onTrace, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.canvas, QEvent::MouseButtonRelease, onTrace, Qt::LeftButton, Qt::NoButton);
    QVERIFY(reported);
    // The last field is the pad id, which stays empty unless a pin of a component was hit.
    QCOMPARE(*reported, (Selection{QStringLiteral("top"), QStringLiteral("trace"), ObjectKind::Trace, QString()}));
    view.canvas.setVisibleLayerIds({QStringLiteral("bottom")});

    const QImage image = view.frame();
    QVERIFY(close(pixel(image, view.widgetPoint(QPointF(20, 20))), kSubstrate));
    QCOMPARE(countNear(image, QColor(0xff, 0x67, 0x67), 20), 0);
    // Hiding a layer takes its objects out of picking as well as out of the picture; neither the
    // trace nor the pad can be hit any more.
    QVERIFY(!view.canvas.objectAt(QPointF(70, 10.25)));
    QVERIFY(!view.canvas.objectAt(QPointF(62, 32)));
    // The selection is still outlined (white, one pixel along the trace).
    QVERIFY(close(pixel(image, onTrace), Qt::white, 40));
    // The layer that is still visible keeps answering.
    QVERIFY(view.canvas.objectAt(QPointF(70, 40.25)));
}

void TestBoardviewCanvas::wheelZoomStops() {
    Canvas view(board());
    for (int i = 0; i < 18; ++i)
        sendWheel(view.canvas, QPoint(0, 120));
    // Each notch multiplies the zoom by 1.2, and 18 notches stay just under the upper limit. The
    // next one would give 26.62 * 1.2 = 31.95 and is cut to 30.
    QVERIFY(std::abs(view.canvas.zoom() - std::pow(1.2, 18)) < 1e-9);
    QVERIFY(std::abs(view.canvas.zoom() - 26.62) < 0.01);
    sendWheel(view.canvas, QPoint(0, 120));
    QCOMPARE(view.canvas.zoom(), 30.0);
    // A sideways scroll leaves the zoom alone.
    sendWheel(view.canvas, QPoint(120, 0));
    QCOMPARE(view.canvas.zoom(), 30.0);
    // From 30 it takes 28 notches to get below 0.2, since 1.2 to the power 28 is about 165 and 30
    // / 0.2 is 150. Forty run well into the lower limit.
    for (int i = 0; i < 40; ++i)
        sendWheel(view.canvas, QPoint(0, -120));
    QCOMPARE(view.canvas.zoom(), 0.2);
    sendWheel(view.canvas, QPoint(0, -120));
    QCOMPARE(view.canvas.zoom(), 0.2);
    QVERIFY(view.canvas.isInteracting());
}

void TestBoardviewCanvas::pickingToleranceAtEveryZoom_data() {
    QTest::addColumn<double>("zoom");
    // The rows include both zoom limits, where a tolerance wrongly kept in millimetres would be
    // furthest off.
    for (double zoom : {0.2, 1.0, 4.0, 30.0})
        QTest::newRow(qPrintable(QString::number(zoom))) << zoom;
}

// Six widget pixels beyond the drawn edge still pick a trace or a VIA; a little more does not.
void TestBoardviewCanvas::pickingToleranceAtEveryZoom() {
    QFETCH(double, zoom);
    BoardSnapshot snapshot = board();
    // The copper area covers the VIA's place and would answer the probes that are meant to hit
    // nothing.
    snapshot.layers[0].copperAreas.clear();
    snapshot.layers[0].vias = {BoardVia{QStringLiteral("via"), QString(), QPointF(20, 25), 0.8, 0.3}};
    Canvas view(snapshot);
    view.canvas.zoomBy(zoom);
    const double s = view.canvas.boardScale();
    QCOMPARE(s, 6.0 * zoom);
    // The trace is 1 mm wide, so its upper edge is at y = 9.75. At zoom 0.2 the probe is 5.9 / 1.2
    // = 4.92 mm beyond it, at zoom 30 only 5.9 / 180 = 0.033 mm, yet both are 5.9 pixels away.
    const std::optional<Selection> trace = view.canvas.objectAt(QPointF(70, 10.25 - 0.5 - 5.9 / s));
    QVERIFY(trace);
    QCOMPARE(trace->objectId, QStringLiteral("trace"));
    QVERIFY(!view.canvas.objectAt(QPointF(70, 10.25 - 0.5 - 6.3 / s)));
    // Beyond the trace's end the distance is measured to its end point.
    QVERIFY(view.canvas.objectAt(QPointF(90.5 + 5.9 / s, 10.25)));
    QVERIFY(!view.canvas.objectAt(QPointF(90.5 + 6.3 / s, 10.25)));
    // The VIA's diameter is 0.8, so its edge is 0.4 mm from the centre; the hole of 0.3 plays no
    // part here.
    const std::optional<Selection> via = view.canvas.objectAt(QPointF(20 + 0.4 + 5.9 / s, 25));
    QVERIFY(via);
    QCOMPARE(via->kind, ObjectKind::Via);
    QVERIFY(!view.canvas.objectAt(QPointF(20 + 0.4 + 6.3 / s, 25)));
}

// Each row removes one more winner than the row before, so the rows read from top to bottom are
// the picking priority.
void TestBoardviewCanvas::pickingOrder_data() {
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("objectId");
    QTest::addColumn<ObjectKind>("kind");
    QTest::addColumn<QString>("padId");
    QTest::newRow("component pad") << 0 << "part" << ObjectKind::ComponentInstance << "part_pad";
    QTest::newRow("VIA") << 1 << "via" << ObjectKind::Via << "";
    QTest::newRow("pad") << 2 << "pad" << ObjectKind::Pad << "";
    QTest::newRow("trace") << 3 << "trace" << ObjectKind::Trace << "";
    QTest::newRow("component body") << 4 << "part" << ObjectKind::ComponentInstance << "";
    QTest::newRow("copper area") << 5 << "area" << ObjectKind::CopperArea << "";
    QTest::newRow("lower layer") << 6 << "under" << ObjectKind::Trace << "";
}

// Everything lies on one point of TOP (and a trace of BOTTOM under it); removing what wins reveals the next.
void TestBoardviewCanvas::pickingOrder() {
    QFETCH(int, removed);
    QFETCH(QString, objectId);
    QFETCH(ObjectKind, kind);
    QFETCH(QString, padId);
    const QPointF p(50, 25);
    BoardSnapshot snapshot = board();
    BoardLayer &top = snapshot.layers[0];
    // The body spans 45 to 55 by 20 to 30 and its pin 49 to 51 by 24 to 26, so both hold the point
    // (50, 25). A hit on the pin reports the component as the object and the pin as padId.
    BoardComponent part{QStringLiteral("part"), QStringLiteral("R1"), rectangle(QRectF(45, 20, 10, 10)), {}};
    BoardShape partPad = pad(QStringLiteral("part_pad"), QRectF(49, 24, 2, 2));
    partPad.ownerId = QStringLiteral("part");
    part.pads = {partPad};
    top.components = {part};
    top.vias = {BoardVia{QStringLiteral("via"), QString(), p, 0.8, 0.3}};
    top.pads = {pad(QStringLiteral("pad"), QRectF(48, 23, 4, 4))};
    top.traces = {BoardTrace{QStringLiteral("trace"), {QPointF(40, 25), QPointF(60, 25)}, 0.5}};
    // An area without fill must still be picked, which can only come from its polygon because the
    // path is empty.
    BoardShape unfilled = area(QStringLiteral("area"), QRectF(40, 15, 20, 20));
    unfilled.fillPath = QPainterPath();
    unfilled.unfilled = true;
    top.copperAreas = {unfilled};
    snapshot.layers[1].traces = {BoardTrace{QStringLiteral("under"), {QPointF(40, 25), QPointF(60, 25)}, 0.5}};
    // The conditions add up: with removed = 3 the pin, the VIA and the pad are gone and the trace
    // wins.
    if (removed > 0)
        top.components[0].pads.clear();
    if (removed > 1)
        top.vias.clear();
    if (removed > 2)
        top.pads.clear();
    if (removed > 3)
        top.traces.clear();
    if (removed > 4)
        top.components.clear();
    if (removed > 5)
        top.copperAreas.clear();
    Canvas view(snapshot);
    const std::optional<Selection> hit = view.canvas.objectAt(p);
    QVERIFY(hit);
    QCOMPARE(hit->objectId, objectId);
    QCOMPARE(hit->kind, kind);
    QCOMPARE(hit->padId, padId);
    // BOTTOM answers only when nothing is left on TOP at this point, so the layer order counts
    // before the kind of object.
    QCOMPARE(hit->layerId, QString(removed > 5 ? "bottom" : "top"));
}

void TestBoardviewCanvas::doubleClicks() {
    Canvas view(board());
    // Both callbacks append to lists, so the test can see how often each was called as well as
    // with what.
    QList<Selection> opened;
    QList<std::optional<Selection>> reported;
    view.canvas.setOpenInCadCallback([&](const Selection &s) { opened.append(s); });
    view.canvas.setSelectionChangedCallback([&](const std::optional<Selection> &s) { reported.append(s); });
    view.canvas.zoomBy(2.0);
    const QPointF onPad = view.widgetPoint(QPointF(62, 32));

    // With Ctrl held, the double click goes to the CAD callback and leaves the zoom alone, unlike
    // the plain one further down.
    sendMouse(view.canvas, QEvent::MouseButtonDblClick, onPad, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first(), (Selection{QStringLiteral("top"), QStringLiteral("pad"), ObjectKind::Pad, QString()}));
    QCOMPARE(view.canvas.zoom(), 2.0);

    // On empty board: only the empty selection is reported, the view stays.
    const QPointF empty = view.widgetPoint(QPointF(40, 35));
    sendMouse(view.canvas, QEvent::MouseButtonDblClick, empty, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(opened.size(), 1);
    QVERIFY(!reported.last());
    QCOMPARE(view.canvas.zoom(), 2.0);

    // A plain double click picks and shows the whole board again.
    sendMouse(view.canvas, QEvent::MouseButtonPress, QPointF(300, 300), Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(view.canvas, QEvent::MouseMove, QPointF(320, 310), Qt::NoButton, Qt::MiddleButton);
    sendMouse(view.canvas, QEvent::MouseButtonRelease, QPointF(320, 310), Qt::MiddleButton, Qt::NoButton);
    // The pan equals the pointer's way from (300, 300) to (320, 310). It also shows that the
    // earlier zoomBy() left the pan at zero.
    QCOMPARE(view.canvas.panOffset(), QPointF(20, 10));
    sendMouse(view.canvas, QEvent::MouseButtonDblClick, view.widgetPoint(QPointF(62, 32)), Qt::LeftButton,
              Qt::LeftButton);
    QCOMPARE(view.canvas.zoom(), 1.0);
    QCOMPARE(view.canvas.panOffset(), QPointF());
    // The pad's position is converted anew for this click, because onPad dates from before the
    // pan.
    QCOMPARE(reported.last()->objectId, QStringLiteral("pad"));
    QCOMPARE(opened.size(), 1);
}

// An empty canvas picks nothing and reports nothing, but panning, resetting the view and painting
// must still work.
void TestBoardviewCanvas::withoutSnapshot() {
    BoardCanvas canvas;
    canvas.resize(648, 448);
    int reports = 0;
    canvas.setSelectionChangedCallback([&](const std::optional<Selection> &) { ++reports; });
    sendMouse(canvas, QEvent::MouseButtonPress, QPointF(300, 200), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(reports, 0);
    sendMouse(canvas, QEvent::MouseButtonPress, QPointF(300, 200), Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(canvas, QEvent::MouseMove, QPointF(310, 200), Qt::NoButton, Qt::MiddleButton);
    QCOMPARE(canvas.panOffset(), QPointF(10, 0));
    sendMouse(canvas, QEvent::MouseButtonDblClick, QPointF(300, 200), Qt::RightButton, Qt::RightButton);
    QCOMPARE(canvas.panOffset(), QPointF());
    const QImage image = canvas.grab().toImage();
    QVERIFY(close(image.pixelColor(5, 5), kBackground));
    // Some pixels must be near this light colour, so the empty canvas shows more than its
    // background.
    QVERIFY(countNear(image, QColor(0xb4, 0xc8, 0xce), 40) > 10);
}

void TestBoardviewCanvas::focusFramesTheIssue() {
    Canvas view(board());
    // The issue is 10 x 5 mm around (30, 20), away from the board's centre, so the view has to pan
    // as well as zoom.
    const BoardIssue issue{
        QStringLiteral("top"), QStringLiteral("area"), QString(), QString(), true, rectangle(QRectF(25, 17.5, 10, 5))};
    int reports = 0;
    view.canvas.setSelectionChangedCallback([&](const std::optional<Selection> &) { ++reports; });
    view.canvas.focusIssue(issue);
    // Focusing sets the selection without calling the callback; the caller already knows what it
    // asked for.
    QCOMPARE(reports, 0);
    QCOMPARE(*view.canvas.selection(),
             (Selection{QStringLiteral("top"), QStringLiteral("area"), ObjectKind::CopperArea, QString()}));
    // The zoom of 50 / 14 is about 3.57, or 21.4 pixels per millimetre, which draws the 10 mm wide
    // issue about 214 pixels wide. Its centre must land on the widget's centre, (324, 224).
    QVERIFY(std::abs(view.canvas.zoom() - 50.0 / 14.0) < 1e-9);
    const QPointF centre = view.widgetPoint(QPointF(30, 20));
    QVERIFY(std::abs(centre.x() - 324.0) < 1e-6 && std::abs(centre.y() - 224.0) < 1e-6);
}

void TestBoardviewCanvas::rastersAreReused() {
    Canvas view(board());
    view.frame();
    // The pointer is kept over several frames so that all counts come from one cache object. It is
    // not read again once the layer is hidden.
    const CopperRasterCache *top = view.canvas.copperCache(QStringLiteral("top"));
    QVERIFY(top);
    QCOMPARE(top->renderCount(), 1);
    view.frame();
    QCOMPARE(top->renderCount(), 1);

    // A pan by whole pixels is a blit of the same raster.
    sendMouse(view.canvas, QEvent::MouseButtonPress, QPointF(300, 300), Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(view.canvas, QEvent::MouseMove, QPointF(303, 298), Qt::NoButton, Qt::MiddleButton);
    sendMouse(view.canvas, QEvent::MouseButtonRelease, QPointF(303, 298), Qt::MiddleButton, Qt::NoButton);
    const QImage panned = view.frame();
    // The pan is (3, -2); the count stays at 1, and the probe below finds the copper at its new
    // place, so the old raster was really moved.
    QCOMPARE(top->renderCount(), 1);
    QVERIFY(close(pixel(panned, view.widgetPoint(QPointF(20, 20))), kTopColour));

    // While zooming the raster is drawn scaled; once the view settles it is rendered again.
    view.canvas.zoomBy(1.2);
    QVERIFY(view.canvas.isInteracting());
    view.frame();
    QCOMPARE(top->renderCount(), 1);
    // The interaction ends by itself, so the test has to process events here. Painting before that
    // would still use the scaled raster.
    QTRY_VERIFY(!view.canvas.isInteracting());
    view.frame();
    QCOMPARE(top->renderCount(), 2);

    // Hiding a layer lets go of its raster.
    view.canvas.setVisibleLayerIds({QStringLiteral("bottom")});
    QVERIFY(!view.canvas.copperCache(QStringLiteral("top")));
}

void TestBoardviewCanvas::rasterAndDirectFramesAgree() {
    BoardSnapshot snapshot = board();
    snapshot.layers[0].opacity = 0.6;
    snapshot.layers[0].vias = {BoardVia{QStringLiteral("via"), QString(), QPointF(40, 40), 1.2, 0.6}};
    snapshot.layers[0].components = {BoardComponent{QStringLiteral("part"),
                                                    QStringLiteral("R1"),
                                                    rectangle(QRectF(70, 20, 10, 5)),
                                                    {pad(QStringLiteral("part_pad"), QRectF(71, 21, 2, 2))}}};
    Canvas cached(snapshot);
    Canvas direct(snapshot);
    // A budget of zero pixels leaves no room for a raster, so this canvas has to draw its copper
    // straight into the frame.
    direct.canvas.setCopperPixelTotal(0);
    const QImage a = cached.frame();
    const QImage b = direct.frame();
    // These two checks prove that the frames came about in different ways; without them the
    // comparison could pass with the same path taken twice.
    QCOMPARE(cached.canvas.copperCache(QStringLiteral("top"))->renderCount(), 1);
    QVERIFY(direct.canvas.copperCache(QStringLiteral("top"))->image().isNull());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += close(a.pixelColor(x, y), b.pixelColor(x, y), 2) ? 0 : 1;
    }
    // With an opacity of 0.6 a difference in blending between the two ways would show up in the
    // pixels. Two steps per channel are allowed for rounding.
    QCOMPARE(differing, 0);
}

// 1920 x 1080 with its margin is a raster of 2176 x 1336 device pixels per layer; eight of them share the budget.
void TestBoardviewCanvas::fullHdViewOfEightLayersStaysCached() {
    BoardSnapshot snapshot;
    snapshot.sizeMm = QSizeF(100.0, 50.0);
    for (int i = 0; i < 8; ++i) {
        BoardLayer layer = copperLayer(QStringLiteral("layer_%1").arg(i), QStringLiteral("INNER"), QString());
        layer.index = i + 1;
        // The areas are strips 4 mm wide at x = 0, 5, 10 and so on up to 35. They share the id
        // "a", which is enough because objects are looked up together with their layer.
        layer.copperAreas = {area(QStringLiteral("a"), QRectF(5 * i, 5, 4, 40))};
        snapshot.layers.append(layer);
    }
    Canvas view(snapshot, QSize(1920, 1080));
    view.frame();
    for (const BoardLayer &layer : snapshot.layers) {
        const CopperRasterCache *cache = view.canvas.copperCache(layer.id);
        QVERIFY(cache);
        // The margin is 128 pixels on each side. One raster holds 2176 * 1336 = 2,907,136 pixels
        // and eight hold 23,257,088; a smaller default budget would leave some layers without one.
        QCOMPARE(cache->renderCount(), 1);
        QCOMPARE(cache->image().size(), QSize(2176, 1336));
    }
}

QTEST_MAIN(TestBoardviewCanvas)
#include "test_boardview_canvas.moc"
