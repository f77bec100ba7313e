// A rebuild decides cheaply whether the copper fills are current; an edit made in place on the project's own
// lists after a rebuild (a VIA, a through VIA's net, a footprint, a trace, the plane) must still refill what it
// changes, with the fill a refill from nothing gives. After a forced refill (an export's copy) the rebuild's own
// refill finds every fill current, so the rebuild that leaves it out gives the same project.

#include "copperfixtures.h"
#include "copperrefill.h"
#include "electricalrebuild.h"

#include <QtTest>

#include <functional>

using namespace fixtures;

namespace {

// One copper layer: a GND plane over most of it, a VIA of no net inside it, a through VIA of net GND, a trace
// of no net crossing it and a footprint of two pads on it.
CADProject boardWithPlane() {
    QList<ProjectImage> layers{copperLayer(QStringLiteral("in1"))};
    ProjectImage &layer = layers.first();
    layer.setCopperAreas({plane(QStringLiteral("gnd"), QRect(100, 100, 1800, 1800), QStringLiteral("GND"))});
    layer.setVias({via(QStringLiteral("free"), QPointF(600, 600), 6.0)});
    layer.setTraces({trace(QStringLiteral("signal"), {QPointF(300, 1200), QPointF(1500, 1200)}, 0.3)});
    const ViaLinking::Link link = throughVia(layers, QStringLiteral("stitch"), QPointF(1400, 500), 0.4,
                                             {recipe(QStringLiteral("in1"), ThroughViaStackLayer::Contact)},
                                             QStringLiteral("GND"));
    CADProject project;
    project.layers() = layers;
    project.viaLinks().append(link);

    ComponentLibrary::ComponentInstance instance;
    instance.id = QStringLiteral("u1");
    instance.layer_id = QStringLiteral("in1");
    instance.position_mm = QPointF(100.0, 150.0);
    for (const int k : {0, 1}) {
        ComponentLibrary::FootprintPad pad;
        pad.id = QString::number(k + 1);
        pad.pin_number = pad.id;
        pad.center_mm = QPointF(k * 3.0 - 1.5, 0.0);
        pad.size_mm = QSizeF(1.5, 2.0);
        instance.definition_snapshot.footprint.pads.append(pad);
    }
    project.componentInstances().append(instance);
    return project;
}

// The board's first VIA moved inside the plane.
void moveFirstVia(CADProject &project) {
    QList<CADVia> vias = project.layers().first().vias();
    vias.first().precise_image_center = QPointF(700, 650);
    vias.first().center = QPoint(700, 650);
    project.layers().first().setVias(vias);
}

CopperArea planeOf(const CADProject &project) {
    return project.layers().first().copperAreas().first();
}

// The fill a refill of the same drawing gives when no area holds any fill.
CopperArea freshFill(const CADProject &project) {
    CADProject copy = project;
    QList<CopperArea> areas = copy.layers().first().copperAreas();
    for (CopperArea &area : areas) {
        area.fill_path = QPainterPath();
        area.fill_polygons.clear();
        area.fill_valid = false;
        area.fill_error.clear();
        area.fill_warnings.clear();
        area.fill_signature.clear();
        area.refill_required = false;
    }
    copy.layers().first().setCopperAreas(areas);
    refillCopperAreas(copy.layers(), copy.viaLinks(), &copy.componentInstances(), false);
    return copy.layers().first().copperAreas().first();
}

using Edit = std::function<void(CADProject &)>;

// What a refill makes of an area and the export reads (the signature and the cache name the inputs read).
void compareFillResults(const CADProject &a, const CADProject &b) {
    QCOMPARE(a.layers().size(), b.layers().size());
    for (qsizetype l = 0; l < a.layers().size(); ++l) {
        const QList<CopperArea> &x = a.layers().at(l).copperAreas();
        const QList<CopperArea> &y = b.layers().at(l).copperAreas();
        QCOMPARE(x.size(), y.size());
        for (qsizetype i = 0; i < x.size(); ++i) {
            QVERIFY(x.at(i).sameStoredFields(y.at(i)));
            QCOMPARE(x.at(i).fill_valid, y.at(i).fill_valid);
            QCOMPARE(x.at(i).fill_error, y.at(i).fill_error);
            QCOMPARE(x.at(i).fill_warnings, y.at(i).fill_warnings);
            QCOMPARE(x.at(i).refill_required, y.at(i).refill_required);
            QCOMPARE(x.at(i).fill_path, y.at(i).fill_path);
            QCOMPARE(x.at(i).fill_polygons.list(), y.at(i).fill_polygons.list());
            QCOMPARE(x.at(i).has_precise_outline, y.at(i).has_precise_outline);
            QCOMPARE(x.at(i).precise_outline_path, y.at(i).precise_outline_path);
        }
    }
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class FillsCurrentTest : public QObject {
    Q_OBJECT

private slots:
    void editInPlaceRefills_data();
    void editInPlaceRefills();
    void copiesShareTheAnswer();
    void rebuildAfterForcedRefillNeedsNoRefill_data();
    void rebuildAfterForcedRefillNeedsNoRefill();
};

void FillsCurrentTest::editInPlaceRefills_data() {
    QTest::addColumn<Edit>("edit");
    QTest::newRow("VIA moved") << Edit([](CADProject &p) {
        moveFirstVia(p);
    });
    QTest::newRow("VIA widened") << Edit([](CADProject &p) {
        QList<CADVia> vias = p.layers().first().vias();
        vias.first().radius_px = 20.0;
        p.layers().first().setVias(vias);
    });
    QTest::newRow("through VIA's net") << Edit([](CADProject &p) {
        p.viaLinks().first().through_stack->confirmed_net = QStringLiteral("VCC");
    });
    QTest::newRow("footprint moved") << Edit([](CADProject &p) {
        p.componentInstances().first().position_mm += QPointF(5.0, 2.0);
    });
    QTest::newRow("footprint pad resized") << Edit([](CADProject &p) {
        p.componentInstances().first().definition_snapshot.footprint.pads.first().size_mm = QSizeF(3.0, 3.0);
    });
    QTest::newRow("trace moved") << Edit([](CADProject &p) {
        QList<CADTrace> traces = p.layers().first().traces();
        for (QPointF &point : traces.first().precise_points)
            point += QPointF(0, 150);
        for (QPoint &point : traces.first().points)
            point += QPoint(0, 150);
        p.layers().first().setTraces(traces);
    });
    QTest::newRow("plane clearance") << Edit([](CADProject &p) {
        QList<CopperArea> areas = p.layers().first().copperAreas();
        areas.first().ground_clearance_mm = 0.8;
        p.layers().first().setCopperAreas(areas);
    });
    QTest::newRow("layer scale") << Edit([](CADProject &p) {
        p.layers().first().setCalibrationMillimeters(1000.0 * 0.12);
    });
}

void FillsCurrentTest::editInPlaceRefills() {
    QFETCH(Edit, edit);
    CADProject project = boardWithPlane();
    Electrical::rebuildAll(project);
    const CopperArea before = planeOf(project);
    QVERIFY(before.fill_valid);
    QVERIFY(!before.fill_path.isEmpty());
    // A second rebuild with nothing changed keeps the fill.
    Electrical::rebuildAll(project);
    QCOMPARE(planeOf(project).fill_path, before.fill_path);

    edit(project);
    Electrical::rebuildAll(project);
    const CopperArea after = planeOf(project);
    const CopperArea expected = freshFill(project);
    QVERIFY2(after.fill_path != before.fill_path, "the edit changes the fill");
    QCOMPARE(after.fill_valid, expected.fill_valid);
    QCOMPARE(after.fill_error, expected.fill_error);
    QCOMPARE(after.fill_path, expected.fill_path);
    QCOMPARE(after.fill_polygons.list(), expected.fill_polygons.list());
}

void FillsCurrentTest::copiesShareTheAnswer() {
    // Two copies of one filled project, edited apart: each refill follows its own copy, whichever ran first.
    CADProject project = boardWithPlane();
    Electrical::rebuildAll(project);
    CADProject moved = project;
    CADProject kept = project;
    moved.componentInstances().first().position_mm += QPointF(-6.0, 0.0);
    Electrical::rebuildAll(moved);
    Electrical::rebuildAll(kept);
    QCOMPARE(planeOf(kept).fill_path, planeOf(project).fill_path);
    QCOMPARE(planeOf(moved).fill_path, freshFill(moved).fill_path);
    QVERIFY(planeOf(moved).fill_path != planeOf(project).fill_path);
}

void FillsCurrentTest::rebuildAfterForcedRefillNeedsNoRefill_data() {
    QTest::addColumn<Edit>("setUp");
    QTest::newRow("plane never filled") << Edit([](CADProject &) {});
    QTest::newRow("automatic refill off, a VIA moved after the fill") << Edit([](CADProject &p) {
        QList<CopperArea> areas = p.layers().first().copperAreas();
        areas.first().auto_refill = false;
        p.layers().first().setCopperAreas(areas);
        Electrical::rebuildAll(p);
        moveFirstVia(p);
    });
    QTest::newRow("copper void across the plane") << Edit([](CADProject &p) {
        QList<CopperArea> areas = p.layers().first().copperAreas();
        areas.append(copperVoid(QStringLiteral("cut"),
                                {QPointF(50, 900), QPointF(1950, 900), QPointF(1950, 960), QPointF(50, 960)}));
        p.layers().first().setCopperAreas(areas);
    });
    QTest::newRow("GND plane without copper rules") << Edit([](CADProject &p) {
        QList<CopperArea> areas = p.layers().first().copperAreas();
        areas.first().explicit_copper_rules = false;
        areas.first().has_copper_contact_rules = false;
        p.layers().first().setCopperAreas(areas);
        // Such a plane takes no track, footprint or VIA outside a through VIA.
        QList<CADVia> vias = p.layers().first().vias();
        vias.removeIf([](const CADVia &via) { return via.inter_layer_link_id.isEmpty(); });
        p.layers().first().setVias(vias);
        p.layers().first().setTraces({});
        p.componentInstances().clear();
    });
}

void FillsCurrentTest::rebuildAfterForcedRefillNeedsNoRefill() {
    QFETCH(Edit, setUp);
    CADProject project = boardWithPlane();
    setUp(project);
    refillCopperAreas(project.layers(), project.viaLinks(), &project.componentInstances(), true);
    QVERIFY2(planeOf(project).fill_valid, qPrintable(planeOf(project).fill_error));
    CADProject whole = project;
    CADProject refilled = project;
    Electrical::rebuildAll(whole);
    Electrical::rebuildAllRefilled(refilled);
    QVERIFY(!whole.electricalConnections().isEmpty());
    QCOMPARE(refilled.electricalConnections(), whole.electricalConnections());
    compareFillResults(refilled, whole);
    compareFillResults(refilled, project);
}

QTEST_APPLESS_MAIN(FillsCurrentTest)
#include "test_electrical_fillscurrent.moc"
