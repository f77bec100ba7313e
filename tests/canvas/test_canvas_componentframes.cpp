/*
 * Checks two overlays, the frames around detected components and the markers of audit findings.
 * Both work in two steps: a build function turns layer data into items in view coordinates, and a
 * draw function paints those items. The tests compare built items directly, then paint them on a
 * black image to probe single pixels, or on a recording device to read the texts drawn. Some frame
 * tests fill in a DetectedComponentFrame by hand, which exercises the drawing without the build
 * step.
 */
#include "auditmarkers.h"
#include "canvaseditorfixture.h"
#include "detectedcomponentframes.h"
#include "paintrecorder.h"
#include "projectimage.h"

#include <QPainter>
#include <QTest>

namespace {

// The size serves both as that of the paint target and as the bounds given to the functions under
// test, so the edge checks in detailsBoxStaysInside depend on the two agreeing.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// The default confidence must read 88% in detailsText; cutting off the decimals instead of
// rounding would give 87%.
DetectedComponent component(const QRect &rect, const QString &status, const QString &marking = QStringLiteral("R12"),
                            double confidence = 0.876) {
    DetectedComponent result;
    result.reference_designator = QStringLiteral("R1");
    result.component_type = QStringLiteral("Resistor");
    result.value_or_marking = marking;
    result.confidence = confidence;
    result.rect = rect;
    result.status = status;
    return result;
}

QImage paintFrames(const QList<DetectedComponentFrame> &frames) {
    QImage image = testing::blackImage(kWidth, kHeight);
    QPainter painter(&image);
    drawDetectedComponentFrames(painter, frames, kWidth, kHeight);
    // The painter must let go of the image before it is returned, since its destructor would only
    // run after the return value is set up.
    painter.end();
    return image;
}

// The dark blue-grey of the label and details boxes, (15, 18, 22) nearly opaque over black.
bool isBoxFill(const QColor &c) {
    // Black fails on red, so bare background can't pass for a box, and neutral greys fail because
    // blue must exceed red.
    return c.red() >= 10 && c.red() <= 16 && c.blue() > c.red() && c.blue() <= 23;
}

ElectricalAuditFinding finding(const QString &layerId, const QPointF &position, int level) {
    ElectricalAuditFinding result;
    result.layerId = layerId;
    result.position = position;
    result.level = level;
    return result;
}

} // namespace

// The tests share no members; each builds its own layer, frames or markers, so their order doesn't
// matter.
class ComponentFramesTest : public QObject {
    Q_OBJECT

private slots:
    void statusColours_data();
    void statusColours();
    void detailsText();
    void narrowFrameKeepsAnEmptyLabelBox();
    void detailsBoxStaysInside_data();
    void detailsBoxStaysInside();
    void auditMarkers_data();
    void auditMarkers();
    void auditMarkerShapes();
};

void ComponentFramesTest::statusColours_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("Accepted") << QString("Accepted") << QColor(0, 220, 120);
    QTest::newRow("Recognized") << QString("Recognized") << QColor(0, 190, 255);
    // The status is matched with its case, so this one gets the same amber as Candidate.
    QTest::newRow("accepted in lower case") << QString("accepted") << QColor(255, 170, 0);
    QTest::newRow("Candidate") << QString("Candidate") << QColor(255, 170, 0);
}

void ComponentFramesTest::statusColours() {
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    ProjectImage layer;
    layer.setDetectedComponents({component(QRect(20, 20, 100, 60), status, QString())});
    // The last two arguments are the index of the hovered component and of the one that shows
    // details; -1 stands for none.
    const QList<DetectedComponentFrame> frames = buildDetectedComponentFrames(layer, QTransform(), -1, -1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().color, colour);
    // The point lies on the left edge of the frame, which runs from y = 20 to 80.
    QCOMPARE(paintFrames(frames).pixelColor(20, 50), colour);

    // The hovered frame: yellow, wide, lightly filled.
    const QImage hovered = paintFrames(buildDetectedComponentFrames(layer, QTransform(), 0, -1));
    QCOMPARE(hovered.pixelColor(20, 50), QColor(255, 220, 0));
    // This is the middle of the frame, black unless the hover fill is painted.
    QVERIFY(hovered.pixelColor(70, 50).red() > 50);
}

void ComponentFramesTest::detailsText() {
    ProjectImage layer;
    layer.setDetectedComponents(
        {component(QRect(20, 20, 100, 60), "Accepted"), component(QRect(200, 20, 50, 50), "Candidate")});
    const QList<DetectedComponentFrame> frames = buildDetectedComponentFrames(layer, QTransform(), -1, 1);
    QVERIFY(!frames.at(0).hasDetails);
    QVERIFY(frames.at(1).hasDetails);
    QCOMPARE(frames.at(1).details,
             QString("Reference: R1\nType: Resistor\nMarking: R12\nConfidence: 88%\nStatus: Candidate"));
    // The label is the marking R12, not the reference R1.
    QCOMPARE(frames.at(1).label, QString("R12"));
}

void ComponentFramesTest::narrowFrameKeepsAnEmptyLabelBox() {
    DetectedComponentFrame frame;
    // Seven pixels leave no room for the label text, yet its box must still be painted.
    frame.rectangle = QRectF(100, 100, 7, 40);
    frame.color = QColor(0, 220, 120);
    frame.label = QStringLiteral("  LM317  ");
    testing::RecordingDevice device(kWidth, kHeight);
    {
        QPainter painter(&device);
        drawDetectedComponentFrames(painter, {frame}, kWidth, kHeight);
    }
    // Either no text call at all or a single one with an empty string is accepted.
    QVERIFY(device.engine.texts.isEmpty() || device.engine.texts == QStringList{QString()});
    // The box is there, as wide as the frame.
    const QImage image = paintFrames({frame});
    QVERIFY(isBoxFill(image.pixelColor(104, 104)));
    // Three pixels right of the frame's edge at 107, so a box widened to fit its text would show
    // here.
    QCOMPARE(image.pixelColor(110, 104), QColor(Qt::black));
}

void ComponentFramesTest::detailsBoxStaysInside_data() {
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<bool>("above");

    QTest::newRow("room below") << QRectF(20, 20, 60, 40) << false;
    // The frame ends at y = 290, only 10 px above the bottom, and at x = 390, so the five lines
    // fit neither below it nor to its right.
    QTest::newRow("bottom right corner: above, moved left") << QRectF(330, 250, 60, 40) << true;
}

void ComponentFramesTest::detailsBoxStaysInside() {
    QFETCH(QRectF, frame);
    QFETCH(bool, above);
    DetectedComponentFrame item;
    item.rectangle = frame;
    item.color = QColor(255, 170, 0);
    item.hasDetails = true;
    item.details = QStringLiteral("Reference: R1\nType: Resistor\nMarking: R12\nConfidence: 88%\nStatus: Candidate");
    const QImage image = paintFrames({item});
    if (above) {
        QVERIFY(isBoxFill(image.pixelColor(QPointF(frame.center().x(), frame.top() - 10).toPoint())));
        // The right edge (the status-coloured outline) 4 pixels inside the widget.
        QVERIFY(image.pixelColor(kWidth - 4, int(frame.top() - 10)).red() > 200);
        // Together with the outline found at x = 396, black at 398 shows that the box stops short
        // of the widget's edge at 400.
        QCOMPARE(image.pixelColor(kWidth - 2, int(frame.top() - 10)), QColor(Qt::black));
    } else {
        QVERIFY(isBoxFill(image.pixelColor(QPointF(frame.left() + 10, frame.bottom() + 10).toPoint())));
    }
}

void ComponentFramesTest::auditMarkers_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<ElectricalAuditFinding>>("findings");
    QTest::addColumn<QList<AuditMarkerKind>>("kinds");

    // Level 1 gives a Warning and level 2 a PossibleShort. Levels 0 and 3 lie just outside that
    // range and give no marker, nor does the finding on cad_2, although its level is 2.
    const QList<ElectricalAuditFinding> levels = {finding("cad_1", {10, 10}, 0), finding("cad_1", {20, 20}, 1),
                                                  finding("cad_1", {30, 30}, 2), finding("cad_1", {40, 40}, 3),
                                                  finding("cad_2", {50, 50}, 2)};
    QTest::newRow("levels 1 and 2 of the active layer")
        << true << levels << QList<AuditMarkerKind>{AuditMarkerKind::Warning, AuditMarkerKind::PossibleShort};
    QTest::newRow("markers off") << false << levels << QList<AuditMarkerKind>();
    // Findings at the same position aren't merged; each keeps its own marker.
    QTest::newRow("two at one place") << true
                                      << QList<ElectricalAuditFinding>{finding("cad_1", {5, 5}, 1),
                                                                       finding("cad_1", {5, 5}, 1)}
                                      << QList<AuditMarkerKind>{AuditMarkerKind::Warning, AuditMarkerKind::Warning};
}

void ComponentFramesTest::auditMarkers() {
    QFETCH(bool, enabled);
    QFETCH(QList<ElectricalAuditFinding>, findings);
    QFETCH(QList<AuditMarkerKind>, kinds);
    const QList<AuditMarker> markers =
        buildAuditMarkers(findings, QStringLiteral("cad_1"), enabled, QTransform(), QRect(0, 0, kWidth, kHeight));
    QList<AuditMarkerKind> seen;
    for (const AuditMarker &marker : markers)
        seen.append(marker.kind);
    // Comparing the lists also fixes the order, which must follow that of the findings.
    QCOMPARE(seen, kinds);
}

void ComponentFramesTest::auditMarkerShapes() {
    // Positions are rounded to whole layer pixels before they are mapped.
    const QList<AuditMarker> markers =
        buildAuditMarkers({finding("cad_1", {99.5, 100.4}, 1), finding("cad_1", {250.2, 100.0}, 2)},
                          QStringLiteral("cad_1"), true, QTransform(), QRect(0, 0, kWidth, kHeight));
    // Under the identity transform the position is the rounded pixel itself: 99.5 goes up to 100
    // and 100.4 down to 100.
    QCOMPARE(markers.first().position, QPointF(100, 100));
    QImage image = testing::blackImage(kWidth, kHeight);
    testing::RecordingDevice device(kWidth, kHeight);
    // The image keeps the pixels and the recording device the texts, so the same markers are
    // painted on both. The casts give the two pointers one common type, without which the braced
    // list would not compile.
    for (QPaintDevice *target : {static_cast<QPaintDevice *>(&image), static_cast<QPaintDevice *>(&device)}) {
        QPainter painter(target);
        drawAuditMarkers(painter, markers);
    }
    QCOMPARE(device.engine.texts, (QStringList{"!", "SHORT?"}));
    // The warning diamond's corner (amber) and the short circuit's ring (magenta).
    QVERIFY(image.pixelColor(100, 92).red() > 200 && image.pixelColor(100, 92).blue() < 120);
    // The ring is probed 11 px above its centre at (250, 100), the diamond 8 px above its own.
    // Both are strong in red, so blue tells magenta from amber.
    QVERIFY(image.pixelColor(250, 89).red() > 200 && image.pixelColor(250, 89).blue() > 150);
}

QTEST_MAIN(ComponentFramesTest)
#include "test_canvas_componentframes.moc"
