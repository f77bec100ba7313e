/*
 * Checks the helpers that copy lists of records and give shared lists their own storage. The first
 * test compares a copy with a list whose skipped records were removed one by one, then detaches a
 * shared list. The second detaches lists of mixed length in one call. Contents are checked by
 * value and storage by the address of the first record, as Qt lists share their data until one is
 * changed.
 */
#include "cadobjects.h"
#include "listcopy.h"
#include "vialink.h"

#include <QtTest>

// Every record of a copy lands at its place, the skipped ones left out, with the room asked for.
class ListCopyTest : public QObject {
    Q_OBJECT

private slots:
    void copyHoldsTheRecordsButTheSkipped_data();
    void copyHoldsTheRecordsButTheSkipped();
    void listsDetachedTogetherKeepTheirRecords();
};

// The skipped indices are given in rising order without repeats. The test's own removal loop
// depends on that.
void ListCopyTest::copyHoldsTheRecordsButTheSkipped_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QList<qsizetype>>("skipped");
    QTest::newRow("empty") << qsizetype(0) << QList<qsizetype>{};
    QTest::newRow("short, one skipped") << qsizetype(10) << QList<qsizetype>{4};
    QTest::newRow("long, whole") << qsizetype(9000) << QList<qsizetype>{};
    QTest::newRow("long, first") << qsizetype(9000) << QList<qsizetype>{0};
    QTest::newRow("long, last") << qsizetype(9000) << QList<qsizetype>{8999};
    QTest::newRow("long, adjacent") << qsizetype(9000) << QList<qsizetype>{1023, 1024, 1025, 2047, 4096};
    // A long list is copied in runs of 2048 records side by side: records skipped at the runs' edges, and lists kept
    // just below and at the length copied that way.
    QTest::newRow("long, at the runs' edges") << qsizetype(9000) << QList<qsizetype>{2047, 2048, 4095, 4096, 6143};
    // Skipping two records leaves 4095 here and 4096 in the next row, the two sides of the length
    // at which runs are used.
    QTest::newRow("kept just below side by side") << qsizetype(4097) << QList<qsizetype>{0, 1};
    QTest::newRow("kept side by side") << qsizetype(4098) << QList<qsizetype>{0, 4097};
    // Skips 3, 10, 17 and so on up to 8998, which is 1286 records, so 7714 are kept and each run
    // has many gaps.
    QList<qsizetype> many;
    for (qsizetype i = 3; i < 9000; i += 7)
        many.append(i);
    QTest::newRow("long, many") << qsizetype(9000) << many;
}

void ListCopyTest::copyHoldsTheRecordsButTheSkipped() {
    QFETCH(qsizetype, size);
    QFETCH(QList<qsizetype>, skipped);
    QList<ViaLinking::Link> links;
    for (qsizetype i = 0; i < size; ++i) {
        ViaLinking::Link link;
        link.id = QStringLiteral("link_%1").arg(i);
        link.members.append({QStringLiteral("top"), QStringLiteral("via_%1").arg(i)});
        links.append(link);
    }
    QList<ViaLinking::Link> expected = links;
    // Removes from the back, so the indices still to come keep pointing at the right records.
    for (qsizetype k = skipped.size() - 1; k >= 0; --k)
        expected.removeAt(skipped.at(k));

    // The 3 asks for spare room, so that records can be added to the copy without a new
    // allocation.
    const QList<ViaLinking::Link> copy = ViaStack::copiedList(links, skipped, 3);
    QCOMPARE(copy, expected);
    QVERIFY(copy.capacity() >= copy.size() + 3);
    // An empty list may have no storage at all, so addresses are compared only when there are
    // records.
    QVERIFY(size == 0 || copy.constData() != links.constData());

    QList<ViaLinking::Link> shared = links;
    ViaStack::detachList(shared);
    QCOMPARE(shared, links);
    QVERIFY(size == 0 || shared.constData() != links.constData());
}

// Long and short shared lists are copied, each whole and in its order; a list held alone keeps its storage.
void ListCopyTest::listsDetachedTogetherKeepTheirRecords() {
    // The layer name goes into each id, so records that ended up in the wrong list would be
    // noticed.
    const auto vias = [](qsizetype size, const QString &layer) {
        QList<CADVia> list;
        for (qsizetype i = 0; i < size; ++i) {
            CADVia via;
            via.id = QStringLiteral("%1_via_%2").arg(layer).arg(i);
            via.center = QPoint(int(i), int(i % 7));
            list.append(via);
        }
        return list;
    };
    // Three of the lists are longer than 4096 records and one is short, so both ways of copying
    // happen in one call.
    const QList<QList<CADVia>> originals = {vias(9000, QStringLiteral("top")), vias(10, QStringLiteral("inner")),
                                            vias(6000, QStringLiteral("bottom")), vias(4097, QStringLiteral("alone"))};
    QList<QList<CADVia>> working = originals;
    // Gives the last list storage of its own beforehand, while the others still share theirs with
    // "originals". Its address is kept to show that it isn't copied again.
    working[3].detach();
    const CADVia *alone = working.at(3).constData();
    std::vector<QList<CADVia> *> lists;
    // The addresses of the lists are collected, so "working" must not grow or shrink until
    // detachLists() is done.
    for (QList<CADVia> &list : working)
        lists.push_back(&list);
    ViaStack::detachLists(lists);
    for (qsizetype i = 0; i < originals.size(); ++i) {
        // Reads through at(), which doesn't detach, so the check itself cannot cause the
        // separation it looks for.
        QCOMPARE(working.at(i), originals.at(i));
        QVERIFY(working.at(i).constData() != originals.at(i).constData());
    }
    QCOMPARE(working.at(3).constData(), alone);
}

QTEST_GUILESS_MAIN(ListCopyTest)
#include "test_vias_listcopy.moc"
