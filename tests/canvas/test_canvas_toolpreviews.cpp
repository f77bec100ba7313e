/*
 * Builds the previews that the trace, pad and VIA tools show at the cursor and checks their values
 * and, for some, what they paint. A test sets up an editor on a square layer, picks a tool and
 * passes the editor with a paint frame to a make function. The preview that comes back is plain
 * data, which the paint function then draws on a black image or on a device that records text. The
 * tool has to be chosen before the preview is made, and a trace also needs its first point.
 */
#include "canvaseditorfixture.h"
#include "paintrecorder.h"
#include "toolpreviewpainter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// One side length serves for the layer, the frame and the image. At zoom 1 a cursor at x 320 or
// 350 is therefore outside the picture.
constexpr int kSize = 300;

// The base sets up the editor and its layer first, so the opacity can be put on a layer that
// already exists. A scale of 0 stands for an uncalibrated layer.
struct EditorFixture : testing::CanvasEditorFixture {
    explicit EditorFixture(double millimetersPerPixel, double opacity = 1.0)
        : CanvasEditorFixture(millimetersPerPixel, kSize) {
        layer().setOpacity(opacity);
    }

    // Works on a copy of the list and sets it back as a whole. Ids continue from the current
    // length, via_0, via_1 and so on, so a second call does not repeat them.
    void addVias(const QList<QPoint> &centres) {
        QList<CADVia> vias = layer().vias();
        for (const QPoint &centre : centres) {
            CADVia via;
            via.id = QStringLiteral("via_%1").arg(vias.size());
            via.center = centre;
            vias.append(via);
        }
        layer().setVias(vias);
    }
};

// The cursor is given in screen pixels, after zoom. Whether it is inside is a separate flag that
// is not worked out from the position, so tests can set the two against each other.
CanvasPaintFrame frameAt(const QPointF &cursor, double zoom = 1.0, bool inside = true) {
    return testing::paintFrame(kSize, QTransform::fromScale(zoom, zoom), cursor, inside);
}

// The black ground makes any painted colour easy to detect and lets untouched pixels be compared
// exactly.
QImage blankImage() {
    return testing::blackImage(kSize, kSize);
}

// Returns the strings in the order they were drawn, which an image could not tell.
QStringList paintedTexts(const ViaToolPreview &preview) {
    testing::RecordingDevice device(kSize, kSize);
    QPainter painter(&device);
    paintViaToolPreview(painter, preview);
    painter.end();
    return device.engine.texts;
}

} // namespace

// Most slots come with a table of rows. They share no fields, and each row builds a new fixture,
// so no tool or draft point carries over.
class ToolPreviewsTest : public QObject {
    Q_OBJECT

private slots:
    void traceDraftWidthAndColour_data();
    void traceDraftWidthAndColour();
    void snapMarker_data();
    void snapMarker();
    void padPreviewSize_data();
    void padPreviewSize();
    void viaPreviewLabels_data();
    void viaPreviewLabels();
    void viaAxisGuide_data();
    void viaAxisGuide();
    void viaAxisGuideReachIsEightScreenPixels_data();
    void viaAxisGuideReachIsEightScreenPixels();
    void viaPreviewNeedsAnEditableLayerUnderTheCursor();
};

void ToolPreviewsTest::traceDraftWidthAndColour_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("traceWidth");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("alpha");

    QTest::newRow("uncalibrated: 2 px") << 0.0 << 1.0 << 0.5 << 1.0 << 2.0 << 1.0;
    QTest::newRow("faint layer: alpha 0.7") << 0.0 << 1.0 << 0.5 << 0.2 << 2.0 << 0.7;
    QTest::newRow("calibrated") << 0.1 << 2.0 << 0.25 << 0.9 << 5.0 << 0.9;
    QTest::newRow("capped at 200 px") << 0.01 << 10.0 << 0.5 << 1.0 << 200.0 << 1.0;
    QTest::newRow("at least 1 px") << 0.1 << 0.1 << 0.1 << 1.0 << 1.0 << 1.0;
}

void ToolPreviewsTest::traceDraftWidthAndColour() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(double, zoom);
    QFETCH(double, traceWidth);
    QFETCH(double, opacity);
    QFETCH(double, width);
    QFETCH(double, alpha);

    EditorFixture fixture(millimetersPerPixel, opacity);
    fixture.editor.setTool(PCBDrawingToolTrace);
    fixture.editor.setTraceWidth(traceWidth);
    // The first point starts the draft; without one there would be no line to preview. The
    // editor's own cursor point below gives the other end.
    QVERIFY(fixture.editor.addTracePoint(QPointF(10, 100), 0.0));
    fixture.editor.setCursorPoint(QPointF(200, 100));

    // The frame's cursor is left at (0, 0) and the snap function is empty, so nothing here can
    // bend the level line from (10, 100) to (200, 100).
    const TraceDraftPreview preview = makeTraceDraftPreview(fixture.editor, frameAt(QPointF(), zoom), {});
    QVERIFY(preview.active);
    QCOMPARE(preview.width, width);
    QVERIFY(std::abs(preview.color.alphaF() - alpha) < 1e-3);
    // rgb() leaves the alpha out, which was checked on its own line above.
    QCOMPARE(preview.color.rgb(), QColor(0x39, 0xf5, 0xff).rgb());

    // The sampled positions are layer pixels and fit the image only at zoom 1. Both rows with that
    // zoom have a 2 px line, and at alpha 0.7 blue over black is still about 178, above the limit
    // of 150.
    if (zoom == 1.0) {
        QImage image = blankImage();
        QPainter painter(&image);
        paintTraceDraftPreview(painter, preview);
        painter.end();
        // On the line the draft colour; two pixels off a 2 px line, nothing.
        QVERIFY(image.pixelColor(100, 100).blue() > 150);
        QCOMPARE(image.pixelColor(100, 103), QColor(Qt::black));
    }
}

// The kind of the snap result decides whether a marker appears and in which colour. The last row
// would give a grey marker if its cursor were not beyond the 300 pixel edge.
void ToolPreviewsTest::snapMarker_data() {
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<CopperSnapKind>("kind");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("grid snap: grey") << QPointF(150, 150) << CopperSnapGrid << true << QColor(210, 220, 225);
    QTest::newRow("VIA snap: cyan") << QPointF(150, 150) << CopperSnapVia << true << QColor(0, 235, 255);
    QTest::newRow("nothing found") << QPointF(150, 150) << CopperSnapNone << false << QColor();
    QTest::newRow("outside the picture") << QPointF(320, 150) << CopperSnapGrid << false << QColor();
}

void ToolPreviewsTest::snapMarker() {
    QFETCH(QPointF, cursor);
    QFETCH(CopperSnapKind, kind);
    QFETCH(bool, marker);
    QFETCH(QColor, colour);

    EditorFixture fixture(0.1);
    fixture.editor.setTool(PCBDrawingToolTrace);
    QVERIFY(fixture.editor.addTracePoint(QPointF(10, 10), 0.0));
    int asked = 0;
    // Moves the point by (3, 4), so a marker placed at the raw cursor would be noticed, and counts
    // how often it is called.
    const DrawingSnapFunction snap = [&](const QPointF &point) {
        ++asked;
        return CopperSnapResult{point + QPointF(3, 4), kind, QString(), 5.0};
    };
    const TraceDraftPreview preview = makeTraceDraftPreview(fixture.editor, frameAt(cursor), snap);
    QCOMPARE(preview.hasSnapMarker, marker);
    if (!marker) {
        // Without a marker there are two cases: inside the picture the function was asked once and
        // found nothing, outside it must not be asked at all.
        QCOMPARE(asked, cursor.x() < kSize ? 1 : 0);
        return;
    }
    QCOMPARE(preview.snapPoint, cursor + QPointF(3, 4));
    QImage image = blankImage();
    QPainter painter(&image);
    paintTraceDraftPreview(painter, preview);
    painter.end();
    // The cross arm, away from the draft line.
    QCOMPARE(image.pixelColor(QPoint(153 + 8, 154)), colour);
}

// Without calibration 10 pixels stand for a millimetre, so 1.2 gives 12, while 0.1 gives 1 and is
// raised to 2. With calibration the size is divided by the scale: 1.0 / 0.05 = 20.
void ToolPreviewsTest::padPreviewSize_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<double>("millimeters");
    QTest::addColumn<double>("pixels");

    QTest::newRow("0.1 mm uncalibrated is raised to 2 px") << 0.0 << 0.1 << 2.0;
    QTest::newRow("1.2 mm uncalibrated at 10 px/mm") << 0.0 << 1.2 << 12.0;
    QTest::newRow("calibrated 0.05 mm/px") << 0.05 << 1.0 << 20.0;
}

void ToolPreviewsTest::padPreviewSize() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(double, millimeters);
    QFETCH(double, pixels);

    EditorFixture fixture(millimetersPerPixel);
    fixture.editor.setTool(PCBDrawingToolRectPad);
    SmdPadToolSettings settings;
    settings.widthMillimeters = millimeters;
    settings.heightMillimeters = millimeters;
    settings.pinNumber = QStringLiteral("7");
    fixture.editor.setSmdPadToolSettings(settings);
    fixture.editor.setCursorPoint(QPointF(100, 100));

    const SmdPadPreview preview = makeSmdPadPreview(fixture.editor, frameAt(QPointF(100, 100)));
    QVERIFY(preview.active);
    QCOMPARE(preview.path.boundingRect().size(), QSizeF(pixels, pixels));
    // The pin number starts at (6, -6) from the cursor whether the pad is 2 or 20 pixels wide, so
    // its place does not depend on the pad size.
    QCOMPARE(preview.pinOrigin, QPointF(106, 94));

    // The editor's cursor is now off the layer while the frame's is still on it. The preview must
    // go by the editor's.
    fixture.editor.setCursorPoint(QPointF(400, 100));
    QVERIFY(!makeSmdPadPreview(fixture.editor, frameAt(QPointF(100, 100))).active);
}

// Distances are measured from the cursor at (100, 100): (130, 140) is 30 across and 40 down, so 50
// pixels or 5.000 mm. Without calibration the label falls back to pixels with two decimals, and no
// drill is shown.
void ToolPreviewsTest::viaPreviewLabels_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<QList<QPoint>>("vias");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("drill");

    QTest::newRow("no VIA") << 0.1 << QList<QPoint>() << QStringList() << true;
    QTest::newRow("one VIA, calibrated") << 0.1 << QList<QPoint>{{130, 140}} << QStringList{"D1  5.000 mm"} << true;
    QTest::newRow("one VIA, uncalibrated") << 0.0 << QList<QPoint>{{130, 140}} << QStringList{"D1  50.00 px"} << false;
    // The list is not in order of distance, so the labels come out right only after sorting. The
    // distances are about 212, 30, 50 and 40 pixels; the farthest is dropped and D1 is the
    // nearest.
    QTest::newRow("three nearest of four") << 0.1 << QList<QPoint>{{250, 250}, {124, 118}, {130, 140}, {76, 132}}
                                           << QStringList{"D1  3.000 mm", "D2  4.000 mm", "D3  5.000 mm"} << true;
}

void ToolPreviewsTest::viaPreviewLabels() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(QList<QPoint>, vias);
    QFETCH(QStringList, labels);
    QFETCH(bool, drill);

    EditorFixture fixture(millimetersPerPixel);
    fixture.addVias(vias);
    fixture.editor.setTool(PCBDrawingToolVia);
    const ViaToolPreview preview = makeViaToolPreview(fixture.editor, frameAt(QPointF(100, 100)));
    QVERIFY(preview.active);
    QStringList seen;
    for (const ViaToolPreview::Neighbour &neighbour : preview.neighbours)
        seen.append(neighbour.label);
    QCOMPARE(seen, labels);
    // The nearest any VIA here comes to the cursor's row or column is 18 pixels, beyond the reach
    // of 8, so no guide may appear.
    QCOMPARE(preview.hasGuide, false);
    QCOMPARE(preview.hasDrill, drill);
    // Each label is painted twice: over a dark copy of itself.
    QStringList painted;
    for (const QString &label : labels)
        painted << label << label;
    // The recorded list must match completely, so the preview may not paint any other text, and
    // each label follows directly on its dark copy.
    QCOMPARE(paintedTexts(preview), painted);
}

// V means the cursor is near the VIA's column, H near its row. Δ is the offset from that line and
// L the distance along it: (103, 160) gives 3 and 60 pixels, so 0.300 and 6.000 mm. The direct
// distance would have given 6.007.
void ToolPreviewsTest::viaAxisGuide_data() {
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<bool>("cursorLine");
    QTest::addColumn<QString>("label");

    QTest::newRow("off the column by 3 px") << QPointF(103, 160) << true << QString("V  Δ 0.300 mm   L 6.000 mm");
    QTest::newRow("within half a pixel") << QPointF(100.4, 160) << false << QString("V  Δ 0.040 mm   L 6.000 mm");
    QTest::newRow("on the row") << QPointF(40, 102) << true << QString("H  Δ 0.200 mm   L 6.000 mm");
}

void ToolPreviewsTest::viaAxisGuide() {
    QFETCH(QPointF, cursor);
    QFETCH(bool, cursorLine);
    QFETCH(QString, label);

    EditorFixture fixture(0.1);
    fixture.addVias({{100, 100}});
    fixture.editor.setTool(PCBDrawingToolVia);
    const ViaToolPreview preview = makeViaToolPreview(fixture.editor, frameAt(cursor));
    QVERIFY(preview.hasGuide);
    QCOMPARE(preview.guideVia, QPointF(100, 100));
    // The cursor line joins the cursor to the guide and is left out when they are less than half a
    // pixel apart, as with 100.4.
    QCOMPARE(preview.showCursorLine, cursorLine);
    QCOMPARE(preview.guideLabel, label);
    // The label is placed at (22, -18) from the VIA, not from the cursor, so it stays put in each
    // row.
    QCOMPARE(preview.guideLabelOrigin, QPointF(122, 82));
}

// The reach in layer pixels is 8 / zoom: 2 at zoom 4, 4 at zoom 2 and 160 at zoom 0.05, where an
// offset of 150 still counts. At zoom 0.02 it would be 400, but zoom is held at 0.05 or more, so
// 170 is too far.
void ToolPreviewsTest::viaAxisGuideReachIsEightScreenPixels_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("cursor"); // layer pixels
    QTest::addColumn<bool>("guide");

    QTest::newRow("zoom 4: 3 px off are 12 screen px") << 4.0 << QPointF(103, 160) << false;
    QTest::newRow("zoom 2: 3 px off are 6 screen px") << 2.0 << QPointF(103, 160) << true;
    QTest::newRow("zoom 0.05: reach 160 px") << 0.05 << QPointF(250, 280) << true;
    QTest::newRow("zoom 0.02 counts as 0.05") << 0.02 << QPointF(270, 280) << false;
}

void ToolPreviewsTest::viaAxisGuideReachIsEightScreenPixels() {
    QFETCH(double, zoom);
    QFETCH(QPointF, cursor);
    QFETCH(bool, guide);

    EditorFixture fixture(0.1);
    fixture.addVias({{100, 100}});
    fixture.editor.setTool(PCBDrawingToolVia);
    // Multiplying by the zoom turns the row's layer position into the screen position the frame
    // expects. At zoom 4 that is (412, 640), beyond 300, yet the preview stays active because the
    // layer position is what must be inside.
    const ViaToolPreview preview = makeViaToolPreview(fixture.editor, frameAt(cursor * zoom, zoom));
    // Checked first so that a missing guide cannot be explained by a preview that was never
    // active.
    QVERIFY(preview.active);
    QCOMPARE(preview.hasGuide, guide);
}

void ToolPreviewsTest::viaPreviewNeedsAnEditableLayerUnderTheCursor() {
    EditorFixture fixture(0.1);
    fixture.addVias({{100, 100}});
    fixture.editor.setTool(PCBDrawingToolVia);
    // This first case must succeed. Each later one changes a single condition: the inside flag,
    // the position, or the lock.
    QVERIFY(makeViaToolPreview(fixture.editor, frameAt(QPointF(50, 50))).active);
    QVERIFY(!makeViaToolPreview(fixture.editor, frameAt(QPointF(50, 50), 1.0, false)).active);
    QVERIFY(!makeViaToolPreview(fixture.editor, frameAt(QPointF(350, 50))).active);
    // The lock stays on the layer, so this case has to come last.
    fixture.layer().setLocked(true);
    QVERIFY(!makeViaToolPreview(fixture.editor, frameAt(QPointF(50, 50))).active);
}

// Supplies main with an application object, which the fonts used for the labels need.
QTEST_MAIN(ToolPreviewsTest)
#include "test_canvas_toolpreviews.moc"
