/*
 * Checks that a list of boxes kept beside a list of objects can follow an edit of that list and
 * then be restored. Plain ints take the place of the objects, so the expected boxes are those
 * computed afresh from the ints. Each row describes its edit as a ListChange; patchNearBoxes
 * changes the boxes in place and returns the patch that unpatchNearBoxes needs to undo it.
 */
#include "nearboxpatch.h"

#include <QtTest>

using namespace Electrical;

// The boxes of a layer's objects patched to an edited list and put back: patched, they are the boxes of every object
// after; put back, those before, each at its place.
class NearBoxPatchTest : public QObject {
    Q_OBJECT

private slots:
    void patchedAndPutBack_data();
    void patchedAndPutBack();
};

namespace {

// Different values give different boxes, 3 giving (3, -3, 4, 2), so a box in the wrong place shows
// up.
QRectF boxOf(int value) {
    return QRectF(value, -value, 1.0 + value, 2.0);
}

QList<QRectF> boxesOf(const QList<int> &values) {
    QList<QRectF> boxes;
    for (const int value : values)
        boxes.append(boxOf(value));
    return boxes;
}

} // namespace

void NearBoxPatchTest::patchedAndPutBack_data() {
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<qsizetype>("head");
    QTest::addColumn<qsizetype>("tail");
    QTest::addColumn<QList<qsizetype>>("changedAt");

    const QList<int> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("one changed in place in the head")
        << ten << QList<int>{0, 1, 42, 3, 4, 5, 6, 7, 8, 9} << qsizetype(10) << qsizetype(0) << QList<qsizetype>{2};
    QTest::newRow("changed in the head and the tail")
        << ten << QList<int>{40, 1, 2, 3, 4, 5, 6, 7, 8, 49} << qsizetype(5) << qsizetype(5) << QList<qsizetype>{0, 9};
    QTest::newRow("one added in the middle")
        << ten << QList<int>{0, 1, 2, 3, 4, 50, 5, 6, 7, 8, 9} << qsizetype(5) << qsizetype(5) << QList<qsizetype>{};
    // Head 3 keeps 0, 1, 2 and tail 4 pairs 6, 7, 8, 9 with 6, 7, 8, 99. Between them 3, 4, 5 give
    // way to 30. The changed index 7 counts in the list after the edit; before it, that object was
    // at 9.
    QTest::newRow("two taken out, one put in, one changed in the tail")
        << ten << QList<int>{0, 1, 2, 30, 6, 7, 8, 99} << qsizetype(3) << qsizetype(4) << QList<qsizetype>{7};
    QTest::newRow("appended") << ten << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << qsizetype(10)
                              << qsizetype(0) << QList<qsizetype>{};
    QTest::newRow("the first taken out") << ten << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << qsizetype(0) << qsizetype(9)
                                         << QList<qsizetype>{};
    QTest::newRow("every one replaced by fewer")
        << ten << QList<int>{20, 21, 22} << qsizetype(0) << qsizetype(0) << QList<qsizetype>{};
    QTest::newRow("from none") << QList<int>{} << QList<int>{7, 8} << qsizetype(0) << qsizetype(0)
                               << QList<qsizetype>{};
    QTest::newRow("to none") << ten << QList<int>{} << qsizetype(0) << qsizetype(0) << QList<qsizetype>{};
}

void NearBoxPatchTest::patchedAndPutBack() {
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(qsizetype, head);
    QFETCH(qsizetype, tail);
    QFETCH(QList<qsizetype>, changedAt);
    // The change is taken from the row, not worked out from the two lists, so a new row must
    // describe its edit correctly.
    ListChange<int> change;
    change.head = head;
    change.tail = tail;
    change.changedAt = changedAt;

    QList<QRectF> boxes = boxesOf(before);
    const NearBoxPatch patch = patchNearBoxes(boxes, after, change, boxOf);
    QCOMPARE(boxes, boxesOf(after));
    unpatchNearBoxes(boxes, patch);
    QCOMPARE(boxes, boxesOf(before));
}

QTEST_GUILESS_MAIN(NearBoxPatchTest)
#include "test_electrical_nearboxpatch.moc"
