/*
 * Checks what CADCanvas::drawViaAlignmentMarks paints for a guide, in two ways. paint() renders
 * into a black image, so a test can read the colour of a pixel or see that nothing was drawn.
 * record() runs the same drawing on a device whose engine logs texts, paths and pens, so labels
 * and circle sizes can be compared without looking at pixels. Both use an identity view transform
 * and a 400 x 300 area, so layer coordinates equal device coordinates.
 */
#include "cadcanvas.h"
#include "projectimage.h"
#include "viaprojectionguide.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QTextItem>

namespace {

// Compared exactly with a painted pixel, so they must stay equal to the colours the drawing code
// uses.
const QColor kRed(255, 55, 45);
const QColor kAmber(255, 190, 0);
const QColor kGreen(70, 255, 120);
const QColor kCyan(0, 229, 255);

struct DrawnPath {
    QPainterPath path;
    QPen pen;
};

// What reached the paint engine: texts, and paths with the pen they were drawn with.
struct Recording {
    // Texts are kept in drawing order, which lets a test see the underlay pass and the coloured
    // pass one after the other.
    QStringList texts;
    QList<DrawnPath> paths;
    // Counts every overridden drawing call, including kinds whose content isn't kept, so zero
    // means that none of them was reached.
    int calls = 0;
};

class RecordingEngine : public QPaintEngine {
public:
    // Claiming all features makes QPainter hand over paths and pens as they are instead of
    // emulating them. Without it a dashed pen could arrive as already split geometry and the style
    // checks would fail.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    Recording recording;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // QPainter reports only what changed since the last update, so the pen is read when its flag
    // is set and remembered for the paths that follow.
    void updateState(const QPaintEngineState &state) override {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++recording.calls; }
    void drawPath(const QPainterPath &path) override {
        ++recording.calls;
        recording.paths.append(DrawnPath{path, m_pen});
    }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++recording.calls; }
    void drawLines(const QLineF *, int) override { ++recording.calls; }
    void drawEllipse(const QRectF &) override { ++recording.calls; }
    void drawTextItem(const QPointF &, const QTextItem &item) override {
        ++recording.calls;
        recording.texts.append(item.text());
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QPen m_pen;
};

class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const but has to return a pointer the painter can change.
    mutable RecordingEngine engine;

protected:
    // QPainter asks the device for its size, depth and resolution. The size matches the images
    // used by paint(), and the fixed 96 dpi keeps font sizes independent of the screen.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return 400;
        case PdmHeight:
            return 300;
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
            // Fixed-point form of the ratio 1 above, as Qt expects it. Falling through to 0 would
            // report a device pixel ratio of zero.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

// The single VIA lies at (206, 150), 6 px right of the mark the tests place at (200, 150). At the
// default 0.01 mm per pixel that is 0.06 mm.
ProjectImage shownLayer(double millimetersPerPixel = 0.01, const QTransform &directional = QTransform()) {
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_bottom"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setDirectionalCalibration(millimetersPerPixel, directional);
    CADVia live;
    live.id = QStringLiteral("live");
    live.center = QPoint(206, 150);
    layer.setVias({live});
    return layer;
}

ViaProjectionGuide guideAt(const QPointF &centre) {
    ViaProjectionGuide guide;
    guide.center = centre;
    guide.sourceViaId = QStringLiteral("m1");
    return guide;
}

QImage paint(const ProjectImage &layer, const ViaProjectionGuide &guide, const QPixmap &pixmap = QPixmap(400, 300),
             const QRect &clip = QRect(0, 0, 400, 300)) {
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    CADCanvas::drawViaAlignmentMarks(painter, layer, pixmap, guide, QTransform(), clip);
    return image;
}

Recording record(const ProjectImage &layer, const ViaProjectionGuide &guide) {
    RecordingDevice device;
    {
        // The inner scope ends the painter before the recording is copied out and before the
        // device it paints on is destroyed.
        QPainter painter(&device);
        CADCanvas::drawViaAlignmentMarks(painter, layer, QPixmap(400, 300), guide, QTransform(), QRect(0, 0, 400, 300));
    }
    return device.engine.recording;
}

} // namespace

class TestViaAlignmentMarks : public QObject {
    Q_OBJECT

private slots:
    void statusColour_data();
    void statusColour();
    void nothingToPaint();
    void compactLabels_data();
    void compactLabels();
    void fullGuideText();
    void physicalCirclesAreRoundInMillimetres();
};

void TestViaAlignmentMarks::statusColour_data() {
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("hasTarget");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("preflightLimits");
    QTest::addColumn<QString>("liveViaId");
    QTest::addColumn<QColor>("colour");
    // Every case runs in both marker styles, because the status colour must not depend on the
    // style.
    for (const bool compact : {false, true}) {
        const QByteArray style = compact ? "compact: " : "full: ";
        QTest::newRow(style + "0.03 mm is amber") << compact << true << false << 0.03 << false << QString() << kAmber;
        QTest::newRow(style + "0.06 mm is red") << compact << true << false << 0.06 << false << QString() << kRed;
        QTest::newRow(style + "0 mm is green") << compact << true << false << 0.0 << false << QString() << kGreen;
        QTest::newRow(style + "accepted is green") << compact << true << true << 0.06 << false << QString() << kGreen;
        QTest::newRow(style + "no target is cyan") << compact << false << false << 0.06 << false << QString() << kCyan;
        // These rows use the explicit limits set in the test: 0.02 lies below the 0.025 warning,
        // 0.03 between warning and maximum, and 0.051 above 0.05 plus the tiny allowance.
        QTest::newRow(style + "preflight 0.02 mm") << compact << true << false << 0.02 << true << QString() << kGreen;
        QTest::newRow(style + "preflight 0.03 mm") << compact << true << false << 0.03 << true << QString() << kAmber;
        QTest::newRow(style + "preflight 0.051 mm") << compact << true << false << 0.051 << true << QString() << kRed;
        // Measured at paint time: 6 px at 0.01 mm per pixel.
        QTest::newRow(style + "live VIA measured")
            << compact << true << false << 0.0 << true << QStringLiteral("live") << kRed;
    }
}

void TestViaAlignmentMarks::statusColour() {
    QFETCH(bool, compact);
    QFETCH(bool, hasTarget);
    QFETCH(bool, accepted);
    QFETCH(double, offset);
    QFETCH(bool, preflightLimits);
    QFETCH(QString, liveViaId);
    QFETCH(QColor, colour);
    ViaProjectionGuide guide = guideAt(QPointF(200.0, 150.0));
    guide.compactMarker = compact;
    guide.hasTargetVia = hasTarget;
    guide.accepted = accepted;
    guide.offsetMillimeters = offset;
    guide.targetViaCenter = QPointF(260.0, 190.0);
    // With a live id the stored offset of 0.0 must be ignored: it would give green, while the
    // measured 0.06 mm exceeds 0.05 and gives red.
    guide.liveViaId = liveViaId;
    if (preflightLimits) {
        guide.warningOffsetMillimeters = 0.025;
        guide.maximumOffsetMillimeters = 0.05;
        // Keeps an offset that equals a limit, apart from floating-point noise, from being judged
        // as over it.
        guide.offsetAllowanceMillimeters = 1e-6;
        guide.millimetersPerPixel = 0.01;
    }
    // Inside the disc at the mark, clear of the dashed line towards the paired VIA.
    const QImage image = paint(shownLayer(), guide);
    QCOMPARE(image.pixelColor(200, 153), colour);
}

void TestViaAlignmentMarks::nothingToPaint() {
    ViaProjectionGuide guide = guideAt(QPointF(200.0, 150.0));
    QImage blank(400, 300, QImage::Format_ARGB32);
    blank.fill(Qt::black);
    // A null pixmap and an empty clip must each suppress the drawing, even though the guide itself
    // is valid.
    QCOMPARE(paint(shownLayer(), guide, QPixmap()), blank);
    QCOMPARE(paint(shownLayer(), guide, QPixmap(400, 300), QRect()), blank);
    // The measured VIA is gone from the shown layer.
    guide.hasTargetVia = true;
    guide.liveViaId = QStringLiteral("deleted");
    QCOMPARE(paint(shownLayer(), guide), blank);
    // Stricter than the image comparison, since black drawn on the black background would go
    // unnoticed there.
    QCOMPARE(record(shownLayer(), guide).calls, 0);
}

void TestViaAlignmentMarks::compactLabels_data() {
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("passage");
    QTest::addColumn<QString>("label");
    QTest::newRow("waiting") << false << false << QStringLiteral("VIA WAIT");
    QTest::newRow("linked") << true << false << QStringLiteral("VIA OK");
    QTest::newRow("passage") << false << true << QStringLiteral("VIA PASS");
}

void TestViaAlignmentMarks::compactLabels() {
    QFETCH(bool, accepted);
    QFETCH(bool, passage);
    QFETCH(QString, label);
    ViaProjectionGuide guide = guideAt(QPointF(200.0, 150.0));
    guide.compactMarker = true;
    guide.accepted = accepted;
    // Only the linked row has a target; the passage row gets its label without one.
    guide.hasTargetVia = accepted;
    guide.passage = passage;
    // At 0.01 mm per pixel a 0.4 mm drill is 40 px across, so its box runs from 180 to 220 in x
    // and from 130 to 170 in y.
    guide.drillDiameterMillimeters = 0.4;
    guide.passageClearanceMillimeters = 0.2;
    const Recording engine = record(shownLayer(0.01), guide);
    // Joined without a separator, so the check holds even if the painter splits a label into
    // several text items.
    QCOMPARE(engine.texts.join(QString()), label + label); // dark underlay, then the colour

    // The passage ring: (0.2 + 0.2) / 0.01 = 40 px, dashed; the drill circle 20 px, solid.
    bool ring = false, drill = false;
    // Circles are picked out by pen, so other paths and the drawing order don't matter. The flags
    // make sure that the size checks ran at all.
    for (const DrawnPath &drawn : engine.paths) {
        const QRectF box = drawn.path.boundingRect();
        if (drawn.pen.style() == Qt::DashLine && drawn.pen.color() == QColor(255, 190, 40)) {
            QCOMPARE(box, QRectF(160.0, 110.0, 80.0, 80.0));
            ring = true;
        } else if (drawn.pen.color() == QColor(255, 245, 80)) {
            QCOMPARE(box, QRectF(180.0, 130.0, 40.0, 40.0));
            drill = true;
        }
    }
    // The clearance is set in every row, so the ring must depend on the passage flag and not on
    // the clearance being present.
    QCOMPARE(ring, passage);
    QVERIFY(drill);
}

void TestViaAlignmentMarks::fullGuideText() {
    ViaProjectionGuide guide = guideAt(QPointF(200.0, 150.0));
    // Without a source layer name the heading falls back to the VIA id. The two-line block appears
    // twice, once for each drawing pass.
    QCOMPARE(record(shownLayer(), guide).texts.join(QLatin1Char('|')),
             QStringLiteral("MASTER VIA  m1|X 200.00  Y 150.00 px|MASTER VIA  m1|X 200.00  Y 150.00 px"));
    guide.sourceLayerName = QStringLiteral("Top copper");
    guide.hasTargetVia = true;
    // No limits are set here, so the 0.050 mm in the text comes from the guide's defaults.
    guide.offsetMillimeters = 0.03;
    QVERIFY(record(shownLayer(), guide).texts.contains(QStringLiteral("OFFSET 0.030 mm  (max 0.050 mm)")));
    QVERIFY(record(shownLayer(), guide).texts.contains(QStringLiteral("MASTER VIA  Top copper")));
    guide.accepted = true;
    QVERIFY(record(shownLayer(), guide).texts.contains(QStringLiteral("SNAPPED — canonical coordinate accepted")));
}

void TestViaAlignmentMarks::physicalCirclesAreRoundInMillimetres() {
    // One pixel is two calibrated units across: a 0.4 mm copper circle is 20 px wide and 40 px high.
    ViaProjectionGuide guide = guideAt(QPointF(200.0, 150.0));
    guide.copperDiameterMillimeters = 0.4;
    // The matrix doubles x only: 0.4 / 0.01 = 40 units, which is 40 / 2 = 20 px across and 40 px
    // down. Centred on (200, 150), the box starts at (190, 130).
    const Recording engine = record(shownLayer(0.01, QTransform(2.0, 0.0, 0.0, 1.0, 0.0, 0.0)), guide);
    QList<QRectF> circles;
    // Takes every path without filtering by pen, so the comparison also demands that the copper
    // circle is the only path drawn.
    for (const DrawnPath &drawn : engine.paths)
        circles.append(drawn.path.boundingRect());
    QCOMPARE(circles, QList<QRectF>{QRectF(190.0, 130.0, 20.0, 40.0)});
    // Without a scale the circles are left out.
    QVERIFY(record(shownLayer(0.0), guide).paths.isEmpty());
}

// Pixmaps and text need an application object, which this macro creates.
QTEST_MAIN(TestViaAlignmentMarks)
#include "test_canvas_viaalignmentmarks.moc"
