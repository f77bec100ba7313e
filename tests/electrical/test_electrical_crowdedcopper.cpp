#include "../model/projectfixtures.h"
#include "electricalrebuild.h"
#include "projectfile.h"

#include <QTemporaryDir>
#include <QtTest>

// What the program saves opens again with all its copper, however crowded; the rebuild finds the contacts of copper
// users draw (a VIA fence, a VIA field in a pad) and names copper it cannot rebuild in reasonable time instead of
// pairing everything with everything, and the save of such a project writes none of the contacts and opens again.
namespace {

ProjectImage copperLayer() {
    ProjectImage layer = ProjectFixtures::cadLayer(QStringLiteral("cad_top"), QStringLiteral("TOP"), 0);
    layer.setImageWidth(20000);
    layer.setImageHeight(4000);
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(1.0);
    return layer;
}

CADProject projectWith(const ProjectImage &layer) {
    CADProject project;
    project.layers() = {layer};
    return project;
}

// 300 VIAs along one 0.5 mm trace, 1 mm apart; 1,024 VIAs at 0.6 mm pitch in one pad.
CADProject fenceAndField() {
    ProjectImage layer = copperLayer();
    CADTrace fenced = ProjectFixtures::trace(QStringLiteral("fenced"), {QPoint(100, 200), QPoint(30200, 200)});
    fenced.width_mm = 0.5;
    layer.setImageWidth(32000);
    layer.setTraces({fenced});
    QList<CADVia> vias;
    for (int i = 0; i < 300; ++i)
        vias.append(ProjectFixtures::via(QStringLiteral("fence_%1").arg(i), QString(), QPoint(150 + 100 * i, 200)));
    for (int i = 0; i < 1024; ++i)
        vias.append(ProjectFixtures::via(QStringLiteral("field_%1").arg(i), QString(),
                                         QPoint(1060 + 60 * (i % 32), 1060 + 60 * (i / 32))));
    layer.setVias(vias);
    CADPad pad;
    pad.id = QStringLiteral("thermal_pad");
    pad.rect = QRect(1000, 1000, 2000, 2000);
    pad.status = QStringLiteral("Manual");
    layer.setPads({pad});
    return projectWith(layer);
}

// 500 VIAs on one spot: 124,750 pairs in contact.
CADProject stackedVias() {
    ProjectImage layer = copperLayer();
    QList<CADVia> vias;
    for (int i = 0; i < 500; ++i)
        vias.append(ProjectFixtures::via(QStringLiteral("v%1").arg(i), QString(), QPoint(500, 500)));
    layer.setVias(vias);
    return projectWith(layer);
}

// Saved as the program saves (rebuilt first), then read as it opens a file.
bool saveAndReopen(const QString &path, CADProject project, CADProject *reopened, Electrical::RebuildStats *saved) {
    *saved = Electrical::rebuildAll(project);
    QString error;
    if (!writeProjectFile(path, project, &error) || !readProjectFile(path, reopened, &error)) {
        qWarning().noquote() << error;
        return false;
    }
    return true;
}

} // namespace

class TestElectricalCrowdedCopper : public QObject {
    Q_OBJECT

private slots:
    void drawnCopperReopensAndConnects();
    void crowdedCopperReopensUnconnected();
};

void TestElectricalCrowdedCopper::drawnCopperReopensAndConnects() {
    QTemporaryDir dir;
    CADProject reopened;
    Electrical::RebuildStats saved;
    QVERIFY(saveAndReopen(dir.filePath(QStringLiteral("fence.vlm")), fenceAndField(), &reopened, &saved));
    QCOMPARE(saved.crowding, QString());
    QCOMPARE(reopened.layers().first().vias().size(), 1324);
    // Every fence VIA lies on the trace; the field's VIAs lie in the pad.
    QVERIFY2(saved.traceVia.connections >= 300, qPrintable(QString::number(saved.traceVia.connections)));
    const Electrical::RebuildStats again = Electrical::rebuildAll(reopened);
    QCOMPARE(again.crowding, QString());
    QCOMPARE(again.connectionCount, saved.connectionCount);
    QCOMPARE(again.changed, false);
}

void TestElectricalCrowdedCopper::crowdedCopperReopensUnconnected() {
    // A trace from the stack: without the refusal, a contact with each of the 500 VIAs.
    CADProject project = stackedVias();
    project.layers().first().setTraces(
        {ProjectFixtures::trace(QStringLiteral("t"), {QPoint(500, 500), QPoint(900, 500)})});
    QTemporaryDir dir;
    CADProject reopened;
    Electrical::RebuildStats saved;
    QVERIFY(saveAndReopen(dir.filePath(QStringLiteral("stacked.vlm")), project, &reopened, &saved));
    QVERIFY2(saved.crowding.startsWith(QStringLiteral("The copper of the project makes 125250 contacts, more than the "
                                                      "104008 its 501 copper objects may make (Trace 't' alone "
                                                      "touches 500 others)")),
             qPrintable(saved.crowding));
    QCOMPARE(saved.connectionCount, 0);
    QCOMPARE(reopened.layers().first().vias().size(), 500);
    QCOMPARE(reopened.electricalConnections().size(), 0);
    QCOMPARE(reopened.layers().first().traces().size(), 1);
    QCOMPARE(Electrical::rebuildAll(reopened).crowding, saved.crowding);
}

QTEST_GUILESS_MAIN(TestElectricalCrowdedCopper)
#include "test_electrical_crowdedcopper.moc"
