// Manufacturer rule checks of VIAs and TRACEs (limits, number format, the first violation in the error text, every
// violation in layer and object order, the project left as it was) and the check of NPTH holes against copper as
// the copper layers draw it.

#include "builderfixtures.h"
#include "drilldocument.h"
#include "gerberfixtures.h"
#include "manufacturerrulechecks.h"
#include "npthcopper.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

using namespace BuilderFixtures;
using namespace Gerber;

namespace {

using Mutation = std::function<void(CADProject &)>;

// The arguments stand in the order of the struct's fields: VIA edge clearance, annular ring,
// smallest drill, largest drill, TRACE edge clearance, all in millimetres. Zero leaves a limit
// unspecified, so a row sets just the limits it tests. The name 'Maker' turns up again in the
// expected error texts.
ManufacturerRules profile(double viaEdge, double ring, double minDrill, double maxDrill, double traceEdge) {
    return ManufacturerRules{QStringLiteral("Maker"), viaEdge, ring, minDrill, maxDrill, traceEdge};
}

// The position is in pixels but the diameters are in millimetres. Both diameters are set after the
// fixture call, so the 3.0 passed there does not decide the drill or copper size under test.
CADVia viaAt(const QString &id, const QPointF &pixel, double drillMm, double copperMm) {
    CADVia via = fixtures::via(id, pixel, 3.0);
    via.drill_diameter_mm = drillMm;
    via.copper_diameter_mm = copperMm;
    return via;
}

// Outline 40 x 30 mm, copper TOP and BOTTOM at 0.1 mm per pixel.
CADProject rulesBoard() {
    CADProject project;
    // The outline must stay first, because check() takes the first layer as the outline. TOP
    // before BOTTOM also fixes the order of the expected violations.
    project.layers() = {outlineLayer(400, 300), copperLayer("top", "TOP"), copperLayer("bottom", "BOTTOM")};
    return project;
}

// Holds the answers of three calls on one project: VIAs with an issue list, TRACEs with an issue
// list, and VIAs again without a list. The last shows whether asking for the list changes the
// verdict or the error text.
struct Checked {
    bool viasOk = false;
    bool tracesOk = false;
    QString viaError;
    QString traceError;
    QStringList viaIssues;
    QStringList traceIssues;
    QString viaErrorWithoutList;
    bool viasOkWithoutList = false;
};

// Flattens each issue to "layer object: message", for example "top v: finished drill ...", so that
// QCOMPARE can compare whole lists, order included, and print the entry that differs.
QStringList describe(const QList<ManufacturingRules::Issue> &issues) {
    QStringList lines;
    for (const ManufacturingRules::Issue &issue : issues)
        lines.append(issue.layerId + " " + issue.objectId + ": " + issue.message);
    return lines;
}

// Runs the rule checks on a project whose manufacturer rules are already set. The project must
// yield a mapping context, which is used straight away, and must have the outline as its first
// layer.
Checked check(const CADProject &project) {
    Checked checked;
    const std::optional<CoordinateContext> context = mappingContext(project);
    const ProjectImage &outline = project.layers().first();
    // The contours are built with the outline layer's own coordinate system, looked up by its id,
    // so that edge distances come out in board millimetres.
    const BoardOutlineContours contours =
        buildBoardOutlineContours(outline, context->coordinateSystems.value(outline.id()));
    QList<ManufacturingRules::Issue> viaIssues;
    QList<ManufacturingRules::Issue> traceIssues;
    checked.viasOk =
        ManufacturingRules::checkVias(project, &context->coordinateSystems, contours, &checked.viaError, &viaIssues);
    checked.tracesOk = ManufacturingRules::checkTraces(project, &context->coordinateSystems, contours,
                                                       &checked.traceError, &traceIssues);
    // The same VIA check with the issue list left out. It writes to its own error string, so the
    // two texts can be compared afterwards.
    checked.viasOkWithoutList =
        ManufacturingRules::checkVias(project, &context->coordinateSystems, contours, &checked.viaErrorWithoutList);
    checked.viaIssues = describe(viaIssues);
    checked.traceIssues = describe(traceIssues);
    return checked;
}

// Side "INNER" and number 2 are the same for every layer made here, even one with a top or mask
// function. The cases therefore differ by file function, apertures and primitives alone.
Layer copperLayerWith(const QString &id, const QString &function, const QList<Aperture> &apertures,
                      const QList<Primitive> &primitives) {
    Layer layer = GerberFixtures::layer(id, function, "INNER", 2);
    layer.apertures = apertures;
    layer.primitives = primitives;
    return layer;
}

// Sets the id that the NPTH message quotes. It differs from the primitive's own id on purpose: the
// region "plane" is reported as "area1".
Primitive named(Primitive primitive, const QString &objectId) {
    primitive.sourceObjectId = objectId;
    return primitive;
}

// Takes half the side length: square((10, 10), 5) spans 5 to 15 on both axes. The corners run
// round the square, so they form a region outline without crossing.
QList<QPointF> square(const QPointF &center, double half) {
    return {center + QPointF(-half, -half), center + QPointF(half, -half), center + QPointF(half, half),
            center + QPointF(-half, half)};
}

// The default layer "outline" matches the outline id that npthError() passes to the check; a hole
// from another layer is left out of it. Messages quote the source object id, "h1", and not the
// prefixed hole id.
DrillHole npth(const QString &id, const QPointF &center, double diameter, const QString &layer = "outline") {
    DrillHole hole;
    hole.id = "mechanical_drill_" + id;
    hole.center = center;
    hole.diameter = diameter;
    hole.plating = DrillPlating::NonPlated;
    hole.kind = DrillKind::Mechanical;
    hole.sourceLayerId = layer;
    hole.sourceObjectId = id;
    return hole;
}

QString npthError(const QList<Layer> &layers, const QList<DrillHole> &holes) {
    Document document;
    document.layers = layers;
    DrillDocument drills;
    drills.holes = holes;
    // Starts with leftover text, so a passing check has to clear the message itself. The return
    // below also turns a mismatch between result and message into a text that no row expects.
    QString error = QStringLiteral("stale");
    const bool ok = checkNpthAgainstCopper(document, drills, "outline", &error);
    return ok == error.isEmpty() ? error : QStringLiteral("result and message disagree");
}

// The check as a plain scan, for copper without clear primitives: every hole, layer and dark primitive in order
// (the shapes made once).
QString plainNpthError(const Document &document, const DrillDocument &drills) {
    // shapes[l][p] belongs to primitive p of layer l. An empty path is stored too, since skipping
    // one would shift the indexes used in the scan below.
    QList<QList<QPainterPath>> shapes;
    for (const Layer &layer : document.layers) {
        shapes.append(QList<QPainterPath>());
        for (const Primitive &primitive : layer.primitives) {
            const Aperture *aperture = nullptr;
            // The first aperture with the wanted id wins. If none matches, as for regions, the
            // pointer stays null and npthCopperPath() gets no aperture.
            for (const Aperture &a : layer.apertures) {
                if (a.id == primitive.apertureId && !aperture)
                    aperture = &a;
            }
            shapes.last().append(npthCopperPath(primitive, aperture));
        }
    }
    // The loop order decides which collision is reported: holes outermost, then layers, then
    // primitives in drawing order. It has to match the order of the indexed check, because the two
    // messages are compared as whole strings.
    for (const DrillHole &hole : drills.holes) {
        if (hole.plating != DrillPlating::NonPlated || hole.sourceLayerId != "outline")
            continue;
        // The hole as a full disc; addEllipse() takes radii, hence the halved diameter.
        QPainterPath disc;
        disc.addEllipse(hole.center, hole.diameter / 2, hole.diameter / 2);
        for (qsizetype l = 0; l < document.layers.size(); ++l) {
            const Layer &layer = document.layers.at(l);
            for (qsizetype p = 0; p < layer.primitives.size(); ++p) {
                const QPainterPath &shape = shapes.at(l).at(p);
                // The bounding boxes are compared first because the exact path intersection costs
                // far more, and this scan tries every hole against every primitive.
                if (layer.primitives.at(p).darkPolarity && !shape.isEmpty() &&
                    shape.boundingRect().intersects(disc.boundingRect()) && shape.intersects(disc))
                    return QStringLiteral("NPTH '%1' intersects copper '%2' on layer '%3'. Move the hole or copper "
                                          "before export.")
                        .arg(hole.sourceObjectId, layer.primitives.at(p).sourceObjectId, layer.id);
            }
        }
    }
    // An empty text means that no hole touches copper, the same convention as in npthError().
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(Mutation)

class TestManufacturerRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its rows by the "_data" suffix and runs the test once for each
    // row, so the two slots must be renamed together.
    void viaRules_data();
    void viaRules();
    void firstViolationAndOrder();
    void traceRules_data();
    void traceRules();
    void skippedLayers();
    void npthAgainstCopper_data();
    void npthAgainstCopper();
    void npthShapes();
    void npthIndexAgreesWithThePlainScan();
};

void TestManufacturerRules::viaRules_data() {
    QTest::addColumn<ManufacturerRules>("rules");
    QTest::addColumn<CADVia>("via");
    QTest::addColumn<QStringList>("issues");
    // At 0.1 mm per pixel this is the point (20, 15) mm, the centre of the 40 x 30 mm board, far
    // enough from the edges that edge rules stay out of the drill and ring rows.
    const QPointF middle(200, 150);
    const QString prefix = QStringLiteral("top v: ");
    // Both limits are inclusive: a drill equal to the minimum and the maximum passes.
    QTest::newRow("min and max 0.3 pass 0.3")
        << profile(0, 0, 0.3, 0.3, 0) << viaAt("v", middle, 0.3, 0.6) << QStringList();
    // A miss of 0.0001 mm must be caught and must also show in the text, which needs the four
    // decimals.
    QTest::newRow("0.2999 below 0.3") << profile(0, 0, 0.3, 0, 0) << viaAt("v", middle, 0.2999, 0.6)
                                      << QStringList{prefix + "finished drill 0.2999 mm is below minimum 0.3000 mm."};
    QTest::newRow("0.5 above 0.4") << profile(0, 0, 0, 0.4, 0) << viaAt("v", middle, 0.5, 0.9)
                                   << QStringList{prefix + "finished drill 0.5000 mm exceeds maximum 0.4000 mm."};
    // The ring is half the difference of the diameters: (0.6 - 0.3) / 2 = 0.15 mm. Equal to the
    // limit, it passes; the next row asks for 0.16 and fails.
    QTest::newRow("ring 0.15 passes 0.15")
        << profile(0, 0.15, 0, 0, 0) << viaAt("v", middle, 0.3, 0.6) << QStringList();
    QTest::newRow("ring 0.15 fails 0.16") << profile(0, 0.16, 0, 0, 0) << viaAt("v", middle, 0.3, 0.6)
                                          << QStringList{prefix + "annular ring 0.1500 mm is below minimum 0.1600 mm."};
    // A failed drill rule does not end the checks of that VIA: the ring of 0.15 mm is reported as
    // well, after the drill.
    QTest::newRow("every rule of one VIA")
        << profile(0, 0.2, 0.35, 0, 0) << viaAt("v", middle, 0.3, 0.6)
        << QStringList{prefix + "finished drill 0.3000 mm is below minimum 0.3500 mm.",
                       prefix + "annular ring 0.1500 mm is below minimum 0.2000 mm."};
    // Neither a limit nor the board edge is looked at for a VIA whose copper is its hole.
    QTest::newRow("copper equal to drill") << profile(5, 0.2, 0.35, 0, 0) << viaAt("v", QPointF(3, 150), 0.3, 0.3)
                                           << QStringList{prefix + "invalid finished drill or copper diameter."};
    // Even with the VIA edge limit at zero, copper may not cross the outline. Pixel 3 is 0.3 mm
    // from the left edge while the copper radius is 0.8 / 2 = 0.4 mm. The TRACE limit is there
    // because a profile needs at least one limit.
    QTest::newRow("edge with only a trace limit")
        << profile(0, 0, 0, 0, 0.3) << viaAt("v", QPointF(3, 150), 0.3, 0.8)
        << QStringList{prefix +
                       "copper-to-edge minimum 0.0000 mm is not met. VIA copper/hole is outside board "
                       "material or crosses Board Outline 'edge' (edge distance 0.3000 mm, radius 0.4000 mm)."};
    // The radius in the message already includes the clearance: 0.6 / 2 + 0.8 = 1.1 mm, against
    // 1.0 mm from pixel 10 to the edge.
    QTest::newRow("edge limit") << profile(0.8, 0, 0, 0, 0) << viaAt("v", QPointF(10, 150), 0.3, 0.6)
                                << QStringList{prefix + "copper-to-edge minimum 0.8000 mm is not met. VIA copper/hole "
                                                        "is outside board material or crosses Board Outline 'edge' "
                                                        "(edge distance 1.0000 mm, radius 1.1000 mm)."};
    CADVia lost = viaAt("v", middle, 0.3, 0.6);
    // Only the precise centre is spoiled. The ring of 0.15 mm meets the limit of 0.1 mm, so the
    // failed transform is the one violation to expect.
    lost.precise_image_center = QPointF(qQNaN(), 0);
    QTest::newRow("centre") << profile(0, 0.1, 0, 0, 0) << lost
                            << QStringList{prefix + "cannot transform VIA center to board coordinates."};
    // The counterpart of "edge limit": 0.3 + 0.7 = 1.0 mm equals the distance to the edge, and
    // touching the limit passes.
    QTest::newRow("edge limit met") << profile(0.7, 0, 0, 0, 0) << viaAt("v", QPointF(10, 150), 0.3, 0.6)
                                    << QStringList();
}

void TestManufacturerRules::viaRules() {
    QFETCH(ManufacturerRules, rules);
    QFETCH(CADVia, via);
    QFETCH(QStringList, issues);
    CADProject project = rulesBoard();
    project.setManufacturerRules(rules);
    layerOf(project, "top").setVias({via});
    const Checked checked = check(project);
    QCOMPARE(checked.viaIssues, issues);
    QCOMPARE(checked.viasOk, issues.isEmpty());
    QCOMPARE(checked.viasOkWithoutList, issues.isEmpty());
    // The error text carries the first issue only, with the profile, VIA and layer written out.
    // The expected text is rebuilt from that issue by cutting off its "top v: " prefix, so each
    // row states its message once.
    const QString first = issues.isEmpty() ? QString()
                                           : "Manufacturer profile 'Maker': VIA 'v' on layer 'top': " +
                                                 issues.first().mid(QStringLiteral("top v: ").size());
    QCOMPARE(checked.viaError, first);
    QCOMPARE(checked.viaErrorWithoutList, first);
}

void TestManufacturerRules::firstViolationAndOrder() {
    CADProject project = rulesBoard();
    // One drill limit and one TRACE limit, so that a single project yields violations of both
    // kinds.
    project.setManufacturerRules(profile(0, 0, 0.3, 0, 0.2));
    layerOf(project, "top")
        .setVias(
            {viaAt("a", {100, 100}, 0.25, 0.6), viaAt("ok", {150, 100}, 0.3, 0.6), viaAt("b", {200, 100}, 0.2, 0.6)});
    // The smallest drill of all sits on the last layer. It is still expected last, so the list
    // follows layer and object order and not the size of the miss.
    layerOf(project, "bottom").setVias({viaAt("c", {100, 200}, 0.1, 0.6)});
    // t1 starts at pixel -5, which is 0.5 mm outside the board, and t2 has no width. They fail for
    // different reasons, and both must be listed.
    layerOf(project, "top")
        .setTraces({fixtures::trace("t1", {QPointF(-5, 20), QPointF(100, 20)}, 0.2),
                    fixtures::trace("t2", {{50, 50}, {60, 50}}, 0)});
    // Pixel row 298 is 0.2 mm from the board edge at row 300. Half the width plus the limit asks
    // for 0.1 + 0.2 = 0.3 mm.
    layerOf(project, "bottom").setTraces({fixtures::trace("t3", {QPointF(100, 298), QPointF(200, 298)}, 0.2)});
    // A copy taken before the checks, compared at the end to show that they leave VIAs and TRACEs
    // untouched.
    const CADProject before = project;
    const Checked checked = check(project);
    QVERIFY(!checked.viasOk);
    QVERIFY(!checked.viasOkWithoutList);
    QCOMPARE(checked.viaIssues, QStringList({"top a: finished drill 0.2500 mm is below minimum 0.3000 mm.",
                                             "top b: finished drill 0.2000 mm is below minimum 0.3000 mm.",
                                             "bottom c: finished drill 0.1000 mm is below minimum 0.3000 mm."}));
    const QString first = "Manufacturer profile 'Maker': VIA 'a' on layer 'top': finished drill 0.2500 mm is below "
                          "minimum 0.3000 mm.";
    QCOMPARE(checked.viaError, first);
    QCOMPARE(checked.viaErrorWithoutList, first);
    QCOMPARE(checked.traceIssues,
             QStringList({"top t1: TRACE centerline leaves board material or enters a cutout.",
                          "top t2: invalid accepted TRACE width or centerline.",
                          "bottom t3: TRACE copper crosses or approaches Board Outline 'edge' (edge distance 0.2000 "
                          "mm, required 0.3000 mm)."}));
    // The list holds three TRACE violations, but the error text names just the first of them.
    QCOMPARE(checked.traceError, QStringLiteral("Manufacturer profile 'Maker': TRACE 't1' on layer 'top': TRACE "
                                                "centerline leaves board material or enters a cutout."));
    for (qsizetype i = 0; i < project.layers().size(); ++i) {
        QCOMPARE(project.layers().at(i).vias(), before.layers().at(i).vias());
        QCOMPARE(project.layers().at(i).traces(), before.layers().at(i).traces());
    }
}

void TestManufacturerRules::traceRules_data() {
    QTest::addColumn<ManufacturerRules>("rules");
    QTest::addColumn<CADTrace>("trace");
    QTest::addColumn<QStringList>("issues");
    CADTrace invalid = fixtures::trace("t", {{50, 50}, {60, 50}}, 0.0);
    // Its start at pixel 1 is 0.1 mm from the edge, where 0.1 + 0.2 = 0.3 mm would be required.
    // The row expects no issue because an unfinished TRACE is left out of the check.
    CADTrace unfinished = fixtures::trace("t", {{1, 50}, {60, 50}}, 0.2);
    unfinished.unfinished = true;
    // A zero TRACE limit turns the whole TRACE check off, so even a zero width goes unreported.
    // The VIA limit of 1 keeps the profile itself valid.
    QTest::newRow("no trace limit, invalid width") << profile(1, 0, 0, 0, 0) << invalid << QStringList();
    QTest::newRow("unfinished") << profile(0, 0, 0, 0, 0.2) << unfinished << QStringList();
    // A single point gives no centreline to measure, so it is reported like a missing width.
    QTest::newRow("one point") << profile(0, 0, 0, 0, 0.2) << fixtures::trace("t", {{50, 50}}, 0.2)
                               << QStringList{"top t: invalid accepted TRACE width or centerline."};
    QTest::newRow("inside") << profile(0, 0, 0, 0, 0.2) << fixtures::trace("t", {{50, 50}, {300, 50}}, 0.2)
                            << QStringList();
    CADTrace nan = fixtures::trace("t", {{50, 50}, {60, 50}}, 0.2);
    // Only the second precise point is spoiled: one point that cannot be transformed is enough to
    // reject the TRACE.
    nan.precise_points[1] = QPointF(qQNaN(), 1);
    QTest::newRow("centreline") << profile(0, 0, 0, 0, 0.2) << nan
                                << QStringList{"top t: cannot transform TRACE to board coordinates."};
}

// Compares the issue list and the verdict; the wording of the TRACE error text is covered by
// firstViolationAndOrder().
void TestManufacturerRules::traceRules() {
    QFETCH(ManufacturerRules, rules);
    QFETCH(CADTrace, trace);
    QFETCH(QStringList, issues);
    CADProject project = rulesBoard();
    project.setManufacturerRules(rules);
    layerOf(project, "top").setTraces({trace});
    const Checked checked = check(project);
    QCOMPARE(checked.traceIssues, issues);
    QCOMPARE(checked.tracesOk, issues.isEmpty());
}

void TestManufacturerRules::skippedLayers() {
    CADProject project = rulesBoard();
    // A drill of 0.1 mm breaks the 0.3 mm minimum set further down, so a pass there can only mean
    // that the layer was skipped.
    layerOf(project, "top").setVias({viaAt("v", {200, 150}, 0.1, 0.6)});
    QString error = QStringLiteral("stale");
    // Error text and list start with leftover contents, to show that the check empties both even
    // when it has nothing to do.
    QList<ManufacturingRules::Issue> issues{{"x", "y", "z"}};
    // Without a profile nothing is checked, and the outputs are cleared.
    QVERIFY(ManufacturingRules::checkVias(project, nullptr, std::nullopt, &error, &issues));
    QVERIFY(error.isEmpty() && issues.isEmpty());
    // A profile that exists but sets no limit is an error, unlike having no profile at all, which
    // passes.
    project.setManufacturerRules(profile(0, 0, 0, 0, 0));
    QVERIFY(!ManufacturingRules::checkVias(project, nullptr, std::nullopt, &error));
    QCOMPARE(error, QStringLiteral("Set at least one manufacturer limit; zero means unspecified."));
    project.setManufacturerRules(profile(0, 0, 0.3, 0, 0));
    // Without a table, or for a layer the table lacks, the layer is skipped.
    QVERIFY(ManufacturingRules::checkVias(project, nullptr, std::nullopt, &error));
    ManufacturingRules::CoordinateSystems table = mappingContext(project)->coordinateSystems;
    // The table is valid but has no entry for the layer that holds the VIA, the second way for a
    // layer to be skipped.
    table.remove("top");
    QVERIFY(ManufacturingRules::checkVias(project, &table, std::nullopt, &error));
}

void TestManufacturerRules::npthAgainstCopper_data() {
    QTest::addColumn<QList<Layer>>("layers");
    QTest::addColumn<QList<DrillHole>>("holes");
    QTest::addColumn<QString>("error");
    const QPointF at(10, 10);
    // The hole has a radius of 0.5 mm and so covers 9.5 to 10.5 on both axes; the copper and voids
    // below are placed against that span.
    const QList<DrillHole> hole{npth("h1", at, 1.0)};
    // %1 takes the source object and %2 the layer. Rows that expect a pass use an empty string
    // instead.
    const QString fails = QStringLiteral("NPTH 'h1' intersects copper '%1' on layer '%2'. Move the hole or copper "
                                         "before export.");
    const Primitive plane = named(GerberFixtures::region("plane", square(at, 5)), "area1");
    // Clear polarity, spanning 9 to 11: it frees the whole hole with 0.5 mm to spare on each side.
    const Primitive voidAround = named(GerberFixtures::region("void", square(at, 1), false), "void1");
    // Spans 10.1 to 11.1 in X, so the part of the hole left of 10.1 still meets the plane.
    const Primitive voidPartly = named(GerberFixtures::region("void", square(at + QPointF(0.6, 0), 0.5), false), "v2");
    // A radius of 0.8 mm against the hole's 0.5 mm, so a clear flash of it frees the hole
    // completely.
    const Aperture antipad = GerberFixtures::circle("antipad", 1.6);
    const Primitive antipadFlash = named(GerberFixtures::flash("ap", "antipad", at, false), "antipad1");
    const Aperture traceWidth = GerberFixtures::circle("w", 0.2);
    // Runs straight through the hole's centre and is dark, so it puts copper back when drawn after
    // a void.
    const Primitive traceOver = named(GerberFixtures::draw("tr", "w", {QPointF(5, 10), QPointF(15, 10)}), "trace1");

    QTest::newRow("plane on an inner layer")
        << QList<Layer>{copperLayerWith("in1", "Copper,L2,Inr", {}, {plane})} << hole << fails.arg("area1", "in1");
    QTest::newRow("only clear copper") << QList<Layer>{copperLayerWith("in1", "Copper,L2,Inr", {}, {voidAround})}
                                       << hole << QString();
    // A clear primitive removes the copper drawn before it, so the plane no longer reaches the
    // hole.
    QTest::newRow("inside a void") << QList<Layer>{copperLayerWith("in1", "Copper,L2,Inr", {}, {plane, voidAround})}
                                   << hole << QString();
    QTest::newRow("inside an antipad") << QList<Layer>{copperLayerWith("in1", "Copper,L2,Inr", {antipad},
                                                                       {plane, antipadFlash})}
                                       << hole << QString();
    QTest::newRow("void covers part of the hole")
        << QList<Layer>{copperLayerWith("in1", "Copper,L2,Inr", {}, {plane, voidPartly})} << hole
        << fails.arg("area1", "in1");
    QTest::newRow("trace drawn over the void")
        << QList<Layer>{copperLayerWith("in1", "Copper,L2,Inr", {traceWidth}, {plane, voidAround, traceOver})} << hole
        << fails.arg("trace1", "in1");
    // The same two primitives in the other order: the void has nothing to clear yet, and the plane
    // then covers the hole.
    QTest::newRow("void before the plane")
        << QList<Layer>{copperLayerWith("in1", "Copper,L2,Inr", {}, {voidAround, plane})} << hole
        << fails.arg("area1", "in1");
    // The pad's left edge is at 10.95 - 0.5 = 10.45, inside the hole's edge at 10.5, so an overlap
    // of 0.05 mm counts.
    QTest::newRow("overlapping a pad") << QList<Layer>{copperLayerWith(
                                              "top", "Copper,L1,Top", {GerberFixtures::circle("pad", 1.0)},
                                              {named(GerberFixtures::flash("f", "pad", QPointF(10.95, 10)), "pad1")})}
                                       << hole << fails.arg("pad1", "top");
    // The plane would collide, but the file function does not name copper, so the layer is passed
    // over.
    QTest::newRow("not a copper layer") << QList<Layer>{copperLayerWith("mask", "Soldermask,Top", {}, {plane})} << hole
                                        << QString();
    // The file function is matched without regard to case.
    QTest::newRow("file function in capitals")
        << QList<Layer>{copperLayerWith("in1", "COPPER,L2,Inr", {}, {plane})} << hole << fails.arg("area1", "in1");
    // Both holes lie in the plane and would fail if checked. The first comes from a layer other
    // than the outline, and the second is plated.
    QList<DrillHole> others{npth("pad_hole", at, 1.0, "top")};
    others.append(npth("plated", at, 1.0));
    others.last().plating = DrillPlating::Plated;
    QTest::newRow("pad holes and plated holes are not checked")
        << QList<Layer>{copperLayerWith("in1", "Copper,L2,Inr", {}, {plane})} << others << QString();
    // The first hole, then the first layer, then the first dark primitive decides.
    QTest::newRow("first of each") << QList<Layer>{copperLayerWith("in2", "Copper,L3,Inr", {traceWidth}, {traceOver}),
                                                   copperLayerWith("in1", "Copper,L2,Inr", {}, {plane})}
                                   << QList<DrillHole>{npth("h1", at, 1.0), npth("h0", QPointF(12, 12), 0.5)}
                                   << fails.arg("trace1", "in2");
}

void TestManufacturerRules::npthAgainstCopper() {
    QFETCH(QList<Layer>, layers);
    QFETCH(QList<DrillHole>, holes);
    QFETCH(QString, error);
    QCOMPARE(npthError(layers, holes), error);
}

void TestManufacturerRules::npthShapes() {
    using GerberFixtures::aperture;
    QCOMPARE(npthApertureOutline(GerberFixtures::circle("c", 2)).boundingRect(), QRectF(-1, -1, 2, 2));
    // A quarter turn swaps the sides of the 2 x 1 rectangle. The comparison allows a tolerance
    // because the rotation may leave rounding errors.
    const QPainterPath turned = npthApertureOutline(aperture("r", ApertureShape::Rectangle, 2, 1, QString(), 90));
    QVERIFY(std::abs(turned.boundingRect().width() - 1) < 1e-9 && std::abs(turned.boundingRect().height() - 2) < 1e-9);
    // A rounded rectangle counts as its full rectangle.
    const QPainterPath rounded = npthApertureOutline(GerberFixtures::roundedRectangle("rr", 2, 1, "0.4"));
    // This point lies 0.01 inside the corner of the full rectangle at (1, 0.5), where a rounded
    // corner would leave it out.
    QVERIFY(rounded.contains(QPointF(0.99, 0.49)));
    // The same point is outside an obround: its round end has radius 0.5 about (0.5, 0), and the
    // point is about 0.69 away.
    QVERIFY(!npthApertureOutline(aperture("o", ApertureShape::Obround, 2, 1)).contains(QPointF(0.99, 0.49)));
    // The first vertex of a polygon on the positive X axis.
    const QPainterPath square = npthApertureOutline(aperture("p", ApertureShape::Polygon, 2, 2, QString(), 0, 4));
    QCOMPARE(square.elementAt(0).x, 1.0);
    QVERIFY(std::abs(square.elementAt(0).y) < 1e-12);
    // A vertex count of 1 still gives a usable outline. Four elements are what a closed triangle
    // takes: a move, two lines and the line back.
    QCOMPARE(npthApertureOutline(aperture("p", ApertureShape::Polygon, 2, 2, QString(), 0, 1)).elementCount(), 4);
    // A zero side or an unknown shape gives an empty path, which the scan treats as no copper.
    QVERIFY(npthApertureOutline(aperture("z", ApertureShape::Rectangle, 0, 1)).isEmpty());
    QVERIFY(npthApertureOutline(aperture("u", ApertureShape(9), 1, 1)).isEmpty());

    // Drawn along X, the stroke must be 0.4 high: the larger side of the rectangle counts, not the
    // 0.2 one.
    const Aperture wide = aperture("w", ApertureShape::Rectangle, 0.2, 0.4);
    const QPainterPath stroke = npthCopperPath(GerberFixtures::draw("d", "w", {{0, 0}, {10, 0}}), &wide);
    QVERIFY(std::abs(stroke.boundingRect().height() - 0.4) < 1e-6);
    // A flash needs an aperture to have a shape, while a region, tested next, brings its own
    // outline and needs none.
    QVERIFY(npthCopperPath(GerberFixtures::flash("f", "w", {0, 0}), nullptr).isEmpty());
    QVERIFY(!npthCopperPath(GerberFixtures::region("r", {{0, 0}, {1, 0}, {1, 1}}), nullptr).isEmpty());
    // Here the aperture is present but the flash has no point to stand on, so the path is empty
    // again.
    QVERIFY(npthCopperPath(GerberFixtures::primitive("e", PrimitiveKind::Flash, "w", {}), &wide).isEmpty());
}

// Compares checkNpthAgainstCopper() with the plain scan on a random board, message by message. The
// copper must stay dark throughout, because the plain scan does not handle clear primitives.
void TestManufacturerRules::npthIndexAgreesWithThePlainScan() {
    // The fixed seed gives the same board on each run, so a failure can be repeated.
    QRandomGenerator random(99);
    Document document;
    for (int l = 0; l < 3; ++l) {
        Layer layer = GerberFixtures::layer(QStringLiteral("c%1").arg(l), QStringLiteral("Copper,L%1,Inr").arg(l + 2),
                                            "INNER", l + 2);
        // The rectangle is turned by 30 degrees, so its bounding box is larger than its shape.
        // Some holes may then meet the box but not the copper, where a search by boxes alone would
        // answer wrongly.
        layer.apertures = {GerberFixtures::circle("pad", 0.6), GerberFixtures::circle("w", 0.15),
                           GerberFixtures::aperture("rect", ApertureShape::Rectangle, 1.2, 0.5, QString(), 30)};
        for (int i = 0; i < 400; ++i) {
            const QPointF at(random.bounded(100.0), random.bounded(100.0));
            const QString id = QStringLiteral("o%1_%2").arg(l).arg(i);
            const int kind = random.bounded(4);
            if (kind == 0)
                layer.primitives.append(named(GerberFixtures::flash(id, "pad", at), id));
            else if (kind == 1)
                layer.primitives.append(named(GerberFixtures::flash(id, "rect", at), id));
            else if (kind == 2)
                layer.primitives.append(named(
                    GerberFixtures::draw(id, "w", {at, at + QPointF(random.bounded(8.0), random.bounded(8.0))}), id));
            else
                layer.primitives.append(named(GerberFixtures::region(id, square(at, random.bounded(1.0) + 0.1)), id));
        }
        document.layers.append(layer);
    }
    DrillDocument drills;
    for (int h = 0; h < 150; ++h)
        drills.holes.append(npth(QStringLiteral("h%1").arg(h), QPointF(random.bounded(100.0), random.bounded(100.0)),
                                 0.5 + random.bounded(2.0)));
    // Each failing hole is taken away in turn, so that many answers are compared.
    int failures = 0;
    // Each pass with an error removes the hole it names, so the loop ends after at most 150
    // removals, with one last comparison of two empty texts.
    for (;;) {
        QString error;
        checkNpthAgainstCopper(document, drills, "outline", &error);
        QCOMPARE(error, plainNpthError(document, drills));
        if (error.isEmpty())
            break;
        // The message starts with "NPTH 'h7' ...", so the field between the first two quotes is
        // the hole's source id.
        const QString hole = error.section('\'', 1, 1);
        drills.holes.removeIf([&](const DrillHole &h) { return h.sourceObjectId == hole; });
        ++failures;
    }
    // Guards the test itself: if the random board had few collisions, the comparisons would mostly
    // be of empty texts and prove little.
    QVERIFY(failures > 30);
}

QTEST_MAIN(TestManufacturerRules)
#include "tst_manufacturerrules.moc"
