// The VIA manufacturing preflight: grading of a VIA against its MASTER at the limits, the drill check, the broken
// link bookkeeping rows and internal errors, the order of the rows, and the two rows of a drill overlap.

#include "packagefixtures.h"
#include "viapreflight.h"

#include <QtTest>

#include <functional>

using namespace Gerber;

namespace {

// TOP and BOTTOM copper of group "g" at 0.01 mm per pixel, one linked VIA pair: the MASTER on TOP at (500, 500),
// its partner on BOTTOM `offsetPixels` to the right.
CADProject linkedPair(double offsetPixels, double masterDrill = 0.3, double memberDrill = 0.3) {
    // At 0.01 mm per pixel the radius of 30 px makes 0.6 mm of copper, and one pixel of offset is
    // 0.01 mm of deviation.
    CADProject project;
    ProjectImage top = fixtures::copperLayer(QStringLiteral("top"), QStringLiteral("TOP"), 0.01, QStringLiteral("g"));
    ProjectImage bottom =
        fixtures::copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"), 0.01, QStringLiteral("g"));
    CADVia master = fixtures::via(QStringLiteral("vt"), QPointF(500, 500), 30, QStringLiteral("L"));
    master.drill_diameter_mm = masterDrill;
    CADVia member = fixtures::via(QStringLiteral("vb"), QPointF(500 + offsetPixels, 500), 30, QStringLiteral("L"));
    member.drill_diameter_mm = memberDrill;
    // Both layers, TOP included, name TOP as the reference of their group.
    top.setSynchronizationReferenceLayerId(QStringLiteral("top"));
    bottom.setSynchronizationReferenceLayerId(QStringLiteral("top"));
    top.setVias({master});
    bottom.setVias({member});
    // The list holds copies of the two local layers. Later changes must go through the project, as
    // the tests do with layerOf().
    project.layers() = {top, bottom};
    // The stored link has to agree with the VIAs above: its id is the link id they carry, and the
    // MASTER is listed among the members too.
    ViaLinking::Link link;
    link.id = QStringLiteral("L");
    link.synchronization_group_id = QStringLiteral("g");
    link.master_layer_id = QStringLiteral("top");
    link.master_via_id = QStringLiteral("vt");
    link.members = {{QStringLiteral("top"), QStringLiteral("vt")}, {QStringLiteral("bottom"), QStringLiteral("vb")}};
    project.setViaLinks({link});
    return project;
}

} // namespace

// The _data slot supplies the rows for grading(). The other slots each build their own project, so
// none depends on another having run.
class TestViaPreflight : public QObject {
    Q_OBJECT

private slots:
    void grading_data();
    void grading();
    void brokenBookkeeping();
    void rowOrder();
    void manyLinks();
    void overlapRows();
};

// Status 0 is exact, 1 is to be checked by hand and 2 is an error. Kind 0 is a judgement of the
// centre alone, kind 4 a drill that differs.
void TestViaPreflight::grading_data() {
    QTest::addColumn<double>("offsetPixels");
    QTest::addColumn<double>("memberDrill");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("message");
    // The texts say that the centre needs a manual check against the MASTER, that it is beyond the
    // largest tolerance, and that the drill differs from the MASTER's. In the last one the
    // member's 0.350 comes first and the MASTER's 0.300 second.
    const QString check = QStringLiteral("Центр VIA требует ручной проверки относительно MASTER.");
    const QString beyond = QStringLiteral("Центр VIA выходит за максимальный допуск MASTER.");
    const QString drill = QStringLiteral("Диаметр отверстия отличается от MASTER: 0.350 мм вместо 0.300 мм. Исправьте "
                                         "диаметр в свойствах VIA.");
    QTest::newRow("0.02 mm exact") << 2.0 << 0.3 << 0 << 0 << false << "";
    // Both limits are inclusive: 2.5 px is 0.025 mm and still exact, 5 px is 0.05 mm and still
    // only to be checked. A strict comparison, or rounding noise in the distance, would push these
    // rows one status up.
    QTest::newRow("exactly 0.025 mm is exact") << 2.5 << 0.3 << 0 << 0 << false << "";
    QTest::newRow("0.03 mm to check") << 3.0 << 0.3 << 1 << 0 << true << check;
    QTest::newRow("exactly 0.05 mm to check") << 5.0 << 0.3 << 1 << 0 << true << check;
    QTest::newRow("0.06 mm wrong") << 6.0 << 0.3 << 2 << 0 << true << beyond;
    // A wrong drill is an error even with the centre in place. No move to the MASTER is offered,
    // since moving a VIA does not change its diameter.
    QTest::newRow("drill differs, centre exact") << 1.0 << 0.35 << 2 << 4 << false << drill;
    // Both findings share one row: the drill decides status and kind, the centre still offers the
    // move, and the messages are joined with the centre's first.
    QTest::newRow("drill differs, centre to check")
        << 3.0 << 0.35 << 2 << 4 << true << check + QLatin1Char(' ') + drill;
}

void TestViaPreflight::grading() {
    QFETCH(double, offsetPixels);
    QFETCH(double, memberDrill);
    QFETCH(int, status);
    QFETCH(int, kind);
    QFETCH(bool, move);
    QFETCH(QString, message);
    const ViaPreflightResult result = runViaManufacturingPreflight(linkedPair(offsetPixels, 0.3, memberDrill));
    QCOMPARE(result.linkCount, 1);
    QVERIFY2(result.internalErrors.isEmpty(), qPrintable(result.internalErrors.join('\n')));
    // Only the member gets a row; the MASTER is not graded against itself.
    QCOMPARE(result.records.size(), 1);
    const ManufacturingCheckRecord &row = result.records.first();
    QCOMPARE(row.status, status);
    QCOMPARE(row.kind, kind);
    QCOMPARE(row.moveToMaster, move);
    QCOMPARE(row.message, message);
    QCOMPARE(row.linkId, QStringLiteral("L"));
    QCOMPARE(row.layerId, QStringLiteral("bottom"));
    QCOMPARE(row.objectId, QStringLiteral("vb"));
    QCOMPARE(row.masterLayerId, QStringLiteral("top"));
    QCOMPARE(row.masterObjectId, QStringLiteral("vt"));
    QCOMPARE(row.masterPixel, QPointF(500, 500));
    QCOMPARE(row.objectPixel, QPointF(500 + offsetPixels, 500));
    // The offset is converted at 0.01 mm per pixel, so 6 px must give 0.06 mm. The small tolerance
    // absorbs floating-point rounding.
    QVERIFY(qAbs(row.distanceMillimeters - offsetPixels * 0.01) < 1e-12);
    // The delta runs from the MASTER to the member: a member to the right has a positive x.
    QVERIFY(qAbs(row.deltaMillimeters.x() - offsetPixels * 0.01) < 1e-12);
    QCOMPARE(row.copperDiameter, 0.6);
    // This is the MASTER's drill. It stays 0.3 in the rows where the member has 0.35, whose own
    // value appears only in the message.
    QCOMPARE(row.drillDiameter, 0.3);
    // Status 1 is the case in between: it asks for a review yet still lets the user continue.
    // Status 2 blocks.
    QCOMPARE(preflightNeedsReview(result), status > 0);
    QCOMPARE(preflightAllowsContinue(result), status < 2);
}

void TestViaPreflight::brokenBookkeeping() {
    // The stored MASTER is gone; a link found on one layer; two VIAs of one layer in one link; a stale link.
    CADProject project = linkedPair(0);
    ProjectImage &top = BuilderFixtures::layerOf(project, "top");
    // setVias() replaces the list, so "vt" disappears while the stored link L still names it as
    // MASTER. "other" takes its place at the same position with the same link id.
    top.setVias({fixtures::via("other", QPointF(500, 500), 30, "L"),
                 fixtures::via("single", QPointF(900, 900), 30, "S"), fixtures::via("d1", QPointF(100, 100), 30, "D"),
                 fixtures::via("d2", QPointF(200, 100), 30, "D")});
    // d3 puts link D on a second layer, so its fault is the pair d1 and d2 on TOP and not a link
    // confined to one layer.
    BuilderFixtures::layerOf(project, "bottom")
        .setVias(BuilderFixtures::layerOf(project, "bottom").vias() +
                 QList<CADVia>{fixtures::via("d3", QPointF(100, 100), 30, "D")});
    ViaLinking::Link stale;
    stale.id = QStringLiteral("gone");
    stale.synchronization_group_id = QStringLiteral("g");
    // No VIA carries the id "gone", so this entry has no object a row could point to and is
    // expected among the internal errors instead.
    project.setViaLinks(project.viaLinks() + QList<ViaLinking::Link>{stale});

    const ViaPreflightResult result = runViaManufacturingPreflight(project);
    // L, S and D are counted because VIAs carry them, even though S and D have no stored link.
    // "gone" is not counted.
    QCOMPARE(result.linkCount, 3);
    QVERIFY(result.internalErrors.contains(
        "Stored synchronized VIA link 'gone' has no remaining VIA geometry. Remove the stale link metadata before "
        "Gerber generation."));
    // Returns a default record when the kind is absent. Its empty objectId then fails the
    // comparison below instead of an end iterator being dereferenced.
    const auto rowOfKind = [&](int kind) {
        const auto it = std::find_if(result.records.cbegin(), result.records.cend(),
                                     [&](const ManufacturingCheckRecord &r) { return r.kind == kind; });
        return it == result.records.cend() ? ManufacturingCheckRecord() : *it;
    };
    const ManufacturingCheckRecord missing = rowOfKind(ViaStoredMasterMissing);
    QCOMPARE(missing.objectId, QStringLiteral("other"));
    QCOMPARE(missing.masterLayerId, QStringLiteral("top"));
    // The row still names the lost MASTER by its stored id, while objectId points to a VIA that
    // exists.
    QCOMPARE(missing.masterObjectId, QStringLiteral("vt"));
    QCOMPARE(missing.status, 2);
    QCOMPARE(rowOfKind(ViaLinkOnOneLayer).objectId, QStringLiteral("single"));
    // Of the two VIAs on TOP the row names d2. d1 shares its centre with d3 on BOTTOM, and d2 lies
    // 100 px away.
    QCOMPARE(rowOfKind(ViaSeveralOnOneLayer).objectId, QStringLiteral("d2"));
    QVERIFY(!preflightAllowsContinue(result));
}

void TestViaPreflight::rowOrder() {
    // Errors first, the largest deviation first within a status, then layer and object ids.
    CADProject project = linkedPair(3.0);
    ProjectImage &top = BuilderFixtures::layerOf(project, "top");
    ProjectImage &bottom = BuilderFixtures::layerOf(project, "bottom");
    // The offsets give 0.08, 0.04 and 0.07 mm, in an order that is neither sorted by distance nor
    // by the expected result, so an unsorted list cannot pass.
    for (const auto &[id, offset] : {std::pair{"a", 8.0}, {"b", 4.0}, {"c", 7.0}}) {
        const QString link = QStringLiteral("link_") + QLatin1String(id);
        // These links exist only as ids on the VIAs, with no stored entry. The TOP VIA still
        // serves as MASTER, because the rows expected below name the BOTTOM ones.
        top.setVias(top.vias() + QList<CADVia>{fixtures::via(QStringLiteral("t_") + id, QPointF(100, 100), 30, link)});
        bottom.setVias(bottom.vias() +
                       QList<CADVia>{fixtures::via(QStringLiteral("b_") + id, QPointF(100 + offset, 100), 30, link)});
    }
    const ViaPreflightResult result = runViaManufacturingPreflight(project);
    QStringList order;
    for (const ManufacturingCheckRecord &row : result.records)
        order.append(row.objectId);
    // b_a (0.08) and b_c (0.07) are errors; b_b (0.04) and vb (0.03) are to be checked. Sorting by
    // id alone would put b_b second.
    QCOMPARE(order, (QStringList{"b_a", "b_c", "b_b", "vb"}));
    QCOMPARE(countErrorRecords(result.records), 2);
    QCOMPARE(countRecordsToCheck(result.records), 2);
    QCOMPARE(countExactRecords(result.records), 0);
}

void TestViaPreflight::manyLinks() {
    // 600 links from TOP to two other layers whose ids sort before and after it, their members 0-6 px off (every
    // status, many ties in distance): one row per member, none lost or doubled, in the order of the whole key.
    constexpr int kLinks = 600;
    CADProject project;
    QList<ProjectImage> layers;
    // Index 0 must stay "top": the loops below treat l == 0 as the MASTER and use the same index
    // for layers and vias.
    for (const char *id : {"top", "zeta", "alpha"}) {
        ProjectImage layer = fixtures::copperLayer(
            QString::fromLatin1(id), id == QLatin1String("top") ? QStringLiteral("TOP") : QStringLiteral("INNER"), 0.01,
            QStringLiteral("g"));
        layer.setSynchronizationReferenceLayerId(QStringLiteral("top"));
        layers.append(layer);
    }
    QList<QList<CADVia>> vias(3);
    QList<ViaLinking::Link> links;
    for (int k = 0; k < kLinks; ++k) {
        const QString linkId = QStringLiteral("link_%1").arg(k, 3, 10, QLatin1Char('0'));
        ViaLinking::Link link;
        link.id = linkId;
        link.synchronization_group_id = QStringLiteral("g");
        link.master_layer_id = QStringLiteral("top");
        link.master_via_id = QStringLiteral("m_%1").arg(k);
        // A grid of 40 columns, 20 px apart: k = 85 falls in column 5 of row 2, at (200, 140). The
        // spacing exceeds the largest offset of 6 px, so no two links share a centre.
        const QPointF center(100 + 20 * (k % 40), 100 + 20 * (k / 40));
        for (int l = 0; l < 3; ++l) {
            const QString viaId = l == 0 ? link.master_via_id : QStringLiteral("v%1_%2").arg(l).arg(k);
            // Cycles through 0 to 6 px: k = 1, l = 2 gives 5, and k = 2, l = 1 gives 0. Up to 2 px
            // is exact, 3 to 5 px is to be checked, 6 px is an error.
            const double offset = l == 0 ? 0.0 : double((k * 3 + l) % 7);
            vias[l].append(fixtures::via(viaId, center + QPointF(offset, 0), 30, linkId));
            link.members.append({layers.at(l).id(), viaId});
        }
        links.append(link);
    }
    for (int l = 0; l < 3; ++l)
        layers[l].setVias(vias.at(l));
    project.layers() = layers;
    project.setViaLinks(links);

    const ViaPreflightResult result = runViaManufacturingPreflight(project);
    QVERIFY(result.internalErrors.isEmpty());
    QCOMPARE(result.records.size(), 2 * kLinks);
    // The row count alone would miss one lost row made up for by a doubled one. 1200 distinct
    // layer/object keys in 1200 rows rule that out.
    QSet<QString> seen;
    for (const ManufacturingCheckRecord &row : result.records)
        seen.insert(row.layerId + QLatin1Char('/') + row.objectId);
    QCOMPARE(seen.size(), 2 * kLinks);
    // States the whole sort key: status and distance descending, then layer and object ids
    // ascending. Ids compare as text, so v1_10 comes before v1_2.
    const auto before = [](const ManufacturingCheckRecord &a, const ManufacturingCheckRecord &b) {
        if (a.status != b.status)
            return a.status > b.status;
        // The comparison is exact on purpose of order: with a tolerance, near values could each
        // equal their neighbour but not one another, and no consistent sequence would follow.
        if (a.distanceMillimeters != b.distanceMillimeters)
            return a.distanceMillimeters > b.distanceMillimeters;
        if (a.layerId != b.layerId)
            return a.layerId < b.layerId;
        return a.objectId < b.objectId;
    };
    // Checking neighbours is enough because the order is transitive. It is also strict, so two
    // rows with an equal key would fail.
    for (qsizetype i = 1; i < result.records.size(); ++i)
        QVERIFY2(before(result.records.at(i - 1), result.records.at(i)), qPrintable(QString::number(i)));
    QCOMPARE(result.records.first().status, 2);
    QCOMPARE(result.records.last().status, 0);
}

void TestViaPreflight::overlapRows() {
    // Supplies "vt" on TOP at (500, 500) with link L, the object the first hole refers to.
    CADProject project = linkedPair(0);
    DrillOverlapList overlaps;
    DrillHole first;
    first.id = "h1";
    first.center = QPointF(5, 5);
    first.diameter = 0.3;
    first.kind = DrillKind::Via;
    first.sourceLayerId = "top";
    first.sourceObjectId = "vt";
    // The copy keeps the diameter of 0.3, and only the fields set below differ.
    DrillHole second = first;
    second.id = "h2";
    second.center = QPointF(5.2, 5);
    second.kind = DrillKind::Mechanical;
    // No layer has this id. The second hole therefore tests the fallbacks: the id is shown as the
    // layer name, and the pixel position is (0, 0).
    second.sourceLayerId = "missing_layer";
    second.sourceObjectId = "npth";
    // The centres are 0.2 mm apart and the radii add up to 0.3 mm, which leaves the overlap of 0.1
    // mm.
    overlaps.overlaps.append({first, second, 0.2, 0.1});
    // A truncated list must be announced: the expected message says that only the first overlaps
    // are shown and that the check has to be repeated after correction.
    overlaps.truncated = true;
    const ViaPreflightResult result = describeDrillOverlaps(project, overlaps);
    QCOMPARE(result.linkCount, 0);
    QCOMPARE(result.internalErrors, QStringList{"Показаны первые пересечения сверлений. После исправления повторите "
                                                "проверку для оставшихся объектов."});
    // One overlap gives two rows, one from the view of each hole, with object and MASTER fields
    // exchanged.
    QCOMPARE(result.records.size(), 2);
    const ManufacturingCheckRecord &a = result.records.at(0);
    const ManufacturingCheckRecord &b = result.records.at(1);
    QCOMPARE(a.kind, 5);
    QCOMPARE(a.status, 2);
    QCOMPARE(a.objectId, QStringLiteral("vt"));
    QCOMPARE(a.layerName, QStringLiteral("top"));
    QCOMPARE(a.linkId, QStringLiteral("L"));
    // This is the pixel position of the VIA itself, while the message below gives the hole's
    // Gerber coordinates of 5 mm.
    QCOMPARE(a.objectPixel, QPointF(500, 500));
    QCOMPARE(a.masterLayerName, QStringLiteral("missing_layer"));
    QCOMPARE(b.objectPixel, QPointF(0, 0));
    // Each row measures from its own side, so the two deltas are equal and opposite.
    QCOMPARE(a.deltaMillimeters, -b.deltaMillimeters);
    QCOMPARE(a.message, QStringLiteral("Пересечение сверлений: vt ↔ npth. Ø 0.300000 / 0.300000 мм; расстояние "
                                       "центров 0.200000 мм; перекрытие 0.100000 мм. Координаты выбранного отверстия "
                                       "Gerber: X5.000000 Y5.000000 мм. Проверьте связь VIA или положение объектов. "
                                       "Автообъединение отключено."));
}

QTEST_GUILESS_MAIN(TestViaPreflight)
#include "tst_viapreflight.moc"
