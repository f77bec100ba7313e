#include "coppercrowding.h"
#include "projectfile.h"
#include "projectfixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Copper too crowded to rebuild, named before the connectivity rebuild pairs every object with every other: objects
// stacked on one spot, boxes laid over each other far more often than copper can touch, areas over the same objects
// many times, objects under a stack of copper areas; and what users draw, which passes.
namespace {

ProjectImage copperLayer() {
    ProjectImage layer = ProjectFixtures::cadLayer(QStringLiteral("cad_top"), QStringLiteral("TOP"), 0);
    layer.setImageWidth(20000);
    layer.setImageHeight(20000);
    return layer;
}

CADProject projectWith(const ProjectImage &layer) {
    CADProject project;
    project.layers() = {layer};
    return project;
}

QList<CADVia> viaGrid(int count, int spacing, const QString &prefix = QStringLiteral("v")) {
    QList<CADVia> vias;
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        CADVia via = ProjectFixtures::via(prefix + QString::number(i), QString(),
                                          QPoint(100 + (i % side) * spacing, 100 + (i / side) * spacing));
        via.radius_px = 3.0;
        vias.append(via);
    }
    return vias;
}

CADPad padAt(const QString &id, const QRect &rect) {
    CADPad pad;
    pad.id = id;
    pad.rect = rect;
    return pad;
}

} // namespace

class TestModelCopperCrowding : public QObject {
    Q_OBJECT

private slots:
    void drawnCopperPasses_data();
    void drawnCopperPasses();
    void refusals_data();
    void refusals();
    void readerTakesCrowdedCopper();
    void editedLayerToldAsAWholeCheckTellsIt();
};

// What users draw: each object touches a few others, or one object many (a fence, a VIA field), or two areas lie
// over the same objects (a pour drawn as two rectangles).
void TestModelCopperCrowding::drawnCopperPasses_data() {
    QTest::addColumn<CADProject>("project");

    // A thousand VIAs in a grid, traces joining neighbours, a plane under all.
    ProjectImage grid = copperLayer();
    grid.setVias(viaGrid(1000, 40));
    QList<CADTrace> traces;
    for (int i = 0; i < 900; ++i)
        traces.append(
            ProjectFixtures::trace(QStringLiteral("t%1").arg(i), {QPoint(100 + (i % 30) * 40, 100 + (i / 30) * 40),
                                                                  QPoint(140 + (i % 30) * 40, 100 + (i / 30) * 40)}));
    grid.setTraces(traces);
    grid.setCopperAreas({makeRectangleCopperArea(QStringLiteral("plane"), QPoint(0, 0), QPoint(2000, 2000))});
    QTest::newRow("VIAs and traces over a plane") << projectWith(grid);

    // 400 VIAs along one long trace, 1,000 VIAs in one pad.
    ProjectImage fence = copperLayer();
    QList<CADVia> vias;
    for (int i = 0; i < 400; ++i) {
        vias.append(ProjectFixtures::via(QStringLiteral("f%1").arg(i), QString(), QPoint(100 + 40 * i, 100)));
        vias.last().radius_px = 6.0;
    }
    vias += viaGrid(1000, 8, QStringLiteral("thermal_"));
    fence.setVias(vias);
    fence.setTraces({ProjectFixtures::trace(QStringLiteral("fenced"), {QPoint(100, 100), QPoint(16100, 100)})});
    fence.setPads({padAt(QStringLiteral("thermal_pad"), QRect(90, 90, 270, 270))});
    QTest::newRow("a VIA fence and a VIA field in a pad") << projectWith(fence);

    // Two areas over the same 1,500 VIAs.
    ProjectImage overlapping = copperLayer();
    overlapping.setVias(viaGrid(1500, 40));
    overlapping.setCopperAreas({makeRectangleCopperArea(QStringLiteral("pour_a"), QPoint(0, 0), QPoint(2000, 2000)),
                                makeRectangleCopperArea(QStringLiteral("pour_b"), QPoint(10, 10), QPoint(2010, 2010))});
    QTest::newRow("two areas over the same objects") << projectWith(overlapping);
}

void TestModelCopperCrowding::drawnCopperPasses() {
    QFETCH(CADProject, project);
    QCOMPARE(CopperCrowding::problem(project), QString());
}

void TestModelCopperCrowding::refusals_data() {
    QTest::addColumn<CADProject>("project");
    QTest::addColumn<QString>("refusal");

    // 500 VIAs on one spot: 124,750 contacts, more than 100,000 + 8 per object.
    ProjectImage stacked = copperLayer();
    stacked.setVias(viaGrid(500, 0));
    QTest::newRow("VIAs stacked on one spot")
        << projectWith(stacked)
        << QStringLiteral("The copper of the project makes 124750 contacts, more than the 104000 its 500 copper "
                          "objects may make (VIA 'v0' alone touches 499 others)");

    // Long diagonal traces side by side: no two touch, but every box lies over every other one.
    ProjectImage diagonals = copperLayer();
    QList<CADTrace> traces;
    for (int i = 0; i < 4600; ++i)
        traces.append(
            ProjectFixtures::trace(QStringLiteral("d%1").arg(i), {QPoint(4 * i, 0), QPoint(4 * i + 19000, 19000)}));
    diagonals.setTraces(traces);
    QTest::newRow("boxes over each other")
        << projectWith(diagonals)
        << QStringLiteral("The copper objects of layer 'cad_top' lie over each other more than 20294400 times "
                          "(Trace 'd");

    // A hundred areas over the same thousand VIAs: each fill is cut around all of them.
    ProjectImage covered = copperLayer();
    covered.setVias(viaGrid(1000, 40));
    QList<CopperArea> pours;
    for (int i = 0; i < 100; ++i)
        pours.append(makeRectangleCopperArea(QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')), QPoint(i, i),
                                             QPoint(2000 + i, 2000 + i)));
    covered.setCopperAreas(pours);
    QTest::newRow("areas over the same objects many times")
        << projectWith(covered)
        << QStringLiteral("The copper areas of the project lie over copper objects 100000 times, more than the 6100 "
                          "its 1100 copper objects allow (Copper area 'a000' alone over 1000)");

    ProjectImage planes = copperLayer();
    planes.setVias(viaGrid(1, 0));
    QList<CopperArea> areas;
    for (int i = 0; i < 257; ++i)
        areas.append(
            makeRectangleCopperArea(QStringLiteral("a%1").arg(i), QPoint(i % 50, i % 50), QPoint(2000 + i, 2000 + i)));
    planes.setCopperAreas(areas);
    QTest::newRow("a VIA under a stack of areas")
        << projectWith(planes)
        << QStringLiteral("VIA 'v0' on layer 'cad_top' lies in the outline of more than 256 copper areas: their fills "
                          "could not be worked out in reasonable time.");
}

void TestModelCopperCrowding::refusals() {
    QFETCH(CADProject, project);
    QFETCH(QString, refusal);
    const QString problem = CopperCrowding::problem(project);
    QVERIFY2(problem.startsWith(refusal), qPrintable(problem));
}

void TestModelCopperCrowding::editedLayerToldAsAWholeCheckTellsIt() {
    // A layer checked again after edits of a few objects, each from the check before: VIAs piled on one spot beside
    // spread ones, so that a few more on the pile pass the contacts the project may make. Each verdict is the one a
    // whole check of the same copper (under another layer id, which no check has seen) gives.
    ProjectImage layer = copperLayer();
    QList<CADVia> vias = viaGrid(450, 0, QStringLiteral("pile"));
    for (CADVia via : viaGrid(200, 60, QStringLiteral("spread"))) {
        via.center += QPoint(3000, 0);
        vias.append(via);
    }
    layer.setVias(vias);
    const auto checked = [&](const char *what, bool refused) {
        ProjectImage whole = layer;
        whole.setId(QStringLiteral("cad_whole_%1").arg(QString::fromLatin1(what)));
        whole.setVias(QList<CADVia>(layer.vias().cbegin(), layer.vias().cend()));
        const QString edited = CopperCrowding::problem(projectWith(layer));
        QCOMPARE(edited, CopperCrowding::problem(projectWith(whole)));
        QVERIFY2(edited.isEmpty() != refused, what);
    };
    const auto onPile = [](int from, int count) {
        QList<CADVia> added = viaGrid(count, 0, QStringLiteral("more"));
        for (int i = 0; i < count; ++i)
            added[i].id = QStringLiteral("more%1").arg(from + i);
        return added;
    };
    checked("first", false);
    layer.setVias(layer.vias() + onPile(0, 10));
    checked("ten more on the pile", true);
    layer.setVias(vias);
    checked("taken away again", false);
    QList<CADVia> moved = vias;
    moved[460].center = moved[0].center;
    layer.setVias(moved);
    checked("a spread VIA moved onto the pile", false);
    layer.setVias(moved + onPile(0, 7));
    checked("seven more", false);
    layer.setVias(layer.vias() + onPile(7, 3));
    checked("three more", true);
    QList<CopperArea> areas{makeRectangleCopperArea(QStringLiteral("pour"), QPoint(0, 0), QPoint(200, 200))};
    layer.setCopperAreas(areas);
    checked("an area over the pile", true);
    layer.setVias(moved);
    checked("the pile as it was, under the area", false);
}

void TestModelCopperCrowding::readerTakesCrowdedCopper() {
    // However crowded, what the program saves opens again whole: the rebuild, not the reader, refuses to pair it.
    ProjectImage layer = copperLayer();
    layer.setVias(viaGrid(500, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stacked.vlm"));
    QString error;
    QVERIFY2(writeProjectFile(path, projectWith(layer), &error), qPrintable(error));
    CADProject project;
    QVERIFY2(readProjectFile(path, &project, &error), qPrintable(error));
    QCOMPARE(project.layers().size(), 1);
    QCOMPARE(project.layers().first().vias().size(), 500);
    QVERIFY(!CopperCrowding::problem(project).isEmpty());
}

QTEST_GUILESS_MAIN(TestModelCopperCrowding)
#include "test_model_coppercrowding.moc"
