#include "outlinefixtures.h"
#include "paintrecorder.h"

#include "outlinepreviewpainter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace Gerber;
using namespace outlinefixtures;

namespace {

// Paints the overlay into a recording device and returns the label texts, in the order drawn.
QStringList labels(const ProjectImage &layer, const QList<CADTrace> &traces, const QList<MechanicalHole> &holes,
                   const QTransform &view, const QSize &viewport, int contour, int vertex, int hole = -1,
                   bool holeMode = false) {
    testing::RecordingDevice device(viewport.width(), viewport.height());
    QPainter painter(&device);
    painter.setWorldTransform(view);
    paintOutlinePreview(&painter, QRectF(QPointF(0, 0), QSizeF(viewport)), layer, traces, holes, contour, vertex, hole,
                        holeMode);
    painter.end();
    return device.engine.texts;
}

CADTrace traceOf(const ProjectImage &layer, const QList<OutlineControl> &contour) {
    CADTrace trace = outlineTrace(layer, QStringLiteral("board_outline_1"), contour);
    return trace;
}

} // namespace

class TestOutlinePreviewPainter : public QObject {
    Q_OBJECT

private slots:
    void roundedCornerShortensItsEdges();
    void manyVerticesLabelOnlyTheCurrentEdges();
    void shortAndConsumedEdges();
    void holesAndReadout();
    void farHolesAreSkipped();
    void noTracesNoOverallSize();
    void paintsInDevicePixels();
    void cornerCutLengths();
};

void TestOutlinePreviewPainter::roundedCornerShortensItsEdges() {
    // 100 x 60 mm at 0.1 mm per pixel with a 5 mm rounding at the top-left corner, the current vertex.
    const ProjectImage layer = boardOutlineLayer(0.1);
    QList<OutlineControl> contour = rectangle(QRectF(0, 0, 1000, 600));
    contour[0] = vertex(0, 0, "ROUND", 5.0);
    const QTransform view = QTransform::fromScale(0.5, 0.5) * QTransform::fromTranslate(150, 150);
    QStringList texts = labels(layer, {traceOf(layer, contour)}, {}, view, QSize(800, 600), 0, 0);
    QCOMPARE(texts.takeFirst(), QStringLiteral("W 100.000 mm"));
    QCOMPARE(texts.takeFirst(), QStringLiteral("H 60.000 mm"));
    QCOMPARE(texts.mid(0, 4), (QStringList{"95.000 mm", "60.000 mm", "100.000 mm", "55.000 mm"}));
    QCOMPARE(texts.mid(4), (QStringList{"R 5.000 mm", "X 0.000   Y 0.000 mm"}));
}

void TestOutlinePreviewPainter::manyVerticesLabelOnlyTheCurrentEdges() {
    // A 400 x 100 mm rectangle whose bottom edge carries 37 more vertices 10 mm apart: 41 vertices.
    const ProjectImage layer = boardOutlineLayer(0.1);
    QList<OutlineControl> contour{vertex(0, 0), vertex(4000, 0), vertex(4000, 1000)};
    for (int i = 1; i <= 37; ++i)
        contour.append(vertex(4000 - 100 * i - 50, 1000));
    contour.append(vertex(0, 1000));
    QCOMPARE(contour.size(), qsizetype(41));
    const QList<CADTrace> traces{traceOf(layer, contour)};
    const QSize viewport(4200, 1200);
    const QTransform view = QTransform::fromTranslate(100, 100);
    QCOMPARE(labels(layer, traces, {}, view, viewport, 0, 0),
             (QStringList{"W 400.000 mm", "H 100.000 mm", "400.000 mm", "100.000 mm", "X 0.000   Y 0.000 mm"}));
    QCOMPARE(labels(layer, traces, {}, view, viewport, 0, -1), (QStringList{"W 400.000 mm", "H 100.000 mm"}));
    // One vertex fewer: every edge is labelled again.
    contour.removeLast();
    QCOMPARE(labels(layer, {traceOf(layer, contour)}, {}, view, viewport, 0, -1).size(), qsizetype(2 + 40));
}

void TestOutlinePreviewPainter::shortAndConsumedEdges() {
    const ProjectImage layer = boardOutlineLayer(0.1);
    // At a scale of 0.1 the 540 pixel top and bottom edges are 54 device pixels long; vertex 2 sits in the
    // middle of the right edge and touches neither.
    const QList<CADTrace> narrow{
        traceOf(layer, {vertex(0, 0), vertex(540, 0), vertex(540, 1500), vertex(540, 3000), vertex(0, 3000)})};
    const QTransform view = QTransform::fromScale(0.1, 0.1) * QTransform::fromTranslate(100, 100);
    const QSize viewport(800, 600);
    QStringList away = labels(layer, narrow, {}, view, viewport, 0, 2);
    QVERIFY(!away.contains(QStringLiteral("54.000 mm")));
    QCOMPARE(away.count(QStringLiteral("150.000 mm")), qsizetype(2));
    QCOMPARE(labels(layer, narrow, {}, view, viewport, 0, 0).count(QStringLiteral("54.000 mm")), qsizetype(1));
    // A part of one device pixel is never labelled, not even at the current vertex.
    const QList<CADTrace> tiny{traceOf(layer, rectangle(QRectF(0, 0, 10, 3000)))};
    QVERIFY(!labels(layer, tiny, {}, view, viewport, 0, 0).contains(QStringLiteral("1.000 mm")));
    // Chamfers of 5 mm at both ends of a 10 mm edge consume it: no label at all for it.
    QList<OutlineControl> chamfered = rectangle(QRectF(0, 0, 100, 3000));
    chamfered[0] = vertex(0, 0, "CHAMFER", 5.0);
    chamfered[1] = vertex(100, 0, "CHAMFER", 5.0);
    CADTrace trace;
    trace.outline_controls = chamfered;
    trace.precise_points = {QPointF(0, 0), QPointF(100, 3000)};
    const QStringList texts = labels(layer, {trace}, {}, QTransform::fromTranslate(10, 10), QSize(800, 4000), 0, 0);
    QVERIFY(!texts.contains(QStringLiteral("0.000 mm")));
    QVERIFY(texts.contains(QStringLiteral("295.000 mm")));
}

void TestOutlinePreviewPainter::holesAndReadout() {
    const ProjectImage layer = boardOutlineLayer(0.1);
    const QList<CADTrace> traces{traceOf(layer, rectangle(QRectF(0, 0, 1000, 600)))};
    const QList<MechanicalHole> holes{MechanicalHole{QStringLiteral("a"), QPointF(200, 200), 3.0},
                                      MechanicalHole{QStringLiteral("b"), QPointF(500, 300), 2.5}};
    const QTransform view = QTransform::fromScale(0.5, 0.5) * QTransform::fromTranslate(150, 150);
    const QStringList texts = labels(layer, traces, holes, view, QSize(800, 600), 0, 0, 1, true);
    QVERIFY(texts.contains(QStringLiteral("NPTH 1  Ø 3.000 mm")));
    QVERIFY(texts.contains(QStringLiteral("NPTH 2  Ø 2.500 mm")));
    // In hole mode the readout shows the selected hole's centre, not the vertex.
    QCOMPARE(texts.last(), QStringLiteral("X 50.000   Y 30.000 mm"));
    QVERIFY(!labels(layer, traces, holes, view, QSize(800, 600), 0, 0, -1, true).last().startsWith("X "));
}

void TestOutlinePreviewPainter::farHolesAreSkipped() {
    const ProjectImage layer = boardOutlineLayer(0.1);
    // Identity view, viewport 800 wide: a centre at x = 861 is 61 pixels outside, at 859 it is 59 outside.
    const QList<MechanicalHole> holes{MechanicalHole{QStringLiteral("far"), QPointF(861, 300), 3.0},
                                      MechanicalHole{QStringLiteral("near"), QPointF(859, 300), 3.0}};
    const QStringList texts = labels(layer, {}, holes, QTransform(), QSize(800, 600), -1, -1);
    QCOMPARE(texts, QStringList{QStringLiteral("NPTH 2  Ø 3.000 mm")});
}

void TestOutlinePreviewPainter::noTracesNoOverallSize() {
    const ProjectImage layer = boardOutlineLayer(0.1);
    QVERIFY(labels(layer, {}, {}, QTransform(), QSize(800, 600), 0, 0).isEmpty());
    CADTrace empty;
    QVERIFY(labels(layer, {empty}, {}, QTransform(), QSize(800, 600), 0, 0).isEmpty());
}

void TestOutlinePreviewPainter::paintsInDevicePixels() {
    // The overlay keeps its size at any zoom: the width dimension lies 42 device pixels above the outline.
    const ProjectImage layer = boardOutlineLayer(0.1);
    const QList<CADTrace> traces{traceOf(layer, rectangle(QRectF(0, 0, 1000, 600)))};
    const QList<MechanicalHole> holes{MechanicalHole{QStringLiteral("a"), QPointF(500, 300), 10.0}};
    for (const double scale : {0.25, 0.5}) {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(100, 200));
        paintOutlinePreview(&painter, QRectF(0, 0, 800, 600), layer, traces, holes, -1, -1, -1, false);
        // Restored on return.
        QCOMPARE(painter.transform().m11(), scale);
        painter.end();
        const int left = 100;
        const int dimensionY = 200 - 42;
        const QColor dimension(QStringLiteral("#ffe483"));
        // A 1 pixel line on a pixel boundary is shared by the two rows beside it.
        int found = 0;
        for (int x = left + 10; x < left + 40; x += 5) {
            const QColor a = image.pixelColor(x, dimensionY - 1);
            const QColor b = image.pixelColor(x, dimensionY);
            found += a.red() + b.red() > 200 && a.blue() + b.blue() < a.red() + b.red();
        }
        QVERIFY2(found == 6, qPrintable(QString::number(scale)));
        QCOMPARE(image.pixelColor(left + 20, dimensionY + 12), QColor(Qt::black));
        Q_UNUSED(dimension);
        // The NPTH crosshair runs 6 pixels past the rim: the hole's centre row is pink beside its rim.
        const QPointF centre = QPointF(500, 300) * scale + QPointF(100, 200);
        const double rim = 50 * scale;
        const auto pinkBetween = [&](double from, double to) {
            for (int x = int(centre.x() + from); x <= int(centre.x() + to); ++x) {
                for (int y = int(centre.y()) - 1; y <= int(centre.y()); ++y) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.red() > 60 && c.blue() > 60)
                        return true;
                }
            }
            return false;
        };
        QVERIFY(pinkBetween(rim + 1, rim + 5));
        QVERIFY(!pinkBetween(rim + 8, rim + 14));
    }
}

void TestOutlinePreviewPainter::cornerCutLengths() {
    const ProjectImage layer = boardOutlineLayer(0.1);
    QList<OutlineControl> contour = rectangle(QRectF(0, 0, 1000, 600));
    contour[1] = vertex(1000, 0, "ROUND", 5.0);
    contour[2] = vertex(1000, 600, "CHAMFER", 2.0);
    contour[3] = vertex(0, 600, "CHAMFER", 0.0);
    QCOMPARE(cornerCutLength(contour, 0, layer), 0.0);
    QVERIFY(std::abs(cornerCutLength(contour, 1, layer) - 5.0) < 1e-9);
    QCOMPARE(cornerCutLength(contour, 2, layer), 2.0);
    QCOMPARE(cornerCutLength(contour, 3, layer), 0.0);
    QCOMPARE(cornerCutLength(contour, 7, layer), 0.0);
    // A rounding at a 60 degree corner cuts r / tan(30 degrees).
    const QList<OutlineControl> triangle{vertex(0, 0, "ROUND", 3.0), vertex(1000, 0),
                                         vertex(500, 500 * std::sqrt(3.0))};
    QVERIFY(std::abs(cornerCutLength(triangle, 0, layer) - 3.0 / std::tan(M_PI / 6.0)) < 1e-9);
    // Neighbours on top of the vertex: nothing to cut.
    const QList<OutlineControl> folded{vertex(0, 0, "ROUND", 3.0), vertex(0, 0), vertex(10, 10)};
    QCOMPARE(cornerCutLength(folded, 0, layer), 0.0);
}

QTEST_MAIN(TestOutlinePreviewPainter)
#include "tst_outlinepreviewpainter.moc"
