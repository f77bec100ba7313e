// What compareLists tells of two versions of a list of records with ids: the span that changed, what it took out and
// put in, and the records changed in place around it; the parts before and after the span are the same in both.

#include "listchange.h"

#include <QtTest>

namespace {

struct Record {
    QString id;
    int value = 0;
    bool operator==(const Record &) const = default;
};

QList<Record> records(const QString &spec) {
    // "a1 b2 c3": the id, then the value; "_" stands for an empty id.
    QList<Record> list;
    for (const QString &word : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append({word.startsWith(QLatin1Char('_')) ? QString() : word.left(1), word.mid(1).toInt()});
    return list;
}

QString ids(const QList<Record> &list) {
    QStringList out;
    for (const Record &record : list)
        out.append(record.id + QString::number(record.value));
    return out.join(QLatin1Char(' '));
}

// One write of the list at random, told to the derivation: a record changed in place, one appended or inserted with a
// new id, one taken out, or one put back at another place.
void writeAtRandom(QRandomGenerator &random, QList<Record> &after, ListDerivation &derivation, int &serial) {
    const qsizetype size = after.size();
    switch (random.bounded(4)) {
    case 0: // changed in place, perhaps to what it was
        if (size > 0) {
            const qsizetype at = random.bounded(int(size));
            after[at].value = int(random.bounded(3));
            derivation.replace(at, 1, 1, ListDerivation::Ids::Kept);
        }
        break;
    case 1: { // appended or inserted with a new id
        const qsizetype at = random.bounded(2) == 0 ? size : random.bounded(int(size) + 1);
        after.insert(at, {QStringLiteral("new%1").arg(++serial), 0});
        derivation.replace(at, 0, 1, ListDerivation::Ids::Fresh);
        break;
    }
    case 2: // taken out
        if (size > 0) {
            const qsizetype at = random.bounded(int(size));
            after.removeAt(at);
            derivation.replace(at, 1, 0, ListDerivation::Ids::Kept);
        }
        break;
    default: { // an old record put back at another place: written with an id it did not make
        if (size > 1) {
            const qsizetype from = random.bounded(int(size));
            const Record moved = after.takeAt(from);
            derivation.replace(from, 1, 0, ListDerivation::Ids::Kept);
            const qsizetype to = random.bounded(int(after.size()) + 1);
            after.insert(to, moved);
            derivation.replace(to, 0, 1, ListDerivation::Ids::Unknown);
        }
        break;
    }
    }
}

} // namespace

// The test's records are compared as the layers' lists are: the last comparison on this thread is kept.
template <> inline constexpr bool kKeepsLastComparison<Record> = true;
template <> inline constexpr size_t kKeptComparisons<Record> = 2;

class ModelListChangeTest : public QObject {
    Q_OBJECT

private slots:
    void spans_data();
    void spans();
    void sameListIsAllHead();
    void aKeptComparisonAnswersAsAFreshOne();
    void aKeptComparisonIsHandedToOtherThreads();
    void aDerivedComparisonIsAFreshOne();
    void aDerivedWalkIsAFreshOne();
};

void ModelListChangeTest::spans_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("tail");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("ok");
    QTest::newRow("equal copies") << "a1 b2 c3"
                                  << "a1 b2 c3" << 3 << 0 << ""
                                  << "" << true;
    QTest::newRow("appended") << "a1 b2"
                              << "a1 b2 c3" << 2 << 0 << ""
                              << "c3" << true;
    QTest::newRow("deleted inside") << "a1 b2 c3"
                                    << "a1 c3" << 1 << 1 << "b2"
                                    << "" << true;
    QTest::newRow("changed in place") << "a1 b2 c3"
                                      << "a1 b5 c3" << 3 << 0 << "b2"
                                      << "b5" << true;
    QTest::newRow("repeated new id") << "a1 b2"
                                     << "a1 b2 b3" << 2 << 0 << ""
                                     << "b3" << false;
    QTest::newRow("empty id") << "a1"
                              << "a1 _2" << 1 << 0 << ""
                              << "2" << false;
}

void ModelListChangeTest::spans() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, head);
    QFETCH(int, tail);
    QFETCH(QString, removed);
    QFETCH(QString, added);
    QFETCH(bool, ok);
    const QList<Record> a = records(before);
    const QList<Record> b = records(after);
    const ListChange<Record> change = compareLists(a, b, -1);
    QCOMPARE(change.ok, ok);
    if (!ok)
        return;
    QCOMPARE(change.head, qsizetype(head));
    QCOMPARE(change.tail, qsizetype(tail));
    QCOMPARE(ids(change.removed), removed);
    QCOMPARE(ids(change.added), added);
}

// A list compared with itself (a layer whose other lists changed) is one head: a caller that keeps what lies before
// and after the span keeps everything.
void ModelListChangeTest::sameListIsAllHead() {
    const QList<Record> list = records(QStringLiteral("a1 b2 c3 d4"));
    const QList<Record> same = list;
    const ListChange<Record> change = compareLists(list, same, 8);
    QVERIFY(change.ok);
    QVERIFY(change.isEmpty());
    QCOMPARE(change.head + change.tail, list.size());
}

// The same two lists asked again under other bounds, in either order, then a list changed anew, with another pair of
// lists asked in between: every answer is the one a comparison made afresh gives.
void ModelListChangeTest::aKeptComparisonAnswersAsAFreshOne() {
    const QList<Record> before = records(QStringLiteral("a1 b2 c3 d4 e5 f6"));
    QList<Record> after = before;
    after[1].value = 9;
    after[4].value = 9;
    after.append({QStringLiteral("g"), 7});
    QList<Record> later = after;
    later.removeAt(2);
    // Another layer's list, compared in between (two comparisons are kept).
    const QList<Record> other = records(QStringLiteral("x1 y2 z3"));
    QList<Record> otherAfter = other;
    otherAfter[2].value = 4;
    const QList<std::tuple<const QList<Record> *, const QList<Record> *, int>> asked{
        {&before, &after, -1},    {&before, &after, 0},      {&before, &after, 1}, {&before, &after, 2},
        {&before, &after, 8},     {&other, &otherAfter, 1},  {&before, &after, 1}, {&before, &later, 1},
        {&before, &later, 0},     {&other, &otherAfter, -1}, {&before, &later, 2}, {&before, &later, -1},
        {&other, &otherAfter, 0}, {&before, &later, 1},      {&before, &after, 1}, {&before, &after, -1}};
    for (const auto &[from, list, limit] : asked) {
        const ListChange<Record> kept = compareLists(*from, *list, limit);
        const ListChange<Record> fresh = compareListsOnce(*from, *list, limit);
        QCOMPARE(kept.ok, fresh.ok);
        if (!fresh.ok)
            continue;
        QCOMPARE(ids(kept.removed), ids(fresh.removed));
        QCOMPARE(ids(kept.added), ids(fresh.added));
        QCOMPARE(kept.head, fresh.head);
        QCOMPARE(kept.tail, fresh.tail);
        QCOMPARE(kept.changedAt, fresh.changedAt);
    }
}

// The whole answers kept on this thread answer the same lists on another thread (a follow on the worker), as a fresh
// comparison would; lists no longer kept, lists written since and answers past a smaller bound are compared there.
void ModelListChangeTest::aKeptComparisonIsHandedToOtherThreads() {
    keptListComparisons<Record>().clear();
    const QList<Record> first = records(QStringLiteral("p1 q2 r3"));
    QList<Record> firstAfter = first;
    firstAfter.append({QStringLiteral("s"), 4});
    const QList<Record> before = records(QStringLiteral("a1 b2 c3 d4 e5 f6"));
    QList<Record> after = before;
    after[1].value = 9;
    after[4].value = 9;
    after.append({QStringLiteral("g"), 7});
    const QList<Record> other = records(QStringLiteral("x1 y2 z3"));
    QList<Record> otherAfter = other;
    otherAfter[2].value = 4;
    QList<Record> unfollowed = before;
    unfollowed.append({QStringLiteral("a"), 1}); // an id repeated: no whole answer to hand
    // Two comparisons are kept: the third takes the place of the first.
    (void)compareLists(first, firstAfter, -1);
    (void)compareLists(other, otherAfter, 1);
    (void)compareLists(before, unfollowed, -1);
    QList<Record> written = after;
    written[0].value = 5;

    QStringList failures;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        const auto fail = [&](const QString &what) { failures.append(what); };
        if (handedComparison(first, firstAfter))
            fail(QStringLiteral("an answer no longer kept is handed"));
        if (!handedComparison(other, otherAfter))
            fail(QStringLiteral("a kept answer is not handed"));
        if (handedComparison(before, unfollowed))
            fail(QStringLiteral("an answer that is not whole is handed"));
        const QList<std::tuple<const QList<Record> *, const QList<Record> *, int>> asked{
            {&before, &after, -1},      {&before, &after, 1},  {&before, &after, 2},     {&other, &otherAfter, -1},
            {&other, &otherAfter, 0},   {&first, &firstAfter, -1}, {&before, &written, -1}, {&before, &unfollowed, -1}};
        for (const auto &[from, list, limit] : asked) {
            const ListChange<Record> handed = compareLists(*from, *list, limit);
            const ListChange<Record> fresh = compareListsOnce(*from, *list, limit);
            const QString pair = ids(*from) + QStringLiteral(" -> ") + ids(*list) + QStringLiteral(" within ") +
                                 QString::number(limit);
            if (handed.ok != fresh.ok)
                fail(pair + QStringLiteral(": ok differs"));
            else if (fresh.ok && (ids(handed.removed) != ids(fresh.removed) || ids(handed.added) != ids(fresh.added) ||
                                  handed.head != fresh.head || handed.tail != fresh.tail ||
                                  handed.changedAt != fresh.changedAt))
                fail(pair + QStringLiteral(": the answer differs"));
        }
    }));
    thread->start();
    QVERIFY(thread->wait(10000));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    keptListComparisons<Record>().clear();
    QVERIFY(!handedComparison(other, otherAfter));
}

// Lists written at random places (records changed in place, appended, inserted and taken out, several writes one
// after the other, ids repeated now and then) and told how: every answer read from that is the one a comparison made
// afresh gives, and the simple writes are all answered that way.
void ModelListChangeTest::aDerivedComparisonIsAFreshOne() {
    QRandomGenerator random(5);
    int answered = 0;
    int single = 0;
    int singleAnswered = 0;
    int serial = 0;
    for (int round = 0; round < 3000; ++round) {
        QList<Record> before;
        const int n = int(random.bounded(40));
        for (int i = 0; i < n; ++i)
            before.append({QStringLiteral("r%1").arg(i), int(random.bounded(3))});
        const bool repeated = random.bounded(8) == 0 && n > 1;
        if (repeated)
            before[int(random.bounded(n))].id = before.first().id;
        QList<Record> after = before;
        ListDerivation derivation(before.size());
        const int writes = 1 + int(random.bounded(3));
        for (int w = 0; w < writes; ++w) {
            writeAtRandom(random, after, derivation, serial);
        }
        const bool simple = writes == 1 && !repeated;
        single += simple ? 1 : 0;
        for (const int limit : {-1, 4}) {
            ListChange<Record> change;
            bool overLimit = false;
            if (!compareDerived(before, after, derivation, limit, change, &overLimit)) {
                // Given up for the bound: so does the comparison made afresh.
                if (overLimit)
                    QVERIFY(!compareListsOnce(before, after, limit).ok);
                continue;
            }
            ++answered;
            singleAnswered += simple && limit < 0 ? 1 : 0;
            const ListChange<Record> fresh = compareListsOnce(before, after, limit);
            QVERIFY(fresh.ok);
            QCOMPARE(change.head, fresh.head);
            QCOMPARE(change.tail, fresh.tail);
            QCOMPARE(change.changedAt, fresh.changedAt);
            QCOMPARE(ids(change.removed), ids(fresh.removed));
            QCOMPARE(ids(change.added), ids(fresh.added));
        }
    }
    QVERIFY(answered > 2000);
    // Only a record put back elsewhere (its id not made by the write) leaves a single write unanswered.
    QVERIFY2(singleAnswered * 4 >= single * 3, qPrintable(QStringLiteral("%1 of %2").arg(singleAnswered).arg(single)));
}

// The walk over the writes finds what walkLists finds, within its bound or not, on long lists written at a few places
// (the walk passes the long runs carried over), records equal to their neighbours included.
void ModelListChangeTest::aDerivedWalkIsAFreshOne() {
    QRandomGenerator random(11);
    int serial = 0;
    int walked = 0;
    for (int round = 0; round < 2000; ++round) {
        QList<Record> before;
        const int n = int(random.bounded(300));
        for (int i = 0; i < n; ++i)
            before.append({QStringLiteral("r%1").arg(i % (round % 5 == 0 ? 7 : 1000)), int(random.bounded(2))});
        QList<Record> after = before;
        ListDerivation derivation(before.size());
        for (int w = 0, writes = 1 + int(random.bounded(4)); w < writes; ++w)
            writeAtRandom(random, after, derivation, serial);
        if (!derivation.isValid())
            continue;
        const auto same = [](const Record &a, const Record &b) { return a == b; };
        for (const qsizetype limit : {qsizetype(3), qsizetype(1000)}) {
            QList<qsizetype> went, came, freshWent, freshCame;
            const bool ok = walkDerived(before, after, derivation, limit, went, came, same);
            const bool fresh = walkLists(before, after, limit, freshWent, freshCame, same, [](qsizetype, qsizetype) {});
            QCOMPARE(ok, fresh);
            if (!ok)
                continue;
            ++walked;
            QCOMPARE(went, freshWent);
            QCOMPARE(came, freshCame);
        }
    }
    QVERIFY(walked > 2000);
}

QTEST_GUILESS_MAIN(ModelListChangeTest)
#include "test_model_listchange.moc"
