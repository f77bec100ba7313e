// The VIA link upkeep that follows the VIAs from run to run leaves the project, the waiting MASTER VIAs and the links
// exactly as the plain functions leave them, run after run of random edits of every kind.

#include "automaticbottomvia.h"
#include "synchronizedviaindex.h"
#include "viafixtures.h"
#include "vialinks.h"
#include "vialinkupkeep.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <random>

using namespace ViaFixtures;

namespace {

const QStringList kLayers = {QStringLiteral("cad_top"), QStringLiteral("cad_inner"), QStringLiteral("cad_bottom")};

ThroughViaStack stackOver(const QStringList &layers) {
    ThroughViaStack stack;
    for (qsizetype i = 0; i < layers.size(); ++i)
        stack.layers.append(
            {layers.at(i),
             i == 0 || i == layers.size() - 1 ? ThroughViaStackLayer::Contact : ThroughViaStackLayer::Passage,
             i == 0 || i == layers.size() - 1 ? 0.8 : 0.0, false});
    return stack;
}

// A board of through VIAs (a contact VIA per layer, in the order of the links), legacy links, automatic Bottom VIAs
// of a MASTER VIA, and VIAs without link.
CADProject randomBoard(QRandomGenerator &random) {
    CADProject project = threeLayerBoard();
    ProjectImage photo;
    photo.setId(QStringLiteral("crop"));
    photo.setLayerKind(QStringLiteral("CROP"));
    project.layers().append(photo);
    QList<ViaLinking::Link> links;
    const int physical = 20 + random.bounded(30);
    for (int i = 0; i < physical; ++i) {
        const QString linkId = QStringLiteral("P%1").arg(i);
        const int kind = random.bounded(10);
        QList<ViaLinking::Member> members;
        for (const QString &layerId : kLayers) {
            if (kind >= 8 && layerId == kLayers.at(1))
                continue;
            const QString viaId = layerId + QStringLiteral("_v%1").arg(i);
            CADVia v = via(viaId, QPointF(10 + i, 20 + i), kind == 9 ? QString() : linkId);
            if (kind == 7 && layerId == kLayers.last()) {
                v.status = QString::fromUtf8(kAutomaticBottomViaStatus);
                v.comment = QString::fromUtf8(kAutomaticBottomViaCommentPrefix) + kLayers.first() + QLatin1Char(':') +
                            kLayers.first() + QStringLiteral("_v%1").arg(i);
            }
            addVia(project, layerId, v);
            members.append({layerId, viaId});
        }
        if (kind == 9)
            continue;
        ViaLinking::Link l = link(linkId, members);
        if (kind < 6)
            l.through_stack = stackOver(kLayers);
        links.append(l);
    }
    project.setViaLinks(links);
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    return project;
}

// One edit of the VIAs, the layers or the links, as the commands make them.
void randomEdit(CADProject &project, QSet<QString> &waiting, QRandomGenerator &random, int serial) {
    const int layerIndex = random.bounded(int(kLayers.size()));
    ProjectImage &layer = project.layers()[layerIndex];
    QList<CADVia> vias = layer.vias();
    const int at = vias.isEmpty() ? 0 : random.bounded(int(vias.size()));
    switch (random.bounded(17)) {
    case 0:
    case 1:
    case 2:
        if (!vias.isEmpty())
            vias.removeAt(at);
        break;
    case 3: {
        const QStringList links = {QString(), QStringLiteral("P3"), QStringLiteral("N%1").arg(serial % 4),
                                   QStringLiteral(" P5 ")};
        CADVia v = via(QStringLiteral("new_%1").arg(serial), QPointF(5, 5), links.at(random.bounded(4)));
        vias.insert(random.bounded(int(vias.size()) + 1), v);
        break;
    }
    case 4:
        if (!vias.isEmpty())
            vias[at].center += QPoint(3, 1);
        break;
    case 5:
        if (!vias.isEmpty())
            vias[at].inter_layer_link_id = random.bounded(2) ? QString() : QStringLiteral("P%1").arg(serial % 9);
        break;
    case 6:
        if (!vias.isEmpty()) {
            vias[at].status = QString::fromUtf8(kAutomaticBottomViaStatus);
            vias[at].comment = QString::fromUtf8(kAutomaticBottomViaCommentPrefix) + QStringLiteral("x");
        }
        break;
    case 7:
        if (!vias.isEmpty())
            vias[at].id = random.bounded(3) ? QStringLiteral("renamed_%1").arg(serial) : QStringLiteral(" ");
        break;
    case 8:
        // The whole list made again, its records copied one by one.
        vias = QList<CADVia>(vias.cbegin(), vias.cend());
        if (random.bounded(2))
            std::shuffle(vias.begin(), vias.end(), std::mt19937(serial));
        break;
    case 9:
        layer.setLocked(!layer.isLocked());
        break;
    case 10:
        // A layer leaves its group or joins it again.
        layer.setSynchronizationGroupId(layer.synchronizationGroupId().isEmpty() ? QStringLiteral("grp") : QString());
        break;
    case 11: {
        QList<ViaLinking::Link> links = project.viaLinks();
        if (!links.isEmpty())
            links.removeAt(random.bounded(int(links.size())));
        project.setViaLinks(links);
        break;
    }
    case 12:
        // A MASTER VIA waits, and a key of nothing.
        if (!project.layers().first().vias().isEmpty())
            waiting.insert(joinWithUnitSeparator(
                kLayers.first(),
                project.layers().first().vias().at(random.bounded(int(project.layers().first().vias().size()))).id));
        if (random.bounded(3) == 0)
            waiting.insert(QStringLiteral("nothing"));
        break;
    case 13: {
        // A through VIA placed as the VIA tool places one: a VIA on every layer and its link appended to the list. Its
        // link id may be one that VIAs of a legacy link hold already.
        const QString linkId =
            random.bounded(2) ? QStringLiteral("T%1").arg(serial) : QStringLiteral("P%1").arg(serial % 9);
        QList<ViaLinking::Member> members;
        for (const QString &layerId : kLayers) {
            const QString viaId = layerId + QStringLiteral("_t%1").arg(serial);
            if (layerId == layer.id())
                vias.append(via(viaId, QPointF(7, 7), linkId));
            else
                addVia(project, layerId, via(viaId, QPointF(7, 7), linkId));
            members.append({layerId, viaId});
        }
        ViaLinking::Link through = link(linkId, members);
        through.through_stack = stackOver(kLayers);
        QList<ViaLinking::Link> links = project.viaLinks();
        links.append(through);
        project.setViaLinks(links);
        break;
    }
    case 14: {
        // A link changed where it stands, as a through VIA moved changes its centre, or one that loses a member or
        // names another MASTER VIA.
        QList<ViaLinking::Link> links = project.viaLinks();
        if (links.isEmpty())
            break;
        ViaLinking::Link &changed = links[random.bounded(int(links.size()))];
        switch (random.bounded(3)) {
        case 0:
            changed.board_center_mm = QPointF(serial, 1.0);
            break;
        case 1:
            if (!changed.members.isEmpty())
                changed.members.removeLast();
            break;
        default:
            changed.master_via_id = vias.isEmpty() ? QStringLiteral("gone") : vias.at(at).id;
            changed.master_layer_id = layer.id();
            break;
        }
        project.setViaLinks(links);
        break;
    }
    case 15: {
        // A contact of a through VIA deleted on an inner layer, as the editor deletes one: the VIA goes, and its link,
        // without that member, is put back at the end of the list; now and then another link with it.
        QList<ViaLinking::Link> links = project.viaLinks();
        const qsizetype found =
            std::find_if(links.cbegin(), links.cend(),
                         [&](const ViaLinking::Link &l) {
                             return l.through_stack &&
                                    std::any_of(l.members.cbegin(), l.members.cend(),
                                                [&](const ViaLinking::Member &m) { return m.layer_id == layer.id(); });
                         }) -
            links.cbegin();
        if (found == links.size())
            break;
        ViaLinking::Link changed = links.takeAt(found);
        changed.members.removeIf([&](const ViaLinking::Member &m) {
            if (m.layer_id != layer.id())
                return false;
            vias.removeIf([&m](const CADVia &v) { return v.id == m.via_id; });
            return true;
        });
        links.append(changed);
        if (random.bounded(3) == 0 && links.size() > 2)
            links.append(links.takeAt(random.bounded(int(links.size()) - 1)));
        project.setViaLinks(links);
        break;
    }
    default:
        // Many VIAs at once: beyond what the upkeep follows one by one.
        for (int i = 0; i < 300; ++i)
            vias.append(via(QStringLiteral("bulk_%1_%2").arg(serial).arg(i), QPointF(i, i)));
        break;
    }
    if (!(vias == layer.vias()))
        layer.setVias(vias);
}

} // namespace

class TestViaLinkUpkeep : public QObject {
    Q_OBJECT

private slots:
    void followsEditsAsThePlainUpkeep();
};

void TestViaLinkUpkeep::followsEditsAsThePlainUpkeep() {
    QRandomGenerator random(5);
    for (int board = 0; board < 12; ++board) {
        CADProject project = randomBoard(random);
        if (board % 4 == 3) {
            // A repeated layer id: the VIAs of both layers answer for it.
            ProjectImage twin = project.layers().at(1);
            twin.setVias({via(QStringLiteral("twin_v"), QPointF(1, 1), QStringLiteral("P2"))});
            project.layers().append(twin);
        }
        QSet<QString> waiting;
        ViaLinkUpkeep upkeep;
        for (int serial = 0; serial < 60; ++serial) {
            if (serial > 0)
                randomEdit(project, waiting, random, serial);
            CADProject expected = project;
            const int removed = removeOrphanAutomaticBottomVias(expected);
            const QSet<QString> expectedWaiting = prunePendingMasterVias(expected, waiting);
            const QList<ViaLinking::Link> links = rebuildViaLinkIndex(expected.layers(), expected.viaLinks());
            const bool relinked = links != std::as_const(expected).viaLinks();
            if (relinked)
                expected.setViaLinks(links);

            const ViaLinkUpkeep::Outcome outcome = upkeep.run(project, waiting);
            const QByteArray where = QStringLiteral("board %1, edit %2").arg(board).arg(serial).toUtf8();
            QVERIFY2(outcome.removedVias == removed, where.constData());
            QVERIFY2(outcome.relinked == relinked, where.constData());
            QVERIFY2(waiting == expectedWaiting, where.constData());
            QVERIFY2(project.viaLinks() == expected.viaLinks(), where.constData());
            QVERIFY2(allVias(project) == allVias(expected), where.constData());
        }
    }
}

QTEST_APPLESS_MAIN(TestViaLinkUpkeep)
#include "tst_vialinkupkeep.moc"
