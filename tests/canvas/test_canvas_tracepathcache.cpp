/*
 * Checks that a per-trace store of stroked outlines rebuilds an outline exactly when its input
 * changed. Each test first calls prepare with a layer and a trace count, which sizes the slots and
 * drops outlines that no longer fit the layer, then asks pathFor for outlines by trace index.
 * outlineRequests counts the outlines really built, so an unchanged count proves reuse, while
 * bytesInUse shows whether memory was given back. Where the shape itself matters, the result is
 * compared with strokedPolylineOutline computed directly.
 */
#include "calibratedgeometry.h"
#include "projectimage.h"
#include "tracepathcache.h"

#include <QTest>

namespace {

// The id and the calibration are what the tests vary to make a layer look different to the cache;
// the directional matrix starts as identity.
ProjectImage calibratedLayer(const QString &id, double millimetersPerPixel) {
    ProjectImage layer;
    layer.setId(id);
    layer.setDirectionalCalibration(millimetersPerPixel, QTransform());
    return layer;
}

// Builds a new list on every call, so two calls with the same offset give equal points in separate
// storage. An offset of 100 gives (100, 0), (150, 10), (180, 60).
QList<QPointF> polyline(double offset) {
    return {QPointF(offset, 0), QPointF(offset + 50, 10), QPointF(offset + 80, 60)};
}

} // namespace

class TracePathCacheTest : public QObject {
    Q_OBJECT

private slots:
    void unchangedTracesAreReused();
    void movingOnePointRebuildsOnlyThatTrace();
    void calibrationChangeInvalidatesEverything();
    void otherLayerStartsAfresh();
    void indexesBeyondTheSlotLimitAreNeverStored();
    void fewerTracesFreeTheirSlots();
    void clearKeepsTheSlotsButEmptiesThem();
};

void TracePathCacheTest::unchangedTracesAreReused() {
    const ProjectImage layer = calibratedLayer("cad_layer_1", 0.05);
    TracePathCache cache;
    cache.prepare(layer, 2);
    QCOMPARE(cache.slotCount(), 2);
    const QList<QPointF> a = polyline(0);
    const QPainterPath first = cache.pathFor(layer, 0, a, 0.5);
    QCOMPARE(first, strokedPolylineOutline(layer, a, 0.5));
    QCOMPARE(cache.outlineRequests(), 1);
    QVERIFY(cache.bytesInUse() > 0);

    // Preparing again with the same layer and count must keep the outlines, so both calls below
    // leave the request count at 1.
    cache.prepare(layer, 2);
    cache.pathFor(layer, 0, a, 0.5);                           // shared data
    cache.pathFor(layer, 0, QList<QPointF>(polyline(0)), 0.5); // equal copy
    QCOMPARE(cache.outlineRequests(), 1);

    cache.pathFor(layer, 0, a, 0.6); // another width
    QCOMPARE(cache.outlineRequests(), 2);
}

void TracePathCacheTest::movingOnePointRebuildsOnlyThatTrace() {
    const ProjectImage layer = calibratedLayer("cad_layer_1", 0.05);
    TracePathCache cache;
    QList<QList<QPointF>> traces{polyline(0), polyline(100), polyline(200)};
    cache.prepare(layer, 3);
    for (int i = 0; i < 3; ++i)
        cache.pathFor(layer, i, traces.at(i), 0.3);
    QCOMPARE(cache.outlineRequests(), 3);

    // Only the last point of trace 1 moves. Three builds are already counted, and the second pass
    // may add just one, which makes 4.
    traces[1][2] = QPointF(300, 300);
    cache.prepare(layer, 3);
    for (int i = 0; i < 3; ++i)
        cache.pathFor(layer, i, traces.at(i), 0.3);
    QCOMPARE(cache.outlineRequests(), 4);
    QVERIFY(cache.isCached(1));
    // Guards against a stale outline: a slot that is merely filled would pass isCached even if it
    // still held the old shape.
    QCOMPARE(cache.pathFor(layer, 1, traces.at(1), 0.3), strokedPolylineOutline(layer, traces.at(1), 0.3));
    QVERIFY(cache.isCached(0) && cache.isCached(2));
}

void TracePathCacheTest::calibrationChangeInvalidatesEverything() {
    ProjectImage layer = calibratedLayer("cad_layer_1", 0.05);
    TracePathCache cache;
    cache.prepare(layer, 2);
    cache.pathFor(layer, 0, polyline(0), 0.5);
    cache.pathFor(layer, 1, polyline(100), 0.5);

    // The id stays the same and only the scale changes, so the layer id alone can't decide whether
    // outlines are still valid.
    layer.setDirectionalCalibration(0.1, QTransform());
    cache.prepare(layer, 2);
    // Checked before the next pathFor, which shows that prepare itself drops the outlines.
    QVERIFY(!cache.isCached(0) && !cache.isCached(1));
    QCOMPARE(cache.bytesInUse(), 0);
    const QPainterPath wider = cache.pathFor(layer, 0, polyline(0), 0.5);
    QCOMPARE(wider, strokedPolylineOutline(layer, polyline(0), 0.5));

    // A directional matrix with the same scale counts as a change too.
    cache.pathFor(layer, 1, polyline(100), 0.5);
    // Slot 0 was refilled for the comparison above and slot 1 just now, so both checks below would
    // fail if prepare kept either of them.
    layer.setDirectionalCalibration(0.1, QTransform::fromScale(1.5, 1.0));
    cache.prepare(layer, 2);
    QVERIFY(!cache.isCached(0) && !cache.isCached(1));
}

void TracePathCacheTest::otherLayerStartsAfresh() {
    const ProjectImage one = calibratedLayer("cad_layer_1", 0.05);
    // Same calibration as the first layer; the id is the only difference.
    const ProjectImage two = calibratedLayer("cad_layer_2", 0.05);
    TracePathCache cache;
    cache.prepare(one, 1);
    cache.pathFor(one, 0, polyline(0), 0.5);
    cache.prepare(two, 1);
    QVERIFY(!cache.isCached(0));
    QCOMPARE(cache.bytesInUse(), 0);
}

void TracePathCacheTest::indexesBeyondTheSlotLimitAreNeverStored() {
    const ProjectImage layer = calibratedLayer("cad_layer_1", 0.05);
    TracePathCache cache;
    cache.prepare(layer, 20000);
    QCOMPARE(cache.slotCount(), TracePathCache::kMaximumSlots);
    const QList<QPointF> points = polyline(0);
    // 16383 is still within the slots: the second call is served from the cache and the count
    // stays at 1.
    cache.pathFor(layer, 16383, points, 0.5);
    cache.pathFor(layer, 16383, points, 0.5);
    QCOMPARE(cache.outlineRequests(), 1);
    const qint64 used = cache.bytesInUse();
    // One past the last stored index. Both calls build the outline anew, 1 + 2 = 3 requests, and
    // the memory in use doesn't grow, yet the caller still gets a correct path.
    const QPainterPath late = cache.pathFor(layer, 16384, points, 0.5);
    cache.pathFor(layer, 16384, points, 0.5);
    QCOMPARE(cache.outlineRequests(), 3);
    QCOMPARE(cache.bytesInUse(), used);
    QCOMPARE(late, strokedPolylineOutline(layer, points, 0.5));
    // A negative index is answered by building as well, which raises the count to 4.
    cache.pathFor(layer, -1, points, 0.5);
    QCOMPARE(cache.outlineRequests(), 4);
}

void TracePathCacheTest::fewerTracesFreeTheirSlots() {
    const ProjectImage layer = calibratedLayer("cad_layer_1", 0.05);
    TracePathCache cache;
    cache.prepare(layer, 3);
    cache.pathFor(layer, 0, polyline(0), 0.5);
    // Size with slot 0 alone, kept so that shrinking to one slot can be checked to the byte.
    const qint64 one = cache.bytesInUse();
    cache.pathFor(layer, 1, polyline(100), 0.5);
    cache.pathFor(layer, 2, polyline(200), 0.5);
    QVERIFY(cache.bytesInUse() > one);

    cache.prepare(layer, 1);
    QCOMPARE(cache.slotCount(), 1);
    QCOMPARE(cache.bytesInUse(), one);
    QVERIFY(cache.isCached(0));
    cache.prepare(layer, 0);
    QCOMPARE(cache.slotCount(), 0);
    QCOMPARE(cache.bytesInUse(), 0);
    // A negative count behaves like zero.
    cache.prepare(layer, -5);
    QCOMPARE(cache.slotCount(), 0);
}

void TracePathCacheTest::clearKeepsTheSlotsButEmptiesThem() {
    const ProjectImage layer = calibratedLayer("cad_layer_1", 0.05);
    TracePathCache cache;
    cache.prepare(layer, 2);
    cache.pathFor(layer, 0, polyline(0), 0.5);
    cache.clear();
    QCOMPARE(cache.bytesInUse(), 0);
    QCOMPARE(cache.slotCount(), 2);
    QVERIFY(!cache.isCached(0));
    // The slot can be filled again without another prepare. The counter isn't reset by clear, so
    // the rebuild makes it 2.
    cache.pathFor(layer, 0, polyline(0), 0.5);
    QCOMPARE(cache.outlineRequests(), 2);
}

QTEST_APPLESS_MAIN(TracePathCacheTest)
#include "test_canvas_tracepathcache.moc"
