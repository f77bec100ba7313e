#include "connectionmodel.h"
#include "copperislands.h"
#include "electricalaudit.h"
#include "electricalfixtures.h"
#include "electricalrebuild.h"
#include "polygonregion.h"
#include "projectfile.h"
#include "realboard.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <set>

using namespace Electrical;

class RealBoardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyKiCadNetIsOneNetwork();
    void secondRebuildChangesNothingAndTheBoardSaves();
    void islandsKeptAsRingsAreTheSplitsIslands();

private:
    QTemporaryDir m_dir;
    CADProject m_project;
    QJsonObject m_objects;
    RebuildStats m_stats;
};

void RealBoardTest::initTestCase() {
    const QString map = QFileInfo(realBoardPath()).dir().filePath(QStringLiteral("video.map.json.xz"));
    if (!realBoardExists() || !QFileInfo::exists(map))
        QSKIP(qPrintable(
            QStringLiteral("The real board is not at %1 (with video.map.json.xz beside it).").arg(realBoardPath())));
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(m_dir, &m_project, &error), qPrintable(error));
    m_objects = realBoardNetMap().value(QStringLiteral("objects")).toObject();
    QVERIFY(!m_objects.isEmpty());
    m_stats = rebuildAll(m_project);
}

void RealBoardTest::everyKiCadNetIsOneNetwork() {
    // The network of every object named in a connection; an island stands for its area, a copy of a physical
    // VIA for its link.
    QHash<QString, QSet<QString>> networksOf;
    for (const ElectricalConnection &c : m_project.electricalConnections()) {
        for (const auto &[type, id] :
             {std::pair{c.first.kind, c.first.objectId}, std::pair{c.second.kind, c.second.objectId}}) {
            const QString area = type == ObjectKind::CopperArea ? areaIdOfIslandKey(id) : QString();
            networksOf[area.isEmpty() ? id : area].insert(c.network_id);
        }
    }
    std::map<QString, std::set<QString>> networksOfNet; // net -> network ids of its objects
    std::map<QString, std::set<QString>> objectsOfNet;  // net -> its physical objects
    for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        const QString net = object.value(QStringLiteral("net")).toString();
        if (net.isEmpty() || object.value(QStringLiteral("type")).toString() == QLatin1String("OUTLINE"))
            continue;
        const QString link = object.value(QStringLiteral("link")).toString();
        const QString key = object.value(QStringLiteral("type")).toString() == QLatin1String("VIA") && !link.isEmpty()
                                ? link
                                : it.key();
        objectsOfNet[net].insert(key);
        for (const QString &network : networksOf.value(key))
            networksOfNet[net].insert(network);
    }
    QCOMPARE(int(objectsOfNet.size()), 486);

    QStringList split, missing;
    std::map<QString, std::set<QString>> netsOfNetwork;
    for (const auto &[net, objects] : objectsOfNet) {
        const std::set<QString> &networks = networksOfNet[net];
        for (const QString &network : networks)
            netsOfNetwork[network].insert(net);
        if (networks.size() > 1)
            split.append(QStringLiteral("%1 (%2 networks)").arg(net).arg(networks.size()));
        // A net of two or more objects is one network; a lone pin touches nothing.
        if (objects.size() >= 2) {
            for (const QString &object : objects) {
                if (!networksOf.contains(object))
                    missing.append(net + QStringLiteral(": ") + object);
            }
        }
    }
    QStringList joined;
    for (const auto &[network, nets] : netsOfNetwork) {
        if (nets.size() > 1) {
            QStringList names(nets.cbegin(), nets.cend());
            joined.append(names.join(QStringLiteral(" + ")));
        }
    }
    QVERIFY2(split.isEmpty(), qPrintable(QStringLiteral("Nets split into several networks: ") + split.join(", ")));
    QVERIFY2(joined.isEmpty(), qPrintable(QStringLiteral("Nets joined into one network: ") + joined.join("; ")));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Objects of a net in no connection: ") + missing.join(", ")));
    // Every kind of contact the board has was found (its zones lie on the inner layers, which hold no footprint
    // pads: through-hole pads are through VIAs there).
    QVERIFY(m_stats.traceVia.connections > 3000);
    QVERIFY(m_stats.traceTrace.connections > 7000);
    QVERIFY(m_stats.traceComponentPad.connections > 2000);
    QVERIFY(m_stats.viaComponentPad.connections > 900);
    QVERIFY(m_stats.traceCopperArea.connections > 100);
    QVERIFY(m_stats.areaContacts.viaContacts > 200);
}

void RealBoardTest::secondRebuildChangesNothingAndTheBoardSaves() {
    const QList<ElectricalConnection> first = m_project.electricalConnections();
    QVERIFY(!rebuildAll(m_project).changed);
    QCOMPARE(m_project.electricalConnections(), first);
    const QString path = m_dir.filePath(QStringLiteral("saved.vlm"));
    QString error;
    QVERIFY2(writeProjectFile(path, m_project, &error), qPrintable(error));
    CADProject read;
    QVERIFY2(readProjectFile(path, &read, &error), qPrintable(error));
    QCOMPARE(read.electricalConnections(), first);
    // The audit finds no unconnected VIA or copper area on a board that was manufactured.
    const ElectricalConnectivityAuditReport report = runAudit(m_project, -1.0);
    QCOMPARE(report.unconnectedVias, 0);
    QCOMPARE(report.unconnectedCopperAreas, 0);
    QCOMPARE(report.finishedTraces, 7972); // the tracks; the board outline's trace is no copper
}

void RealBoardTest::islandsKeptAsRingsAreTheSplitsIslands() {
    // The islands the connectivity keeps as the places of their rings in the copper (read from those places) are,
    // island for island, the ones the split makes as paths of their own, on the board's filled planes.
    int areasSplit = 0;
    for (const ProjectImage &layer : m_project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            const KeyedPathList split = splitCopperIslands(area);
            const CopperIslands kept = CopperIslands::split(area);
            QCOMPARE(kept.size(), split.size());
            for (qsizetype i = 0; i < split.size(); ++i) {
                QCOMPARE(kept.key(i), split.at(i).key);
                QVERIFY2(fixtures::sameElements(kept.path(i), split.at(i).path), qPrintable(split.at(i).key));
                QCOMPARE(kept.elementCount(i), split.at(i).path.elementCount());
                const QRectF box = split.at(i).path.boundingRect();
                QVERIFY2(kept.box(i).x() == box.x() && kept.box(i).y() == box.y() &&
                             kept.box(i).width() == box.width() && kept.box(i).height() == box.height(),
                         qPrintable(split.at(i).key));
            }
            if (split.size() < 2)
                continue;
            // One island for every ring that bounds copper from outside, found from the rings' depths alone.
            const CopperGeometry::RingNesting nesting =
                CopperGeometry::classifyRings(copperAreaPath(area).toSubpathPolygons());
            const qsizetype outer =
                std::count_if(nesting.depth.cbegin(), nesting.depth.cend(), [](int d) { return d >= 0 && d % 2 == 0; });
            QCOMPARE(kept.size(), outer);
            ++areasSplit;
        }
    }
    // Some of the board's areas fall into several islands.
    QVERIFY(areasSplit > 0);
}

QTEST_GUILESS_MAIN(RealBoardTest)
#include "test_electrical_realboard.moc"
