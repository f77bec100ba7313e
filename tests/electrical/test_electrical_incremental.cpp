#include "connectionmodel.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"
#include "randomedits.h"
#include "realboard.h"
#include "rebuildcounters.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Electrical;

// The incremental update against a full rebuild of the same edited project, edit after edit, on the real board.
class IncrementalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomEditsMatchFullRebuilds_data();
    void randomEditsMatchFullRebuilds();
    void editsThatChangeFillsAskForAFullRebuild();
    void updatePastItsBudgetChangesNothing();

private:
    QTemporaryDir m_dir;
    CADProject m_project;
    QList<int> m_editableLayers; // copper CAD layers without GND planes or copper voids
    RandomEdits m_edits{54};
};

void IncrementalTest::initTestCase() {
    if (!realBoardExists())
        QSKIP(qPrintable(QStringLiteral("The real board is not at %1.").arg(realBoardPath())));
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(m_dir, &m_project, &error), qPrintable(error));
    rebuildAll(m_project);
    for (int i = 0; i < m_project.layers().size(); ++i) {
        const ProjectImage &layer = m_project.layers().at(i);
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER") ||
            layer.traces().isEmpty())
            continue;
        const QList<CopperArea> &areas = layer.copperAreas();
        if (std::none_of(areas.cbegin(), areas.cend(),
                         [](const CopperArea &area) { return area.ground_plane || area.copper_void; }))
            m_editableLayers.append(i);
    }
    QVERIFY(m_editableLayers.size() >= 2);
}

void IncrementalTest::randomEditsMatchFullRebuilds_data() {
    QTest::addColumn<bool>("withPlanes");
    QTest::addColumn<int>("edits");
    QTest::newRow("the board as drawn") << true << 200;
    // Without planes a VIA edit needs no refill either, and is followed incrementally too.
    QTest::newRow("the board without its planes") << false << 39;
}

void IncrementalTest::randomEditsMatchFullRebuilds() {
    QFETCH(bool, withPlanes);
    QFETCH(int, edits);
    CADProject project = m_project;
    if (!withPlanes) {
        for (ProjectImage &layer : project.layers())
            layer.setCopperAreas({});
        rebuildAll(project);
    }
    IncrementalConnectivity engine;
    engine.adopt(project);
    QVERIFY(engine.hasReference());
    int updated = 0;
    int applied = 0;
    QList<int> perKind(RandomEdits::kKinds, 0);
    QList<int> appliedPerKind(RandomEdits::kKinds, 0);
    for (int serial = 0; serial < edits; ++serial) {
        const int layer = m_editableLayers.at(m_edits.random().bounded(int(m_editableLayers.size())));
        const RandomEdits::Kind kind = RandomEdits::Kind(serial % RandomEdits::kKinds);
        if (!m_edits.apply(project, layer, kind, serial))
            continue;
        ++applied;
        ++appliedPerKind[int(kind)];
        engine.markLayerDirty(project.layers().at(layer).id());
        CADProject expected = project;
        RebuildStats stats;
        const IncrementalConnectivity::Outcome outcome = engine.update(project, &stats);
        const RebuildStats full = rebuildAll(expected);
        if (outcome == IncrementalConnectivity::Outcome::NeedsFullRebuild) {
            project = expected;
            engine.adopt(project);
        } else {
            ++updated;
            ++perKind[int(kind)];
            QCOMPARE(counters(stats), counters(full));
        }
        const QByteArray where = QStringLiteral("edit %1 of kind %2").arg(serial).arg(int(kind)).toUtf8();
        QVERIFY2(project.electricalConnections() == expected.electricalConnections(), where.constData());
    }
    // Every kind of edit on a layer without fills went the incremental way, but a VIA edit on a board with planes
    // (every plane fill of the group takes the VIAs in).
    for (int k = 0; k < RandomEdits::kKinds; ++k) {
        const RandomEdits::Kind kind = RandomEdits::Kind(k);
        const bool via = kind == RandomEdits::Kind::ViaAdded || kind == RandomEdits::Kind::ViaMoved ||
                         kind == RandomEdits::Kind::ViaDeleted;
        if (withPlanes && via)
            QCOMPARE(perKind.at(k), 0);
        else
            QCOMPARE(perKind.at(k), appliedPerKind.at(k));
    }
    QVERIFY(applied >= edits * 8 / 10);
    QVERIFY(updated > applied / 2);
}

void IncrementalTest::editsThatChangeFillsAskForAFullRebuild() {
    CADProject project = m_project;
    IncrementalConnectivity engine;
    engine.adopt(project);
    int planeLayer = -1;
    for (int i = 0; i < project.layers().size() && planeLayer < 0; ++i) {
        for (const CopperArea &area : project.layers().at(i).copperAreas())
            planeLayer = area.ground_plane ? i : planeLayer;
    }
    QVERIFY(planeLayer >= 0);
    QVERIFY(m_edits.apply(project, planeLayer, RandomEdits::Kind::ViaMoved, 1000));
    const QList<ElectricalConnection> before = project.electricalConnections();
    QCOMPARE(engine.update(project), IncrementalConnectivity::Outcome::NeedsFullRebuild);
    QCOMPARE(project.electricalConnections(), before);
    QVERIFY(!engine.hasReference());
    // A connection list changed behind its back is not taken either.
    engine.adopt(project);
    QList<ElectricalConnection> changed = project.electricalConnections();
    changed.removeLast();
    project.setElectricalConnections(changed);
    QCOMPARE(engine.update(project), IncrementalConnectivity::Outcome::NeedsFullRebuild);
}

void IncrementalTest::updatePastItsBudgetChangesNothing() {
    // A trace drawn onto another one changes the records; an update without time for it leaves them as they were
    // and asks for the full rebuild, which does change them.
    CADProject project = m_project;
    IncrementalConnectivity engine;
    engine.adopt(project);
    QVERIFY(m_edits.apply(project, m_editableLayers.first(), RandomEdits::Kind::TraceDrawn, 2000));
    const QList<ElectricalConnection> before = project.electricalConnections();
    engine.markLayerDirty(project.layers().at(m_editableLayers.first()).id());
    QCOMPARE(engine.update(project, nullptr, 0.0), IncrementalConnectivity::Outcome::NeedsFullRebuild);
    QVERIFY(project.electricalConnections().isSharedWith(before));
    QVERIFY(!engine.hasReference());
    CADProject expected = project;
    rebuildAll(expected);
    QVERIFY(expected.electricalConnections() != before);
}

QTEST_GUILESS_MAIN(IncrementalTest)
#include "test_electrical_incremental.moc"
