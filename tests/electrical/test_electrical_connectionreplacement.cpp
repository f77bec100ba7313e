/*
 * Gathers contact records in a collector, sorts them by id, and swaps one kind of record inside a
 * project. A small builder makes trace-to-pad records; the collector tests add them one by one,
 * where the answer of add tells whether a record was kept, then sort and read them back. The last
 * test bypasses the collector: it hands a list straight to the replacement call twice, against a
 * project holding two kinds, and compares what is stored after each call.
 */
#include "connectionmodel.h"
#include "connectionreplacement.h"

#include <QtTest>

using namespace Electrical;

namespace {

// The ends are a trace start and a pad body on L1 whatever `kind` says, and network_id is left
// unset. The replacement test relies on both: it tells its records apart by kind and id, and looks
// for network ids filled in later.
ElectricalConnection record(const QString &id, ConnectionKind kind, const QString &first, const QString &second) {
    ElectricalConnection c;
    c.id = id;
    c.kind = kind;
    c.first.kind = ObjectKind::Trace;
    c.first.layerId = QStringLiteral("L1");
    c.first.objectId = first;
    c.first_terminal = kTerminalStart;
    c.second.kind = ObjectKind::Pad;
    c.second.layerId = QStringLiteral("L1");
    c.second.objectId = second;
    c.second_terminal = kTerminalBody;
    return c;
}

} // namespace

class ConnectionReplacementTest : public QObject {
    Q_OBJECT

private slots:
    void collectorKeepsCompleteRecordsOnce();
    void replacementSwapsOneKindOnly();
    void collectorSortsAsStrings_data();
    void collectorSortsAsStrings();
};

void ConnectionReplacementTest::collectorKeepsCompleteRecordsOnce() {
    ConnectionCollector collector;
    QVERIFY(collector.add(
        record(QStringLiteral("c2"), ConnectionKind::TracePad, QStringLiteral("t"), QStringLiteral("p"))));
    QVERIFY(!collector.add(
        record(QStringLiteral("c2"), ConnectionKind::TracePad, QStringLiteral("t"), QStringLiteral("p"))));
    QVERIFY(!collector.add(record(QString(), ConnectionKind::TracePad, QStringLiteral("t"), QStringLiteral("p"))));
    // An end without an object id makes the record incomplete, at the first end here and at the
    // second in the next check.
    QVERIFY(!collector.add(record(QStringLiteral("c3"), ConnectionKind::TracePad, QString(), QStringLiteral("p"))));
    QVERIFY(!collector.add(record(QStringLiteral("c4"), ConnectionKind::TracePad, QStringLiteral("t"), QString())));
    QVERIFY(collector.add(
        record(QStringLiteral("c1"), ConnectionKind::TracePad, QStringLiteral("u"), QStringLiteral("p"))));
    // An id of the detectors' own form is kept once too, the first record with it.
    const QString digest = connectionIdFor({QStringLiteral("k")});
    QVERIFY(collector.add(record(digest, ConnectionKind::TracePad, QStringLiteral("first"), QStringLiteral("p"))));
    // The object id differs from the record just added, so this refusal rests on the id alone.
    QVERIFY(!collector.add(record(digest, ConnectionKind::TracePad, QStringLiteral("second"), QStringLiteral("p"))));
    // Added as c2, c1, digest. The digest id begins with "co", and the digits of c1 and c2 sort
    // before that letter, so it comes last.
    collector.sortById();
    QCOMPARE(collector.size(), 3);
    QCOMPARE(collector.records().at(0).id, QStringLiteral("c1"));
    QCOMPARE(collector.records().at(1).id, QStringLiteral("c2"));
    QCOMPARE(collector.records().at(2).id, digest);
    QCOMPARE(collector.records().at(2).first.objectId, QStringLiteral("first"));
}

// The upper-case id has the usual 20 digits, but 'A' sorts before 'a' as a character while both
// have the same value as hexadecimal digits, so ordering by numeric value would go wrong.
void ConnectionReplacementTest::collectorSortsAsStrings_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("extraLast");
    QTest::newRow("digest ids only") << QStringList() << false;
    // One id of another form, before the digest ids or after them: the whole list sorts as strings.
    QTest::newRow("an upper-case digit") << QStringList{QStringLiteral("connection_0123456789ABCDEF0123")} << false;
    QTest::newRow("an upper-case digit, last")
        << QStringList{QStringLiteral("connection_0123456789ABCDEF0123")} << true;
    QTest::newRow("a shorter id") << QStringList{QStringLiteral("connection_0123")} << false;
    QTest::newRow("another prefix") << QStringList{QStringLiteral("c1"), QStringLiteral("connection")} << false;
    QTest::newRow("another prefix, last") << QStringList{QStringLiteral("c1"), QStringLiteral("connection")} << true;
}

// Whatever its ids, a collector ends in exact string order of the ids.
void ConnectionReplacementTest::collectorSortsAsStrings() {
    QFETCH(QStringList, extra);
    QFETCH(bool, extraLast);
    QStringList ids = extraLast ? QStringList() : extra;
    for (int i = 0; i < 500; ++i)
        ids.append(connectionIdFor({QStringLiteral("k"), QString::number(i)}));
    // Ids that differ only in the last digits, and in the first.
    ids << QStringLiteral("connection_00000000000000000000") << QStringLiteral("connection_0000000000000000000f")
        << QStringLiteral("connection_00000000000000000010") << QStringLiteral("connection_f0000000000000000000")
        << QStringLiteral("connection_ffffffffffffffffffff");
    if (extraLast)
        ids << extra;
    ConnectionCollector collector;
    // Ids must be distinct here or add would refuse one. The object id repeats the record's id, so
    // a sort that moved ids without their records would show.
    for (const QString &id : std::as_const(ids))
        QVERIFY(collector.add(record(id, ConnectionKind::TracePad, QStringLiteral("t") + id, QStringLiteral("p"))));
    collector.sortById();
    ids.sort();
    QStringList sorted;
    for (const ElectricalConnection &c : collector.records()) {
        QCOMPARE(c.first.objectId, QStringLiteral("t") + c.id); // each record moved whole
        sorted.append(c.id);
    }
    QCOMPARE(sorted, ids);
}

void ConnectionReplacementTest::replacementSwapsOneKindOnly() {
    CADProject project;
    const ElectricalConnection keptVia =
        record(QStringLiteral("c_via"), ConnectionKind::TraceVia, QStringLiteral("t"), QStringLiteral("v"));
    const ElectricalConnection oldPad =
        record(QStringLiteral("c_old"), ConnectionKind::TracePad, QStringLiteral("t"), QStringLiteral("p"));
    project.setElectricalConnections({oldPad, keptVia});

    const QList<ElectricalConnection> found = {
        record(QStringLiteral("c_new"), ConnectionKind::TracePad, QStringLiteral("u"), QStringLiteral("p"))};
    const ConnectionReplacement first = replaceConnectionsOfKind(project, ConnectionKind::TracePad, found);
    QVERIFY(first.changed);
    // c_new joins u and p, c_via joins t and v; with no object in common they form two networks.
    QCOMPARE(first.networks, 2);
    const QList<ElectricalConnection> stored = project.electricalConnections();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).id, QStringLiteral("c_new"));
    QCOMPARE(stored.at(1).id, QStringLiteral("c_via"));
    QVERIFY(!stored.at(0).network_id.isEmpty() && !stored.at(1).network_id.isEmpty());

    // `found` still has no network ids while the stored records do, and that difference must not
    // count as a change.
    const ConnectionReplacement again = replaceConnectionsOfKind(project, ConnectionKind::TracePad, found);
    QVERIFY(!again.changed);
    QCOMPARE(project.electricalConnections(), stored);
}

QTEST_GUILESS_MAIN(ConnectionReplacementTest)
#include "test_electrical_connectionreplacement.moc"
