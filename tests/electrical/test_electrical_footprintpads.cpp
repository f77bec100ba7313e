/*
 * Tests where the pads of placed footprints lie on a layer and which contacts with traces and VIAs
 * are recorded for them. The helpers build pads and component instances, the fixtures supply
 * layers, traces, VIAs and the project, and the detectors write connection records into that
 * project, which are read back as sorted text and compared. The geometry tests call the pixel
 * functions directly, without a project. Pads and instance positions are in millimetres, while
 * traces, VIAs and expected points are in pixels, so the numbers rest on the scale of 100 pixels
 * per millimetre.
 */
#include "componentpaddetectors.h"
#include "connectionmodel.h"
#include "electricalfixtures.h"
#include "footprintpadpixels.h"
#include "objectidentity.h"

#include <QtTest>

#include <cmath>

using namespace Electrical;
using ComponentLibrary::ComponentInstance;
using ComponentLibrary::FootprintPad;
using ComponentLibrary::PadShape;

namespace {

// 0.01 mm per pixel: a millimetre is 100 pixels.
constexpr double kScale = 0.01;

// Fields not passed in keep their defaults. The rounded rectangle tests count on that: their
// numbers need a corner radius ratio of 0.25, which is not set here.
FootprintPad padOf(const QString &id, const QString &pin, PadShape shape, QPointF centre, QSizeF size,
                   double rotation = 0.0) {
    FootprintPad pad;
    pad.id = id;
    pad.pin_number = pin;
    pad.shape = shape;
    pad.center_mm = centre;
    pad.size_mm = size;
    pad.rotation_degrees = rotation;
    return pad;
}

// Side, mirroring and rotation stay at their defaults; a test that needs others sets them on the
// returned instance. The layer id has to match a layer of the project, or the pads have no layer
// to lie on.
ComponentInstance placed(const QString &id, const QString &layerId, QPointF positionMm,
                         const QList<FootprintPad> &pads) {
    ComponentInstance instance;
    instance.id = id;
    instance.layer_id = layerId;
    instance.position_mm = positionMm;
    instance.definition_snapshot.footprint.pads = pads;
    return instance;
}

// Writes each record of one kind as layer/object:terminal -> layer/object:terminal. Sorting makes
// the expected lists independent of the order in which a detector adds its records. A VIA common
// to several layers has an empty layer id, so its line starts with a slash.
QStringList records(const CADProject &project, ConnectionKind kind) {
    QStringList lines;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.kind == kind)
            lines.append(c.first.layerId + QLatin1Char('/') + c.first.objectId + QLatin1Char(':') + c.first_terminal +
                         QStringLiteral(" -> ") + c.second.layerId + QLatin1Char('/') + c.second.objectId +
                         QLatin1Char(':') + c.second_terminal);
    }
    lines.sort();
    return lines;
}

// Expected ids come from the model's own function, so the rows check which pad was hit and not how
// its id is spelled.
QString padIdOf(const QString &instance, const QString &pad) {
    return makeComponentPadId(instance, pad);
}

} // namespace

// Qt Test runs a slot once for each row of the slot of the same name ending in _data; the two
// tests without such a table run once.
class FootprintPadsTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void outlines();
    void traceContacts_data();
    void traceContacts();
    void viaContacts_data();
    void viaContacts();
    void uncalibratedLayerAndCommonVias();
};

void FootprintPadsTest::placement_data() {
    // The side travels as an int and is cast back to the enum in the test; QFETCH must name the
    // same type as the column.
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("expected");
    // The pad at (1, 0.5) mm rotated by 90 degrees: its local point (0.2, 0) lies at (1, 0.7) of the footprint.
    QTest::newRow("top") << int(ComponentLibrary::BoardSide::TOP) << false << 0.0 << QPointF(300, 270);
    // Mirroring on the top side negates x before the position is added: (-1, 0.7) + (2, 2) = (1,
    // 2.7) mm, pixel (100, 270).
    QTest::newRow("top, mirrored") << int(ComponentLibrary::BoardSide::TOP) << true << 0.0 << QPointF(100, 270);
    // The bottom side turns y over instead: (1, -0.7) + (2, 2) = (3, 1.3) mm, pixel (300, 130).
    QTest::newRow("bottom") << int(ComponentLibrary::BoardSide::BOTTOM) << false << 0.0 << QPointF(300, 130);
    // Bottom and mirrored together give the same point as the plain top row, not the one with both
    // x and y negated, which would be (100, 130).
    QTest::newRow("bottom, mirrored") << int(ComponentLibrary::BoardSide::BOTTOM) << true << 0.0 << QPointF(300, 270);
    // (1, 0.7) turned by 90 degrees is (-0.7, 1), which puts the point at (1.3, 3) mm.
    QTest::newRow("top, turned 90 degrees")
        << int(ComponentLibrary::BoardSide::TOP) << false << 90.0 << QPointF(130, 300);
}

void FootprintPadsTest::placement() {
    QFETCH(int, side);
    QFETCH(bool, mirrored);
    QFETCH(double, rotation);
    QFETCH(QPointF, expected);
    const ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"), kScale);
    ComponentInstance instance = placed(QStringLiteral("U1"), QStringLiteral("L1"), QPointF(2, 2), {});
    instance.board_side = ComponentLibrary::BoardSide(side);
    instance.mirrored = mirrored;
    instance.rotation_degrees = rotation;
    const FootprintPad pad = padOf("1", "1", PadShape::RECTANGLE, QPointF(1, 0.5), QSizeF(0.4, 0.2), 90.0);
    const QPointF p = footprintPadPointToLayerPx(layer, instance, pad, QPointF(0.2, 0));
    // The rotations go through floating point, so the point is compared within a margin; the
    // message shows where it landed.
    QVERIFY2(std::abs(p.x() - expected.x()) < 1e-9 && std::abs(p.y() - expected.y()) < 1e-9,
             qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
}

void FootprintPadsTest::outlines() {
    const ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"), kScale);
    const ProjectImage uncalibrated = fixtures::cadLayer(QStringLiteral("L0"));
    const ComponentInstance instance = placed(QStringLiteral("U1"), QStringLiteral("L1"), QPointF(0, 0), {});
    const FootprintPad round = padOf("1", "1", PadShape::ROUND, QPointF(1, 1), QSizeF(1, 0.5));
    // A ROUND pad is the ellipse of its size: a point just inside it between two vertices of an inscribed 48-gon
    // is copper; the corner of its box is not.
    const QPainterPath ellipse = footprintPadOutlinePx(layer, instance, round);
    // Measured in half axes of 50 and 25 pixels from the centre (100, 100), this point is at
    // 0.9991. The edge of a 48-gon is at 0.9979 there, so an outline made of 48 chords would fail.
    QVERIFY(ellipse.contains(QPointF(149.85, 101.635)));
    // 0.9 and 0.8 of the half axes: 0.81 + 0.64 = 1.45, outside the ellipse but inside its box.
    QVERIFY(!ellipse.contains(QPointF(145, 120)));
    QCOMPARE(footprintPadBoundsPx(layer, instance, round), QRectF(50, 75, 100, 50));

    // An OVAL pad is a stadium: half circles of the shorter side on the ends of straight sides. (0.6, 0.45) mm
    // from the centre of a 2 x 1 mm pad lies in it, though outside the inscribed ellipse; the box's corner does not.
    const FootprintPad oval = padOf("2", "2", PadShape::OVAL, QPointF(0, 0), QSizeF(2, 1));
    const QPainterPath stadium = footprintPadOutlinePx(layer, instance, oval);
    // The right half circle has its centre at (50, 0) and a radius of 50 pixels; this point is
    // 46.1 pixels from that centre, and (95, 45) below is 63.6.
    QVERIFY(stadium.contains(QPointF(60, 45)));
    QVERIFY(stadium.contains(QPointF(-95, 0)));
    QVERIFY(!stadium.contains(QPointF(95, 45)));
    // The same shape with its long side along y, so the half circles must move to the top and
    // bottom ends.
    const FootprintPad tall = padOf("3", "3", PadShape::OVAL, QPointF(0, 0), QSizeF(1, 2));
    QVERIFY(footprintPadOutlinePx(layer, instance, tall).contains(QPointF(45, 60)));
    QVERIFY(!footprintPadOutlinePx(layer, instance, tall).contains(QPointF(45, 95)));

    // A rounded rectangle has its rounded corners (the radius ratio 0.25 of 1 mm: 25 pixels), as the fill clears
    // it and the Gerber flashes it; its sharp corner is no copper.
    const FootprintPad rounded = padOf("4", "4", PadShape::ROUNDED_RECTANGLE, QPointF(0, 0), QSizeF(1, 1));
    // The corner arc has its centre at (25, 25) and a radius of 25 pixels: (49, 49) is 33.9 pixels
    // away, (42, 42) only 24.0.
    QVERIFY(!footprintPadOutlinePx(layer, instance, rounded).contains(QPointF(49, 49)));
    QVERIFY(footprintPadOutlinePx(layer, instance, rounded).contains(QPointF(42, 42)));

    // Nothing is placed without a size or a calibration.
    const FootprintPad flat = padOf("5", "5", PadShape::RECTANGLE, QPointF(0, 0), QSizeF(0, 1));
    QVERIFY(footprintPadOutlinePx(layer, instance, flat).isEmpty());
    QVERIFY(footprintPadBoundsPx(layer, instance, flat).isEmpty());
    QVERIFY(footprintPadOutlinePx(uncalibrated, instance, round).isEmpty());

    CADTrace trace = fixtures::trace(QStringLiteral("t"), {{0, 0}, {10, 0}, {10, 10}});
    // The last argument is the reach in pixels. The segment at x = 10 reaches 11, where the box
    // starts, and touching counts; a box starting at 12 stays out of reach.
    QVERIFY(traceSegmentBoxesTouch(trace, QRectF(11, 5, 4, 4), 1.0));
    QVERIFY(!traceSegmentBoxesTouch(trace, QRectF(12, 5, 4, 4), 1.0));
    // A trace of one point has no segment, so it touches nothing even though its point lies on the
    // box's corner.
    QVERIFY(!traceSegmentBoxesTouch(fixtures::trace(QStringLiteral("p"), {{0, 0}}), QRectF(0, 0, 4, 4), 1.0));
}

void FootprintPadsTest::traceContacts_data() {
    QTest::addColumn<QList<FootprintPad>>("pads");
    QTest::addColumn<QList<CADTrace>>("traces");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("ambiguous");
    using fixtures::trace;
    const FootprintPad pin1 = padOf("a", "1", PadShape::RECTANGLE, QPointF(0, 0), QSizeF(0.4, 0.4));
    const QString a = padIdOf("U1", "a");
    // The footprint sits at (1, 1) mm: pin 1 covers pixels 80 to 120.
    QTest::newRow("trace ending on pin 1")
        << QList<FootprintPad>{pin1} << QList<CADTrace>{trace("t", {{200, 100}, {110, 100}})}
        << QStringList{"L1/t:END -> L1/" + a + ":1"} << 0;
    // A trace record keeps the empty pin number as its terminal, unlike a VIA record, which falls
    // back to the component pad id.
    QTest::newRow("pad without pin number: empty terminal")
        << QList<FootprintPad>{padOf("a", "", PadShape::RECTANGLE, QPointF(0, 0), QSizeF(0.4, 0.4))}
        << QList<CADTrace>{trace("t", {{200, 100}, {110, 100}})} << QStringList{"L1/t:END -> L1/" + a + ":"} << 0;
    // Its corner arc (radius 10 pixels about (110, 110)) is copper, the sharp corner it cuts off is not.
    const FootprintPad rounded = padOf("a", "1", PadShape::ROUNDED_RECTANGLE, QPointF(0, 0), QSizeF(0.4, 0.4));
    // The end is 12.9 pixels from the arc's centre, past the radius of 10, yet inside the pad's
    // box, which reaches to 120. The trace is kept very thin so that its own width does not bridge
    // the gap.
    QTest::newRow("rounded rectangle: nothing at its cut-off corner")
        << QList<FootprintPad>{rounded} << QList<CADTrace>{trace("t", {{140, 119}, {119.2, 119}}, 0.01)}
        << QStringList{} << 0;
    // (116, 116) is 8.5 pixels from the arc's centre, within the radius of 10.
    QTest::newRow("rounded rectangle: touched on its corner arc")
        << QList<FootprintPad>{rounded} << QList<CADTrace>{trace("t", {{140, 140}, {116, 116}}, 0.01)}
        << QStringList{"L1/t:END -> L1/" + a + ":1"} << 0;
    // Pin 1 covers x from 80 to 120 and the round pad from 110 to 150, so the end at 115 lies in
    // both. Both contacts are recorded, and the one trace end counts once as ambiguous.
    QTest::newRow("end in two pads")
        << QList<FootprintPad>{pin1, padOf("b", "2", PadShape::ROUND, QPointF(0.3, 0), QSizeF(0.4, 0.4))}
        << QList<CADTrace>{trace("t", {{300, 100}, {115, 100}})}
        << QStringList{"L1/t:END -> L1/" + a + ":1", "L1/t:END -> L1/" + padIdOf("U1", "b") + ":2"} << 1;
    // The trace ends exactly on the pad's centre, so only the missing width keeps the contact
    // away.
    QTest::newRow("pad of width 0 touches nothing")
        << QList<FootprintPad>{padOf("a", "1", PadShape::RECTANGLE, QPointF(0, 0), QSizeF(0, 0.4))}
        << QList<CADTrace>{trace("t", {{200, 100}, {100, 100}})} << QStringList{} << 0;
}

void FootprintPadsTest::traceContacts() {
    QFETCH(QList<FootprintPad>, pads);
    QFETCH(QList<CADTrace>, traces);
    QFETCH(QStringList, expected);
    QFETCH(int, ambiguous);
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"), kScale);
    layer.setTraces(traces);
    CADProject project = fixtures::projectWith({layer});
    project.setComponentInstances({placed(QStringLiteral("U1"), QStringLiteral("L1"), QPointF(1, 1), pads)});
    const TraceComponentPadStats stats = detectTraceComponentPad(project, -1.0);
    QCOMPARE(records(project, ConnectionKind::TraceComponentPad), expected);
    QCOMPARE(stats.ambiguousTerminals, ambiguous);
    // The count takes in pads that touch nothing, such as the one of width 0.
    QCOMPARE(stats.componentPads, qint32(pads.size()));
    // The records are already in the project, so a second run must find them settled and report no
    // change.
    QVERIFY(!detectTraceComponentPad(project, -1.0).changed);
}

void FootprintPadsTest::viaContacts_data() {
    QTest::addColumn<FootprintPad>("pad");
    QTest::addColumn<CADVia>("via");
    QTest::addColumn<QStringList>("expected");
    using fixtures::via;
    const FootprintPad big = padOf("a", "1", PadShape::RECTANGLE, QPointF(0, 0), QSizeF(1, 1));
    const QString a = padIdOf("U1", "a");
    // The VIA covers 95 to 105 and the pad 50 to 150: their edges never cross, so a test of
    // crossing outlines alone would miss this contact.
    QTest::newRow("VIA inside a pad, not reaching its edge")
        << big << via("v", QPointF(100, 100), 5) << QStringList{"L1/v:BODY -> L1/" + a + ":1"};
    QTest::newRow("VIA over the pad's edge")
        << big << via("v", QPointF(152, 100), 5) << QStringList{"L1/v:BODY -> L1/" + a + ":1"};
    // The VIA's radius of 5 takes its box back to 150, exactly the pad's edge. Touching boxes
    // without overlap are no contact here.
    QTest::newRow("boxes sharing an edge only") << big << via("v", QPointF(155, 100), 5) << QStringList{};
    // A 1 x 1 mm pad rounded by 0.25 mm: its corner arc lies 10.4 pixels inside the sharp corner at (150, 150).
    const FootprintPad rounded = padOf("a", "1", PadShape::ROUNDED_RECTANGLE, QPointF(0, 0), QSizeF(1, 1));
    // The arc's centre is (125, 125) with a radius of 25. The VIA's centre is 38.2 pixels from it,
    // so 13.2 pixels from the copper, more than its radius of 4, although the boxes overlap.
    QTest::newRow("VIA over a rounded pad's cut-off corner")
        << rounded << via("v", QPointF(152, 152), 4) << QStringList{};
    // Here the centre is 28.3 pixels away, 3.3 from the copper and within the radius of 4.
    QTest::newRow("VIA over a rounded pad's corner arc")
        << rounded << via("v", QPointF(145, 145), 4) << QStringList{"L1/v:BODY -> L1/" + a + ":1"};
    QTest::newRow("empty pin number: the component pad id")
        << padOf("a", "", PadShape::ROUND, QPointF(0, 0), QSizeF(1, 1)) << via("v", QPointF(100, 100), 5)
        << QStringList{"L1/v:BODY -> L1/" + a + ":" + a};
    // A link id names a VIA only when it is common to several layers. This one is on a single
    // layer and has no id of its own, so there is nothing to record it under.
    QTest::newRow("VIA with a link id but without id and not common")
        << big << via("", QPointF(100, 100), 5, "k") << QStringList{};
}

void FootprintPadsTest::viaContacts() {
    QFETCH(FootprintPad, pad);
    QFETCH(CADVia, via);
    QFETCH(QStringList, expected);
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"), kScale);
    layer.setVias({via});
    CADProject project = fixtures::projectWith({layer});
    project.setComponentInstances({placed(QStringLiteral("U1"), QStringLiteral("L1"), QPointF(1, 1), {pad})});
    const ViaComponentPadStats stats = detectViaComponentPad(project);
    QCOMPARE(records(project, ConnectionKind::ViaComponentPad), expected);
    QCOMPARE(stats.connections, qint32(expected.size()));
    QVERIFY(!detectViaComponentPad(project).changed);
}

void FootprintPadsTest::uncalibratedLayerAndCommonVias() {
    // A through VIA common to the top and bottom layers, under a footprint pad on each: one VIA end, one network.
    const FootprintPad pad = padOf("a", "1", PadShape::RECTANGLE, QPointF(0, 0), QSizeF(0.5, 0.5));
    QList<ProjectImage> layers;
    for (const QString &id : {QStringLiteral("top"), QStringLiteral("bottom")}) {
        ProjectImage layer = fixtures::cadLayer(id, kScale, QStringLiteral("G"));
        // The two VIAs have ids of their own but share the link id k, which is what makes them one
        // VIA end across the group G.
        layer.setVias({fixtures::via(QStringLiteral("v_") + id, QPointF(100, 100), 5, QStringLiteral("k"))});
        layer.setTraces({fixtures::trace(QStringLiteral("t_") + id, {{300, 100}, {110, 100}})});
        layers.append(layer);
    }
    // The same drawing on an uncalibrated layer gives no footprint contact and no footprint pad count.
    ProjectImage plain = fixtures::cadLayer(QStringLiteral("plain"));
    plain.setVias({fixtures::via(QStringLiteral("v"), QPointF(100, 100), 5)});
    plain.setTraces({fixtures::trace(QStringLiteral("t"), {{300, 100}, {110, 100}})});
    layers.append(plain);
    CADProject project = fixtures::projectWith(layers);
    project.setComponentInstances({placed(QStringLiteral("T"), QStringLiteral("top"), QPointF(1, 1), {pad}),
                                   placed(QStringLiteral("B"), QStringLiteral("bottom"), QPointF(1, 1), {pad}),
                                   placed(QStringLiteral("P"), QStringLiteral("plain"), QPointF(1, 1), {pad})});
    const TraceComponentPadStats traces = detectTraceComponentPad(project, -1.0);
    // It has to run before the networks are counted: its records are what join the trace contacts
    // of the two layers.
    detectViaComponentPad(project);
    // Three instances are placed, but the one on the uncalibrated layer is left out of the count.
    QCOMPARE(traces.componentPads, 2);
    QCOMPARE(
        records(project, ConnectionKind::ViaComponentPad),
        (QStringList{"/k:BODY -> bottom/" + padIdOf("B", "a") + ":1", "/k:BODY -> top/" + padIdOf("T", "a") + ":1"}));
    QCOMPARE(records(project, ConnectionKind::TraceComponentPad).size(), 2);
    QSet<QString> networks;
    for (const ElectricalConnection &c : project.electricalConnections())
        networks.insert(c.network_id);
    // Two trace records and two VIA records, all in one network through the common VIA.
    QCOMPARE(networks.size(), 1);
}

// No GUI application is needed, since painter paths are used here for geometry only. The test
// class is declared in this source, so its moc file is included after it.
QTEST_GUILESS_MAIN(FootprintPadsTest)
#include "test_electrical_footprintpads.moc"
