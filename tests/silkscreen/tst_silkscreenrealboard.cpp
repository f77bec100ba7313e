// The real board (KiCad's "video" demo as a project): the solder-mask openings of a new TOP silkscreen layer come
// from the whole manufacturing mapping and lie over the board's TOP pads.

#include "objectidentity.h"
#include "projectfile.h"
#include "realboard.h"
#include "silkscreenkeepout.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Silkscreen;

// The slots share the board read by initTestCase, which Qt Test runs first; when it skips, the
// other slots do not run. m_project has to stay whole for them, so a slot that changes it works on
// a copy.
class TestSilkscreenRealBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openingsLieOverTheTopPads();
    void mappingFailureIsReported();

private:
    CADProject m_project;
    ProjectImage m_copper;
    ProjectImage m_silk;
};

void TestSilkscreenRealBoard::initTestCase() {
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(dir, &m_project, &error), qPrintable(error));
    for (const ProjectImage &layer : m_project.layers()) {
        // With more than one match the last such layer in project order stays.
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER") &&
            layer.gerberLayerSide() == QLatin1String("TOP"))
            m_copper = layer;
    }
    QVERIFY(!m_copper.id().isEmpty());
    // A new silkscreen layer, not yet in the project, made over the TOP copper as the command makes it.
    m_silk = m_copper;
    m_silk.setId(QStringLiteral("cad_silk_new"));
    m_silk.setGerberLayerType(QStringLiteral("SILKSCREEN"));
    m_silk.setGerberLayerIndex(0);
    // The objects of the copper go, while what else the copy brought, such as its calibration,
    // stays, so the openings map onto the new layer as they would onto the copper.
    m_silk.setTraces({});
    m_silk.setPads({});
    m_silk.setVias({});
    m_silk.setCopperAreas({});
}

void TestSilkscreenRealBoard::openingsLieOverTheTopPads() {
    // Starts with a text to show that success clears the message.
    QString error = QStringLiteral("stale");
    const QList<QPainterPath> openings = collectMaskOpenings(m_project, m_silk, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(openings.size() > 100);
    const Keepout keepout = makeKeepout(openings, 0.15);
    int pads = 0;
    for (const ComponentLibrary::ComponentInstance &component : m_project.componentInstances()) {
        if (component.layer_id != m_copper.id())
            continue;
        for (const ComponentLibrary::FootprintPad &pad : component.definition_snapshot.footprint.pads) {
            const QPointF centre = mapFootprintPadCenterToBoard(component, pad);
            bool covered = false;
            // The keepout narrows the search to openings near the centre and gives their indexes
            // in the list; the pad centre must then lie inside an opening's own path. The
            // rectangle has a tiny size because a QRectF of zero size counts as empty.
            for (const int i : keepout.openingsNear(QRectF(centre, QSizeF(1e-6, 1e-6))))
                covered = covered || openings.at(i).contains(centre);
            QVERIFY2(covered, qPrintable(QStringLiteral("%1 pad %2").arg(component.reference_designator, pad.id)));
            ++pads;
        }
    }
    // Guards against a loop that passes because it checked nothing.
    QVERIFY(pads > 500);
}

void TestSilkscreenRealBoard::mappingFailureIsReported() {
    CADProject withoutOutline = m_project;
    withoutOutline.layers().removeIf(
        [](const ProjectImage &layer) { return layer.gerberLayerType() == QLatin1String("BOARD_OUTLINE"); });
    QString error;
    QVERIFY(collectMaskOpenings(withoutOutline, m_silk, &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSilkscreenRealBoard)
#include "tst_silkscreenrealboard.moc"
