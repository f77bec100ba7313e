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

} // namespace

// The test's records are compared as the layers' lists are: the last comparison on this thread is kept.
template <> inline constexpr bool kKeepsLastComparison<Record> = true;

class ModelListChangeTest : public QObject {
    Q_OBJECT

private slots:
    void spans_data();
    void spans();
    void sameListIsAllHead();
    void aKeptComparisonAnswersAsAFreshOne();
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

// The same two lists asked again under other bounds, in either order, and then a list changed anew: every answer is
// the one a comparison made afresh gives.
void ModelListChangeTest::aKeptComparisonAnswersAsAFreshOne() {
    const QList<Record> before = records(QStringLiteral("a1 b2 c3 d4 e5 f6"));
    QList<Record> after = before;
    after[1].value = 9;
    after[4].value = 9;
    after.append({QStringLiteral("g"), 7});
    QList<Record> later = after;
    later.removeAt(2);
    const QList<std::pair<const QList<Record> *, int>> asked{{&after, -1}, {&after, 0}, {&after, 1}, {&after, 2},
                                                             {&after, 8},  {&later, 1}, {&later, 0}, {&later, 2},
                                                             {&later, -1}, {&later, 1}, {&after, 1}, {&after, -1}};
    for (const auto &[list, limit] : asked) {
        const ListChange<Record> kept = compareLists(before, *list, limit);
        const ListChange<Record> fresh = compareListsOnce(before, *list, limit);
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

QTEST_GUILESS_MAIN(ModelListChangeTest)
#include "test_model_listchange.moc"
