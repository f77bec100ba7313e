#include "canvasfixture.h"
#include "layerspatialindex.h"
#include "projectimage.h"
#include "tracegeometrycache.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace CanvasFixture;

namespace {

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The copy gives every trace's polygon, width and flag to the bit, and the union of their bounds.
void verifyCopy(const TraceGeometryCache &cache, const QList<CADTrace> &traces) {
    QCOMPARE(cache.traceCount(), traces.size());
    QRectF bounds;
    for (qsizetype i = 0; i < traces.size(); ++i) {
        const CADTrace &trace = traces.at(i);
        const TraceGeometryCache::Trace &entry = cache.trace(i);
        const QPolygonF expected = tracePolygon(trace);
        QCOMPARE(entry.pointCount, int(expected.size()));
        for (qsizetype k = 0; k < expected.size(); ++k) {
            const QPointF copied = cache.points(entry)[k];
            QVERIFY2(sameBits(copied.x(), expected.at(k).x()) && sameBits(copied.y(), expected.at(k).y()),
                     qPrintable(QStringLiteral("trace %1 point %2").arg(i).arg(k)));
        }
        QCOMPARE(cache.polygon(entry), expected);
        QVERIFY(sameBits(entry.widthMillimeters, trace.width_mm));
        QCOMPARE(entry.unfinished, trace.unfinished);
        bounds = bounds.united(traceBoundingRect(trace));
    }
    QCOMPARE(cache.bounds(), bounds);
}

QList<CADTrace> sampleTraces() {
    QList<CADTrace> traces;
    for (int i = 0; i < 40; ++i)
        traces.append(trace(QStringLiteral("t%1").arg(i), {QPoint(i * 10, 5), QPoint(i * 10 + 7, 30 + i)}, 0.2));
    // Precise points used only while there are as many as points.
    traces[1].precise_points = {QPointF(10.25, 5.125), QPointF(17.5, 31.75)};
    traces[2].precise_points = {QPointF(99.0, 99.0)};
    // A finite placement offset moves every point; one that is not finite is ignored.
    traces[3].placement_offset_px = QPointF(41.5, -27.25);
    traces[4].placement_offset_px = QPointF(std::numeric_limits<double>::quiet_NaN(), 3.0);
    traces[5].points = {QPoint(1, 2), QPoint(8, 9), QPoint(20, 4), QPoint(33, 40)};
    traces[6].points = {QPoint(70, 70)};
    traces[7].points.clear();
    traces[8].unfinished = true;
    traces[9].width_mm = std::numeric_limits<double>::infinity();
    return traces;
}

// Besides sampleTraces: a point that is not finite, a narrow, a wide and an endlessly negative width, a long trace of many points
// that only passes through a box.
QList<CADTrace> tracesToFind() {
    QList<CADTrace> traces = sampleTraces();
    traces[16].precise_points = {QPointF(std::numeric_limits<double>::quiet_NaN(), 5.0), QPointF(167.0, 46.0)};
    traces[17].width_mm = 0.05;
    traces[18].width_mm = -std::numeric_limits<double>::infinity();
    traces[19].width_mm = 1.5;
    traces[20].points = {QPoint(-100, 200), QPoint(-100, 600), QPoint(600, 600), QPoint(600, 200)};
    return traces;
}

} // namespace

class TraceGeometryCacheTest : public QObject {
    Q_OBJECT

private slots:
    void copiesWhatTracePolygonGives();
    void readsAgainOnlyWhatChanged();
    void manyEditsKeepTheCopyExact();
    void findsWhatTheSpatialIndexFinds_data();
    void findsWhatTheSpatialIndexFinds();
    void copyStaysWhatItWasWhenTaken();
};

void TraceGeometryCacheTest::copiesWhatTracePolygonGives() {
    const QList<CADTrace> traces = sampleTraces();
    TraceGeometryCache cache;
    cache.update(traces);
    verifyCopy(cache, traces);
    QCOMPARE(cache.tracesRead(), traces.size());

    cache.update({});
    QCOMPARE(cache.traceCount(), 0);
    QCOMPARE(cache.bounds(), QRectF());
}

void TraceGeometryCacheTest::readsAgainOnlyWhatChanged() {
    QList<CADTrace> traces = sampleTraces();
    TraceGeometryCache cache;
    cache.update(traces);
    qint64 read = cache.tracesRead();

    // The same list, and a copy of it: nothing is read.
    cache.update(traces);
    const QList<CADTrace> copy = traces;
    cache.update(copy);
    QCOMPARE(cache.tracesRead(), read);

    // An edit reads the traces it touched, whatever field of theirs it changed.
    traces[10].points[1] = QPoint(500, 400);
    traces[11].width_mm = 0.35;
    traces[12].placement_offset_px = QPointF(2.0, 3.0);
    traces[13].unfinished = true;
    traces[14].precise_points = {QPointF(140.5, 5.5), QPointF(147.5, 44.5)};
    traces[15].comment = QStringLiteral("not geometry");
    cache.update(traces);
    QCOMPARE(cache.tracesRead(), read + 5);
    verifyCopy(cache, traces);
    read = cache.tracesRead();

    // Appended, then removed at the end, then removed in the middle (the rest moves up).
    traces.append(trace(QStringLiteral("new"), {QPoint(-50, -60), QPoint(900, 800)}, 0.5));
    cache.update(traces);
    QCOMPARE(cache.tracesRead(), read + 1);
    verifyCopy(cache, traces);
    traces.removeLast();
    traces.removeLast();
    cache.update(traces);
    verifyCopy(cache, traces);
    traces.removeAt(0);
    cache.update(traces);
    verifyCopy(cache, traces);

    cache.clear();
    QCOMPARE(cache.traceCount(), 0);
    cache.update(traces);
    verifyCopy(cache, traces);
}

// Points of traces read again are left behind until they outweigh the rest; dropping them keeps every trace.
void TraceGeometryCacheTest::manyEditsKeepTheCopyExact() {
    QList<CADTrace> traces = sampleTraces();
    TraceGeometryCache cache;
    cache.update(traces);
    for (int round = 0; round < 60; ++round) {
        CADTrace &edited = traces[(round * 7) % traces.size()];
        edited.points.append(QPoint(round, 3 * round));
        cache.update(traces);
    }
    verifyCopy(cache, traces);
    QVERIFY(cache.allPoints().size() <= 2 * 200);
}

void TraceGeometryCacheTest::findsWhatTheSpatialIndexFinds_data() {
    QTest::addColumn<QRectF>("box");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::addRow("around a few traces") << QRectF(95.0, 0.0, 30.0, 20.0);
    QTest::addRow("touching an end exactly") << QRectF(207.0, 50.0, 10.0, 10.0);
    QTest::addRow("one point") << QRectF(70.0, 70.0, 0.0, 0.0);
    QTest::addRow("inside the long trace's loop only") << QRectF(0.0, 300.0, 400.0, 200.0);
    QTest::addRow("crossing the long trace") << QRectF(550.0, 300.0, 100.0, 20.0);
    QTest::addRow("not normalised") << QRectF(125.0, 20.0, -30.0, -20.0);
    QTest::addRow("far away") << QRectF(5000.0, 5000.0, 10.0, 10.0);
    QTest::addRow("everything") << QRectF(-1000.0, -1000.0, 3000.0, 3000.0);
    QTest::addRow("not finite") << QRectF(nan, 0.0, 10.0, 10.0);
}

// The traces the raster's worker culls with are the ones the canvas finds through the layer's spatial index.
void TraceGeometryCacheTest::findsWhatTheSpatialIndexFinds() {
    QFETCH(QRectF, box);
    const QList<CADTrace> traces = tracesToFind();
    ProjectImage layer;
    layer.setTraces(traces);
    LayerSpatialIndex index;
    QList<int> expected;
    for (const LayerSpatialIndex::TracePiece &piece : index.traceCandidates(layer, box)) {
        if (expected.isEmpty() || expected.last() != piece.traceIndex)
            expected.append(piece.traceIndex);
    }
    TraceGeometryCache cache;
    cache.update(traces);
    QCOMPARE(cache.tracesMeeting(box), expected);
    QCOMPARE(cache.largestWidth(), index.largestTraceWidth(layer));
}

// A copy handed to another thread is not touched by the updates that follow.
void TraceGeometryCacheTest::copyStaysWhatItWasWhenTaken() {
    QList<CADTrace> traces = sampleTraces();
    TraceGeometryCache cache;
    cache.update(traces);
    const QList<CADTrace> before = traces;
    const TraceGeometryCache copy = cache;
    traces[10].points[1] = QPoint(500, 400);
    traces.append(trace(QStringLiteral("new"), {QPoint(-50, -60), QPoint(900, 800)}, 0.5));
    traces.removeAt(0);
    cache.update(traces);
    verifyCopy(cache, traces);
    verifyCopy(copy, before);
}

QTEST_MAIN(TraceGeometryCacheTest)
#include "test_canvas_tracegeometrycache.moc"
