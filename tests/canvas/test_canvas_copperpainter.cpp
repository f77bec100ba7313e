/*
 * Checks how copper areas, their islands, unfinished drafts and the cached raster look and when
 * they are recomputed. Areas, marks and editor state go into buildCopperPaintScene, which yields a
 * list of paint items; tests either inspect those items or paint them onto a black image and read
 * pixels back. Raster tests build scenes by hand and pass them to CopperRasterCache, using its
 * render count and image to tell reuse from a new render. CopperIslandCache and CopperRasterCache
 * keep state between paints, so the order of paints inside a test is part of what is checked.
 */
#include "canvaseditorfixture.h"
#include "copperareapainter.h"
#include "copperislandcache.h"
#include "copperrastercache.h"
#include "paintrecorder.h"

#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// Images and viewports built from this are 300 x 300. Some coordinates rely on that limit: a
// cursor at x = 400 or an item at (600, 600) must fall outside, so enlarging it changes what those
// tests check.
constexpr int kSize = 300;
// Tests that never set a layer colour still expect outlines derived from this one, so it has to
// match the colour the fixture gives its layer. It also equals the (255, 220, 0) expected when a
// colour name cannot be parsed.
const QColor kLayerColour(0xff, 0xdc, 0x00);

// QColor keeps alpha with 16 bits and compares it exactly. An expected 0.52 therefore has to go
// through setAlphaF as well; the nearest 8-bit value, 133 of 255, is about 0.5216 and would not
// compare equal.
QColor alphaF(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// QRect::bottomRight() is the last pixel inside the rectangle, not its far edge: QRect(20, 20,
// 100, 80) passes the corners (20, 20) and (119, 99).
CopperArea polygonArea(const QString &id, const QRect &rect) {
    return makeRectangleCopperArea(id, rect.topLeft(), rect.bottomRight());
}

// QPainterPath fills by the odd-even rule unless told otherwise, so a rectangle listed inside
// another becomes a hole, while separate rectangles become separate pieces. Each rectangle adds
// five path elements: one move and four lines.
QPainterPath rectanglesPath(const QList<QRectF> &rects) {
    QPainterPath path;
    for (const QRectF &rect : rects)
        path.addRect(rect);
    return path;
}

// A GND plane whose valid fill is the given rectangles.
CopperArea plane(const QString &id, const QList<QRectF> &fill) {
    // The drawn boundary is the same whatever fill is passed, so a test can tell from an item's
    // path whether the fill or the boundary was used.
    CopperArea area = polygonArea(id, QRect(10, 10, 200, 200));
    area.ground_plane = true;
    area.fill_valid = true;
    area.fill_path = rectanglesPath(fill);
    // The signature stands for the fill's content. A test that replaces fill_path afterwards must
    // change the signature too if the area is meant to count as refilled.
    area.fill_signature = QByteArrayLiteral("fill-1");
    return area;
}

// Paints the items directly, without a raster cache, and so serves as the reference picture for
// the cached paths.
QImage paintScene(const CopperPaintScene &scene) {
    QImage image = testing::blackImage(kSize, kSize);
    QPainter painter(&image);
    paintCopperScene(painter, scene);
    // Ends painting before the image leaves the function, so no painter is still active on it when
    // the caller gets it.
    painter.end();
    return image;
}

// A scene of one clipped item, as the raster cache keeps it.
CopperPaintScene cachedScene(const QTransform &view) {
    CopperPaintScene scene;
    // The path stays in source coordinates and the view travels as a transform. Tests that pan or
    // zoom rebuild the scene with another view and pass the same view to the cache.
    scene.sourceTransform = view;
    CopperPaintItem item;
    item.sourcePath = rectanglesPath({QRectF(20, 20, 100, 60), QRectF(150, 150, 40, 40)});
    item.sourceKey = QByteArrayLiteral("area");
    item.fillColor = QColor(255, 220, 0, 120);
    item.outlineColor = QColor(255, 240, 120);
    // The raster cache needs at least one item with a clipped stroke. With this flag off it
    // refuses the scene, as the first rasterDeclines row checks.
    item.clippedStroke = true;
    scene.items.append(item);
    return scene;
}

// A scene of one clipped item of many small squares: too large to be rendered on the GUI thread.
CopperPaintScene largeScene(const QTransform &view) {
    CopperPaintScene scene = cachedScene(view);
    QList<QRectF> squares;
    // Squares of 18 at a pitch of 27 leave gaps of 9. The last one spans 258 to 276, so the grid
    // fits the 300 pixel view, and 100 squares of five elements give a path of 500 elements.
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
            squares.append(QRectF(15 + 27 * column, 15 + 27 * row, 18, 18));
    scene.items.first().sourcePath = rectanglesPath(squares);
    // The path differs from the one in cachedScene, so the item gets a key of its own.
    scene.items.first().sourceKey = QByteArrayLiteral("squares");
    return scene;
}

bool isBlack(const QImage &image) {
    return image == testing::blackImage(image.width(), image.height());
}

} // namespace

// Qt Test runs the private slots in order and feeds a test from the slot of the same name ending
// in _data, once per row. Since Q_OBJECT is used in a .cpp file, the generated .moc has to be
// included at the end.
class CopperPainterTest : public QObject {
    Q_OBJECT

private slots:
    void colourRules_data();
    void colourRules();
    void voidsAndFailedFillsOnScreen();
    void islandsOfHighlightedAndMarkedCopper();
    void islandSplitsOnlyAfterAChange();
    void polygonAndRectangleDrafts();
    void rasterAndDirectPaintingLookAlike();
    void rasterReuse_data();
    void rasterReuse();
    void rasterDeclines_data();
    void rasterDeclines();
    void largeSceneRenderedInTheBackground();
    void itemsOutsideTheViewAreNotDrawn();
    void voidAndBreakDrafts_data();
    void voidAndBreakDrafts();
};

void CopperPainterTest::colourRules_data() {
    QTest::addColumn<CopperArea>("area");
    QTest::addColumn<QString>("layerColour");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<int>("state"); // 0 plain, 1 selected, 2 highlighted, 3 connected, 4 unconnected
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("outline");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("dashed");
    QTest::addColumn<bool>("clipped");

    const CopperArea drawn = polygonArea(QStringLiteral("area_1"), QRect(20, 20, 100, 80));
    // Fill and outline alphas are scaled by the layer opacity: at 0.5 the plain 0.52 and 0.95
    // become 0.26 and 0.475, which the second row expects.
    const QColor plainOutline = alphaF(kLayerColour.lighter(130), 0.95);
    QTest::newRow("plain") << drawn << QString("#ffdc00") << 1.0 << 0 << alphaF(kLayerColour, 0.52) << plainOutline
                           << 1.5 << false << false;
    QTest::newRow("layer opacity") << drawn << QString("#ffdc00") << 0.5 << 0 << alphaF(kLayerColour, 0.26)
                                   << alphaF(kLayerColour.lighter(130), 0.475) << 1.5 << false << false;
    // The name cannot be parsed as a colour, so the fallback yellow is used. It equals
    // kLayerColour, which is why the plain outline is expected here too.
    QTest::newRow("not a colour") << drawn << QString("copper-ish") << 1.0 << 0 << alphaF(QColor(255, 220, 0), 0.52)
                                  << plainOutline << 1.5 << false << false;
    QTest::newRow("selected") << drawn << QString("#ffdc00") << 1.0 << 1 << alphaF(QColor(0, 225, 255), 0.48)
                              << QColor(0, 235, 255) << 3.0 << false << false;
    QTest::newRow("highlighted") << drawn << QString("#ffdc00") << 1.0 << 2 << alphaF(kLayerColour.lighter(175), 0.72)
                                 << kLayerColour.lighter(235) << 3.0 << false << false;
    QTest::newRow("connected") << drawn << QString("#ffdc00") << 1.0 << 3 << alphaF(QColor(70, 255, 120), 0.3)
                               << QColor(70, 255, 120) << 3.0 << false << false;
    QTest::newRow("unconnected") << drawn << QString("#ffdc00") << 1.0 << 4 << alphaF(QColor(255, 82, 82), 0.3)
                                 << QColor(255, 82, 82) << 3.0 << false << false;

    // Warnings leave the fill colour as it is and change only the outline, to amber and dashed.
    // The stroke is clipped because the item shows a computed fill and not a drawn boundary.
    CopperArea warned = plane(QStringLiteral("gnd"), {QRectF(10, 10, 200, 200)});
    warned.fill_warnings = QStringList{QStringLiteral("Clearance narrowed")};
    QTest::newRow("valid fill with issues") << warned << QString("#ffdc00") << 1.0 << 0 << alphaF(kLayerColour, 0.52)
                                            << QColor(0xff, 0xad, 0x42) << 1.5 << true << true;
    // Invalid with no refill pending means the fill failed: there is no fill to show, so the
    // boundary is drawn in solid red with nothing inside.
    CopperArea failed = plane(QStringLiteral("gnd"), {});
    failed.fill_valid = false;
    QTest::newRow("failed fill") << failed << QString("#ffdc00") << 1.0 << 0 << QColor(Qt::transparent)
                                 << QColor(255, 50, 50) << 1.5 << false << false;
    CopperArea stale = plane(QStringLiteral("gnd"), {QRectF(30, 30, 50, 50)});
    stale.fill_valid = false;
    // This flag is what separates a stale fill from a failed one. Both have fill_valid off, but
    // with a refill pending the old path stays, outlined in dashed amber and without a fill
    // colour.
    stale.refill_required = true;
    QTest::newRow("stale fill") << stale << QString("#ffdc00") << 1.0 << 0 << QColor(Qt::transparent)
                                << QColor(0xff, 0xad, 0x42) << 1.5 << true << true;
    CopperArea voidArea = polygonArea(QStringLiteral("void"), QRect(20, 20, 50, 50));
    voidArea.copper_void = true;
    // A void is drawn from its own points and never filled. It is tested in the selected state
    // because an unselected void paints nothing.
    voidArea.void_points = {QPointF(20, 20), QPointF(70, 20), QPointF(70, 70)};
    QTest::newRow("selected void") << voidArea << QString("#ffdc00") << 1.0 << 1 << QColor(Qt::transparent)
                                   << QColor(0x8c, 0xe7, 0xff) << 3.0 << true << false;
}

void CopperPainterTest::colourRules() {
    QFETCH(CopperArea, area);
    QFETCH(QString, layerColour);
    QFETCH(double, opacity);
    QFETCH(int, state);
    QFETCH(QColor, fill);
    QFETCH(QColor, outline);
    QFETCH(double, width);
    QFETCH(bool, dashed);
    QFETCH(bool, clipped);

    testing::CanvasEditorFixture fixture(0.1, kSize);
    fixture.layer().setColor(layerColour);
    fixture.layer().setOpacity(opacity);
    fixture.layer().setCopperAreas({area});
    CanvasObjectMarks marks;
    // Switched on for all rows so that the connected and unconnected states can show. Rows that
    // put no id into a marker set are not affected.
    marks.electricalMarkersEnabled = true;
    if (state == 1) {
        marks.selectedObjectKind = ObjectKind::CopperArea;
        // The selection is an index into the layer's list of areas, whereas highlights and markers
        // go by area id. With a single area the index is 0.
        marks.selectedObjectIndex = 0;
    } else if (state == 2) {
        marks.networkHighlight[HighlightCopperAreas].insert(area.id);
    } else if (state == 3) {
        marks.electricalMarkerSets[ConnectedCopperAreas].insert(area.id);
    } else if (state == 4) {
        marks.electricalMarkerSets[UnconnectedCopperAreas].insert(area.id);
    }
    CopperIslandCache islands;
    const CopperPaintScene scene =
        buildCopperPaintScene(fixture.layer(), testing::paintFrame(kSize), marks, fixture.editor, islands);
    QCOMPARE(scene.items.size(), 1);
    const CopperPaintItem &item = scene.items.first();
    QCOMPARE(item.fillColor, fill);
    QCOMPARE(item.outlineColor, outline);
    QCOMPARE(item.outlineWidth, width);
    QCOMPARE(item.dashed, dashed);
    QCOMPARE(item.clippedStroke, clipped);
    // Comparing the tag with a QLatin1String compares the text; two plain char pointers would
    // compare addresses.
    if (QTest::currentDataTag() == QLatin1String("stale fill")) // the old fill stays in view
        QCOMPARE(item.sourcePath, area.fill_path);
    if (QTest::currentDataTag() == QLatin1String("failed fill"))
        QCOMPARE(item.sourcePath, CopperArea::outlinePath(area));
}

void CopperPainterTest::voidsAndFailedFillsOnScreen() {
    testing::CanvasEditorFixture fixture(0.1, kSize);
    CopperArea voidArea = polygonArea(QStringLiteral("void"), QRect(20, 20, 60, 60));
    voidArea.copper_void = true;
    voidArea.void_points = {QPointF(20, 20), QPointF(80, 20), QPointF(80, 80), QPointF(20, 80)};
    CopperArea failed = plane(QStringLiteral("gnd"), {});
    // Moves the boundary away from the void so the two cannot overlap: its left edge runs along x
    // = 120 and its middle is (170, 170), the two spots sampled below.
    failed.outline = {QPoint(120, 120), QPoint(220, 120), QPoint(220, 220), QPoint(120, 220)};
    failed.fill_valid = false;
    fixture.layer().setCopperAreas({voidArea, failed});

    CopperIslandCache islands;
    CanvasObjectMarks marks;
    const CanvasPaintFrame frame = testing::paintFrame(kSize);
    QImage image = paintScene(buildCopperPaintScene(fixture.layer(), frame, marks, fixture.editor, islands));
    // The unselected void leaves no trace; the failed fill shows its outline in red and nothing inside.
    QCOMPARE(image.pixelColor(20, 50), QColor(Qt::black));
    QCOMPARE(image.pixelColor(50, 50), QColor(Qt::black));
    QVERIFY(image.pixelColor(120, 170).red() > 150 && image.pixelColor(120, 170).green() < 70);
    QCOMPARE(image.pixelColor(170, 170), QColor(Qt::black));

    marks.selectedObjectKind = ObjectKind::CopperArea;
    // Index 0 is the void, the first area in the list given to the layer.
    marks.selectedObjectIndex = 0;
    image = paintScene(buildCopperPaintScene(fixture.layer(), frame, marks, fixture.editor, islands));
    QVERIFY(image.pixelColor(20, 21).blue() > 200); // its dashed outline starts at the corner
    QCOMPARE(image.pixelColor(50, 50), QColor(Qt::black));
}

void CopperPainterTest::islandsOfHighlightedAndMarkedCopper() {
    testing::CanvasEditorFixture fixture(0.1, kSize);
    // The two rectangles do not touch, so the fill splits into two islands, addressed as
    // gnd_island_0 and gnd_island_1.
    const CopperArea split = plane(QStringLiteral("gnd"), {QRectF(20, 20, 40, 40), QRectF(120, 120, 40, 40)});
    const CopperArea whole = plane(QStringLiteral("single"), {QRectF(200, 20, 40, 40)});
    fixture.layer().setCopperAreas({split, whole});
    CanvasObjectMarks marks;
    // An area with one island is highlighted by its own id. The mark then goes on the area's own
    // item, at index 3, and no extra island item is added.
    marks.networkHighlight[HighlightCopperAreas] = {QStringLiteral("gnd_island_1"), QStringLiteral("single")};
    marks.electricalMarkersEnabled = true;
    marks.electricalMarkerSets[ConnectedCopperAreas] = {QStringLiteral("gnd_island_0")};
    CopperIslandCache islands;
    const CopperPaintScene scene =
        buildCopperPaintScene(fixture.layer(), testing::paintFrame(kSize), marks, fixture.editor, islands);
    // The plane, its two marked islands (in island order: the upper one first), and the single-island area once.
    QCOMPARE(scene.items.size(), 4);
    QCOMPARE(scene.items.at(1).sourcePath.boundingRect(), QRectF(20, 20, 40, 40));
    QCOMPARE(scene.items.at(1).outlineColor, QColor(70, 255, 120));
    QCOMPARE(scene.items.at(2).sourcePath.boundingRect(), QRectF(120, 120, 40, 40));
    QCOMPARE(scene.items.at(2).outlineColor, kLayerColour.lighter(235));
    QCOMPARE(scene.items.at(2).outlineWidth, 3.0);
    QVERIFY(scene.items.at(2).clippedStroke);
    QCOMPARE(scene.items.at(3).outlineColor, kLayerColour.lighter(235));

    // Markers hidden: the marked island is not coloured, the highlighted one still is.
    marks.electricalMarkersEnabled = false;
    QCOMPARE(
        buildCopperPaintScene(fixture.layer(), testing::paintFrame(kSize), marks, fixture.editor, islands).items.size(),
        3);
}

void CopperPainterTest::islandSplitsOnlyAfterAChange() {
    testing::CanvasEditorFixture fixture(0.1, kSize);
    fixture.layer().setCopperAreas({plane(QStringLiteral("gnd"), {QRectF(20, 20, 40, 40), QRectF(120, 120, 40, 40)}),
                                    polygonArea(QStringLiteral("area_2"), QRect(200, 200, 40, 40))});
    CanvasObjectMarks marks;
    CopperIslandCache islands;
    const CanvasPaintFrame frame = testing::paintFrame(kSize);
    // The scene is thrown away; only the cache's split count matters. All calls share one cache,
    // so the count adds up across the whole test.
    const auto paint = [&] { buildCopperPaintScene(fixture.layer(), frame, marks, fixture.editor, islands); };

    paint();
    QCOMPARE(islands.splitCount(), 0); // no highlight and no markers: no split at all
    // A marker set that holds ids asks for the split even while the markers are hidden.
    marks.electricalMarkerSets[UnconnectedCopperAreas] = {QStringLiteral("nothing")};
    paint();
    QCOMPARE(islands.splitCount(), 2);
    for (int repaint = 0; repaint < 5; ++repaint)
        paint();
    QCOMPARE(islands.splitCount(), 2);

    // The plane is refilled: a new fill with a new signature is split again, the other area is not.
    QList<CopperArea> areas = fixture.layer().copperAreas();
    // Path and signature change together for the first area only, so the count goes from 2 to 3
    // and stays there on the second paint.
    areas[0].fill_path = rectanglesPath({QRectF(20, 20, 40, 40)});
    areas[0].fill_signature = QByteArrayLiteral("fill-2");
    fixture.layer().setCopperAreas(areas);
    paint();
    paint();
    QCOMPARE(islands.splitCount(), 3);
    // A copy of the list with equal areas changes nothing.
    fixture.layer().setCopperAreas(QList<CopperArea>(areas.cbegin(), areas.cend()));
    paint();
    QCOMPARE(islands.splitCount(), 3);
}

void CopperPainterTest::polygonAndRectangleDrafts() {
    testing::CanvasEditorFixture fixture(0.1, kSize);
    CADLayerEditor &editor = fixture.editor;
    CopperIslandCache islands;
    // At half scale the expected geometry shows whether points were mapped to the view: (20, 20)
    // and (120, 120) must come out as (10, 10) and (60, 60).
    const CanvasPaintFrame frame = testing::paintFrame(kSize, QTransform::fromScale(0.5, 0.5));
    editor.setTool(PCBDrawingToolPolygonCopperArea);
    QVERIFY(editor.addAreaPolygonPoint(QPoint(20, 20)));
    editor.setCursorPoint(QPointF(120, 20));

    CopperPaintScene scene = buildCopperPaintScene(fixture.layer(), frame, CanvasObjectMarks(), editor, islands);
    QVERIFY(scene.hasPreview);
    QCOMPARE(scene.previewPath.elementCount(), 2); // open: the point and the cursor
    QCOMPARE(scene.previewFill.alpha(), 0);
    // Handles mark placed points only; the cursor gets none. The first point has the larger,
    // highlighted handle, and later points get a half size of 4.
    QCOMPARE(scene.previewHandles.size(), 1);
    QCOMPARE(scene.previewHandles.first().halfSize, 5.5);
    QVERIFY(scene.previewHandles.first().highlighted);

    QVERIFY(editor.addAreaPolygonPoint(QPoint(120, 20)));
    editor.setCursorPoint(QPointF(120, 120));
    scene = buildCopperPaintScene(fixture.layer(), frame, CanvasObjectMarks(), editor, islands);
    // Two placed points and the cursor make three corners, which is the least that encloses an
    // area, so the preview is now filled.
    QCOMPARE(scene.previewFill.alpha(), 70);
    QCOMPARE(scene.previewPath.boundingRect(), QRectF(10, 10, 50, 50));
    QCOMPARE(scene.previewHandles.size(), 2);
    QCOMPARE(scene.previewHandles.last().halfSize, 4.0);
    QCOMPARE(scene.previewOutline, kLayerColour.lighter(150));

    editor.setTool(PCBDrawingToolRectangularCopperArea);
    QVERIFY(editor.beginRectangleArea(QPoint(40, 40)));
    editor.updateCursor(QPoint(140, 100), 0.0);
    scene = buildCopperPaintScene(fixture.layer(), frame, CanvasObjectMarks(), editor, islands);
    QVERIFY(scene.hasDraft);
    // Only one kind of draft shows at a time: after the change of tool the polygon preview is
    // gone.
    QVERIFY(!scene.hasPreview);
    // Corners (40, 40) and (140, 100) at half scale give the rectangle from (20, 20) to (70, 50).
    QCOMPARE(scene.draftPath.boundingRect(), QRectF(20, 20, 50, 30));
    QCOMPARE(scene.draftFill, QColor(0xff, 0xdc, 0x00, 80));
}

void CopperPainterTest::rasterAndDirectPaintingLookAlike() {
    testing::CanvasEditorFixture fixture(0.1, kSize);
    CopperArea gnd = plane(QStringLiteral("gnd"), {QRectF(20, 20, 120, 80), QRectF(160, 40, 60, 160)});
    CopperArea holed = plane(QStringLiteral("holed"), {});
    // The small rectangle lies inside the large one and becomes a hole, so the comparison also
    // covers clipping strokes along an inner edge.
    holed.fill_path = rectanglesPath({QRectF(30, 150, 100, 100), QRectF(60, 180, 30, 30)});
    fixture.layer().setCopperAreas({gnd, holed, polygonArea(QStringLiteral("drawn"), QRect(230, 20, 50, 50))});
    fixture.editor.setTool(PCBDrawingToolRectangularCopperArea);
    QVERIFY(fixture.editor.beginRectangleArea(QPoint(100, 100)));
    fixture.editor.updateCursor(QPoint(200, 260), 0.0);
    CanvasObjectMarks marks;
    marks.networkHighlight[HighlightCopperAreas] = {QStringLiteral("gnd_island_1")};
    // A shift of whole pixels lets raster and direct painting line up on the same pixel grid.
    const CanvasPaintFrame frame = testing::paintFrame(kSize, QTransform(1.0, 0.0, 0.0, 1.0, 3.0, 2.0));
    CopperIslandCache islands;
    const CopperPaintScene scene = buildCopperPaintScene(fixture.layer(), frame, marks, fixture.editor, islands);
    QVERIFY(scene.hasDraft);

    CopperRasterCache cache;
    QImage cached = testing::blackImage(kSize, kSize);
    {
        // The block ends the painter before the image is read below.
        QPainter painter(&cached);
        paintCopperAreas(painter, scene, cache, frame, QStringLiteral("cad_1"), false);
    }
    QCOMPARE(cache.renderCount(), 1);
    QVERIFY(!cache.image().isNull());
    const QImage direct = paintScene(scene);
    // Blending through an intermediate image rounds the 8-bit channels once more, so a small
    // difference is allowed.
    QVERIFY(testing::largestChannelDifference(cached, direct) <= 2);
    // The draft lies over the cached copper.
    QVERIFY(cached.pixelColor(193, 242).red() > 50);
    QCOMPARE(cached.pixelColor(193, 242), direct.pixelColor(193, 242));

    // Painted again unchanged: the raster is reused, the picture the same.
    QImage again = testing::blackImage(kSize, kSize);
    {
        QPainter painter(&again);
        paintCopperAreas(painter, scene, cache, frame, QStringLiteral("cad_1"), false);
    }
    QCOMPARE(cache.renderCount(), 1);
    QCOMPARE(again, cached);
}

void CopperPainterTest::rasterReuse_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QTransform>("next");
    QTest::addColumn<bool>("interacting");
    // Total after both paints: 1 means the first raster was reused, 2 that the new view needed its
    // own.
    QTest::addColumn<int>("renders");

    QTest::newRow("pan by 3 px") << 1.0 << QTransform::fromTranslate(3, 0) << false << 1;
    QTest::newRow("pan by half a pixel, interacting") << 1.0 << QTransform::fromTranslate(0.5, 0) << true << 1;
    QTest::newRow("pan by half a pixel, settled") << 1.0 << QTransform::fromTranslate(0.5, 0) << false << 2;
    // What counts is device pixels. At ratio 1.5 a pan of 2 moves the raster by 3 whole pixels and
    // can reuse it, while a pan of 1 moves it by 1.5 and needs a new render once the view has
    // settled.
    QTest::newRow("ratio 1.5: pan by 2 px") << 1.5 << QTransform::fromTranslate(2, 0) << false << 1;
    QTest::newRow("ratio 1.5: pan by 1 px, settled") << 1.5 << QTransform::fromTranslate(1, 0) << false << 2;
    QTest::newRow("ratio 1.5: pan by 1 px, interacting") << 1.5 << QTransform::fromTranslate(1, 0) << true << 1;
    QTest::newRow("zoom 1.2, interacting") << 1.0 << QTransform::fromScale(1.2, 1.2) << true << 1;
    // Interaction does not excuse every change: a zoom of 1.2 stretches the old raster, but 2.5 or
    // a rotation renders again at once.
    QTest::newRow("zoom 2.5, interacting") << 1.0 << QTransform::fromScale(2.5, 2.5) << true << 2;
    QTest::newRow("rotation, interacting") << 1.0 << QTransform().rotate(10) << true << 2;
}

void CopperPainterTest::rasterReuse() {
    QFETCH(double, ratio);
    QFETCH(QTransform, next);
    QFETCH(bool, interacting);
    QFETCH(int, renders);

    CopperRasterCache cache;
    const QRect viewport(0, 0, kSize, kSize);
    QImage image(int(kSize * ratio), int(kSize * ratio), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the 450 pixel image at 1.5 still measures 300 logical units, matching
    // the viewport.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    QVERIFY(cache.paint(painter, cachedScene(QTransform()), QTransform(), viewport, "cad_1", interacting, 1 << 24));
    QCOMPARE(cache.renderCount(), 1);
    QVERIFY(cache.paint(painter, cachedScene(next), next, viewport, "cad_1", interacting, 1 << 24));
    QCOMPARE(cache.renderCount(), renders);
}

void CopperPainterTest::rasterDeclines_data() {
    QTest::addColumn<int>("change"); // 0 no clipped item, 1 a handle, 2 over the shared budget, 3 no items
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<qint64>("budget");

    QTest::newRow("no clipped item") << 0 << QSize(300, 300) << (qint64(1) << 24);
    QTest::newRow("an item with a handle") << 1 << QSize(300, 300) << (qint64(1) << 24);
    // A sixth of the budget is 2796202 pixels. The raster with its margin needs 2176 x 1336 =
    // 2907136, so it is refused, although it would fit the whole budget.
    QTest::newRow("1920 x 1080 shared by six layers") << 2 << QSize(1920, 1080) << (qint64(16777216) / 6);
    QTest::newRow("no items") << 3 << QSize(300, 300) << (qint64(1) << 24);
}

void CopperPainterTest::rasterDeclines() {
    QFETCH(int, change);
    QFETCH(QSize, viewport);
    QFETCH(qint64, budget);

    QImage image(viewport, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // 1920 x 1080 with its margin is 2176 x 1336 device pixels: within the whole budget.
    CopperRasterCache whole;
    QVERIFY(whole.paint(painter, cachedScene(QTransform()), QTransform(), QRect(QPoint(), viewport), "k", false,
                        CopperRasterCache::kMaximumPixels));
    // A raster that would fit is dropped as well when a scene must be painted directly.
    CopperRasterCache cache;
    // The budget row skips this step because its budget refuses even this first paint. The other
    // rows need a raster in place so that dropping it can be seen.
    if (change != 2)
        QVERIFY(cache.paint(painter, cachedScene(QTransform()), QTransform(), QRect(QPoint(), viewport), "k", false,
                            budget));
    CopperPaintScene scene = cachedScene(QTransform());
    if (change == 0)
        scene.items.first().clippedStroke = false;
    else if (change == 1)
        scene.items.first().handles.append(CopperPaintHandle{QPointF(10, 10), 4.0, false});
    else if (change == 3)
        scene.items.clear();
    // A false result leaves the items for the caller to paint directly.
    QVERIFY(!cache.paint(painter, scene, QTransform(), QRect(QPoint(), viewport), "k", false, budget));
    QVERIFY(cache.image().isNull());
}

void CopperPainterTest::largeSceneRenderedInTheBackground() {
    CopperRasterCache cache;
    int ready = 0;
    // The callback runs when a raster is finished. Its count follows the three renders below: the
    // first view, the zoomed view and the second layer.
    cache.setBackgroundRendering([&ready] { ++ready; });
    const QRect viewport(0, 0, kSize, kSize);
    QVERIFY(largeScene(QTransform()).items.first().sourcePath.elementCount() > CopperRasterCache::kForegroundElements);
    // Every paint of a large scene leaves the items to the cache.
    bool drawnByCache = true;
    auto paintAt = [&](const QTransform &view, const QString &key, bool interacting) {
        QImage image = testing::blackImage(kSize, kSize);
        QPainter painter(&image);
        drawnByCache =
            cache.paint(painter, largeScene(view), view, viewport, key, interacting, 1 << 24) && drawnByCache;
        painter.end();
        return image;
    };
    // Polls while processing events, so that anything the thread pool queues for this thread can
    // arrive.
    auto settle = [&] { QTRY_VERIFY_WITH_TIMEOUT(!cache.isRendering(), 60000); };

    // Nothing of it yet: the raster comes from the thread pool, and then it is what a direct paint shows.
    QImage shown = paintAt(QTransform(), "cad_1", false);
    QVERIFY(isBlack(shown));
    QVERIFY(cache.isRendering());
    settle();
    QCOMPARE(ready, 1);
    shown = paintAt(QTransform(), "cad_1", false);
    QCOMPARE(cache.renderCount(), 1);
    QVERIFY(testing::largestChannelDifference(shown, paintScene(largeScene(QTransform()))) <= 2);

    // While the user zooms, the raster is carried along with the view and nothing is rendered; once the view rests
    // the sharp one is rendered and replaces it.
    const QTransform zoomed = QTransform::fromScale(1.3, 1.3);
    shown = paintAt(zoomed, "cad_1", true);
    QVERIFY(!cache.isRendering());
    // Source point (20, 20) lies inside the first square, which spans 15 to 33, and lands on pixel
    // 26 at a zoom of 1.3. Colour there shows that the old raster was drawn scaled.
    QVERIFY(shown.pixelColor(int(1.3 * 20), int(1.3 * 20)) != QColor(Qt::black));
    shown = paintAt(zoomed, "cad_1", false);
    QVERIFY(cache.isRendering());
    settle();
    shown = paintAt(zoomed, "cad_1", false);
    QCOMPARE(cache.renderCount(), 2);
    QVERIFY(testing::largestChannelDifference(shown, paintScene(largeScene(zoomed))) <= 2);

    // Another layer shows nothing of this one's raster until its own arrives.
    shown = paintAt(zoomed, "cad_2", true);
    QVERIFY(isBlack(shown));
    QVERIFY(cache.isRendering());
    settle();
    QCOMPARE(ready, 3);
    QVERIFY(drawnByCache);
}

void CopperPainterTest::itemsOutsideTheViewAreNotDrawn() {
    const auto engineCalls = [](const CopperPaintScene &scene) {
        testing::RecordingDevice device(kSize, kSize);
        QPainter painter(&device);
        paintCopperScene(painter, scene);
        painter.end();
        // Counts what reaches the paint engine, since an item outside the device would leave no
        // trace in pixels either way.
        return device.engine.paths + device.engine.polygons;
    };
    CopperPaintScene scene = cachedScene(QTransform::fromScale(4.0, 4.0));
    const int visibleOnly = engineCalls(scene);
    // Without any drawing the comparison below would hold trivially at zero.
    QVERIFY(visibleOnly > 0);
    // A second item at (600, 600) on screen, outside the 300 x 300 device, costs nothing.
    CopperPaintItem far = scene.items.first();
    far.sourcePath = rectanglesPath({QRectF(150, 150, 40, 40)});
    scene.items.append(far);
    QCOMPARE(engineCalls(scene), visibleOnly);
}

void CopperPainterTest::voidAndBreakDrafts_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<int>("tool");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<bool>("outline");

    const QList<QPointF> one{{50, 50}};
    const QList<QPointF> three{{50, 50}, {150, 50}, {150, 150}};
    // The cursor at x = 400 is outside the 300 pixel view and is not taken as a point. One point
    // alone has no outline; three placed points have one without the cursor.
    QTest::newRow("void: one point, cursor outside")
        << 0.1 << int(PCBDrawingToolCopperVoidPolygon) << one << QPointF(400, 50) << false;
    QTest::newRow("void: one point and the cursor")
        << 0.1 << int(PCBDrawingToolCopperVoidPolygon) << one << QPointF(150, 50) << true;
    QTest::newRow("void: three points") << 0.1 << int(PCBDrawingToolCopperVoidPolygon) << three << QPointF(400, 50)
                                        << true;
    QTest::newRow("break: calibrated") << 0.1 << int(PCBDrawingToolCopperBreakPolyline) << one << QPointF(150, 50)
                                       << true;
    QTest::newRow("break: spline") << 0.1 << int(PCBDrawingToolCopperBreakSpline) << three << QPointF(400, 50) << true;
    // A break needs the layer's scale to get its outline. With 0 millimetres per pixel there is
    // none, though the draft stays active and its points still show.
    QTest::newRow("break: uncalibrated") << 0.0 << int(PCBDrawingToolCopperBreakPolyline) << one << QPointF(150, 50)
                                         << false;
    // The cursor is 0.2 from the placed point, too close to count as a second one, so the break
    // has no length and no outline.
    QTest::newRow("cursor within a quarter pixel")
        << 0.1 << int(PCBDrawingToolCopperBreakPolyline) << one << QPointF(50.2, 50) << false;
}

void CopperPainterTest::voidAndBreakDrafts() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(int, tool);
    QFETCH(QList<QPointF>, points);
    QFETCH(QPointF, cursor);
    QFETCH(bool, outline);

    testing::CanvasEditorFixture fixture(millimetersPerPixel, kSize);
    const CopperDraftPreview preview =
        makeCopperDraftPreview(fixture.layer(), tool, points, cursor, 2.0, testing::paintFrame(kSize));
    QVERIFY(preview.active);
    QCOMPARE(preview.hasOutline, outline);
    // The cursor may shape the outline but is not listed among the points.
    QCOMPARE(preview.points.size(), points.size());
    if (outline)
        QCOMPARE(preview.outline.first(), preview.outline.last());

    QImage image = testing::blackImage(kSize, kSize);
    QPainter painter(&image);
    paintCopperDraftPreview(painter, preview);
    painter.end();
    // Every row starts at (50, 50), so the point's marker must show there with or without an
    // outline.
    QCOMPARE(image.pixelColor(50, 50), QColor(0xff, 0xdd, 0x55));
    // A tool that draws neither voids nor breaks gets an inactive preview from the same points.
    QVERIFY(
        !makeCopperDraftPreview(fixture.layer(), PCBDrawingToolTrace, points, cursor, 2.0, testing::paintFrame(kSize))
             .active);
}

QTEST_MAIN(CopperPainterTest)
#include "test_canvas_copperpainter.moc"
