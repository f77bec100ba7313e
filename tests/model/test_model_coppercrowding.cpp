#include "coppercrowding.h"
#include "projectfile.h"
#include "projectfixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Copper that no board has, refused before the connectivity rebuild pairs every object with every other: objects
// stacked on one spot, boxes laid over each other far more often than copper can touch, contacts beyond what the
// file's size can describe, and objects under a stack of copper areas.
namespace {

constexpr qint64 kLargeFile = qint64(1) << 30;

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

} // namespace

class TestModelCopperCrowding : public QObject {
    Q_OBJECT

private slots:
    void boardLikeCopperPasses();
    void refusals_data();
    void refusals();
    void readerRefusesTheFile();
};

void TestModelCopperCrowding::boardLikeCopperPasses() {
    // A thousand VIAs in a grid, traces joining neighbours, a plane under all: each object touches a few others.
    ProjectImage layer = copperLayer();
    layer.setVias(viaGrid(1000, 40));
    QList<CADTrace> traces;
    for (int i = 0; i < 900; ++i)
        traces.append(
            ProjectFixtures::trace(QStringLiteral("t%1").arg(i), {QPoint(100 + (i % 30) * 40, 100 + (i / 30) * 40),
                                                                  QPoint(140 + (i % 30) * 40, 100 + (i / 30) * 40)}));
    layer.setTraces(traces);
    layer.setCopperAreas({makeRectangleCopperArea(QStringLiteral("plane"), QPoint(0, 0), QPoint(2000, 2000))});
    QCOMPARE(CopperCrowding::problem(projectWith(layer), kLargeFile), QString());
}

void TestModelCopperCrowding::refusals_data() {
    QTest::addColumn<CADProject>("project");
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<QString>("refusal");
    const QString damaged = QStringLiteral(" The file is damaged or was not written by this program.");

    ProjectImage stacked = copperLayer();
    stacked.setVias(viaGrid(CopperCrowding::kMaximumTouchedObjects + 2, 0));
    QTest::newRow("VIAs stacked on one spot")
        << projectWith(stacked) << kLargeFile
        << QStringLiteral("VIA 'v0' on layer 'cad_top' touches more than 256 other copper objects (among them VIA "
                          "'v1'): no board has copper so crowded, and its contacts could not be found in reasonable "
                          "time.") +
               damaged;

    // Long diagonal traces side by side: no two touch, but every box lies over every other one.
    ProjectImage diagonals = copperLayer();
    QList<CADTrace> traces;
    for (int i = 0; i < 4600; ++i)
        traces.append(
            ProjectFixtures::trace(QStringLiteral("d%1").arg(i), {QPoint(4 * i, 0), QPoint(4 * i + 19000, 19000)}));
    diagonals.setTraces(traces);
    const QString busiest = QStringLiteral("The copper objects of layer 'cad_top' lie over each other more than "
                                           "20294400 times (Trace 'd");
    QTest::newRow("boxes over each other") << projectWith(diagonals) << kLargeFile << busiest;

    // Twenty VIAs in each of sixty clusters: 11,400 contacts, more than a file of 1,000 bytes can describe.
    ProjectImage clusters = copperLayer();
    QList<CADVia> vias;
    for (int c = 0; c < 60; ++c)
        vias += viaGrid(20, 0, QStringLiteral("c%1_").arg(c));
    for (int i = 0; i < vias.size(); ++i)
        vias[i].center += QPoint((i / 20) * 100, 0);
    clusters.setVias(vias);
    QTest::newRow("contacts beyond what the file can describe")
        << projectWith(clusters) << qint64(1000) << QStringLiteral("The copper of the project makes 11400 contacts");
    QTest::newRow("the same copper in a file that can describe it")
        << projectWith(clusters) << qint64(10000000) << QString();

    // Two areas over the same 1,500 VIAs: their contact would be worked out on fills cut around all of them.
    ProjectImage overlapping = copperLayer();
    overlapping.setVias(viaGrid(1500, 40));
    overlapping.setCopperAreas(
        {makeRectangleCopperArea(QStringLiteral("plane_a"), QPoint(0, 0), QPoint(2000, 2000)),
         makeRectangleCopperArea(QStringLiteral("plane_b"), QPoint(10, 10), QPoint(2010, 2010))});
    QTest::newRow("two areas over the same objects")
        << projectWith(overlapping) << kLargeFile
        << QStringLiteral("Copper area 'plane_a' on layer 'cad_top' lies over copper area 'plane_b', each over 1500 "
                          "and 1500 copper objects");

    ProjectImage planes = copperLayer();
    planes.setVias(viaGrid(1, 0));
    QList<CopperArea> areas;
    for (int i = 0; i < 257; ++i)
        areas.append(
            makeRectangleCopperArea(QStringLiteral("a%1").arg(i), QPoint(i % 50, i % 50), QPoint(2000 + i, 2000 + i)));
    planes.setCopperAreas(areas);
    QTest::newRow("a VIA under a stack of areas")
        << projectWith(planes) << kLargeFile
        << QStringLiteral("VIA 'v0' on layer 'cad_top' lies in the outline of more than 256 copper areas: no board "
                          "has copper stacked like that.") +
               damaged;
}

void TestModelCopperCrowding::refusals() {
    QFETCH(CADProject, project);
    QFETCH(qint64, fileBytes);
    QFETCH(QString, refusal);
    const QString problem = CopperCrowding::problem(project, fileBytes);
    if (refusal.isEmpty())
        QCOMPARE(problem, QString());
    else
        QVERIFY2(problem.startsWith(refusal), qPrintable(problem));
}

void TestModelCopperCrowding::readerRefusesTheFile() {
    // The writer saves whatever the user drew; the reader refuses copper it could not rebuild, naming it.
    ProjectImage layer = copperLayer();
    layer.setVias(viaGrid(CopperCrowding::kMaximumTouchedObjects + 2, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stacked.vlm"));
    QString error;
    QVERIFY2(writeProjectFile(path, projectWith(layer), &error), qPrintable(error));
    CADProject project = ProjectFixtures::stackProject();
    QVERIFY(!readProjectFile(path, &project, &error));
    QVERIFY2(error.startsWith(QStringLiteral("VIA 'v0' on layer 'cad_top' touches more than 256")), qPrintable(error));
    QCOMPARE(project.layers().size(), ProjectFixtures::stackProject().layers().size());
}

QTEST_GUILESS_MAIN(TestModelCopperCrowding)
#include "test_model_coppercrowding.moc"
