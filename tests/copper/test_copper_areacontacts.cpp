/*
 * Checks how copper areas are grouped by declared contacts and how the outlines of two areas meet.
 * The group tests put fixture planes on a layer, declare contacts in their overrides and compare
 * the ids, error, net, clearance and merged overrides that checkAreaContactRules returns.
 * Declarations must be made before setCopperAreas, because the layer receives copies of the local
 * areas. The geometry tests compare areaPathsShareCopper and areaPathsTouchAtPoint with fixed
 * cases, then with slow all-pairs references written here.
 */
#include "areacontacts.h"
#include "copperfixtures.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QtTest>

using namespace fixtures;

namespace {

// The outline is closed, so its polygon repeats the first point at the end. The reference loops
// rely on this: starting at index 1 they still reach each edge and each corner.
QPainterPath rectPath(double x, double y, double w, double h) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QRectF(x, y, w, h)));
    path.closeSubpath();
    return path;
}

// One-sided: only the given area records the mode, and the other area's view stays Auto unless it
// is declared too.
void declare(CopperArea &area, const QString &other, ContactMode mode) {
    area.overrides.insert("area:" + other, mode);
}

// Keeps the group's order, so comparisons with this list also check the order of the areas.
QStringList ids(const AreaContactGroup &group) {
    QStringList list;
    for (const CopperArea &a : group.areas)
        list.append(a.id);
    return list;
}

// The shared-edge test of the two paths over every pair of edges.
bool plainSharedEdge(const QPainterPath &a, const QPainterPath &b) {
    for (const QPolygonF &p : a.toSubpathPolygons()) {
        for (const QPolygonF &q : b.toSubpathPolygons()) {
            for (qsizetype i = 1; i < p.size(); ++i) {
                const QPointF p0 = p.at(i - 1), d = p.at(i) - p0;
                const double length = std::hypot(d.x(), d.y());
                // A zero-length edge has no direction and would divide by zero below.
                if (!(length > 1e-9))
                    continue;
                const QPointF u = d / length;
                for (qsizetype k = 1; k < q.size(); ++k) {
                    // u has length 1, so this cross product is the distance from the edge's line,
                    // and along is the position on it measured from p0.
                    auto off = [&](const QPointF &x) {
                        return std::abs(u.x() * (x.y() - p0.y()) - u.y() * (x.x() - p0.x()));
                    };
                    auto along = [&](const QPointF &x) { return u.x() * (x.x() - p0.x()) + u.y() * (x.y() - p0.y()); };
                    if (off(q.at(k - 1)) > 1e-9 || off(q.at(k)) > 1e-9)
                        continue;
                    // Neighbouring outlines can run along a common edge in opposite directions,
                    // hence the min and max. For the right edge of a 10 x 10 square at the origin
                    // and the left edge of rectPath(10, 5, 10, 10), t0 = 15 and t1 = 5, so the
                    // overlap is 10 - 5 = 5. Edges that meet at one point give 0 and do not count.
                    const double t0 = along(q.at(k - 1)), t1 = along(q.at(k));
                    if (std::min(std::max(t0, t1), length) - std::max(std::min(t0, t1), 0.0) > 1e-9)
                        return true;
                }
            }
        }
    }
    return false;
}

double segmentDistance(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double l2 = d.x() * d.x() + d.y() * d.y();
    if (!(l2 > 0.0))
        return QLineF(p, a).length();
    // Clamping keeps the nearest point within the segment, so past an end the distance is taken to
    // that end point.
    const double t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / l2, 0.0, 1.0);
    return QLineF(p, a + t * d).length();
}

// A vertex of one within 1e-9 of an edge of the other, over every pair.
bool plainPointTouch(const QPainterPath &a, const QPainterPath &b) {
    for (const QPolygonF &p : a.toSubpathPolygons()) {
        for (const QPolygonF &q : b.toSubpathPolygons()) {
            for (qsizetype i = 1; i < p.size(); ++i) {
                for (qsizetype k = 1; k < q.size(); ++k) {
                    if (segmentDistance(p.at(i), q.at(k - 1), q.at(k)) < 1e-9 ||
                        segmentDistance(q.at(k), p.at(i - 1), p.at(i)) < 1e-9)
                        return true;
                }
            }
        }
    }
    return false;
}

} // namespace

// Each slot with a _data partner runs once per row that the partner adds.
class TestCopperAreaContacts : public QObject {
    Q_OBJECT

private slots:
    void groupGrowsThroughConnectDeclarations();
    void groupRulesAndConflicts_data();
    void groupRulesAndConflicts();
    void overridesMergeWithIsolateWinning();
    void sharedCopperAndPointTouch_data();
    void sharedCopperAndPointTouch();
    void sharedEdgeSearchEqualsEveryPair();
};

void TestCopperAreaContacts::groupGrowsThroughConnectDeclarations() {
    ProjectImage layer = copperLayer("inner");
    CopperArea a = plane("A", QRect(0, 0, 10, 10), "GND");
    CopperArea b = plane("B", QRect(20, 0, 10, 10), "GND");
    CopperArea c = plane("C", QRect(40, 0, 10, 10), "");
    CopperArea d = plane("D", QRect(60, 0, 10, 10), "GND");
    declare(a, "B", ContactMode::Connect);
    declare(b, "C", ContactMode::Connect);
    // The list is in reverse, yet A, B, C is expected, so the group must not follow layer order. C
    // is reached only through B, and D stays out despite its equal net because no area declares
    // contact with it.
    layer.setCopperAreas({d, c, b, a});
    const AreaContactGroup group = checkAreaContactRules(layer, a);
    QCOMPARE(ids(group), QStringList({"A", "B", "C"}));
    QCOMPARE(group.error, QString());
    QCOMPARE(group.net, QString("GND")); // "GND" and empty: the one net
    // An area without contact rules declares nothing.
    a.has_copper_contact_rules = false;
    // The layer still holds the earlier copy of A with its rules on, so this result depends on the
    // flag of the area passed in.
    QCOMPARE(ids(checkAreaContactRules(layer, a)), QStringList({"A"}));
    QCOMPARE(areaContactMode(a, b), ContactMode::Auto);
}

void TestCopperAreaContacts::groupRulesAndConflicts_data() {
    QTest::addColumn<QString>("netB");
    QTest::addColumn<int>("modeBA");
    QTest::addColumn<QString>("error");
    QTest::addColumn<double>("clearance");
    const QString rule = "Конфликт соединения и изоляции областей / Conflicting area contact rules: B / A";
    const QString nets = "Области имеют разные цепи. Уточните цепи перед соединением / Conflicting copper area nets.";
    // Clearance is the larger of A's 0.2 and B's 0.5, and it is expected in the error rows too.
    // Auto on B's side does not oppose A's Connect.
    QTest::newRow("one net") << "GND" << int(ContactMode::Auto) << "" << 0.5;
    QTest::newRow("B isolates A, B named first") << "GND" << int(ContactMode::Isolate) << rule << 0.5;
    QTest::newRow("two nets") << "+5V" << int(ContactMode::Auto) << nets << 0.5;
    QTest::newRow("two nets win over a rule conflict") << "+5V" << int(ContactMode::Isolate) << nets << 0.5;
}

void TestCopperAreaContacts::groupRulesAndConflicts() {
    QFETCH(QString, netB);
    QFETCH(int, modeBA);
    QFETCH(QString, error);
    QFETCH(double, clearance);
    ProjectImage layer = copperLayer("inner");
    CopperArea a = plane("A", QRect(0, 0, 10, 10), "GND", 0.2);
    CopperArea b = plane("B", QRect(20, 0, 10, 10), netB, 0.5);
    declare(a, "B", ContactMode::Connect);
    declare(b, "A", ContactMode(modeBA));
    layer.setCopperAreas({a, b});
    const AreaContactGroup group = checkAreaContactRules(layer, a);
    // A conflict is reported through error and does not drop B from the group.
    QCOMPARE(ids(group), QStringList({"A", "B"}));
    QCOMPARE(group.error, error);
    QCOMPARE(group.clearance, clearance);
}

void TestCopperAreaContacts::overridesMergeWithIsolateWinning() {
    ProjectImage layer = copperLayer("inner");
    CopperArea a = plane("A", QRect(0, 0, 10, 10), "GND");
    CopperArea b = plane("B", QRect(20, 0, 10, 10), "GND");
    declare(a, "B", ContactMode::Connect);
    a.overrides.insert("via:v1", ContactMode::Connect);
    a.overrides.insert("trace:t1", ContactMode::Isolate);
    b.overrides.insert("via:v1", ContactMode::Isolate);
    b.overrides.insert("trace:t1", ContactMode::Connect);
    b.overrides.insert("pad:p1", ContactMode::Auto);
    layer.setCopperAreas({a, b});
    // Isolate wins whichever area sets it: B for the VIA, A for the trace. The Auto entry for the
    // pad and the "area:B" declaration are left out of the merged map.
    const QMap<QString, ContactMode> expected{{"via:v1", ContactMode::Isolate}, {"trace:t1", ContactMode::Isolate}};
    QCOMPARE(checkAreaContactRules(layer, a).overrides, expected);
    // Only A declares the contact, but starting from B must give the same result, so a declaration
    // also joins areas backwards.
    QCOMPARE(checkAreaContactRules(layer, b).overrides, expected);
}

void TestCopperAreaContacts::sharedCopperAndPointTouch_data() {
    QTest::addColumn<QPainterPath>("b");
    QTest::addColumn<bool>("share");
    QTest::addColumn<bool>("point");
    // The outlines cross at (10, 5) and (5, 10), which are corners of neither square, so there is
    // shared copper without a point touch.
    QTest::newRow("overlap, no vertex on an edge") << rectPath(5, 5, 10, 10) << true << false;
    QTest::newRow("half an edge shared") << rectPath(10, 5, 10, 10) << true << true;
    QTest::newRow("corner only") << rectPath(10, 10, 10, 10) << false << true;
    QTest::newRow("1e-6 apart") << rectPath(10.000001, 0, 10, 10) << false << false;
    // The common stretch on x = 10 is shorter than the 1e-9 tolerance, so it counts as a point and
    // not as an edge.
    QTest::newRow("edge overlap of 1e-10") << rectPath(10, 10 - 1e-10, 10, 10) << false << true;
    QTest::newRow("empty") << QPainterPath() << false << false;
}

void TestCopperAreaContacts::sharedCopperAndPointTouch() {
    QFETCH(QPainterPath, b);
    QFETCH(bool, share);
    QFETCH(bool, point);
    const QPainterPath a = rectPath(0, 0, 10, 10);
    QCOMPARE(areaPathsShareCopper(a, b), share);
    QCOMPARE(areaPathsShareCopper(b, a), share);
    QCOMPARE(areaPathsTouchAtPoint(a, b), point);
}

void TestCopperAreaContacts::sharedEdgeSearchEqualsEveryPair() {
    // Rectangles on a coarse lattice meet in overlaps, shared edge stretches, corners and not at all.
    QRandomGenerator random(17);
    int shared = 0, touching = 0;
    for (int round = 0; round < 400; ++round) {
        // Corners fall on integers 0 to 5 and sides measure 1 to 4, so contacts are frequent and
        // the coordinates exact.
        const QRectF ra(random.bounded(6), random.bounded(6), random.bounded(1, 5), random.bounded(1, 5));
        const QRectF rb(random.bounded(6), random.bounded(6), random.bounded(1, 5), random.bounded(1, 5));
        const QPainterPath a = rectPath(ra.x(), ra.y(), ra.width(), ra.height());
        const QPainterPath b = rectPath(rb.x(), rb.y(), rb.width(), rb.height());
        const QRectF common = ra.intersected(rb);
        const bool overlap = common.width() > 0.0 && common.height() > 0.0;
        // The edge reference alone would miss a rectangle lying strictly inside the other, such as
        // (1, 1, 2, 2) in (0, 0, 4, 4), so area overlap is tested separately.
        const bool share = overlap || plainSharedEdge(a, b);
        const bool point = plainPointTouch(a, b);
        QCOMPARE(areaPathsShareCopper(a, b), share);
        QCOMPARE(areaPathsTouchAtPoint(a, b), point);
        shared += share && !overlap;
        touching += point && !share;
    }
    // Guards the sample itself: without an edge-only and a corner-only meeting among the rounds,
    // the comparisons above would pass without testing those cases.
    QVERIFY(shared > 0 && touching > 0);
}

QTEST_APPLESS_MAIN(TestCopperAreaContacts)
#include "test_copper_areacontacts.moc"
