/*
 * Checks the grid generator that turns a field's regions, pitch, origin, angle and margin into VIA
 * centres keyed "row:column". Tests build parameters through one helper, change a few of them,
 * call generateGrid and compare the candidates or the exact error text with values worked out by
 * hand. Refusals are table driven, so a new limit needs just one more row. The last test compares
 * the disc-in-region decision behind the grid with exact formulas on random discs, then checks a
 * whole circular field.
 */
#include "viafieldgrid.h"
#include "flatoutline.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

QPainterPath square(double x, double y, double width, double height) {
    QPainterPath path;
    path.addRect(x, y, width, height);
    return path;
}

// Drill 0.3, copper 0.6 on TOP and BOTTOM, margin 0.15: the keep-out disc has a radius of 0.45 mm.
ViaField::Parameters field(const QList<QPainterPath> &regions) {
    // Pitch, origin, angle, drill and margin keep the defaults of Parameters, and the expected
    // keys below depend on them: at pitch 1 and origin 0, cell "2:3" lies at x 3, y 2. Changing a
    // default shifts most expected numbers here.
    ViaField::Parameters parameters;
    parameters.activeLayerId = QStringLiteral("top");
    parameters.regions = regions;
    parameters.stack.layers = {{QStringLiteral("top"), ThroughViaStackLayer::Contact, 0.6, false},
                               {QStringLiteral("inner"), ThroughViaStackLayer::Passage, 0.0, false},
                               {QStringLiteral("bottom"), ThroughViaStackLayer::Contact, 0.6, false}};
    return parameters;
}

// Returns a pointer into the grid's own list, so it dangles once that grid is reassigned or
// destroyed; look it up again after each generateGrid. An absent key gives nullptr.
const ViaField::Candidate *find(const ViaField::GridResult &grid, const QString &key) {
    for (const ViaField::Candidate &candidate : grid.candidates) {
        if (candidate.key == key)
            return &candidate;
    }
    return nullptr;
}

// These texts are compared whole, both languages included, so a reworded message must be changed
// here too.
const QString kDimensions = QStringLiteral("Invalid field dimensions or selection / Некорректные параметры поля.");
const QString kTooMany =
    QStringLiteral("Too many grid cells. Increase pitch or reduce selection / Увеличьте шаг или уменьшите область.");
const QString kMaximum = QStringLiteral("Maximum 1000 VIAs per field / Максимум 1000 VIA за вставку.");
const QString kNoFit =
    QStringLiteral("No VIA fits the selection with this margin / Нет места для VIA с заданным отступом.");

} // namespace

class FieldGridTest : public QObject {
    Q_OBJECT

private slots:
    void squareGivesEightyOneCandidatesRowByRow();
    void staggerAndRotation();
    // Qt Test pairs this with refusals() by the _data suffix and runs that test once per row;
    // renaming one without the other breaks the pairing.
    void refusals_data();
    void refusals();
    void regionsAndExcludedCells();
    void discsInCurvedAndHollowRegions();
};

void FieldGridTest::squareGivesEightyOneCandidatesRowByRow() {
    // A centre must stay 0.45 mm from each edge, so it may lie between 0.45 and 9.55: the whole
    // numbers 1 to 9 on both axes, 9 x 9 = 81.
    const ViaField::GridResult grid = ViaField::generateGrid(field({square(0, 0, 10, 10)}));
    QVERIFY2(grid.error.isEmpty(), qPrintable(grid.error));
    QCOMPARE(grid.candidates.size(), 81);
    QCOMPARE(ViaField::maxCopperDiameter(field({})), 0.6);
    for (int i = 0; i < 81; ++i) {
        // The order is part of the check: rows outside, columns inside. Index 10 gives row 2,
        // column 2 and so key "2:2".
        const int row = 1 + i / 9;
        const int column = 1 + i % 9;
        const ViaField::Candidate &candidate = grid.candidates.at(i);
        QCOMPARE(candidate.key, QStringLiteral("%1:%2").arg(row).arg(column));
        QVERIFY(qFuzzyCompare(candidate.position.x(), double(column)));
        QVERIFY(qFuzzyCompare(candidate.position.y(), double(row)));
        QVERIFY(candidate.conflict.isEmpty() && !candidate.permissible);
    }
}

void FieldGridTest::staggerAndRotation() {
    ViaField::Parameters parameters = field({square(-5, -5, 10, 10)});
    parameters.staggered = true;
    ViaField::GridResult grid = ViaField::generateGrid(parameters);
    QVERIFY2(grid.error.isEmpty(), qPrintable(grid.error));
    // Odd rows shift by half a pitch, and negative rows must do so too. In C++ -3 % 2 is -1, so
    // testing the remainder against 1 would miss them. Row -3, column -1 lands at x = -1 + 0.5 =
    // -0.5.
    const struct {
        const char *key;
        QPointF position;
    } staggered[] = {{"0:0", {0, 0}}, {"1:0", {0.5, 1}}, {"-1:0", {0.5, -1}}, {"2:0", {0, 2}}, {"-3:-1", {-0.5, -3}}};
    for (const auto &expected : staggered) {
        const ViaField::Candidate *candidate = find(grid, QString::fromLatin1(expected.key));
        QVERIFY2(candidate, expected.key);
        QCOMPARE(candidate->position, expected.position);
    }

    // Turned by 90 degrees about the origin (3, 4): column 1 lies one pitch below the origin, row 1 left of it.
    parameters = field({square(-10, -10, 20, 20)});
    parameters.originX = 3.0;
    parameters.originY = 4.0;
    parameters.angleDegrees = 90.0;
    // Unequal pitches show a mix-up of the axes. Column 1 is offset (1.5, 0), which turns into (0,
    // 1.5) and gives (3, 5.5); row 1 is offset (0, 1), which turns into (-1, 0) and gives (2, 4).
    parameters.pitchX = 1.5;
    grid = ViaField::generateGrid(parameters);
    QVERIFY2(grid.error.isEmpty(), qPrintable(grid.error));
    const ViaField::Candidate *column = find(grid, QStringLiteral("0:1"));
    const ViaField::Candidate *row = find(grid, QStringLiteral("1:0"));
    QVERIFY(column && row);
    QVERIFY(std::hypot(column->position.x() - 3.0, column->position.y() - 5.5) < 1e-12);
    QVERIFY(std::hypot(row->position.x() - 2.0, row->position.y() - 4.0) < 1e-12);
}

void FieldGridTest::refusals_data() {
    QTest::addColumn<ViaField::Parameters>("parameters");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("count");

    // A strip 0.94 mm wide: at pitch 0.01 the centres 0.45 to 0.48 fit across it.
    ViaField::Parameters fine = field({square(-0.005, 0, 0.94, 1.0)});
    // Centres may lie between y 0.45 and 0.55, so this origin leaves exactly one row. Across, the
    // room is 0.445 to 0.485, which keeps 0.45 and 0.48 clear of rounding at the border.
    fine.originY = 0.5;
    fine.pitchX = 0.01;
    QTest::newRow("pitch 0.01") << fine << QString() << 4;
    fine.pitchX = 0.0099;
    QTest::newRow("pitch 0.0099") << fine << kDimensions << 0;
    fine = field({square(0, 0, 10, 10)});
    fine.pitchY = 0.0;
    QTest::newRow("pitch 0") << fine << kDimensions << 0;

    QTest::newRow("no region") << field({}) << kDimensions << 0;
    QList<QPainterPath> many;
    for (int i = 0; i < 129; ++i)
        many.append(square(i * 2, 0, 1, 1));
    QTest::newRow("129 regions") << field(many) << kDimensions << 0;
    // This is the largest accepted number of regions. The 127 small squares hold no grid centre
    // with its margin and add nothing, without causing an error; the last square supplies all 81.
    many.resize(127);
    many.append(square(0, 10, 10, 10));
    QTest::newRow("128 regions") << field(many) << QString() << 81;

    ViaField::Parameters broken = field({square(0, 0, 10, 10)});
    broken.originX = qQNaN();
    QTest::newRow("NaN origin") << broken << kDimensions << 0;
    // Starting afresh before each case leaves one bad value per row, so an earlier fault cannot
    // hide the one being tested.
    broken = field({square(0, 0, 10, 10)});
    broken.margin = -0.01;
    QTest::newRow("negative margin") << broken << kDimensions << 0;
    broken = field({square(0, 0, 10, 10)});
    broken.holeGap = qInf();
    QTest::newRow("infinite hole gap") << broken << kDimensions << 0;
    broken = field({square(0, 0, 10, 10)});
    // Drill and copper are equal here, so equality alone is already refused.
    broken.drill = 0.6;
    QTest::newRow("drill not below copper")
        << broken << QStringLiteral("Through VIA contact copper must be larger than its finished hole.") << 0;

    // One empty region refuses the whole field, even beside a usable one.
    QTest::newRow("empty region") << field({square(0, 0, 10, 10), QPainterPath()})
                                  << QStringLiteral("Empty selection / Пустая область.") << 0;
    QTest::newRow("far coordinate") << field({square(0, 0, 10, 10), square(2e6, 0, 1, 1)})
                                    << QStringLiteral("Invalid selection coordinates.") << 0;
    // About 400 x 400 = 160,000 cells at pitch 1, above the limit of 100,000.
    QTest::newRow("one region too large") << field({square(0, 0, 400, 400)}) << kTooMany << 0;
    // Two thin diagonal strips of 253 x 253 cells each: either alone passes, together they exceed 100,000 cells.
    QPainterPath strip;
    // Cells are counted over the bounding box, not the area. The strip is only about 0.35 mm
    // thick, too thin for a 0.9 mm disc, so alone it passes the size check and ends in "no fit";
    // two make 2 x 64,009 = 128,018 cells.
    strip.moveTo(0, 0);
    strip.lineTo(0.5, 0);
    strip.lineTo(250.5, 250);
    strip.lineTo(250, 250);
    strip.closeSubpath();
    QTest::newRow("one strip") << field({strip}) << kNoFit << 0;
    QTest::newRow("regions together too large") << field({strip, strip.translated(300, 0)}) << kTooMany << 0;
    ViaField::Parameters farGrid = field({square(0, 0, 10, 10)});
    farGrid.pitchX = 0.1;
    // The region itself spans few cells, but its column numbers are near 9e7 / 0.1 = 9e8. The
    // bound on the numbers themselves has to catch this, as the cell count would not.
    farGrid.originX = -9e7;
    QTest::newRow("range bound past 1e8") << farGrid << kTooMany << 0;

    // 40 x 25 centres fit exactly; one more point in a second region makes 1001.
    QTest::newRow("1000 VIAs") << field({square(0.5, 0.5, 40, 25)}) << QString() << 1000;
    // The second square runs from 99.5 to 100.5 and holds just the centre (100, 100). The limit
    // covers the regions together, and going over it refuses the field instead of cutting the list
    // short.
    QTest::newRow("1001 VIAs") << field({square(0.5, 0.5, 40, 25), square(99.5, 99.5, 1, 1)}) << kMaximum << 0;
    QTest::newRow("nothing fits") << field({square(0, 0, 0.85, 0.85)}) << kNoFit << 0;
}

void FieldGridTest::refusals() {
    QFETCH(ViaField::Parameters, parameters);
    QFETCH(QString, error);
    QFETCH(int, count);
    const ViaField::GridResult grid = ViaField::generateGrid(parameters);
    QCOMPARE(grid.error, error);
    // Rows with an error expect a count of 0: a refused field must not hand back a partial list.
    QCOMPARE(grid.candidates.size(), count);
}

void FieldGridTest::regionsAndExcludedCells() {
    // Two overlapping squares: the shared cells once, from the first region, then the second's own cells.
    ViaField::GridResult grid = ViaField::generateGrid(field({square(0, 0, 4, 4), square(2, 0, 4, 4)}));
    QVERIFY2(grid.error.isEmpty(), qPrintable(grid.error));
    QStringList keys;
    for (const ViaField::Candidate &candidate : std::as_const(grid.candidates))
        keys.append(candidate.key);
    // Column 3 is shared, since the first square takes columns 1 to 3 and the second 3 to 5. The
    // order goes region by region, so "1:4" follows "3:3".
    QCOMPARE(keys, QStringList({"1:1", "1:2", "1:3", "2:1", "2:2", "2:3", "3:1", "3:2", "3:3", "1:4", "1:5", "2:4",
                                "2:5", "3:4", "3:5"}));

    // A cell that misses the first region's margin is still taken by a later region that holds its disc.
    grid = ViaField::generateGrid(field({square(0.6, 0.6, 0.85, 0.85), square(0.5, 0.5, 1, 1)}));
    QVERIFY2(grid.error.isEmpty(), qPrintable(grid.error));
    // The centre (1, 1) is 0.4 mm from the first region's left edge, short of 0.45, but 0.5 mm
    // from the second's. A cell may therefore count as used only once it is accepted, not when a
    // region merely tries it.
    QCOMPARE(grid.candidates.size(), 1);
    QCOMPARE(grid.candidates.first().key, QStringLiteral("1:1"));

    ViaField::Parameters parameters = field({square(0, 0, 10, 10)});
    // Two of the 81 cells go. "0:0" is not in the field, and excluding it has no effect.
    parameters.excludedCells = {QStringLiteral("1:1"), QStringLiteral("5:5"), QStringLiteral("0:0")};
    grid = ViaField::generateGrid(parameters);
    QCOMPARE(grid.candidates.size(), 79);
    QVERIFY(!find(grid, QStringLiteral("1:1")) && !find(grid, QStringLiteral("5:5")));
    QCOMPARE(grid.candidates.first().key, QStringLiteral("1:2"));

    parameters = field({square(0.5, 0.5, 2, 1)});
    // These are the only two cells that fit, so excluding them gives the "no fit" error rather
    // than an empty success.
    parameters.excludedCells = {QStringLiteral("1:1"), QStringLiteral("1:2")};
    grid = ViaField::generateGrid(parameters);
    QCOMPARE(grid.error, kNoFit);
    QVERIFY(grid.candidates.isEmpty());
}

// Whether a keep-out disc lies in a region is decided on the region's straight edges: for circles, rings and turned
// rectangles the answer is the exact one, up to the 0.0005 mm of the flattened curves.
void FieldGridTest::discsInCurvedAndHollowRegions() {
    QPainterPath circle;
    circle.addEllipse(QPointF(5, 5), 5, 5);
    QPainterPath ring = circle;
    // Under the path's default odd-even fill the inner ellipse becomes a hole. A disc must clear
    // both rims, and one centred on the hole fails because d - r - 2 is negative.
    ring.addEllipse(QPointF(5, 5), 2, 2);
    const QTransform turn = QTransform().rotate(17);
    const QPainterPath turned = turn.map(square(0, 0, 10, 4));
    // Rotation keeps distances, so turning the centre back allows the plain rectangle formula with
    // the same radius.
    const QTransform back = turn.inverted();
    const struct {
        const char *name;
        QPainterPath region;
        std::function<double(const QPointF &, double)> margin; // > 0 inside with room, < 0 not inside
    } cases[] = {
        {"circle", circle,
         [](const QPointF &c, double r) {
             return 5.0 - QLineF(c, {5, 5}).length() - r;
         }},
        {"ring", ring,
         [](const QPointF &c, double r) {
             const double d = QLineF(c, {5, 5}).length();
             return std::min(5.0 - d - r, d - r - 2.0);
         }},
        {"turned rectangle", turned,
         [back](const QPointF &c, double r) {
             const QPointF p = back.map(c);
             return std::min({p.x() - r, 10.0 - p.x() - r, p.y() - r, 4.0 - p.y() - r});
         }},
    };
    // A fixed seed repeats the same discs on every run, so a failure can be reproduced from its
    // message.
    QRandomGenerator random(108);
    for (const auto &shape : cases) {
        const ViaField::FlatOutline outline(shape.region, 0.9);
        int held = 0;
        for (int i = 0; i < 20000; ++i) {
            const QPointF centre(random.bounded(12.0) - 1.0, random.bounded(12.0) - 1.0);
            // Every third disc may reach a radius of 3.01 mm, the others 0.51 mm, which mixes
            // large discs crossing several edges with small ones near a single edge.
            const double radius = 0.01 + random.bounded(i % 3 ? 0.5 : 3.0);
            const double margin = shape.margin(centre, radius);
            if (std::abs(margin) < 0.001)
                continue; // on the border within the flattening
            held += margin > 0 ? 1 : 0;
            QVERIFY2(
                outline.holdsDisc(centre, radius) == (margin > 0),
                qPrintable(
                    QStringLiteral("%1: (%2, %3) r %4").arg(shape.name).arg(centre.x()).arg(centre.y()).arg(radius)));
        }
        // Guards the test itself: it counts discs that the formula puts inside, so a shape the
        // samples hardly hit cannot pass on outside discs alone.
        QVERIFY(held > 500);
    }

    // A circle region holds only the discs inside it: 5 mm radius, keep-out 0.45, pitch 1 about its centre.
    ViaField::Parameters parameters = field({circle});
    parameters.originX = parameters.originY = 5.0;
    const ViaField::GridResult grid = ViaField::generateGrid(parameters);
    QVERIFY2(grid.error.isEmpty(), qPrintable(grid.error));
    // Counted independently of the generator: centres up to 4.55 mm from the middle fit, so offset
    // (4, 2) at 4.47 counts and (4, 3) at 5 does not, 69 in all.
    int expected = 0;
    for (int row = -5; row <= 5; ++row) {
        for (int column = -5; column <= 5; ++column)
            expected += std::hypot(row, column) + 0.45 <= 5.0 ? 1 : 0;
    }
    QCOMPARE(grid.candidates.size(), expected);
    // The count alone could match with misplaced centres, so each position is checked as well.
    for (const ViaField::Candidate &candidate : grid.candidates)
        QVERIFY(QLineF(candidate.position, {5, 5}).length() + 0.45 <= 5.0);
}

// Painter paths and transforms need no GUI application, so this test runs without a display.
QTEST_GUILESS_MAIN(FieldGridTest)
#include "test_vias_fieldgrid.moc"
