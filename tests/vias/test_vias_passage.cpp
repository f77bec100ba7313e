#include "coppercontacts.h"
#include "objectidentity.h"
#include "passageclearance.h"

#include <QtTest>

namespace {

// TOP and one inner layer at 0.01 mm per pixel; a through VIA with drill 0.3 and clearance 0.2 passes the inner
// layer at (500, 500), so its disc there has a radius of 35 pixels.
struct PassageBoard {
    QList<ProjectImage> layers;
    ViaStack::ThroughViaChange change;
    ViaLinking::Link link;

    PassageBoard() {
        for (const QString id : {"top", "inner"}) {
            ProjectImage layer;
            layer.setId(id);
            layer.setName(id.toUpper());
            layer.setLayerKind(QStringLiteral("CAD"));
            layer.setGerberLayerType(QStringLiteral("COPPER"));
            layer.setSynchronizationGroupId(QStringLiteral("group"));
            layer.setImageWidth(1000);
            layer.setImageHeight(1000);
            layer.setCalibrationPixels(100.0);
            layer.setCalibrationMillimeters(1.0);
            layers.append(layer);
        }
        CADVia contact;
        contact.id = QStringLiteral("contact");
        contact.inter_layer_link_id = QStringLiteral("via_physical_x");
        contact.center = QPoint(500, 500);
        contact.radius_px = 30.0;
        link.id = contact.inter_layer_link_id;
        link.synchronization_group_id = QStringLiteral("group");
        link.master_layer_id = QStringLiteral("top");
        link.master_via_id = contact.id;
        link.finished_drill_diameter_mm = 0.3;
        link.through_stack = ThroughViaStack();
        link.through_stack->layers = {{QStringLiteral("top"), ThroughViaStackLayer::Contact, 0.6, false},
                                      {QStringLiteral("inner"), ThroughViaStackLayer::Passage, 0.0, false}};
        change.handled = true;
        change.recordLayerVias(layers[0], {contact});
        change.recordLink(link, std::nullopt);
    }

    ProjectImage &inner() { return layers[1]; }

    QStringList check(const QList<ComponentLibrary::ComponentInstance> *instances = nullptr) const {
        return ViaStack::checkPassageClearance(layers, change,
                                               ViaStack::layerCopperGeometry({layers.at(1)}, instances));
    }
};

CADTrace trace(const QString &id, const QPoint &a, const QPoint &b, double widthMm) {
    CADTrace result;
    result.id = id;
    result.points = {a, b};
    result.width_mm = widthMm;
    return result;
}

QString conflict(const QString &object) {
    return QStringLiteral("INNER [inner]: проход VIA пересекает медь %1 или её зазор (0.2 мм).").arg(object);
}

CopperArea square(const QString &id, const QPoint &from, const QPoint &to) {
    return makeRectangleCopperArea(id, from, to);
}

} // namespace

class ViaPassageTest : public QObject {
    Q_OBJECT

private slots:
    void discRadiusAndContainment();
    void viasAndAreas();
    void capAndNotes();
    void footprintPadOnTheSamePixels_data();
    void footprintPadOnTheSamePixels();
    void keptBoxesFollowTheLayer_data();
    void keptBoxesFollowTheLayer();
};

void ViaPassageTest::discRadiusAndContainment() {
    PassageBoard board;
    // 1 px wide traces: the nearer one reaches 34.8 px from the centre, the farther one 35.5 px.
    board.inner().setTraces({trace(QStringLiteral("far"), QPoint(0, 536), QPoint(1000, 536), 0.01)});
    QVERIFY(board.check().isEmpty());
    board.inner().setTraces({trace(QStringLiteral("near"), QPoint(0, 535), QPoint(1000, 535), 0.01)});
    QCOMPARE(board.check(), QStringList{conflict(QStringLiteral("near"))});
    // A trace through the centre, and an SMD pad covering it, conflict.
    board.inner().setTraces({trace(QStringLiteral("through"), QPoint(400, 500), QPoint(600, 500), 2.0)});
    CADPad pad;
    pad.id = QStringLiteral("pad");
    pad.rect = QRect(450, 450, 100, 100);
    pad.width_mm = 1.0;
    pad.height_mm = 1.0;
    board.inner().setPads({pad});
    QCOMPARE(board.check(), (QStringList{conflict(QStringLiteral("through")), conflict(QStringLiteral("pad"))}));
    // An unfinished trace is no copper yet.
    QList<CADTrace> traces = board.inner().traces();
    traces[0].unfinished = true;
    board.inner().setTraces(traces);
    board.inner().setPads({});
    QVERIFY(board.check().isEmpty());
}

void ViaPassageTest::viasAndAreas() {
    PassageBoard board;
    CADVia own;
    own.id = QStringLiteral("own");
    own.inter_layer_link_id = board.link.id;
    own.center = QPoint(500, 500);
    own.radius_px = 30.0;
    CADVia other = own;
    other.id = QStringLiteral("other");
    other.inter_layer_link_id = QStringLiteral("via_link_y");
    other.center = QPoint(560, 500); // 60 px away: its 30 px circle meets the 35 px disc
    CADVia apart = other;
    apart.id = QStringLiteral("apart");
    apart.inter_layer_link_id.clear();
    apart.center = QPoint(570, 500);
    board.inner().setVias({own, other, apart});

    CopperArea plane = square(QStringLiteral("plane"), QPoint(0, 0), QPoint(999, 999));
    plane.ground_plane = true;
    CopperArea rulesPlane = plane;
    rulesPlane.id = QStringLiteral("rules_plane");
    rulesPlane.explicit_copper_rules = true;
    CopperArea area = square(QStringLiteral("area"), QPoint(520, 400), QPoint(700, 600));
    CopperArea voidArea = square(QStringLiteral("void"), QPoint(0, 0), QPoint(999, 999));
    voidArea.copper_void = true;
    board.inner().setCopperAreas({plane, rulesPlane, area, voidArea});
    // GND planes, with or without explicit rules, are cut around the passage by their refill; other copper is not.
    QCOMPARE(board.check(), (QStringList{conflict(QStringLiteral("area")), conflict(QStringLiteral("other"))}));
}

void ViaPassageTest::capAndNotes() {
    PassageBoard board;
    QList<CADTrace> traces;
    for (int i = 0; i < 40; ++i)
        traces.append(trace(QStringLiteral("t%1").arg(i), QPoint(480 + i, 0), QPoint(480 + i, 999), 0.01));
    board.inner().setTraces(traces);
    const QStringList capped = board.check();
    QCOMPARE(capped.size(), qsizetype(31));
    QCOMPARE(capped.at(29), conflict(QStringLiteral("t29")));
    QCOMPARE(capped.last(), QStringLiteral("Показаны первые 30 конфликтов."));

    // A link whose reference VIA is nowhere, a passage on an uncalibrated layer, a link without stack.
    PassageBoard broken;
    broken.change.after.layers.clear();
    QCOMPARE(broken.check(), QStringList{QStringLiteral("Нет опорного центра VIA для проверки зазора.")});
    PassageBoard uncalibrated;
    uncalibrated.inner().setCalibrationPixels(0.0);
    QCOMPARE(uncalibrated.check(), QStringList{QStringLiteral("Некорректный слой прохода: inner")});
    PassageBoard plain;
    plain.change.after.links.first().link->through_stack.reset();
    QVERIFY(plain.check().isEmpty());
    PassageBoard refused;
    refused.change.error = QStringLiteral("Слой заблокирован.");
    QCOMPARE(refused.check(), QStringList{QStringLiteral("Слой заблокирован.")});
}

void ViaPassageTest::footprintPadOnTheSamePixels_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<double>("rotation");
    for (const int side : {int(ComponentLibrary::BoardSide::TOP), int(ComponentLibrary::BoardSide::BOTTOM)}) {
        for (const bool mirrored : {false, true}) {
            for (const double rotation : {0.0, 90.0, 30.0}) {
                QTest::addRow("side %d mirrored %d rotation %g", side, int(mirrored), rotation)
                    << side << mirrored << rotation;
            }
        }
    }
}

void ViaPassageTest::footprintPadOnTheSamePixels() {
    QFETCH(int, side);
    QFETCH(bool, mirrored);
    QFETCH(double, rotation);
    PassageBoard board;
    // A layer with a control point and a sheared directional calibration, so every step of the mapping counts.
    board.inner().setControlPoint(QPoint(100, 50));
    QVERIFY(board.inner().setDirectionalCalibration(0.01, QTransform(1.0, 0.1, 0.0, 1.0, 0.0, 0.0)));

    ComponentLibrary::ComponentInstance instance;
    instance.id = QStringLiteral("r12");
    instance.reference_designator = QStringLiteral("R12");
    instance.layer_id = QStringLiteral("inner");
    instance.board_side = ComponentLibrary::BoardSide(side);
    instance.mirrored = mirrored;
    instance.rotation_degrees = rotation;
    instance.position_mm = QPointF(4.0, 4.5);
    ComponentLibrary::FootprintPad pad;
    pad.id = QStringLiteral("p2");
    pad.pin_number = QStringLiteral("2");
    pad.center_mm = QPointF(0.6, 0.2);
    pad.size_mm = QSizeF(0.5, 0.3);
    pad.rotation_degrees = 15.0;
    instance.definition_snapshot.footprint.pads = {pad};
    const QList<ComponentLibrary::ComponentInstance> instances{instance};

    const QList<ViaStack::CopperShape> shapes = ViaStack::layerCopperGeometry({board.inner()}, &instances);
    QCOMPARE(shapes.size(), qsizetype(1));
    QCOMPARE(shapes.first().objectId, QStringLiteral("R12:2"));
    const QPainterPath pixels = shapes.first().path;

    // The pad centre the one placement gives lands at the middle of the shape.
    const QPointF centre = board.inner().mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, pad));
    QVERIFY(pixels.contains(centre));
    QVERIFY(QLineF(pixels.boundingRect().center(), centre).length() < 1e-6);

    // The copper fill puts that pad on the same pixels.
    QList<CopperContact> contacts;
    QVERIFY(collectCopperContacts(board.inner(), board.layers, {}, &instances, contacts).isEmpty());
    QCOMPARE(contacts.size(), qsizetype(1));
    const QRectF fill = contacts.first().bounds;
    const QRectF ours = board.inner().pixelToMillimeterTransform().map(pixels).boundingRect();
    QVERIFY2(
        std::abs(fill.left() - ours.left()) < 1e-9 && std::abs(fill.top() - ours.top()) < 1e-9 &&
            std::abs(fill.right() - ours.right()) < 1e-9 && std::abs(fill.bottom() - ours.bottom()) < 1e-9,
        qPrintable(QStringLiteral("%1 %2 / %3 %4").arg(fill.left()).arg(fill.top()).arg(ours.left()).arg(ours.top())));
}

void ViaPassageTest::keptBoxesFollowTheLayer_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("trace moved onto the passage") << QStringLiteral("trace moved");
    QTest::newRow("VIA moved onto the passage") << QStringLiteral("VIA moved");
    QTest::newRow("VIA moved by its precise centre") << QStringLiteral("VIA precise");
    QTest::newRow("VIA grown") << QStringLiteral("VIA grown");
    QTest::newRow("trace added") << QStringLiteral("trace added");
    QTest::newRow("trace widened") << QStringLiteral("trace widened");
    QTest::newRow("trace shifted by its offset") << QStringLiteral("trace shifted");
    QTest::newRow("trace widened by a finer scale") << QStringLiteral("scale");
}

// The near check that keeps its boxes from one check to the next sees every change of the passage layer made
// between the checks: its lines are those of the whole check each time.
void ViaPassageTest::keptBoxesFollowTheLayer() {
    QFETCH(QString, change);
    PassageBoard board;
    // Clear of the 35 px disc at first, and their boxes too: a trace 120 px away, 15 px from its middle to its edge
    // (0.3 mm), and a VIA 200 px away.
    board.inner().setTraces({trace(QStringLiteral("wide"), QPoint(620, 500), QPoint(800, 500), 0.3)});
    CADVia other;
    other.id = QStringLiteral("other");
    other.center = QPoint(700, 700);
    other.radius_px = 10.0;
    if (change == QLatin1String("VIA precise"))
        other.precise_image_center = QPointF(700.0, 700.0);
    board.inner().setVias({other});
    const auto near = [&board](ViaStack::PassageBoxes *kept) {
        return ViaStack::checkPassageClearanceNear(board.layers, board.change, {board.layers.at(1)}, nullptr, kept);
    };
    ViaStack::PassageBoxes kept;
    QVERIFY(near(&kept).isEmpty());
    QVERIFY(board.check().isEmpty());

    if (change == QLatin1String("trace moved")) {
        QList<CADTrace> traces = board.inner().traces();
        traces[0].points = {QPoint(400, 510), QPoint(600, 510)};
        board.inner().setTraces(traces);
    } else if (change.startsWith(QLatin1String("VIA"))) {
        QList<CADVia> vias = board.inner().vias();
        if (change == QLatin1String("VIA moved"))
            vias[0].center = QPoint(530, 500);
        else if (change == QLatin1String("VIA precise"))
            vias[0].precise_image_center = QPointF(530.0, 500.0);
        else
            vias[0].radius_px = 260.0;
        board.inner().setVias(vias);
    } else if (change == QLatin1String("trace widened") || change == QLatin1String("trace shifted")) {
        // The same point lists, shared with the trace the boxes were made from.
        QList<CADTrace> traces = board.inner().traces();
        if (change == QLatin1String("trace widened"))
            traces[0].width_mm = 2.0;
        else
            traces[0].placement_offset_px = QPointF(-110.0, 0.0);
        board.inner().setTraces(traces);
    } else if (change == QLatin1String("trace added")) {
        QList<CADTrace> traces = board.inner().traces();
        traces.append(trace(QStringLiteral("added"), QPoint(500, 400), QPoint(500, 600), 0.1));
        board.inner().setTraces(traces);
    } else {
        // 0.004 mm per pixel: the disc grows to 87.5 px and the trace's edge to 37.5 px from its middle.
        board.inner().setCalibrationPixels(250.0);
    }
    const QStringList whole = board.check();
    QVERIFY(!whole.isEmpty());
    QCOMPARE(near(&kept), whole);
    // And again with nothing changed, from the boxes kept by the check before.
    QCOMPARE(near(&kept), whole);
    QCOMPARE(near(nullptr), whole);
}

QTEST_GUILESS_MAIN(ViaPassageTest)
#include "test_vias_passage.moc"
