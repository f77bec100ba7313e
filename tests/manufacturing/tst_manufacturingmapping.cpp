// The project mapped to manufacturing data: board size and origin, the open project left alone, every refusal
// with its message in the order the steps meet them, and the issue lists the caller gets back.

#include "manufacturingdata.h"
#include "packagefixtures.h"

#include <QtTest>

#include <functional>

using namespace Gerber;
using namespace BuilderFixtures;

namespace {

using Mutation = std::function<void(CADProject &)>;

// Changes the layer in place. For a layer meant for a new project it must run before the layer
// list is built, since the list takes copies.
void removeSynchronization(ProjectImage &layer) {
    layer.setSynchronizationGroupId(QString());
}

// Gives the outline a list of this one hole instead of appending to the holes it has. The centre
// is in image pixels, and the refusal messages quote the id h1.
void addHole(CADProject &project, const QPointF &center, double diameter) {
    layerOf(project, "outline").setMechanicalHoles({MechanicalHole{QStringLiteral("h1"), center, diameter}});
}

// A 100 x 100 mm board without VIAs whose layers are not synchronized.
CADProject unsynchronizedBoard(double copperMmPerPixel) {
    // The scale goes to the top copper alone; outline and bottom keep the scale of their fixtures,
    // so a differing value is blamed on the layer top.
    CADProject project;
    project.setName(QStringLiteral("Plain"));
    ProjectImage outline = outlineLayer(1000, 1000);
    removeSynchronization(outline);
    ProjectImage top = copperLayer(QStringLiteral("top"), QStringLiteral("TOP"), copperMmPerPixel);
    removeSynchronization(top);
    ProjectImage bottom = copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"));
    removeSynchronization(bottom);
    project.layers() = {outline, top, bottom};
    return project;
}

} // namespace

// Lets a table column hold the std::function. The macro specialises a Qt template, so it stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Mutation)

class TestManufacturingMapping : public QObject {
    Q_OBJECT

private slots:
    void mapsTheSmallBoard();
    void boardSizeOfAnUnsynchronizedRectangle();
    void refusals_data();
    void refusals();
    void commonCalibration_data();
    void commonCalibration();
    void ruleViolationsComeBack();
    void drillOverlapsComeBack();
};

void TestManufacturingMapping::mapsTheSmallBoard() {
    const CADProject project = PackageFixtures::smallBoard();
    const CADProject before = project;
    // Starts as stale text to prove that success clears it.
    QString error = QStringLiteral("stale");
    const std::optional<ManufacturingData> data = mapProjectToManufacturing(project, 77, &error);
    QVERIFY2(data, qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(data->boardSize, QSizeF(40, 30));
    QCOMPARE(data->imageOrigin, QPointF(0, 0));
    // Both documents must carry the revision passed in, because the package builder refuses a pair
    // whose revisions differ.
    QCOMPARE(data->document.sourceRevision, 77);
    QCOMPARE(data->drill.sourceRevision, 77);
    QCOMPARE(data->document.projectName, QStringLiteral("Small board"));
    QCOMPARE(data->drill.holes.size(), 2);
    QCOMPARE(data->viaHoleCount, 1);
    QCOMPARE(data->nonPlatedHoleCount, 1);
    // Counts the outline and the two coppers; the six layers derived from them are left out.
    QCOMPARE(data->statistics.mappedLayerCount, 3);
    QVERIFY(data->document.layers.size() == 9); // outline, two coppers and six derived layers
    // The open project is only read: no refill or connection reaches it.
    QVERIFY(before.electricalConnections().isEmpty());
    QVERIFY(project.electricalConnections().isEmpty());
}

void TestManufacturingMapping::boardSizeOfAnUnsynchronizedRectangle() {
    CADProject project = unsynchronizedBoard(0.1);
    ProjectImage &outline = layerOf(project, "outline");
    // The first point is repeated to close the ring. 1000 x 500 pixels at 0.1 mm each give 100 x
    // 50 mm, and the lowest corner (20, 30) becomes the origin, still in pixels. The points run
    // past the 1000 pixel image, so the size comes from the geometry.
    outline.setTraces({fixtures::trace(
        "edge", {QPointF(20, 30), QPointF(1020, 30), QPointF(1020, 530), QPointF(20, 530), QPointF(20, 30)}, 0.1)});
    QString error;
    const std::optional<ManufacturingData> data = mapProjectToManufacturing(project, 1, &error);
    QVERIFY2(data, qPrintable(error));
    QCOMPARE(data->boardSize, QSizeF(100, 50));
    QCOMPARE(data->imageOrigin, QPointF(20, 30));
}

// An empty copper layer on a side the builder refuses.
void addLayerOfNoSide(CADProject &p) {
    // Taken as a copy, since appending to the list may move its elements. The copy keeps the top
    // layer's calibration and synchronization, so it passes those checks and is refused later for
    // its side.
    ProjectImage extra = layerOf(p, "top");
    extra.setVias({});
    extra.setPads({});
    extra.setTraces({});
    extra.setGerberLayerSide("LEFT");
    extra.setId("odd");
    p.layers().append(extra);
}

// Each row breaks a fresh small board and gives the start of the expected message; an empty start
// asks just for some message.
void TestManufacturingMapping::refusals_data() {
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<QString>("message");
    const QString exactlyOne =
        QStringLiteral("Exactly one Board Outline CAD layer is required before Gerber generation.");
    QTest::newRow("two outlines typed in lower case with blanks") << Mutation([](CADProject &p) {
        ProjectImage second = layerOf(p, "top");
        second.setId("outline_2");
        second.setGerberLayerType(" board_outline ");
        p.layers().append(second);
    }) << exactlyOne;
    // The layer still has its outline type, but the kind CROP outweighs it. With no outline left
    // the message differs from the one for two.
    QTest::newRow("a Crop typed as outline is ignored, none left")
        << Mutation([](CADProject &p) { layerOf(p, "outline").setLayerKind("CROP"); })
        << "Create one Board Outline CAD layer before Gerber generation.";
    QTest::newRow("outline uncalibrated")
        << Mutation([](CADProject &p) { layerOf(p, "outline").setCalibrationPixels(0); })
        << "Calibrate the Board Outline CAD layer before Gerber generation.";
    // An unfinished trace does not count as accepted geometry, so the outline has nothing to
    // measure.
    QTest::newRow("only an unfinished outline trace") << Mutation([](CADProject &p) {
        QList<CADTrace> traces = layerOf(p, "outline").traces();
        traces.first().unfinished = true;
        layerOf(p, "outline").setTraces(traces);
    }) << "Board Outline must contain accepted geometry with a non-zero width and height.";
    QTest::newRow("copper layer uncalibrated")
        << Mutation([](CADProject &p) { layerOf(p, "bottom").setCalibrationPixels(0); })
        << "Calibrate CAD layer 'bottom' before Gerber generation.";
    QTest::newRow("copper layer in another group")
        << Mutation([](CADProject &p) { layerOf(p, "bottom").setSynchronizationGroupId("other"); })
        << "CAD layer 'bottom' is not part of the Board Outline synchronization group.";
    // Here the copper is in a group and the outline in none, so the message turns round and asks
    // the outline to change.
    QTest::newRow("unsynchronized outline, synchronized copper")
        << Mutation([](CADProject &p) { removeSynchronization(layerOf(p, "outline")); })
        << "The Board Outline must use the same synchronization group as CAD layer 'top'.";
    // The zero matrix sends every point to (0, 0) and has no inverse.
    QTest::newRow("folded synchronization") << Mutation([](CADProject &p) {
        layerOf(p, "bottom").setSynchronizationTransform(QTransform(0, 0, 0, 0, 0, 0));
    }) << "CAD layer 'bottom' has an invalid synchronization transform.";
    QTest::newRow("open outline") << Mutation([](CADProject &p) {
        QList<CADTrace> traces = layerOf(p, "outline").traces();
        // Without its repeated first point the ring stays open. Both point lists are shortened
        // together so that they go on describing the same line.
        traces.first().points.removeLast();
        traces.first().precise_points.removeLast();
        layerOf(p, "outline").setTraces(traces);
    }) << "";
    // The image origin is (0, 0), so a centre at x = 2 lies just inside the left edge and the
    // hole's rim crosses it.
    QTest::newRow("hole across the edge") << Mutation([](CADProject &p) { addHole(p, QPointF(2, 150), 1.0); })
                                          << "Mechanical NPTH hole 'h1' is outside board material: ";
    // Comparisons with NaN are false, so a plain range test could let this centre through; it must
    // end in the same refusal.
    QTest::newRow("hole centre not mappable") << Mutation([](CADProject &p) { addHole(p, QPointF(qQNaN(), 150), 1.0); })
                                              << "Mechanical NPTH hole 'h1' is outside board material: ";
    QTest::newRow("through VIA drill missing from its stack")
        << Mutation([](CADProject &p) { p.viaLinks()[0].finished_drill_diameter_mm = 0; }) << "Through VIA 'via_1': ";
    // The 0.3 is the smallest ring allowed around a VIA; the zeros leave the other rules unset.
    QTest::newRow("VIA ring below the manufacturer's limit") << Mutation([](CADProject &p) {
        p.setManufacturerRules(ManufacturerRules{"Fab", 0, 0.3, 0, 0, 0});
    }) << "Manufacturer profile 'Fab': VIA 'via_1_top' on layer 'top': ";
    QTest::newRow("builder refusal carries its prefix")
        << Mutation([](CADProject &p) { addLayerOfNoSide(p); }) << "CAD to Gerber mapping failed: ";
    // The checks run beside the layers: their refusal still comes first.
    QTest::newRow("a check's refusal before the builder's") << Mutation([](CADProject &p) {
        p.setManufacturerRules(ManufacturerRules{"Fab", 0, 0.3, 0, 0, 0});
        addLayerOfNoSide(p);
    }) << "Manufacturer profile 'Fab': VIA 'via_1_top' on layer 'top': ";
}

void TestManufacturingMapping::refusals() {
    QFETCH(Mutation, mutation);
    QFETCH(QString, message);
    CADProject project = PackageFixtures::smallBoard();
    mutation(project);
    QString error;
    QVERIFY(!mapProjectToManufacturing(project, 1, &error));
    // Needed by the row with an empty message: startsWith is true for an empty prefix, so this
    // line is what demands an explanation there.
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void TestManufacturingMapping::commonCalibration_data() {
    QTest::addColumn<double>("copperScale");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0.1000000001 is the outline's 0.1") << 0.1000000001 << true;
    // Over 1000 pixels a difference of 0.0001 grows to 0.1 mm, while the 1e-10 of the row above
    // stays far below a micrometre.
    QTest::newRow("0.1001 is another") << 0.1001 << false;
}

void TestManufacturingMapping::commonCalibration() {
    QFETCH(double, copperScale);
    QFETCH(bool, accepted);
    QString error;
    const std::optional<ManufacturingData> data =
        mapProjectToManufacturing(unsynchronizedBoard(copperScale), 1, &error);
    QCOMPARE(bool(data), accepted);
    if (!accepted)
        QCOMPARE(error, QStringLiteral("CAD layer 'top' does not use the common calibration."));
}

void TestManufacturingMapping::ruleViolationsComeBack() {
    CADProject project = PackageFixtures::smallBoard();
    project.setManufacturerRules(ManufacturerRules{"Fab", 0, 0.3, 0, 0, 0});
    // Both lists start with a stale entry, so the call must clear them even when it has nothing to
    // put in, as for the traces. The nullptr passed below shows that the overlap list may be left
    // out.
    QList<ManufacturingRules::Issue> vias{{"stale", "stale", "stale"}};
    QList<ManufacturingRules::Issue> traces{{"stale", "stale", "stale"}};
    QString error;
    QVERIFY(!mapProjectToManufacturing(project, 1, &error, nullptr, &vias, &traces));
    // Both issues come back, though the error text can open with just one of them.
    QCOMPARE(vias.size(), 2);
    QCOMPARE(vias.first().objectId, QStringLiteral("via_1_top"));
    QVERIFY(traces.isEmpty());
}

void TestManufacturingMapping::drillOverlapsComeBack() {
    CADProject project = PackageFixtures::smallBoard();
    addHole(project, QPointF(104, 100), 1.0); // cuts the VIA's hole
    DrillOverlapList overlaps;
    QString error;
    QVERIFY(!mapProjectToManufacturing(project, 1, &error, &overlaps));
    // Accepts either sign of the clash; the next check then demands exactly one overlap.
    QVERIFY2(error.startsWith("CAD to Drill mapping failed: ") || !overlaps.overlaps.isEmpty(), qPrintable(error));
    QCOMPARE(overlaps.overlaps.size(), 1);
}

QTEST_GUILESS_MAIN(TestManufacturingMapping)
#include "tst_manufacturingmapping.moc"
