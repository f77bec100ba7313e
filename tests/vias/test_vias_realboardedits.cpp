// Through-VIA placement and the passage check on the real board (KiCad's "video" demo as a project: four copper
// layers, through VIAs with passages on the inner layers), compared with the plain whole computations: clicks at,
// near and between the board's through VIAs pick, refuse, restore and create exactly as before (also on the board after
// edits), the form of a move its release reads is the whole move's, and the passage check of placements and moves near
// and far from copper gives the same lines as the check over the whole copper.

#include "literalthroughviaplacement.h"
#include "passageclearance.h"
#include "realboard.h"
#include "throughviaedits.h"
#include "throughviamodel.h"
#include "throughviaplacement.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

namespace {

// The ids a change made up (fresh UUIDs) renamed by order of appearance, so that two runs of one edit compare.
class FreshIds {
public:
    explicit FreshIds(const QSet<QString> &known) : m_known(known) {}

    void rename(QString &id) {
        if (id.isEmpty() || m_known.contains(id))
            return;
        auto found = m_names.constFind(id);
        if (found == m_names.constEnd())
            found = m_names.insert(id, QStringLiteral("fresh-%1").arg(m_names.size()));
        id = *found;
    }
    void rename(QList<CADVia> &vias) {
        for (CADVia &via : vias) {
            rename(via.id);
            rename(via.inter_layer_link_id);
        }
    }
    void rename(ViaStack::UndoState &state) {
        for (ViaStack::LayerVias &entry : state.layers)
            rename(entry.vias);
        for (ViaStack::LinkState &link : state.links) {
            rename(link.linkId);
            if (!link.link)
                continue;
            rename(link.link->id);
            rename(link.link->master_via_id);
            for (ViaLinking::Member &member : link.link->members)
                rename(member.via_id);
        }
    }
    ViaStack::ThroughViaChange renamed(ViaStack::ThroughViaChange change) {
        rename(change.viaId);
        rename(change.before);
        rename(change.after);
        for (ViaStack::ViaListWrite &write : change.writes) {
            rename(write.before);
            rename(write.after);
        }
        return change;
    }

private:
    const QSet<QString> &m_known;
    QHash<QString, QString> m_names;
};

void compareChanges(const ViaStack::ThroughViaChange &actual, const ViaStack::ThroughViaChange &expected,
                    const QSet<QString> &known) {
    FreshIds actualIds(known);
    FreshIds expectedIds(known);
    const ViaStack::ThroughViaChange a = actualIds.renamed(actual);
    const ViaStack::ThroughViaChange e = expectedIds.renamed(expected);
    QCOMPARE(a.handled, e.handled);
    QCOMPARE(a.error, e.error);
    QCOMPARE(a.viaId, e.viaId);
    QCOMPARE(a.linksAppended, e.linksAppended);
    QVERIFY(a.before == e.before);
    QVERIFY(a.after == e.after);
    QCOMPARE(a.writes.size(), e.writes.size());
    for (qsizetype i = 0; i < a.writes.size(); ++i) {
        QCOMPARE(a.writes.at(i).layerId, e.writes.at(i).layerId);
        QVERIFY(a.writes.at(i).before == e.writes.at(i).before);
        QVERIFY(a.writes.at(i).after == e.writes.at(i).after);
        QCOMPARE(a.writes.at(i).splices.size(), e.writes.at(i).splices.size());
    }
}

// The layers the editor checks the passages of a change on: those of its links' passages, in project order.
QList<ProjectImage> passageLayersOf(const QList<ProjectImage> &layers, const ViaStack::ThroughViaChange &change) {
    QSet<QString> ids;
    for (const ViaStack::LinkState &state : change.after.links) {
        if (!state.link || !state.link->through_stack)
            continue;
        for (const ThroughViaStackLayer &entry : state.link->through_stack->layers) {
            if (entry.mode == ThroughViaStackLayer::Passage)
                ids.insert(entry.layer_id);
        }
    }
    QList<ProjectImage> passage;
    for (const ProjectImage &layer : layers) {
        if (ids.contains(layer.id()))
            passage.append(layer);
    }
    return passage;
}

} // namespace

class RealBoardViaEditsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void placementMatchesWholeComputation_data();
    void placementMatchesWholeComputation();
    void releaseFormMatchesWholeMove_data();
    void releaseFormMatchesWholeMove();
    void passageCheckMatchesWholeGeometry_data();
    void passageCheckMatchesWholeGeometry();

private:
    const ProjectImage *layerOfSide(const QString &side) const;
    // Points of the layer at, just inside and just outside the pick radius of the through VIAs' centres and of the
    // VIAs of the other copper layers, between two neighbouring centres, and anywhere.
    QList<QPointF> clicksOn(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                            const ProjectImage &layer, double pick, int seed) const;
    // The board after edits the placement must read as they are: through VIAs placed by clicks, some through VIAs
    // taking BOTTOM as their MASTER layer, and reference VIAs repeated further down the list elsewhere (the later one
    // is the one the id names).
    void editBoard(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links) const;

    QTemporaryDir m_folder;
    CADProject m_project;
    QSet<QString> m_knownIds;
};

void RealBoardViaEditsTest::initTestCase() {
    if (!realBoardExists())
        QSKIP("The real board is not on this machine.");
    QVERIFY(m_folder.isValid());
    QString error;
    QVERIFY2(readRealBoard(m_folder, &m_project, &error), qPrintable(error));
    for (const ProjectImage &layer : m_project.layers()) {
        for (const CADVia &via : layer.vias())
            m_knownIds.insert(via.id);
    }
    for (const ViaLinking::Link &link : m_project.viaLinks())
        m_knownIds.insert(link.id);
    QVERIFY(layerOfSide(QStringLiteral("TOP")) && layerOfSide(QStringLiteral("BOTTOM")) &&
            layerOfSide(QStringLiteral("INNER")));
}

const ProjectImage *RealBoardViaEditsTest::layerOfSide(const QString &side) const {
    for (const ProjectImage &layer : m_project.layers()) {
        if (ViaStack::isSynchronizedCopperLayer(layer) && layer.gerberLayerSide() == side)
            return &layer;
    }
    return nullptr;
}

QList<QPointF> RealBoardViaEditsTest::clicksOn(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                               const ProjectImage &layer, double pick, int seed) const {
    QList<QPointF> centres;
    LayerCanvasRectCache cache = ViaStack::makeCanvasRectCache(layers);
    const ViaStack::ViaCentreIndex index = ViaStack::indexViaCentres(layers);
    for (const ViaLinking::Link &link : links) {
        if (link.through_stack)
            if (const std::optional<QPointF> centre = ViaStack::masterCentreOnLayer(cache, layers, link, layer, index))
                centres.append(*centre);
    }
    for (const ProjectImage &other : layers) {
        if (&other == &layer || !ViaStack::isSynchronizedCopperLayer(other))
            continue;
        for (const CADVia &via : other.vias()) {
            if (const std::optional<QPointF> mapped =
                    ViaStack::mapViaCentreToLayer(cache, other, ViaStack::viaCentre(via), layer))
                centres.append(*mapped);
        }
    }
    QRandomGenerator random(seed);
    QList<QPointF> clicks;
    const double step = std::max(pick, 1.0);
    for (qsizetype i = 0; i < centres.size(); i += std::max<qsizetype>(1, centres.size() / 120)) {
        const QPointF centre = centres.at(i);
        clicks << centre << centre + QPointF(pick * 0.999, 0.0) << centre + QPointF(0.0, -pick * 1.001)
               << centre + QPointF(step * 3.0, step * 2.0);
        // Halfway to the nearest other centre: two VIAs within the pick radius there when they are close.
        std::optional<QPointF> nearest;
        for (const QPointF &other : std::as_const(centres)) {
            const double d = QLineF(other, centre).length();
            if (d > 1e-9 && (!nearest || d < QLineF(*nearest, centre).length()))
                nearest = other;
        }
        if (nearest)
            clicks << (centre + *nearest) / 2.0;
    }
    for (int i = 0; i < 60; ++i)
        clicks << QPointF(random.bounded(double(layer.imageWidth())), random.bounded(double(layer.imageHeight())));
    return clicks;
}

void RealBoardViaEditsTest::editBoard(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links) const {
    const QString top = layerOfSide(QStringLiteral("TOP"))->id();
    const QString bottom = layerOfSide(QStringLiteral("BOTTOM"))->id();
    const ProjectImage *topLayer = ViaStack::findLayerById(layers, top);
    QRandomGenerator random(11);
    for (int placed = 0; placed < 12;) {
        const QPointF click(random.bounded(double(topLayer->imageWidth())),
                            random.bounded(double(topLayer->imageHeight())));
        const ViaStack::ThroughViaChange change = ViaStack::placeThroughVia(layers, links, top, click, 0.8, 0.4, 0.0);
        if (!change.handled || !change.error.isEmpty() || change.after.layers.isEmpty())
            continue;
        ViaStack::restoreUndoState(layers, links, change.after);
        topLayer = ViaStack::findLayerById(layers, top);
        ++placed;
    }
    QList<CADVia> topVias = topLayer->vias();
    for (qsizetype i = 0; i < links.size(); ++i) {
        ViaLinking::Link &link = links[i];
        if (!link.through_stack)
            continue;
        if (i % 5 == 1) {
            for (const ViaLinking::Member &member : std::as_const(link.members)) {
                if (member.layer_id == bottom) {
                    link.master_layer_id = bottom;
                    link.master_via_id = member.via_id;
                }
            }
        } else if (i % 7 == 3 && link.master_layer_id == top) {
            for (const CADVia &via : topLayer->vias()) {
                if (via.id != link.master_via_id)
                    continue;
                CADVia repeated = via;
                repeated.precise_image_center = ViaStack::viaCentre(via) + QPointF(30.0, -20.0);
                topVias.append(repeated);
                break;
            }
        }
    }
    ViaStack::findLayerById(layers, top)->setVias(topVias);
}

void RealBoardViaEditsTest::placementMatchesWholeComputation_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("pick");
    QTest::addColumn<bool>("edited");
    QTest::newRow("TOP, pick 0") << QStringLiteral("TOP") << 0.0 << false;
    QTest::newRow("TOP, pick 8") << QStringLiteral("TOP") << 8.0 << false;
    QTest::newRow("TOP, pick 40") << QStringLiteral("TOP") << 40.0 << false;
    QTest::newRow("TOP, pick 400 (many VIAs near)") << QStringLiteral("TOP") << 400.0 << false;
    QTest::newRow("BOTTOM, pick 8") << QStringLiteral("BOTTOM") << 8.0 << false;
    QTest::newRow("INNER, pick 8") << QStringLiteral("INNER") << 8.0 << false;
    QTest::newRow("INNER, pick 40") << QStringLiteral("INNER") << 40.0 << false;
    QTest::newRow("edited, TOP, pick 8") << QStringLiteral("TOP") << 8.0 << true;
    QTest::newRow("edited, TOP, pick 40") << QStringLiteral("TOP") << 40.0 << true;
    QTest::newRow("edited, BOTTOM, pick 8") << QStringLiteral("BOTTOM") << 8.0 << true;
    QTest::newRow("edited, INNER, pick 40") << QStringLiteral("INNER") << 40.0 << true;
}

void RealBoardViaEditsTest::placementMatchesWholeComputation() {
    QFETCH(QString, side);
    QFETCH(double, pick);
    QFETCH(bool, edited);
    QList<ProjectImage> layers = m_project.layers();
    QList<ViaLinking::Link> links = m_project.viaLinks();
    if (edited)
        editBoard(layers, links);
    const ProjectImage *layer = ViaStack::findLayerById(layers, layerOfSide(side)->id());
    QSet<QString> outcomes;
    for (const QPointF &click : clicksOn(layers, links, *layer, pick, int(pick) + side.size())) {
        const ViaStack::ThroughViaChange placed =
            ViaStack::placeThroughVia(layers, links, layer->id(), click, 0.8, 0.4, pick);
        const ViaStack::ThroughViaChange plain =
            literal::placeThroughVia(layers, links, layer->id(), click, 0.8, 0.4, pick);
        compareChanges(placed, plain, m_knownIds);
        if (QTest::currentTestFailed()) {
            qWarning() << "click" << click;
            return;
        }
        outcomes.insert(!placed.handled                ? QStringLiteral("ordinary")
                        : !placed.error.isEmpty()      ? placed.error
                        : placed.linksAppended         ? QStringLiteral("created")
                        : placed.after.links.isEmpty() ? QStringLiteral("selected")
                                                       : QStringLiteral("contact added"));
    }
    // The clicks reach more than one answer: picks, refusals and new VIAs.
    QVERIFY2(outcomes.size() >= 2, qPrintable(QStringList(outcomes.cbegin(), outcomes.cend()).join(u'|')));
}

void RealBoardViaEditsTest::releaseFormMatchesWholeMove_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<bool>("passages");
    QTest::newRow("TOP, as drawn (every layer a contact)") << QStringLiteral("TOP") << false;
    QTest::newRow("TOP, inner layers passed") << QStringLiteral("TOP") << true;
    QTest::newRow("INNER, inner layers passed") << QStringLiteral("INNER") << true;
}

// The release of a drag reads only what the passage check reads: it is the whole change's, refusals included, without
// the moved lists where the check does not read them.
void RealBoardViaEditsTest::releaseFormMatchesWholeMove() {
    QFETCH(QString, side);
    QFETCH(bool, passages);
    QList<ProjectImage> layers = m_project.layers();
    QList<ViaLinking::Link> links = m_project.viaLinks();
    if (passages) {
        // The hole passes the inner layers (their contacts stay in the members: the move reads only the modes).
        for (ViaLinking::Link &link : links) {
            if (!link.through_stack)
                continue;
            QList<ThroughViaStackLayer> &entries = link.through_stack->layers;
            for (qsizetype e = 1; e + 1 < entries.size(); ++e)
                entries[e].mode = ThroughViaStackLayer::Passage;
        }
    }
    const ProjectImage *layer = ViaStack::findLayerById(layers, layerOfSide(side)->id());
    QRandomGenerator random(side.size() + int(passages));
    QSet<QString> outcomes;
    const QList<CADVia> &vias = layer->vias();
    for (qsizetype i = 0; i < vias.size(); i += std::max<qsizetype>(1, vias.size() / 80)) {
        // Near moves, and far ones that leave some layer's canvas.
        const double reach = i % 3 == 0 ? 5000.0 : 20.0;
        const QPointF moved =
            ViaStack::viaCentre(vias.at(i)) + QPointF(random.bounded(2.0 * reach) - reach, random.bounded(reach));
        const ViaStack::ThroughViaChange whole =
            ViaStack::moveThroughVia(layers, links, layer->id(), vias.at(i).id, moved);
        const ViaLinking::Link *link = ViaStack::findThroughViaLink(links, *layer, vias.at(i).id);
        const bool passes = link && std::any_of(link->through_stack->layers.cbegin(),
                                                link->through_stack->layers.cend(), [](const ThroughViaStackLayer &e) {
                                                    return e.mode == ThroughViaStackLayer::Passage;
                                                });
        QCOMPARE(passes && passages, passes);
        const ViaStack::ThroughViaChange part =
            ViaStack::moveThroughVia(layers, links, layer->id(), vias.at(i).id, moved, ViaStack::MoveParts::Check);
        QCOMPARE(part.handled, whole.handled);
        QCOMPARE(part.error, whole.error);
        QCOMPARE(part.viaId, whole.viaId);
        QVERIFY(part.before == whole.before);
        if (whole.error.isEmpty()) {
            QVERIFY(part.after.links == whole.after.links);
            QVERIFY(part.after.layers == (passes ? whole.after.layers : QList<ViaStack::LayerVias>()));
            QCOMPARE(part.writes.size(), passes ? whole.writes.size() : 0);
        }
        outcomes.insert(!whole.handled ? QStringLiteral("not handled") : whole.error.left(12));
        if (passes && whole.error.isEmpty())
            outcomes.insert(QStringLiteral("moved with passages"));
    }
    // Moves that go through (past passages where the board has them) and moves that are refused.
    QVERIFY2(outcomes.contains(QString()) && outcomes.contains(QStringLiteral("moved with passages")) == passages &&
                 outcomes.size() >= 2,
             qPrintable(QStringList(outcomes.cbegin(), outcomes.cend()).join(u'|')));
}

void RealBoardViaEditsTest::passageCheckMatchesWholeGeometry_data() {
    QTest::addColumn<double>("clearance");
    QTest::addColumn<double>("offset");
    QTest::newRow("placed, as drawn") << -1.0 << 0.0;
    QTest::newRow("moved a little") << -1.0 << 3.0;
    QTest::newRow("moved far") << -1.0 << 60.0;
    QTest::newRow("wide clearance") << 0.6 << 0.0;
    QTest::newRow("clearance reaching 30 lines") << 6.0 << 0.0;
}

void RealBoardViaEditsTest::passageCheckMatchesWholeGeometry() {
    QFETCH(double, clearance);
    QFETCH(double, offset);
    const QList<ProjectImage> &layers = m_project.layers();
    const QList<ComponentLibrary::ComponentInstance> *instances = &m_project.componentInstances();
    const ProjectImage *top = layerOfSide(QStringLiteral("TOP"));
    QList<ViaStack::ThroughViaChange> changes;
    // Moves of the board's own through VIAs, and new through VIAs at random clicks.
    QList<ViaLinking::Link> links = m_project.viaLinks();
    if (clearance >= 0.0) {
        for (ViaLinking::Link &link : links) {
            if (link.through_stack)
                link.through_stack->passage_clearance_mm = clearance;
        }
    }
    QRandomGenerator random(int(offset * 10 + clearance * 100 + 7));
    const QList<CADVia> &vias = top->vias();
    for (qsizetype i = 0; i < vias.size() && changes.size() < 150; i += std::max<qsizetype>(1, vias.size() / 150)) {
        const double angle = random.bounded(6.283);
        const QPointF moved = ViaStack::viaCentre(vias.at(i)) + offset * QPointF(std::cos(angle), std::sin(angle));
        const ViaStack::ThroughViaChange change =
            ViaStack::moveThroughVia(layers, links, top->id(), vias.at(i).id, moved);
        if (change.handled && change.error.isEmpty())
            changes.append(change);
    }
    for (int i = 0; i < 60; ++i) {
        const QPointF click(random.bounded(double(top->imageWidth())), random.bounded(double(top->imageHeight())));
        ViaStack::ThroughViaChange change = ViaStack::placeThroughVia(layers, links, top->id(), click, 0.8, 0.4, 0.0);
        if (clearance >= 0.0) {
            for (ViaStack::LinkState &state : change.after.links) {
                if (state.link && state.link->through_stack)
                    state.link->through_stack->passage_clearance_mm = clearance;
            }
        }
        changes.append(change);
    }
    int refused = 0;
    int clear = 0;
    // One set of kept boxes for every check, as the editor keeps them between its edits.
    ViaStack::PassageBoxes kept;
    for (const ViaStack::ThroughViaChange &change : std::as_const(changes)) {
        const QList<ProjectImage> passage = passageLayersOf(layers, change);
        const QStringList near = ViaStack::checkPassageClearanceNear(layers, change, passage, instances);
        const QStringList whole =
            ViaStack::checkPassageClearance(layers, change, ViaStack::layerCopperGeometry(passage, instances));
        QCOMPARE(near, whole);
        QCOMPARE(ViaStack::checkPassageClearanceNear(layers, change, passage, instances, &kept), whole);
        (whole.isEmpty() ? clear : refused) += 1;
    }
    // Each row meets passages that are clear and passages that are not (the widest clearance meets copper everywhere).
    QVERIFY(refused > 0);
    QVERIFY(clear > 0 || clearance > 1.0);
}

QTEST_GUILESS_MAIN(RealBoardViaEditsTest)
#include "test_vias_realboardedits.moc"
