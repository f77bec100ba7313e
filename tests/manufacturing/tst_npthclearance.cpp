// A plane over the board's NPTH holes keeps its clearance around each: the fill leaves a ring, the Gerber copper
// shows it, and the board exports. Copper that the user draws over a hole by hand is still refused.

#include "copperrefill.h"
#include "gerbvharness.h"
#include "manufacturingdata.h"
#include "manufacturingpackage.h"
#include "packagefixtures.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <numbers>

using namespace Gerber;
using namespace BuilderFixtures;

namespace {

constexpr double kMmPerPixel = 0.1;
constexpr double kClearanceMm = 0.3;

struct Hole {
    QString id;
    QPointF centerPx;
    double diameterMm;
};

const QList<Hole> kHoles = {{QStringLiteral("npth_1"), QPointF(300, 200), 1.0},
                            {QStringLiteral("npth_2"), QPointF(120, 210), 3.2}};

enum class PlaneKind { ContactRules, ExplicitRules, Legacy };

// The small board (TOP and BOTTOM copper, one through VIA) with an INNER layer between them, two NPTH holes in the
// outline, and a plane over both holes: on BOTTOM with explicit rules (with or without contact rules), or as a
// legacy GND plane on the INNER layer, which the through VIA passes.
CADProject boardWithPlane(PlaneKind kind) {
    CADProject project;
    project.setName(QStringLiteral("Holes"));
    QList<ProjectImage> layers = {copperLayer(QStringLiteral("top"), QStringLiteral("TOP")),
                                  copperLayer(QStringLiteral("inner"), QStringLiteral("INNER")),
                                  copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"))};
    layers[1].setGerberLayerIndex(1);
    ViaLinking::Link link =
        fixtures::throughVia(layers, QStringLiteral("via_1"), QPointF(60, 60), 0.4,
                             {fixtures::recipe(QStringLiteral("top"), ThroughViaStackLayer::Contact, 0.8),
                              fixtures::recipe(QStringLiteral("inner"), ThroughViaStackLayer::Passage, 0.0),
                              fixtures::recipe(QStringLiteral("bottom"), ThroughViaStackLayer::Contact, 0.8)});
    PackageFixtures::setViaSizes(layers, 0.4, 0.8);
    CopperArea plane = fixtures::plane(QStringLiteral("gnd"), QRect(10, 10, 380, 280), QStringLiteral("GND"),
                                       kClearanceMm, kind == PlaneKind::ContactRules);
    if (kind == PlaneKind::Legacy) {
        plane.explicit_copper_rules = false;
        plane.copper_net.clear();
        layers[1].setCopperAreas({plane});
    } else {
        layers[2].setCopperAreas({plane});
    }
    ProjectImage outline = outlineLayer(400, 300);
    QList<MechanicalHole> holes;
    for (const Hole &hole : kHoles)
        holes.append(MechanicalHole{hole.id, hole.centerPx, hole.diameterMm});
    outline.setMechanicalHoles(holes);
    project.layers() = {outline, layers.at(0), layers.at(1), layers.at(2)};
    project.setViaLinks({link});
    return project;
}

QString planeLayerId(PlaneKind kind) {
    return kind == PlaneKind::Legacy ? QStringLiteral("inner") : QStringLiteral("bottom");
}

// Points around a hole at a distance from its centre (millimetres), in layer pixels, eight directions.
QList<QPointF> around(const Hole &hole, double distanceMm) {
    QList<QPointF> points;
    for (int k = 0; k < 8; ++k) {
        const double angle = k * std::numbers::pi / 4 + 0.1;
        points.append(hole.centerPx + QPointF(std::cos(angle), std::sin(angle)) * (distanceMm / kMmPerPixel));
    }
    return points;
}

// A layer pixel of this board on the Gerber layer's board millimetres (Y up, the outline's corner at the origin).
QPointF toBoard(const QPointF &pixel) {
    return QPointF(pixel.x() * kMmPerPixel, 30.0 - pixel.y() * kMmPerPixel);
}

} // namespace

Q_DECLARE_METATYPE(PlaneKind)
Q_DECLARE_METATYPE(std::function<void(CADProject &)>)

class TestNpthClearance : public QObject {
    Q_OBJECT

private slots:
    void planeKeepsItsClearanceAndExports_data();
    void planeKeepsItsClearanceAndExports();
    void copperDrawnOverAHoleIsRefused_data();
    void copperDrawnOverAHoleIsRefused();
};

void TestNpthClearance::planeKeepsItsClearanceAndExports_data() {
    QTest::addColumn<PlaneKind>("kind");
    QTest::newRow("plane with contact rules") << PlaneKind::ContactRules;
    QTest::newRow("plane with explicit rules") << PlaneKind::ExplicitRules;
    QTest::newRow("legacy GND plane") << PlaneKind::Legacy;
}

void TestNpthClearance::planeKeepsItsClearanceAndExports() {
    QFETCH(PlaneKind, kind);
    const CADProject project = boardWithPlane(kind);

    // The fill: no copper within the clearance of a hole's edge, copper just past it.
    CADProject refilled = project;
    QCOMPARE(refillCopperAreas(refilled.layers(), refilled.viaLinks(), &refilled.componentInstances(), true),
             QString());
    const ProjectImage &layer = layerOf(refilled, planeLayerId(kind));
    const CopperArea &plane = layer.copperAreas().first();
    QVERIFY2(plane.fill_valid, qPrintable(plane.fill_error));
    for (const Hole &hole : kHoles) {
        const double radius = hole.diameterMm / 2.0;
        for (const QPointF &p : around(hole, radius + kClearanceMm * 0.9))
            QVERIFY2(!plane.fill_path.contains(p), qPrintable(hole.id + QStringLiteral(": copper in the ring")));
        for (const QPointF &p : around(hole, radius + kClearanceMm + 0.1))
            QVERIFY2(plane.fill_path.contains(p), qPrintable(hole.id + QStringLiteral(": no copper past the ring")));
    }

    // The export: the mapping passes its check of the holes against the copper, the Gerber copper of the plane's
    // layer is clear around each hole and dark past the clearance, and the package is written.
    QString error;
    const std::optional<ManufacturingData> data = mapProjectToManufacturing(project, 1, &error);
    QVERIFY2(data, qPrintable(error));
    const Layer *copper = findGerberLayerById(data->document, QStringLiteral("gerber_layer_") + planeLayerId(kind));
    QVERIFY(copper);
    const GerbvHarness::Window window = GerbvHarness::windowAround(QRectF(0, 0, 40, 30), 40.0);
    const QImage drawn = GerbvHarness::expectedImage(*copper, window);
    const QTransform toImage = GerbvHarness::boardToImage(window);
    for (const Hole &hole : kHoles) {
        const double radius = hole.diameterMm / 2.0;
        for (const QPointF &p : around(hole, radius + kClearanceMm * 0.9)) {
            const QPoint at = toImage.map(toBoard(p)).toPoint();
            QVERIFY2(!GerbvHarness::isDark(drawn, at.x(), at.y()), qPrintable(hole.id + ": Gerber copper in the ring"));
        }
        for (const QPointF &p : around(hole, radius + kClearanceMm + 0.1)) {
            const QPoint at = toImage.map(toBoard(p)).toPoint();
            QVERIFY2(GerbvHarness::isDark(drawn, at.x(), at.y()), qPrintable(hole.id + ": no Gerber copper past it"));
        }
    }
    ManufacturingOutputRecord record;
    const std::optional<PackageFiles> files =
        buildManufacturingPackage(data->document, data->drill, &record, PackageOptions(), &error);
    QVERIFY2(files, qPrintable(error));
    QCOMPARE(data->nonPlatedHoleCount, 2);
}

void TestNpthClearance::copperDrawnOverAHoleIsRefused_data() {
    QTest::addColumn<std::function<void(CADProject &)>>("draw");
    QTest::addColumn<QString>("copperId");
    // On the plane's layer, over the larger hole.
    QTest::newRow("trace") << std::function<void(CADProject &)>([](CADProject &project) {
        layerOf(project, QStringLiteral("bottom"))
            .setTraces({fixtures::trace(QStringLiteral("t_hand"), {QPointF(90, 210), QPointF(150, 210)}, 0.3)});
    }) << QStringLiteral("t_hand");
    QTest::newRow("pad") << std::function<void(CADProject &)>([](CADProject &project) {
        layerOf(project, QStringLiteral("bottom"))
            .setPads({fixtures::pad(QStringLiteral("p_hand"), QRect(110, 200, 20, 20), 2.0, 2.0)});
    }) << QStringLiteral("p_hand");
}

void TestNpthClearance::copperDrawnOverAHoleIsRefused() {
    QFETCH(std::function<void(CADProject &)>, draw);
    QFETCH(QString, copperId);
    CADProject project = boardWithPlane(PlaneKind::ContactRules);
    draw(project);
    QString error;
    QVERIFY(!mapProjectToManufacturing(project, 1, &error));
    QCOMPARE(error, QStringLiteral("NPTH 'npth_2' intersects copper '%1' on layer 'gerber_layer_bottom'. Move the hole "
                                   "or copper before export.")
                        .arg(copperId));
}

QTEST_MAIN(TestNpthClearance)
#include "tst_npthclearance.moc"
