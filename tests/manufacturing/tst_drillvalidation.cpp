// Drill document validation, every message in its order, and the overlap search: its tolerance, copper spans,
// limit and truncation, and on generated documents exactly the pairs and order of the plain loop.

#include "drillvalidation.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Gerber;

namespace {

// The defaults give a plated VIA from layer 1 to layer 2, which fits the two copper layers
// document() assumes, so a test row has to spell out just the field it breaks.
DrillHole hole(const QString &id, const QPointF &center, double diameter, DrillKind kind = DrillKind::Via,
               DrillPlating plating = DrillPlating::Plated, int first = 1, int last = 2) {
    DrillHole h;
    h.id = id;
    h.center = center;
    h.diameter = diameter;
    h.kind = kind;
    h.plating = plating;
    h.firstCopperLayer = first;
    h.lastCopperLayer = last;
    return h;
}

// Nothing is checked here: the caller may pass holes that break the rules. The board is 100 mm
// wide and 50 mm high, so a centre of (10, 10) lies well inside it.
DrillDocument document(const QList<DrillHole> &holes, int copperLayers = 2) {
    DrillDocument d;
    d.projectName = QStringLiteral("P");
    d.copperLayerCount = copperLayers;
    d.boardSize = QSizeF(100, 50);
    d.holes = holes;
    return d;
}

// The plain loop the sweep must agree with: every pair of the stably sorted intervals, in order.
DrillOverlapList plainOverlaps(const DrillDocument &doc, int limit) {
    // The pointers refer into doc.holes, which stays unchanged for the whole call; a hole is
    // copied only when a pair is reported.
    QList<const DrillHole *> usable;
    // Non-finite values have to go before the sort. A NaN left end compares false both ways with
    // every number, and that breaks the ordering std::stable_sort requires.
    for (const DrillHole &h : doc.holes) {
        if (std::isfinite(h.center.x()) && std::isfinite(h.center.y()) && std::isfinite(h.diameter) && h.diameter > 0)
            usable.append(&h);
    }
    // The key is the left end of each hole. Centre 10 with diameter 1 starts at 9.5 and centre
    // 10.5 starts at 10, so the first of these becomes the first hole of the pair. Equal left ends
    // keep the order of the document.
    std::stable_sort(usable.begin(), usable.end(), [](const DrillHole *a, const DrillHole *b) {
        return a->center.x() - a->diameter / 2 < b->center.x() - b->diameter / 2;
    });
    DrillOverlapList result;
    for (qsizetype i = 0; i < usable.size(); ++i) {
        for (qsizetype j = i + 1; j < usable.size(); ++j) {
            const DrillHole &a = *usable.at(i);
            const DrillHole &b = *usable.at(j);
            // Spans include both ends: 1-2 and 2-3 share layer 2 and go on to the distance test,
            // while 1-2 and 3-4 are skipped.
            if (a.lastCopperLayer < b.firstCopperLayer || b.lastCopperLayer < a.firstCopperLayer)
                continue;
            const double r = (a.diameter + b.diameter) / 2;
            const double d = std::hypot(b.center.x() - a.center.x(), b.center.y() - a.center.y());
            if (r - d > 1e-6) {
                result.overlaps.append({a, b, d, r - d});
                // The flag is set as soon as the limit is reached, without looking for a further
                // pair, so exactly 1000 pairs at limit 1000 count as truncated. A limit of 0 or
                // less behaves as 1.
                if (result.overlaps.size() >= std::max(limit, 1)) {
                    result.truncated = true;
                    return result;
                }
            }
        }
    }
    return result;
}

// Seventeen significant digits are enough to tell any two different doubles apart, so comparing
// these lines also catches a difference in the last bit. The closing line brings the truncation
// flag into the same comparison.
QStringList describe(const DrillOverlapList &list) {
    QStringList lines;
    for (const DrillOverlap &o : list.overlaps)
        lines.append(o.first.id + "/" + o.second.id + "/" + QString::number(o.centerDistance, 'g', 17) + "/" +
                     QString::number(o.overlap, 'g', 17));
    lines.append(list.truncated ? "truncated" : "complete");
    return lines;
}

} // namespace

class TestDrillValidation : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its data function by the _data suffix and runs the slot once per
    // row, so the two have to be renamed together.
    void validation_data();
    void validation();
    void overlapTolerance_data();
    void overlapTolerance();
    void spansThatDoNotMeet();
    void limitAndTruncation_data();
    void limitAndTruncation();
    void sweepEqualsThePlainLoop();
};

void TestDrillValidation::validation_data() {
    QTest::addColumn<DrillDocument>("doc");
    QTest::addColumn<QString>("error");
    const QPointF in(10, 10);
    QTest::newRow("valid") << document({hole("a", in, 0.4)}) << QString();
    // The hole also has an empty ID and a negative diameter, yet the layer message is expected:
    // the layer count is reported before any hole is looked at.
    QTest::newRow("one copper layer") << document({hole("", in, -1)}, 1)
                                      << "Drill generation requires at least two copper layers.";
    // The width is fine and there are no holes, so the infinite height alone has to cause the
    // refusal.
    DrillDocument noSize = document({});
    noSize.boardSize = QSizeF(100, qInf());
    QTest::newRow("board size") << noSize << "Drill document has an invalid board size.";
    QTest::newRow("empty id") << document({hole(" ", in, 0.4)}) << "A drill hole has an empty ID.";
    QTest::newRow("duplicate") << document({hole("a", in, 0.4), hole("a", QPointF(20, 10), 0.4)})
                               << "Duplicate drill hole ID: a";
    // 4e-7 is accepted and 6e-7 refused, here and at the far edge, which brackets the tolerance
    // for centres from both sides.
    QTest::newRow("x -4e-7") << document({hole("a", QPointF(-4e-7, 10), 0.4)}) << QString();
    QTest::newRow("x -6e-7") << document({hole("a", QPointF(-6e-7, 10), 0.4)})
                             << "Drill hole 'a' lies outside the board.";
    QTest::newRow("x width+4e-7") << document({hole("a", QPointF(100 + 4e-7, 10), 0.4)}) << QString();
    QTest::newRow("x width+6e-7") << document({hole("a", QPointF(100 + 6e-7, 10), 0.4)})
                                  << "Drill hole 'a' lies outside the board.";
    QTest::newRow("y height+6e-7") << document({hole("a", QPointF(10, 50 + 6e-7), 0.4)})
                                   << "Drill hole 'a' lies outside the board.";
    // Comparisons with NaN are false, so a check that only asks whether y is below 0 or above the
    // height would accept this hole.
    QTest::newRow("y NaN") << document({hole("a", QPointF(10, qQNaN()), 0.4)})
                           << "Drill hole 'a' lies outside the board.";
    QTest::newRow("0.001 mm") << document({hole("a", in, 0.001)}) << QString();
    // The rim reaches far beyond the 100 x 50 board, but the centre is inside: the position rule
    // concerns the centre alone.
    QTest::newRow("1000 mm") << document({hole("a", QPointF(50, 25), 1000)}) << QString();
    QTest::newRow("0.0009 mm") << document({hole("a", in, 0.0009)})
                               << "Drill hole 'a' has an invalid finished diameter.";
    QTest::newRow("1000.0001 mm") << document({hole("a", in, 1000.0001)})
                                  << "Drill hole 'a' has an invalid finished diameter.";
    // Layers count from 1. With two copper layers, 0-2 starts too early, 1-3 ends too late and 2-2
    // joins nothing, so the last layer must be greater than the first.
    QTest::newRow("span starts at 0") << document({hole("a", in, 0.4, DrillKind::Via, DrillPlating::Plated, 0, 2)})
                                      << "Drill hole 'a' has an invalid copper-layer span.";
    QTest::newRow("span past the count") << document({hole("a", in, 0.4, DrillKind::Via, DrillPlating::Plated, 1, 3)})
                                         << "Drill hole 'a' has an invalid copper-layer span.";
    QTest::newRow("span of one layer") << document({hole("a", in, 0.4, DrillKind::Via, DrillPlating::Plated, 2, 2)})
                                       << "Drill hole 'a' has an invalid copper-layer span.";
    QTest::newRow("non-plated VIA") << document({hole("a", in, 0.4, DrillKind::Via, DrillPlating::NonPlated)})
                                    << "Via drill 'a' must be plated.";
    QTest::newRow("plated mechanical") << document({hole("a", in, 0.4, DrillKind::Mechanical, DrillPlating::Plated)})
                                       << QString();
    QTest::newRow("overlap") << document({hole("a", in, 1.0), hole("b", QPointF(10.5, 10), 1.0)})
                             << "Overlapping drill holes 'a' and 'b': center distance 0.500000 mm, diameters "
                                "1.000000 / 1.000000 mm. Correct the source objects.";
}

void TestDrillValidation::validation() {
    QFETCH(DrillDocument, doc);
    QFETCH(QString, error);
    // Starting from a stale text shows that a valid document also clears the message.
    QString message = QStringLiteral("stale");
    QCOMPARE(validateDrillDocument(doc, &message), error.isEmpty());
    QCOMPARE(message, error);
}

void TestDrillValidation::overlapTolerance_data() {
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("overlapping");
    // Both diameters are 1.0, so the radii add up to 1.0. A distance of 0.999998 leaves an overlap
    // of 2e-6, above the tolerance of 1e-6; 0.9999995 leaves 5e-7, below it.
    QTest::newRow("touching at 1.0") << 1.0 << false;
    QTest::newRow("2e-6 overlap") << 0.999998 << true;
    QTest::newRow("5e-7 overlap") << 0.9999995 << false;
    QTest::newRow("diagonal 0.9") << 0.9 << true;
}

void TestDrillValidation::overlapTolerance() {
    QFETCH(double, distance);
    QFETCH(bool, overlapping);
    // Along a diagonal, so that neither the X sweep nor the Y filter decides alone.
    const double step = distance / std::sqrt(2.0);
    const DrillDocument doc =
        document({hole("a", QPointF(10, 10), 1.0), hole("b", QPointF(10 + step, 10 + step), 1.0)});
    const DrillOverlapList found = findOverlappingDrillHoles(doc, 10);
    QCOMPARE(found.overlaps.size(), overlapping ? 1 : 0);
    QCOMPARE(describe(found), describe(plainOverlaps(doc, 10)));
}

void TestDrillValidation::spansThatDoNotMeet() {
    // The centres are 0.2 apart, which would be an overlap of 0.8 on shared copper. Four layers
    // are needed for the span 3-4 to be valid.
    const DrillDocument doc =
        document({hole("a", QPointF(10, 10), 1.0, DrillKind::Mechanical, DrillPlating::NonPlated, 1, 2),
                  hole("b", QPointF(10.2, 10), 1.0, DrillKind::Mechanical, DrillPlating::NonPlated, 3, 4)},
                 4);
    QVERIFY(findOverlappingDrillHoles(doc, 10).overlaps.isEmpty());
    QVERIFY(validateDrillDocument(doc));
}

void TestDrillValidation::limitAndTruncation_data() {
    QTest::addColumn<int>("pairs");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("1200 pairs, limit 1000") << 1200 << 1000 << 1000 << true;
    QTest::newRow("exactly 1000 pairs") << 1000 << 1000 << 1000 << true;
    QTest::newRow("999 pairs") << 999 << 1000 << 999 << false;
    QTest::newRow("limit 0 counts as 1") << 5 << 0 << 1 << true;
}

void TestDrillValidation::limitAndTruncation() {
    QFETCH(int, pairs);
    QFETCH(int, limit);
    QFETCH(int, found);
    QFETCH(bool, truncated);
    QList<DrillHole> holes;
    for (int i = 0; i < pairs; ++i) {
        // Forty pairs fill a row, 2.0 apart, with rows 1.5 apart. The partner sits 0.2 to the
        // right and is 1.8 from the next pair, more than the radius sum of 0.5, so each index adds
        // exactly one overlap.
        const QPointF at(1 + (i % 40) * 2.0, 1 + (i / 40) * 1.5);
        holes.append(hole(QStringLiteral("a%1").arg(i), at, 0.5));
        holes.append(hole(QStringLiteral("b%1").arg(i), at + QPointF(0.2, 0), 0.5));
    }
    // Holes the search cannot use take no part.
    holes.append(hole("nan", QPointF(qQNaN(), 5), 0.5));
    // This hole shares its centre with a0. Were it not filtered out, its overlap would be (0.5 +
    // 0) / 2 = 0.25 and the count would change.
    holes.append(hole("zero", QPointF(1, 1), 0.0));
    const DrillOverlapList list = findOverlappingDrillHoles(document(holes), limit);
    QCOMPARE(list.overlaps.size(), found);
    QCOMPARE(list.truncated, truncated);
    QCOMPARE(describe(list), describe(plainOverlaps(document(holes), limit)));
}

void TestDrillValidation::sweepEqualsThePlainLoop() {
    // The fixed seed repeats the same documents on each run, so a failure can be reproduced.
    QRandomGenerator random(1234);
    for (int round = 0; round < 20; ++round) {
        QList<DrillHole> holes;
        const int count = 200 + round * 40;
        for (int i = 0; i < count; ++i) {
            // Equal left ends now and then, so that the stable order matters.
            const double x = random.bounded(4) == 0 ? 10.0 + random.bounded(3) : random.bounded(60.0);
            const double d = random.bounded(4) == 0 ? 0.4 : 0.1 + random.bounded(1.5);
            const int first = 1 + random.bounded(3);
            // Adding d / 2 puts the left end at x itself, up to rounding; that is how holes of
            // different diameters come to tie in the sort.
            holes.append(hole(QStringLiteral("h%1").arg(i), QPointF(x + d / 2, random.bounded(20.0)), d,
                              DrillKind::Mechanical, DrillPlating::NonPlated, first, first + 1 + random.bounded(2)));
        }
        const DrillDocument doc = document(holes, 5);
        // The small limits compare the point where the two searches stop, so the first pairs must
        // match in order and not just as a set.
        for (int limit : {1, 7, 50, 100000})
            QCOMPARE(describe(findOverlappingDrillHoles(doc, limit)), describe(plainOverlaps(doc, limit)));
    }
}

QTEST_MAIN(TestDrillValidation)
#include "tst_drillvalidation.moc"
