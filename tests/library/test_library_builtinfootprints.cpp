/*
 * Exercises the built-in footprints, the QFP generator, the standard footprint check and the merge
 * of built-ins into a catalog. Pad positions are compared with numbers written out by hand, and a
 * failing generator call must give an exact message and leave its output argument alone. The
 * copper overlap check also runs on random pads against plainPairProblems(), which must give the
 * same messages in the same order. qfp32() and footprintOf() supply valid starting values that the
 * tests then spoil, sometimes in several places to see which problem is reported.
 */
#include "builtinfootprints.h"
#include "componentvalidation.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace ComponentLibrary;

// Makes the struct known to Qt's meta-type system, through which addColumn() and QFETCH pass whole
// parameter sets. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ComponentLibrary::QfpParameters)

namespace {

// Joins id and version in the catalog keys expected below.
const QChar kUnit(0x001F);

QfpParameters qfp32() {
    QfpParameters p;
    p.id = QStringLiteral("footprint.qfp32_7x7_p0.8");
    p.version = QStringLiteral("1.0");
    p.displayName = QStringLiteral("QFP-32 7x7 P0.8");
    p.pinsPerSide = 8;
    p.bodyWidth = p.bodyHeight = 7.0;
    p.pitch = 0.8;
    p.padLength = 1.5;
    p.padWidth = 0.45;
    p.rowSpanX = p.rowSpanY = 8.4;
    return p;
}

// Positions come from arithmetic on decimals such as 0.8 that a double cannot hold exactly, so
// each axis gets a small absolute tolerance.
bool near(const QPointF &a, const QPointF &b) {
    return std::abs(a.x() - b.x()) < 1e-12 && std::abs(a.y() - b.y()) < 1e-12;
}

// Fills the descriptive fields and names pad_1 as pin one, so that with ordinary pads only the
// pair problems are left to report. The list passed in has to contain a pad_1.
FootprintDefinition footprintOf(const QList<FootprintPad> &pads) {
    FootprintDefinition footprint;
    footprint.id = QStringLiteral("f");
    footprint.version = QStringLiteral("1");
    footprint.display_name = QStringLiteral("F");
    footprint.package_name = QStringLiteral("F");
    footprint.body_size_mm = QSizeF(1.0, 1.0);
    footprint.pads = pads;
    footprint.pin_one_pad_id = QStringLiteral("pad_1");
    return footprint;
}

// The pair check written as the plain double loop, to compare the indexed one against.
QStringList plainPairProblems(const FootprintDefinition &footprint) {
    QStringList problems;
    const auto &pads = footprint.pads;
    for (qsizetype i = 0; i < pads.size(); ++i) {
        for (qsizetype j = i + 1; j < pads.size(); ++j) {
            const QPointF d = pads[i].center_mm - pads[j].center_mm;
            // Coinciding centres are reported once: without the continue the same pair would be
            // listed again as overlapping.
            if (std::hypot(d.x(), d.y()) <= 1e-9) {
                problems << QStringLiteral("PAD centers coincide: %1 and %2.").arg(pads[i].id, pads[j].id);
                continue;
            }
            const auto a = padEnvelopeCorners(pads[i]);
            const auto b = padEnvelopeCorners(pads[j]);
            bool separated = false;
            // Separating axis test: two rectangles are apart when their projections onto the
            // normal of some edge do not overlap. Opposite edges share a direction, so two
            // neighbouring edges of each rectangle are enough, four axes in total.
            for (const auto *c : {&a, &b}) {
                // The test of separated also keeps the axes of the second rectangle from
                // overwriting a gap that the first one has already shown.
                for (int e = 0; e < 2 && !separated; ++e) {
                    const QPointF edge = (*c)[e + 1] - (*c)[e];
                    // The axis keeps the length of the edge; both pads are projected onto the same
                    // axis, so their ranges are scaled alike.
                    const QPointF axis(-edge.y(), edge.x());
                    double minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
                    for (const QPointF &p : a) {
                        minA = std::min(minA, QPointF::dotProduct(p, axis));
                        maxA = std::max(maxA, QPointF::dotProduct(p, axis));
                    }
                    for (const QPointF &p : b) {
                        minB = std::min(minB, QPointF::dotProduct(p, axis));
                        maxB = std::max(maxB, QPointF::dotProduct(p, axis));
                    }
                    // Touching counts as apart. For unit pads at x = 0 and x = 1 the axis (-1, 0)
                    // gives the ranges [-0.5, 0.5] and [-1.5, -0.5], and the shared end -0.5
                    // passes.
                    separated = maxA <= minB + 1e-9 || maxB <= minA + 1e-9;
                }
            }
            if (!separated)
                problems << QStringLiteral("PAD copper envelopes overlap: %1 and %2.").arg(pads[i].id, pads[j].id);
        }
    }
    return problems;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once per row of the table.
class TestBuiltinFootprints : public QObject {
    Q_OBJECT

private slots:
    void builtinsPassTheirChecks();
    void fixedGeometry();
    void qfp32Pads();
    void qfpParameterErrors_data();
    void qfpParameterErrors();
    void qfpCornerPadsOverlap();
    void standardFootprintCheck();
    void indexedPairCheckEqualsPlainLoop();
    void mergeIntoCatalog();
};

void TestBuiltinFootprints::builtinsPassTheirChecks() {
    const QList<FootprintDefinition> footprints = builtinFootprints();
    QStringList ids;
    for (const FootprintDefinition &footprint : footprints) {
        ids << footprint.id;
        QCOMPARE(validateFootprintDefinition(footprint), QStringList());
        QCOMPARE(checkStandardFootprint(footprint), QStringList());
        QCOMPARE(footprint.mount_technology, MountTechnology::SURFACE_MOUNT);
        QCOMPARE(footprint.pin_one_pad_id, QStringLiteral("pad_1"));
        // Ids and pin numbers count from 1 in list order. qfp32Pads() relies on this when it takes
        // pad n from index n - 1.
        for (qsizetype i = 0; i < footprint.pads.size(); ++i) {
            const FootprintPad &pad = footprint.pads[i];
            QCOMPARE(pad.id, QStringLiteral("pad_%1").arg(i + 1));
            QCOMPARE(pad.pin_number, QString::number(i + 1));
            QCOMPARE(pad.shape, PadShape::ROUNDED_RECTANGLE);
            QCOMPARE(pad.roundrect_radius_ratio, 0.25);
            QCOMPARE(pad.drill_diameter_mm, 0.0);
            QVERIFY(pad.drill_plated);
        }
    }
    // The order matters as well as the content: other tests take the QFP with last() and compare
    // the merged catalog with this sequence.
    QCOMPARE(ids, (QStringList{"footprint.0402_1005metric", "footprint.0603_1608metric", "footprint.0805_2012metric",
                               "footprint.1206_3216metric", "footprint.sot23_3", "footprint.sot223_3_tab4",
                               "footprint.soic8_3.9x4.9_p1.27", "footprint.qfp32_7x7_p0.8"}));
    QCOMPARE(footprints.at(1), chip0603Footprint());
    QCOMPARE(footprints.at(6), soic8Footprint());

    const ComponentDefinition bc817 = bc817Component();
    QCOMPARE(validateComponentDefinition(bc817), QStringList());
    QCOMPARE(validateDefinitionSnapshot(DefinitionSnapshot{bc817, sot23Footprint()}), QStringList());
    QCOMPARE(sot23Footprint().source_document_reference, bc817.datasheets[0].id);
    QVERIFY(bc817.datasheets[0].official_url.endsWith(QStringLiteral("/documents/data-sheet/BC817_SER.pdf")));
    QCOMPARE(bc817.datasheets[0].revision, QStringLiteral("Rev. 8 — 1 July 2022"));
}

void TestBuiltinFootprints::fixedGeometry() {
    const FootprintDefinition chip = chip1206Footprint();
    QCOMPARE(chip.version, QStringLiteral("2.0"));
    QCOMPARE(chip.package_name, QStringLiteral("1206 (3216 Metric)"));
    QCOMPARE(chip.body_size_mm, QSizeF(3.2, 1.6));
    QCOMPARE(chip.pads[0].center_mm, QPointF(-1.44, 0.0));
    QCOMPARE(chip.pads[1].center_mm, QPointF(1.44, 0.0));
    QCOMPARE(chip.pads[1].size_mm, QSizeF(1.03, 1.73));
    QCOMPARE(chip.source_document_reference, QStringLiteral("Vishay 53017 rev. 2026-03-26, IPC-7351A land pattern"));

    const FootprintDefinition sot223 = sot223Footprint();
    QCOMPARE(sot223.pads.size(), 4);
    QCOMPARE(sot223.pads[2].center_mm, QPointF(-3.15, 2.3));
    QCOMPARE(sot223.pads[3].size_mm, QSizeF(2.0, 3.8));

    const FootprintDefinition soic = soic8Footprint();
    QVERIFY(soic.source_document_reference.isEmpty());
    // Four pads per side at pitch 1.27 put the outer ones 1.5 * 1.27 = 1.905 from the middle. The
    // numbers run along one row and come back on the other, so pads 4 and 5 share a y, and so do 1
    // and 8.
    QVERIFY(near(soic.pads[0].center_mm, QPointF(-2.65, -1.905)));
    QVERIFY(near(soic.pads[3].center_mm, QPointF(-2.65, 1.905)));
    QVERIFY(near(soic.pads[4].center_mm, QPointF(2.65, 1.905)));
    QVERIFY(near(soic.pads[7].center_mm, QPointF(2.65, -1.905)));

    const FootprintDefinition sot23 = sot23Footprint();
    QCOMPARE(sot23.version, QStringLiteral("1.1"));
    QCOMPARE(sot23.pads[2].center_mm, QPointF(0.0, -0.95));
    QCOMPARE(sot23.pads[2].rotation_degrees, 90.0);

    // Fixes the corner order and the direction of rotation. Corner 0 lies at (-1, -0.5) from the
    // centre; 90 degrees maps (x, y) to (-y, x), which gives (0.5, -1), and adding the centre (1,
    // 2) gives (1.5, 1).
    FootprintPad pad = makeBuiltinPad(7, QPointF(1.0, 2.0), QSizeF(2.0, 1.0), 90.0);
    const auto corners = padEnvelopeCorners(pad);
    QVERIFY(near(corners[0], QPointF(1.5, 1.0)));
    QVERIFY(near(corners[1], QPointF(1.5, 3.0)));
    QVERIFY(near(corners[2], QPointF(0.5, 3.0)));
    QVERIFY(near(corners[3], QPointF(0.5, 1.0)));
}

void TestBuiltinFootprints::qfp32Pads() {
    const FootprintDefinition qfp = builtinFootprints().last();
    QCOMPARE(qfp.package_name, QStringLiteral("QFP-32"));
    QCOMPARE(qfp.pads.size(), 32);
    QVERIFY(qfp.source_document_reference.isEmpty());
    // The ends of each side show the numbering: 1 to 8 at x = -4.2 with y rising, 9 to 16 at y =
    // 4.2 with x rising, 17 to 24 at x = 4.2 with y falling, 25 to 32 at y = -4.2 with x falling.
    // Pads at y = 4.2 and -4.2 keep the size 1.5 by 0.45 and are turned by 90 degrees instead.
    const struct {
        int number;
        QPointF center;
        double rotation;
    } expected[] = {{1, {-4.2, -2.8}, 0}, {2, {-4.2, -2.0}, 0},  {8, {-4.2, 2.8}, 0},
                    {9, {-2.8, 4.2}, 90}, {16, {2.8, 4.2}, 90},  {17, {4.2, 2.8}, 0},
                    {24, {4.2, -2.8}, 0}, {25, {2.8, -4.2}, 90}, {32, {-2.8, -4.2}, 90}};
    for (const auto &e : expected) {
        const FootprintPad &pad = qfp.pads.at(e.number - 1);
        QVERIFY2(near(pad.center_mm, e.center), qPrintable(pad.id));
        QCOMPARE(pad.rotation_degrees, e.rotation);
        QCOMPARE(pad.size_mm, QSizeF(1.5, 0.45));
    }
}

void TestBuiltinFootprints::qfpParameterErrors_data() {
    QTest::addColumn<QfpParameters>("parameters");
    QTest::addColumn<QString>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString names = QStringLiteral("QFP ID, version and display name are required.");
    const QString pins = QStringLiteral("QFP requires from 2 to 256 pins per side.");
    const QString dimensions = QStringLiteral("All QFP dimensions must be finite and positive.");

    // Name, pin count and pitch are all wrong here, so the row shows that the names are checked
    // before the other two.
    QfpParameters p = qfp32();
    p.displayName = QStringLiteral("  ");
    p.pinsPerSide = 0;
    p.pitch = nan;
    QTest::newRow("blank name first") << p << names;
    p = qfp32();
    p.pinsPerSide = 1;
    QTest::newRow("1 pin") << p << pins;
    // The previous row already holds its own copy of p, so p can be changed and used again.
    p.pinsPerSide = 257;
    QTest::newRow("257 pins") << p << pins;
    p = qfp32();
    p.rowSpanY = nan;
    QTest::newRow("NaN span") << p << dimensions;
    p = qfp32();
    p.bodyWidth = inf;
    QTest::newRow("infinite body") << p << dimensions;
    p = qfp32();
    p.padLength = 0.0;
    QTest::newRow("zero pad length") << p << dimensions;
    p = qfp32();
    // Equality is refused too: pads 0.8 wide at a pitch of 0.8 would leave no gap between
    // neighbours.
    p.padWidth = p.pitch;
    QTest::newRow("pad width equals pitch") << p << QStringLiteral("QFP PAD width must be smaller than pitch.");
    p = qfp32();
    // Spoils the x axis with 7.0 against 7.0; the last row spoils y with a body of 9.0 against a
    // span of 8.4.
    p.rowSpanX = p.bodyWidth;
    QTest::newRow("row span equals body")
        << p << QStringLiteral("QFP PAD row spans must be larger than the body dimensions.");
    p = qfp32();
    p.bodyHeight = 9.0;
    QTest::newRow("body taller than span")
        << p << QStringLiteral("QFP PAD row spans must be larger than the body dimensions.");
}

void TestBuiltinFootprints::qfpParameterErrors() {
    QFETCH(QfpParameters, parameters);
    QFETCH(QString, expected);
    // Starts from a real footprint rather than an empty one, so that a generator clearing its
    // output on failure would be noticed.
    FootprintDefinition result = chip0402Footprint();
    QString error;
    QVERIFY(!makeQfpFootprint(parameters, result, &error));
    QCOMPARE(error, expected);
    QCOMPARE(result, chip0402Footprint());
}

void TestBuiltinFootprints::qfpCornerPadsOverlap() {
    QfpParameters p = qfp32();
    p.pinsPerSide = 2;
    // The id is expected back trimmed, the package name is built from 4 * 2 = 8 pads, and the
    // stale error text must be cleared on success.
    p.id = QStringLiteral("  qfp8 ");
    FootprintDefinition result;
    QString error = QStringLiteral("stale");
    QVERIFY2(makeQfpFootprint(p, result, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(result.pads.size(), 8);
    QCOMPARE(result.id, QStringLiteral("qfp8"));
    QCOMPARE(result.package_name, QStringLiteral("QFP-8"));

    // Long enough that only the corner pads of neighbouring sides meet.
    p = qfp32();
    // Pad 1 now reaches inwards to x = -4.2 + 1.2 = -3.0, while pad 32 begins at x = -2.8 - 0.225
    // = -3.025. They share a square of 0.025, and the other three corners do the same by symmetry.
    p.padLength = 2.4;
    FootprintDefinition untouched;
    QVERIFY(!makeQfpFootprint(p, untouched, &error));
    QCOMPARE(error, QStringLiteral("Generated QFP geometry is invalid: PAD copper envelopes overlap: pad_1 and pad_32. "
                                   "PAD copper envelopes overlap: pad_8 and pad_9. PAD copper envelopes overlap: "
                                   "pad_16 and pad_17. PAD copper envelopes overlap: pad_24 and pad_25."));
    QCOMPARE(untouched, FootprintDefinition());
    // Just short of that they are apart.
    p.padLength = 2.34;
    // Pad 1 ends at x = -4.2 + 1.17 = -3.03, which leaves 0.005 to pad 32. The two would touch at
    // a length of 2.35.
    QVERIFY2(makeQfpFootprint(p, result, &error), qPrintable(error));

    // The largest generator input still builds and checks its 1024 pads.
    p = qfp32();
    // A side of 256 pins is 255 * 0.8 = 204 long, so the spans have to grow as well to keep the
    // corner pads apart. The 1024 pads form 523,776 pairs.
    p.pinsPerSide = 256;
    p.bodyWidth = p.bodyHeight = 210.0;
    p.rowSpanX = p.rowSpanY = 212.0;
    QVERIFY2(makeQfpFootprint(p, result, &error), qPrintable(error));
    QCOMPARE(result.pads.size(), 1024);
}

void TestBuiltinFootprints::standardFootprintCheck() {
    const QSizeF unit(1.0, 1.0);
    FootprintDefinition f =
        footprintOf({makeBuiltinPad(1, QPointF(0, 0), unit, 0), makeBuiltinPad(2, QPointF(0, 0), unit, 0)});
    QCOMPARE(checkStandardFootprint(f), QStringList{"PAD centers coincide: pad_1 and pad_2."});

    f = footprintOf({makeBuiltinPad(1, QPointF(0, 0), unit, 0), makeBuiltinPad(2, QPointF(1, 0), unit, 0)});
    QCOMPARE(checkStandardFootprint(f), QStringList());
    // At a distance of 1 the unit pads share an edge and pass; at 0.999 they overlap by 0.001 and
    // do not.
    f.pads[1].center_mm = QPointF(0.999, 0.0);
    QCOMPARE(checkStandardFootprint(f), QStringList{"PAD copper envelopes overlap: pad_1 and pad_2."});

    // Rotated slim pads side by side: their bounding boxes overlap, their copper does not.
    f = footprintOf({makeBuiltinPad(1, QPointF(0, 0), QSizeF(3.0, 0.2), 45),
                     makeBuiltinPad(2, QPointF(0.3, -0.3), QSizeF(3.0, 0.2), 45)});
    // The offset (0.3, -0.3) runs straight across the pads: centres about 0.424 apart against a
    // width of 0.2 leave a gap of about 0.22.
    QCOMPARE(checkStandardFootprint(f), QStringList());
    // Turned the other way, the second pad is 1.5 long on each side of its centre and so crosses
    // the first.
    f.pads[1].rotation_degrees = -45.0;
    QCOMPARE(checkStandardFootprint(f), QStringList{"PAD copper envelopes overlap: pad_1 and pad_2."});

    f.pin_one_pad_id = QStringLiteral(" ");
    // Moves the second pad away, which leaves the blank pin one as the only problem.
    f.pads[1].center_mm = QPointF(5.0, 5.0);
    QCOMPARE(checkStandardFootprint(f), QStringList{"A standard footprint requires a PIN 1 pad."});

    f.id = QStringLiteral(" ");
    // Pin one is still blank and the centres coincide again, yet only the missing id is expected:
    // that problem ends the check before the others.
    f.pads[1].center_mm = f.pads[0].center_mm;
    QCOMPARE(checkStandardFootprint(f), QStringList{"Footprint ID is required."});
}

void TestBuiltinFootprints::indexedPairCheckEqualsPlainLoop() {
    // The fixed seed makes a failing round repeatable.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 40; ++round) {
        QList<FootprintPad> pads;
        // Gives 50 to 299 pads on a square with a side from 5 to 45, so rounds range from crowded
        // to sparse.
        const int count = 50 + random.bounded(250);
        const double area = 5.0 + random.bounded(40.0);
        for (int i = 0; i < count; ++i) {
            const QSizeF size(0.1 + random.bounded(1.5), 0.1 + random.bounded(1.5));
            QPointF center(random.bounded(area), random.bounded(area));
            if (random.bounded(20) == 0 && i > 0)
                center = pads.at(random.bounded(i)).center_mm; // a coincidence now and then
            pads.append(makeBuiltinPad(i + 1, center, size, random.bounded(4) == 0 ? random.bounded(360.0) : 0.0));
        }
        // In rounds 0, 5, 10 and so on a bar as long as the square crosses it at 30 degrees. It
        // meets pads far from its own centre, which an index looking only at nearby centres would
        // miss.
        if (round % 5 == 0)
            pads.append(makeBuiltinPad(count + 1, QPointF(area / 2, area / 2), QSizeF(area, 0.3), 30.0));
        const FootprintDefinition footprint = footprintOf(pads);
        // Compares whole lists, so the indexed check must also report the pairs in the order of
        // the double loop, by first pad and then by second.
        QCOMPARE(checkStandardFootprint(footprint), plainPairProblems(footprint));
    }
}

void TestBuiltinFootprints::mergeIntoCatalog() {
    ComponentCatalog catalog;
    BuiltinMergeResult result = addBuiltinFootprints(catalog);
    QCOMPARE(result.added, 8);
    QCOMPARE(result.skipped, 0);
    QStringList keys;
    for (const FootprintDefinition &footprint : builtinFootprints())
        keys << footprint.id + kUnit + footprint.version;
    QCOMPARE(result.addedKeys, keys);
    QCOMPARE(catalog.footprints, builtinFootprints());

    result = addBuiltinFootprints(catalog);
    QCOMPARE(result.added, 0);
    QCOMPARE(result.skipped, 8);
    QVERIFY(result.addedKeys.isEmpty());

    // Another version of a built-in id does not hide it; a changed built-in of the same key is kept as is.
    ComponentCatalog user;
    user.footprints = {chip0603Footprint(), chip0805Footprint()};
    // Gives the 0603 a key of its own, while the 0805 below keeps the built-in key under a changed
    // name. Hence 7 footprints are added, 1 is skipped, and 2 + 7 = 9 are in the catalog.
    user.footprints[0].version = QStringLiteral("1.0");
    user.footprints[1].display_name = QStringLiteral("My 0805");
    result = addBuiltinFootprints(user);
    QCOMPARE(result.added, 7);
    QCOMPARE(result.skipped, 1);
    QCOMPARE(user.footprints.size(), 9);
    QCOMPARE(user.footprints[1].display_name, QStringLiteral("My 0805"));
    // Additions go behind the user's own entries in built-in order, so the 0402 comes first among
    // them.
    QCOMPARE(user.footprints[2], chip0402Footprint());

    result = addBuiltinComponents(user);
    QCOMPARE(result.added, 1);
    QCOMPARE(result.addedKeys, QStringList{QStringLiteral("component.nexperia.bc817_40") + kUnit + "1.0"});
    QCOMPARE(addBuiltinComponents(user).skipped, 1);
    QCOMPARE(user.components.size(), 1);
    QVERIFY(user.assets.isEmpty());
}

// The geometry types used here belong to QtCore, so no GUI application is needed. The class with
// Q_OBJECT sits in a .cpp file, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TestBuiltinFootprints)
#include "test_library_builtinfootprints.moc"
