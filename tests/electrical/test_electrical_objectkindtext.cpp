#include "objectkindtext.h"

#include <QSet>
#include <QtTest>

// The project file spells a connection's kind and its ends' object types as texts, and the program holds them as
// kinds: if a text and its kind drifted apart, a saved connection would read back as another one, or as nothing.
class TestElectricalObjectKindText : public QObject {
    Q_OBJECT

private slots:
    void connectionKindsReadBack_data();
    void connectionKindsReadBack();
    void objectTypesReadBack_data();
    void objectTypesReadBack();
    void unknownTextsAreKeptAsRead_data();
    void unknownTextsAreKeptAsRead();
};

void TestElectricalObjectKindText::connectionKindsReadBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<ConnectionKind>("kind");
    const QList<QPair<const char *, ConnectionKind>> rows{
        {"TRACE_VIA", ConnectionKind::TraceVia},
        {"TRACE_PAD", ConnectionKind::TracePad},
        {"TRACE_TRACE", ConnectionKind::TraceTrace},
        {"TRACE_COPPER_AREA", ConnectionKind::TraceCopperArea},
        {"COPPER_AREA_PAD", ConnectionKind::CopperAreaPad},
        {"COPPER_AREA_VIA", ConnectionKind::CopperAreaVia},
        {"COPPER_AREA_AREA", ConnectionKind::CopperAreaArea},
        {"TRACE_COMPONENT_PAD", ConnectionKind::TraceComponentPad},
        {"VIA_COMPONENT_PAD", ConnectionKind::ViaComponentPad},
        {"COPPER_AREA_COMPONENT_PAD", ConnectionKind::CopperAreaComponentPad},
    };
    for (const auto &[text, kind] : rows)
        QTest::newRow(text) << QString::fromLatin1(text) << kind;
}

void TestElectricalObjectKindText::connectionKindsReadBack() {
    QFETCH(QString, text);
    QFETCH(ConnectionKind, kind);
    QCOMPARE(connectionKindText(kind), text);
    QCOMPARE(connectionKindOfText(text), std::optional(kind));
    QCOMPARE(connectionKindOfText(text.toLower()), std::nullopt);
    // No other kind has this text, and every kind but Foreign has one.
    int spelled = 0;
    for (int k = 0; k < kConnectionKindCount; ++k) {
        const auto other = static_cast<ConnectionKind>(k);
        QCOMPARE(connectionKindText(other) == text, other == kind);
        spelled += connectionKindText(other).isEmpty() ? 0 : 1;
    }
    QCOMPARE(spelled, kConnectionKindCount - 1);
    QVERIFY(connectionKindText(ConnectionKind::Foreign).isEmpty());
    QCOMPARE(connectionKindOfText(QString()), std::nullopt);
}

void TestElectricalObjectKindText::objectTypesReadBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<ObjectKind>("kind");
    QTest::newRow("TRACE") << QStringLiteral("TRACE") << ObjectKind::Trace;
    QTest::newRow("PAD") << QStringLiteral("PAD") << ObjectKind::Pad;
    QTest::newRow("VIA") << QStringLiteral("VIA") << ObjectKind::Via;
    QTest::newRow("COPPER_AREA") << QStringLiteral("COPPER_AREA") << ObjectKind::CopperArea;
    QTest::newRow("COMPONENT_PAD") << QStringLiteral("COMPONENT_PAD") << ObjectKind::ComponentPad;
}

void TestElectricalObjectKindText::objectTypesReadBack() {
    QFETCH(QString, text);
    QFETCH(ObjectKind, kind);
    QCOMPARE(connectionObjectTypeText(kind), text);
    QCOMPARE(objectKindOfConnectionType(text), std::optional(kind));
    QCOMPARE(objectKindOfConnectionType(text.toLower()), std::nullopt);
    // Only the five kinds that take part in a connection are spelled, each once.
    QSet<QString> spelled;
    for (int k = 0; k < kObjectKindCount; ++k) {
        const QString other = connectionObjectTypeText(static_cast<ObjectKind>(k));
        QCOMPARE(other == text, static_cast<ObjectKind>(k) == kind);
        if (!other.isEmpty())
            spelled.insert(other);
    }
    QCOMPARE(spelled.size(), 5);
    QCOMPARE(objectKindOfConnectionType(QString()), std::nullopt);
}

// A record of a kind or object type this program does not know is held as read and written back unchanged; one
// it knows is typed and written back in the same texts.
void TestElectricalObjectKindText::unknownTextsAreKeptAsRead_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("foreign");
    QTest::newRow("known") << QStringList{"connection_1", "network_1", "TRACE_VIA", "TRACE",  "L",   "t1",
                                          "SEGMENT:3",    "VIA",       "",          "link_1", "BODY"}
                           << false;
    QTest::newRow("unknown kind") << QStringList{"connection_2", "network_1", "PAD_PAD", "PAD", "L",   "p1",
                                                 "BODY",         "PAD",       "L",       "p2",  "BODY"}
                                  << true;
    QTest::newRow("unknown object type") << QStringList{"connection_3", "network_2", "TRACE_PAD", "TRACE", "L",   "t1",
                                                        "START",        "PIN",       "L",         "p2",    "BODY"}
                                         << true;
    QTest::newRow("lower-case kind") << QStringList{"connection_4", "",      "trace_trace", "TRACE", "L",    "a",
                                                    "END",          "TRACE", "L",           "b",     "START"}
                                     << true;
}

void TestElectricalObjectKindText::unknownTextsAreKeptAsRead() {
    QFETCH(QStringList, texts);
    QFETCH(bool, foreign);
    QString fields[11];
    for (int i = 0; i < 11; ++i)
        fields[i] = texts.at(i);
    const ElectricalConnection c = connectionFromTexts(fields);
    QCOMPARE(c.kind == ConnectionKind::Foreign, foreign);
    const QStringList written{c.id,
                              c.network_id,
                              connectionKindTextOf(c),
                              firstObjectTypeText(c),
                              c.first.layerId,
                              c.first.objectId,
                              c.first_terminal,
                              secondObjectTypeText(c),
                              c.second.layerId,
                              c.second.objectId,
                              c.second_terminal};
    QCOMPARE(written, texts);
    // An object type it does not know is never taken for one it knows.
    if (!objectKindOfConnectionType(texts.at(3)))
        QVERIFY(connectionObjectTypeText(c.first.kind).isEmpty());
    if (!objectKindOfConnectionType(texts.at(7)))
        QVERIFY(connectionObjectTypeText(c.second.kind).isEmpty());
}

QTEST_GUILESS_MAIN(TestElectricalObjectKindText)
#include "test_electrical_objectkindtext.moc"
