/*
 * Checks how a dimension tool keeps its state and how measurements are found, commented and
 * removed through it. The tool borrows a layer and a list by pointer, has to be armed with begin
 * before clicks count, and then holds the start and end point that the live length is taken from.
 * The search and edit functions get the tool instead of the list, so a test first gives the tool
 * its list and, before a search can hit, its layer. Edits address an entry by its index in that
 * list, which shifts when an earlier entry is removed.
 */
#include "dimensiontool.h"
#include "measurementedits.h"

#include <QtTest>

namespace {

ProjectImage layerWithScale(const QString &id, double mmPerPixel) {
    ProjectImage layer;
    layer.setId(id);
    layer.setCalibrationPixels(100);
    layer.setCalibrationMillimeters(100 * mmPerPixel);
    return layer;
}

// The id uses the two x coordinates alone, so (0, 0)-(10, 5) becomes m_0_10 and two entries can
// share an id. The tests address entries by index, so that does not matter to them. The revision
// starts at 1, which is what the comment tests count from.
Measurement stored(const QString &layerId, QPointF start, QPointF end, MeasurementMode mode,
                   const QString &comment = QString()) {
    Measurement m;
    m.id = QStringLiteral("m_%1_%2").arg(start.x()).arg(end.x());
    m.layer_id = layerId;
    m.start = start;
    m.end = end;
    m.mode = mode;
    m.value_mm = 1.0;
    m.comment = comment;
    m.revision = 1;
    return m;
}

} // namespace

class TestEditingMeasurementEdits : public QObject {
    Q_OBJECT

private slots:
    void toolStateFollowsClicks();
    void bindingResetsButKeepsMode();
    void liveLengthUsesMeasuredEnd_data();
    void liveLengthUsesMeasuredEnd();
    void findsDimensionLineOfOwnLayer_data();
    void findsDimensionLineOfOwnLayer();
    void latestOverlappingDimensionWins();
    void commentTrimmedAndRevisionGrows();
    void editsRefuseBadIndexOrMissingList();
};

void TestEditingMeasurementEdits::toolStateFollowsClicks() {
    QList<Measurement> list;
    const ProjectImage layer = layerWithScale("top", 0.1);
    DimensionTool tool;
    tool.setMeasurementList(&list);
    tool.bindLayer(&layer);

    // Neither click counts before the tool is armed.
    tool.setStartPoint(QPointF(3, 4));
    tool.moveEndPoint(QPointF(9, 9));
    QVERIFY(!tool.hasStartPoint());
    QCOMPARE(tool.endPoint(), QPointF(0, 0));

    QVERIFY(tool.begin(MeasurementMode::Vertical));
    tool.moveEndPoint(QPointF(9, 9)); // before the start click: nothing moves
    QCOMPARE(tool.endPoint(), QPointF(0, 0));
    tool.setStartPoint(QPointF(3, 4));
    QVERIFY(tool.isActive() && tool.hasStartPoint());
    // The start click sets the end point too, so the dimension has zero length until the pointer
    // moves.
    QCOMPARE(tool.endPoint(), QPointF(3, 4));
    tool.moveEndPoint(QPointF(9, 9));
    QCOMPARE(tool.startPoint(), QPointF(3, 4));
    QCOMPARE(tool.endPoint(), QPointF(9, 9));
}

void TestEditingMeasurementEdits::bindingResetsButKeepsMode() {
    QList<Measurement> list;
    const ProjectImage top = layerWithScale("top", 0.1);
    const ProjectImage bottom = layerWithScale("bottom", 0.1);
    DimensionTool tool;
    tool.setMeasurementList(&list);
    tool.bindLayer(&top);
    QVERIFY(tool.begin(MeasurementMode::Horizontal));
    tool.setStartPoint(QPointF(1, 1));

    // Binding another layer drops the half-drawn dimension, whose points were clicked on the
    // previous layer. The mode and the list stay.
    tool.bindLayer(&bottom);
    QVERIFY(!tool.isActive() && !tool.hasStartPoint());
    QCOMPARE(tool.startPoint(), QPointF(0, 0));
    QCOMPARE(tool.axisMode(), MeasurementMode::Horizontal);
    QCOMPARE(tool.measurements, &list);

    QVERIFY(tool.begin(MeasurementMode::Aligned));
    tool.setStartPoint(QPointF(1, 1));
    QList<Measurement> other;
    // A new list disarms the tool as well, but leaves the bound layer alone.
    tool.setMeasurementList(&other);
    QVERIFY(!tool.isActive());
    QCOMPARE(tool.layer, &bottom);
    QCOMPARE(tool.measurements, &other);
}

// The dimension runs from (0, 0) to (10, 5) at 0.1 mm per pixel: horizontal counts the 10 px in x,
// vertical the 5 px in y, aligned the whole diagonal, about 1.118 mm.
void TestEditingMeasurementEdits::liveLengthUsesMeasuredEnd_data() {
    QTest::addColumn<MeasurementMode>("mode");
    QTest::addColumn<double>("expected");
    QTest::newRow("horizontal") << MeasurementMode::Horizontal << 1.0;
    QTest::newRow("vertical") << MeasurementMode::Vertical << 0.5;
    QTest::newRow("aligned") << MeasurementMode::Aligned << std::hypot(1.0, 0.5);
}

void TestEditingMeasurementEdits::liveLengthUsesMeasuredEnd() {
    QFETCH(MeasurementMode, mode);
    QFETCH(double, expected);
    QList<Measurement> list;
    const ProjectImage layer = layerWithScale("top", 0.1);
    DimensionTool tool;
    tool.setMeasurementList(&list);
    tool.bindLayer(&layer);
    // Before begin the length is zero, even with a layer and a list bound.
    QCOMPARE(tool.lengthMillimeters(), 0.0);
    QVERIFY(tool.begin(mode));
    tool.setStartPoint(QPointF(0, 0));
    tool.moveEndPoint(QPointF(10, 5));
    QVERIFY(qAbs(tool.lengthMillimeters() - expected) < 1e-9);
}

void TestEditingMeasurementEdits::findsDimensionLineOfOwnLayer_data() {
    QTest::addColumn<MeasurementMode>("mode");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("expected");
    // A dimension from (0, 0) to (10, 5): horizontal runs (0, 5)-(10, 5), vertical (10, 0)-(10, 5).
    QTest::newRow("horizontal on its row") << MeasurementMode::Horizontal << QPointF(2, 5) << 0;
    // The search tolerance is 3 px. This point is less than 1 px from the diagonal but 4 px from
    // the row y = 5, so a horizontal dimension must not answer to it.
    QTest::newRow("horizontal not on the diagonal") << MeasurementMode::Horizontal << QPointF(4, 1) << -1;
    QTest::newRow("vertical on its column") << MeasurementMode::Vertical << QPointF(10, 1) << 0;
    QTest::newRow("vertical not at the start") << MeasurementMode::Vertical << QPointF(0, 0) << -1;
    QTest::newRow("aligned on the diagonal") << MeasurementMode::Aligned << QPointF(4, 2) << 0;
    // Distance is taken to the nearest point of the segment: 2.5 px past the end (10, 5) is still
    // a hit, while the next row is 3.01 px off its line and misses.
    QTest::newRow("beyond the end is clamped") << MeasurementMode::Aligned << QPointF(12.5, 5) << 0;
    QTest::newRow("just outside the tolerance") << MeasurementMode::Horizontal << QPointF(2, 8.01) << -1;
}

void TestEditingMeasurementEdits::findsDimensionLineOfOwnLayer() {
    QFETCH(MeasurementMode, mode);
    QFETCH(QPointF, point);
    QFETCH(int, expected);
    const ProjectImage layer = layerWithScale("top", 0.1);
    // The other layer's dimension lies on the same spot and is first in the list: it must never be found.
    QList<Measurement> list{stored("bottom", QPointF(0, 0), QPointF(10, 5), MeasurementMode::Aligned),
                            stored("top", QPointF(0, 0), QPointF(10, 5), mode)};
    DimensionTool tool;
    tool.setMeasurementList(&list);
    tool.bindLayer(&layer);
    // The column says 0 for a hit, but the matching entry sits at index 1, behind the one of the
    // other layer.
    QCOMPARE(findMeasurementAt(tool, point, 3.0), expected < 0 ? -1 : 1);
    // With its own entry gone, just the other layer's dimension is left, and every point has to
    // miss.
    list.removeAt(1);
    QCOMPARE(findMeasurementAt(tool, point, 3.0), -1);
}

void TestEditingMeasurementEdits::latestOverlappingDimensionWins() {
    const ProjectImage layer = layerWithScale("top", 0.1);
    QList<Measurement> list{stored("top", QPointF(0, 0), QPointF(10, 0), MeasurementMode::Aligned),
                            stored("top", QPointF(2, 0), QPointF(8, 0), MeasurementMode::Aligned),
                            stored("top", QPointF(5, 5), QPointF(5, 5), MeasurementMode::Aligned)};
    DimensionTool tool;
    QCOMPARE(findMeasurementAt(tool, QPointF(5, 0), 1.0), -1);
    tool.setMeasurementList(&list);
    QCOMPARE(findMeasurementAt(tool, QPointF(5, 0), 1.0), -1); // no layer yet
    tool.bindLayer(&layer);
    // (5, 0) lies on the first two dimensions and the later one is taken. (0.5, 0) is 1.5 px from
    // the start of the second, beyond the 1 px tolerance, so the first is found there.
    QCOMPARE(findMeasurementAt(tool, QPointF(5, 0), 1.0), 1);
    QCOMPARE(findMeasurementAt(tool, QPointF(0.5, 0), 1.0), 0);
    // A dimension of zero length is found at its start point.
    QCOMPARE(findMeasurementAt(tool, QPointF(5, 5.5), 1.0), 2);

    // Removal shifts later entries down: the zero-length dimension goes from index 2 to 1, and (5,
    // 0) now finds the long one at index 0.
    QVERIFY(removeMeasurement(tool, 1));
    QCOMPARE(list.size(), 2);
    QCOMPARE(findMeasurementAt(tool, QPointF(5, 0), 1.0), 0);
    QCOMPARE(list.at(1).start, QPointF(5, 5));
}

void TestEditingMeasurementEdits::commentTrimmedAndRevisionGrows() {
    QList<Measurement> list{stored("top", QPointF(0, 0), QPointF(10, 0), MeasurementMode::Aligned, "old")};
    DimensionTool tool;
    tool.setMeasurementList(&list);
    QVERIFY(setMeasurementComment(tool, 0, QStringLiteral("  <b>gap</b> \n")));
    QCOMPARE(list.at(0).comment, QStringLiteral("<b>gap</b>"));
    QCOMPARE(list.at(0).revision, 2);
    // Storing the same text again still counts as an edit and raises the revision. Outer
    // whitespace is cut, but markup stays as typed.
    QVERIFY(setMeasurementComment(tool, 0, QStringLiteral("<b>gap</b>")));
    QCOMPARE(list.at(0).revision, 3);
}

void TestEditingMeasurementEdits::editsRefuseBadIndexOrMissingList() {
    QList<Measurement> list{stored("top", QPointF(0, 0), QPointF(10, 0), MeasurementMode::Aligned, "keep")};
    DimensionTool unbound;
    QVERIFY(!removeMeasurement(unbound, 0));
    QVERIFY(!setMeasurementComment(unbound, 0, "x"));
    DimensionTool tool;
    tool.setMeasurementList(&list);
    // With one entry in the list, -1 and 1 are the nearest indexes outside the valid range on
    // either side.
    for (const int index : {-1, 1}) {
        QVERIFY(!removeMeasurement(tool, index));
        QVERIFY(!setMeasurementComment(tool, index, "x"));
    }
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).comment, QStringLiteral("keep"));
    QCOMPARE(list.at(0).revision, 1);
}

QTEST_GUILESS_MAIN(TestEditingMeasurementEdits)
#include "test_editing_measurementedits.moc"
