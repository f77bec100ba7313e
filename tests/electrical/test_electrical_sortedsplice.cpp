#include "sortedsplice.h"

#include <QtTest>

#include <algorithm>
#include <limits>
#include <vector>

using namespace Electrical;

// The connection list after an edit: records out and records in, spliced into the id-ordered list in place. Each
// row is checked against the plain way (erase, append, sort), records whole, so that a record moved over a wrong
// slot, left twice or lost shows; the moves made one after the other and side by side alike.
class SortedSpliceTest : public QObject {
    Q_OBJECT

private slots:
    void matchesEraseAndSort_data();
    void matchesEraseAndSort();
};

namespace {

ElectricalConnection record(const QString &id, const QString &network) {
    ElectricalConnection c;
    c.id = id;
    c.network_id = network;
    c.first = ObjectRef{ObjectKind::Trace, QStringLiteral("L1"), id + QLatin1String("-a")};
    c.second = ObjectRef{ObjectKind::Via, QStringLiteral("L1"), id + QLatin1String("-b")};
    c.first_terminal = id;
    return c;
}

} // namespace

void SortedSpliceTest::matchesEraseAndSort_data() {
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("gone");
    QTest::addColumn<QStringList>("added");

    const QStringList ten = {"10", "20", "30", "40", "50", "60", "70", "80", "90", "95"};
    QTest::newRow("nothing") << ten << QList<int>{} << QStringList{};
    QTest::newRow("out only, first and middle") << ten << QList<int>{0, 4, 5} << QStringList{};
    QTest::newRow("out only, last") << ten << QList<int>{9} << QStringList{};
    QTest::newRow("in only, front, between, end") << ten << QList<int>{} << QStringList{"05", "45", "46", "99"};
    QTest::newRow("as many in as out: the tail stays") << ten << QList<int>{2, 6} << QStringList{"25", "65"};
    QTest::newRow("a record replaced by one of its id") << ten << QList<int>{3} << QStringList{"40"};
    QTest::newRow("in before out: runs move up, then down") << ten << QList<int>{7, 8} << QStringList{"05", "15", "35"};
    QTest::newRow("out before in: runs move down, then up")
        << ten << QList<int>{0, 1} << QStringList{"75", "85", "91", "99"};
    QTest::newRow("alternating, more in") << ten << QList<int>{1, 3, 5} << QStringList{"11", "31", "51", "52", "98"};
    QTest::newRow("alternating, more out") << ten << QList<int>{1, 3, 5, 7, 9} << QStringList{"00", "55"};
    QTest::newRow("every record out, others in")
        << ten << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QStringList{"33", "66"};
    QTest::newRow("into an empty list") << QStringList{} << QList<int>{} << QStringList{"a", "b"};

    // Lists long enough for the moves to be made in groups side by side: records that move out of a group's span
    // into the one before (more out than in) or after (more in than out), whole runs and parts of runs.
    QStringList long_;
    for (int i = 0; i < 600; ++i)
        long_.append(QStringLiteral("r%1").arg(i * 10, 5, 10, QLatin1Char('0')));
    QList<int> everyThird, front;
    for (int i = 0; i < 600; i += 3)
        everyThird.append(i);
    for (int i = 0; i < 150; ++i)
        front.append(i);
    QStringList fewIn{"r00005", "r03001", "r05999"};
    QStringList manyIn, inFront;
    for (int i = 0; i < 600; i += 2)
        manyIn.append(QStringLiteral("r%1").arg(i * 10 + 5, 5, 10, QLatin1Char('0')));
    for (int i = 0; i < 150; ++i)
        inFront.append(QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')));
    QTest::newRow("long: every third out, a few in") << long_ << everyThird << fewIn;
    QTest::newRow("long: the front out") << long_ << front << QStringList{};
    QTest::newRow("long: many in between, a few out") << long_ << QList<int>{7, 300, 599} << manyIn;
    QTest::newRow("long: many in before all") << long_ << QList<int>{} << inFront;
    QTest::newRow("long: out in front, in behind (both ways)") << long_ << front << manyIn.mid(200);
}

void SortedSpliceTest::matchesEraseAndSort() {
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, gone);
    QFETCH(QStringList, added);

    QList<ElectricalConnection> list;
    for (const QString &id : std::as_const(ids))
        list.append(record(id, QLatin1String("n") + id));
    QList<ElectricalConnection> in;
    for (const QString &id : std::as_const(added))
        in.append(record(id, QLatin1String("new") + id));

    QList<ElectricalConnection> expected;
    for (int i = 0; i < list.size(); ++i) {
        if (!gone.contains(i))
            expected.append(list.at(i));
    }
    expected.append(in);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ElectricalConnection &a, const ElectricalConnection &b) { return a.id < b.id; });

    // One after the other, and side by side from the first record moved on.
    for (const qsizetype sideBySideFrom : {std::numeric_limits<qsizetype>::max(), qsizetype(0)}) {
        QList<ElectricalConnection> spliced = list;
        QList<ElectricalConnection> put = in;
        spliced.detach();
        std::vector<qsizetype> positions(gone.cbegin(), gone.cend());
        spliceSorted(spliced, positions, put, sideBySideFrom);
        QCOMPARE(spliced.size(), expected.size());
        for (qsizetype i = 0; i < spliced.size(); ++i) {
            QCOMPARE(spliced.at(i).id, expected.at(i).id);
            QVERIFY2(spliced.at(i) == expected.at(i), qPrintable(spliced.at(i).id));
        }
    }
}

QTEST_APPLESS_MAIN(SortedSpliceTest)
#include "test_electrical_sortedsplice.moc"
