/*
 * Tests the table of CAD layer roles in two directions. defaultLayerStack generates the ordered
 * stack for a number of inner copper layers, and layerStackEntryFor finds a single role from its
 * type, side and index. The first tests fix the complete stack and the way it grows; the last one
 * checks the look-up against literal values and, where the role is in range, against the generated
 * stack.
 */
#include "layerstack.h"

#include <QTest>

class TestLayerStack : public QObject {
    Q_OBJECT

private slots:
    void stackWithTwoInnerLayers();
    void innerLayerCount_data();
    void innerLayerCount();
    void entryFor_data();
    void entryFor();
};

void TestLayerStack::stackWithTwoInnerLayers() {
    // The order is part of the contract, because entries are compared by position. Both outer
    // copper layers come first, and the inner ones follow them rather than standing between them.
    const QList<LayerStackEntry> expected{
        {"COPPER", "TOP", 0, "Top Copper", "TC", "#ff0000", "TOP"},
        {"COPPER", "BOTTOM", 0, "Bottom Copper", "BC", "#0000ff", "BOTTOM"},
        {"COPPER", "INNER", 1, "Inner Copper 1", "IC1", "#ffff00", "MIDDLE_1"},
        {"COPPER", "INNER", 2, "Inner Copper 2", "IC2", "#00ff00", "MIDDLE_2"},
        {"SOLDER_MASK", "TOP", 0, "Top Solder Mask", "TSM", "#00a651", "TOP"},
        {"SOLDER_MASK", "BOTTOM", 0, "Bottom Solder Mask", "BSM", "#800080", "BOTTOM"},
        {"SILKSCREEN", "TOP", 0, "Top Silkscreen", "TSS", "#ffffff", "TOP"},
        {"SILKSCREEN", "BOTTOM", 0, "Bottom Silkscreen", "BSS", "#808080", "BOTTOM"},
        {"SOLDER_PASTE", "TOP", 0, "Top Paste", "TP", "#d0d0d0", "TOP"},
        {"SOLDER_PASTE", "BOTTOM", 0, "Bottom Paste", "BP", "#a0a0a0", "BOTTOM"},
        {"BOARD_OUTLINE", "BOARD", 0, "Board Outline", "OUT", "#ffff00", "BOARD"},
    };
    const QList<LayerStackEntry> stack = defaultLayerStack(2);
    // A mismatch ends the test here, so the loop below cannot index past the end of the expected
    // list.
    QCOMPARE(stack.size(), expected.size());
    for (qsizetype i = 0; i < stack.size(); ++i)
        QVERIFY2(stack.at(i) == expected.at(i), qPrintable(stack.at(i).name));
}

void TestLayerStack::innerLayerCount_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("inner");
    // Requests below one are raised to one inner layer, so a generated stack has at least ten
    // entries.
    QTest::newRow("negative") << -3 << 1;
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("eight") << 8 << 8;
    QTest::newRow("thirteen") << 13 << 13;
}

void TestLayerStack::innerLayerCount() {
    QFETCH(int, requested);
    QFETCH(int, inner);
    const QList<LayerStackEntry> stack = defaultLayerStack(requested);
    // Nine entries do not depend on the request: two each of outer copper, mask, silkscreen and
    // paste, and the outline.
    QCOMPARE(stack.size(), qsizetype(9 + inner));
    QCOMPARE(stack.at(1).shortCode, QStringLiteral("BC"));
    for (int i = 1; i <= inner; ++i) {
        // Inner layer i stands at 1 + i, since positions 0 and 1 hold top and bottom copper. The
        // first inner layer is therefore at position 2.
        const LayerStackEntry &entry = stack.at(1 + i);
        QCOMPARE(entry.side, QStringLiteral("INNER"));
        QCOMPARE(entry.copperIndex, i);
        QCOMPARE(entry.name, QStringLiteral("Inner Copper %1").arg(i));
        QCOMPARE(entry.shortCode, QStringLiteral("IC%1").arg(i));
        QCOMPARE(entry.slot, QStringLiteral("MIDDLE_%1").arg(i));
        // Two colours alternate, odd numbers yellow and even ones green, so the count is not
        // limited by a palette.
        QCOMPARE(entry.color, i % 2 == 1 ? QStringLiteral("#ffff00") : QStringLiteral("#00ff00"));
    }
    // The mask follows directly after the last inner layer: with two inner layers it is at
    // position 4.
    QCOMPARE(stack.at(2 + inner).shortCode, QStringLiteral("TSM"));
    QCOMPARE(stack.last().shortCode, QStringLiteral("OUT"));
}

void TestLayerStack::entryFor_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("color");

    // Inner copper is counted from one, so index 0 is read as 1. Spaces and case in the type and
    // side are ignored.
    QTest::newRow("inner index 0, lenient text") << " copper "
                                                 << "inner" << 0 << "Inner Copper 1"
                                                 << "IC1"
                                                 << "#ffff00";
    QTest::newRow("inner 12") << "COPPER"
                              << "INNER" << 12 << "Inner Copper 12"
                              << "IC12"
                              << "#00ff00";
    // The largest int must come through unchanged. It is odd, hence yellow, and adding one to it
    // anywhere would overflow.
    QTest::newRow("inner far beyond any stack") << "COPPER"
                                                << "INNER" << 2147483647 << "Inner Copper 2147483647"
                                                << "IC2147483647"
                                                << "#ffff00";
    // Only inner copper is numbered; for the other roles the index has no effect on the entry.
    QTest::newRow("top ignores index") << "COPPER"
                                       << "TOP" << 5 << "Top Copper"
                                       << "TC"
                                       << "#ff0000";
    QTest::newRow("outline lower case") << "board_outline"
                                        << "board" << 0 << "Board Outline"
                                        << "OUT"
                                        << "#ffff00";
    QTest::newRow("bottom paste") << "Solder_Paste"
                                  << " Bottom" << 0 << "Bottom Paste"
                                  << "BP"
                                  << "#a0a0a0";
    QTest::newRow("empty side") << "COPPER"
                                << "" << 0 << ""
                                << ""
                                << "";
    QTest::newRow("unknown type") << "GLUE"
                                  << "TOP" << 0 << ""
                                  << ""
                                  << "";
    // Type and side are each known, but only copper has inner layers, so the combination finds
    // nothing.
    QTest::newRow("inner mask") << "SOLDER_MASK"
                                << "INNER" << 1 << ""
                                << ""
                                << "";
}

void TestLayerStack::entryFor() {
    QFETCH(QString, type);
    QFETCH(QString, side);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, color);
    const LayerStackEntry entry = layerStackEntryFor(type, side, index);
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.shortCode, code);
    QCOMPARE(entry.color, color);
    // A failed look-up returns a default entry in all its fields, not just an empty name.
    if (name.isEmpty())
        QVERIFY(entry == LayerStackEntry());
    // Where the generated stack holds the role, the look-up returns that very entry.
    if (!name.isEmpty() && index <= 20)
        QVERIFY(defaultLayerStack(20).contains(entry));
}

QTEST_APPLESS_MAIN(TestLayerStack)
#include "tst_layerstack.moc"
