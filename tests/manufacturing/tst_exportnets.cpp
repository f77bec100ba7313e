// Net names of the mapped copper: GND planes, explicit nets, confirmed VIA nets, network ids, conflicts and the notes
// of dropped names; and the names end to end through the builder on a generated board.

#include "builderfixtures.h"
#include "exportnets.h"
#include "gerberbuilder.h"
#include "inversecalibrationwithoffset.h"
#include "objectkindtext.h"

#include <QHashSeed>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace BuilderFixtures;
using namespace Gerber;

namespace {

// The connection ID is made from the two object IDs alone, so the network and the layers do not
// show in it. An empty layer is allowed and is how the tests refer to an inter-layer link.
ElectricalConnection contact(const QString &network, const QString &firstType, const QString &firstLayer,
                             const QString &firstId, const QString &secondType, const QString &secondLayer,
                             const QString &secondId) {
    // connectionFromTexts() reads the texts by position, so their order matters. The two empty
    // entries follow the ID of each side.
    const QString texts[11] = {QStringLiteral("connection_") + firstId + QLatin1Char('_') + secondId,
                               network,
                               firstType + QLatin1Char('_') + secondType,
                               firstType,
                               firstLayer,
                               firstId,
                               QString(),
                               secondType,
                               secondLayer,
                               secondId,
                               QString()};
    return connectionFromTexts(texts);
}

// The shape is the same small triangle each time, since names depend on the attributes and IDs.
// The source layer is fixed to "L", which has to match the layer built in assign().
Primitive primitive(const QString &type, const QString &objectId, const AttributeMap &extra = {}) {
    Primitive p;
    p.id = type.toLower() + QLatin1Char('_') + objectId;
    p.kind = PrimitiveKind::Region;
    p.points = {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1)};
    p.sourceLayerId = QStringLiteral("L");
    p.sourceObjectId = objectId;
    p.attributes = extra;
    // ObjectType is set after the extra attributes are copied, so the type argument wins over an
    // entry of that name in them.
    p.attributes.insert(QStringLiteral("ObjectType"), type);
    return p;
}

// There is one layer. Its SourceLayerId is "L", the ID shared by the project layer in assign() and
// by the primitives, and that ties the document to the project.
Document documentOf(const QList<Primitive> &primitives) {
    Layer layer;
    layer.id = QStringLiteral("gerber_layer_L");
    layer.fileFunction = QStringLiteral("Copper,L2,Inr");
    layer.attributes.insert(QStringLiteral("SourceLayerId"), QStringLiteral("L"));
    layer.primitives = primitives;
    Document document;
    document.layers.append(layer);
    return document;
}

// A filled GND plane over (0, 0) - (100, 100) px.
CopperArea gndPlane(const QString &id, bool explicitRules = false, const QString &net = QString(),
                    bool contactRules = false) {
    CopperArea area = makeRectangleCopperArea(id, QPoint(0, 0), QPoint(100, 100));
    area.ground_plane = true;
    area.fill_valid = true;
    area.fill_path.addRect(QRectF(0, 0, 100, 100));
    // With explicit rules the expected name comes from copper_net: a plane given VCC names its
    // network VCC, even though ground_plane is still set.
    area.explicit_copper_rules = explicitRules;
    area.copper_net = net;
    area.has_copper_contact_rules = contactRules;
    return area;
}

struct Case {
    QList<CopperArea> areas;
    QList<CADVia> vias;
    QList<ElectricalConnection> connections;
    QList<ViaLinking::Link> links;
    QList<Primitive> primitives;
};

// The document is the state after the names were assigned. It is filled on failure too, so look at
// ok before relying on the names.
struct Outcome {
    bool ok = false;
    QString error;
    QStringList notes;
    Document document;
};

// The document is written by hand and not mapped from the project, so a row can hold primitives
// the project does not contain. assignExportNets() changes outcome.document in place and adds to
// the notes.
Outcome assign(const Case &c) {
    CADProject project;
    ProjectImage layer = copperLayer(QStringLiteral("L"), QStringLiteral("INNER"));
    layer.setCopperAreas(c.areas);
    layer.setVias(c.vias);
    project.layers().append(layer);
    project.setElectricalConnections(c.connections);
    project.setViaLinks(c.links);
    Outcome outcome;
    outcome.document = documentOf(c.primitives);
    outcome.ok = assignExportNets(project, outcome.document, outcome.notes, &outcome.error);
    return outcome;
}

// "-" stands for a primitive without a name and "missing" for an ID that is not there, so a
// mistyped ID cannot pass as unnamed copper. The first match wins, so IDs should be unique within
// a row.
QString netOf(const Outcome &outcome, const QString &objectId) {
    for (const Primitive &p : outcome.document.layers.first().primitives) {
        if (p.sourceObjectId == objectId)
            return p.attributes.value(QStringLiteral("NetName"), QStringLiteral("-"));
    }
    return QStringLiteral("missing");
}

// The stack holds nothing but the confirmed net; its layers are left out because these rows test
// naming and not geometry.
ViaLinking::Link confirmedLink(const QString &id, const QString &net) {
    ViaLinking::Link link;
    link.id = id;
    ThroughViaStack stack;
    stack.confirmed_net = net;
    link.through_stack = stack;
    return link;
}

} // namespace

// Qt Test stores column values as QVariant, which needs the type declared. The macro specializes a
// Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Case)

class TestExportNets : public QObject {
    Q_OBJECT

private slots:
    void compositeKey();
    void conflictsAreVisitedInSortedOrder();
    void names_data();
    void names();
    void failures_data();
    void failures();
    void ruleNetworkConflictDropsTheName();
    void touchingLinksEqualThePlainLoop();
    void namesEndToEnd();
    void mappingTwiceGivesTheSameDocument();
};

void TestExportNets::compositeKey() {
    // An empty layer still leaves its separator, so the key keeps three fields and the link ID
    // cannot slide into the place of the layer.
    QCOMPARE(makeCompositeKey(QStringLiteral("VIA"), QString(), QStringLiteral("link_1")),
             QStringLiteral("VIA\x1f\x1flink_1"));
    QCOMPARE(makeCompositeKey(QStringLiteral("TRACE"), QStringLiteral("top"), QStringLiteral("t1")),
             QStringLiteral("TRACE\x1ftop\x1ft1"));
}

void TestExportNets::conflictsAreVisitedInSortedOrder() {
    // Sets built under many hash seeds and in several insertion orders give the same notes and the same failure.
    const QStringList orders[] = {{"n3", "n1", "n2"}, {"n1", "n2", "n3"}, {"n2", "n3", "n1"}};
    for (int round = 0; round < 30; ++round) {
        // A new seed changes the iteration order of the sets built after it. An implementation
        // that walked the set directly would sooner or later give the notes in another order.
        QHashSeed::resetRandomGlobalSeed();
        const QStringList &order = orders[round % 3];
        QSet<QString> networks;
        for (const QString &n : order)
            networks.insert(n);
        QStringList notes;
        QString error;
        ExportNetRun run;
        run.notes = &notes;
        run.error = &error;
        // All three networks already have a name, so D clashes with each of them and gives one
        // note per network.
        run.manualNames = {{"n1", "A"}, {"n2", "B"}, {"n3", "C"}};
        run.ruleNetworks = networks;
        QVERIFY(checkManualNetConflicts(run, networks, QStringLiteral("D")));
        QCOMPARE(notes, QStringList({"Ручное соединение разных цепей / Manual net conflict: A / D. NetName omitted "
                                     "for this connected copper.",
                                     "Ручное соединение разных цепей / Manual net conflict: B / D. NetName omitted "
                                     "for this connected copper.",
                                     "Ручное соединение разных цепей / Manual net conflict: C / D. NetName omitted "
                                     "for this connected copper."}));
        // A network in conflict loses its name and is remembered as omitted, which keeps a later
        // name from being given to it.
        QCOMPARE(run.omittedNetworks, networks);
        QVERIFY(run.manualNames.isEmpty());
        // Omitted networks are passed over from then on.
        QVERIFY(checkManualNetConflicts(run, networks, QStringLiteral("E")));
        QCOMPARE(notes.size(), 3);

        // Without a notes list the same conflict is an error. n1 has no name yet and takes D; n2
        // then fails with B / D, before n3 is reached. Finding D on n1 shows that n1 was visited
        // first.
        ExportNetRun strict;
        strict.error = &error;
        strict.manualNames = {{"n2", "B"}, {"n3", "C"}};
        QVERIFY(!checkManualNetConflicts(strict, networks, QStringLiteral("D")));
        QCOMPARE(error, QStringLiteral("Conflicting confirmed electrical nets: B / D"));
        QCOMPARE(strict.manualNames.value("n1"), QStringLiteral("D"));
    }
    // An empty net name does nothing: the network gets no entry, and neither notes nor an error
    // text is needed.
    ExportNetRun run;
    QVERIFY(checkManualNetConflicts(run, {"n1"}, QString()));
    QVERIFY(run.manualNames.isEmpty());
}

void TestExportNets::names_data() {
    QTest::addColumn<Case>("input");
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QStringList>("nets"); // "-" for none
    {
        Case c;
        c.areas = {gndPlane("G")};
        c.connections = {contact("net_a", "TRACE", "L", "t1", "COPPER_AREA", "L", "G"),
                         contact("net_b", "TRACE", "L", "t2", "TRACE", "L", "t3")};
        c.primitives = {primitive("COPPER_AREA", "G", {{"NetName", "GND"}}), primitive("TRACE", "t1"),
                        primitive("TRACE", "t2"), primitive("TRACE", "t4")};
        // t1 shares net_a with the plane and takes GND from it. net_b has no named copper, so t2
        // gets the network ID itself, and t4 appears in no connection and stays unnamed.
        QTest::newRow("GND plane, unnamed network, unconnected")
            << c << QStringList{"G", "t1", "t2", "t4"} << QStringList{"GND", "GND", "net_b", "-"};
    }
    {
        Case c;
        c.areas = {gndPlane("G")};
        // Inside the plane, neither connected: only the linked one is GND.
        c.vias = {fixtures::via("v1", QPointF(50, 50), 4, "link_1"), fixtures::via("v2", QPointF(20, 20), 4)};
        c.primitives = {primitive("VIA", "v1", {{"InterLayerLinkId", "link_1"}}),
                        primitive("VIA", "v2", {{"InterLayerLinkId", ""}})};
        QTest::newRow("linked VIA in the plane") << c << QStringList{"v1", "v2"} << QStringList{"GND", "-"};
    }
    {
        Case c;
        c.areas = {gndPlane("G")};
        // v1 is 46 px clear of the edge at x = 100. The centre of v2 is 3 px outside, but its
        // radius of 4 reaches back to 99, so it touches the copper and becomes GND.
        c.vias = {fixtures::via("v1", QPointF(150, 50), 4, "link_1"),
                  fixtures::via("v2", QPointF(103, 50), 4, "link_2")};
        c.primitives = {primitive("VIA", "v1", {{"InterLayerLinkId", "link_1"}}),
                        primitive("VIA", "v2", {{"InterLayerLinkId", "link_2"}})};
        QTest::newRow("outside and touching the edge") << c << QStringList{"v1", "v2"} << QStringList{"-", "GND"};
    }
    {
        Case c;
        CopperArea plane = gndPlane("G");
        // The filled path is still there, but the flag decides. The VIA inside it gets no name,
        // and net_a falls back to its own ID.
        plane.fill_valid = false;
        c.areas = {plane};
        c.vias = {fixtures::via("v1", QPointF(50, 50), 4, "link_1")};
        c.connections = {contact("net_a", "TRACE", "L", "t1", "COPPER_AREA", "L", "G")};
        c.primitives = {primitive("VIA", "v1", {{"InterLayerLinkId", "link_1"}}), primitive("TRACE", "t1")};
        QTest::newRow("a plane without a valid fill names nothing")
            << c << QStringList{"v1", "t1"} << QStringList{"-", "net_a"};
    }
    {
        Case c;
        // The name of an explicit plane spreads through its network like GND does, so t1 becomes
        // VCC.
        c.areas = {gndPlane("G", true, "VCC")};
        c.connections = {contact("net_a", "TRACE", "L", "t1", "COPPER_AREA", "L", "G")};
        c.primitives = {primitive("COPPER_AREA", "G", {{"NetName", "VCC"}}), primitive("TRACE", "t1")};
        QTest::newRow("explicit VCC plane") << c << QStringList{"G", "t1"} << QStringList{"VCC", "VCC"};
    }
    {
        Case c;
        // There are no connections in this row, so the VIA can only get GND by lying in the plane:
        // an explicit plane of that net works as a plain ground plane does.
        c.areas = {gndPlane("G", true, "GND")};
        c.vias = {fixtures::via("v1", QPointF(50, 50), 4, "link_1")};
        c.primitives = {primitive("VIA", "v1", {{"InterLayerLinkId", "link_1"}})};
        QTest::newRow("explicit plane named GND") << c << QStringList{"v1"} << QStringList{"GND"};
    }
    {
        Case c;
        c.links = {confirmedLink("link_1", "SDA")};
        // The contact names the link and not a VIA: its layer is empty and its ID is link_1. The
        // confirmed net reaches v1 through the link and t1 through net_a, while link_9 is unknown
        // and leaves v9 unnamed.
        c.connections = {contact("net_a", "TRACE", "L", "t1", "VIA", "", "link_1")};
        c.primitives = {primitive("VIA", "v1", {{"InterLayerLinkId", "link_1"}}), primitive("TRACE", "t1"),
                        primitive("VIA", "v9", {{"InterLayerLinkId", "link_9"}})};
        QTest::newRow("confirmed VIA net") << c << QStringList{"v1", "t1", "v9"} << QStringList{"SDA", "SDA", "-"};
    }
    {
        Case c;
        // The link has no network of its own here: the VIA's own record names it.
        c.connections = {contact("net_own", "TRACE", "L", "t1", "VIA", "L", "v1")};
        c.primitives = {primitive("VIA", "v1", {{"InterLayerLinkId", "link_1"}})};
        QTest::newRow("VIA by its own key") << c << QStringList{"v1"} << QStringList{"net_own"};
    }
    {
        Case c;
        // The record says COMPONENT_PAD and the primitive says FOOTPRINT_PAD. The two types must
        // lead to the same key, or the pad would lose its net.
        c.connections = {contact("net_p", "TRACE", "L", "t1", "COMPONENT_PAD", "L", "component_pad_1")};
        c.primitives = {primitive("FOOTPRINT_PAD", "component_pad_1")};
        QTest::newRow("footprint pad as component pad") << c << QStringList{"component_pad_1"} << QStringList{"net_p"};
    }
    {
        Case c;
        c.areas = {gndPlane("G")};
        c.connections = {contact("net_a", "TRACE", "L", "t1", "COPPER_AREA", "L", "G")};
        // The antipad has the ID of a plane that is in a GND network and starts out with the name
        // GND, so a lookup by ID would keep it. The names already present must be removed as well.
        c.primitives = {primitive("GND_ANTIPAD", "G", {{"NetName", "GND"}}),
                        primitive("COPPER_CLEARANCE", "", {{"NetName", "X"}}), primitive("COPPER_VOID", "V")};
        QTest::newRow("antipads and clearances never carry a name")
            << c << QStringList{"G", "", "V"} << QStringList{"-", "-", "-"};
    }
    {
        Case c;
        // Objects are the same when their composite keys are, also where a text holds the key separator.
        const QString separator(QChar(0x001F));
        // The layer "L", separator, "x" with object t1 gives the same key as layer L with object
        // "x", separator, "t1". That primitive gets net_a, while plain t1 on L has a different key
        // and stays unnamed.
        c.connections = {contact("net_a", "TRACE", "L" + separator + "x", "t1", "TRACE", "M", "t9"),
                         contact("net_b", "TRACE", "L", "t2", "TRACE", "L", "t3")};
        c.primitives = {primitive("TRACE", "x" + separator + "t1"), primitive("TRACE", "t2"), primitive("TRACE", "t1")};
        QTest::newRow("key separator inside a text")
            << c << QStringList{"x" + separator + "t1", "t2", "t1"} << QStringList{"net_a", "net_b", "-"};
    }
}

void TestExportNets::names() {
    QFETCH(Case, input);
    QFETCH(QStringList, objects);
    QFETCH(QStringList, nets);
    const Outcome outcome = assign(input);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QStringList actual;
    for (const QString &object : objects)
        actual.append(netOf(outcome, object));
    QCOMPARE(actual, nets);
    QVERIFY(outcome.notes.isEmpty());
}

void TestExportNets::failures_data() {
    QTest::addColumn<Case>("input");
    QTest::addColumn<QString>("error");
    {
        Case c;
        // t1 joins both planes in net_a, so the network would be GND and VCC at once. Neither
        // plane has contact rules, and the conflict is therefore an error.
        c.areas = {gndPlane("G"), gndPlane("P", true, "VCC")};
        c.connections = {contact("net_a", "COPPER_AREA", "L", "G", "TRACE", "L", "t1"),
                         contact("net_a", "TRACE", "L", "t1", "COPPER_AREA", "L", "P")};
        QTest::newRow("explicit VCC on a GND network") << c << "Conflicting confirmed electrical nets: GND / VCC";
    }
    {
        Case c;
        // Both links meet in net_a through t1, and the message gives the names in the order of the
        // links.
        c.links = {confirmedLink("link_1", "SDA"), confirmedLink("link_2", "SCL")};
        c.connections = {contact("net_a", "VIA", "", "link_1", "TRACE", "L", "t1"),
                         contact("net_a", "TRACE", "L", "t1", "VIA", "", "link_2")};
        QTest::newRow("two confirmed nets on one network") << c << "Conflicting confirmed electrical nets: SDA / SCL";
    }
    {
        Case c;
        // The two records put p1 on net_a and net_b without any named copper, so neither ID could
        // be preferred.
        c.connections = {contact("net_a", "TRACE", "L", "t1", "PAD", "L", "p1"),
                         contact("net_b", "TRACE", "L", "t2", "PAD", "L", "p1")};
        c.primitives = {primitive("PAD", "p1")};
        QTest::newRow("pad in two networks") << c << "CAD object 'p1' belongs to multiple electrical networks.";
    }
    {
        Case c;
        // Its link confirms SDA, while its own network reaches a GND plane.
        c.areas = {gndPlane("G")};
        c.links = {confirmedLink("link_1", "SDA")};
        c.connections = {contact("net_a", "VIA", "L", "v1", "COPPER_AREA", "L", "G")};
        c.primitives = {primitive("VIA", "v1", {{"InterLayerLinkId", "link_1"}})};
        QTest::newRow("named copper against its network") << c << "Conflicting named copper in export: v1";
    }
}

void TestExportNets::failures() {
    QFETCH(Case, input);
    QFETCH(QString, error);
    const Outcome outcome = assign(input);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.error, error);
}

void TestExportNets::ruleNetworkConflictDropsTheName() {
    // The same conflict on copper with contact rules is no error: the whole network loses its name.
    Case c;
    // The last argument gives contact rules to P alone; one such plane in the network is enough to
    // turn the error into a note.
    c.areas = {gndPlane("G"), gndPlane("P", true, "VCC", true)};
    c.connections = {contact("net_a", "COPPER_AREA", "L", "G", "TRACE", "L", "t1"),
                     contact("net_a", "TRACE", "L", "t1", "COPPER_AREA", "L", "P"),
                     contact("net_b", "TRACE", "L", "t2", "TRACE", "L", "t3")};
    c.primitives = {primitive("COPPER_AREA", "G", {{"NetName", "GND"}}),
                    primitive("COPPER_AREA", "P", {{"NetName", "VCC"}}), primitive("TRACE", "t1"),
                    primitive("TRACE", "t2")};
    const Outcome outcome = assign(c);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.notes, QStringList({"Ручное соединение разных цепей / Manual net conflict: GND / VCC. NetName "
                                         "omitted for this connected copper."}));
    // G and P came in with names of their own and lose them too, because a name left on part of
    // the joined copper would contradict the rest. net_b has no part in the conflict and keeps its
    // ID.
    QCOMPARE(netOf(outcome, "G"), QStringLiteral("-"));
    QCOMPARE(netOf(outcome, "P"), QStringLiteral("-"));
    QCOMPARE(netOf(outcome, "t1"), QStringLiteral("-"));
    QCOMPARE(netOf(outcome, "t2"), QStringLiteral("net_b"));
}

void TestExportNets::touchingLinksEqualThePlainLoop() {
    // A plane with many round cut-outs and VIAs everywhere: inside the copper, inside cut-outs, across their edges
    // and the outline's, just clear of a cut-out's edge (within reach of the circle's control points, not of its
    // curves), on a layer with a directional calibration (the circles are ellipses in pixels).
    QRandomGenerator random(7);
    ProjectImage layer = copperLayer(QStringLiteral("L"), QStringLiteral("INNER"));
    QVERIFY(layer.setDirectionalCalibration(0.1, QTransform(1.05, 0.02, -0.03, 0.97, 0, 0)));
    CopperArea plane = gndPlane(QStringLiteral("G"));
    QPainterPath copper;
    // With the odd-even rule a circle inside the outline becomes a cut-out. Where two cut-outs
    // overlap, the copper is filled again, which adds small islands to the test.
    copper.setFillRule(Qt::OddEvenFill);
    copper.addRect(QRectF(0, 0, 1000, 1000));
    QList<std::pair<QPointF, double>> holes;
    for (int i = 0; i < 400; ++i) {
        const QPointF center(random.bounded(1000.0), random.bounded(1000.0));
        const double radius = 3 + random.bounded(6.0);
        holes.append({center, radius});
        QPolygonF hole;
        for (int k = 0; k < 32; ++k)
            hole.append(center + radius * QPointF(std::cos(k * M_PI / 16), std::sin(k * M_PI / 16)));
        copper.addPolygon(hole);
        // addPolygon() leaves its subpath open, so each cut-out is closed explicitly before the
        // next one starts.
        copper.closeSubpath();
    }
    plane.fill_path = copper;
    QList<CADVia> vias;
    for (int i = 0; i < 3000; ++i) {
        // Centres run from -20 to 1020, so some VIAs lie outside the plane or across its outline.
        const QPointF center(random.bounded(1040.0) - 20, random.bounded(1040.0) - 20);
        // Every tenth VIA has no link. Such VIAs must not appear in the result, even where they
        // lie on copper.
        vias.append(fixtures::via(QStringLiteral("v%1").arg(i), center, 0.5 + random.bounded(5.0),
                                  i % 10 == 0 ? QString() : QStringLiteral("link_%1").arg(i)));
    }
    for (int i = 0; i < 400; ++i) {
        const auto &[center, radius] = holes.at(i);
        const double via = 1.0 + random.bounded(4.0);
        const double angle = random.bounded(2.0 * M_PI);
        // The gap is 0.995 to 1.145 VIA radii from the rim of the cut-out. Below about 1 the
        // circle crosses the rim, above it the circle stays just clear, which is where a fast test
        // with a bounding shape may differ from the exact one.
        const double gap = via * (0.995 + random.bounded(0.15));
        vias.append(fixtures::via(QStringLiteral("e%1").arg(i),
                                  center + (radius + gap) * QPointF(std::cos(angle), std::sin(angle)), via,
                                  QStringLiteral("edge_%1").arg(i)));
    }
    layer.setVias(vias);

    QStringList plain;
    for (const CADVia &via : std::as_const(vias)) {
        if (via.inter_layer_link_id.isEmpty())
            continue;
        // The circle is drawn around the origin, and the mapping moves it to the centre of the VIA
        // while applying the calibration. Every linked VIA needs precise_image_center to be set
        // here.
        QPainterPath circle;
        circle.addEllipse(QPointF(), via.radius_px, via.radius_px);
        if (copper.intersects(inverseCalibrationWithOffset(layer, *via.precise_image_center).map(circle)))
            plain.append(via.inter_layer_link_id);
    }
    // The lists are compared with their order, so the fast search must also return the links in
    // the order of the VIAs.
    const QStringList fast = linksTouchingPlane(layer, plane);
    QCOMPARE(fast, plain);
    // 2700 random and 400 edge VIAs have links, 3100 in all. The bounds make sure that many touch
    // the plane and that more than a hundred do not, so the comparison covers both answers.
    QVERIFY(plain.size() > 1000 && plain.size() < 3000);
}

namespace {

// Three copper layers: TOP with a GND plane by explicit rules (contact rules) and traces, INNER with a legacy GND
// plane, BOTTOM with traces; two through VIAs: "gnd" makes contact with the inner plane, "sig" only passes it.
CADProject netBoard() {
    CADProject project;
    ProjectImage top = copperLayer(QStringLiteral("top"), QStringLiteral("TOP"));
    ProjectImage inner = copperLayer(QStringLiteral("inner"), QStringLiteral("INNER"));
    ProjectImage bottom = copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"));
    inner.setGerberLayerIndex(1);
    CopperArea legacy = makeRectangleCopperArea(QStringLiteral("legacy"), QPoint(10, 10), QPoint(390, 290));
    legacy.ground_plane = true;
    // The rectangle covers both VIA positions, (100, 100) and (200, 100), so the inner layer has
    // to tell contact from passage and cannot go by position.
    inner.setCopperAreas({legacy});
    // The trace lying on the pour is joined to it by the pour's contact rule.
    CopperArea pour = fixtures::plane(QStringLiteral("pour"), QRect(250, 150, 120, 120), QStringLiteral("GND"));
    pour.has_copper_contact_rules = true;
    pour.overrides.insert(makeContactOverrideKey(QStringLiteral("trace"), QStringLiteral("on_pour")),
                          ContactMode::Connect);
    top.setCopperAreas({pour});
    QList<ProjectImage> copper{top, inner, bottom};
    using fixtures::recipe;
    const ViaLinking::Link gnd = fixtures::throughVia(copper, QStringLiteral("gnd"), QPointF(100, 100), 0.3,
                                                      {recipe("top", ThroughViaStackLayer::Contact),
                                                       recipe("inner", ThroughViaStackLayer::Contact),
                                                       recipe("bottom", ThroughViaStackLayer::Contact)});
    // The passage on the inner layer keeps this VIA off the ground plane, so its net should stay a
    // plain network ID while its copper still joins top and bottom.
    const ViaLinking::Link sig = fixtures::throughVia(copper, QStringLiteral("sig"), QPointF(200, 100), 0.3,
                                                      {recipe("top", ThroughViaStackLayer::Contact),
                                                       recipe("inner", ThroughViaStackLayer::Passage),
                                                       recipe("bottom", ThroughViaStackLayer::Contact)});
    // to_gnd ends at the centre of one VIA and to_sig starts at the centre of the other; those
    // shared points are what joins the traces to the stacks.
    copper[0].setTraces({fixtures::trace(QStringLiteral("to_gnd"), {QPointF(40, 100), QPointF(100, 100)}, 0.3),
                         fixtures::trace(QStringLiteral("to_sig"), {QPointF(200, 100), QPointF(200, 40)}, 0.3),
                         fixtures::trace(QStringLiteral("on_pour"), {QPointF(300, 200), QPointF(340, 200)}, 0.3)});
    copper[2].setTraces({fixtures::trace(QStringLiteral("under_sig"), {QPointF(200, 100), QPointF(260, 100)}, 0.3)});
    project.layers() = {outlineLayer(400, 300)};
    // The copper list is copied into the project here, so its traces and VIAs have to be complete
    // by now. The outline comes first, which makes TOP index 1.
    project.layers() += copper;
    project.setViaLinks({gnd, sig});
    return project;
}

} // namespace

void TestExportNets::namesEndToEnd() {
    const CADProject project = netBoard();
    QString error;
    const std::optional<MappedDocument> mapped = buildGerberDocument(project, *mappingContext(project), &error);
    QVERIFY2(mapped, qPrintable(error));
    QHash<QString, QString> nets; // layer / object -> name
    QStringList unnamed;
    for (const Layer &layer : mapped->document.layers) {
        for (const Primitive &p : layer.primitives) {
            const QString type = p.attributes.value(QStringLiteral("ObjectType"));
            const QString name = p.attributes.value(QStringLiteral("NetName"), QStringLiteral("-"));
            // Antipads and clearances are collected apart, since they must stay unnamed whatever
            // net their source object has.
            if (type == QLatin1String("GND_ANTIPAD") || type == QLatin1String("COPPER_CLEARANCE"))
                unnamed.append(name);
            else
                nets.insert(p.sourceLayerId + QLatin1Char('/') + p.sourceObjectId, name);
        }
    }
    // Without this check the next comparison would also pass with no antipad or clearance at all,
    // as two empty lists are equal.
    QVERIFY(!unnamed.isEmpty());
    QCOMPARE(unnamed, QStringList(unnamed.size(), QStringLiteral("-")));
    QCOMPARE(nets.value("inner/legacy"), QStringLiteral("GND"));
    QCOMPARE(nets.value("top/pour"), QStringLiteral("GND"));
    QCOMPARE(nets.value("top/on_pour"), QStringLiteral("GND"));
    for (const QString layer : {"top", "inner", "bottom"})
        QCOMPARE(nets.value(layer + QStringLiteral("/gnd_") + layer), QStringLiteral("GND"));
    QCOMPARE(nets.value("top/to_gnd"), QStringLiteral("GND"));
    // The test does not fix the network ID, only its prefix. The checks below then expect the same
    // text on both sides of the board, which shows that the net runs from to_sig through the VIA
    // to under_sig.
    const QString signal = nets.value("top/to_sig");
    QVERIFY2(signal.startsWith(QLatin1String("net_")), qPrintable(signal));
    QCOMPARE(nets.value("top/sig_top"), signal);
    QCOMPARE(nets.value("bottom/sig_bottom"), signal);
    QCOMPARE(nets.value("bottom/under_sig"), signal);
    // On the layer it merely passes, the VIA leaves no copper primitive that could carry a net.
    QVERIFY(!nets.contains("inner/sig_inner"));
}

void TestExportNets::mappingTwiceGivesTheSameDocument() {
    // Hash order differs between the two runs; nothing that reaches the document or the notes may follow it.
    CADProject project = netBoard();
    // Index 0 is the outline and index 1 is TOP. The reference points into the project, so setting
    // the traces changes the board that is built below.
    ProjectImage &top = project.layers()[1];
    // The unfinished trace with a single point is there to produce a note, so that the comparison
    // of notes below has something to compare.
    CADTrace unfinished = fixtures::trace(QStringLiteral("u"), {QPointF(5, 5)}, 0.2);
    unfinished.unfinished = true;
    QList<CADTrace> traces = top.traces();
    traces.append(unfinished);
    top.setTraces(traces);
    const CoordinateContext context = *mappingContext(project);
    QHashSeed::setDeterministicGlobalSeed();
    QString error;
    const std::optional<MappedDocument> first = buildGerberDocument(project, context, &error);
    QVERIFY2(first, qPrintable(error));
    // The seed has to change between the two builds: hash containers created in the second one may
    // then iterate in a different order, and any output that follows that order shows up as a
    // difference.
    QHashSeed::resetRandomGlobalSeed();
    const std::optional<MappedDocument> second = buildGerberDocument(project, context, &error);
    QVERIFY2(second, qPrintable(error));
    QCOMPARE(describeDocument(second->document), describeDocument(first->document));
    QCOMPARE(second->notes, first->notes);
    QVERIFY(!first->notes.isEmpty());
}

QTEST_MAIN(TestExportNets)
#include "tst_exportnets.moc"
