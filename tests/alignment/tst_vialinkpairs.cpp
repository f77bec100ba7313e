/*
 * Tests how vias on two CAD layers are matched by link id, and how the resulting pairs get their
 * colours. Each matching case builds its own board from the fixtures, adds vias, collects pairs
 * for two layers and checks both the list and the count of ambiguous links. The colour case needs
 * no board.
 */
#include "viafixtures.h"
#include "vialinkpairs.h"

#include <QTest>

using namespace ViaFixtures;

class TestViaLinkPairs : public QObject {
    Q_OBJECT

private slots:
    void pairsSortedByLinkIdAsTextIgnoringCase();
    void ambiguousAndOneSidedLinksAreNotPaired();
    void sameLayerHasNoPairs();
    void pairColoursRepeatAfterSix();
};

void TestViaLinkPairs::pairsSortedByLinkIdAsTextIgnoringCase() {
    CADProject project = threeLayerBoard();
    // Mixed case and unpadded numbers expose the sort rule: compared as text, LINK_10 comes before
    // link_2 because '1' sorts before '2', and A precedes b whatever the case.
    const QStringList links = {QStringLiteral("link_2"), QStringLiteral("LINK_10"), QStringLiteral("b"),
                               QStringLiteral("A")};
    for (int i = 0; i < links.size(); ++i) {
        addVia(project, QStringLiteral("cad_top"), via(QStringLiteral("t%1").arg(i), QPointF(10 * i, 5), links[i]));
        addVia(project, QStringLiteral("cad_bottom"),
               via(QStringLiteral("b%1").arg(i), QPointF(10 * i + 1.4, 7), links[i]));
    }
    // A via without a link id must neither form a pair nor count as ambiguous.
    addVia(project, QStringLiteral("cad_top"), via(QStringLiteral("loose"), QPointF(1, 1)));
    // Starting at -1 shows that the call writes the count even when it is zero.
    int ambiguous = -1;
    const QList<ViaPair> pairs = collectLinkedViaPairs(layer(project, QStringLiteral("cad_top")),
                                                       layer(project, QStringLiteral("cad_bottom")), &ambiguous);
    QCOMPARE(ambiguous, 0);
    QStringList order;
    for (const ViaPair &p : pairs)
        order.append(p.linkId);
    QCOMPARE(order, QStringList({"A", "b", "LINK_10", "link_2"}));
    // Index 1 of the loop put t1 at (10, 5) and b1 at (11.4, 7); the pair holds whole pixels, so
    // 11.4 becomes 11.
    const ViaPair expected{QStringLiteral("LINK_10"), QStringLiteral("t1"), QStringLiteral("b1"), QPoint(10, 5),
                           QPoint(11, 7)};
    QCOMPARE(pairs.at(2), expected);
}

void TestViaLinkPairs::ambiguousAndOneSidedLinksAreNotPaired() {
    CADProject project = threeLayerBoard();
    // L1 has one via on top and two on the bottom, so no single partner exists. L2 is the only
    // clean match, and only_top has no partner at all.
    addVia(project, QStringLiteral("cad_top"), via(QStringLiteral("t1"), QPointF(5, 5), QStringLiteral("L1")));
    addVia(project, QStringLiteral("cad_bottom"), via(QStringLiteral("b1"), QPointF(5, 5), QStringLiteral("L1")));
    addVia(project, QStringLiteral("cad_bottom"), via(QStringLiteral("b2"), QPointF(9, 5), QStringLiteral("L1")));
    addVia(project, QStringLiteral("cad_top"), via(QStringLiteral("t2"), QPointF(20, 5), QStringLiteral("L2")));
    addVia(project, QStringLiteral("cad_bottom"), via(QStringLiteral("b3"), QPointF(20, 5), QStringLiteral("L2")));
    addVia(project, QStringLiteral("cad_top"), via(QStringLiteral("t3"), QPointF(30, 5), QStringLiteral("only_top")));
    int ambiguous = -1;
    const QList<ViaPair> pairs = collectLinkedViaPairs(layer(project, QStringLiteral("cad_top")),
                                                       layer(project, QStringLiteral("cad_bottom")), &ambiguous);
    // The count is per link, not per via, and the one-sided link is not included.
    QCOMPARE(ambiguous, 1);
    QCOMPARE(pairs.size(), 1);
    QCOMPARE(pairs.first().linkId, QStringLiteral("L2"));
    QCOMPARE(collectLinkedViaPairs(layer(project, QStringLiteral("cad_top")),
                                   layer(project, QStringLiteral("cad_inner")), &ambiguous)
                 .size(),
             0);
    // The earlier result of 1 must be overwritten, since L1 is not ambiguous between these two
    // layers.
    QCOMPARE(ambiguous, 0);
}

void TestViaLinkPairs::sameLayerHasNoPairs() {
    CADProject project = threeLayerBoard();
    addVia(project, QStringLiteral("cad_top"), via(QStringLiteral("t1"), QPointF(5, 5), QStringLiteral("L1")));
    int ambiguous = -1;
    const ProjectImage &top = layer(project, QStringLiteral("cad_top"));
    // Compared with itself, the layer would match L1 to the very same via, so equal layers must
    // give an empty list.
    QVERIFY(collectLinkedViaPairs(top, top, &ambiguous).isEmpty());
    QCOMPARE(ambiguous, 0);
}

void TestViaLinkPairs::pairColoursRepeatAfterSix() {
    QCOMPARE(viaPairColour(0), QColor("#ff3b30"));
    QCOMPARE(viaPairColour(5), QColor("#ff8c00"));
    // Six colours repeat, so index 6 equals index 0. Index -1 wraps to the last colour, which a
    // plain % would not do, as -1 % 6 is -1 in C++.
    QCOMPARE(viaPairColour(6), viaPairColour(0));
    QCOMPARE(viaPairColour(-1), QColor("#ff8c00"));
}

QTEST_GUILESS_MAIN(TestViaLinkPairs)
#include "tst_vialinkpairs.moc"
