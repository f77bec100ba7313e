// The hit tests on a real board: KiCad's "video" demo as a project (four copper layers, footprint pads of
// placed components, through VIAs), compared with the plain scans.

#include "cadlayereditor.h"
#include "generatedboard.h"
#include "literalhittests.h"
#include "projectfile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Both tests read the one project that initTestCase loads into m_project, so the slow unpacking
// and parsing happen once. The drawing test edits a copy, which keeps the loaded board unchanged
// whatever order the tests run in.
class RealBoardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void snapsMatchPlainScans();
    void drawingOnTheBoardUndoesCleanly();

private:
    QTemporaryDir m_folder;
    CADProject m_project;
};

void RealBoardTest::initTestCase() {
    QVERIFY(m_folder.isValid());
    const QString packed = QStringLiteral("/work/shared/boards/video.vlm.xz");
    // A skip inside initTestCase skips the tests after it too, so they never run on an empty
    // project.
    if (!QFile::exists(packed))
        QSKIP("The real board is not on this machine.");
    const QString path = m_folder.filePath(QStringLiteral("video.vlm"));
    QProcess xz;
    xz.setStandardOutputFile(path);
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), packed});
    // waitForFinished also answers false when xz could not be started, so a missing tool fails
    // here rather than in the parser.
    QVERIFY(xz.waitForFinished(60000));
    QCOMPARE(xz.exitCode(), 0);
    QString error;
    QVERIFY2(readProjectFile(path, &m_project, &error), qPrintable(error));
}

void RealBoardTest::snapsMatchPlainScans() {
    const QList<ComponentLibrary::ComponentInstance> &instances = m_project.componentInstances();
    fixtures::BoardRandom random(3);
    int compared = 0;
    int componentPads = 0;
    for (const ProjectImage &layer : m_project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.traces().isEmpty())
            continue;
        // One index serves all the points of a layer, so later queries run on an index that
        // earlier ones have already used.
        LayerSpatialIndex index;
        QList<QPointF> points;
        for (const ComponentLibrary::ComponentInstance &instance : instances) {
            // The cap is checked per component, before its pads are added: at 150 points a
            // component with 20 pads still goes in, giving 170, and the next is passed over.
            if (instance.layer_id != layer.id() || points.size() > 150)
                continue;
            for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads)
                points.append(layer.mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, pad)) +
                              QPointF(random.uniform(-40, 40), random.uniform(-40, 40)));
        }
        for (int i = 0; i < 100; ++i) {
            const CADTrace &trace = layer.traces().at(random.below(int(layer.traces().size())));
            points.append(tracePoint(trace, 0) + QPointF(random.uniform(-30, 30), random.uniform(-30, 30)));
        }
        for (int i = 0; i < points.size(); ++i) {
            CopperSnapOptions options;
            // Points 0, 8, 16 and so on search with a tolerance of 12; the others must agree with
            // no tolerance at all.
            options.tolerance = i % 8 == 0 ? 12.0 : 0.0;
            const CopperSnapResult indexed = findCopperObjectAt(layer, &instances, points.at(i), options, index);
            const CopperSnapResult plain = literal::findCopperObjectAt(layer, &instances, points.at(i), options);
            QCOMPARE(indexed, plain);
            QCOMPARE(indexed.distance, plain.distance);
            componentPads += indexed.kind == CopperSnapComponentPad;
            QCOMPARE(findTraceVertexAt(layer, points.at(i), 10.0, index),
                     literal::findTraceVertexAt(layer, points.at(i), 10.0));
            ++compared;
        }
    }
    // Without these floors the test would pass on having compared nothing. Four layers give only
    // 400 trace points, so pad points must contribute as well.
    QVERIFY(compared > 500);
    QVERIFY(componentPads > 50);
}

void RealBoardTest::drawingOnTheBoardUndoesCleanly() {
    CADProject project = m_project;
    CADLayerEditor editor;
    // The editor gets addresses inside the local project, which is declared first and so outlives
    // it.
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setPatterns(&project.patterns());
    editor.setComponentInstances(&project.componentInstances());
    ProjectImage *top = project.findLayer(QStringLiteral("cad_layer_3"));
    QVERIFY(top);
    const ProjectImage before = *top;
    editor.setActiveLayer(top);
    editor.setTool(PCBDrawingToolTrace);
    const QPointF start = tracePoint(top->traces().first(), 1);
    QVERIFY(editor.addTracePoint(start, 10.0));
    QVERIFY(editor.addTracePoint(start + QPointF(300, 120), 10.0));
    QVERIFY(editor.finishTraceDraft());
    editor.setTool(PCBDrawingToolVia);
    QVERIFY(editor.placeVia(start + QPointF(300, 120), 10.0));
    QCOMPARE(top->traces().size(), before.traces().size() + 1);
    // The via goes first, then the trace: its two points and the finish count as one step.
    QVERIFY(editor.undo());
    QVERIFY(editor.undo());
    QCOMPARE(top->traces(), before.traces());
    QCOMPARE(top->vias(), before.vias());
}

QTEST_GUILESS_MAIN(RealBoardTest)
#include "test_editing_realboard.moc"
