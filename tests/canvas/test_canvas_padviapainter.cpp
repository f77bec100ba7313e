/*
 * Paints small made-up CAD layers into off-screen images and checks the pixels that pads, VIAs,
 * mechanical holes and pattern previews leave there. The helpers build a layer, a frame and the
 * marks, hand them to the painter and return the image. Colour and geometry tests probe single
 * points of that image against colours worked out separately. The faster routes, which are the
 * spatial index, the copied preview pictures and the raster cache, are compared as whole pictures
 * with a plainer drawing of the same scene. No state is shared between tests, but an index or
 * cache is reused within one to see how it behaves over several paints.
 */
#include "calibratedgeometry.h"
#include "canvaseditorfixture.h"
#include "layerspatialindex.h"
#include "padviapainter.h"
#include "padviarastercache.h"
#include "projectimage.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Side of both the layer image and the default widget. Under the identity view one layer pixel is
// therefore one widget pixel, and tests can read the image at layer coordinates.
constexpr int kSize = 200;

// Calibration is given as a pixel length and its length in millimetres: at 0.1 the 100 pixels
// stand for 10 mm. Zero or a negative scale leaves the layer uncalibrated.
ProjectImage cadLayer(double millimetersPerPixel = 0.1) {
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_1"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setImageWidth(kSize);
    layer.setImageHeight(kSize);
    if (millimetersPerPixel > 0.0) {
        layer.setCalibrationPixels(100.0);
        layer.setCalibrationMillimeters(100.0 * millimetersPerPixel);
    }
    return layer;
}

// The zoom is taken from m11, the horizontal scale term, so it is the full scale only for a view
// that does not turn. The paintRect keeps its default; a test that repaints just a part sets it
// afterwards.
CanvasPaintFrame frameOf(const QTransform &view = QTransform(), int width = kSize, int height = kSize) {
    CanvasPaintFrame frame;
    frame.view = view;
    frame.zoom = view.m11();
    frame.widgetRect = QRect(0, 0, width, height);
    frame.layerImageRect = QRectF(0, 0, kSize, kSize);
    return frame;
}

// The millimetre sizes assume 0.1 mm per pixel whatever the layer's own calibration is, so a rect
// 40 pixels wide gives 4 mm.
CADPad padAt(const QRect &rect, const QString &id = QStringLiteral("pad_1")) {
    CADPad pad;
    pad.id = id;
    pad.rect = rect;
    pad.width_mm = rect.width() * 0.1;
    pad.height_mm = rect.height() * 0.1;
    return pad;
}

// The two sizes are in different units: the copper radius in layer pixels, the drill diameter in
// millimetres. Only the drill depends on the layer's calibration.
CADVia viaAt(const QPoint &centre, double radius, double drill, const QString &id = QStringLiteral("via_1")) {
    CADVia via;
    via.id = id;
    via.center = centre;
    via.radius_px = radius;
    via.drill_diameter_mm = drill;
    return via;
}

// Filled with opaque black, so a painted pixel shows just the fill's own share, and comparing with
// a fresh blank image tells whether anything was drawn.
QImage blankImage(int width = kSize, int height = kSize) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// The image takes its size from the frame's widgetRect. The index is optional, which lets a test
// paint one scene with and without it and compare the two.
QImage paintLayer(const ProjectImage &layer, const CanvasObjectMarks &marks, const CanvasPaintFrame &frame,
                  const ViaPatternPreviews &previews = ViaPatternPreviews(), LayerSpatialIndex *index = nullptr) {
    QImage image = blankImage(frame.widgetRect.width(), frame.widgetRect.height());
    QPainter painter(&image);
    paintPadsViasAndHoles(painter, layer, frame, marks, previews, index);
    return image;
}

// The colour a fill leaves on black, by the same compositing the painter uses.
QColor overBlack(const QList<QColor> &fills) {
    // Fills are laid in list order, the last on top, so a drill goes after its VIA fill. For
    // example (255, 90, 40) at alpha 210 over black leaves about (210, 74, 33).
    QImage image = blankImage(1, 1);
    QPainter painter(&image);
    for (const QColor &fill : fills)
        painter.fillRect(0, 0, 1, 1, fill);
    painter.end();
    return image.pixelColor(0, 0);
}

// Two levels of slack per channel absorb the rounding of premultiplied blending. Alpha is not
// compared.
bool near(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// A range instead of one exact value, so that an edge pixel blended with its background can still
// match. Black fails on red, the yellow layer colour on blue and white on green.
bool isHoleColour(const QColor &c) {
    return c.red() > 150 && c.green() < 170 && c.blue() > 180;
}

// Whether any pixel of the 3 x 3 neighbourhood has the NPTH hole colour.
bool holeColourAround(const QImage &image, const QPointF &point) {
    // toPoint() rounds to the nearest pixel, and the neighbourhood makes up for that rounding on a
    // thin outline. Keep the point at least one pixel inside the image, as QImage warns about
    // coordinates outside it.
    const QPoint centre = point.toPoint();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isHoleColour(image.pixelColor(centre + QPoint(dx, dy))))
                return true;
    return false;
}

// cadLayer() sets no colour, so the expected plain fills rest on the painter using this one for
// such a layer.
const QColor kLayer(0xff, 0xdc, 0x00);

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// per row and builds its layer and marks anew.
class PadViaPainterTest : public QObject {
    Q_OBJECT

private slots:
    void padColourByState_data();
    void padColourByState();
    void viaColourAndDrill_data();
    void viaColourAndDrill();
    void anisotropicHoleAndVia();
    void uncalibratedHoleKeepsAUsableSize();
    void holesOnlyOnBoardOutline();
    void culledThroughTheIndexGivesTheSamePicture();
    void patternPreviews();
    void previewDrawsWhatEachViaDraws_data();
    void previewDrawsWhatEachViaDraws();
    void previewShapesKeptAcrossPaints();
    void rasterCacheDrawsWhatThePainterDraws_data();
    void rasterCacheDrawsWhatThePainterDraws();
    void rasterCacheReuse_data();
    void rasterCacheReuse();
};

// The rows pin down the order in which states win: selection, then a visible highlight, then an
// electrical marker, then the plain fill. Several rows set more than one state at once to prove
// that order.
void PadViaPainterTest::padColourByState_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<bool>("highlightActive"); // the canvas's blinking network highlight (a CAD layer)
    QTest::addColumn<bool>("blinkVisible");
    QTest::addColumn<bool>("markersOn");
    QTest::addColumn<int>("markerSet"); // -1 none
    QTest::addColumn<QColor>("fill");

    const QColor plain = [] {
        QColor c = kLayer;
        c.setAlphaF(0.28f);
        return c;
    }();
    // The layer colour already has full HSV value, so lighter() cannot brighten it and lowers its
    // saturation instead, giving a paler yellow.
    const QColor lighterHighlight = [] {
        QColor c = kLayer.lighter(175);
        c.setAlpha(190);
        return c;
    }();
    QTest::newRow("plain") << false << false << false << true << false << -1 << plain;
    QTest::newRow("selection over highlight")
        << true << true << true << true << true << int(ConnectedPads) << QColor(0, 225, 255, 135);
    QTest::newRow("highlight, blink phase shown")
        << false << true << true << true << false << -1 << QColor(0xff, 0xf1, 0x76, 190);
    // In the hidden phase the pad falls back to its plain fill, which is what makes the highlight
    // blink.
    QTest::newRow("highlight, blink phase hidden") << false << true << true << false << false << -1 << plain;
    QTest::newRow("highlight on a layer that does not blink")
        << false << true << false << false << false << -1 << lighterHighlight;
    QTest::newRow("highlight over markers")
        << false << true << true << true << true << int(UnconnectedPads) << QColor(0xff, 0xf1, 0x76, 190);
    QTest::newRow("connected marker") << false << false << false << true << true << int(ConnectedPads)
                                      << QColor(70, 255, 120, 105);
    QTest::newRow("unconnected marker") << false << false << false << true << true << int(UnconnectedPads)
                                        << QColor(255, 82, 82, 105);
    // The pad's id is in a marker set here, but the switch for markers is off, so membership alone
    // must not colour it.
    QTest::newRow("markers off") << false << false << false << true << false << int(UnconnectedPads) << plain;
    // The pad's id is put into a set meant for VIAs. Pads must be looked up in the pad sets only,
    // so the fill stays plain.
    QTest::newRow("in neither set") << false << false << false << true << true << int(ConnectedVias) << plain;
}

void PadViaPainterTest::padColourByState() {
    QFETCH(bool, selected);
    QFETCH(bool, highlighted);
    QFETCH(bool, highlightActive);
    QFETCH(bool, blinkVisible);
    QFETCH(bool, markersOn);
    QFETCH(int, markerSet);
    QFETCH(QColor, fill);

    ProjectImage layer = cadLayer();
    layer.setPads({padAt(QRect(40, 40, 40, 40))});
    CanvasObjectMarks marks;
    // The selection refers to the pad by its index in the layer's list, while highlights and
    // markers below refer to it by id.
    if (selected) {
        marks.selectedObjectKind = ObjectKind::Pad;
        marks.selectedObjectIndex = 0;
    }
    if (highlighted)
        marks.networkHighlight[HighlightPads].insert(QStringLiteral("pad_1"));
    marks.networkHighlightActive = highlightActive;
    marks.blinkVisible = blinkVisible;
    marks.electricalMarkersEnabled = markersOn;
    if (markerSet >= 0)
        marks.electricalMarkerSets[markerSet].insert(QStringLiteral("pad_1"));

    const QImage image = paintLayer(layer, marks, frameOf());
    // The centre of a pad that starts at 40 and is 40 wide, far enough from its edges that only
    // the fill is seen.
    const QColor seen = image.pixelColor(60, 60);
    QVERIFY2(near(seen, overBlack({fill})), qPrintable(seen.name() + QLatin1Char(' ') + overBlack({fill}).name()));
}

// The drill disc needs both a drill above 0 and a usable scale. With 1.0 mm at 0.1 mm per pixel it
// is 10 pixels across, well inside a VIA of radius 30.
void PadViaPainterTest::viaColourAndDrill_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<double>("drill");
    QTest::addColumn<int>("state"); // 0 plain, 1 selected, 2 connected marker
    QTest::addColumn<bool>("drillDisc");

    QTest::newRow("calibrated with drill") << 0.1 << 1.0 << 0 << true;
    QTest::newRow("drill 0") << 0.1 << 0.0 << 0 << false;
    QTest::newRow("uncalibrated") << 0.0 << 1.0 << 0 << false;
    // Dividing the drill by such a scale would give a disc of about 1e300 pixels that hides the
    // whole VIA, so the scale has to be treated like a missing one.
    QTest::newRow("near-zero scale counts as uncalibrated") << 1e-300 << 1.0 << 0 << false;
    QTest::newRow("selected with drill") << 0.1 << 1.0 << 1 << true;
    QTest::newRow("marked") << 0.1 << 0.0 << 2 << false;
}

// Markers are switched on for every row, so the plain rows also show that a VIA in no marker set
// keeps its normal fill.
void PadViaPainterTest::viaColourAndDrill() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(double, drill);
    QFETCH(int, state);
    QFETCH(bool, drillDisc);

    ProjectImage layer = cadLayer(millimetersPerPixel > 1e-6 ? millimetersPerPixel : 0.0);
    // The tiny scale is set directly as a synchronized value, since cadLayer() was given 0.0 for
    // it above and left the layer uncalibrated.
    if (millimetersPerPixel > 0.0 && millimetersPerPixel < 1e-6)
        layer.setSynchronizedMillimetersPerPixel(millimetersPerPixel);
    layer.setVias({viaAt(QPoint(100, 100), 30.0, drill)});
    CanvasObjectMarks marks;
    marks.electricalMarkersEnabled = true;
    if (state == 1) {
        marks.selectedObjectKind = ObjectKind::Via;
        marks.selectedObjectIndex = 0;
    } else if (state == 2) {
        marks.electricalMarkerSets[ConnectedVias].insert(QStringLiteral("via_1"));
    }
    QColor viaFill = kLayer.darker(115);
    viaFill.setAlphaF(0.55f);
    if (state == 1)
        viaFill = QColor(255, 90, 40, 210);
    else if (state == 2)
        viaFill = QColor(70, 255, 120, 135);

    const QImage image = paintLayer(layer, marks, frameOf());
    // The ring between drill and copper edge always shows the VIA fill; the centre shows the drill when there is one.
    QVERIFY(near(image.pixelColor(100 + 20, 100), overBlack({viaFill})));
    // With a drill, the expected centre is two blends: the half-transparent drill colour over the
    // VIA fill over black.
    const QColor expectedCentre = drillDisc ? overBlack({viaFill, QColor(8, 12, 14, 190)}) : overBlack({viaFill});
    QVERIFY2(near(image.pixelColor(100, 100), expectedCentre), qPrintable(image.pixelColor(100, 100).name()));
}

void PadViaPainterTest::anisotropicHoleAndVia() {
    // One pixel is 0.2 mm along x, and a slant mixes y into x: a true circle is a slanted ellipse in pixels.
    const QTransform slant(2.0, 0.0, 0.5, 1.0, 0.0, 0.0);
    ProjectImage layer = cadLayer(0.0);
    QVERIFY(layer.setDirectionalCalibration(0.1, slant));
    layer.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    MechanicalHole hole;
    hole.center = QPointF(100.0, 100.0);
    hole.diameter_mm = 10.0;
    layer.setMechanicalHoles({hole});
    layer.setVias({viaAt(QPoint(40, 40), 10.0, 0.0)});

    // The VIA is the inverse image of a circle of 10 calibrated units.
    const PadViaRenderItems items = buildPadViaRenderItems(layer, frameOf(), CanvasObjectMarks());
    QCOMPARE(items.vias.size(), 1);
    // Maps calibrated directions back to layer pixels. With k = 0, the 9 units along x become 4.5
    // pixels; with k = 3, the 9 units along y become (-2.25, 9). The factors 9 and 11 bracket the
    // radius of 10 units, so the edge is tested from both sides.
    const QTransform inverse = slant.inverted();
    for (int k = 0; k < 12; ++k) {
        const double angle = k * M_PI / 6.0;
        const QPointF direction(std::cos(angle), std::sin(angle));
        QVERIFY(items.vias.first().path.contains(QPointF(40, 40) + inverse.map(direction * 9.0)));
        QVERIFY(!items.vias.first().path.contains(QPointF(40, 40) + inverse.map(direction * 11.0)));
    }

    // The NPTH hole is an axis-aligned ellipse: 10 mm over 0.2 mm per pixel along x, over |(0.5, 1)| x 0.1 along y.
    const double rx = 10.0 / (2.0 * 0.2);
    const double ry = 10.0 / (2.0 * std::hypot(0.5, 1.0) * 0.1);
    const QImage image = paintLayer(layer, CanvasObjectMarks(), frameOf());
    QVERIFY(holeColourAround(image, QPointF(100 + rx, 100)));
    QVERIFY(holeColourAround(image, QPointF(100 - rx, 100)));
    QVERIFY(holeColourAround(image, QPointF(100, 100 + ry)));
    QVERIFY(holeColourAround(image, QPointF(100, 100 - ry)));
    // The hole is drawn as an outline, so its middle must not carry the hole colour.
    QVERIFY(!holeColourAround(image, QPointF(100, 100)));
    // A slanted ellipse would pass here; the axis-aligned one does not.
    QVERIFY(!holeColourAround(image, QPointF(100 + rx * 0.5, 100 + ry)));
}

// Without a calibration the hole still has a size in millimetres, and the painter has to fall back
// to a fixed scale to turn it into pixels. The layer type is set because holes show on a board
// outline only.
void PadViaPainterTest::uncalibratedHoleKeepsAUsableSize() {
    ProjectImage layer = cadLayer(0.0);
    layer.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    MechanicalHole hole;
    hole.center = QPointF(100.0, 100.0);
    hole.diameter_mm = 4.0;
    layer.setMechanicalHoles({hole});
    const QImage image = paintLayer(layer, CanvasObjectMarks(), frameOf());
    // 10 pixels per millimetre: a radius of 20 pixels, not a circle as large as the world.
    QVERIFY(holeColourAround(image, QPointF(120, 100)));
    QVERIFY(holeColourAround(image, QPointF(100, 80)));
    QVERIFY(!holeColourAround(image, QPointF(100, 100)));
    // Three radii from the centre nothing may be drawn, which rules out a larger outline passing
    // through this point.
    QVERIFY(!holeColourAround(image, QPointF(160, 100)));
}

// A 4 mm hole at 0.1 mm per pixel has a radius of 20 pixels, so its outline crosses (120, 100).
// The last check finds it there, which shows that the misses at the same point for the other layer
// types mean something.
void PadViaPainterTest::holesOnlyOnBoardOutline() {
    ProjectImage layer = cadLayer();
    MechanicalHole hole;
    hole.center = QPointF(100.0, 100.0);
    hole.diameter_mm = 4.0;
    layer.setMechanicalHoles({hole});
    for (const QString &type : {QStringLiteral("COPPER"), QStringLiteral("SILKSCREEN")}) {
        layer.setGerberLayerType(type);
        QVERIFY(!holeColourAround(paintLayer(layer, CanvasObjectMarks(), frameOf()), QPointF(120, 100)));
    }
    layer.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    QVERIFY(holeColourAround(paintLayer(layer, CanvasObjectMarks(), frameOf()), QPointF(120, 100)));
}

// The view shows a small corner of 1600 pads and 1600 VIAs. Culling must cut the item lists down
// and yet leave the pixels exactly equal to those painted without an index.
void PadViaPainterTest::culledThroughTheIndexGivesTheSamePicture() {
    ProjectImage layer = cadLayer();
    layer.setImageWidth(1000);
    layer.setImageHeight(1000);
    QList<CADPad> pads;
    QList<CADVia> vias;
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 40; ++column) {
            pads.append(padAt(QRect(column * 25, row * 25, 10, 6), QStringLiteral("pad_%1_%2").arg(row).arg(column)));
            vias.append(viaAt(QPoint(column * 25 + 18, row * 25 + 18), 4.0, 0.3,
                              QStringLiteral("via_%1_%2").arg(row).arg(column)));
        }
    }
    layer.setPads(pads);
    layer.setVias(vias);
    // Zoomed 4 times into the top left corner: 100 x 100 layer pixels of 1000 x 1000.
    const CanvasPaintFrame frame = frameOf(QTransform::fromScale(4.0, 4.0), 400, 400);
    CanvasObjectMarks marks;
    marks.selectedObjectKind = ObjectKind::Pad;
    // Row 1, column 1 of the grid, since 1 * 40 + 1 = 41; its rect starts at (25, 25), inside the
    // view. Its selected colour has to survive culling, so the index must keep counting in the
    // layer's full list and not in the shortened one.
    marks.selectedObjectIndex = 41;

    // One index serves both frames below, so it must answer for a different view and a different
    // exposed part without being rebuilt by the caller.
    LayerSpatialIndex index;
    const PadViaRenderItems culled = buildPadViaRenderItems(layer, frame, marks, &index);
    QVERIFY(culled.pads.size() < 40);
    QVERIFY(culled.vias.size() < 40);
    QCOMPARE(paintLayer(layer, marks, frame, ViaPatternPreviews(), &index), paintLayer(layer, marks, frame));

    // A repaint of a small part of the widget: only what reaches it, and there the same picture.
    CanvasPaintFrame whole = frameOf(QTransform::fromScale(0.4, 0.4), 400, 400);
    CanvasPaintFrame exposed = whole;
    // At scale 0.4 these 40 x 40 widget pixels cover 100 x 100 layer pixels, about four rows and
    // columns of the grid. Only this part is compared, as the partial repaint owes nothing outside
    // it.
    exposed.paintRect = QRect(0, 0, 40, 40);
    const PadViaRenderItems few = buildPadViaRenderItems(layer, exposed, marks, &index);
    QVERIFY(few.pads.size() < 30);
    QVERIFY(few.vias.size() < 30);
    QCOMPARE(paintLayer(layer, marks, exposed, ViaPatternPreviews(), &index).copy(exposed.paintRect),
             paintLayer(layer, marks, whole).copy(exposed.paintRect));
}

// The layer itself is empty, so everything seen comes from the previews.
void PadViaPainterTest::patternPreviews() {
    ProjectImage layer = cadLayer();
    ViaPatternPreviews previews;
    previews.linear = {viaAt(QPoint(50, 50), 20.0, 0.0), viaAt(QPoint(150, 50), 20.0, 0.0)};
    previews.hasCircularCentre = true;
    previews.circularCentre = QPointF(100.0, 150.0);
    const QImage image = paintLayer(layer, CanvasObjectMarks(), frameOf(), previews);
    const QColor fill = overBlack({QColor(0, 220, 255, 58)});
    // Probes lie 10 pixels off the centre in both directions, about 14 away: inside the radius of
    // 20 but clear of the cross drawn through the centre.
    QVERIFY(near(image.pixelColor(60, 40), fill));
    QVERIFY(near(image.pixelColor(160, 40), fill));
    QCOMPARE(image.pixelColor(100, 100), QColor(Qt::black));
    // The circular array's centre: a cross reaching 10 pixels out.
    QVERIFY(image.pixelColor(109, 150).blue() > 200);
    QCOMPARE(image.pixelColor(113, 150), QColor(Qt::black));
}

namespace {

// Nine preview VIAs at fractional positions; those of the first row and column sit past the widget's top and left
// edges, where at 1:1 only their crosses reach in. Small VIAs are copied from pictures rendered to an eighth of a
// pixel, so their centres are put on eighths of a widget pixel, where the copy lands exactly where the shape would.
QList<CADVia> previewGrid(double radius, const QTransform &view, bool onEighths) {
    // The first row and column start at about -12, the others fall inside the default widget at
    // 1:1. Rounding happens in widget space, because the eighths depend on the view: x = 24.85
    // with an offset of 0.37 is 25.22 on the widget, moves to 25.25 and maps back to 24.88.
    QList<CADVia> vias;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            CADVia via = viaAt(QPoint(), radius, 0.3, QStringLiteral("via_%1_%2").arg(row).arg(column));
            QPointF centre(-12.4 + 37.25 * column, -12.6 + 41.7 * row);
            if (onEighths) {
                const QPointF widget = view.map(centre);
                centre = view.inverted().map(QPointF(std::round(widget.x() * 8.0), std::round(widget.y() * 8.0)) / 8.0);
            }
            // viaAt() takes whole pixels, so center stays at the origin and the fractional
            // position is carried here alone.
            via.precise_image_center = centre;
            vias.append(via);
        }
    }
    return vias;
}

// Clips and crops to the frame's cull rectangle, as a partial repaint would. The image is always
// kSize square, so the frame's widget must be too. Without a cache nothing is kept between calls.
QImage paintPreview(const ProjectImage &layer, const QList<CADVia> &vias, const CanvasPaintFrame &frame,
                    ViaPreviewStampCache *cache = nullptr) {
    QImage image = blankImage();
    QPainter painter(&image);
    painter.setClipRect(frame.cullRect());
    paintViaPatternPreview(painter, layer, vias, frame, cache);
    return image.copy(frame.cullRect());
}

QImage paintEachVia(const ProjectImage &layer, const QList<CADVia> &vias, const CanvasPaintFrame &frame) {
    QImage image = blankImage();
    QPainter painter(&image);
    paintViaPatternPreviewEachVia(painter, layer, vias, frame);
    return image.copy(frame.cullRect());
}

// The largest difference of two pictures of one size in any colour channel of any pixel.
int largestDifference(const QImage &a, const QImage &b) {
    // One more than two 8-bit channels can differ, so a size mismatch fails any tolerance.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// A copied picture is laid over the widget in one step instead of shape by shape: the colours may round apart by a
// unit. A VIA that is drawn as shapes gives the very same pixels.
constexpr int kCopyRounding = 1;

} // namespace

// A null exposed rect means the whole widget. The radius also picks the kind of check: below 10
// the test allows for copied pictures, while radius 16 at zoom 3 is 48 widget pixels and is
// expected to be drawn as shapes.
void PadViaPainterTest::previewDrawsWhatEachViaDraws_data() {
    QTest::addColumn<QTransform>("view");
    QTest::addColumn<QRect>("exposed");
    QTest::addColumn<bool>("directional");
    QTest::addColumn<double>("radius");
    QTest::newRow("at 1:1, a fractional offset") << QTransform(1, 0, 0, 1, 0.37, 0.81) << QRect() << false << 9.0;
    QTest::newRow("zoomed in") << QTransform(2.5, 0, 0, 2.5, 3.1, -7.4) << QRect() << false << 9.0;
    QTest::newRow("zoomed out") << QTransform(0.3, 0, 0, 0.3, 1.2, 2.9) << QRect() << false << 9.0;
    QTest::newRow("a part exposed") << QTransform(1.5, 0, 0, 1.5, 0.5, 0.25) << QRect(30, 20, 70, 50) << false << 9.0;
    QTest::newRow("turned, calibrated apart along x and y")
        << QTransform(1.2, 0.4, -0.4, 1.2, 60.3, 5.7) << QRect() << true << 9.0;
    QTest::newRow("VIAs too big to copy, anywhere in their pixels")
        << QTransform(3.0, 0, 0, 3.0, 0.37, 0.81) << QRect() << false << 16.0;
}

// Every VIA from one shape or its picture, culled to the repainted part: the same pixels as every VIA built and
// stroked on its own.
void PadViaPainterTest::previewDrawsWhatEachViaDraws() {
    QFETCH(QTransform, view);
    QFETCH(QRect, exposed);
    QFETCH(bool, directional);
    QFETCH(double, radius);
    ProjectImage layer = cadLayer();
    // One pixel counts 1.3 times as much along y as along x, so a VIA round in calibrated units is
    // an ellipse in pixels, which the view then turns as well.
    if (directional)
        QVERIFY(layer.setDirectionalCalibration(0.1, QTransform(1.0, 0.0, 0.0, 1.3, 0.0, 0.0)));
    // Only the small VIAs are put on eighths. The big ones keep arbitrary positions, since shapes
    // need no such alignment to match exactly.
    const QList<CADVia> vias = previewGrid(radius, view, radius < 10.0);
    CanvasPaintFrame frame = frameOf(view);
    frame.paintRect = exposed;
    CanvasPaintFrame whole = frameOf(view);
    // The reference is painted over the whole widget and cropped afterwards, so a VIA wrongly
    // culled at the border of the exposed part shows up as a difference.
    const QImage each = paintEachVia(layer, vias, whole).copy(frame.cullRect());
    const QImage preview = paintPreview(layer, vias, frame);
    if (radius < 10.0)
        QVERIFY(largestDifference(preview, each) <= kCopyRounding);
    else
        QCOMPARE(preview, each);
    // Two empty pictures would also be equal, so this makes sure that something was drawn.
    QVERIFY(each != blankImage().copy(frame.cullRect()));
}

// The kept shapes and pictures serve a panned view and are rebuilt for a new zoom.
void PadViaPainterTest::previewShapesKeptAcrossPaints() {
    const ProjectImage layer = cadLayer();
    ViaPreviewStampCache cache;
    const QTransform first(1.0, 0, 0, 1.0, 0.5, 0.25);
    const QList<CADVia> vias = previewGrid(6.0, first, true);
    QVERIFY(largestDifference(paintPreview(layer, vias, frameOf(first), &cache),
                              paintEachVia(layer, vias, frameOf(first))) <= kCopyRounding);
    const qsizetype sprites = cache.spriteCount();
    // Shows that copied pictures were in fact used; otherwise the unchanged count below would
    // prove nothing.
    QVERIFY(sprites > 0);

    // The pan is exactly 13 and 7 pixels, from 0.5 to 13.5 and from 0.25 to 7.25. The VIAs keep
    // their fractions of a pixel, so the pictures at hand fit and the count must not grow.
    const CanvasPaintFrame panned = frameOf(QTransform(1.0, 0, 0, 1.0, 13.5, 7.25));
    QVERIFY(largestDifference(paintPreview(layer, vias, panned, &cache), paintEachVia(layer, vias, panned)) <=
            kCopyRounding);
    QCOMPARE(cache.spriteCount(), sprites);

    const QTransform zoomed(2.0, 0, 0, 2.0, 1.0, 0.5);
    // The centres are rounded again because eighths of a widget pixel fall elsewhere in the layer
    // at the new zoom. The same cache is passed on, so a picture left from the old zoom would show
    // as a wrong size.
    const QList<CADVia> zoomedVias = previewGrid(6.0, zoomed, true);
    QVERIFY(largestDifference(paintPreview(layer, zoomedVias, frameOf(zoomed), &cache),
                              paintEachVia(layer, zoomedVias, frameOf(zoomed))) <= kCopyRounding);
}

namespace {

// A layer of 30 x 30 pads and VIAs, the VIA at index 7 selected and a pad marked unconnected.
ProjectImage gridLayer(CanvasObjectMarks *marks) {
    // The grid is row by row, so VIA 7 sits in row 0 at (193, 18), and pad_2_3 starts at (75, 50).
    // The marks must not be null; only the fields set below are touched.
    ProjectImage layer = cadLayer();
    QList<CADPad> pads;
    QList<CADVia> vias;
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 30; ++column) {
            const QString suffix = QStringLiteral("%1_%2").arg(row).arg(column);
            pads.append(padAt(QRect(column * 25, row * 25, 10, 6), QStringLiteral("pad_") + suffix));
            vias.append(viaAt(QPoint(column * 25 + 18, row * 25 + 18), 4.5, 0.3, QStringLiteral("via_") + suffix));
        }
    }
    layer.setPads(pads);
    layer.setVias(vias);
    marks->selectedObjectKind = ObjectKind::Via;
    marks->selectedObjectIndex = 7;
    marks->electricalMarkersEnabled = true;
    marks->electricalMarkerSets[UnconnectedPads] = {QStringLiteral("pad_2_3")};
    return layer;
}

} // namespace

void PadViaPainterTest::rasterCacheDrawsWhatThePainterDraws_data() {
    QTest::addColumn<QTransform>("view");
    QTest::addColumn<bool>("holes");
    QTest::newRow("at fit, a fractional offset") << QTransform(0.53, 0, 0, 0.53, 3.25, 7.5) << false;
    // Shows layer x from 40 to about 173 and y from about 27 to 127. The marked pad is in view,
    // while the selected VIA at x = 193 is not.
    QTest::newRow("zoomed into a part") << QTransform(3.0, 0, 0, 3.0, -120.0, -80.0) << false;
    // The 3 mm hole is 30 layer pixels across and lands near (162, 167) on the widget, so the
    // picture must include it.
    QTest::newRow("a board outline with holes") << QTransform(0.53, 0, 0, 0.53, 3.25, 7.5) << true;
}

// The reference draws the pads and VIAs and then the holes straight onto the image, without an
// index. One call to the cache has to give the same result, holes included.
void PadViaPainterTest::rasterCacheDrawsWhatThePainterDraws() {
    QFETCH(QTransform, view);
    QFETCH(bool, holes);
    CanvasObjectMarks marks;
    ProjectImage layer = gridLayer(&marks);
    if (holes) {
        layer.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
        MechanicalHole hole;
        hole.center = QPointF(300, 300);
        hole.diameter_mm = 3.0;
        layer.setMechanicalHoles({hole});
    }
    const CanvasPaintFrame frame = frameOf(view, 400, 300);
    QImage direct = blankImage(400, 300);
    {
        // The inner scope ends the painter before its image is compared.
        QPainter painter(&direct);
        const PadViaRenderItems items = buildPadViaRenderItems(layer, frame, marks);
        paintPadViaItems(painter, items.pads, items.vias);
        paintMechanicalHoles(painter, layer, frame);
    }
    LayerSpatialIndex index;
    PadViaRasterCache cache;
    QImage cached = blankImage(400, 300);
    {
        QPainter painter(&cached);
        QVERIFY(cache.paint(painter, layer, frame, marks, &index, false, ViewportRaster::kMaximumPixels));
    }
    QCOMPARE(cache.renderCount(), 1);
    QVERIFY(direct != blankImage(400, 300));
    // Compositing through a transparent raster rounds differently by a level at most.
    QVERIFY2(testing::largestChannelDifference(direct, cached) <= 2,
             qPrintable(QString::number(testing::largestChannelDifference(direct, cached))));
}

// The renders column counts both paints of the test: 1 means that the second reused the raster, 2
// that it had to render again. A missed render would leave a stale picture, a needless one would
// cost speed.
void PadViaPainterTest::rasterCacheReuse_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("interacting");
    QTest::addColumn<int>("renders");
    QTest::newRow("nothing changed") << 0 << false << 1;
    QTest::newRow("panned by whole pixels") << 1 << false << 1;
    // The raster holds whole pixels, so half a pixel of movement cannot be made up by shifting it.
    QTest::newRow("panned by half a pixel") << 2 << false << 2;
    QTest::newRow("zoomed") << 3 << false << 2;
    // During interaction the raster of the old zoom may stand in, so no new render is expected.
    QTest::newRow("zoomed while interacting") << 3 << true << 1;
    QTest::newRow("a new VIA list") << 4 << false << 2;
    QTest::newRow("another VIA selected") << 5 << false << 2;
    // The VIA loses its selected colour when the trace takes the selection, so the raster is out
    // of date. In the next row no pad or VIA was selected before, so the same change leaves it
    // valid.
    QTest::newRow("a trace selected instead") << 6 << false << 2;
    QTest::newRow("a trace selected, nothing was") << 7 << false << 1;
    QTest::newRow("blink phase with a VIA highlighted") << 8 << false << 2;
    // Traces are not part of this raster, so their blinking must not force a render. In the row
    // above a VIA blinks, and it must.
    QTest::newRow("blink phase, only traces highlighted") << 9 << false << 1;
    QTest::newRow("another layer colour") << 10 << false << 2;
}

void PadViaPainterTest::rasterCacheReuse() {
    QFETCH(int, change);
    QFETCH(bool, interacting);
    CanvasObjectMarks marks;
    ProjectImage layer = gridLayer(&marks);
    // Active in every row, so what a blink change means depends only on which highlight set is
    // filled below.
    marks.networkHighlightActive = true;
    if (change == 7)
        marks.selectedObjectKind = std::nullopt;
    if (change == 8)
        marks.networkHighlight[HighlightVias] = {QStringLiteral("via_1_1")};
    if (change == 9)
        marks.networkHighlight[HighlightTraces] = {QStringLiteral("trace_1")};
    CanvasPaintFrame frame = frameOf(QTransform(0.5, 0, 0, 0.5, 10, 10), 400, 300);
    PadViaRasterCache cache;
    QImage image = blankImage(400, 300);
    QPainter painter(&image);
    // The first paint always has to render, as the cache is still empty. The state that rows 7, 8
    // and 9 start from must therefore be set before it, while the change itself follows.
    QVERIFY(cache.paint(painter, layer, frame, marks, nullptr, false, ViewportRaster::kMaximumPixels));

    switch (change) {
    case 1:
        // Moves the picture by 20 and -14 whole pixels at the same scale.
        frame.view = QTransform(0.5, 0, 0, 0.5, 30, -4);
        break;
    case 2:
        frame.view = QTransform(0.5, 0, 0, 0.5, 10.5, 10);
        break;
    case 3:
        frame.view = QTransform(0.6, 0, 0, 0.6, 10, 10);
        break;
    case 4: {
        // A local copy is edited and set back, so the layer changes through its setter. One VIA
        // moved by one pixel must be enough to outdate the raster.
        QList<CADVia> vias = layer.vias();
        vias[3].center += QPoint(1, 0);
        layer.setVias(vias);
        break;
    }
    case 5:
        marks.selectedObjectIndex = 8;
        break;
    // Both cases make the same change; they differ only in whether a VIA was selected during the
    // first paint.
    case 6:
    case 7:
        marks.selectedObjectKind = ObjectKind::Trace;
        marks.selectedObjectIndex = 2;
        break;
    case 8:
    case 9:
        marks.blinkVisible = false;
        break;
    case 10:
        layer.setColor(QStringLiteral("#00ff00"));
        break;
    default:
        break;
    }
    QVERIFY(cache.paint(painter, layer, frame, marks, nullptr, interacting, ViewportRaster::kMaximumPixels));
    // The count is cast because QTEST compares it with a column of type int.
    QTEST(int(cache.renderCount()), "renders");
}

// The test class is defined in a source file and uses Q_OBJECT, so the moc output has to be
// included below it; without it the meta-object that QTest uses to find the slots would be
// undefined.
QTEST_MAIN(PadViaPainterTest)
#include "test_canvas_padviapainter.moc"
