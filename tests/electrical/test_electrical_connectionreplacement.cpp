#include "connectionmodel.h"
#include "connectionreplacement.h"

#include <QtTest>

using namespace Electrical;

namespace {

ElectricalConnection record(const QString &id, const QString &kind, const QString &first, const QString &second) {
    ElectricalConnection c;
    c.id = id;
    c.kind = kind;
    c.first_object_type = kObjectTrace;
    c.first_layer_id = QStringLiteral("L1");
    c.first_object_id = first;
    c.first_terminal = kTerminalStart;
    c.second_object_type = kObjectPad;
    c.second_layer_id = QStringLiteral("L1");
    c.second_object_id = second;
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
    QVERIFY(collector.add(record(QStringLiteral("c2"), kKindTracePad, QStringLiteral("t"), QStringLiteral("p"))));
    QVERIFY(!collector.add(record(QStringLiteral("c2"), kKindTracePad, QStringLiteral("t"), QStringLiteral("p"))));
    QVERIFY(!collector.add(record(QString(), kKindTracePad, QStringLiteral("t"), QStringLiteral("p"))));
    QVERIFY(!collector.add(record(QStringLiteral("c3"), kKindTracePad, QString(), QStringLiteral("p"))));
    QVERIFY(!collector.add(record(QStringLiteral("c4"), kKindTracePad, QStringLiteral("t"), QString())));
    QVERIFY(collector.add(record(QStringLiteral("c1"), kKindTracePad, QStringLiteral("u"), QStringLiteral("p"))));
    collector.sortById();
    QCOMPARE(collector.size(), 2);
    QCOMPARE(collector.records().at(0).id, QStringLiteral("c1"));
    QCOMPARE(collector.records().at(1).id, QStringLiteral("c2"));
}

void ConnectionReplacementTest::collectorSortsAsStrings_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("digest ids only") << QStringList();
    // One id of another form: the whole list sorts as strings.
    QTest::newRow("an upper-case digit") << QStringList{QStringLiteral("connection_0123456789ABCDEF0123")};
    QTest::newRow("a shorter id") << QStringList{QStringLiteral("connection_0123")};
    QTest::newRow("another prefix") << QStringList{QStringLiteral("c1"), QStringLiteral("connection")};
}

// Whatever its ids, a collector ends in exact string order of the ids.
void ConnectionReplacementTest::collectorSortsAsStrings() {
    QFETCH(QStringList, extra);
    QStringList ids = extra;
    for (int i = 0; i < 500; ++i)
        ids.append(connectionIdFor({QStringLiteral("k"), QString::number(i)}));
    // Ids that differ only in the last digits, and in the first.
    ids << QStringLiteral("connection_00000000000000000000") << QStringLiteral("connection_0000000000000000000f")
        << QStringLiteral("connection_00000000000000000010") << QStringLiteral("connection_f0000000000000000000")
        << QStringLiteral("connection_ffffffffffffffffffff");
    ConnectionCollector collector;
    for (const QString &id : std::as_const(ids))
        QVERIFY(collector.add(record(id, kKindTracePad, QStringLiteral("t") + id, QStringLiteral("p"))));
    collector.sortById();
    ids.sort();
    QStringList sorted;
    for (const ElectricalConnection &c : collector.records()) {
        QCOMPARE(c.first_object_id, QStringLiteral("t") + c.id); // each record moved whole
        sorted.append(c.id);
    }
    QCOMPARE(sorted, ids);
}

void ConnectionReplacementTest::replacementSwapsOneKindOnly() {
    CADProject project;
    const ElectricalConnection keptVia =
        record(QStringLiteral("c_via"), kKindTraceVia, QStringLiteral("t"), QStringLiteral("v"));
    const ElectricalConnection oldPad =
        record(QStringLiteral("c_old"), kKindTracePad, QStringLiteral("t"), QStringLiteral("p"));
    project.setElectricalConnections({oldPad, keptVia});

    const QList<ElectricalConnection> found = {
        record(QStringLiteral("c_new"), kKindTracePad, QStringLiteral("u"), QStringLiteral("p"))};
    const ConnectionReplacement first = replaceConnectionsOfKind(project, kKindTracePad, found);
    QVERIFY(first.changed);
    QCOMPARE(first.networks, 2);
    const QList<ElectricalConnection> stored = project.electricalConnections();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).id, QStringLiteral("c_new"));
    QCOMPARE(stored.at(1).id, QStringLiteral("c_via"));
    QVERIFY(!stored.at(0).network_id.isEmpty() && !stored.at(1).network_id.isEmpty());

    const ConnectionReplacement again = replaceConnectionsOfKind(project, kKindTracePad, found);
    QVERIFY(!again.changed);
    QCOMPARE(project.electricalConnections(), stored);
}

QTEST_GUILESS_MAIN(ConnectionReplacementTest)
#include "test_electrical_connectionreplacement.moc"
