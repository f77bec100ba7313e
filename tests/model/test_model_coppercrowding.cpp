#include "componentfixtures.h"
#include "coppercrowding.h"
#include "projectfile.h"
#include "projectfixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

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

// One edit of the first layer, as a commit writes it.
using LayerEdit = std::function<void(ProjectImage &)>;

QList<CopperArea> areasOver(int from, int count, const QPoint &corner, int size) {
    QList<CopperArea> areas;
    for (int i = from; i < from + count; ++i)
        areas.append(makeRectangleCopperArea(QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')), corner,
                                             corner + QPoint(size + i % 7, size + i % 5)));
    return areas;
}

QList<CADTrace> shortTraces(const QString &prefix, int count, const QPoint &at) {
    QList<CADTrace> traces;
    for (int i = 0; i < count; ++i) {
        const QPoint start = at + QPoint(37 * (i % 9), 23 * (i / 9));
        traces.append(ProjectFixtures::trace(prefix + QString::number(i),
                                             {start, start + QPoint(30, 4), start + QPoint(45, 30)}));
    }
    return traces;
}

} // namespace

Q_DECLARE_METATYPE(LayerEdit)

class TestModelCopperCrowding : public QObject {
    Q_OBJECT

private slots:
    void drawnCopperPasses_data();
    void drawnCopperPasses();
    void refusals_data();
    void refusals();
    void readerTakesCrowdedCopper();
    void editedLayerToldAsAWholeCheckTellsIt();
    void editsOfEveryKindToldAsAWholeCheckTellsThem();
    void editsFollowedUpToARefusal_data();
    void editsFollowedUpToARefusal();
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

void TestModelCopperCrowding::editsOfEveryKindToldAsAWholeCheckTellsThem() {
    // A pile of VIAs makes more contacts than the project may make, so that every verdict tells the contacts, the
    // objects and the most touching one. Beside it traces of several segments, pads, areas and the pads of placed
    // components are edited at the head, in the middle and at the end of their lists, each from the check before;
    // each verdict is the one a whole check of the same copper gives.
    ProjectImage layer = copperLayer();
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(1.0);
    QList<CADVia> vias = viaGrid(470, 0, QStringLiteral("pile"));
    for (CADVia via : viaGrid(60, 30, QStringLiteral("spread"))) {
        via.center += QPoint(200, 0);
        vias.append(via);
    }
    QList<CADTrace> traces;
    for (int i = 0; i < 40; ++i)
        traces.append(ProjectFixtures::trace(
            QStringLiteral("t%1").arg(i), {QPoint(80 + 12 * i, 60), QPoint(80 + 12 * i, 400), QPoint(300, 420 + i)}));
    QList<CADPad> pads;
    for (int i = 0; i < 20; ++i)
        pads.append(padAt(QStringLiteral("p%1").arg(i), QRect(90 + 25 * i, 95 + (i % 3) * 2, 8, 8)));
    layer.setVias(vias);
    layer.setTraces(traces);
    layer.setPads(pads);
    layer.setCopperAreas({makeRectangleCopperArea(QStringLiteral("a0"), QPoint(0, 0), QPoint(300, 300)),
                          makeRectangleCopperArea(QStringLiteral("a1"), QPoint(250, 0), QPoint(900, 500))});
    CADProject project = projectWith(layer);
    for (int i = 0; i < 2; ++i) {
        ComponentLibrary::ComponentInstance placed = ComponentFixtures::instance();
        placed.id = QStringLiteral("part%1").arg(i);
        placed.layer_id = layer.id();
        placed.position_mm = QPointF(1.0 + 1.5 * i, 1.0);
        project.componentInstances().append(placed);
    }
    QVERIFY(!project.componentInstances().first().definition_snapshot.footprint.pads.isEmpty());
    const auto checked = [&](const char *what) {
        project.layers()[0] = layer;
        CADProject whole = project;
        ProjectImage &copy = whole.layers()[0];
        copy.setId(QStringLiteral("cad_whole_%1").arg(QString::fromLatin1(what)));
        copy.setTraces(QList<CADTrace>(layer.traces().cbegin(), layer.traces().cend()));
        copy.setVias(QList<CADVia>(layer.vias().cbegin(), layer.vias().cend()));
        for (ComponentLibrary::ComponentInstance &placed : whole.componentInstances())
            placed.layer_id = copy.id();
        const QString edited = CopperCrowding::problem(project);
        QVERIFY2(edited.contains(QStringLiteral("contacts")), what);
        QCOMPARE(edited, CopperCrowding::problem(whole));
    };
    checked("first");
    const auto edit = [&](const char *what, const std::function<void()> &change) {
        change();
        checked(what);
    };
    edit("a trace at the head moved onto the pile", [&] {
        QList<CADTrace> t = layer.traces();
        t[0].points = {QPoint(100, 100), QPoint(110, 100)};
        layer.setTraces(t);
    });
    edit("a trace in the middle deleted", [&] {
        QList<CADTrace> t = layer.traces();
        t.removeAt(17);
        layer.setTraces(t);
    });
    edit("traces appended, one of a single point", [&] {
        layer.setTraces(
            layer.traces() +
            QList<CADTrace>{ProjectFixtures::trace(QStringLiteral("n0"), {QPoint(100, 100)}),
                            ProjectFixtures::trace(QStringLiteral("n1"), {QPoint(95, 95), QPoint(700, 95)})});
    });
    edit("the last trace widened", [&] {
        QList<CADTrace> t = layer.traces();
        t.last().width_mm = 0.9;
        layer.setTraces(t);
    });
    edit("a pad at the head deleted and one at the end moved", [&] {
        QList<CADPad> p = layer.pads();
        p.removeFirst();
        p.last().rect.moveTo(100, 100);
        layer.setPads(p);
    });
    edit("a pad inserted in the middle, turned", [&] {
        QList<CADPad> p = layer.pads();
        CADPad turned = padAt(QStringLiteral("turned"), QRect(96, 96, 10, 4));
        turned.rotation_degrees = 45.0;
        p.insert(8, turned);
        layer.setPads(p);
    });
    edit("VIAs of the pile deleted", [&] {
        QList<CADVia> v = layer.vias();
        v.remove(3, 4);
        layer.setVias(v);
    });
    edit("a spread VIA moved and one appended", [&] {
        QList<CADVia> v = layer.vias();
        v[480].center = QPoint(100, 100);
        v.append(ProjectFixtures::via(QStringLiteral("late"), QString(), QPoint(100, 100)));
        layer.setVias(v);
    });
    edit("an area inserted at the head", [&] {
        layer.setCopperAreas(
            QList<CopperArea>{makeRectangleCopperArea(QStringLiteral("a_first"), QPoint(50, 50), QPoint(150, 150))} +
            layer.copperAreas());
    });
    edit("the last area moved", [&] {
        QList<CopperArea> a = layer.copperAreas();
        a.last() = makeRectangleCopperArea(QStringLiteral("a1"), QPoint(0, 0), QPoint(120, 120));
        layer.setCopperAreas(a);
    });
    edit("traces, pads and VIAs changed at once", [&] {
        QList<CADTrace> t = layer.traces();
        t[5].points = {QPoint(90, 90), QPoint(120, 120)};
        layer.setTraces(t);
        QList<CADPad> p = layer.pads();
        p.removeLast();
        layer.setPads(p);
        QList<CADVia> v = layer.vias();
        v.prepend(ProjectFixtures::via(QStringLiteral("early"), QString(), QPoint(101, 101)));
        layer.setVias(v);
    });
}

void TestModelCopperCrowding::editsFollowedUpToARefusal_data() {
    QTest::addColumn<ProjectImage>("start");
    QTest::addColumn<QList<LayerEdit>>("edits");
    QTest::addColumn<QString>("refusal");

    // VIAs piled on one spot make more contacts than the project may make, so that every verdict tells the contacts,
    // the objects and the most touching one. Edits add, move and delete traces and VIAs in and beside the pile, many
    // more items than are searched one by one after the layer's grid was made.
    ProjectImage pile = copperLayer();
    pile.setVias(viaGrid(500, 0, QStringLiteral("pile")));
    pile.setTraces(shortTraces(QStringLiteral("t"), 60, QPoint(80, 80)));
    QList<LayerEdit> edits;
    for (int round = 0; round < 28; ++round) {
        // Each edit changes a short span of each list, as a user's does; every seventh puts a trace and a VIA far
        // away at the head of their lists, so that every other one moves up one place.
        edits.append([round](ProjectImage &layer) {
            QList<CADTrace> traces = layer.traces();
            QList<CADVia> vias = layer.vias();
            if (round % 7 == 6) {
                traces.prepend(ProjectFixtures::trace(QStringLiteral("far%1").arg(round),
                                                      {QPoint(9000, 9000), QPoint(9100, 9000)}));
                vias.prepend(ProjectFixtures::via(QStringLiteral("far%1").arg(round), QString(), QPoint(9000, 9200)));
            } else {
                traces.remove(traces.size() - 10, 3);
                if (round % 3 == 0)
                    traces[traces.size() - 4].points = {QPoint(100, 100), QPoint(104, 130)};
                traces += shortTraces(QStringLiteral("r%1_").arg(round), 50, QPoint(60 + 90 * (round % 4), 90));
                vias[round * 3].center += QPoint(round % 2 == 0 ? 50 : -50, 7);
                if (round % 4 == 1)
                    vias.removeAt(round * 3 + 1);
            }
            layer.setTraces(traces);
            layer.setVias(vias);
        });
    }
    QTest::newRow("edits in and beside a pile of VIAs")
        << pile << edits << QStringLiteral("The copper of the project makes ");

    // Areas laid one after another over the same VIA until it lies in more than an object may.
    ProjectImage stack = copperLayer();
    stack.setVias(viaGrid(1, 0));
    stack.setCopperAreas(areasOver(0, 250, QPoint(40, 40), 200));
    const auto moreAreas = [](int from, int count, const QPoint &corner, int size) -> LayerEdit {
        return [=](ProjectImage &layer) {
            layer.setCopperAreas(layer.copperAreas() + areasOver(from, count, corner, size));
        };
    };
    QTest::newRow("areas stacked over a VIA")
        << stack
        << QList<LayerEdit>{moreAreas(250, 4, QPoint(50, 50), 190), moreAreas(254, 2, QPoint(50, 50), 190),
                            moreAreas(256, 1, QPoint(50, 50), 190)}
        << QStringLiteral("VIA 'v0' on layer 'cad_top' lies in the outline of "
                          "more than 256 copper areas");

    // Areas over the same VIAs, one more each time, until they lie over objects more often than the project allows;
    // a VIA moved out from under them and one deleted between.
    ProjectImage covered = copperLayer();
    covered.setVias(viaGrid(1000, 40));
    covered.setCopperAreas(areasOver(0, 5, QPoint(0, 0), 2000));
    const LayerEdit viaOut = [](ProjectImage &layer) {
        QList<CADVia> vias = layer.vias();
        vias[500].center = QPoint(5000, 5000);
        vias.removeAt(501);
        layer.setVias(vias);
    };
    QTest::newRow("areas over the same VIAs")
        << covered << QList<LayerEdit>{moreAreas(5, 1, QPoint(0, 0), 2000), viaOut, moreAreas(6, 1, QPoint(0, 0), 2000)}
        << QStringLiteral("The copper areas of the project lie over copper objects 6986 times, more than the 6006 "
                          "its 1006 copper objects allow (Copper area 'a000' alone over 998)");

    // VIAs piled on one spot until their boxes lie over each other too often for the layer.
    ProjectImage piled = copperLayer();
    piled.setVias(viaGrid(4500, 0));
    const LayerEdit onThePile = [](ProjectImage &layer) {
        QList<CADVia> vias = layer.vias();
        const QList<CADVia> more = viaGrid(60, 0, QStringLiteral("more"));
        for (qsizetype i = 0; i < more.size(); ++i)
            vias.insert(2000, more.at(i));
        layer.setVias(vias);
    };
    QTest::newRow("VIAs over each other")
        << piled << QList<LayerEdit>{onThePile}
        << QStringLiteral("The copper objects of layer 'cad_top' lie over each other more than 20291840 times");
}

// A layer checked again after each of a run of edits, each from the check before, up to a refusal: each verdict is
// the one a whole check of the same copper gives (under another layer id, which no check has seen).
void TestModelCopperCrowding::editsFollowedUpToARefusal() {
    QFETCH(ProjectImage, start);
    QFETCH(QList<LayerEdit>, edits);
    QFETCH(QString, refusal);
    start.setId(start.id() + QLatin1String("_") + QString::fromLatin1(QTest::currentDataTag()));
    CADProject project = projectWith(start);
    int serial = 0;
    // The whole check's verdict of the layer as it stands, told with the layer's own id.
    const auto wholeCheck = [&] {
        const ProjectImage &layer = project.layers().first();
        ProjectImage whole = layer;
        whole.setId(QStringLiteral("cad_whole_%1_%2").arg(QString::fromLatin1(QTest::currentDataTag())).arg(++serial));
        return CopperCrowding::problem(projectWith(whole)).replace(whole.id(), layer.id());
    };
    QCOMPARE(CopperCrowding::problem(project), wholeCheck());
    QString last;
    for (const LayerEdit &edit : std::as_const(edits)) {
        edit(project.layers()[0]);
        last = CopperCrowding::problem(project);
        QCOMPARE(last, wholeCheck());
    }
    last.replace(project.layers().first().id(), QStringLiteral("cad_top"));
    QVERIFY2(last.startsWith(refusal), qPrintable(last));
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
