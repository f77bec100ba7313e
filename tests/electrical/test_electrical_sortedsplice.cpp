#include "sortedsplice.h"

#include <QtTest>

#include <algorithm>
#include <vector>

using namespace Electrical;

// The connection list after an edit: records out and records in, spliced into the id-ordered list in place. Each
// row is checked against the plain way (erase, append, sort), records whole, so that a record moved over a wrong
// slot, left twice or lost shows.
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

    std::vector<qsizetype> positions(gone.cbegin(), gone.cend());
    spliceSorted(list, positions, in);
    QCOMPARE(list.size(), expected.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        QCOMPARE(list.at(i).id, expected.at(i).id);
        QVERIFY2(list.at(i) == expected.at(i), qPrintable(list.at(i).id));
    }
}

QTEST_APPLESS_MAIN(SortedSpliceTest)
#include "test_electrical_sortedsplice.moc"
