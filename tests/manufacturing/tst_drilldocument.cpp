// The drill document builder: the copper layer count, VIAs of a link merged into one hole at the MASTER centre or
// the running mean, every refusal with its message and number format, Board Outline and footprint pad holes,
// stable hole ids and the order of the holes.

#include "builderfixtures.h"
#include "drilldocument.h"
#include "drillvalidation.h"
#include "gerberidentity.h"
#include "objectidentity.h"

#include <QtTest>

#include <functional>

using namespace BuilderFixtures;
using namespace Gerber;

namespace {

// Separates the layer id from the VIA id in the key of a VIA without a link. The expected ids
// below have to be hashed over the same character, or they would not match the builder's.
const QChar US(0x001F);

// Outline 40 x 30 mm and two copper layers at 0.1 mm per pixel, all in one frame: pixel (x, y) lies at board
// (x / 10, 30 - y / 10) mm.
CADProject smallBoard(const QStringList &inner = {}) {
    CADProject project;
    project.setName(QStringLiteral("Drill board"));
    // The order counts: the outline is at index 0, top copper at 1 and bottom copper last.
    // missingBottomCopper() drops the last layer and stableIdsAndOrder() swaps indices 1 and 2, so
    // a layer added elsewhere would change what those tests do.
    project.layers() = {outlineLayer(400, 300), copperLayer(QStringLiteral("top"), QStringLiteral("TOP"))};
    for (const QString &id : inner)
        project.layers().append(copperLayer(id, QStringLiteral("INNER")));
    project.layers().append(copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM")));
    return project;
}

// The radius of 4 px gives 2 x 4 x 0.1 = 0.8 mm of copper on a smallBoard() layer, which is also
// the default of copperMm. The two sources of the copper width therefore agree unless a test
// changes one of them.
CADVia drilledVia(const QString &id, const QPointF &pixel, double drillMm, const QString &link = QString(),
                  double copperMm = 0.8) {
    CADVia via = fixtures::via(id, pixel, 4.0, link);
    via.drill_diameter_mm = drillMm;
    via.copper_diameter_mm = copperMm;
    return via;
}

void addVia(CADProject &project, const QString &layerId, const CADVia &via) {
    ProjectImage &layer = layerOf(project, layerId);
    // setVias() takes a whole list, so the new VIA is appended to the present ones. Calls keep
    // their order, which the tests on hole order and on the first member of a link rely on.
    layer.setVias(layer.vias() + QList<CADVia>{via});
}

// One run of the builder. A refusal leaves result empty and puts its message in error; overlaps
// can be filled even then, which overlapsAreHandedOutBeforeValidation() checks.
struct Built {
    std::optional<DrillBuildResult> result;
    QString error;
    DrillOverlapList overlaps;
};

// Derives the coordinate context from the project, lets the test alter it and then runs the
// builder. The 42 passed here is what a test later expects as the document's sourceRevision. A
// board that yields no context gets a message of its own, so it can't pass for a refusal by the
// builder.
Built build(const CADProject &project, const std::function<void(CoordinateContext &)> &adjust = {}) {
    Built built;
    std::optional<CoordinateContext> context = mappingContext(project, 42);
    if (!context) {
        built.error = QStringLiteral("test board has no coordinates");
        return built;
    }
    // The default adjust is an empty std::function, and calling one throws std::bad_function_call.
    if (adjust)
        adjust(*context);
    built.result = buildDrillDocument(project, *context, &built.error, &built.overlaps);
    return built;
}

using Mutation = std::function<void(CADProject &)>;
using ContextMutation = std::function<void(CoordinateContext &)>;

// Keeps the order of the document, so comparing the list with an expected one checks the order of
// the holes as well as their ids.
QStringList holeIds(const DrillDocument &document) {
    QStringList ids;
    for (const DrillHole &hole : document.holes)
        ids.append(hole.id);
    return ids;
}

} // namespace

// QTest columns carry their values as QVariant, so both function types need a metatype before
// addColumn() and QFETCH can use them. The macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(ContextMutation)

class TestDrillDocument : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests in this order. A slot ending in _data is not a test
    // itself: it fills the table for the slot of the same name, which then runs once per row.
    void copperLayerCount_data();
    void copperLayerCount();
    void missingBottomCopper();
    void linkedViasMergeAtTheMasterCentre_data();
    void linkedViasMergeAtTheMasterCentre();
    void linkWithoutMasterMergesAtTheMean();
    void refusals_data();
    void refusals();
    void contextAndPlacementRefusals_data();
    void contextAndPlacementRefusals();
    void copperFromTheLayerScale();
    void unlinkedViaKeyAndDuplicate();
    void mechanicalHoles();
    void footprintPadHoles();
    void stableIdsAndOrder();
    void overlapsAreHandedOutBeforeValidation();
};

// sides and indices run in parallel, one entry per copper layer; the outer layers carry index 0.
void TestDrillDocument::copperLayerCount_data() {
    QTest::addColumn<QStringList>("sides");
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<int>("expected");
    QTest::newRow("two sides") << QStringList{"TOP", "BOTTOM"} << QList<int>{0, 0} << 2;
    QTest::newRow("inner 1 and 2") << QStringList{"TOP", "INNER", "INNER", "BOTTOM"} << QList<int>{0, 1, 2, 0} << 4;
    // Three layers give 5, not 3: the count follows the inner layer's index, 3 plus the two outer
    // layers, and not the number of layers present.
    QTest::newRow("one inner of index 3") << QStringList{"TOP", "INNER", "BOTTOM"} << QList<int>{0, 3, 0} << 5;
    // Zero is the answer when an outer side is missing, however many inner layers there are.
    QTest::newRow("no bottom") << QStringList{"TOP", "INNER"} << QList<int>{0, 1} << 0;
    QTest::newRow("no top") << QStringList{"INNER", "BOTTOM"} << QList<int>{1, 0} << 0;
}

void TestDrillDocument::copperLayerCount() {
    QFETCH(QStringList, sides);
    QFETCH(QList<int>, indices);
    QFETCH(int, expected);
    CADProject project;
    for (qsizetype i = 0; i < sides.size(); ++i) {
        ProjectImage layer = copperLayer(QStringLiteral("c%1").arg(i), sides.at(i));
        layer.setGerberLayerIndex(indices.at(i));
        project.layers().append(layer);
    }
    // A layer that is not copper never counts.
    project.layers().append(cadLayer(QStringLiteral("mask"), QStringLiteral("SOLDER_MASK"), QStringLiteral("TOP")));
    QCOMPARE(classifyCopperLayers(project), expected);
}

void TestDrillDocument::missingBottomCopper() {
    CADProject project = smallBoard();
    // smallBoard() appends the bottom copper last, so this removes exactly that layer. The outline
    // stays, and the context can still be derived.
    project.layers().removeLast();
    const Built built = build(project);
    QVERIFY(!built.result);
    QCOMPARE(built.error,
             QStringLiteral("PTH/NPTH generation requires one Top Copper and one Bottom Copper CAD layer."));
}

// The rows stand on either side of the 0.050 mm limit. The message prints three decimals, so
// 0.0501 shows as 0.050, the same figure as the limit. An empty error means that the build must
// succeed.
void TestDrillDocument::linkedViasMergeAtTheMasterCentre_data() {
    QTest::addColumn<double>("offsetMm");
    QTest::addColumn<QString>("error");
    QTest::newRow("0.04 mm") << 0.04 << QString();
    QTest::newRow("0.0501 mm") << 0.0501
                               << "Synchronized VIA link 'L1' differs by 0.050 mm from its MASTER center (allowed "
                                  "0.050 mm). Correct the VIA pairing or layer synchronization.";
}

void TestDrillDocument::linkedViasMergeAtTheMasterCentre() {
    QFETCH(double, offsetMm);
    QFETCH(QString, error);
    CADProject project = smallBoard();
    // The spaces around L1 are deliberate: the link name has to be trimmed before grouping,
    // otherwise these two VIAs would make two holes and the id below would not be the one of
    // LINK:L1.
    addVia(project, "top", drilledVia("v_top", QPointF(100, 100), 0.4, " L1 "));
    addVia(project, "bottom", drilledVia("v_bottom", QPointF(100, 100), 0.4, "L1"));
    // Both VIAs lie at pixel (100, 100), which is (10, 20) mm on the board, so offsetMm is exactly
    // their distance from the MASTER centre.
    const QPointF master(10.0 + offsetMm, 20.0);
    const Built built = build(project, [&](CoordinateContext &context) { context.linkCenters.insert("L1", master); });
    QCOMPARE(built.error, error);
    if (!error.isEmpty())
        return;
    QVERIFY(built.result);
    const DrillDocument &document = built.result->document;
    QCOMPARE(document.holes.size(), 1);
    const DrillHole &hole = document.holes.first();
    // The hole takes the MASTER centre, here (10.04, 20), and not the place where the VIAs are.
    QCOMPARE(hole.center, master);
    QCOMPARE(hole.id, stablePrimitiveId("via_drill", "LINK:L1"));
    // The literal pins the result of the hash. The comparison above would still hold if
    // stablePrimitiveId() changed, as both sides would change together; this one fails as soon as
    // existing ids would no longer be reproduced.
    QCOMPARE(hole.id, QStringLiteral("via_drill_36a11066b924ed6f0611"));
    // The hole names the first member met as its source, here the VIA of the top layer, as layers
    // are read in project order.
    QCOMPARE(hole.sourceLayerId, QStringLiteral("top"));
    QCOMPARE(hole.sourceObjectId, QStringLiteral("v_top"));
    QCOMPARE(hole.kind, DrillKind::Via);
    QCOMPARE(hole.plating, DrillPlating::Plated);
    QCOMPARE(hole.firstCopperLayer, 1);
    QCOMPARE(hole.lastCopperLayer, 2);
    QCOMPARE(built.result->viaHoleCount, 1);
    // Counts the members beyond the first of each hole: two VIAs in one hole give 1.
    QCOMPARE(built.result->mergedViaMemberCount, 1);
    QCOMPARE(document.projectName, QStringLiteral("Drill board"));
    QCOMPARE(document.sourceRevision, 42);
    QCOMPARE(document.copperLayerCount, 2);
    QCOMPARE(document.boardSize, QSizeF(40, 30));
}

void TestDrillDocument::linkWithoutMasterMergesAtTheMean() {
    CADProject project = smallBoard({"inner"});
    addVia(project, "top", drilledVia("a", QPointF(100, 100), 0.4, "L"));
    addVia(project, "inner", drilledVia("b", QPointF(100.4, 100), 0.4, "L"));
    // Clearing the centres makes the builder fall back on the mean of the members, whatever
    // mappingContext() put there.
    const auto withoutMaster = [](CoordinateContext &context) { context.linkCenters.clear(); };
    Built built = build(project, withoutMaster);
    QVERIFY2(built.result, qPrintable(built.error));
    QCOMPARE(built.result->document.holes.size(), 1);
    // The members lie at x = 10.00 and 10.04 mm, so the mean is 10.02. The tolerance allows for
    // rounding in the pixel conversion and the division.
    QVERIFY(std::abs(built.result->document.holes.first().center.x() - 10.02) < 1e-9);
    QCOMPARE(built.result->document.copperLayerCount, 3);

    // 0.0501 mm from the mean of the first two.
    addVia(project, "bottom", drilledVia("c", QPointF(100.2 + 0.501, 100), 0.4, "L"));
    // c lies at x = 10.0701 mm and is compared with 10.02, the mean before it joins. The mean of
    // all three would be about 10.0367, only 0.0334 mm away, and would have let it pass; the
    // running mean makes the order of the layers matter.
    built = build(project, withoutMaster);
    QVERIFY(!built.result);
    QCOMPARE(built.error,
             QStringLiteral("Synchronized VIA link 'L' differs by 0.050 mm across CAD layers (allowed 0.050 "
                            "mm). Correct the VIA pairing or layer synchronization."));
}

void TestDrillDocument::refusals_data() {
    QTest::addColumn<QList<CADVia>>("topVias");
    QTest::addColumn<QList<CADVia>>("bottomVias");
    QTest::addColumn<QString>("error");
    const QPointF at(100, 100);
    CADVia noRadius = drilledVia("v", at, 0.4);
    // A radius of zero is refused even though drilledVia() also gives the VIA a copper diameter of
    // 0.8 mm.
    noRadius.radius_px = 0.0;
    // An id of nothing but spaces counts as no id.
    CADVia blank = drilledVia("  ", at, 0.4);
    CADVia nanCentre = drilledVia("v", at, 0.4);
    nanCentre.precise_image_center = QPointF(qQNaN(), 1);
    QTest::newRow("no radius") << QList<CADVia>{noRadius} << QList<CADVia>{} << "Invalid VIA on CAD layer 'top'.";
    QTest::newRow("blank id") << QList<CADVia>{blank} << QList<CADVia>{} << "Invalid VIA on CAD layer 'top'.";
    // A drill diameter of zero is reported as missing data, not as an invalid VIA.
    QTest::newRow("no drill") << QList<CADVia>{drilledVia("v", at, 0.0)} << QList<CADVia>{}
                              << "VIA 'v' on CAD layer 'top' has no finished drill diameter. Complete the VIA drill "
                                 "data before export.";
    // Equal diameters are refused: the drill must be strictly smaller than the copper, as no ring
    // would be left around the hole.
    QTest::newRow("drill as wide as copper")
        << QList<CADVia>{drilledVia("v", at, 0.6, QString(), 0.6)} << QList<CADVia>{}
        << "VIA 'v' on CAD layer 'top' has a finished drill diameter of 0.600 mm, which must be smaller than its "
           "0.600 mm copper diameter.";
    QTest::newRow("centre") << QList<CADVia>{nanCentre} << QList<CADVia>{} << "Cannot transform VIA 'v'.";
    // This row and the next enclose the tolerance for drills within a link: a difference of
    // 0.000002 mm is refused, one of 0.000001 mm still merges.
    QTest::newRow("drills differ by 2e-6 mm")
        << QList<CADVia>{drilledVia("a", at, 0.4, "L")} << QList<CADVia>{drilledVia("b", at, 0.400002, "L")}
        << "Synchronized VIA link 'L' has different finished drill diameters across CAD layers.";
    QTest::newRow("drills differ by 1e-6 mm") << QList<CADVia>{drilledVia("a", at, 0.4, "L")}
                                              << QList<CADVia>{drilledVia("b", at, 0.400001, "L")} << QString();
    // The first failing check wins: the missing drill on the first copper layer, not the second layer's.
    QTest::newRow("first layer first") << QList<CADVia>{drilledVia("v1", at, 0.0)}
                                       << QList<CADVia>{drilledVia("v2", at, 0.9)}
                                       << "VIA 'v1' on CAD layer 'top' has no finished drill diameter. Complete the "
                                          "VIA drill data before export.";
}

void TestDrillDocument::refusals() {
    QFETCH(QList<CADVia>, topVias);
    QFETCH(QList<CADVia>, bottomVias);
    QFETCH(QString, error);
    CADProject project = smallBoard();
    layerOf(project, "top").setVias(topVias);
    layerOf(project, "bottom").setVias(bottomVias);
    const Built built = build(project);
    QCOMPARE(built.error, error);
    // A result must be there exactly when no error is expected, so a refusal can't hand out a
    // document as well.
    QCOMPARE(built.result.has_value(), error.isEmpty());
}

void TestDrillDocument::contextAndPlacementRefusals_data() {
    QTest::addColumn<Mutation>("mutateProject");
    QTest::addColumn<ContextMutation>("mutateContext");
    QTest::addColumn<QString>("error");
    const Mutation none = [](CADProject &) {};
    const ContextMutation same = [](CoordinateContext &) {};
    QTest::newRow("no coordinates") << none
                                    << ContextMutation([](CoordinateContext &c) { c.coordinateSystems.remove("top"); })
                                    << "No board coordinate configuration for CAD layer 'top'.";
    QTest::newRow("invalid coordinates") << none << ContextMutation([](CoordinateContext &c) {
        // Only the calibration scale is spoiled. The text after the colon in the expected message
        // is the reason found by the coordinate check, passed on behind the layer's name.
        c.coordinateSystems["bottom"].calibrationScale = 0.0;
    }) << "Invalid coordinate configuration for CAD layer 'bottom': The calibration scale must be greater than zero.";
    QTest::newRow("canonical centre") << Mutation([](CADProject &p) {
        // The VIA itself is valid; the NaN centre given for its link must be refused and not
        // replaced by the mean of the members.
        addVia(p, "top", drilledVia("v", QPointF(100, 100), 0.4, "L1"));
    }) << ContextMutation([](CoordinateContext &c) { c.linkCenters.insert("L1", QPointF(qQNaN(), 1)); })
                                      << "Synchronized VIA link 'L1' has an invalid canonical manufacturing center.";
    QTest::newRow("outline without coordinates") << Mutation([](CADProject &p) {
        // The hole is valid and on the right layer, so the missing coordinates of the outline are
        // the sole reason for the refusal.
        layerOf(p, "outline").setMechanicalHoles({MechanicalHole{"h1", QPointF(10, 10), 1.0}});
    }) << ContextMutation([](CoordinateContext &c) {
        c.coordinateSystems.remove("outline");
    }) << "Mechanical NPTH holes require a calibrated Board Outline CAD layer.";
    QTest::newRow("hole centre") << Mutation([](CADProject &p) {
        layerOf(p, "outline").setMechanicalHoles({MechanicalHole{"h1", QPointF(qQNaN(), 10), 1.0}});
    }) << same << "Invalid mechanical NPTH hole 'h1'.";
    ComponentLibrary::FootprintPad pin = footprintPad("p1", QPointF(0, 0), QSizeF(1.6, 1.6));
    pin.drill_diameter_mm = 0.8;
    // pin is captured by value because the row's function runs after this slot has returned; a
    // reference to the local would dangle by then.
    QTest::newRow("uncalibrated component layer") << Mutation([pin](CADProject &p) {
        layerOf(p, "top").setCalibrationPixels(0.0);
        p.componentInstances().append(component("c1", "top", QPointF(20, 10), {pin}));
    }) << same << "Cannot transform footprint PAD 'p1' because CAD layer 'top' has no valid calibration.";
    QTest::newRow("pad centre") << Mutation([pin](CADProject &p) {
        // The captured pin is const inside the lambda, so the infinite centre goes into a copy.
        ComponentLibrary::FootprintPad far = pin;
        far.center_mm = QPointF(qInf(), 0);
        p.componentInstances().append(component("c1", "top", QPointF(20, 10), {far}));
    }) << same << "Cannot transform footprint PAD 'p1'.";
}

void TestDrillDocument::contextAndPlacementRefusals() {
    QFETCH(Mutation, mutateProject);
    QFETCH(ContextMutation, mutateContext);
    QFETCH(QString, error);
    CADProject project = smallBoard();
    // The project is changed before build() derives the context from it, while mutateContext runs
    // after that. A project mutation must therefore leave a board for which a context can still be
    // made.
    mutateProject(project);
    const Built built = build(project, mutateContext);
    QVERIFY(!built.result);
    QCOMPARE(built.error, error);
}

void TestDrillDocument::copperFromTheLayerScale() {
    // The copper layer is calibrated at 0.05 mm per pixel, while its board coordinates say 0.1: the drill is checked
    // against the copper the Gerber flash has, 2 x 4 px x 0.05 mm = 0.4 mm.
    CADProject project = smallBoard();
    layerOf(project, "top") = copperLayer("top", "TOP", 0.05);
    CADVia via = drilledVia("v", QPointF(100, 100), 0.5);
    // Without an explicit copper diameter the width comes from the radius and the scale of the
    // layer. At the 0.1 mm per pixel of the board coordinates it would be 0.8 mm, and the 0.5 mm
    // drill would pass.
    via.copper_diameter_mm.reset();
    addVia(project, "top", via);
    Built built = build(project);
    QCOMPARE(built.error, QStringLiteral("VIA 'v' on CAD layer 'top' has a finished drill diameter of 0.500 mm, which "
                                         "must be smaller than its 0.400 mm copper diameter."));
    // A board-size difference is found only after every VIA of the earlier layer passed.
    layerOf(project, "top").setVias({drilledVia("v", QPointF(100, 100), 0.3)});
    // The bottom board is made 41 mm wide against 40 mm for the others. The VIA on top now has a
    // 0.3 mm drill and passes, so the build gets as far as the bottom layer.
    built = build(project, [](CoordinateContext &context) {
        context.coordinateSystems["bottom"].boardSize = {41, 30};
    });
    QCOMPARE(built.error, QStringLiteral("CAD layer 'bottom' uses a different physical board size."));
}

void TestDrillDocument::unlinkedViaKeyAndDuplicate() {
    CADProject project = smallBoard();
    addVia(project, "top", drilledVia("v2", QPointF(100, 100), 0.4));
    // The same id on the same layer gives the same key, so the second VIA joins the first hole
    // instead of making another at the same place. It is counted as a merged member below.
    addVia(project, "top", drilledVia("v2", QPointF(100, 100), 0.4));
    const Built built = build(project);
    QVERIFY2(built.result, qPrintable(built.error));
    QCOMPARE(holeIds(built.result->document), QStringList{stablePrimitiveId("via_drill", "top" + QString(US) + "v2")});
    QCOMPARE(built.result->document.holes.first().id, QStringLiteral("via_drill_2b96f17128166c1ab783"));
    QCOMPARE(built.result->mergedViaMemberCount, 1);
}

void TestDrillDocument::mechanicalHoles() {
    CADProject project = smallBoard();
    // The diameter is just below the smallest one accepted: 0.0009 mm is refused here and 0.001 mm
    // passes further down.
    MechanicalHole hole{QStringLiteral("h1"), QPointF(200, 100), 0.0009};
    layerOf(project, "outline").setMechanicalHoles({hole});
    Built built = build(project);
    QCOMPARE(built.error, QStringLiteral("Invalid mechanical NPTH hole 'h1'."));

    hole.diameter_mm = 0.001;
    layerOf(project, "outline").setMechanicalHoles({hole});
    built = build(project);
    QVERIFY2(built.result, qPrintable(built.error));
    // A reference into built.result, valid only until built is assigned again; the checks on it
    // have to stay above the next build.
    const DrillHole &made = built.result->document.holes.first();
    QCOMPARE(made.id, QStringLiteral("mechanical_drill_f3b65da5a25cb3efc29e"));
    // Pixel (200, 100) is 20 mm across and 30 - 10 = 20 mm up, as image Y points down and board Y
    // up.
    QCOMPARE(made.center, QPointF(20, 20));
    QCOMPARE(made.plating, DrillPlating::NonPlated);
    QCOMPARE(made.kind, DrillKind::Mechanical);
    QCOMPARE(made.sourceLayerId, QStringLiteral("outline"));
    QCOMPARE(made.sourceObjectId, QStringLiteral("h1"));
    QCOMPARE(built.result->nonPlatedHoleCount, 1);

    // Holes on any other layer have no Board Outline to belong to.
    layerOf(project, "top").setMechanicalHoles({hole});
    built = build(project);
    QCOMPARE(built.error, QStringLiteral("Mechanical NPTH holes require a calibrated Board Outline CAD layer."));
}

void TestDrillDocument::footprintPadHoles() {
    CADProject project = smallBoard();
    // This pad gets no drill diameter and must make no hole, which is why three pads give two
    // holes below.
    ComponentLibrary::FootprintPad smd = footprintPad("smd", QPointF(0, 0), QSizeF(1.0, 0.8));
    ComponentLibrary::FootprintPad plated = footprintPad("p1", QPointF(2, 0), QSizeF(1.6, 1.6));
    plated.drill_diameter_mm = 0.8;
    ComponentLibrary::FootprintPad mounting = footprintPad("m1", QPointF(-3, 0), QSizeF(3, 3));
    mounting.drill_diameter_mm = 2.0;
    // An unplated pad hole becomes a mechanical, non-plated hole, though it comes from a
    // component.
    mounting.drill_plated = false;
    project.componentInstances().append(component("c1", "top", QPointF(20, 10), {smd, plated, mounting}));
    Built built = build(project);
    QVERIFY2(built.result, qPrintable(built.error));
    // Refers into built.result, so its checks, and those on p1, must come before built is assigned
    // again.
    const DrillDocument &document = built.result->document;
    QCOMPARE(document.holes.size(), 2);
    // The holes follow the order of the pads and not their position: p1 is first although m1 lies
    // further left.
    const DrillHole &p1 = document.holes.at(0);
    QCOMPARE(p1.id, QStringLiteral("component_drill_dfc5baa9e92ebc982d99"));
    QCOMPARE(p1.sourceObjectId, makeComponentPadId("c1", "p1"));
    QCOMPARE(p1.sourceLayerId, QStringLiteral("top"));
    QCOMPARE(p1.kind, DrillKind::Component);
    QCOMPARE(p1.plating, DrillPlating::Plated);
    // Layer millimetres (22, 10) with Y down on a 30 mm board.
    QVERIFY(QLineF(p1.center, QPointF(22, 20)).length() < 1e-9);
    QCOMPARE(document.holes.at(1).kind, DrillKind::Mechanical);
    QCOMPARE(document.holes.at(1).plating, DrillPlating::NonPlated);
    // The two counts overlap: m1 is counted as a component hole because of its source and again as
    // a non-plated hole.
    QCOMPARE(built.result->componentHoleCount, 2);
    QCOMPARE(built.result->nonPlatedHoleCount, 1);

    // The drill is compared with the narrower side of the pad. 0.8 mm would fit within the 1.0 mm
    // width, but it equals the 0.8 mm height and is refused.
    ComponentLibrary::FootprintPad tight = footprintPad("t1", QPointF(6, 0), QSizeF(1.0, 0.8));
    tight.drill_diameter_mm = 0.8;
    project.componentInstances().first().definition_snapshot.footprint.pads.append(tight);
    built = build(project);
    QCOMPARE(built.error, QStringLiteral("Footprint PAD 't1' has an invalid drill-to-copper diameter."));

    // The pad t1 is still there and still too tight, so the new message also shows that the
    // component's layer is checked before its pads.
    project.componentInstances().first().layer_id = QStringLiteral("outline");
    built = build(project);
    QCOMPARE(built.error, QStringLiteral("Component 'c1' must belong to a copper CAD layer before drill export."));
}

void TestDrillDocument::stableIdsAndOrder() {
    // VIA holes come in the order their groups are first met: layers in project order, VIAs in list order.
    CADProject project = smallBoard();
    addVia(project, "top", drilledVia("t1", QPointF(100, 100), 0.4, "B"));
    addVia(project, "top", drilledVia("t2", QPointF(200, 100), 0.4));
    addVia(project, "bottom", drilledVia("b1", QPointF(300, 200), 0.4, "A"));
    // Joins the group that t1 opened on the top layer, so it adds no hole and B keeps its first
    // place, ahead of A.
    addVia(project, "bottom", drilledVia("b2", QPointF(100, 100), 0.4, "B"));
    const Built first = build(project);
    QVERIFY2(first.result, qPrintable(first.error));
    const QStringList expected{stablePrimitiveId("via_drill", "LINK:B"),
                               stablePrimitiveId("via_drill", "top" + QString(US) + "t2"),
                               stablePrimitiveId("via_drill", "LINK:A")};
    QCOMPARE(holeIds(first.result->document), expected);
    // Compares whole documents and not just the ids, so an order or a value that varies between
    // runs, such as one taken from iterating a hash, would show up.
    for (int run = 0; run < 5; ++run)
        QCOMPARE(build(project).result->document, first.result->document);

    // A hole's id does not depend on which layer's VIA was met first.
    std::swap(project.layers()[1], project.layers()[2]);
    const Built swapped = build(project);
    QVERIFY2(swapped.result, qPrintable(swapped.error));
    QStringList ids = holeIds(swapped.result->document);
    QStringList sortedExpected = expected;
    // With bottom read first the holes come in another order, A before B, so the ids are sorted
    // and compared as sets.
    ids.sort();
    sortedExpected.sort();
    QCOMPARE(ids, sortedExpected);
}

void TestDrillDocument::overlapsAreHandedOutBeforeValidation() {
    CADProject project = smallBoard();
    addVia(project, "top", drilledVia("a", QPointF(100, 100), 0.4));
    // Three pixels apart is 0.3 mm, less than the two radii of 0.2 mm together, so the holes
    // overlap by 0.1 mm. Neither VIA has a link, so they stay two holes and are not merged.
    addVia(project, "top", drilledVia("b", QPointF(103, 100), 0.4));
    const Built built = build(project);
    QVERIFY(!built.result);
    // Only the start and the end of the message are compared; the text between them is left open.
    QVERIFY2(built.error.startsWith("Generated drill document is invalid: Overlapping drill holes '"),
             qPrintable(built.error));
    QVERIFY(built.error.endsWith("center distance 0.300000 mm, diameters 0.400000 / 0.400000 mm. Correct the source "
                                 "objects."));
    // The build has failed, yet the pair has reached the caller: the overlaps are handed out apart
    // from the result, and truncated being false marks the list as complete.
    QCOMPARE(built.overlaps.overlaps.size(), 1);
    QCOMPARE(built.overlaps.overlaps.first().first.sourceObjectId, QStringLiteral("a"));
    QVERIFY(std::abs(built.overlaps.overlaps.first().overlap - 0.1) < 1e-9);
    QVERIFY(!built.overlaps.truncated);
}

// Supplies main() for the test class. The class with Q_OBJECT is defined in a .cpp file, so the
// moc output has to be included below its definition for the program to link.
QTEST_MAIN(TestDrillDocument)
#include "tst_drilldocument.moc"
