// The CAD-to-Gerber builder: the layer table, identities, the order of the primitives of a layer, apertures and the
// per-object steps, and every failure message, each reached by a small generated project.

#include "builderfixtures.h"
#include "copperregions.h"
#include "electricalrebuild.h"
#include "gerberbuilder.h"
#include "gerbergeometry.h"
#include "gerberidentity.h"
#include "gerberprimitives.h"
#include "objectidentity.h"
#include "objectkindtext.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace BuilderFixtures;
using namespace Gerber;

namespace {

// The expected aperture keys further down spell this same separator as \x1f inside narrow
// literals, while primitive ids are checked against keys joined with this constant. Both spellings
// have to stay the same character, or the tests would hash different text than the builder does.
const QChar US(0x001F);

// Two key parts joined by U+001F.
QString key(const QString &a, const QString &b) {
    return a + US + b;
}
// Used as an input value for rotations, radii, widths and centres. NaN compares unequal to itself,
// so a row that feeds it in has to expect a message or a normalised number, not NaN itself.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Outline 40 x 30 mm and two copper layers at 0.1 mm per pixel, all in one frame.
CADProject smallBoard() {
    CADProject project;
    project.setName(QStringLiteral("Small board"));
    project.layers() = {outlineLayer(400, 300), copperLayer(QStringLiteral("top"), QStringLiteral("TOP")),
                        copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"))};
    return project;
}

// Runs the two steps a real export needs, coordinates first and then the document, and lets a test
// alter the coordinates in between through adjust. The error pointer is written without a check,
// so it must not be null; tests that need a null pointer call buildGerberDocument themselves. The
// long number is the source revision that statisticsAndNotes expects to find again on the document
// and its layers.
std::optional<MappedDocument> build(const CADProject &project, QString *error,
                                    const std::function<void(CoordinateContext &)> &adjust = {}) {
    std::optional<CoordinateContext> context = mappingContext(project, 1767346200000);
    if (!context) {
        *error = QStringLiteral("test board has no coordinates");
        return std::nullopt;
    }
    // An empty std::function converts to false, so a call without an adjust argument builds with
    // the coordinates exactly as mappingContext made them.
    if (adjust)
        adjust(*context);
    return buildGerberDocument(project, *context, error);
}

// Builds the Gerber layer id from the CAD id with the fixed prefix, so "top" is looked up as
// "gerber_layer_top". The CAD id goes in untrimmed, which layerIdsAreComparedUntrimmed depends on.
// The result points into the mapped document, so that document has to outlive it.
const Layer *gerberLayer(const MappedDocument &mapped, const QString &cadLayerId) {
    return findGerberLayerById(mapped.document, QStringLiteral("gerber_layer_") + cadLayerId);
}

// The list keeps the order of the layer's primitives, which is the drawing order, so a test can
// compare a whole sequence at once. A primitive without the attribute would show up as an empty
// string instead of being dropped, and the comparison would notice it.
QStringList objectTypes(const Layer &layer) {
    QStringList types;
    for (const Primitive &primitive : layer.primitives)
        types.append(primitive.attributes.value(QStringLiteral("ObjectType")));
    return types;
}

// Primitives refer to their aperture by id, so the lookup is a plain search through the layer's
// list. Null means the id matches nothing, as it would for a region, whose id is empty. The
// pointer refers into the layer's list and may dangle once another aperture is added to that
// layer.
const Aperture *apertureOf(const Layer &layer, const Primitive &primitive) {
    for (const Aperture &aperture : layer.apertures) {
        if (aperture.id == primitive.apertureId)
            return &aperture;
    }
    return nullptr;
}

// Returns the first match in drawing order. That matters where several primitives carry the same
// source id: a plane's antipads repeat the plane's id, and the region in front of them would be
// the one found.
const Primitive *primitiveOf(const Layer &layer, const QString &sourceObjectId) {
    for (const Primitive &primitive : layer.primitives) {
        if (primitive.sourceObjectId == sourceObjectId)
            return &primitive;
    }
    return nullptr;
}

// What the builder may change if it did not work on a copy.
struct ProjectState {
    QList<QList<CopperArea>> areas;
    QList<QList<CADTrace>> traces;
    QList<QList<CADVia>> vias;
    QList<ElectricalConnection> connections;
    QList<ComponentLibrary::ComponentInstance> instances;
    bool operator==(const ProjectState &) const = default;
};

// Copies the lists instead of keeping references. Qt containers share their data until one side
// writes, so the copies are cheap, and a later write to the project detaches and leaves this state
// as it was.
ProjectState stateOf(const CADProject &project) {
    ProjectState state;
    for (const ProjectImage &layer : project.layers()) {
        state.areas.append(layer.copperAreas());
        state.traces.append(layer.traces());
        state.vias.append(layer.vias());
    }
    state.connections = project.electricalConnections();
    state.instances = project.componentInstances();
    return state;
}

// The far corner is worked out from width and height because QRect::bottomRight lies one pixel
// short of it. For QRect(80, 60, 40, 30) the sum gives (120, 90), whereas bottomRight would give
// (119, 89) and the area would be a pixel smaller each way.
CopperArea plainArea(const QString &id, const QRect &rect) {
    return makeRectangleCopperArea(id, rect.topLeft(), rect.topLeft() + QPoint(rect.width(), rect.height()));
}

// The small board with a GND plane "A" holding an island, a trace "t1" beside it and a VIA "v1" on the top layer.
CADProject boardWithPlaneIslandTraceAndVia() {
    CADProject project = smallBoard();
    ProjectImage &top = layerOf(project, QStringLiteral("top"));
    top.setCopperAreas({fixtures::plane(QStringLiteral("A"), QRect(10, 10, 200, 150), QStringLiteral("GND")),
                        plainArea(QStringLiteral("island"), QRect(80, 60, 40, 30))});
    top.setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(250, 20), QPointF(350, 20)}, 0.25)});
    top.setVias({fixtures::via(QStringLiteral("v1"), QPointF(350, 150), 4.0)});
    return project;
}

// A GND plane as the refill leaves it, for the steps that read fill results directly.
CopperArea filledPlane(const QString &id, const QList<QPoint> &outline, const QList<QPolygonF> &antipads) {
    CopperArea area = makePolygonCopperArea(id, outline);
    area.ground_plane = true;
    area.fill_valid = true;
    area.fill_polygons = antipads;
    QPainterPath fill;
    fill.addPolygon(CopperArea::outlinePolygon(area));
    fill.closeSubpath();
    area.fill_path = fill;
    return area;
}

// Five points, the last repeating the first, so the polygon is explicitly closed. It begins at the
// corner with the smaller x and y, and antipadsFollowTheirPlane relies on that: for centre (20,
// 20) and half 4 the first point is (16, 16).
QPolygonF square(const QPointF &center, double half) {
    return QPolygonF({center + QPointF(-half, -half), center + QPointF(half, -half), center + QPointF(half, half),
                      center + QPointF(-half, half), center + QPointF(-half, -half)});
}

// Board millimetres equal layer pixels / 10, Y up from a 30 mm board.
BoardCoordinateSystem plainCoordinates() {
    BoardCoordinateSystem system;
    system.calibrationScale = 0.1;
    system.boardSize = QSizeF(40, 30);
    return system;
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration; a slot whose name
// ends in _data fills the table for the test it is named after, and that test then runs once per
// row. Q_OBJECT inside a .cpp file needs the generated .moc file included at the end, or the slots
// would have no meta-object code.
class TestGerberBuilder : public QObject {
    Q_OBJECT

private slots:
    void layerTable_data();
    void layerTable();
    void copperNumbering_data();
    void copperNumbering();
    void identities();
    void primitiveIdsFollowTheirKeys();
    void apertureKey_data();
    void apertureKey();
    void apertureIdsAskedAgain();
    void aperturesAreShared();
    void referenceDesignators_data();
    void referenceDesignators();
    void drawingOrderWithoutContactRules();
    void drawingOrderWithContactRules();
    void copperAreaOutlines_data();
    void copperAreaOutlines();
    void planeNetNames_data();
    void planeNetNames();
    void antipadsFollowTheirPlane();
    void padApertures_data();
    void padApertures();
    void tracesByLayerType();
    void viaSnapsToItsMaster_data();
    void viaSnapsToItsMaster();
    void viaCopperUsesTheLayerScale();
    void footprintPads_data();
    void footprintPads();
    void statisticsAndNotes();
    void boardSizeTolerance();
    void buildFailures_data();
    void buildFailures();
    void stepFailures_data();
    void stepFailures();
    void connectionsAreRebuiltEveryTime();
    void currentConnectionsNameAsTheFinishedDocument_data();
    void currentConnectionsNameAsTheFinishedDocument();
    void layerIdsAreComparedUntrimmed();
    void voidsOnAnyLayerBecomeClearRegions();
    void emptyProjectValidates();
};

// The test passes a copper count of 6, and the numbers follow from it: TOP is 1, INNER is its
// index plus 1, so index 3 gives L4, and BOTTOM takes the count itself, L6. Layers other than
// copper keep number 0. The two failing rows stop after the message is compared, so their
// function, side, number and polarity are placeholders that nothing looks at.
void TestGerberBuilder::layerTable_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("fileFunction");
    QTest::addColumn<QString>("gerberSide");
    QTest::addColumn<int>("copperNumber");
    QTest::addColumn<QString>("polarity");
    QTest::addColumn<QString>("error");
    QTest::newRow("top copper") << "COPPER"
                                << "TOP" << 0 << "Copper,L1,Top"
                                << "TOP" << 1 << "Positive"
                                << "";
    QTest::newRow("inner 1") << "COPPER"
                             << "INNER" << 1 << "Copper,L2,Inr"
                             << "INNER" << 2 << "Positive"
                             << "";
    QTest::newRow("inner 3") << "COPPER"
                             << "INNER" << 3 << "Copper,L4,Inr"
                             << "INNER" << 4 << "Positive"
                             << "";
    QTest::newRow("bottom of 6") << "COPPER"
                                 << "BOTTOM" << 0 << "Copper,L6,Bot"
                                 << "BOTTOM" << 6 << "Positive"
                                 << "";
    // Solder mask is the one type in this table with negative polarity: its primitives describe
    // openings in the mask, not material.
    QTest::newRow("top mask") << "SOLDER_MASK"
                              << "TOP" << 0 << "Soldermask,Top"
                              << "TOP" << 0 << "Negative"
                              << "";
    QTest::newRow("bottom mask") << "SOLDER_MASK"
                                 << "BOTTOM" << 0 << "Soldermask,Bot"
                                 << "BOTTOM" << 0 << "Negative"
                                 << "";
    QTest::newRow("top legend") << "SILKSCREEN"
                                << "TOP" << 0 << "Legend,Top"
                                << "TOP" << 0 << "Positive"
                                << "";
    QTest::newRow("bottom paste") << "SOLDER_PASTE"
                                  << "BOTTOM" << 0 << "Paste,Bot"
                                  << "BOTTOM" << 0 << "Positive"
                                  << "";
    // The outline's stored side is ignored. The row gives it TOP and still expects the side BOARD
    // and a Profile file function, so a project with an odd side on its outline exports normally.
    QTest::newRow("outline said TOP") << "BOARD_OUTLINE"
                                      << "TOP" << 0 << "Profile,NP"
                                      << "BOARD" << 0 << "Positive"
                                      << "";
    QTest::newRow("copper on the board side") << "COPPER"
                                              << "BOARD" << 0 << ""
                                              << "" << 0 << "Positive"
                                              << "Copper CAD layer 'L' has an unsupported side: BOARD";
    QTest::newRow("legend inside") << "SILKSCREEN"
                                   << "INNER" << 1 << ""
                                   << "" << 0 << "Positive"
                                   << "CAD layer 'L' has unsupported Gerber metadata: type='SILKSCREEN', side='INNER'.";
}

void TestGerberBuilder::layerTable() {
    QFETCH(QString, type);
    QFETCH(QString, side);
    QFETCH(int, index);
    QFETCH(QString, fileFunction);
    QFETCH(QString, gerberSide);
    QFETCH(int, copperNumber);
    QFETCH(QString, polarity);
    QFETCH(QString, error);
    ProjectImage layer = cadLayer(QStringLiteral("L"), type, side);
    // A name outside ASCII shows that the layer name reaches the attribute unchanged, while the
    // Gerber id is built from the layer's id and not from its name.
    layer.setName(QStringLiteral("Верх"));
    layer.setGerberLayerIndex(index);
    Layer gerber;
    // The old text makes sure a failing call replaces the message instead of adding to it or
    // leaving it alone.
    QString message = QStringLiteral("stale");
    const bool ok = gerberLayerForCadLayer(layer, 6, 42, gerber, &message);
    QCOMPARE(ok, error.isEmpty());
    if (!ok) {
        QCOMPARE(message, error);
        return;
    }
    QCOMPARE(gerber.id, QStringLiteral("gerber_layer_L"));
    QCOMPARE(gerber.fileFunction, fileFunction);
    QCOMPARE(gerber.side, gerberSide);
    QCOMPARE(gerber.copperLayerNumber, copperNumber);
    QCOMPARE(gerber.sourceRevision, qint64(42));
    // The whole map is compared rather than single entries, so an attribute added to layers later
    // also fails here and has to be entered deliberately.
    const AttributeMap expected{{QStringLiteral("SourceLayerId"), QStringLiteral("L")},
                                {QStringLiteral("SourceLayerName"), QStringLiteral("Верх")},
                                {QStringLiteral("FilePolarity"), polarity}};
    QCOMPARE(gerber.attributes, expected);
}

// The count follows the highest inner index and not the number of layers present. With inner
// indexes 1 and 3 there are four copper layers, but the highest index 3 is L4 and the bottom comes
// after it as L5, so the count is 5 and L3 stays unused. With no inner layer TOP and BOTTOM give
// 2.
void TestGerberBuilder::copperNumbering_data() {
    QTest::addColumn<QList<int>>("innerIndexes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("functions"); // TOP, the inner layers in order, BOTTOM
    QTest::newRow("two layers") << QList<int>{} << 2 << QStringList{"Copper,L1,Top", "Copper,L2,Bot"};
    QTest::newRow("four layers") << QList<int>{1, 2} << 4
                                 << QStringList{"Copper,L1,Top", "Copper,L2,Inr", "Copper,L3,Inr", "Copper,L4,Bot"};
    QTest::newRow("a gap") << QList<int>{1, 3} << 5
                           << QStringList{"Copper,L1,Top", "Copper,L2,Inr", "Copper,L4,Inr", "Copper,L5,Bot"};
}

void TestGerberBuilder::copperNumbering() {
    QFETCH(QList<int>, innerIndexes);
    QFETCH(int, count);
    QFETCH(QStringList, functions);
    CADProject project;
    project.layers() = {outlineLayer(400, 300), copperLayer(QStringLiteral("top"), QStringLiteral("TOP"))};
    for (int index : innerIndexes) {
        ProjectImage inner = copperLayer(QStringLiteral("in%1").arg(index), QStringLiteral("INNER"));
        inner.setGerberLayerIndex(index);
        project.layers().append(inner);
    }
    project.layers().append(copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM")));
    // The count is checked by itself before the build, because the bottom layer's number is taken
    // from it; a fault here would otherwise show up only as an odd file function.
    QCOMPARE(copperLayerCount(project), count);

    QString error;
    const std::optional<MappedDocument> mapped = build(project, &error);
    QVERIFY2(mapped, qPrintable(error));
    QStringList built;
    // The outline is filtered out, so the remaining copper layers line up one to one with the
    // expected list, in the order of the project's layers.
    for (const Layer &layer : mapped->document.layers) {
        if (isCopperLayer(layer))
            built.append(layer.fileFunction);
    }
    QCOMPARE(built, functions);
}

// The literal id pins the result of the hashing itself. Other tests compare ids with a fresh call
// of stablePrimitiveId and would keep passing if the hash or its length changed, although every id
// written to a file would then be different. The descriptions show that trimming serves only to
// detect a blank id: a tab and a space read as '<empty>', but ' v1 ' keeps its spaces.
void TestGerberBuilder::identities() {
    QCOMPARE(stablePrimitiveId(QStringLiteral("draw"), key(QStringLiteral("top"), QStringLiteral("trace_7"))),
             QStringLiteral("draw_47fa701cb03d796f7658"));
    QCOMPARE(describeObject(QStringLiteral("TRACE"), QStringLiteral("trace_7")), QStringLiteral("TRACE 'trace_7'"));
    QCOMPARE(describeObject(QStringLiteral("PAD"), QStringLiteral(" \t")), QStringLiteral("PAD '<empty>'"));
    QCOMPARE(describeObject(QStringLiteral("VIA"), QStringLiteral(" v1 ")), QStringLiteral("VIA ' v1 '"));
    QCOMPARE(describeObject(QStringLiteral("COPPER_AREA"), QString()), QStringLiteral("COPPER_AREA '<empty>'"));
}

// Puts one object of each kind on a single layer and checks from which text each id is hashed.
// Region, draw and flash ids use the layer id and object id joined by U+001F, a component's pad
// uses its combined pad id in place of the object id, a clearance uses the layer and a running
// number, and a void uses the two ids with nothing between them.
void TestGerberBuilder::primitiveIdsFollowTheirKeys() {
    CADProject project = smallBoard();
    ProjectImage &top = layerOf(project, QStringLiteral("top"));
    CopperArea plane = fixtures::plane(QStringLiteral("A"), QRect(10, 10, 200, 150), QStringLiteral("GND"));
    top.setCopperAreas(
        {plane, plainArea(QStringLiteral("island"), QRect(80, 60, 40, 30)),
         fixtures::copperVoid(QStringLiteral("V"), {QPointF(300, 200), QPointF(330, 200), QPointF(330, 230)})});
    top.setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(250, 20), QPointF(350, 20)}, 0.25)});
    top.setPads({fixtures::pad(QStringLiteral("p1"), QRect(300, 100, 10, 10), 1.0, 1.0)});
    top.setVias({fixtures::via(QStringLiteral("v1"), QPointF(350, 150), 4.0)});
    project.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("top"), QPointF(30, 25),
                                                  {footprintPad(QStringLiteral("1"), QPointF(0, 0), QSizeF(1, 1))}));

    QString error;
    const std::optional<MappedDocument> mapped = build(project, &error);
    QVERIFY2(mapped, qPrintable(error));
    const Layer *layer = gerberLayer(*mapped, QStringLiteral("top"));
    QVERIFY(layer);
    const QString componentPad = makeComponentPadId(QStringLiteral("c1"), QStringLiteral("1"));
    QStringList ids;
    for (const Primitive &primitive : layer->primitives)
        ids.append(primitive.id);
    const QString region = stablePrimitiveId("region", key("top", "A"));
    QVERIFY(ids.contains(region));
    QVERIFY(ids.contains(stablePrimitiveId("region", key("top", "island"))));
    // A clearance belongs to no single CAD object, so its id comes from its position in the
    // layer's clearances, and its source object id is expected to be empty below. Ids of
    // clearances therefore shift when the number or order of the pieces changes, unlike the ids of
    // drawn objects.
    QVERIFY(ids.contains(stablePrimitiveId("copper_clearance", "top:0")));
    QVERIFY(ids.contains(stablePrimitiveId("draw", key("top", "t1"))));
    QVERIFY(ids.contains(stablePrimitiveId("flash", key("top", "p1"))));
    QVERIFY(ids.contains(stablePrimitiveId("flash", key("top", "v1"))));
    QVERIFY(ids.contains(stablePrimitiveId("component_flash", key("top", componentPad))));
    // The void has to be the last primitive, since clear polarity removes only what was drawn
    // before it.
    QCOMPARE(ids.last(), stablePrimitiveId("copper_void", "topV"));
    for (const Primitive &primitive : layer->primitives) {
        QCOMPARE(primitive.sourceLayerId, QStringLiteral("top"));
        const QString type = primitive.attributes.value(QStringLiteral("ObjectType"));
        if (type == QLatin1String("COPPER_CLEARANCE"))
            QCOMPARE(primitive.sourceObjectId, QString());
        if (type == QLatin1String("FOOTPRINT_PAD"))
            QCOMPARE(primitive.sourceObjectId, componentPad);
    }
    // The function is named with its namespace because the test slot apertureKey of this class
    // would otherwise be found first and hide it.
    for (const Aperture &aperture : layer->apertures)
        QCOMPARE(aperture.id,
                 stablePrimitiveId("aperture", Gerber::apertureKey(aperture.shape, aperture.size,
                                                                   aperture.rotationDegrees, aperture.attributes)));
}

// The expected keys are split into several literals because a hex escape in C++ takes as many hex
// digits as follow it: "\x1f0" would be read as one escape for 0x1f0, not as the separator and a
// zero. The shape column is the numeric value of ApertureShape: 0 circle, 1 rectangle, 2 oval, 3
// polygon.
void TestGerberBuilder::apertureKey_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<AttributeMap>("attributes");
    QTest::addColumn<QString>("key");
    const AttributeMap conductor{{"AperFunction", "Conductor"}};
    QTest::newRow("trace") << 0 << 0.25 << 0.0 << conductor
                           << "CIRCLE\x1f"
                              "0.250000000\x1f"
                              "0.250000000\x1f"
                              "0.000000000\x1f"
                              "AperFunction=Conductor";
    // Sizes enter the key with nine decimals, so 0.2500000001 becomes 0.250000000 and gives the
    // same key as the row above. Widths that differ by rounding noise thus share one aperture.
    QTest::newRow("9 decimals") << 0 << 0.2500000001 << 0.0 << conductor
                                << "CIRCLE\x1f"
                                   "0.250000000\x1f"
                                   "0.250000000\x1f"
                                   "0.000000000\x1f"
                                   "AperFunction=Conductor";
    QTest::newRow("minus 90") << 1 << 1.5 << -90.0 << AttributeMap()
                              << "RECTANGLE\x1f"
                                 "1.500000000\x1f"
                                 "1.500000000\x1f"
                                 "270.000000000";
    // Full turns are removed: 720.5 - 2 * 360 = 0.5. The row before shows the other direction, -90
    // + 360 = 270.
    QTest::newRow("past a turn") << 2 << 2.0 << 720.5 << AttributeMap()
                                 << "OVAL\x1f"
                                    "2.000000000\x1f"
                                    "2.000000000\x1f"
                                    "0.500000000";
    QTest::newRow("minus zero") << 3 << 1.0 << -0.0 << AttributeMap()
                                << "POLYGON\x1f"
                                   "1.000000000\x1f"
                                   "1.000000000\x1f"
                                   "0.000000000";
    // Adding 360 to -1e-15 gives exactly 360.0 in double arithmetic, because the difference is
    // smaller than the spacing of doubles there. A plain wrap would therefore leave 360 instead of
    // 0, and the same aperture would get a second key.
    QTest::newRow("a hair below zero") << 1 << 1.0 << -1e-15 << AttributeMap()
                                       << "RECTANGLE\x1f"
                                          "1.000000000\x1f"
                                          "1.000000000\x1f"
                                          "0.000000000";
    // A rotation that is not a number is keyed as 0, so no "nan" text can reach an id.
    QTest::newRow("not finite") << 1 << 1.0 << NaN << AttributeMap()
                                << "RECTANGLE\x1f"
                                   "1.000000000\x1f"
                                   "1.000000000\x1f"
                                   "0.000000000";
    QTest::newRow("unknown shape") << 9 << 1.0 << 0.0 << AttributeMap()
                                   << "UNKNOWN\x1f"
                                      "1.000000000\x1f"
                                      "1.000000000\x1f"
                                      "0.000000000";
    // The attributes are given in reverse and appear in the key sorted by name. Without a fixed
    // order two equal attribute sets could hash to different ids.
    QTest::newRow("attributes in key order") << 1 << 1.0 << 0.0
                                             << AttributeMap{{"GerberMacroShape", "RoundedRectangle"},
                                                             {"CornerRadiusMillimeters", "0.250000000"},
                                                             {"AperFunction", "OtherPad,Manual"}}
                                             << "RECTANGLE\x1f"
                                                "1.000000000\x1f"
                                                "1.000000000\x1f"
                                                "0.000000000\x1f"
                                                "AperFunction=OtherPad,Manual\x1f"
                                                "CornerRadiusMillimeters=0.250000000\x1f"
                                                "GerberMacroShape=RoundedRectangle";
}

void TestGerberBuilder::apertureKey() {
    QFETCH(int, shape);
    QFETCH(double, width);
    QFETCH(double, rotation);
    QFETCH(AttributeMap, attributes);
    // This local variable hides the helper key() for the rest of the function; nothing here calls
    // the helper.
    QFETCH(QString, key);
    QCOMPARE(Gerber::apertureKey(ApertureShape(shape), QSizeF(width, width), rotation, attributes), key);
    Layer layer;
    const QString id = ensureAperture(layer, ApertureShape(shape), QSizeF(width, width), rotation, attributes);
    QCOMPARE(id, stablePrimitiveId(QStringLiteral("aperture"), key));
    QCOMPARE(layer.apertures.size(), 1);
    // The stored aperture has to be normalised too, not just its key. The comparison with 0.0 also
    // accepts -0.0, which is why the sign bit is checked separately; a negative zero could be
    // printed as "-0" later.
    QVERIFY(layer.apertures.first().rotationDegrees >= 0.0 && layer.apertures.first().rotationDegrees < 360.0);
    QVERIFY(!std::signbit(layer.apertures.first().rotationDegrees));
}

// The fixed asks share all but one property with another one. The first circle has width 0.1 and
// ViaPad, so the circle with Conductor differs from it in the attribute alone, and the one from
// nextafter differs in the last bit of the width. A cached id handed out after comparing too few
// of the fields would turn up as the id of the wrong key.
void TestGerberBuilder::apertureIdsAskedAgain() {
    // More apertures than a thread keeps the ids of, asked for in turns, some told apart only by one attribute, by
    // the sign of a zero rotation or by the last bit of a width: every id is that of its own key.
    struct Ask {
        ApertureShape shape;
        double width;
        double rotation;
        AttributeMap attributes;
    };
    const AttributeMap conductor{{"AperFunction", "Conductor"}};
    const AttributeMap viaPad{{"AperFunction", "ViaPad"}};
    std::vector<Ask> asks;
    // The widths run from 0.1 to 0.65 mm in steps of 0.05, with ViaPad on even and Conductor on
    // odd numbers, which gives twelve different keys before the close neighbours are added.
    for (int k = 0; k < 12; ++k)
        asks.push_back({ApertureShape::Circle, 0.1 + 0.05 * k, 0.0, k % 2 ? conductor : viaPad});
    asks.push_back({ApertureShape::Circle, 0.1, 0.0, conductor});
    asks.push_back({ApertureShape::Rectangle, 0.1, 0.0, viaPad});
    // This width is a different double but prints as 0.100000000, so its key equals that of the
    // first circle and the layer must not gain an aperture for it. The rotation -0.0 below does
    // the same for the rectangle.
    asks.push_back({ApertureShape::Circle, std::nextafter(0.1, 1.0), 0.0, viaPad});
    asks.push_back({ApertureShape::Rectangle, 0.1, -0.0, viaPad});
    asks.push_back({ApertureShape::Rectangle, 0.1, 359.9999999999, viaPad});
    Layer layer;
    // The first round creates the apertures; the later rounds ask in the same order again, when
    // earlier ids may have been pushed out of the cache or may still be there. Both paths must
    // give the id that the key gives.
    for (int round = 0; round < 3; ++round) {
        for (const Ask &ask : asks) {
            const QSizeF size(ask.width, ask.width);
            QCOMPARE(ensureAperture(layer, ask.shape, size, ask.rotation, ask.attributes),
                     stablePrimitiveId(QStringLiteral("aperture"),
                                       Gerber::apertureKey(ask.shape, size, ask.rotation, ask.attributes)));
        }
    }
    // If an ask had failed to find its existing aperture, the list would hold the same id twice
    // and be longer than the set of ids.
    QSet<QString> distinct;
    for (const Aperture &aperture : layer.apertures)
        distinct.insert(aperture.id);
    QCOMPARE(distinct.size(), layer.apertures.size());
}

// Traces a, b and c share one aperture because 0.2500000001 and 0.25 print alike at nine decimals;
// d with 0.3 needs a second one. The fixed id at the end again pins the actual text: it is the id
// of a 0.25 mm conductor circle, and a change of the key format would alter it even where ids are
// compared with a recomputed value elsewhere.
void TestGerberBuilder::aperturesAreShared() {
    CADProject project = smallBoard();
    layerOf(project, QStringLiteral("top"))
        .setTraces({fixtures::trace(QStringLiteral("a"), {QPointF(10, 10), QPointF(100, 10)}, 0.25),
                    fixtures::trace(QStringLiteral("b"), {QPointF(10, 20), QPointF(100, 20)}, 0.25),
                    fixtures::trace(QStringLiteral("c"), {QPointF(10, 30), QPointF(100, 30)}, 0.2500000001),
                    fixtures::trace(QStringLiteral("d"), {QPointF(10, 40), QPointF(100, 40)}, 0.3)});
    QString error;
    const std::optional<MappedDocument> mapped = build(project, &error);
    QVERIFY2(mapped, qPrintable(error));
    const Layer *top = gerberLayer(*mapped, QStringLiteral("top"));
    QCOMPARE(top->apertures.size(), 2);
    QCOMPARE(top->primitives.at(0).apertureId, top->primitives.at(2).apertureId);
    QCOMPARE(top->apertures.first().id, QStringLiteral("aperture_dde5619de36cc6031612"));
}

// Blank designators and REF** in either case are placeholders. They are numbered upwards from the
// highest FP number in the whole list, so in the second row the leading ref** becomes FP3 because
// FP2 follows later, and the blank one becomes FP4. Real designators are kept apart from trimming,
// even fp3 in lower case, which still counts as 3. FPx and FP carry no number and are left as they
// are.
void TestGerberBuilder::referenceDesignators_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("resolved");
    QTest::newRow("placeholders after real ones")
        << QStringList{"R1", "REF**", "fp3", ""} << QStringList{"R1", "FP4", "fp3", "FP5"};
    QTest::newRow("above FP2") << QStringList{"ref**", "FP2", "  "} << QStringList{"FP3", "FP2", "FP4"};
    QTest::newRow("trimmed") << QStringList{" C7 ", "FPx", "FP"} << QStringList{"C7", "FPx", "FP"};
    QTest::newRow("leading zeros count") << QStringList{"FP007", "REF**"} << QStringList{"FP007", "FP8"};
}

// The instances get the ids c0, c1 and so on, because the result is a hash by instance id. Reading
// it back in list order makes the comparison independent of the order of the hash.
void TestGerberBuilder::referenceDesignators() {
    QFETCH(QStringList, given);
    QFETCH(QStringList, resolved);
    QList<ComponentLibrary::ComponentInstance> instances;
    for (qsizetype i = 0; i < given.size(); ++i)
        instances.append(component(QStringLiteral("c%1").arg(i), QStringLiteral("top"), QPointF(), {}, given.at(i)));
    const QHash<QString, QString> designators = resolveReferenceDesignators(instances);
    QStringList actual;
    for (const ComponentLibrary::ComponentInstance &instance : std::as_const(instances))
        actual.append(designators.value(instance.id));
    QCOMPARE(actual, resolved);
}

void TestGerberBuilder::drawingOrderWithoutContactRules() {
    // The explicit-rules flag decides the pass: such areas before the traces, plain areas after the VIAs.
    CADProject project = smallBoard();
    ProjectImage &top = layerOf(project, QStringLiteral("top"));
    // The flag is set on an ordinary area that is not a plane, so nothing but the flag can move it
    // to the front. It is listed after the plain area, so the order of the list cannot explain the
    // result either.
    CopperArea flagged = plainArea(QStringLiteral("flagged"), QRect(10, 200, 60, 60));
    flagged.explicit_copper_rules = true;
    top.setCopperAreas(
        {plainArea(QStringLiteral("plain"), QRect(300, 200, 60, 60)), flagged,
         fixtures::copperVoid(QStringLiteral("V"), {QPointF(310, 210), QPointF(340, 210), QPointF(340, 240)})});
    top.setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(100, 20), QPointF(200, 20)}, 0.25)});
    top.setPads({fixtures::pad(QStringLiteral("p1"), QRect(100, 100, 10, 10), 1.0, 1.0)});
    top.setVias({fixtures::via(QStringLiteral("v1"), QPointF(200, 150), 4.0)});
    project.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("top"), QPointF(15, 15),
                                                  {footprintPad(QStringLiteral("1"), QPointF(0, 0), QSizeF(1, 1))}));
    QString error;
    const std::optional<MappedDocument> mapped = build(project, &error);
    QVERIFY2(mapped, qPrintable(error));
    const Layer *layer = gerberLayer(*mapped, QStringLiteral("top"));
    QCOMPARE(objectTypes(*layer),
             QStringList({"COPPER_AREA", "TRACE", "PAD", "VIA", "COPPER_AREA", "FOOTPRINT_PAD", "COPPER_VOID"}));
    // Both areas report the same object type, so the sequence alone would not show which one came
    // first; the source ids at positions 0 and 4 settle it.
    QCOMPARE(layer->primitives.at(0).sourceObjectId, QStringLiteral("flagged"));
    QCOMPARE(layer->primitives.at(4).sourceObjectId, QStringLiteral("plain"));
    QVERIFY(!layer->primitives.last().darkPolarity);
}

// Here the island is drawn before the trace although it is a plain area: once a plane with contact
// rules is on the layer, the areas go first, then the clearances cut into them, and the trace and
// VIA are drawn on top. If the clearances came later they would erase copper that belongs to the
// other objects.
void TestGerberBuilder::drawingOrderWithContactRules() {
    CADProject project = boardWithPlaneIslandTraceAndVia();
    QString error;
    const std::optional<MappedDocument> mapped = build(project, &error);
    QVERIFY2(mapped, qPrintable(error));
    const QStringList types = objectTypes(*gerberLayer(*mapped, QStringLiteral("top")));
    QCOMPARE(types.mid(0, 2), QStringList({"COPPER_AREA", "COPPER_AREA"}));
    const qsizetype firstTrace = types.indexOf(QStringLiteral("TRACE"));
    // An index above 2 means at least one clearance lies between the two areas and the trace;
    // without this check the comparison below would also pass for an empty stretch.
    QVERIFY(firstTrace > 2);
    QCOMPARE(types.mid(2, firstTrace - 2), QStringList(firstTrace - 2, QStringLiteral("COPPER_CLEARANCE")));
    // With contact rules the clearances take over the work of the antipads, so the layer must not
    // hold both.
    QVERIFY(!types.contains(QStringLiteral("GND_ANTIPAD")));
    QCOMPARE(types.mid(firstTrace), QStringList({"TRACE", "VIA"}));
    QCOMPARE(mapped->statistics.copperAreaCount, 2);
}

void TestGerberBuilder::copperAreaOutlines_data() {
    QTest::addColumn<QList<QPoint>>("outline");
    QTest::addColumn<double>("mmPerPixel");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("error");
    // One message covers three cases: edges that cross, as in the bow-tie whose diagonals meet at
    // (2, 2), points on one line, and an area too small to keep. An outline of two points is
    // refused earlier with a different message.
    const QString empty = QStringLiteral("COPPER_AREA 'a1' has an empty or self-intersecting outline.");
    QTest::newRow("square") << QList<QPoint>{{10, 10}, {30, 10}, {30, 30}, {10, 30}} << 0.1 << 4 << "";
    QTest::newRow("closing point repeats the first")
        << QList<QPoint>{{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}} << 0.1 << 4 << "";
    QTest::newRow("repeated points") << QList<QPoint>{{10, 10}, {30, 10}, {30, 10}, {30, 30}, {10, 30}} << 0.1 << 4
                                     << "";
    QTest::newRow("bow-tie") << QList<QPoint>{{1, 1}, {3, 3}, {3, 1}, {1, 3}} << 0.1 << 0 << empty;
    QTest::newRow("flat") << QList<QPoint>{{10, 10}, {20, 10}, {30, 10}} << 0.1 << 0 << empty;
    // 50 px² at 0.0001 mm per pixel: 0.0000005 mm².
    QTest::newRow("tiny triangle") << QList<QPoint>{{0, 0}, {10, 0}, {0, 10}} << 0.0001 << 0 << empty;
    // 200 px² at 0.0001 mm per pixel are 0.000002 mm², four times the area of the row above and
    // enough to be accepted. The limit lies between the two, and it is applied in square
    // millimetres, so the same outline may pass on one layer and fail on another with a finer
    // scale.
    QTest::newRow("small triangle") << QList<QPoint>{{0, 0}, {20, 0}, {0, 20}} << 0.0001 << 3 << "";
    QTest::newRow("two points") << QList<QPoint>{{10, 10}, {20, 10}} << 0.1 << 0
                                << "Invalid COPPER_AREA 'a1' on CAD layer 'top'.";
}

void TestGerberBuilder::copperAreaOutlines() {
    QFETCH(QList<QPoint>, outline);
    QFETCH(double, mmPerPixel);
    QFETCH(int, points);
    QFETCH(QString, error);
    CopperArea area;
    area.id = QStringLiteral("a1");
    area.outline = outline;
    BoardCoordinateSystem coordinates = plainCoordinates();
    coordinates.calibrationScale = mmPerPixel;
    Layer layer;
    MappedDocument mapped;
    QString message;
    const bool ok = addCopperAreaRegions(copperLayer(QStringLiteral("top"), QStringLiteral("TOP")), area, coordinates,
                                         layer, mapped, &message);
    QCOMPARE(message, error);
    QCOMPARE(ok, error.isEmpty());
    // A refused area must leave nothing behind in the layer, not even a partly built region.
    QCOMPARE(layer.primitives.size(), ok ? 1 : 0);
    if (ok)
        QCOMPARE(layer.primitives.first().points.size(), points);
}

// A plane without explicit rules is named GND whatever net is stored in it, while a plane with
// explicit rules uses its own net and gets no NetName at all when that is blank. A plain area
// ignores its stored net here. The "-" works as a default that no row uses as a net, so a missing
// attribute can be told from an empty one.
void TestGerberBuilder::planeNetNames_data() {
    QTest::addColumn<bool>("groundPlane");
    QTest::addColumn<bool>("explicitRules");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("netName"); // "-" for none
    QTest::newRow("legacy GND plane") << true << false << "VCC"
                                      << "GND";
    QTest::newRow("explicit VCC") << true << true << "VCC"
                                  << "VCC";
    QTest::newRow("explicit without net") << true << true << ""
                                          << "-";
    QTest::newRow("plain area") << false << false << "VCC"
                                << "-";
}

void TestGerberBuilder::planeNetNames() {
    QFETCH(bool, groundPlane);
    QFETCH(bool, explicitRules);
    QFETCH(QString, net);
    QFETCH(QString, netName);
    CopperArea area = filledPlane(QStringLiteral("G"), {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {});
    area.ground_plane = groundPlane;
    area.explicit_copper_rules = explicitRules;
    area.copper_net = net;
    area.status = QStringLiteral("Checked");
    Layer layer;
    MappedDocument mapped;
    QVERIFY(addCopperAreaRegions(copperLayer(QStringLiteral("in"), QStringLiteral("INNER")), area, plainCoordinates(),
                                 layer, mapped));
    const Primitive &region = layer.primitives.first();
    QCOMPARE(region.attributes.value(QStringLiteral("NetName"), QStringLiteral("-")), netName);
    QCOMPARE(region.attributes.value(QStringLiteral("Status")), QStringLiteral("Checked"));
    // A region is filled from its points and draws with no aperture, so the id must stay empty; an
    // id that matches no aperture would point nowhere.
    QCOMPARE(region.kind, PrimitiveKind::Region);
    QVERIFY(region.darkPolarity);
    QVERIFY(region.apertureId.isEmpty());
}

void TestGerberBuilder::antipadsFollowTheirPlane() {
    // Two points enclose nothing, so this antipad gives no region. The polygon sits in second
    // place so that a gap in the numbering becomes visible.
    const QPolygonF empty({QPointF(5, 5), QPointF(6, 6)});
    CopperArea area =
        filledPlane(QStringLiteral("G"), {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                    {square(QPointF(20, 20), 4), empty, square(QPointF(50, 50), 4), square(QPointF(80, 80), 4)});
    area.fill_warnings = QStringList{QStringLiteral("first"), QStringLiteral("second")};
    Layer layer;
    MappedDocument mapped;
    QVERIFY(addCopperAreaRegions(copperLayer(QStringLiteral("in"), QStringLiteral("INNER")), area, plainCoordinates(),
                                 layer, mapped));
    // The antipad ids are the plane's region id with a suffix that counts from 1 by position in
    // the fill result. Keeping the gap means that _antipad_3 names the third polygon whether or
    // not the second one could be used.
    const QString region = stablePrimitiveId("region", key("in", "G"));
    QStringList ids;
    for (const Primitive &primitive : std::as_const(layer.primitives))
        ids.append(primitive.id);
    // The polygon of two points is skipped, its number is not reused.
    QCOMPARE(ids, QStringList({region, region + "_antipad_1", region + "_antipad_3", region + "_antipad_4"}));
    for (qsizetype i = 1; i < layer.primitives.size(); ++i) {
        const Primitive &antipad = layer.primitives.at(i);
        // Antipads are clear, so they remove copper from the region just before them. They have to
        // follow it directly in the list, and they carry no NetName or Status.
        QVERIFY(!antipad.darkPolarity);
        QCOMPARE(antipad.sourceObjectId, QStringLiteral("G"));
        QCOMPARE(antipad.attributes, AttributeMap({{"ObjectType", "GND_ANTIPAD"}}));
    }
    // The square's first corner (16, 16) in pixels gives x 1.6 mm and y 30 - 1.6 = 28.4 mm.
    QCOMPARE(layer.primitives.at(1).points.first(), QPointF(1.6, 28.4));
    QCOMPARE(mapped.notes, QStringList({"in / G: first", "in / G: second"}));
    // The count rises once per area, not per primitive: this plane produced four.
    QCOMPARE(mapped.statistics.copperAreaCount, 1);
}

// Angles change sign on the way to the board because Y turns from down to up: -90 becomes 90, and
// 90 becomes -90, that is 270. On the mirrored layer the direction at 30 degrees is first flipped
// in X to 150 and then in Y to -150, which is 210. The aperture function depends on the layer
// type, not on the pad.
void TestGerberBuilder::padApertures_data() {
    QTest::addColumn<QString>("layerType");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<int>("apertureShape");
    QTest::addColumn<double>("apertureWidth");
    QTest::addColumn<double>("apertureRotation");
    QTest::addColumn<AttributeMap>("attributes");
    const AttributeMap manual{{"AperFunction", "OtherPad,Manual"}};
    QTest::newRow("rectangle") << "COPPER"
                               << "RECT" << 1.5 << 0.0 << false << 1 << 1.5 << 0.0 << manual;
    // With no width in millimetres the pad's own rectangle is used: 10 pixels at 0.1 mm give 1.0
    // mm.
    QTest::newRow("size from pixels") << "COPPER"
                                      << "RECT" << 0.0 << 0.0 << false << 1 << 1.0 << 0.0 << manual;
    QTest::newRow("minus 90 turns to 90") << "COPPER"
                                          << "rect" << 1.5 << -90.0 << false << 1 << 1.5 << 90.0 << manual;
    QTest::newRow("90 turns to 270") << "COPPER"
                                     << "RECT" << 1.5 << 90.0 << false << 1 << 1.5 << 270.0 << manual;
    QTest::newRow("30 on a mirrored layer") << "COPPER"
                                            << "RECT" << 1.5 << 30.0 << true << 1 << 1.5 << 210.0 << manual;
    QTest::newRow("round") << "COPPER"
                           << " round " << 1.5 << 0.0 << false << 0 << 1.5 << 0.0 << manual;
    QTest::newRow("circle") << "COPPER"
                            << "CIRCLE" << 1.5 << 0.0 << false << 0 << 1.5 << 0.0 << manual;
    QTest::newRow("oval") << "COPPER"
                          << "OVAL" << 1.5 << 0.0 << false << 2 << 1.5 << 0.0 << manual;
    // A Gerber rectangle has sharp corners, so the rounding travels as attributes beside the plain
    // rectangle. They are part of the aperture key, which keeps this pad from sharing an aperture
    // with a sharp one of the same size.
    QTest::newRow("rounded rectangle") << "COPPER"
                                       << "ROUNDED_RECT" << 1.5 << 0.0 << false << 1 << 1.5 << 0.0
                                       << AttributeMap{{"AperFunction", "OtherPad,Manual"},
                                                       {"GerberMacroShape", "RoundedRectangle"},
                                                       {"CornerRadiusMillimeters", "0.250000000"}};
    QTest::newRow("mask") << "SOLDER_MASK"
                          << "RECT" << 1.5 << 0.0 << false << 1 << 1.5 << 0.0
                          << AttributeMap{{"AperFunction", "OtherPad,MaskOpening"}};
    QTest::newRow("paste") << "SOLDER_PASTE"
                           << "RECT" << 1.5 << 0.0 << false << 1 << 1.5 << 0.0
                           << AttributeMap{{"AperFunction", "SMDPad,CuDef"}};
    QTest::newRow("legend") << "SILKSCREEN"
                            << "RECT" << 1.5 << 0.0 << false << 1 << 1.5 << 0.0
                            << AttributeMap{{"AperFunction", "Other,Legend"}};
    QTest::newRow("outline") << "BOARD_OUTLINE"
                             << "RECT" << 1.5 << 0.0 << false << 1 << 1.5 << 0.0 << manual;
}

void TestGerberBuilder::padApertures() {
    QFETCH(QString, layerType);
    QFETCH(QString, shape);
    QFETCH(double, widthMm);
    QFETCH(double, rotation);
    QFETCH(bool, mirrored);
    QFETCH(int, apertureShape);
    QFETCH(double, apertureWidth);
    QFETCH(double, apertureRotation);
    QFETCH(AttributeMap, attributes);
    CADPad pad = fixtures::pad(QStringLiteral("p1"), QRect(100, 100, 10, 10), widthMm, 1.0);
    pad.shape = shape;
    pad.rotation_degrees = rotation;
    // The radius is set for every row, not just the rounded one. The other shapes must ignore it,
    // and the comparison of the whole attribute map would show it if they did not.
    pad.corner_radius_mm = 0.25;
    pad.status = QStringLiteral("Manual");
    BoardCoordinateSystem coordinates = plainCoordinates();
    if (mirrored) {
        // Maps x to 400 - x, a mirror image across the 400 pixel board. The pad's centre at x 105
        // moves to 295, hence 29.5 mm in the expected point, while y stays at 19.5 mm.
        coordinates.synchronizedTransform = QTransform(-1, 0, 0, 1, 400, 0);
    }
    Layer layer;
    MappedDocument mapped;
    QString error;
    QVERIFY2(addPadFlashes(cadLayer(QStringLiteral("L"), layerType, QStringLiteral("TOP")), pad, coordinates, layer,
                           mapped, &error),
             qPrintable(error));
    const Primitive &flash = layer.primitives.first();
    QCOMPARE(flash.kind, PrimitiveKind::Flash);
    // The flash sits at the centre of the pad's rectangle, (100 + 5, 100 + 5) pixels, and not at
    // its corner.
    QCOMPARE(flash.points, QList<QPointF>({mirrored ? QPointF(29.5, 19.5) : QPointF(10.5, 19.5)}));
    QCOMPARE(flash.attributes, AttributeMap({{"ObjectType", "PAD"}, {"PinNumber", "1"}, {"Status", "Manual"}}));
    const Aperture *aperture = apertureOf(layer, flash);
    QVERIFY(aperture);
    QCOMPARE(int(aperture->shape), apertureShape);
    QCOMPARE(aperture->size, QSizeF(apertureWidth, 1.0));
    // The angle is compared with a tolerance because it comes out of a transform and trigonometry;
    // the size is expected to match directly.
    QVERIFY2(std::abs(aperture->rotationDegrees - apertureRotation) < 1e-9,
             qPrintable(QString::number(aperture->rotationDegrees)));
    QCOMPARE(aperture->attributes, attributes);
    QCOMPARE(mapped.statistics.padFlashCount, 1);
}

// Only copper and outline traces get an aperture function; on legend, mask and paste layers the
// attribute is left out entirely, which the null pointers in the table stand for. A trace on the
// outline layer also changes its object type, so the board's edge can be told from ordinary lines.
void TestGerberBuilder::tracesByLayerType() {
    const CADTrace trace = fixtures::trace(QStringLiteral("t1"), {QPointF(0, 0), QPointF(10, 0), QPointF(10, 0)}, 0.2);
    const struct {
        const char *type;
        const char *objectType;
        const char *function;
    } rows[] = {{"COPPER", "TRACE", "Conductor"},
                {"BOARD_OUTLINE", "BOARD_OUTLINE", "Profile"},
                {"SILKSCREEN", "TRACE", nullptr},
                {"SOLDER_MASK", "TRACE", nullptr},
                {"SOLDER_PASTE", "TRACE", nullptr}};
    for (const auto &row : rows) {
        Layer layer;
        MappedDocument mapped;
        QVERIFY(addTraceDraws(cadLayer(QStringLiteral("L"), row.type, QStringLiteral("TOP")), trace, plainCoordinates(),
                              layer, mapped));
        const Primitive &draw = layer.primitives.first();
        QCOMPARE(draw.kind, PrimitiveKind::Draw);
        QCOMPARE(draw.attributes.value(QStringLiteral("ObjectType")), QString::fromLatin1(row.objectType));
        // Repeated points are kept; the writer drops them.
        QCOMPARE(draw.points, QList<QPointF>({QPointF(0, 30), QPointF(1, 30), QPointF(1, 30)}));
        const Aperture *aperture = apertureOf(layer, draw);
        QCOMPARE(aperture->shape, ApertureShape::Circle);
        QCOMPARE(aperture->size, QSizeF(0.2, 0.2));
        QCOMPARE(aperture->attributes.value(QStringLiteral("AperFunction"), QStringLiteral("none")),
                 row.function ? QString::fromLatin1(row.function) : QStringLiteral("none"));
    }
}

// Both limits are pinned: 0.05 mm is still accepted and 0.0501 mm is refused. The message rounds
// to three decimals, so the refused row reads as 0.050 of an allowed 0.050, although the unrounded
// distance is above the limit.
void TestGerberBuilder::viaSnapsToItsMaster_data() {
    QTest::addColumn<double>("offsetMm");
    QTest::addColumn<QString>("error");
    QTest::newRow("on the centre") << 0.0 << "";
    QTest::newRow("0.05 mm away") << 0.05 << "";
    QTest::newRow("0.0501 mm away")
        << 0.0501
        << "Synchronized VIA link 'L1' differs by 0.050 mm from its MASTER center (allowed 0.050 mm). Correct the VIA "
           "pairing or layer synchronization.";
}

void TestGerberBuilder::viaSnapsToItsMaster() {
    QFETCH(double, offsetMm);
    QFETCH(QString, error);
    // The offset is multiplied by 10 because the layer has 10 pixels to the millimetre. The link
    // id has spaces around it on purpose: it must be trimmed to find "L1" among the centres, yet
    // the attribute below keeps it as stored.
    CADVia via = fixtures::via(QStringLiteral("v1"), QPointF(100 + offsetMm * 10, 100), 4.0, QStringLiteral(" L1 "));
    via.status = QStringLiteral("Checked");
    const QHash<QString, QPointF> centers{{QStringLiteral("L1"), QPointF(10, 20)}};
    Layer layer;
    MappedDocument mapped;
    QString message;
    const bool ok = addViaFlashes(copperLayer(QStringLiteral("top"), QStringLiteral("TOP")), via, plainCoordinates(),
                                  centers, layer, mapped, &message);
    QCOMPARE(message, error);
    QCOMPARE(ok, error.isEmpty());
    if (!ok)
        return;
    const Primitive &flash = layer.primitives.first();
    // The flash takes the master's centre and not the VIA's own position, so the row with 0.05 mm
    // is drawn at x 10 and not at 10.05. Linked VIAs on different layers therefore end up exactly
    // on top of each other.
    QCOMPARE(flash.points, QList<QPointF>({QPointF(10, 20)}));
    QCOMPARE(flash.attributes,
             AttributeMap({{"ObjectType", "VIA"}, {"InterLayerLinkId", " L1 "}, {"Status", "Checked"}}));
    QCOMPARE(apertureOf(layer, flash)->attributes, AttributeMap({{"AperFunction", "ViaPad"}}));
}

void TestGerberBuilder::viaCopperUsesTheLayerScale() {
    // The layer draws at 0.05 mm per pixel of its own, while its synchronization makes a board millimetre of 10 of
    // its pixels: the VIA's copper follows the layer's own scale, as every other user of the VIA's copper does.
    ProjectImage layer = copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"), 0.05);
    layer.setSynchronizationTransform(QTransform::fromScale(2, 2));
    BoardCoordinateSystem coordinates = plainCoordinates();
    coordinates.synchronizedTransform = QTransform::fromScale(2, 2);
    coordinates.calibrationScale = 0.2;
    CADVia unsized = fixtures::via(QStringLiteral("v1"), QPointF(100, 100), 4.0);
    CADVia sized = fixtures::via(QStringLiteral("v2"), QPointF(150, 100), 4.0);
    sized.copper_diameter_mm = 0.7;
    Layer gerber;
    MappedDocument mapped;
    QVERIFY(addViaFlashes(layer, unsized, coordinates, {}, gerber, mapped));
    QVERIFY(addViaFlashes(layer, sized, coordinates, {}, gerber, mapped));
    // Without a stored diameter the copper is twice the radius of 4 pixels at the layer's own 0.05
    // mm, so 0.4 mm; the coordinate system's scale of 0.2 would make it 1.6 mm. The second VIA has
    // a stored diameter in millimetres, which is used as it stands and needs no scale.
    QCOMPARE(apertureOf(gerber, gerber.primitives.at(0))->size, QSizeF(0.4, 0.4));
    QCOMPARE(apertureOf(gerber, gerber.primitives.at(1))->size, QSizeF(0.7, 0.7));
    QCOMPARE(viaCopperDiameterMillimeters(unsized, layer.millimetersPerPixel()), 0.4);
    QCOMPARE(gerber.primitives.at(0).points.first(), QPointF(20, 10));
    QCOMPARE(mapped.statistics.viaFlashCount, 2);
}

// The two shape columns use different numberings: the first is the footprint's pad shape with 0
// rectangle, 1 rounded, 2 round and 3 oval, the second the aperture shape with 0 circle, 1
// rectangle and 2 oval. The ratio is relative to the pad size, so 0.25 on a 1 mm pad is a radius
// of 0.25 mm, and shapes other than the rounded one ignore it.
void TestGerberBuilder::footprintPads_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("drill");
    QTest::addColumn<int>("apertureShape");
    QTest::addColumn<AttributeMap>("attributes");
    QTest::addColumn<QString>("error");
    const AttributeMap smd{{"AperFunction", "SMDPad,CuDef"}};
    QTest::newRow("rectangle") << 0 << 0.25 << 0.0 << 1 << smd << "";
    QTest::newRow("rounded, ratio 0") << 1 << 0.0 << 0.0 << 1 << smd << "";
    QTest::newRow("rounded, ratio 0.25") << 1 << 0.25 << 0.0 << 1
                                         << AttributeMap{{"AperFunction", "SMDPad,CuDef"},
                                                         {"GerberMacroShape", "RoundedRectangle"},
                                                         {"CornerRadiusMillimeters", "0.250000000"}}
                                         << "";
    // At one half the straight ends of the pad vanish, so it becomes a plain oval without the
    // rounding attributes. A ratio above that, or one that is not a number, is refused. A ratio of
    // 0 falls back to a sharp rectangle and is no error.
    QTest::newRow("rounded, ratio 0.5 is an obround") << 1 << 0.5 << 0.0 << 2 << smd << "";
    QTest::newRow("rounded, ratio 0.6") << 1 << 0.6 << 0.0 << 1 << smd
                                        << "Invalid corner radius ratio for footprint PAD '1' in component instance "
                                           "'c1'.";
    QTest::newRow("rounded, ratio NaN") << 1 << NaN << 0.0 << 1 << smd
                                        << "Invalid corner radius ratio for footprint PAD '1' in component instance "
                                           "'c1'.";
    QTest::newRow("round") << 2 << 0.25 << 0.0 << 0 << smd << "";
    QTest::newRow("oval") << 3 << 0.25 << 0.0 << 2 << smd << "";
    // A drill larger than zero turns the surface pad into a component pad and records the hole's
    // diameter, which also separates its aperture from that of a surface pad of equal size.
    QTest::newRow("through hole") << 0 << 0.25 << 0.8 << 1
                                  << AttributeMap{{"AperFunction", "ComponentPad"},
                                                  {"DrillDiameterMillimeters", "0.800000000"}}
                                  << "";
}

void TestGerberBuilder::footprintPads() {
    QFETCH(int, shape);
    QFETCH(double, ratio);
    QFETCH(double, drill);
    QFETCH(int, apertureShape);
    QFETCH(AttributeMap, attributes);
    QFETCH(QString, error);
    ComponentLibrary::FootprintPad pad =
        footprintPad(QStringLiteral("1"), QPointF(1, 0), QSizeF(1.0, 1.0), ComponentLibrary::PadShape(shape));
    pad.roundrect_radius_ratio = ratio;
    pad.drill_diameter_mm = drill;
    // The pad's and the component's rotation are chosen to differ, 30 and 60 degrees. The
    // component's rotation alone moves the pad around the component, but the two add up for the
    // pad's direction, so mixing them up changes the result.
    pad.rotation_degrees = 30;
    ComponentLibrary::ComponentInstance instance =
        component(QStringLiteral("c1"), QStringLiteral("top"), QPointF(10, 10), {pad});
    instance.rotation_degrees = 60;
    Layer layer;
    MappedDocument mapped;
    QString message;
    const bool ok = addFootprintPadFlashes(copperLayer(QStringLiteral("top"), QStringLiteral("TOP")), instance, pad,
                                           QStringLiteral("FP4"), plainCoordinates(), layer, mapped, &message);
    QCOMPARE(message, error);
    QCOMPARE(ok, error.isEmpty());
    if (!ok)
        return;
    const Primitive &flash = layer.primitives.first();
    // (1, 0) turned by 60 degrees around (10, 10) mm, then Y up on a 30 mm board.
    const QPointF center = flash.points.first();
    // cos 60 = 0.5 moves the centre to x 10.5, and sin 60 = 0.866 moves it down to 10.866 before Y
    // is turned, which gives 30 - 10.866 = 19.134 mm.
    QVERIFY(std::abs(center.x() - 10.5) < 1e-9 && std::abs(center.y() - (30 - 10 - std::sqrt(3.0) / 2)) < 1e-9);
    QCOMPARE(flash.sourceObjectId, makeComponentPadId(QStringLiteral("c1"), QStringLiteral("1")));
    QCOMPARE(flash.attributes, AttributeMap({{"ObjectType", "FOOTPRINT_PAD"},
                                             {"ComponentInstanceId", "c1"},
                                             {"ReferenceDesignator", "FP4"},
                                             {"PinNumber", "1"}}));
    const Aperture *aperture = apertureOf(layer, flash);
    QCOMPARE(int(aperture->shape), apertureShape);
    QCOMPARE(aperture->attributes, attributes);
    // The pad's width runs at 30 + 60 degrees on the board with Y down, so at -90 (270) with Y up.
    QVERIFY2(std::abs(aperture->rotationDegrees - 270.0) < 1e-9,
             qPrintable(QString::number(aperture->rotationDegrees)));
    QCOMPARE(mapped.statistics.footprintPadFlashCount, 1);
}

// Objects are spread over the layers so that the counters have to add up across them; the
// component sits on the bottom and the rest on top. Regions, draws and flashes each have a counter
// of their own.
void TestGerberBuilder::statisticsAndNotes() {
    CADProject project = smallBoard();
    ProjectImage &top = layerOf(project, QStringLiteral("top"));
    CADTrace unfinished = fixtures::trace(QStringLiteral("u1"), {QPointF(10, 10)}, 0.25);
    // The trace has a single point, which a finished trace would be refused for. Being marked
    // unfinished it is skipped first, leaving a note and a count instead of failing the build.
    unfinished.unfinished = true;
    top.setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(10, 20), QPointF(100, 20)}, 0.25), unfinished});
    top.setPads({fixtures::pad(QStringLiteral("p1"), QRect(100, 100, 10, 10), 1.0, 1.0)});
    top.setVias({fixtures::via(QStringLiteral("v1"), QPointF(200, 150), 4.0)});
    top.setCopperAreas({plainArea(QStringLiteral("a1"), QRect(250, 200, 60, 60))});
    project.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("bottom"), QPointF(30, 25),
                                                  {footprintPad(QStringLiteral("1"), QPointF(0, 0), QSizeF(1, 1)),
                                                   footprintPad(QStringLiteral("2"), QPointF(2, 0), QSizeF(1, 1))}));
    QString error;
    const std::optional<MappedDocument> mapped = build(project, &error);
    QVERIFY2(mapped, qPrintable(error));
    const MappingStatistics &s = mapped->statistics;
    QCOMPARE(s.mappedLayerCount, 3);
    QCOMPARE(s.traceDrawCount, 2); // the outline's edge and t1
    QCOMPARE(s.padFlashCount, 1);
    QCOMPARE(s.viaFlashCount, 1);
    QCOMPARE(s.copperAreaCount, 1);
    QCOMPARE(s.footprintPadFlashCount, 2);
    QCOMPARE(s.skippedUnfinishedTraceCount, 1);
    QCOMPARE(mapped->notes, QStringList({"Skipped unfinished TRACE 'u1' on layer 'top'."}));
    QCOMPARE(mapped->document.projectName, QStringLiteral("Small board"));
    QCOMPARE(mapped->document.sourceRevision, qint64(1767346200000));
    QCOMPARE(mapped->document.attributes, AttributeMap({{"Source", "CADProject"}}));
    QCOMPARE(mapped->document.generationSoftware, QStringLiteral("Velmora Corvane"));
    for (const Layer &layer : mapped->document.layers)
        QCOMPARE(layer.sourceRevision, qint64(1767346200000));
    const Layer *outline = gerberLayer(*mapped, QStringLiteral("outline"));
    QCOMPARE(outline->fileFunction, QStringLiteral("Profile,NP"));
    QCOMPARE(objectTypes(*outline), QStringList({"BOARD_OUTLINE"}));
}

// The bottom layer's board is made wider than the others by 0.0000005 mm, which passes as rounding
// noise, and then by 0.00001 mm, which fails the build. The limit lies between them. Layers with
// different boards would turn Y around different heights or be mirrored across different widths
// and no longer line up.
void TestGerberBuilder::boardSizeTolerance() {
    for (const double wider : {0.0000005, 0.00001}) {
        const CADProject project = smallBoard();
        QString error;
        const std::optional<MappedDocument> mapped = build(project, &error, [wider](CoordinateContext &context) {
            BoardCoordinateSystem &bottom = context.coordinateSystems[QStringLiteral("bottom")];
            bottom.boardSize.setWidth(bottom.boardSize.width() + wider);
        });
        QCOMPARE(bool(mapped), wider < 1e-6);
        if (!mapped)
            QCOMPARE(error, QStringLiteral("CAD layer 'bottom' uses a different physical board size."));
    }
}

void TestGerberBuilder::buildFailures_data() {
    using Edit = std::function<void(CADProject &, CoordinateContext &)>;
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("error");
    QTest::newRow("refill problem") << Edit([](CADProject &p, CoordinateContext &) {
        CopperArea area = plainArea(QStringLiteral("G"), QRect(10, 10, 100, 100));
        area.ground_plane = true;
        layerOf(p, QStringLiteral("top")).setCopperAreas({area});
    }) << "GND [top / G]: A calibrated, synchronized INNER copper layer is required.";
    QTest::newRow("blank layer id") << Edit([](CADProject &p, CoordinateContext &c) {
        layerOf(p, QStringLiteral("bottom")).setId(QStringLiteral("  "));
        // Coordinates are stored under the blank id as well, so that a missing coordinate entry
        // cannot be what stops the build.
        c.coordinateSystems.insert(QStringLiteral("  "), c.coordinateSystems.value(QStringLiteral("top")));
    }) << "A CAD layer has an empty ID.";
    QTest::newRow("duplicate layer id") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("bottom")).setId(QStringLiteral("top"));
    }) << "Duplicate CAD layer ID: top";
    QTest::newRow("no coordinates") << Edit([](CADProject &, CoordinateContext &c) {
        c.coordinateSystems.remove(QStringLiteral("bottom"));
    }) << "No board coordinate configuration for CAD layer 'bottom'.";
    QTest::newRow("invalid coordinates") << Edit([](CADProject &, CoordinateContext &c) {
        c.coordinateSystems[QStringLiteral("top")].calibrationScale = 0;
    }) << "Invalid coordinate configuration for CAD layer 'top': The calibration scale must be greater than zero.";
    QTest::newRow("unsupported copper side") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("bottom")).setGerberLayerSide(QStringLiteral("BOARD"));
    }) << "Copper CAD layer 'bottom' has an unsupported side: BOARD";
    QTest::newRow("legend inside") << Edit([](CADProject &p, CoordinateContext &) {
        ProjectImage &bottom = layerOf(p, QStringLiteral("bottom"));
        bottom.setGerberLayerType(QStringLiteral("SILKSCREEN"));
        bottom.setGerberLayerSide(QStringLiteral("INNER"));
    }) << "CAD layer 'bottom' has unsupported Gerber metadata: type='SILKSCREEN', side='INNER'.";
    // The crop exists in the project, but it is not one of the layers that become Gerber layers,
    // so a component placed on it is reported as if the layer were missing.
    QTest::newRow("component on a crop") << Edit([](CADProject &p, CoordinateContext &) {
        ProjectImage crop;
        crop.setId(QStringLiteral("crop"));
        crop.setLayerKind(QStringLiteral("CROP"));
        p.layers().append(crop);
        p.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("crop"), QPointF(5, 5), {}));
    }) << "Component instance 'c1' references missing CAD layer 'crop'.";
    QTest::newRow("component on the outline") << Edit([](CADProject &p, CoordinateContext &) {
        p.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("outline"), QPointF(5, 5), {}));
    }) << "Component instance 'c1' must be placed on a copper CAD layer.";
    QTest::newRow("area on a legend layer") << Edit([](CADProject &p, CoordinateContext &c) {
        ProjectImage legend = cadLayer(QStringLiteral("silk"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"));
        legend.setCopperAreas({plainArea(QStringLiteral("a1"), QRect(10, 10, 50, 50))});
        p.layers().append(legend);
        c.coordinateSystems.insert(QStringLiteral("silk"), c.coordinateSystems.value(QStringLiteral("top")));
    }) << "COPPER_AREA 'a1' is allowed only on a copper CAD layer.";
    // A void off copper is refused while the areas are refilled, before the layer itself is
    // mapped; that is why the text differs from the row above, where a plain area on the same kind
    // of layer is refused by the mapping step.
    QTest::newRow("void on a legend layer") << Edit([](CADProject &p, CoordinateContext &c) {
        ProjectImage legend = cadLayer(QStringLiteral("silk"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"));
        legend.setCopperAreas({fixtures::copperVoid("V", {QPointF(10, 10), QPointF(40, 10), QPointF(40, 40)})});
        p.layers().append(legend);
        c.coordinateSystems.insert(QStringLiteral("silk"), c.coordinateSystems.value(QStringLiteral("top")));
    }) << "silk: Copper void: invalid geometry/layer: silk / V";
    QTest::newRow("blank trace id") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("top"))
            .setTraces({fixtures::trace(QStringLiteral(" "), {QPointF(1, 1), QPointF(9, 9)}, 0.2)});
    }) << "Invalid TRACE '<empty>' on CAD layer 'top'.";
    QTest::newRow("one-point trace") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("top")).setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(1, 1)}, 0.2)});
    }) << "Invalid TRACE 't1' on CAD layer 'top'.";
    QTest::newRow("trace without width") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("top"))
            .setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(1, 1), QPointF(9, 9)}, NaN)});
    }) << "Invalid TRACE 't1' on CAD layer 'top'.";
    QTest::newRow("blank pad id") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("top")).setPads({fixtures::pad(QString(), QRect(10, 10, 10, 10), 1, 1)});
    }) << "Invalid PAD '<empty>' on CAD layer 'top'.";
    // Layers are mapped side by side; the fault reported is still the first in layer order.
    QTest::newRow("an earlier layer's object before a later layer's side") << Edit([](CADProject &p,
                                                                                      CoordinateContext &) {
        layerOf(p, QStringLiteral("top")).setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(1, 1)}, 0.2)});
        layerOf(p, QStringLiteral("bottom")).setGerberLayerSide(QStringLiteral("BOARD"));
    }) << "Invalid TRACE 't1' on CAD layer 'top'.";
    QTest::newRow("an earlier layer's object before a later layer's object") << Edit([](CADProject &p,
                                                                                        CoordinateContext &) {
        layerOf(p, QStringLiteral("bottom")).setVias({fixtures::via(QStringLiteral("v1"), QPointF(50, 50), 0.0)});
        layerOf(p, QStringLiteral("top")).setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(1, 1)}, 0.2)});
    }) << "Invalid TRACE 't1' on CAD layer 'top'.";
    QTest::newRow("pad rotation") << Edit([](CADProject &p, CoordinateContext &) {
        CADPad pad = fixtures::pad(QStringLiteral("p1"), QRect(10, 10, 10, 10), 1, 1);
        pad.rotation_degrees = std::numeric_limits<double>::infinity();
        layerOf(p, QStringLiteral("top")).setPads({pad});
    }) << "Invalid size or rotation of PAD 'p1'.";
    QTest::newRow("pad without size") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("top")).setPads({fixtures::pad(QStringLiteral("p1"), QRect(10, 10, 0, 10), 0, 1)});
    }) << "Invalid size or rotation of PAD 'p1'.";
    // The pad is 1.0 by 1.5 mm, so the radius has to be above 0 and below half the shorter side,
    // 0.5 mm. Exactly 0.5 is refused here, unlike the ratio of one half of a footprint pad, which
    // turns into an oval. The radius is written into the row name to keep the names apart.
    for (const double radius : {0.0, NaN, 0.5, 0.7}) {
        QTest::addRow("rounded pad, radius %g", radius) << Edit([radius](CADProject &p, CoordinateContext &) {
            CADPad pad = fixtures::pad(QStringLiteral("p7"), QRect(10, 10, 10, 10), 1.0, 1.5);
            pad.shape = QStringLiteral("ROUNDED_RECTANGLE");
            pad.corner_radius_mm = radius;
            layerOf(p, QStringLiteral("top")).setPads({pad});
        }) << "Invalid corner radius of PAD 'p7' on CAD layer 'top'.";
    }
    QTest::newRow("VIA without radius") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("top")).setVias({fixtures::via(QStringLiteral("v1"), QPointF(50, 50), 0.0)});
    }) << "Invalid VIA 'v1' on CAD layer 'top'.";
    QTest::newRow("MASTER centre not finite") << Edit([](CADProject &p, CoordinateContext &c) {
        layerOf(p, QStringLiteral("top")).setVias({fixtures::via(QStringLiteral("v1"), QPointF(50, 50), 3, "L1")});
        c.linkCenters.insert(QStringLiteral("L1"), QPointF(NaN, 1));
    }) << "Synchronized VIA link 'L1' has an invalid canonical manufacturing center.";
    QTest::newRow("VIA far from its MASTER")
        << Edit([](CADProject &p, CoordinateContext &c) {
               layerOf(p, QStringLiteral("top"))
                   .setVias({fixtures::via(QStringLiteral("v1"), QPointF(50, 50), 3, "L1")});
               // The VIA at pixel (50, 50) lies at (5, 25) mm, so a centre at x 5.3 is 0.3 mm
               // away, well beyond the 0.05 mm that is snapped.
               c.linkCenters.insert(QStringLiteral("L1"), QPointF(5.3, 25));
           })
        << "Synchronized VIA link 'L1' differs by 0.300 mm from its MASTER center (allowed 0.050 mm). Correct the VIA "
           "pairing or layer synchronization.";
    QTest::newRow("footprint pad without size") << Edit([](CADProject &p, CoordinateContext &) {
        p.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("top"), QPointF(5, 5),
                                                {footprintPad(QStringLiteral("1"), QPointF(), QSizeF(0, 1))}));
    }) << "Invalid footprint PAD '1' in component instance 'c1'.";
    QTest::newRow("footprint pad on an uncalibrated layer") << Edit([](CADProject &p, CoordinateContext &) {
        ProjectImage &bottom = layerOf(p, QStringLiteral("bottom"));
        // The coordinate context was made before the edit and is still valid, so the layer passes
        // the coordinate checks; what fails is the layer's own calibration, which is needed to
        // place a component given in millimetres.
        bottom.setCalibrationPixels(0);
        p.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("bottom"), QPointF(5, 5),
                                                {footprintPad(QStringLiteral("1"), QPointF(), QSizeF(1, 1))}));
    }) << "Cannot transform footprint PAD '1' because CAD layer 'bottom' has no valid calibration.";
    QTest::newRow("footprint pad beyond any board") << Edit([](CADProject &p, CoordinateContext &) {
        p.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("top"), QPointF(1e308, 5),
                                                {footprintPad(QStringLiteral("1"), QPointF(), QSizeF(1, 1))}));
    }) << "Cannot transform footprint PAD '1' in component instance 'c1'.";
    // The pad's orientation is found by carrying its width through the transform, and 1e-7 mm
    // leaves too short a stretch to take an angle from. The pad is refused instead of being given
    // an arbitrary rotation.
    QTest::newRow("footprint pad too small to turn") << Edit([](CADProject &p, CoordinateContext &) {
        p.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("top"), QPointF(5, 5),
                                                {footprintPad(QStringLiteral("1"), QPointF(), QSizeF(1e-7, 1))}));
    }) << "Cannot transform orientation of footprint PAD '1' in component instance 'c1'.";
    // The components' pads are mapped layer by layer side by side; the fault reported is the first in list order.
    QTest::newRow("an earlier component's pad before a later component's on another layer")
        << Edit([](CADProject &p, CoordinateContext &) {
               // The first component is on the bottom and the second on top, so layer order and
               // list order disagree. Work done layer by layer would come upon c2 first; the
               // expected message shows that the component list decides.
               p.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("bottom"), QPointF(5, 5),
                                                       {footprintPad(QStringLiteral("1"), QPointF(), QSizeF(0, 1))}));
               p.componentInstances().append(component(QStringLiteral("c2"), QStringLiteral("top"), QPointF(5, 5),
                                                       {footprintPad(QStringLiteral("2"), QPointF(), QSizeF(0, 1))}));
           })
        << "Invalid footprint PAD '1' in component instance 'c1'.";
    QTest::newRow("an earlier component's pad before a later component's layer") << Edit([](CADProject &p,
                                                                                            CoordinateContext &) {
        p.componentInstances().append(component(QStringLiteral("c1"), QStringLiteral("top"), QPointF(5, 5),
                                                {footprintPad(QStringLiteral("1"), QPointF(), QSizeF(0, 1))}));
        p.componentInstances().append(component(QStringLiteral("c2"), QStringLiteral("outline"), QPointF(5, 5), {}));
    }) << "Invalid footprint PAD '1' in component instance 'c1'.";
    QTest::newRow("an earlier component's pad before a later part of the same layer") << Edit([](CADProject &p,
                                                                                                 CoordinateContext &) {
        // Enough components to be split into several parts, with a fault at 100 and another at
        // 550, far enough apart to fall into different ones. A part that finishes early must not
        // report c550 ahead of c100. The pads are spread in rows of 25 so that they do not
        // overlap.
        for (int i = 0; i < 600; ++i) {
            const bool broken = i == 100 || i == 550;
            p.componentInstances().append(component(
                QStringLiteral("c%1").arg(i), QStringLiteral("top"), QPointF(2 + (i % 25) * 1.5, 2 + (i / 25) * 1.2),
                {footprintPad(QStringLiteral("1"), QPointF(), QSizeF(broken ? 0 : 1, 1))}));
        }
    }) << "Invalid footprint PAD '1' in component instance 'c100'.";
    // A long layer's objects are mapped in parts side by side; the fault reported is the first in drawing order.
    QTest::newRow("a fault in a later part of a long layer") << Edit([](CADProject &p, CoordinateContext &) {
        QList<CADTrace> traces;
        // Side by side, 12 pixels apart: 1,500 traces on one spot would be copper too crowded to export.
        for (int i = 0; i < 1500; ++i) {
            const QPointF at(1 + 12 * (i % 50), 1 + 12 * (i / 50));
            traces.append(fixtures::trace(QStringLiteral("t%1").arg(i), {at, at + QPointF(8, 8)}, 0.2));
        }
        // Cutting both traces to one point makes them invalid. The later one may be found first
        // when the parts run side by side, yet t600 has to be the one reported.
        traces[600].points.resize(1);
        traces[1100].points.resize(1);
        layerOf(p, QStringLiteral("top")).setTraces(traces);
    }) << "Invalid TRACE 't600' on CAD layer 'top'.";
    // Without a calibration the VIA's diameter cannot be worked out, and the mapping step does not
    // object; the aperture it leaves is caught when the finished document is validated. The
    // expected text ends inside the aperture's id, because the rest is a hash, and buildFailures
    // compares the beginning and the end separately.
    QTest::newRow("VIA copper of an uncalibrated layer") << Edit([](CADProject &p, CoordinateContext &) {
        ProjectImage &bottom = layerOf(p, QStringLiteral("bottom"));
        bottom.setCalibrationPixels(0);
        bottom.setVias({fixtures::via(QStringLiteral("v1"), QPointF(50, 50), 3.0)});
    }) << "Generated Gerber document is invalid: Gerber aperture 'aperture_";
    // On a layer with copper contact rules the clearance is worked beside the areas' checks: a failing area still
    // fails the build with its own message.
    QTest::newRow("bow-tie area beside a plane with contact rules") << Edit([](CADProject &p, CoordinateContext &) {
        const CopperArea bowTie =
            makePolygonCopperArea(QStringLiteral("bad"), {{220, 20}, {260, 60}, {260, 20}, {220, 60}});
        layerOf(p, QStringLiteral("top"))
            .setCopperAreas(
                {fixtures::plane(QStringLiteral("A"), QRect(10, 10, 200, 150), QStringLiteral("GND")), bowTie});
    }) << "COPPER_AREA 'bad' has an empty or self-intersecting outline.";
    // Each trace is valid by itself, so the mapping steps accept both. Their ids are hashed from
    // the same layer and object id and collide, which shows only when the whole document is
    // validated.
    QTest::newRow("duplicate trace ids") << Edit([](CADProject &p, CoordinateContext &) {
        layerOf(p, QStringLiteral("top"))
            .setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(1, 1), QPointF(9, 9)}, 0.2),
                        fixtures::trace(QStringLiteral("t1"), {QPointF(1, 5), QPointF(9, 5)}, 0.2)});
    })
                                         << "Generated Gerber document is invalid: Duplicate Gerber primitive ID: " +
                                                stablePrimitiveId("draw", key("top", "t1"));
}

void TestGerberBuilder::buildFailures() {
    using Edit = std::function<void(CADProject &, CoordinateContext &)>;
    QFETCH(Edit, edit);
    QFETCH(QString, error);
    CADProject project = smallBoard();
    // The context comes from the intact board, before the edit. An edit can therefore break the
    // project and the coordinates independently, which some rows need to get past the coordinate
    // checks.
    CoordinateContext context = *mappingContext(project, 7);
    edit(project, context);
    // Taken after the edit, so the comparison at the end measures the build alone.
    const ProjectState before = stateOf(project);
    QString message = QStringLiteral("stale");
    QVERIFY(!buildGerberDocument(project, context, &message));
    if (error.endsWith(QLatin1String("aperture_")))
        QVERIFY2(message.startsWith(error) && message.endsWith(QLatin1String("' has an invalid size.")),
                 qPrintable(message));
    else
        QCOMPARE(message, error);
    // A failing build must also work when the caller does not want the message. The state is
    // compared after both calls, so neither of them may have changed the project.
    QVERIFY(!buildGerberDocument(project, context, nullptr));
    QVERIFY(stateOf(project) == before);
}

void TestGerberBuilder::stepFailures_data() {
    // Each step is run with coordinates that map nothing, as a transform that overflows would.
    using Step = std::function<bool(const BoardCoordinateSystem &, QString *)>;
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("error");
    const ProjectImage top = copperLayer(QStringLiteral("top"), QStringLiteral("TOP"));
    // Turns each lambda into the Step type that the column was declared with. The captured layer
    // is copied into the lambda, because the rows run after this function has returned.
    const auto run = [](auto call) { return Step(call); };
    QTest::newRow("trace") << run([top](const BoardCoordinateSystem &c, QString *e) {
        Layer l;
        MappedDocument m;
        return addTraceDraws(top, fixtures::trace("t1", {QPointF(1, 1), QPointF(9, 9)}, 0.2), c, l, m, e);
    }) << "Cannot transform TRACE 't1'.";
    QTest::newRow("pad") << run([top](const BoardCoordinateSystem &c, QString *e) {
        Layer l;
        MappedDocument m;
        return addPadFlashes(top, fixtures::pad("p1", QRect(1, 1, 5, 5), 1, 1), c, l, m, e);
    }) << "Cannot transform PAD 'p1'.";
    QTest::newRow("VIA") << run([top](const BoardCoordinateSystem &c, QString *e) {
        Layer l;
        MappedDocument m;
        return addViaFlashes(top, fixtures::via("v1", QPointF(5, 5), 3), c, {}, l, m, e);
    }) << "Cannot transform VIA 'v1'.";
    QTest::newRow("copper area") << run([top](const BoardCoordinateSystem &c, QString *e) {
        Layer l;
        MappedDocument m;
        return addCopperAreaRegions(top, plainArea("a1", QRect(1, 1, 50, 50)), c, l, m, e);
    }) << "Cannot transform COPPER_AREA 'a1'.";
    QTest::newRow("GND plane without a valid refill") << run([top](const BoardCoordinateSystem &c, QString *e) {
        Layer l;
        MappedDocument m;
        // The helper marks the fill as valid, so the error text alone must be enough to refuse the
        // plane. The message is about the refill although the coordinates are unusable as well,
        // which shows that the fill is checked before anything is transformed.
        CopperArea plane = filledPlane("G", {{0, 0}, {10, 0}, {10, 10}}, {});
        plane.fill_error = QStringLiteral("stale fill");
        return addCopperAreaRegions(top, plane, c, l, m, e);
    }) << "GND plane requires a valid refill: G stale fill";
    QTest::newRow("antipad") << run([top](const BoardCoordinateSystem &, QString *e) {
        // The outline maps; an antipad far beyond it overflows the transform.
        BoardCoordinateSystem tenfold = plainCoordinates();
        // The outline's 100 pixels become 1000, still a finite number, but 1e308 times 10 exceeds
        // the range of a double and becomes infinite. The row has to bring its own coordinates,
        // since with the ones passed in the outline would already fail and the antipad would not
        // be reached.
        tenfold.synchronizedTransform = QTransform::fromScale(10, 10);
        tenfold.calibrationScale = 1.0;
        Layer l;
        MappedDocument m;
        const CopperArea plane = filledPlane("G", {{0, 0}, {100, 0}, {100, 100}}, {square(QPointF(1e308, 0), 1)});
        return addCopperAreaRegions(top, plane, tenfold, l, m, e);
    }) << "Cannot transform GND antipad.";
    QTest::newRow("copper void") << run([top](const BoardCoordinateSystem &c, QString *e) {
        Layer l;
        ProjectImage layer = top;
        layer.setCopperAreas({fixtures::copperVoid("V", {QPointF(1, 1), QPointF(9, 1), QPointF(9, 9)})});
        return addCopperVoidRegions(layer, c, l, e);
    }) << "Cannot transform copper void.";
    QTest::newRow("footprint pad") << run([top](const BoardCoordinateSystem &c, QString *e) {
        Layer l;
        MappedDocument m;
        const ComponentLibrary::FootprintPad pad = footprintPad("1", QPointF(), QSizeF(1, 1));
        return addFootprintPadFlashes(top, component("c1", "top", QPointF(5, 5), {pad}), pad, "R1", c, l, m, e);
    }) << "Cannot transform footprint PAD '1' in component instance 'c1'.";
}

void TestGerberBuilder::stepFailures() {
    using Step = std::function<bool(const BoardCoordinateSystem &, QString *)>;
    QFETCH(Step, step);
    QFETCH(QString, error);
    QString message;
    // The default coordinate system has no usable scale or board, so the steps that need it fail
    // at their first point. Running each step a second time with a null pointer covers the branch
    // that must not write a message.
    QVERIFY(!step(BoardCoordinateSystem(), &message));
    QCOMPARE(message, error);
    QVERIFY(!step(BoardCoordinateSystem(), nullptr));
}

void TestGerberBuilder::connectionsAreRebuiltEveryTime() {
    // A connection stored before the trace was moved away from the VIA would still name the trace.
    CADProject project = smallBoard();
    ProjectImage &top = layerOf(project, QStringLiteral("top"));
    top.setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(10, 10), QPointF(100, 10)}, 0.25)});
    top.setVias({fixtures::via(QStringLiteral("v1"), QPointF(200, 150), 4.0)});
    // The stored connection joins the trace's END to the VIA's body, but the trace ends at (100,
    // 10) and the VIA lies at (200, 150). If the builder believed it, both primitives would carry
    // net_stale as their NetName.
    ElectricalConnection stale;
    stale.id = QStringLiteral("connection_stale");
    stale.network_id = QStringLiteral("net_stale");
    stale.kind = ConnectionKind::TraceVia;
    stale.first.kind = ObjectKind::Trace;
    stale.first.layerId = QStringLiteral("top");
    stale.first.objectId = QStringLiteral("t1");
    stale.first_terminal = QStringLiteral("END");
    stale.second.kind = ObjectKind::Via;
    stale.second.layerId = QStringLiteral("top");
    stale.second.objectId = QStringLiteral("v1");
    stale.second_terminal = QStringLiteral("BODY");
    project.setElectricalConnections({stale});
    QString error;
    const std::optional<MappedDocument> mapped = build(project, &error);
    QVERIFY2(mapped, qPrintable(error));
    const Layer *layer = gerberLayer(*mapped, QStringLiteral("top"));
    QVERIFY(!primitiveOf(*layer, QStringLiteral("t1"))->attributes.contains(QStringLiteral("NetName")));
    QVERIFY(!primitiveOf(*layer, QStringLiteral("v1"))->attributes.contains(QStringLiteral("NetName")));
    // The rebuild happened on the builder's own copy: the caller's project still holds the one
    // stale connection it was given.
    QCOMPARE(project.electricalConnections().size(), 1);
}

// With current connections the copper is named while the areas with contact rules are still cleared, and their
// regions when they are put in front: the document is the one a rebuild names, and of two objects that belong to
// two networks the first in the finished layer is the one reported.
void TestGerberBuilder::currentConnectionsNameAsTheFinishedDocument_data() {
    QTest::addColumn<QStringList>("twice"); // objects put into two more networks, as type and id
    QTest::addColumn<QString>("error");
    QTest::newRow("the connections a rebuild gives") << QStringList() << QString();
    QTest::newRow("a trace in two networks")
        << QStringList{"TRACE", "t1"} << QStringLiteral("CAD object 't1' belongs to multiple electrical networks.");
    QTest::newRow("an area in front of it too")
        << QStringList{"TRACE", "t1", "COPPER_AREA", "A"}
        << QStringLiteral("CAD object 'A' belongs to multiple electrical networks.");
}

void TestGerberBuilder::currentConnectionsNameAsTheFinishedDocument() {
    QFETCH(QStringList, twice);
    QFETCH(QString, error);
    CADProject project = boardWithPlaneIslandTraceAndVia();
    // Leaves the connections stored in the project current, which the second build below depends
    // on. The reference document is built from the same project with the connections worked out
    // afresh.
    QVERIFY(Electrical::rebuildAll(project).crowding.isEmpty());
    QString rebuiltError;
    const std::optional<MappedDocument> rebuilt = build(project, &rebuiltError);
    QVERIFY2(rebuilt, qPrintable(rebuiltError));

    QList<ElectricalConnection> connections = project.electricalConnections();
    for (qsizetype i = 0; i + 1 < twice.size(); i += 2) {
        // Two connections per listed object, one in each network, are what makes it belong to two
        // networks at once. Their far ends name traces that do not exist, so no second real object
        // gets into the conflict.
        for (const QString network : {QStringLiteral("net_x"), QStringLiteral("net_y")}) {
            // connectionFromTexts reads the texts by position, so their order is fixed: id,
            // network, kind, then kind, layer, object and terminal of the first end and the same
            // four of the second. For the trace t1 in net_x the id is connection_net_xt1 and the
            // kind is TRACE_TRACE; both terminals stay blank.
            const QString texts[11] = {QStringLiteral("connection_") + network + twice.at(i + 1),
                                       network,
                                       twice.at(i) + QStringLiteral("_TRACE"),
                                       twice.at(i),
                                       QStringLiteral("top"),
                                       twice.at(i + 1),
                                       QString(),
                                       QStringLiteral("TRACE"),
                                       QStringLiteral("top"),
                                       QStringLiteral("elsewhere_") + network,
                                       QString()};
            connections.append(connectionFromTexts(texts));
        }
    }
    project.setElectricalConnections(connections);
    const std::optional<CoordinateContext> context = mappingContext(project, 1767346200000);
    QVERIFY(context);
    QString message;
    // Calls the builder directly because the helper build() leaves out the trailing arguments.
    // With them the stored connections are used as they are; otherwise the added networks would be
    // replaced by a rebuild and the error rows would not fail.
    const std::optional<MappedDocument> current = buildGerberDocument(project, *context, &message, false, true);
    QCOMPARE(message, error);
    if (error.isEmpty()) {
        QVERIFY(current);
        // The documents are compared as text, so a difference in any described part shows,
        // including names and the order of the primitives.
        QCOMPARE(describeDocument(current->document), describeDocument(rebuilt->document));
        QCOMPARE(current->notes, rebuilt->notes);
    } else {
        QVERIFY(!current);
    }
}

void TestGerberBuilder::layerIdsAreComparedUntrimmed() {
    CADProject project = smallBoard();
    // " top" and "top" count as two layers and give two different Gerber ids. Trimming is used to
    // recognise a blank id, as the failure table shows, but not to compare ids; if it were, this
    // project would be refused as having a duplicate.
    layerOf(project, QStringLiteral("bottom")).setId(QStringLiteral(" top"));
    QString error;
    const std::optional<MappedDocument> mapped = build(project, &error);
    QVERIFY2(mapped, qPrintable(error));
    QVERIFY(gerberLayer(*mapped, QStringLiteral(" top")));
    QVERIFY(gerberLayer(*mapped, QStringLiteral("top")));
}

void TestGerberBuilder::voidsOnAnyLayerBecomeClearRegions() {
    // The step itself takes a void on any layer (the refill refuses one off copper before the build gets here); the
    // void keeps its points as drawn, moved by its placement offset.
    ProjectImage legend = cadLayer(QStringLiteral("silk"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"));
    // The last point is given twice on purpose. The expected list still has four points, so the
    // step passes them on without tidying them.
    CopperArea copperVoid =
        fixtures::copperVoid(QStringLiteral("V"), {QPointF(10, 10), QPointF(20, 10), QPointF(20, 20), QPointF(20, 20)});
    copperVoid.placement_offset_px = QPointF(5, 0);
    legend.setCopperAreas({copperVoid});
    Layer layer;
    QVERIFY(addCopperVoidRegions(legend, plainCoordinates(), layer));
    QCOMPARE(layer.primitives.size(), 1);
    const Primitive &region = layer.primitives.first();
    // The key is the layer id and the area id run together, "silk" and "V", without the U+001F
    // that the other ids use. Adding the separator would change the ids of existing voids.
    QCOMPARE(region.id, stablePrimitiveId("copper_void", "silkV"));
    QVERIFY(!region.darkPolarity);
    QCOMPARE(region.sourceObjectId, QStringLiteral("V"));
    QCOMPARE(region.attributes, AttributeMap({{"ObjectType", "COPPER_VOID"}}));
    // The offset is added in pixels before the transform: (10 + 5, 10) becomes 1.5 mm and 30 - 1 =
    // 29 mm.
    QCOMPARE(region.points, QList<QPointF>({QPointF(1.5, 29), QPointF(2.5, 29), QPointF(2.5, 28), QPointF(2.5, 28)}));
}

// A project without layers is a valid, empty document and not an error. The message starts with
// old text to show that a successful build clears it, so a caller may read it without looking at
// the result first.
void TestGerberBuilder::emptyProjectValidates() {
    QString error = QStringLiteral("stale");
    const std::optional<MappedDocument> mapped = buildGerberDocument(CADProject(), CoordinateContext(), &error);
    QVERIFY(mapped);
    QCOMPARE(error, QString());
    QVERIFY(mapped->document.layers.isEmpty());
    QCOMPARE(mapped->statistics.mappedLayerCount, 0);
}

QTEST_MAIN(TestGerberBuilder)
#include "tst_gerberbuilder.moc"
