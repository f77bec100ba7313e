/*
 * Checks the rules that Gerber layers must meet singly and as a manufacturing set, and the
 * aperture codes in encoded Gerber text. Most tests are tables that pair an input with the
 * expected message, where an empty message means acceptance. The layer rules are tried one by one
 * first; the rows for the whole set then show that they are combined and which fault is reported
 * first. The legend and mask search is also compared with a plain double loop on random boards.
 * The aperture check runs on a string, on bytes and on separately read pieces, and the answers
 * must agree.
 */
#include "gerberfixtures.h"
#include "gerbergeometry.h"
#include "gerberlayerchecks.h"

#include <QRandomGenerator>
#include <QtTest>

#include <utility>
#include <vector>

using namespace Gerber;
using namespace GerberFixtures;

namespace {

// The start point is not repeated: a region closes by itself, so three points are already a
// complete contour.
const QList<QPointF> triangle{QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)};

// The legend/mask comparison as a plain double loop, the reference for the indexed search.
QString plainLegendMaskOverlap(const Document &document) {
    // The nesting order defines the expected answer: legend layers in document order, then mask
    // layers, then legend primitives, then openings, and the first hit ends the search. The
    // indexed search has to name that same pair, not just any overlapping one.
    for (const Layer &legend : document.layers) {
        if (!isLegendLayer(legend))
            continue;
        for (const Layer &mask : document.layers) {
            // The sides are compared as plain strings, so two spellings of one side do not match.
            if (!mask.fileFunction.startsWith(QLatin1String("Soldermask,")) || mask.side != legend.side)
                continue;
            for (const Primitive &r : legend.primitives) {
                for (const Primitive &s : mask.primitives) {
                    // The paths are built again for each pair. That is slow, but it leaves no
                    // cache or index in the reference that could share an error with the code
                    // under test.
                    const QPainterPath a = primitivePath(legend, r);
                    const QPainterPath b = primitivePath(mask, s);
                    if (!a.isEmpty() && !b.isEmpty() && a.intersects(b))
                        return r.id + QLatin1Char('|') + s.id;
                }
            }
        }
    }
    // An empty string stands for no overlap; a hit is written as "legend id|opening id".
    return {};
}

} // namespace

// The test object holds no fields: the cases build their own layers and documents, so a change
// made in one does not reach another.
class TestGerberLayerChecks : public QObject {
    Q_OBJECT

private slots:
    void fileFunctions_data();
    void fileFunctions();
    void layerMetadata_data();
    void layerMetadata();
    void outlineClosure_data();
    void outlineClosure();
    void legendMaskOverlap();
    void legendMaskOverlapMatchesPlainLoop();
    void manufacturingSet_data();
    void manufacturingSet();
    void encodedApertures_data();
    void encodedApertures();
};

// The match is exact in case and length. Copper needs a layer number from 1 without a leading zero
// and a side, and may add a type made of letters. Mask and legend may add an index from 1, paste
// may not.
void TestGerberLayerChecks::fileFunctions_data() {
    QTest::addColumn<QString>("fileFunction");
    QTest::addColumn<bool>("valid");
    QTest::newRow("copper top") << "Copper,L1,Top" << true;
    // Two digits, the inner side and the optional type together in one value.
    QTest::newRow("copper inner plane") << "Copper,L12,Inr,Plane" << true;
    QTest::newRow("copper bottom") << "Copper,L2,Bot" << true;
    QTest::newRow("copper L0") << "Copper,L0,Top" << false;
    QTest::newRow("copper leading zero") << "Copper,L01,Top" << false;
    QTest::newRow("copper lower case") << "Copper,L1,top" << false;
    QTest::newRow("copper type with digit") << "Copper,L1,Top,Plane2" << false;
    // Nothing is trimmed: one trailing blank makes the function invalid.
    QTest::newRow("copper trailing blank") << "Copper,L1,Top " << false;
    QTest::newRow("profile NP") << "Profile,NP" << true;
    QTest::newRow("profile P") << "Profile,P" << true;
    QTest::newRow("profile other") << "Profile,X" << false;
    QTest::newRow("mask top") << "Soldermask,Top" << true;
    QTest::newRow("mask bot 2") << "Soldermask,Bot,2" << true;
    QTest::newRow("mask index 0") << "Soldermask,Top,0" << false;
    QTest::newRow("legend bot") << "Legend,Bot" << true;
    // A zero is refused as the first digit of the index, as in "Soldermask,Top,0", but is fine
    // after it.
    QTest::newRow("legend top 10") << "Legend,Top,10" << true;
    QTest::newRow("legend inner") << "Legend,Inr" << false;
    QTest::newRow("paste top") << "Paste,Top" << true;
    QTest::newRow("paste with index") << "Paste,Top,1" << false;
    QTest::newRow("empty") << "" << false;
    // The same text is a valid function for a drill file in the job description, but it is not one
    // for a Gerber layer.
    QTest::newRow("drill") << "Plated,1,2,PTH,Drill" << false;
}

void TestGerberLayerChecks::fileFunctions() {
    QFETCH(QString, fileFunction);
    QFETCH(bool, valid);
    QCOMPARE(isValidFileFunction(fileFunction), valid);
}

// The layer fixture takes id, file function, side and copper number. The side has to agree with
// the function, Top with TOP, Bot with BOTTOM and Inr with INNER, and the number has to equal the
// one after the L.
void TestGerberLayerChecks::layerMetadata_data() {
    QTest::addColumn<Layer>("layer");
    QTest::addColumn<QString>("message");

    QTest::newRow("inner copper") << layer("l", "Copper,L2,Inr", "INNER", 2) << "";
    QTest::newRow("inner copper as bottom")
        << layer("l", "Copper,L2,Inr", "BOTTOM", 2) << "Gerber layer 'l' has inconsistent copper metadata.";
    QTest::newRow("copper number differs")
        << layer("l", "Copper,L2,Bot", "BOTTOM", 3) << "Gerber layer 'l' has inconsistent copper metadata.";
    // The number does not fit a 32-bit integer. The layer carries 0, the value a failed Qt
    // conversion returns, so a check that ignores the failure would wrongly find the two equal.
    QTest::newRow("copper number huge") << layer("l", "Copper,L99999999999,Bot", "BOTTOM", 0)
                                        << "Gerber layer 'l' has inconsistent copper metadata.";
    QTest::newRow("legend on board side")
        << layer("l", "Legend,Top", "BOARD") << "Gerber layer 'l' has inconsistent technological-layer side metadata.";
    QTest::newRow("paste bottom") << layer("l", "Paste,Bot", "BOTTOM") << "";
    QTest::newRow("mask without side") << layer("l", "Soldermask,Top", "")
                                       << "Gerber layer 'l' has inconsistent technological-layer side metadata.";
    // A function outside the known groups has no side rule, so even an invented side is accepted
    // by this check.
    QTest::newRow("other function, no side rule") << layer("l", "Drawing,X", "SOMEWHERE") << "";

    // Takes the layer by value, so the base layer stays empty and can be used again for the next
    // row. The aperture function is the part that varies; the flash itself stays the same.
    const auto withFlash = [](Layer l, const QString &function) {
        l.apertures.append(circle("c", 0.6, function));
        l.primitives.append(flash("f", "c", QPointF(1, 1)));
        return l;
    };
    // The counterpart with a stroke instead of a flash, since some rules depend on how a pad is
    // made.
    const auto withDraw = [](Layer l, const QString &function) {
        l.apertures.append(circle("c", 0.6, function));
        l.primitives.append(draw("d", "c", {QPointF(0, 0), QPointF(1, 0)}));
        return l;
    };
    const Layer top = copper("t", 1, "TOP");
    // Flashes on copper must use a pad function. The rows below show that a conductor, a missing
    // function and a pad name in the wrong case all fail with the same message.
    QTest::newRow("copper via flash") << withFlash(top, "ViaPad") << "";
    QTest::newRow("copper conductor flash")
        << withFlash(top, "Conductor") << "Gerber PAD flash 'f' must use a PAD aperture function.";
    QTest::newRow("copper flash without function")
        << withFlash(top, "") << "Gerber PAD flash 'f' must use a PAD aperture function.";
    QTest::newRow("copper pad lower case")
        << withFlash(top, "smdpad") << "Gerber PAD flash 'f' must use a PAD aperture function.";
    // A pad on copper has to be a flash, so the same aperture function that would pass there is
    // refused on a stroke.
    QTest::newRow("copper pad draw") << withDraw(top, "SMDPad,CuDef")
                                     << "Copper PAD 'd' must be emitted as a flash, not a draw.";
    QTest::newRow("copper conductor draw") << withDraw(top, "Conductor") << "";
    const Layer mask = layer("m", "Soldermask,Top", "TOP");
    QTest::newRow("mask opening flash") << withFlash(mask, "OtherPad,MaskOpening") << "";
    QTest::newRow("mask legend flash") << withFlash(mask, "Other,Legend")
                                       << "Gerber PAD flash 'f' must use a PAD aperture function.";
    // Mask openings may be drawn. The ban on strokes holds for copper pads and for paste, as the
    // paste draw below shows.
    QTest::newRow("mask pad draw") << withDraw(mask, "OtherPad,MaskOpening") << "";
    const Layer paste = layer("p", "Paste,Top", "TOP");
    QTest::newRow("paste flash") << withFlash(paste, "OtherPad,PasteOpening") << "";
    QTest::newRow("paste draw") << withDraw(paste, "OtherPad,PasteOpening")
                                << "Paste primitive 'd' must be a flashed PAD or a closed region.";
    Layer clearPaste = paste;
    // The last argument makes the region clear instead of dark. A region is an allowed shape for
    // paste, so the polarity is the single fault here.
    clearPaste.primitives.append(region("r", triangle, false));
    QTest::newRow("clear paste region") << clearPaste << "Technological opening 'r' must use dark object polarity.";
    Layer clearMaskFlash = withFlash(mask, "Conductor");
    // The flash now breaks two rules, wrong function and clear polarity; the message fixes that
    // the function is checked first.
    clearMaskFlash.primitives.first().darkPolarity = false;
    QTest::newRow("mask flash rule before polarity")
        << clearMaskFlash << "Gerber PAD flash 'f' must use a PAD aperture function.";
    const Layer legend = layer("l", "Legend,Top", "TOP");
    QTest::newRow("legend flash any function") << withFlash(legend, "Conductor") << "";
    Layer clearLegend = legend;
    // The same clear region that paste refuses is accepted on a legend layer.
    clearLegend.primitives.append(region("r", triangle, false));
    QTest::newRow("clear legend region") << clearLegend << "";

    QTest::newRow("outline profile draw") << boardOutline() << "";
    Layer conductorOutline = boardOutline();
    // Only the aperture function changes; the contour stays closed, so the message can come from
    // nothing but the function.
    conductorOutline.apertures.first().attributes.insert("AperFunction", "Conductor");
    QTest::newRow("outline conductor draw")
        << conductorOutline << "Board Outline primitive 'contour' must be a Profile draw or region.";
    // The aperture function is right, but a flash cannot form an outline, so the kind of primitive
    // is checked too.
    QTest::newRow("outline flash") << withFlash(layer("o", "Profile,NP", "BOARD"), "Profile")
                                   << "Board Outline primitive 'f' must be a Profile draw or region.";
    Layer regionOutline = layer("o", "Profile,P", "BOARD");
    regionOutline.primitives.append(region("r", triangle));
    QTest::newRow("outline region") << regionOutline << "";
}

void TestGerberLayerChecks::layerMetadata() {
    QFETCH(Layer, layer);
    QFETCH(QString, message);
    QString error;
    QCOMPARE(checkLayerMetadata(layer, &error), message.isEmpty());
    QCOMPARE(error, message);
}

void TestGerberLayerChecks::outlineClosure_data() {
    QTest::addColumn<Layer>("layer");
    QTest::addColumn<QString>("message");
    // The message names the primitive, so the regions built below take the id 'contour' that the
    // fixture's outline uses.
    const QString notClosed = QStringLiteral("Board Outline primitive 'contour' is not a cleanly closed contour.");

    // Layers that are not an outline pass without a look at their contents.
    QTest::newRow("not an outline") << layer("l", "Legend,Top", "TOP") << "";
    QTest::newRow("empty outline") << layer("o", "Profile,NP", "BOARD") << "Board Outline layer is empty.";
    QTest::newRow("closed draw") << boardOutline() << "";
    Layer open = boardOutline();
    // Three points are enough for a region, but a draw must return to its start, and this one ends
    // at (10, 10) instead of (0, 0).
    open.primitives.first().points = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
    QTest::newRow("open draw of three points") << open << notClosed;
    Layer nearly = boardOutline();
    // Both axes are off by 0.0000004 and the contour still counts as closed. The next case is off
    // by 0.000001 on one axis and fails, so the tolerance lies between the two.
    nearly.primitives.first().points.last() = QPointF(0.0000004, -0.0000004);
    QTest::newRow("closed within tolerance") << nearly << "";
    Layer gap = boardOutline();
    gap.primitives.first().points.last() = QPointF(0.000001, 0);
    QTest::newRow("gap") << gap << notClosed;
    Layer shortDraw = boardOutline();
    // Start and end are equal, so the closing test alone would pass; two points enclose no area,
    // though.
    shortDraw.primitives.first().points = {QPointF(0, 0), QPointF(0, 0)};
    QTest::newRow("two points") << shortDraw << notClosed;
    Layer triangleRegion = layer("o", "Profile,NP", "BOARD");
    triangleRegion.primitives.append(region("contour", triangle));
    QTest::newRow("region of three points") << triangleRegion << "";
    Layer twoPointRegion = triangleRegion;
    // A region closes by itself but still needs three points.
    twoPointRegion.primitives.first().points.removeLast();
    QTest::newRow("region of two points") << twoPointRegion << notClosed;
}

void TestGerberLayerChecks::outlineClosure() {
    QFETCH(Layer, layer);
    QFETCH(QString, message);
    QString error;
    QCOMPARE(checkBoardOutlineClosed(layer, &error), message.isEmpty());
    QCOMPARE(error, message);
}

// The document grows step by step, and the later checks depend on the openings added before them,
// so the steps cannot be reordered.
void TestGerberLayerChecks::legendMaskOverlap() {
    Document d;
    Layer legend = layer("legend", "Legend,Top", "TOP");
    legend.apertures.append(circle("pen", 0.2));
    legend.primitives.append(draw("text", "pen", {QPointF(0, 0), QPointF(10, 0)}));
    legend.primitives.append(draw("ring", "pen", {QPointF(20, 20), QPointF(21, 20)}));
    Layer mask = layer("mask", "Soldermask,Top", "TOP");
    mask.apertures.append(circle("open", 1.0, "OtherPad,MaskOpening"));
    // Five units away from the text stroke and much further from the ring, while the apertures
    // measure 0.2 and 1.0, so nothing touches.
    mask.primitives.append(flash("far", "open", QPointF(5, 5)));
    d.layers << legend << mask;
    QString error;
    QVERIFY(checkLegendMaskOverlap(d, &error));
    QVERIFY(error.isEmpty());

    // One area inside the other counts, whatever the polarity.
    d.layers[1].primitives.append(flash("inside", "open", QPointF(20.5, 20), false));
    QVERIFY(!checkLegendMaskOverlap(d, &error));
    QCOMPARE(error, QStringLiteral("Legend primitive 'ring' overlaps solder-mask opening 'inside' on the TOP side."));

    // The first legend primitive decides before a later one, even when its mask opening comes later.
    d.layers[1].primitives.append(region("crossing", {QPointF(4, -1), QPointF(6, -1), QPointF(6, 1), QPointF(4, 1)}));
    QVERIFY(!checkLegendMaskOverlap(d, &error));
    QCOMPARE(error, QStringLiteral("Legend primitive 'text' overlaps solder-mask opening 'crossing' on the TOP side."));

    // Another side, or a side written differently, is not compared.
    d.layers[1].side = QStringLiteral("BOTTOM");
    QVERIFY(checkLegendMaskOverlap(d));
    d.layers[1].side = QStringLiteral("top");
    d.layers[0].side = QStringLiteral("top");
    QVERIFY(!checkLegendMaskOverlap(d, &error));
    // The message repeats the side as the layer spells it, here in lower case.
    QVERIFY(error.endsWith(QLatin1String("on the top side.")));

    // Primitives whose area cannot be resolved are skipped.
    Document unresolved;
    Layer l2 = layer("legend", "Legend,Top", "TOP");
    // No aperture "missing" is defined, so the flash has no area. The mask region covers its
    // position from -9 to 9, so an overlap would be reported if the flash were not skipped.
    l2.primitives.append(flash("lost", "missing", QPointF(0, 0)));
    Layer m2 = layer("mask", "Soldermask,Top", "TOP");
    m2.primitives.append(region("everything", {QPointF(-9, -9), QPointF(9, -9), QPointF(9, 9), QPointF(-9, 9)}));
    unresolved.layers << l2 << m2;
    QVERIFY(checkLegendMaskOverlap(unresolved));
    QVERIFY(checkLegendMaskOverlap(Document()));

    // A legend band reaching far beyond every opening on both sides still meets the opening in a far column.
    Document far;
    Layer l3 = layer("legend", "Legend,Top", "TOP");
    // A coordinate of 1e20 is beyond the range of a 64-bit integer, so turning it into a column
    // number without limiting it first would go wrong.
    l3.primitives.append(region("band", {QPointF(-1e20, -1), QPointF(1e20, -1), QPointF(1e20, 1), QPointF(-1e20, 1)}));
    Layer m3 = layer("mask", "Soldermask,Top", "TOP");
    m3.apertures.append(circle("open", 1.0, "OtherPad,MaskOpening"));
    // This opening at y = 10 lies clear of the band, which ends at y = 1, and extends the area of
    // the openings. The one at x = 100 is the real hit.
    m3.primitives.append(flash("corner", "open", QPointF(0, 10)));
    m3.primitives.append(flash("edge", "open", QPointF(100, 0)));
    far.layers << l3 << m3;
    // The reference is checked first, so the expected pair is known to hold at these extreme
    // coordinates.
    QCOMPARE(plainLegendMaskOverlap(far), QStringLiteral("band|edge"));
    QVERIFY(!checkLegendMaskOverlap(far, &error));
    QCOMPARE(error, QStringLiteral("Legend primitive 'band' overlaps solder-mask opening 'edge' on the TOP side."));
}

void TestGerberLayerChecks::legendMaskOverlapMatchesPlainLoop() {
    // Many random boards with mixed sizes: the indexed search reports exactly the pair of the plain loop.
    QRandomGenerator random(20260102);
    int overlapping = 0;
    int clean = 0;
    // The generator has a fixed seed, so a failing round comes back with the same board in the
    // next run.
    for (int round = 0; round < 60; ++round) {
        Document d;
        // Both sides go into one document, top first, so a hit on the top has to win over one on
        // the bottom.
        for (const char *side : {"TOP", "BOTTOM"}) {
            Layer legend = layer(QStringLiteral("legend_%1").arg(side),
                                 side == QByteArray("TOP") ? "Legend,Top" : "Legend,Bot", side);
            legend.apertures.append(circle("pen", 0.15));
            Layer mask = layer(QStringLiteral("mask_%1").arg(side),
                               side == QByteArray("TOP") ? "Soldermask,Top" : "Soldermask,Bot", side);
            mask.apertures.append(circle("small", 0.4, "OtherPad,MaskOpening"));
            // At 30 by 2 against 0.4 for the small one, this opening reaches far from its centre.
            // An index that files an opening under its centre alone would miss hits near the ends.
            mask.apertures.append(aperture("large", ApertureShape::Rectangle, 30, 2, "OtherPad,MaskOpening", 30));
            const int legendCount = 1 + int(random.bounded(40));
            const int maskCount = 1 + int(random.bounded(80));
            for (int i = 0; i < legendCount; ++i) {
                const QPointF a(random.bounded(100.0), random.bounded(80.0));
                // The second end lies less than about 3 units from the first on either axis. Short
                // strokes on a 100 by 80 board leave room for rounds without an overlap.
                const QPointF b = a + QPointF(random.bounded(6.0) - 3.0, random.bounded(6.0) - 3.0);
                legend.primitives.append(draw(QStringLiteral("t%1").arg(i), "pen", {a, b}));
            }
            for (int i = 0; i < maskCount; ++i) {
                const QPointF at(random.bounded(100.0), random.bounded(80.0));
                mask.primitives.append(
                    flash(QStringLiteral("o%1").arg(i), random.bounded(20) == 0 ? "large" : "small", at));
            }
            d.layers << legend << mask;
        }
        QString error;
        const QString expected = plainLegendMaskOverlap(d);
        QCOMPARE(checkLegendMaskOverlap(d, &error), expected.isEmpty());
        // The conditional yields the variable itself, so the increment changes whichever counter
        // was chosen.
        ++(expected.isEmpty() ? clean : overlapping);
        if (!expected.isEmpty()) {
            // The generated ids are "t" or "o" with a number and hold no "|", so the split gives
            // exactly two parts.
            const QStringList ids = expected.split(QLatin1Char('|'));
            QVERIFY2(error.startsWith(QStringLiteral("Legend primitive '%1' overlaps solder-mask opening '%2' ")
                                          .arg(ids.at(0), ids.at(1))),
                     qPrintable(error + QLatin1String(" / ") + expected));
        }
    }
    // The boards must exercise both outcomes, or the comparison proves little.
    QVERIFY(overlapping > 0 && clean > 0);
}

// The rows start from minimalSet, whose layers 0, 1 and 2 are outline, top and bottom copper, or
// build their own document. The layers are checked one by one before the set as a whole, so a
// fault within one layer hides a fault in the set.
void TestGerberLayerChecks::manufacturingSet_data() {
    QTest::addColumn<Document>("document");
    QTest::addColumn<QString>("message");

    QTest::newRow("minimal") << minimalSet() << "";
    // An empty document lacks copper as well, but the missing outline is reported first.
    QTest::newRow("empty") << Document() << "A manufacturing set requires exactly one Board Outline profile layer.";
    {
        Document d = minimalSet();
        // The leading blank does not make the id different: it is trimmed before the comparison
        // and clashes with "outline". The general document check runs first, and its message gets
        // a prefix.
        d.layers[1].id = QStringLiteral(" outline");
        QTest::newRow("invalid document") << d << "Invalid Gerber document: Duplicate Gerber layer ID: outline";
    }
    {
        Document d = minimalSet();
        // The document and its layers are all moved to revision 7 first, so that the 6 on the
        // bottom layer is the single mismatch.
        d.sourceRevision = 7;
        for (Layer &l : d.layers)
            l.sourceRevision = 7;
        d.layers[2].sourceRevision = 6;
        QTest::newRow("revision") << d << "Gerber layer 'bottom' belongs to a different source revision.";
    }
    {
        Document d = minimalSet();
        d.layers.append(layer("drill", "Plated,1,2,PTH,Drill", "BOARD"));
        QTest::newRow("unsupported") << d << "Unsupported Gerber manufacturing layer: Plated,1,2,PTH,Drill";
    }
    {
        Document d = minimalSet();
        // The index becomes part of the file name: "Soldermask,Top,2" gives Top_Solder_Mask_2.gbr,
        // and a second layer with that function would take the same name.
        d.layers.append(layer("m1", "Soldermask,Top,2", "TOP"));
        Layer clash = layer("m2", "Soldermask,Top,2", "TOP");
        clash.primitives.append(region("clear", triangle, false)); // the clash is found before this
        d.layers.append(clash);
        QTest::newRow("name clash") << d << "Multiple Gerber layers resolve to output file 'Top_Solder_Mask_2.gbr'.";
    }
    {
        Document d = minimalSet();
        Layer second = boardOutline();
        second.id = QStringLiteral("outline2");
        // Both profile kinds lead to Board_Outline.gbr, so a second outline is caught as a name
        // clash before the outlines are counted.
        second.fileFunction = QStringLiteral("Profile,P");
        d.layers.append(second);
        QTest::newRow("two outlines") << d << "Multiple Gerber layers resolve to output file 'Board_Outline.gbr'.";
    }
    {
        Document d = minimalSet();
        // The function says bottom and the side says top.
        d.layers.append(layer("legend", "Legend,Bot", "TOP"));
        QTest::newRow("metadata") << d << "Gerber layer 'legend' has inconsistent technological-layer side metadata.";
    }
    {
        Document d = minimalSet();
        // The last point is the one that returns to the start; without it the contour is open.
        d.layers[0].primitives.first().points.removeLast();
        QTest::newRow("open outline") << d << "Board Outline primitive 'contour' is not a cleanly closed contour.";
    }
    {
        Document d = minimalSet();
        d.layers.removeFirst();
        QTest::newRow("no outline") << d << "A manufacturing set requires exactly one Board Outline profile layer.";
    }
    const QString topBottom =
        QStringLiteral("A manufacturing set requires one Top Copper and one Bottom Copper layer.");
    {
        Document d = minimalSet();
        d.layers.removeLast();
        QTest::newRow("no bottom") << d << topBottom;
    }
    {
        Document d = minimalSet();
        // There is one copper layer on each side, but the numbers are swapped. The top layer has
        // to be L1, so it does not count as Top Copper here.
        d.layers[1] = copper("top", 2, "TOP");
        d.layers[2] = copper("bottom", 1, "BOTTOM");
        QTest::newRow("top numbered 2") << d << topBottom;
    }
    {
        Document d;
        d.layers << boardOutline();
        QTest::newRow("no copper") << d << topBottom;
    }
    const QString consecutive = QStringLiteral("Copper layer numbers must be unique and consecutive from L1.");
    {
        Document d = minimalSet();
        // The numbers are 1, 4 and 2 in document order. Top and bottom are both present, so the
        // check gets as far as the sequence and finds that 3 is missing.
        d.layers[2] = copper("bottom", 4, "BOTTOM");
        d.layers.append(copper("in2", 2, "INNER"));
        QTest::newRow("gap 1 2 4") << d << consecutive;
    }
    {
        Document d = minimalSet();
        // Inner and bottom copper both have number 2. Their file names differ, so the number rule
        // is the one that catches it.
        d.layers.append(copper("in2", 2, "INNER"));
        QTest::newRow("two numbered 2") << d << consecutive;
    }
    {
        Document d = minimalSet();
        // 1, 2 and 3 are consecutive, but the bottom has 2 while an inner layer has 3.
        d.layers.append(copper("in3", 3, "INNER"));
        QTest::newRow("bottom not highest") << d << "Bottom Copper must be the highest numbered copper layer.";
    }
    {
        Document d = minimalSet();
        d.layers[2] = copper("bottom", 4, "BOTTOM");
        // Both inserts go to position 2, so the later one ends up in front: outline, top, in2,
        // in3, bottom.
        d.layers.insert(2, copper("in3", 3, "INNER"));
        d.layers.insert(2, copper("in2", 2, "INNER"));
        d.layers.append(layer("mt", "Soldermask,Top", "TOP"));
        d.layers.append(layer("lt", "Legend,Top", "TOP"));
        d.layers.append(layer("pt", "Paste,Top", "TOP"));
        QTest::newRow("four layers with technology") << d << "";
    }
    {
        Document d = minimalSet();
        Layer legend = layer("lt", "Legend,Top", "TOP");
        legend.apertures.append(circle("pen", 0.2));
        legend.primitives.append(draw("text", "pen", {QPointF(0, 0), QPointF(10, 0)}));
        Layer mask = layer("mt", "Soldermask,Top", "TOP");
        mask.apertures.append(circle("open", 1.0, "OtherPad,MaskOpening"));
        // The opening measures 1.0 and its centre is just 0.3 off the stroke along y = 0, so they
        // overlap. The set is otherwise complete, so the check gets as far as the overlap.
        mask.primitives.append(flash("pad", "open", QPointF(5, 0.3)));
        d.layers << legend << mask;
        QTest::newRow("legend over opening")
            << d << "Legend primitive 'text' overlaps solder-mask opening 'pad' on the TOP side.";
    }
}

void TestGerberLayerChecks::manufacturingSet() {
    QFETCH(Document, document);
    QFETCH(QString, message);
    // The leftover text must be gone after a valid set, so success has to clear the error.
    QString error = QStringLiteral("stale");
    QCOMPARE(validateManufacturingSet(document, &error), message.isEmpty());
    QCOMPARE(error, message);
}

// The number is how many aperture definitions the text should hold. The rows also fix the order of
// the checks: faulty definitions, then the count, then gaps in the codes, then selections.
void TestGerberLayerChecks::encodedApertures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("message");

    const QString head = QStringLiteral("%FSLAX36Y36*%\n%MOMM*%\n");
    QTest::newRow("none") << head + "%LPD*%\nG01*\nM02*\n" << 0 << "";
    QTest::newRow("two used") << head + "%ADD10C,0.6*%\n%ADD11R,1X2*%\nD10*\nX0Y0D03*\nD11*\nX1Y1D03*\nM02*\n"
                              << 2 << "";
    // A doubled delimiter has its own message, whether it stands at the end or, as in the next
    // row, at the start. It is not just left out of the count.
    QTest::newRow("doubled percent") << head + "%ADD10C,0.6*%%\n"
                                     << 1
                                     << "Encoded Gerber contains a malformed aperture definition with doubled '%' "
                                        "delimiters.";
    QTest::newRow("doubled percent before") << head + "%%ADD10C,0.6*%\n"
                                            << 1
                                            << "Encoded Gerber contains a malformed aperture definition with doubled "
                                               "'%' delimiters.";
    QTest::newRow("duplicate") << head + "%ADD10C,0.6*%\n%ADD10C,0.7*%\n"
                               << 2 << "Encoded Gerber contains an invalid or duplicate aperture D-code definition.";
    QTest::newRow("blank template") << head + "%ADD10 *%\n"
                                    << 1
                                    << "Encoded Gerber contains an invalid or duplicate aperture D-code definition.";
    // The code does not fit an int and is reported as invalid instead of being cut to some smaller
    // number.
    QTest::newRow("code too large") << head + "%ADD99999999999C,1*%\n"
                                    << 1
                                    << "Encoded Gerber contains an invalid or duplicate aperture D-code definition.";
    // D11 is missing here as well, but the count is compared first.
    QTest::newRow("count") << head + "%ADD10C,0.6*%\n"
                           << 2 << "Encoded Gerber declares 1 aperture D-code(s), expected 2.";
    // The leading blank keeps the line from being a definition, so it shows up as a count of 0 and
    // not as a malformed line.
    QTest::newRow("not a whole line") << head + " %ADD10C,0.6*%\n"
                                      << 1 << "Encoded Gerber declares 0 aperture D-code(s), expected 1.";
    // The count is right, but codes have to run from D10 without a gap, so two definitions must be
    // D10 and D11.
    QTest::newRow("missing D11") << head + "%ADD10C,0.6*%\n%ADD12C,0.6*%\n"
                                 << 2 << "Encoded Gerber is missing aperture D-code D11.";
    QTest::newRow("selects undefined") << head + "%ADD10C,0.6*%\n%ADD11C,0.6*%\nD12*\nX0Y0D03*\n"
                                       << 2 << "Encoded Gerber selects undefined aperture D12.";
    // The position matters: the code is defined one line later, which is too late for this
    // selection.
    QTest::newRow("selected before definition") << head + "D10*\n%ADD10C,0.6*%\n"
                                                << 1 << "Encoded Gerber selects undefined aperture D10.";
    QTest::newRow("coordinates are not selections") << head + "%ADD10C,0.6*%\nD10*\nX0Y0D03*\nX1Y1D01*\nM02*\n"
                                                    << 1 << "";
    // One digit after the D does not select an aperture, so D3 is not reported as undefined.
    QTest::newRow("one-digit codes are not selections") << head + "%ADD10C,0.6*%\nD3*\n" << 1 << "";
    // The template needs at least one character, so the digits 105 are split into code 10 and
    // template "5", and the D10 selected below exists.
    QTest::newRow("digits only give the last digit to the template") << head + "%ADD105*%\nD10*\n" << 1 << "";
    QTest::newRow("one digit alone is no definition")
        << head + "%ADD5*%\n"
        << 1 << "Encoded Gerber declares 0 aperture D-code(s), expected 1.";
    // A percent sign within the template stops the line from being a definition at all; the result
    // is a wrong count, not the message about doubled delimiters.
    QTest::newRow("percent inside the template") << head + "%ADD10C,1*%*%\n"
                                                 << 1 << "Encoded Gerber declares 0 aperture D-code(s), expected 1.";
    QTest::newRow("carriage return ends no line") << head + "%ADD10C,0.6*%\nD10*\r\nD11*\n"
                                                  << 1 << "Encoded Gerber selects undefined aperture D11.";
    // The message shows the digits as they stand in the text, so the code must not be reported
    // through a failed number conversion.
    QTest::newRow("selection of a code beyond int") << head + "%ADD10C,0.6*%\nD99999999999*\n"
                                                    << 1 << "Encoded Gerber selects undefined aperture D99999999999.";
    // The last line is checked even without a line feed at its end.
    QTest::newRow("no final line feed") << head + "%ADD10C,0.6*%\nD11*" << 1
                                        << "Encoded Gerber selects undefined aperture D11.";
    // D12 comes first in the text, yet the repeated D10 is reported, because definitions are
    // judged before selections. Two definitions against an expected 1 would also fail the count,
    // which comes later still.
    QTest::newRow("definition error before selection error")
        << head + "D12*\n%ADD10C,0.6*%\n%ADD10C,0.6*%\n"
        << 1 << "Encoded Gerber contains an invalid or duplicate aperture D-code definition.";
    // D11 is used once before its definition and once after. The valid second use does not excuse
    // the first.
    QTest::newRow("selected again after its definition")
        << head + "%ADD10C,0.6*%\nD11*\nX0Y0D03*\n%ADD11C,0.6*%\nD11*\nD10*\n"
        << 2 << "Encoded Gerber selects undefined aperture D11.";
    // Four selections are bad: D12 twice, one code beyond int, and D13. The one that comes first
    // in the text is reported.
    QTest::newRow("first bad selection of two codes")
        << head + "%ADD10C,0.6*%\nD10*\nD12*\nD99999999999*\nD12*\nD13*\n%ADD11C,0.6*%\n"
        << 2 << "Encoded Gerber selects undefined aperture D12.";
    // Neither code fits an int, so they cannot be told apart by a converted value; the first one
    // in the text still has to be named with its own digits.
    QTest::newRow("two codes beyond int") << head + "%ADD10C,0.6*%\nD99999999999*\nD88888888888*\n"
                                          << 1 << "Encoded Gerber selects undefined aperture D99999999999.";
}

void TestGerberLayerChecks::encodedApertures() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QFETCH(QString, message);
    QString error;
    QCOMPARE(verifyEncodedApertures(text, expected, &error), message.isEmpty());
    QCOMPARE(error, message);
    // The writer checks its bytes line by line: the same answers on the same (ASCII) texts.
    const QByteArray bytes = text.toLatin1();
    // Cleared so that the overload for bytes has to write the message itself instead of passing
    // with the text left by the first call.
    error.clear();
    QCOMPARE(verifyEncodedApertures(QByteArrayView(bytes), expected, &error), message.isEmpty());
    QCOMPARE(error, message);

    // Read in pieces of whole lines, each on its own, and put together: the same answers wherever the file is cut,
    // at one line or at every line.
    QList<qsizetype> lineStarts;
    // The bound leaves out a line feed at the very end, which starts no further line. For the four
    // bytes "a\nb\n" the list holds just 2, so no piece comes out empty.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes.at(i) == '\n')
            lineStarts.append(i + 1);
    }
    // Takes the start positions of the pieces after the first; the first one starts at 0 and is
    // added here. Returns the verdict with its message.
    const auto inPieces = [&](const QList<qsizetype> &cuts) {
        std::vector<EncodedApertureLines> lines;
        QList<std::pair<qsizetype, const EncodedApertureLines *>> pieces;
        QList<qsizetype> starts = QList<qsizetype>{0} + cuts;
        lines.reserve(size_t(starts.size()));
        for (qsizetype k = 0; k < starts.size(); ++k) {
            // A piece ends where the next one starts, and the last one ends with the text, so the
            // pieces cover it without gap or overlap.
            const qsizetype end = k + 1 < starts.size() ? starts.at(k + 1) : bytes.size();
            // A piece is read without knowing the others, so a code defined in one and selected in
            // another can be judged only after they are put together.
            lines.push_back(readEncodedApertureLines(QByteArrayView(bytes).sliced(starts.at(k), end - starts.at(k))));
        }
        // The addresses are taken in a second loop, when the vector has its final size; growth
        // during the first loop could move its elements.
        for (qsizetype k = 0; k < starts.size(); ++k)
            pieces.append({starts.at(k), &lines[size_t(k)]});
        QString found = QStringLiteral("stale");
        const bool ok = verifyEncodedApertureLines(QByteArrayView(bytes), pieces, expected, &found);
        // The message is compared for failures only; on success an empty one is returned so that
        // the pair can equal the expected one.
        return std::make_pair(ok, ok ? QString() : found);
    };
    const std::pair<bool, QString> whole(message.isEmpty(), message);
    // Cutting at every line puts definitions and selections into different pieces; the single cuts
    // below then try each boundary by itself.
    QCOMPARE(inPieces(lineStarts), whole);
    for (const qsizetype cut : std::as_const(lineStarts))
        QCOMPARE(inPieces({cut}), whole);
}

// Runs without an application object: the tests work on geometry and text and need no event loop.
QTEST_APPLESS_MAIN(TestGerberLayerChecks)
#include "tst_gerberlayerchecks.moc"
