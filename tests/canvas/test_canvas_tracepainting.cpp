/*
 * Renders a CADCanvas into images and compares single pixels, runs of pixels or whole pictures
 * with values worked out from the layer's scale, zoom and colours. Most tests share Scene, whose
 * one horizontal trace lies on widget row 114, so the probes can use fixed coordinates. Further
 * tests call the paint helpers directly, without a canvas, and check batching, kept storage and
 * the angle text. Caches, item counters and paint regions are read next to the pixels, to show
 * that a correct picture was also reached with the intended amount of work.
 */
#include "cadcanvas.h"
#include "canvasfixture.h"
#include "canvaspaintrecords.h"
#include "canvasselection.h"
#include "projectimage.h"
#include "tracepainting.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace CanvasFixture;

namespace {

// A flat grey makes the result of blending a translucent colour over the picture predictable.
const QColor kPicture(40, 40, 40);
// The body colour expected of a selected trace and of a highlighted one in its visible phase.
const QColor kCyan(0x39, 0xf5, 0xff);

// A 400 x 200 layer fitted into a 428 x 228 canvas: zoom 1, the layer's (0, 0) at widget (14, 14). The
// background around the picture is black.
struct Scene {
    // The canvas is given the address of the layer, so the layer is declared first: members are
    // destroyed in reverse order, and the canvas goes before the layer it points to.
    ProjectImage layer;
    CADCanvas canvas;

    // The trace runs from layer (50, 100) to (350, 100), which is widget (64, 114) to (364, 114).
    // At scale 0.05 its 0.5 mm are 10 px, rows 109 to 118.
    explicit Scene(double scale) : layer(cadLayer(QStringLiteral("cad_layer_1"), 400, 200, scale)) {
        layer.setImageData(plainPng(400, 200, kPicture.rgb()));
        layer.setTraces({trace(QStringLiteral("t1"), {QPoint(50, 100), QPoint(350, 100)}, 0.5)});
        canvas.resize(428, 228);
        CanvasGridSettings settings;
        settings.backgroundMode = 1;
        // The grid would cross what the probes look at.
        settings.visible = false;
        canvas.setGridSettings(settings);
        canvas.setActiveLayer(&layer);
        canvas.setShowingOriginal(false);
        canvas.loadLayerPixmap(layer.imageData());
    }
};

// The run of pixels of one colour through the widget column x around row y.
int runThrough(const QImage &shot, int x, int y, const QColor &colour) {
    // The match is exact, so a blended edge pixel ends the run. QColor built from a pixel value
    // drops its alpha. The start point must lie inside the image.
    if (QColor(shot.pixel(x, y)) != colour)
        return 0;
    int top = y;
    while (top > 0 && QColor(shot.pixel(x, top - 1)) == colour)
        --top;
    int bottom = y;
    while (bottom + 1 < shot.height() && QColor(shot.pixel(x, bottom + 1)) == colour)
        ++bottom;
    // Both ends belong to the run: rows 109 to 118 give 118 - 109 + 1 = 10.
    return bottom - top + 1;
}

// Compares channel by channel and ignores alpha; the default tolerance absorbs the rounding of
// blended colours.
bool closeTo(const QColor &a, const QColor &b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Records the regions of the paint events a widget receives.
class PaintRegions : public QObject {
public:
    QList<QRegion> regions;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        // Returning false lets the event go on to the widget, which therefore still paints
        // normally.
        return false;
    }
};

} // namespace

class TracePaintingTest : public QObject {
    Q_OBJECT

private slots:
    void widthAndColour_data();
    void widthAndColour();
    void selectedTraceOverItsHalo();
    void highlightBlinksWithTheTimer();
    void outlineModeUsesThePathCache();
    void runsMatchItemByItemPainting();
    void keptLineStorageFollowsThePaints();
    void displayModesDecideWhatIsDrawn_data();
    void displayModesDecideWhatIsDrawn();
    void paintCullsToTheExposedArea();
    void mouseMoveRepaintsOnlyWhatFollowsTheCursor();
    void rotationAngleLabels_data();
    void rotationAngleLabels();
};

void TracePaintingTest::widthAndColour_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("layerColour");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("markers");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("width");
    const QColor red(255, 0, 0);
    // 0.5 mm / 0.05 x 1 = 10 px; the next row doubles the zoom and so expects 20.
    QTest::newRow("calibrated: width / scale x zoom") << 0.05 << 1.0 << "#ff0000" << 1.0 << false << red << 10;
    QTest::newRow("zoomed twice") << 0.05 << 2.0 << "#ff0000" << 1.0 << false << red << 20;
    QTest::newRow("uncalibrated: 2 px") << 0.0 << 1.0 << "#ff0000" << 1.0 << false << red << 2;
    // Dividing by this scale would give 5e299 px, so it has to fall back to the same 2 px as a
    // missing calibration.
    QTest::newRow("absurd scale: 2 px") << 1e-300 << 1.0 << "#ff0000" << 1.0 << false << red << 2;
    QTest::newRow("invalid colour name") << 0.05 << 1.0 << "not a colour" << 1.0 << false << QColor(255, 220, 0) << 10;
    // Half of red over the grey picture: 255 x 0.5 + 40 x 0.5 = 147.5, rounded to 148, and 0 + 40
    // x 0.5 = 20 for green and blue.
    QTest::newRow("half opaque") << 0.05 << 1.0 << "#ff0000" << 0.5 << false << QColor(148, 20, 20) << 10;
    // The marker tint is expected unblended although the layer is half opaque, so the layer's
    // opacity does not apply to it.
    QTest::newRow("connected, markers on") << 0.05 << 1.0 << "#ff0000" << 0.5 << true << red.lighter(145) << 10;
}

void TracePaintingTest::widthAndColour() {
    QFETCH(double, scale);
    QFETCH(double, zoom);
    QFETCH(QString, layerColour);
    QFETCH(double, opacity);
    QFETCH(bool, markers);
    QFETCH(QColor, colour);
    QFETCH(int, width);
    Scene scene(scale);
    scene.layer.setColor(layerColour);
    scene.layer.setOpacity(opacity);
    // At zoom 1 the fitted view is left as it is; otherwise the zoom is set at the middle of the
    // trace.
    if (zoom != 1.0)
        scene.canvas.setZoomAt(zoom, QPointF(200, 100));
    ElectricalMarkerSets sets;
    sets[ConnectedTraces] = {QStringLiteral("t1")};
    // Without markers the sets are still held, but nothing is tinted.
    scene.canvas.setElectricalMarkers(markers, sets, {}, {});
    const QImage shot = scene.canvas.grab().toImage();
    const QPoint centre = scene.canvas.viewTransform().map(QPointF(200, 100)).toPoint();
    // The row above the centre is inside even the thinnest trace: 2 px around row 114 cover rows
    // 113 and 114.
    const QColor at = shot.pixelColor(centre.x(), centre.y() - 1);
    QVERIFY2(closeTo(at, colour), qPrintable(at.name()));
    // The run is measured with the colour actually found, because runThrough() allows no tolerance
    // and a blended colour may differ slightly from the expected one.
    const int run = runThrough(shot, centre.x(), centre.y() - 1, at);
    QVERIFY2(std::abs(run - width) <= 1, qPrintable(QString::number(run)));
}

void TracePaintingTest::selectedTraceOverItsHalo() {
    Scene scene(0.05);
    selectByIndex(scene.canvas, ObjectKind::Trace, 0);
    const QImage shot = scene.canvas.grab().toImage();
    // Body rows 109..118 at column 214; the halo shows 3 px on either side.
    QCOMPARE(QColor(shot.pixel(214, 114)), kCyan);
    QCOMPARE(runThrough(shot, 214, 114, kCyan), 10);
    // With alpha 185 / 255, about 0.725, over the grey of 40, the halo comes out near (11, 174,
    // 196).
    const QColor halo(0, 225, 255, 185);
    auto blended = [&halo](int channel, int under) {
        return int(std::lround(channel * halo.alphaF() + under * (1.0 - halo.alphaF())));
    };
    const QColor expected(blended(0, 40), blended(225, 40), blended(255, 40));
    // The halo is 6 px wider than the body, 16 px in all, so it covers rows 106 to 121 and shows
    // where the body does not hide it.
    for (int y : {106, 107, 108, 119, 120, 121})
        QVERIFY2(closeTo(shot.pixelColor(214, y), expected), qPrintable(QString::number(y)));
    // Rows 105 and 122, right next to the halo, are left out; the picture has to be untouched one
    // row further out.
    QVERIFY(closeTo(shot.pixelColor(214, 104), kPicture));
    QVERIFY(closeTo(shot.pixelColor(214, 123), kPicture));
}

void TracePaintingTest::highlightBlinksWithTheTimer() {
    Scene scene(0.05);
    NetworkHighlightSets sets;
    sets[HighlightTraces] = {QStringLiteral("t1")};
    scene.canvas.setNetworkHighlight(sets);
    QVERIFY(scene.canvas.isBlinking());
    // Taken before the event loop runs again, so the blink timer has had no chance to switch the
    // phase.
    QCOMPARE(QColor(scene.canvas.grab().toImage().pixel(214, 114)), kCyan);
    // QTRY_VERIFY keeps processing events while it waits, which is what lets the timer fire.
    QTRY_VERIFY(!scene.canvas.blinkVisible());
    // In the off phase the trace returns to its ordinary colour; it does not disappear.
    QCOMPARE(QColor(scene.canvas.grab().toImage().pixel(214, 114)), QColor(255, 0, 0));
}

void TracePaintingTest::outlineModeUsesThePathCache() {
    Scene scene(0.05);
    // A calibration that differs by direction cannot be shown with a pen of one width, so the
    // traces are filled as outlines, which the path cache keeps.
    scene.layer.setDirectionalCalibration(0.05, QTransform::fromScale(2.0, 1.0));
    const QImage shot = scene.canvas.grab().toImage();
    QCOMPARE(scene.canvas.tracePathCache().slotCount(), 1);
    QVERIFY(scene.canvas.tracePathCache().isCached(0));
    // Horizontal distances count twice: the 0.5 mm trace is 10 px high, its round end 5 px long.
    QCOMPARE(runThrough(shot, 214, 114, QColor(255, 0, 0)), 10);
    // A second paint with nothing changed must reuse the cached outline, so the request counter
    // may not move.
    const qint64 built = scene.canvas.tracePathCache().outlineRequests();
    scene.canvas.grab();
    QCOMPARE(scene.canvas.tracePathCache().outlineRequests(), built);
    scene.layer.setDirectionalCalibration(0.05, QTransform());
    scene.canvas.grab();
    // Stroked centre lines need no outlines: the cache is emptied.
    QVERIFY(!scene.canvas.tracePathCache().isCached(0));
    QCOMPARE(scene.canvas.tracePathCache().bytesInUse(), 0);
}

void TracePaintingTest::runsMatchItemByItemPainting() {
    // Many opaque items of few pens, with a selected one and an unfinished one in between.
    QRandomGenerator random(4);
    QList<TraceRenderItem> items;
    for (int i = 0; i < 300; ++i) {
        TraceRenderItem item;
        const int points = i % 7 == 0 ? 3 : 2;
        for (int k = 0; k < points; ++k)
            item.polyline.append(QPointF(random.bounded(300.0), random.bounded(200.0)));
        // Two colours and four widths make eight pens, and the width changes with every item, so
        // neighbours never share a pen. Since the lines overlap, merging items by pen is only
        // correct where it keeps the visible stacking order.
        item.color = i % 3 == 0 ? QColor(255, 0, 0) : QColor(0, 200, 0);
        item.width = 1.0 + (i % 4);
        // The selected item and the one with an end marker sit in the middle of the list, so items
        // before and after them must stay below and above them.
        item.selected = i == 100;
        item.selectionPath = item.polyline;
        item.selectionWidth = item.width + 6.0;
        item.showEnd = i == 150;
        item.endPoint = item.polyline.last();
        item.endColor = Qt::white;
        items.append(item);
    }
    QImage batched(300, 200, QImage::Format_ARGB32_Premultiplied);
    QImage single(300, 200, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so both need the same fill before they can be compared.
    batched.fill(Qt::black);
    single.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is compared.
        QPainter painter(&batched);
        paintTraceRenderItems(painter, items);
    }
    {
        QPainter painter(&single);
        // One call per item leaves nothing to batch, which makes this image the reference for the
        // stacking order.
        for (const TraceRenderItem &item : items)
            paintTraceRenderItems(painter, {item});
    }
    QCOMPARE(batched, single);
}

// The storage of a paint of many runs is not held on to by the paints that follow it.
void TracePaintingTest::keptLineStorageFollowsThePaints() {
    TraceRenderList list;
    // The colour alternates, so no two neighbouring segments share a pen and each one starts a run
    // of its own.
    for (int i = 0; i < 3000; ++i)
        list.appendSegment(i % 2 == 0 ? QColor(255, 0, 0) : QColor(0, 255, 0), 1.0 + i % 3, QLineF(0, i, 10, i));
    QCOMPARE(list.traceCount(), 3000);
    list.clear();
    QCOMPARE(list.traceCount(), 0);
    // The first clear() still keeps the storage, so that an equally large paint could reuse it.
    QVERIFY(list.keptLineCapacity() >= 3000);
    // The later small paints bring the kept storage down; the limit of 20 is twice the ten
    // segments of one round.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i)
            list.appendSegment(QColor(255, 0, 0), 2.0, QLineF(0, i, 10, i));
        list.clear();
    }
    QVERIFY2(list.keptLineCapacity() <= 20, qPrintable(QString::number(list.keptLineCapacity())));
}

void TracePaintingTest::displayModesDecideWhatIsDrawn_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("traces");
    QTest::addColumn<bool>("picture");
    QTest::newRow("image only") << 0 << true << false << true;
    QTest::newRow("image and CAD") << 1 << true << true << true;
    QTest::newRow("CAD only") << 2 << true << true << false;
    QTest::newRow("CAD only, hidden layer") << 2 << false << false << false;
    // Hiding the layer takes away its traces but not the picture, which depends on the display
    // mode alone.
    QTest::newRow("image and CAD, hidden layer") << 1 << false << false << true;
}

void TracePaintingTest::displayModesDecideWhatIsDrawn() {
    QFETCH(int, mode);
    QFETCH(bool, visible);
    Scene scene(0.05);
    scene.layer.setVisible(visible);
    scene.canvas.setDisplayMode(mode);
    const QImage shot = scene.canvas.grab().toImage();
    QTEST(QColor(shot.pixel(214, 114)) == QColor(255, 0, 0), "traces");
    // Widget (30, 30) is layer (16, 16): inside the picture and well away from the trace.
    QTEST(QColor(shot.pixel(30, 30)) == kPicture, "picture");
    // Without the picture the background must show through, not some third colour.
    if (!QColor(shot.pixel(30, 30)).operator==(kPicture))
        QCOMPARE(QColor(shot.pixel(30, 30)), QColor(Qt::black));
}

void TracePaintingTest::paintCullsToTheExposedArea() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 2000, 2000, 0.02);
    QList<CADTrace> traces;
    for (int row = 0; row < 80; ++row)
        for (int column = 0; column < 50; ++column) {
            // The grid of 80 x 50 traces spreads over nearly the whole layer, so a view of one
            // corner has much to leave out.
            const QPoint start(column * 40 + 5, row * 25 + 5);
            traces.append(trace(QStringLiteral("t%1_%2").arg(row).arg(column),
                                {start, start + QPoint(30, row % 2 == 0 ? 15 : -3)}, 0.1 + 0.05 * (column % 3)));
        }
    layer.setTraces(traces);
    CADCanvas canvas;
    // The traces as the GUI thread strokes them (with rasters on the pool, so many would come from a raster).
    canvas.setRastersInBackground(false);
    canvas.resize(400, 400);
    canvas.setActiveLayer(&layer);
    canvas.setShowingOriginal(false);
    QVERIFY(canvas.loadLayerPixmap(layer.imageData()));
    // Index 41 is row 0, column 41, starting at x = 41 x 40 + 5 = 1645, far from the corner zoomed
    // to below. Culling has to cope with a selected trace that is out of view.
    selectByIndex(canvas, ObjectKind::Trace, 41);
    canvas.setZoomAt(4.0, QPointF(50, 50)); // the top-left corner of the layer

    const QImage culled = canvas.grab().toImage();
    // Read right away, because the next grab overwrites the count.
    const int culledItems = canvas.lastTraceItemCount();
    canvas.setPaintCulling(false);
    const QImage everything = canvas.grab().toImage();
    QCOMPARE(canvas.lastTraceItemCount(), 4000);
    QCOMPARE(culled, everything);
    // Fewer than 200 of the 4000 items may remain, yet at least one, since an empty view would
    // make the comparison of the pictures meaningless.
    QVERIFY2(culledItems > 0 && culledItems * 20 < 4000, qPrintable(QString::number(culledItems)));
}

void TracePaintingTest::mouseMoveRepaintsOnlyWhatFollowsTheCursor() {
    Scene scene(0.05);
    CADCanvas &canvas = scene.canvas;
    canvas.show();
    // Paint events only arrive once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    canvas.applyToolCursor(PCBDrawingToolTrace);
    // The first point is given in layer coordinates and lies at widget (114, 164); the rubber band
    // runs from there to the cursor, whose moves are given in widget coordinates.
    QVERIFY(canvas.layerEditor().addTracePoint(QPointF(100, 150), 1.0));
    auto move = [&canvas](const QPointF &widgetPoint) {
        QMouseEvent event(QEvent::MouseMove, widgetPoint, canvas.mapToGlobal(widgetPoint), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    };
    move(QPointF(200, 170));
    // The move only schedules its repaint, so it is worked off here and cannot be counted with the
    // next one.
    QApplication::processEvents();
    QImage before(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&before);

    PaintRegions regions;
    // Installed after the first move has been painted, so that only the second move's regions are
    // recorded.
    canvas.installEventFilter(&regions);
    move(QPointF(260, 150));
    QTRY_VERIFY(!regions.regions.isEmpty());
    // The union is formed before the render calls below, so it holds only what the move itself
    // caused.
    QRegion painted;
    for (const QRegion &region : regions.regions)
        painted += region;
    // Only the rubber band's old and new places (and the readout box) were painted.
    const QRect bounds = painted.boundingRect();
    // The bounding rectangle must stay under a third of 428 x 228, that is below 32528 square
    // pixels.
    QVERIFY2(bounds.width() * bounds.height() < canvas.width() * canvas.height() / 3,
             qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
    const QPoint oldEnd = canvas.viewTransform().map(QPointF(100, 150)).toPoint();
    QVERIFY(painted.contains(oldEnd));
    // The old cursor position has to be repainted as well, or the old rubber band would stay on
    // screen.
    QVERIFY(painted.contains(QPoint(200, 170)));
    QVERIFY(painted.contains(QPoint(260, 150)));
    QVERIFY(!painted.contains(QPoint(420, 10)));

    // Repainting just that region over the earlier picture gives the picture of a full repaint.
    // (render places the region's bounding rectangle at the offset given.)
    canvas.render(&before, painted.boundingRect().topLeft(), painted);
    QImage full(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&full);
    // Equality shows that the region was large enough: a pixel that changed outside it would still
    // hold the earlier picture.
    QCOMPARE(before, full);
    canvas.removeEventFilter(&regions);
}

void TracePaintingTest::rotationAngleLabels_data() {
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("label");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.000°");
    // Plain number formatting would keep the minus sign of -0.0; the label must be the same as for
    // zero, with no sign and no arrow.
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0.000°");
    // Positive angles get an explicit plus, so the direction can be read from the sign as well as
    // from the arrow.
    QTest::newRow("clockwise") << 2.25 << QStringLiteral("+2.250° ↻");
    QTest::newRow("anticlockwise") << -1.5 << QStringLiteral("-1.500° ↺");
}

void TracePaintingTest::rotationAngleLabels() {
    QFETCH(double, angle);
    QTEST(formatRotationAngle(angle), "label");
}

// QTEST_MAIN supplies the application object that the canvas, being a widget, needs before it can
// be created.
QTEST_MAIN(TracePaintingTest)
#include "test_canvas_tracepainting.moc"
