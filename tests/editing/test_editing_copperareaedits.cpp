/*
 * Covers two kinds of edit to copper areas. Translating an area moves its geometry by whole pixels
 * and stores the rest in its placement offset, so that small moves add up. Committing voids
 * through the editor either applies the whole set as one undo step or refuses it with a message
 * and changes nothing. The commit tests use a manual area from (100, 100) to (300, 200), and a
 * narrow void of shape STROKE across it shows how copper is split.
 */
#include "objecttranslation.h"
#include "editorfixture.h"

#include <QtTest>

#include <limits>

using namespace fixtures;

namespace {

CopperArea voidBox(const QString &id, double x0, double y0, double x1, double y1,
                   const QString &shape = QStringLiteral("POLYGON")) {
    CopperArea area;
    area.id = id;
    area.shape = shape;
    area.copper_void = true;
    // The exact corners go here and their rounded copies into the outline, with matching indices.
    // A corner at (10.25, 20.5) is stored in the outline as (10, 21).
    area.void_points = {QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)};
    for (const QPointF &p : area.void_points)
        area.outline.append(p.toPoint());
    return area;
}

QStringList idsOf(const QList<CopperArea> &areas) {
    QStringList ids;
    for (const CopperArea &area : areas)
        ids.append(area.id);
    // Keeps the list order, because the tests check the positions of the areas as well as their
    // ids.
    return ids;
}

} // namespace

class TestEditingCopperAreaEdits : public QObject {
    Q_OBJECT

private slots:
    void translationKeepsTheFractionInTheOffset_data();
    void translationKeepsTheFractionInTheOffset();
    void refusedCommitsChangeNothing_data();
    void refusedCommitsChangeNothing();
    void separationCommitIsOneUndoStep();
    void emptyResultRemovesEveryVoid();
};

void TestEditingCopperAreaEdits::translationKeepsTheFractionInTheOffset_data() {
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QList<QPointF>>("moves");
    QTest::addColumn<QPoint>("shift");
    QTest::addColumn<QPointF>("remainder");
    QTest::newRow("whole pixels") << QPointF(0, 0) << QList<QPointF>{QPointF(3, -2)} << QPoint(3, -2) << QPointF(0, 0);
    // The offset plus the move is rounded to the shift and the difference is kept: 0.6 rounds to 1
    // and leaves -0.4.
    QTest::newRow("0.6 once") << QPointF(0, 0) << QList<QPointF>{QPointF(0.6, 0)} << QPoint(1, 0) << QPointF(-0.4, 0);
    // The second move starts from the stored -0.4, and -0.4 + 0.6 = 0.2 rounds to 0. The total
    // shift stays 1 px, where rounding each move by itself would give 2.
    QTest::newRow("0.6 twice") << QPointF(0, 0) << QList<QPointF>{QPointF(0.6, 0), QPointF(0.6, 0)} << QPoint(1, 0)
                               << QPointF(0.2, 0);
    // -0.5 moves by -1 and leaves 0.5, while 0.5 moves by 1 and leaves -0.5.
    QTest::newRow("half away from zero") << QPointF(0, 0) << QList<QPointF>{QPointF(-0.5, 0.5)} << QPoint(-1, 1)
                                         << QPointF(0.5, -0.5);
    // Counted as zero, the bad offset cannot spread into the geometry: 0.25 gives no shift and
    // keeps 0.25, and 1.75 shifts by 2 and keeps -0.25.
    QTest::newRow("non-finite offset counts as none")
        << QPointF(std::numeric_limits<double>::quiet_NaN(), 0) << QList<QPointF>{QPointF(0.25, 1.75)} << QPoint(0, 2)
        << QPointF(0.25, -0.25);
}

void TestEditingCopperAreaEdits::translationKeepsTheFractionInTheOffset() {
    QFETCH(QPointF, offset);
    QFETCH(QList<QPointF>, moves);
    QFETCH(QPoint, shift);
    QFETCH(QPointF, remainder);
    // Fractional corners show that the exact points move by the same whole-pixel shift as the
    // outline and keep their own fractions.
    const CopperArea before = voidBox(QStringLiteral("v"), 10.25, 20.5, 30.25, 40.5);
    CopperArea area = before;
    area.placement_offset_px = offset;
    for (const QPointF &move : moves)
        translateCopperArea(area, move);
    for (qsizetype i = 0; i < before.outline.size(); ++i) {
        QCOMPARE(area.outline.at(i), before.outline.at(i) + shift);
        QCOMPARE(area.void_points.at(i), before.void_points.at(i) + QPointF(shift));
    }
    // A sum such as -0.4 + 0.6 is not exactly 0.2 in binary, hence the small tolerance.
    QVERIFY(qAbs(area.placement_offset_px.x() - remainder.x()) < 1e-12);
    QVERIFY(qAbs(area.placement_offset_px.y() - remainder.y()) < 1e-12);
}

void TestEditingCopperAreaEdits::refusedCommitsChangeNothing_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");
    // Three different causes share this message: a locked layer, a layer of the wrong type and an
    // operation still in progress.
    const QString notEditable = QStringLiteral("Select an editable copper layer and finish drawing.");
    QTest::newRow("locked layer") << "locked" << notEditable;
    QTest::newRow("silkscreen layer") << "silkscreen" << notEditable;
    QTest::newRow("trace being drawn") << "pending" << notEditable;
    QTest::newRow("invalid void") << "invalid" << QStringLiteral("Invalid or duplicate copper void.");
    QTest::newRow("id of an area") << "area id" << QStringLiteral("Invalid or duplicate copper void.");
    QTest::newRow("id twice") << "twice" << QStringLiteral("Invalid or duplicate copper void.");
    // The message names the area that refused, so it has to agree with the id given to the area in
    // the test.
    QTest::newRow("separation refused") << "rules"
                                        << QStringLiteral("Copper separation needs a manual area without plane "
                                                          "contact rules: area_1");
}

void TestEditingCopperAreaEdits::refusedCommitsChangeNothing() {
    QFETCH(QString, situation);
    QFETCH(QString, error);
    EditorFixture f;
    CopperArea area = makeRectangleCopperArea(QStringLiteral("area_1"), QPoint(100, 100), QPoint(300, 200));
    // Contact rules on the area are enough to refuse a separation, though the stroke itself is
    // valid.
    area.has_copper_contact_rules = situation == QLatin1String("rules");
    const CopperArea existing = voidBox(QStringLiteral("void_old"), 110, 110, 120, 120);
    f.layer().setCopperAreas({area, existing});
    QList<CopperArea> voids{voidBox(QStringLiteral("void_1"), 195, 50, 205, 250, QStringLiteral("STROKE"))};
    if (situation == QLatin1String("locked"))
        f.layer().setLocked(true);
    if (situation == QLatin1String("silkscreen"))
        f.layer().setGerberLayerType(QStringLiteral("SILKSCREEN"));
    // One placed point leaves the trace unfinished. The check on the pending operation confirms
    // that the situation really exists before the commit is tried.
    if (situation == QLatin1String("pending")) {
        f.editor.setTool(PCBDrawingToolTrace);
        QVERIFY(f.editor.addTracePoint(QPointF(10, 10), 0.0));
        QVERIFY(f.editor.hasPendingOperation());
    }
    if (situation == QLatin1String("invalid"))
        voids.append(voidBox(QStringLiteral("void_2"), 5, 5, 5, 9));
    if (situation == QLatin1String("area id"))
        voids.first().id = QStringLiteral("area_1");
    if (situation == QLatin1String("twice"))
        voids.append(voidBox(QStringLiteral("void_1"), 5, 5, 9, 9));
    // Layer and step count are recorded after the situation is set up, so the comparison covers
    // the commit alone.
    const QList<CopperArea> before = f.layer().copperAreas();
    const qsizetype steps = f.editor.undoStepCount();
    // Starting from a text that no row expects shows that the refusal writes its own message.
    QString message = QStringLiteral("stale");
    QVERIFY(!f.editor.commitCopperVoid(voids, &message));
    QCOMPARE(message, error);
    QCOMPARE(f.layer().copperAreas(), before);
    QCOMPARE(f.editor.undoStepCount(), steps);
}

void TestEditingCopperAreaEdits::separationCommitIsOneUndoStep() {
    EditorFixture f;
    const CopperArea area = makeRectangleCopperArea(QStringLiteral("area_1"), QPoint(100, 100), QPoint(300, 200));
    f.layer().setCopperAreas({area, voidBox(QStringLiteral("void_old"), 110, 110, 120, 120)});
    const QList<CopperArea> before = f.layer().copperAreas();
    // The stroke spans x from 195 to 205 and y from 50 to 250, beyond the area on both sides. It
    // leaves copper from 100 to 195 and from 205 to 300.
    const CopperArea stroke = voidBox(QStringLiteral("void_1"), 195, 50, 205, 250, QStringLiteral("STROKE"));
    QString message = QStringLiteral("stale");
    QVERIFY(f.editor.commitCopperVoid({stroke}, &message));
    QVERIFY(message.isEmpty());
    QCOMPARE(f.editor.undoStepCount(), qsizetype(1));
    // The old void is gone, the area is split in two (the first piece keeps its id), the stroke is kept.
    const QList<CopperArea> after = f.layer().copperAreas();
    const QStringList ids = idsOf(after);
    // Two pieces of copper followed by the stroke; the voids come after the areas.
    QCOMPARE(ids.size(), qsizetype(3));
    QCOMPARE(ids.at(0), QStringLiteral("area_1"));
    QVERIFY(ids.at(1).startsWith(QStringLiteral("area_1_island_")));
    QCOMPARE(ids.at(2), QStringLiteral("void_1"));
    QVERIFY(after.at(0).has_precise_outline);

    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().copperAreas(), before);
    QVERIFY(f.editor.redo());
    // Redo restores the same ids, including the generated one of the second piece, so anything
    // that refers to them still matches.
    QCOMPARE(idsOf(f.layer().copperAreas()), ids);
}

void TestEditingCopperAreaEdits::emptyResultRemovesEveryVoid() {
    EditorFixture f;
    const CopperArea area = makeRectangleCopperArea(QStringLiteral("area_1"), QPoint(100, 100), QPoint(300, 200));
    // The void stands before the area here, so removing it must not depend on voids coming last.
    f.layer().setCopperAreas({voidBox(QStringLiteral("void_old"), 110, 110, 120, 120), area});
    QVERIFY(f.editor.commitCopperVoid({}));
    QCOMPARE(idsOf(f.layer().copperAreas()), QStringList{QStringLiteral("area_1")});
    // With no void left to cut it, the area keeps its simple form without a precise outline.
    QVERIFY(!f.layer().copperAreas().first().has_precise_outline);
}

QTEST_GUILESS_MAIN(TestEditingCopperAreaEdits)
#include "test_editing_copperareaedits.moc"
