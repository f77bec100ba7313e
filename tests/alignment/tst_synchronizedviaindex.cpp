/*
 * Checks which VIAs count as linked through all copper layers and which MASTER VIAs remain
 * pending. A link is an id shared by VIAs on different layers, and a VIA is named by its layer id
 * and VIA id joined with a unit separator. Completeness is asked both of a free function and of an
 * index built from the project, and the two must agree. The pruning test then deletes VIAs and
 * checks which pending keys are dropped and which are added.
 */
#include "synchronizedviaindex.h"
#include "viafixtures.h"

#include <QTest>

using namespace ViaFixtures;

namespace {

const QString kTop = QStringLiteral("cad_top");
const QString kInner = QStringLiteral("cad_inner");
const QString kBottom = QStringLiteral("cad_bottom");
const QString kLink = QStringLiteral("L");

// The layer id comes first. Swapping the two would give a well-formed key that names a layer which
// does not exist.
QString key(const QString &layerId, const QString &viaId) {
    return joinWithUnitSeparator(layerId, viaId);
}

// The MASTER VIA "m" on TOP carries the link; `linkedOn` lists the other layers whose VIA carries it too.
CADProject linkedBoard(const QStringList &linkedOn) {
    CADProject project = threeLayerBoard();
    addVia(project, kTop, via(QStringLiteral("m"), QPointF(10.0, 10.0), kLink));
    for (const QString &layerId : linkedOn)
        addVia(project, layerId, via(QStringLiteral("v_") + layerId, QPointF(10.0, 10.0), kLink));
    return project;
}

// Starts as a copper layer and changes only the type, so the type alone decides whether the layer
// has to be reached.
ProjectImage silkscreenLayer() {
    ProjectImage silk = copperLayer(QStringLiteral("cad_silk"), QStringLiteral("TOP"));
    silk.setGerberLayerType(QStringLiteral("SILKSCREEN"));
    return silk;
}

} // namespace

class TestSynchronizedViaIndex : public QObject {
    Q_OBJECT

private slots:
    void keys();
    void completeness_data();
    void completeness();
    void lookupsOfTheIndex();
    void pruning_data();
    void pruning();
};

void TestSynchronizedViaIndex::keys() {
    QCOMPARE(joinWithUnitSeparator(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a\u001Fb"));
    QString first, second;
    // Only the first separator splits the key; a later one stays in the second part. A key with
    // either half missing, or with no separator, is refused.
    QVERIFY(splitAtUnitSeparator(QStringLiteral("a\u001Fb\u001Fc"), &first, &second));
    QCOMPARE(first, QStringLiteral("a"));
    QCOMPARE(second, QStringLiteral("b\u001Fc"));
    for (const QString &malformed :
         {QStringLiteral("\u001Fb"), QStringLiteral("a\u001F"), QStringLiteral("ab"), QString()})
        QVERIFY(!splitAtUnitSeparator(malformed, &first, &second));
}

void TestSynchronizedViaIndex::completeness_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<QString>("viaId");
    QTest::addColumn<bool>("complete");
    // With a single copper layer there is nothing else to reach, so even a VIA without a link is
    // complete. The same kind of VIA on a board with three layers is not, as the row without a
    // link id shows.
    QTest::newRow("one copper layer, no link") << 0 << kTop << QStringLiteral("solo") << true;
    QTest::newRow("TOP and BOTTOM of three") << 1 << kTop << QStringLiteral("m") << false;
    QTest::newRow("TOP, INNER and BOTTOM") << 2 << kTop << QStringLiteral("m") << true;
    QTest::newRow("the INNER member asks the same") << 2 << kInner << QStringLiteral("v_cad_inner") << true;
    QTest::newRow("no link id") << 3 << kTop << QStringLiteral("bare") << false;
    QTest::newRow("through VIA") << 4 << kTop << QStringLiteral("m") << true;
    QTest::newRow("a layer is counted once") << 5 << kTop << QStringLiteral("m") << false;
    QTest::newRow("silkscreen need not be reached") << 6 << kTop << QStringLiteral("m") << true;
    QTest::newRow("silkscreen does not reach") << 7 << kTop << QStringLiteral("m") << false;
    QTest::newRow("link ids are trimmed") << 8 << kTop << QStringLiteral("m") << true;
    // A layer or VIA that cannot be found counts as complete, so a stale id is not reported as
    // unfinished work.
    QTest::newRow("unknown layer") << 2 << QStringLiteral("gone") << QStringLiteral("m") << true;
    QTest::newRow("unknown VIA") << 1 << kTop << QStringLiteral("gone") << true;
    QTest::newRow("VIA on a Crop layer") << 9 << QStringLiteral("crop") << QStringLiteral("c") << true;
}

void TestSynchronizedViaIndex::completeness() {
    QFETCH(int, scenario);
    QFETCH(QString, layerId);
    QFETCH(QString, viaId);
    QFETCH(bool, complete);
    CADProject project;
    switch (scenario) {
    case 0:
        project.layers().append(copperLayer(kTop, QStringLiteral("TOP")));
        addVia(project, kTop, via(QStringLiteral("solo"), QPointF(1.0, 1.0)));
        break;
    case 1:
        project = linkedBoard({kBottom});
        break;
    case 2:
        project = linkedBoard({kInner, kBottom});
        break;
    case 3:
        project = linkedBoard({kInner, kBottom});
        addVia(project, kTop, via(QStringLiteral("bare"), QPointF(5.0, 5.0)));
        break;
    case 4: {
        project = linkedBoard({});
        // Only the TOP layer has a VIA with this link. Setting through_stack on the link is enough
        // to make it complete without members on the other layers.
        ViaLinking::Link through = link(kLink, {{kTop, QStringLiteral("m")}});
        through.through_stack = ThroughViaStack();
        project.setViaLinks({through});
        break;
    }
    case 5:
        project = linkedBoard({kBottom});
        // Three VIAs now carry the link, as many as there are copper layers, but two of them are
        // on TOP. The count has to go by layers, so the inner one is still missed.
        addVia(project, kTop, via(QStringLiteral("m2"), QPointF(20.0, 20.0), kLink));
        break;
    case 6:
        project = linkedBoard({kInner, kBottom});
        project.layers().append(silkscreenLayer());
        break;
    case 7:
        project = linkedBoard({kBottom});
        project.layers().append(silkscreenLayer());
        // The link again reaches three layers, but one is the silkscreen, which cannot stand in
        // for the missing inner copper layer.
        addVia(project, QStringLiteral("cad_silk"), via(QStringLiteral("s"), QPointF(10.0, 10.0), kLink));
        break;
    case 8:
        project = linkedBoard({kInner, kBottom});
        // Replaces the MASTER's VIA with one whose link id has spaces around it; it must still
        // join the others under "L".
        layer(project, kTop).setVias({via(QStringLiteral("m"), QPointF(10.0, 10.0), QStringLiteral(" L "))});
        break;
    case 9: {
        project = linkedBoard({kBottom});
        // The board's own link is incomplete and this VIA has no link, yet it counts as complete
        // because the question does not apply to a Crop layer.
        ProjectImage crop = copperLayer(QStringLiteral("crop"), QString());
        crop.setLayerKind(QStringLiteral("CROP"));
        crop.setVias({via(QStringLiteral("c"), QPointF(1.0, 1.0))});
        project.layers().append(crop);
        break;
    }
    default:
        break;
    }
    QCOMPARE(isViaLinkComplete(project, layerId, viaId), complete);
    QCOMPARE(SynchronizedViaIndex(project).isViaLinkComplete(layerId, viaId), complete);
}

void TestSynchronizedViaIndex::lookupsOfTheIndex() {
    CADProject project = linkedBoard({kBottom});
    // Of two VIAs with one id the later is found; of two carrying a link the earlier is its first.
    addVia(project, kBottom, via(QStringLiteral("v_cad_bottom"), QPointF(30.0, 30.0), QStringLiteral(" L")));
    ProjectImage twin = copperLayer(kInner, QStringLiteral("INNER"));
    twin.setName(QStringLiteral("later twin"));
    project.layers().append(twin);
    // The index is built after the last change to the project, because its lookups hand out
    // pointers into the project's own VIA lists, as the address comparisons below require.
    const SynchronizedViaIndex index(project);
    QCOMPARE(index.layerById(kInner)->name(), QStringLiteral("later twin"));
    QVERIFY(!index.layerById(QStringLiteral("gone")));
    const ViaRef found = index.findVia(kBottom, QStringLiteral("v_cad_bottom"));
    QCOMPARE(found.index, 1);
    QCOMPARE(found.via, &project.findLayer(kBottom)->vias().at(1));
    QCOMPARE(index.findVia(kBottom, QStringLiteral("gone")).index, -1);
    QCOMPARE(index.firstViaWithLink(kBottom, kLink), &project.findLayer(kBottom)->vias().at(0));
    // Link ids are trimmed when the index is built but not when it is asked, so callers must pass
    // the trimmed form.
    QVERIFY(!index.firstViaWithLink(kBottom, QStringLiteral(" L")));
    QVERIFY(!index.firstViaWithLink(kInner, kLink));
}

void TestSynchronizedViaIndex::pruning_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QStringList>("expected");
    const QString master = key(kTop, QStringLiteral("m"));
    QTest::newRow("incomplete MASTER stays") << 0 << QStringList{master} << QStringList{master};
    QTest::newRow("deleted MASTER VIA goes") << 1 << QStringList{master} << QStringList{};
    QTest::newRow("malformed keys go") << 0
                                       << QStringList{kTop + QChar(0x1F), QChar(0x1F) + QStringLiteral("m"),
                                                      QStringLiteral("no separator")}
                                       << QStringList{};
    QTest::newRow("a layer that is not the MASTER")
        << 0 << QStringList{key(kBottom, QStringLiteral("v_cad_bottom"))} << QStringList{};
    QTest::newRow("complete link goes") << 2 << QStringList{master} << QStringList{};
    // Pruning can also add a key: a stored link that has lost a member puts its MASTER VIA back
    // among the pending ones. Falling short is not enough for that, since the row with malformed
    // keys has an incomplete link and still ends with nothing pending.
    QTest::newRow("deleted BOTTOM member makes the MASTER pending") << 3 << QStringList{} << QStringList{master};
    QTest::newRow("deleted member of a deleted MASTER") << 4 << QStringList{} << QStringList{};
}

void TestSynchronizedViaIndex::pruning() {
    QFETCH(int, scenario);
    QFETCH(QStringList, pending);
    QFETCH(QStringList, expected);
    const QStringList linkedOn = scenario >= 2 ? QStringList{kInner, kBottom} : QStringList{kBottom};
    CADProject project = linkedBoard(linkedOn);
    // The links as they stood before the deletion.
    QList<ViaLinking::Member> members{{kTop, QStringLiteral("m")}};
    for (const QString &layerId : linkedOn)
        members.append({layerId, QStringLiteral("v_") + layerId});
    // The stored links must name the members before the VIAs are removed below. The difference
    // between the two is what shows that a member was deleted.
    project.setViaLinks({link(kLink, members)});
    if (scenario == 1 || scenario == 4)
        layer(project, kTop).setVias({});
    if (scenario == 3 || scenario == 4)
        layer(project, kBottom).setVias({});
    // Both sides are compared as sets, so the order of the keys has no effect.
    const QSet<QString> pruned = prunePendingMasterVias(project, QSet<QString>(pending.cbegin(), pending.cend()));
    QCOMPARE(pruned, QSet<QString>(expected.cbegin(), expected.cend()));
}

QTEST_GUILESS_MAIN(TestSynchronizedViaIndex)
#include "tst_synchronizedviaindex.moc"
