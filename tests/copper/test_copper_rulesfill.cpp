#include "copperfixtures.h"
#include "copperrefill.h"
#include "copperrulesfill.h"
#include "layercontacts.h"
#include "rulesfillstate.h"

#include <QtTest>

#include <algorithm>
#include <functional>

using namespace fixtures;

namespace {

// One board of three layers at 0.1 mm per pixel; the explicit-rules plane "A" on the inner layer covers
// (0, 0) - (200, 100) px, net GND, clearance 0.2 mm.
struct Board {
    QList<ProjectImage> layers{copperLayer("top", "TOP"), copperLayer("inner"), copperLayer("bottom", "BOTTOM")};
    QList<ViaLinking::Link> links;

    Board() { layers[1].setCopperAreas({plane("A", QRect(0, 0, 200, 100), "GND")}); }
    ProjectImage &inner() { return layers[1]; }
    void editArea(const std::function<void(CopperArea &)> &edit, int index = 0) {
        QList<CopperArea> areas = inner().copperAreas();
        edit(areas[index]);
        inner().setCopperAreas(areas);
    }
    void addThroughVia(const QString &id, const QPointF &center, int innerMode, const QString &net = QString(),
                       bool isolate = false) {
        links.append(throughVia(layers, id, center, 0.3,
                                {recipe("top", ThroughViaStackLayer::Contact), recipe("inner", innerMode, 0.8, isolate),
                                 recipe("bottom", ThroughViaStackLayer::Contact)},
                                net));
    }
    void addTrace(const CADTrace &t) {
        QList<CADTrace> traces = inner().traces();
        traces.append(t);
        inner().setTraces(traces);
    }
    // Refills with force and returns the inner layer's area.
    CopperArea fill(int index = 0) {
        refillCopperAreas(layers, links, nullptr, true);
        return inner().copperAreas().at(index);
    }
};

bool poured(const CopperArea &area, const QPointF &pixel) {
    return copperAreaPath(area).contains(pixel);
}

} // namespace

class TestCopperRulesFill : public QObject {
    Q_OBJECT

private slots:
    void autoJoinsTheCopperOfItsNet();
    void emptyNetJoinsNothing();
    void touchingConfirmedNetsConflict_data();
    void touchingConfirmedNetsConflict();
    void overridesAndTheirNotes();
    void contactsFarOutsideGetNoCutOut();
    void nestedAreaIsNotCutByTheOuterOne();
    void refusedInputs_data();
    void refusedInputs();
    void splitAndErasedAreas();
    void copperInsideAHoleStaysPoured();
    void everyCutOutOfALargeGroupStaysCleared();
    void cutOutsKeepTheirOrderAcrossAPowerOfTen();
};

void TestCopperRulesFill::autoJoinsTheCopperOfItsNet() {
    Board board;
    board.addThroughVia("gnd", QPointF(50, 50), ThroughViaStackLayer::Contact, "GND");
    board.addThroughVia("sig", QPointF(150, 50), ThroughViaStackLayer::Contact);
    // A trace touching the GND VIA carries GND; one touching nothing carries no net.
    board.addTrace(trace("t_gnd", {QPointF(50, 50), QPointF(50, 20)}, 0.3));
    board.addTrace(trace("t_free", {QPointF(100, 20), QPointF(100, 40)}, 0.3));
    const CopperArea area = board.fill();
    QCOMPARE(area.fill_error, QString());
    QVERIFY(area.fill_valid);
    QCOMPARE(area.fill_warnings, QStringList());
    QVERIFY(poured(area, QPointF(50, 50)));
    QVERIFY(poured(area, QPointF(50, 25)));
    // The other VIA keeps radius 0.4 + clearance 0.2 + 0.002 mm free of copper.
    QVERIFY(!poured(area, QPointF(150, 50)));
    QVERIFY(!poured(area, QPointF(155.9, 50)));
    QVERIFY(poured(area, QPointF(156.2, 50)));
    // The free trace is cut out with its clearance: half width 0.15 + 0.202 mm.
    QVERIFY(!poured(area, QPointF(103.4, 30)));
    QVERIFY(poured(area, QPointF(103.7, 30)));
    // The cut-outs are reported in layer pixels: the two of them.
    QCOMPARE(area.fill_polygons.list().size(), 2);
}

void TestCopperRulesFill::emptyNetJoinsNothing() {
    Board board;
    board.addThroughVia("gnd", QPointF(50, 50), ThroughViaStackLayer::Contact, "GND");
    board.editArea([](CopperArea &a) { a.copper_net.clear(); });
    const CopperArea area = board.fill();
    QVERIFY(area.fill_valid);
    QVERIFY(!poured(area, QPointF(50, 50)));
}

void TestCopperRulesFill::touchingConfirmedNetsConflict_data() {
    QTest::addColumn<bool>("rules");
    QTest::addColumn<QPointF>("where");
    QTest::newRow("with contact rules") << true << QPointF(50, 50);
    QTest::newRow("without contact rules") << false << QPointF(50, 50);
    // Copper that reaches neither the area nor anything the area connects has no say in its fill.
    QTest::newRow("far away, without contact rules") << false << QPointF(600, 600);
}

void TestCopperRulesFill::touchingConfirmedNetsConflict() {
    QFETCH(bool, rules);
    QFETCH(QPointF, where);
    Board board;
    board.addThroughVia("v1", where, ThroughViaStackLayer::Contact, "GND");
    board.addThroughVia("v2", where + QPointF(5, 0), ThroughViaStackLayer::Contact, "+5V");
    board.editArea([rules](CopperArea &a) { a.has_copper_contact_rules = rules; });
    const CopperArea area = board.fill();
    const QString conflict = "Conflicting confirmed copper nets: +5V / GND";
    if (where.x() > 200) {
        QVERIFY(area.fill_valid);
        QCOMPARE(area.fill_warnings, QStringList());
        return;
    }
    if (!rules) {
        QCOMPARE(area.fill_error, conflict);
        QVERIFY(!area.fill_valid);
        return;
    }
    QCOMPARE(area.fill_error, QString());
    QCOMPARE(area.fill_warnings, QStringList{conflict});
    // Both VIAs of the conflicting copper are kept apart from the plane in Auto mode.
    QVERIFY(!poured(area, QPointF(50, 50)));
    QVERIFY(!poured(area, QPointF(55, 50)));
}

void TestCopperRulesFill::overridesAndTheirNotes() {
    Board board;
    board.addThroughVia("pass", QPointF(30, 50), ThroughViaStackLayer::Passage);
    board.addThroughVia("iso", QPointF(70, 50), ThroughViaStackLayer::Contact, "GND", true);
    board.addThroughVia("five", QPointF(110, 50), ThroughViaStackLayer::Contact, "+5V");
    board.addTrace(trace("outside", {QPointF(300, 300), QPointF(320, 300)}, 0.3));
    // A trace of no net across the passage's antipad.
    board.addTrace(trace("across", {QPointF(30, 40), QPointF(30, 60)}, 0.2));
    board.editArea([](CopperArea &a) {
        for (const char *key : {"via:pass", "via:iso", "via:five", "trace:outside", "via:gone"})
            a.overrides.insert(key, ContactMode::Connect);
    });
    const CopperArea area = board.fill();
    QCOMPARE(area.fill_error, QString());
    QCOMPARE(area.fill_warnings, QStringList({
                                     "Объект контакта отсутствует / Missing contact: via:gone",
                                     "Проходная VIA остаётся изолированной / Passage isolation: VIA pass",
                                     "Медь пересекает зазор проходной VIA / Copper crosses passage: Трасса / Trace "
                                     "across / VIA pass",
                                     "Изоляция VIA имеет приоритет / VIA isolation overrides Connect: VIA iso",
                                     "Ручной контакт с другой цепью / Manual net conflict: VIA five",
                                     "Нет контакта с заливкой / No geometric contact: Трасса / Trace outside",
                                 }));
    // The passage keeps its antipad (drill 0.15 + 0.2 + 0.002 mm), the isolated VIA its clearance; the
    // connected +5V VIA is poured over.
    QVERIFY(!poured(area, QPointF(33.4, 50)));
    QVERIFY(!poured(area, QPointF(70, 50)));
    QVERIFY(poured(area, QPointF(110, 50)));
}

void TestCopperRulesFill::contactsFarOutsideGetNoCutOut() {
    Board board;
    board.addThroughVia("near", QPointF(204, 50), ThroughViaStackLayer::Contact);
    board.addThroughVia("far", QPointF(300, 50), ThroughViaStackLayer::Contact);
    const CopperArea area = board.fill();
    QVERIFY(area.fill_valid);
    // Only the VIA whose clearance reaches into the area leaves a cut-out.
    QCOMPARE(area.fill_polygons.list().size(), 1);
    QVERIFY(area.fill_polygons.list().first().boundingRect().right() <= 200.0 + 1e-9);
    QVERIFY(!poured(area, QPointF(199, 50)));
}

void TestCopperRulesFill::nestedAreaIsNotCutByTheOuterOne() {
    Board board;
    QList<CopperArea> areas = board.inner().copperAreas();
    areas.append(plane("inside", QRect(80, 30, 40, 40), "+5V"));
    board.inner().setCopperAreas(areas);
    refillCopperAreas(board.layers, board.links, nullptr, true);
    const CopperArea outer = board.inner().copperAreas().at(0);
    const CopperArea inside = board.inner().copperAreas().at(1);
    QVERIFY(outer.fill_valid && inside.fill_valid);
    // The inner area pours all of its outline; the outer one keeps the inner area's outline plus the clearance
    // and 0.002 mm free.
    QVERIFY(poured(inside, QPointF(80.5, 30.5)));
    QVERIFY(!poured(outer, QPointF(100, 50)));
    QVERIFY(!poured(outer, QPointF(78.1, 50)));
    QVERIFY(poured(outer, QPointF(77.8, 50)));
}

void TestCopperRulesFill::refusedInputs_data() {
    QTest::addColumn<std::function<void(Board &)>>("breakage");
    QTest::addColumn<QString>("error");
    QTest::newRow("uncalibrated layer") << std::function<void(Board &)>([](Board &b) {
        b.inner().setCalibrationPixels(0);
    }) << "Copper rules require a calibrated copper layer.";
    QTest::newRow("net of 81 characters") << std::function<void(Board &)>([](Board &b) {
        b.editArea([](CopperArea &a) { a.copper_net = QString(81, 'N'); });
    }) << "Invalid copper net name.";
    QTest::newRow("net with a leading space")
        << std::function<void(Board &)>([](Board &b) { b.editArea([](CopperArea &a) { a.copper_net = " GND"; }); })
        << "Invalid copper net name.";
    QTest::newRow("clearance below 0.05") << std::function<void(Board &)>([](Board &b) {
        b.editArea([](CopperArea &a) { a.ground_clearance_mm = 0.049; });
    }) << "Invalid copper clearance.";
    QTest::newRow("a VIA without recipe")
        << std::function<void(Board &)>([](Board &b) { b.layers[0].setVias({via("lonely", QPointF(10, 10), 3.0)}); })
        << "VIA on another layer requires a physical layer recipe: lonely";
    QTest::newRow("outline past the vertex limit") << std::function<void(Board &)>([](Board &b) {
        b.editArea([](CopperArea &a) {
            QList<QPoint> outline;
            const int count = int(kMaximumAreaOutlineVertices) + 1;
            for (int i = 0; i < count; ++i) {
                const double angle = 2.0 * M_PI * i / count;
                outline.append(QPoint(qRound(50000 * std::cos(angle)), qRound(50000 * std::sin(angle))));
            }
            a.outline = outline;
            a.shape = "POLYGON";
        });
    }) << QString("Copper area outline has more than %1 vertices: A").arg(kMaximumAreaOutlineVertices);
}

void TestCopperRulesFill::refusedInputs() {
    QFETCH(std::function<void(Board &)>, breakage);
    QFETCH(QString, error);
    Board board;
    breakage(board);
    const CopperArea area = board.fill();
    QCOMPARE(area.fill_error, error);
    QVERIFY(!area.fill_valid);
    QVERIFY(area.fill_path.isEmpty());
    QVERIFY(copperAreaPath(area).isEmpty());
}

void TestCopperRulesFill::splitAndErasedAreas() {
    // A trace of no net from the top edge down to the middle and on past the right edge cuts off the
    // top-right quarter: an L-shaped piece whose box holds the other piece is still two pieces.
    Board board;
    board.addTrace(trace("cut", {QPointF(100, -10), QPointF(100, 50), QPointF(210, 50)}, 0.3));
    QCOMPARE(board.fill().fill_error, QString("Copper area is split into disconnected islands: A"));
    Board covered;
    covered.inner().setPads({pad("big", QRect(-20, -20, 240, 140), 24.0, 14.0)});
    QCOMPARE(covered.fill().fill_error, QString("Copper clearances erase the area: A"));
}

void TestCopperRulesFill::copperInsideAHoleStaysPoured() {
    // A closed ring of trace of no net: the plane keeps its copper inside the ring (a piece within a hole).
    Board board;
    board.addTrace(
        trace("ring", {QPointF(60, 20), QPointF(140, 20), QPointF(140, 80), QPointF(60, 80), QPointF(60, 20)}, 0.3));
    const CopperArea area = board.fill();
    QCOMPARE(area.fill_error, QString());
    QVERIFY(poured(area, QPointF(100, 50)));
    QVERIFY(!poured(area, QPointF(60, 50)));
    QVERIFY(poured(area, QPointF(20, 50)));
}

void TestCopperRulesFill::everyCutOutOfALargeGroupStaysCleared() {
    // 600 pads of no net in a row, 0.4 mm apart: each clearance (0.25 mm around the pad's centre) overlaps its
    // neighbours' but does not reach their pads, so the cut-outs form one group too large to unite in one sweep.
    // Every pad keeps its own clearance, the gap between two pads is cleared, the copper beside the row is poured.
    constexpr int kPads = 600;
    Board board;
    board.inner().setCopperAreas({plane("A", QRect(0, 0, 50 + 4 * kPads + 50, 100), "GND")});
    QList<CADPad> pads;
    for (int k = 0; k < kPads; ++k)
        pads.append(pad(QStringLiteral("p%1").arg(k), QRect(50 + 4 * k, 50, 1, 1), 0.1, 0.1));
    board.inner().setPads(pads);
    const CopperArea area = board.fill();
    QCOMPARE(area.fill_error, QString());
    QVERIFY(area.fill_valid);
    const QPainterPath copper = copperAreaPath(area);
    for (int k = 0; k < kPads; ++k) {
        const double x = 50.5 + 4 * k;
        QVERIFY2(!copper.contains(QPointF(x, 50.5)), qPrintable(QStringLiteral("pad %1 poured over").arg(k)));
        QVERIFY2(!copper.contains(QPointF(x + 2.0, 50.5)), qPrintable(QStringLiteral("gap after pad %1").arg(k)));
        QVERIFY2(copper.contains(QPointF(x, 54.0)), qPrintable(QStringLiteral("copper beside pad %1").arg(k)));
    }
}

void TestCopperRulesFill::cutOutsKeepTheirOrderAcrossAPowerOfTen() {
    // 40 pads of no net in a row, their clearances overlapping: one group of cut-outs, whose union takes them in the
    // order of their keys. Every contact the program collects draws a serial from one count for the whole process.
    const auto row = [] {
        Board board;
        QList<CADPad> pads;
        for (int k = 0; k < 40; ++k)
            pads.append(pad(QStringLiteral("p%1").arg(k), QRect(20 + 4 * k, 50, 1, 1), 0.1, 0.1));
        board.inner().setPads(pads);
        return board;
    };
    const auto serials = [](const CopperArea &area) {
        QList<quint64> cut;
        for (const CopperFillCache::Input &input : area.fill_cache->inputs) {
            if (!input.cutKey.isEmpty())
                cut.append(input.serial);
        }
        return cut;
    };
    Board earlier = row();
    const CopperArea before = earlier.fill();
    QVERIFY(before.fill_valid && before.fill_cache);
    const QList<quint64> firstSerials = serials(before);
    QCOMPARE(firstSerials.size(), 40);

    // Serials drawn (two per collection of a layer of one pad) until the next fill's pads are numbered across a power
    // of ten: the first 20 below it, the others from it on.
    const auto [lowest, highest] = std::minmax_element(firstSerials.cbegin(), firstSerials.cend());
    const quint64 span = *highest - *lowest;
    quint64 drawn = *highest;
    quint64 power = 10;
    while (power <= drawn + span)
        power *= 10;
    Board scratch;
    scratch.inner().setPads({pad("one", QRect(10, 10, 1, 1), 0.1, 0.1)});
    while (drawn + 2 + span / 2 < power) {
        const auto collected = LayerContacts::collect(scratch.inner(), scratch.layers, scratch.links, nullptr, nullptr);
        drawn = collected->serial();
        for (const auto &entry : collected->entries())
            drawn = std::max(drawn, entry->serial);
    }
    Board later = row();
    const CopperArea after = later.fill();
    QVERIFY(after.fill_valid && after.fill_cache);
    const QList<quint64> secondSerials = serials(after);
    QCOMPARE(secondSerials.size(), 40);
    const auto [first, last] = std::minmax_element(secondSerials.cbegin(), secondSerials.cend());
    QVERIFY2(*first < power && *last >= power,
             qPrintable(QStringLiteral("serials %1 - %2 do not cross %3").arg(*first).arg(*last).arg(power)));

    // The cut-outs are keyed in the order their contacts were collected, across the power of ten as before it.
    for (const CopperArea *area : {&before, &after}) {
        QList<const CopperFillCache::Input *> byKey;
        for (const CopperFillCache::Input &input : area->fill_cache->inputs) {
            if (!input.cutKey.isEmpty())
                byKey.append(&input);
        }
        std::sort(byKey.begin(), byKey.end(), [](const auto *a, const auto *b) { return a->cutKey < b->cutKey; });
        for (qsizetype k = 1; k < byKey.size(); ++k)
            QVERIFY2(byKey.at(k - 1)->serial < byKey.at(k)->serial,
                     qPrintable(QStringLiteral("key %1 (serial %2) sorts before key %3 (serial %4)")
                                    .arg(byKey.at(k - 1)->cutKey)
                                    .arg(byKey.at(k - 1)->serial)
                                    .arg(byKey.at(k)->cutKey)
                                    .arg(byKey.at(k)->serial)));
    }
    // And the plane comes out the same.
    QCOMPARE(after.fill_polygons.list(), before.fill_polygons.list());
}

QTEST_APPLESS_MAIN(TestCopperRulesFill)
#include "test_copper_rulesfill.moc"
