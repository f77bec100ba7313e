/*
 * Checks the shapes the Gerber geometry code makes for apertures, primitives and layers, and the
 * sides and file names it derives from a layer's file function. Shapes are probed through their
 * bounding box and through points picked just inside or just outside the edge, so a shape of the
 * right size with the wrong corners still fails. The tests share no state and may run in any
 * order, since each builds its own input with the fixture helpers. Two of them are table-driven:
 * Qt Test calls the matching _data slot first, then runs the test once for each row.
 */
#include "gerberfixtures.h"
#include "gerbergeometry.h"

#include <QtTest>

#include <cmath>

using namespace Gerber;
using namespace GerberFixtures;

namespace {

// The bound is inclusive. A NaN on either side makes the comparison false, so a broken coordinate
// fails the test instead of slipping through.
bool near(double a, double b, double tolerance = 1e-6) {
    return std::abs(a - b) <= tolerance;
}

// The same elements, to the last bit.
bool sameElements(const QPainterPath &a, const QPainterPath &b) {
    // The fill rule counts too: the same elements can cover a different area under the odd-even
    // rule than under the winding rule. Equal counts also keep the index below valid for both
    // paths.
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element e = a.elementAt(i), f = b.elementAt(i);
        if (e.type != f.type || e.x != f.x || e.y != f.y)
            return false;
    }
    return true;
}

// Compares the four edges rather than position and size, so the tolerance applies to where each
// edge lies and an error in the width cannot hide behind a correct corner.
bool sameRect(const QRectF &a, const QRectF &b, double tolerance = 1e-6) {
    return near(a.left(), b.left(), tolerance) && near(a.top(), b.top(), tolerance) &&
           near(a.right(), b.right(), tolerance) && near(a.bottom(), b.bottom(), tolerance);
}

} // namespace

class TestGerberGeometry : public QObject {
    Q_OBJECT

private slots:
    void circleAndObround();
    void polygonVertices();
    void roundedRectangleOutline();
    void rotation();
    void primitiveAreas();
    void layerPathsArePrimitivePaths();
    void layerClassification();
    // Qt Test pairs a slot with its table by the _data suffix, so the two names must change
    // together.
    void fileFunctionSide_data();
    void fileFunctionSide();
    void fileName_data();
    void fileName();
};

void TestGerberGeometry::circleAndObround() {
    const QPainterPath circlePath = aperturePath(circle(QStringLiteral("c"), 0.6));
    QVERIFY(sameRect(circlePath.boundingRect(), QRectF(-0.3, -0.3, 0.6, 0.6)));
    QVERIFY(circlePath.contains(QPointF(0.29, 0)));
    // The point is 0.311 from the centre, beyond the radius of 0.3, yet within 0.3 on each axis.
    QVERIFY(!circlePath.contains(QPointF(0.22, 0.22))); // outside the circle, inside its square

    const QPainterPath stadium = aperturePath(aperture(QStringLiteral("o"), ApertureShape::Obround, 2, 1));
    QVERIFY(sameRect(stadium.boundingRect(), QRectF(-1, -0.5, 2, 1)));
    QVERIFY(stadium.contains(QPointF(0.5, 0.49))); // straight part
    QVERIFY(stadium.contains(QPointF(0.95, 0)));   // semicircle end, radius 0.5 about (0.5, 0)
    // Its distance from the end's centre (0.5, 0) is 0.566, more than the radius of 0.5.
    QVERIFY(!stadium.contains(QPointF(0.9, 0.4))); // corner cut away
    // A point 0.05 inside the round end, at about (0.844, 0.290). A straight cut from (0.5, 0.5)
    // to (1, 0) would leave it out, because its coordinates add up to more than 1; so this tells
    // an arc from a chamfer.
    QVERIFY(stadium.contains(QPointF(0.5 + 0.45 * std::cos(0.7), 0.45 * std::sin(0.7))));
}

void TestGerberGeometry::polygonVertices() {
    // The width of 2 is the diameter across the vertices, which puts them at radius 1. The height
    // of 7 differs on purpose from the width: it must not stretch the polygon.
    const QPainterPath square =
        aperturePath(aperture(QStringLiteral("p"), ApertureShape::Polygon, 2, 7, QString(), 0, 4));
    // The vertices start at the bottom, (0, -1), and go on by 90 degrees counter-clockwise with y
    // pointing up.
    const QList<QPointF> expected{QPointF(0, -1), QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0)};
    // At least four, since closing the path may add an element. A shorter path stops the test
    // here, before elementAt() is asked for an index it lacks.
    QVERIFY(square.elementCount() >= 4);
    for (int i = 0; i < 4; ++i) {
        const QPointF v = square.elementAt(i);
        QVERIFY2(near(v.x(), expected.at(i).x()) && near(v.y(), expected.at(i).y()), qPrintable(QString::number(i)));
    }
    // With a vertex count of 0 there is nothing to draw, and the path is empty.
    QVERIFY(aperturePath(aperture(QStringLiteral("p"), ApertureShape::Polygon, 2, 2, QString(), 0, 0)).isEmpty());
}

void TestGerberGeometry::roundedRectangleOutline() {
    // The macro attribute wins over the shape.
    Aperture rounded = roundedRectangle(QStringLiteral("r"), 4, 2, QStringLiteral("0.5"));
    // If the shape decided, the 4 x 2 outline checked below would come out as a circle.
    rounded.shape = ApertureShape::Circle;
    const QPainterPath path = aperturePath(rounded);
    QVERIFY(sameRect(path.boundingRect(), QRectF(-2, -1, 4, 2)));
    QVERIFY(path.contains(QPointF(1.9, 0)));
    // The corner arc is centred on (1.5, 0.5) with radius 0.5; this point is 0.636 away from that
    // centre and so is cut off. The same point serves below to tell a plain rectangle, which
    // contains it.
    QVERIFY(!path.contains(QPointF(1.95, 0.95)));

    // A radius that does not parse, is absent or is zero leaves the corners square; the pad keeps
    // its full size and does not vanish.
    const Aperture notANumber = roundedRectangle(QStringLiteral("r"), 4, 2, QStringLiteral("half"));
    QVERIFY(aperturePath(notANumber).contains(QPointF(1.95, 0.95)));
    Aperture missing = notANumber;
    missing.attributes.remove(QStringLiteral("CornerRadiusMillimeters"));
    QVERIFY(aperturePath(missing).contains(QPointF(1.95, 0.95)));
    const Aperture zero = roundedRectangle(QStringLiteral("r"), 4, 2, QStringLiteral("0"));
    QVERIFY(aperturePath(zero).contains(QPointF(1.95, 0.95)));
    // "nan" reads as a double but is no number: the plain rectangle, not the fully rounded one.
    const Aperture nanRadius = roundedRectangle(QStringLiteral("r"), 4, 2, QStringLiteral("nan"));
    QVERIFY(aperturePath(nanRadius).contains(QPointF(1.95, 0.95)));
}

void TestGerberGeometry::rotation() {
    // A 4 x 1 rectangle turned by 90 degrees stands upright; (x, y) -> (x cos a - y sin a, x sin a + y cos a).
    const QPainterPath upright =
        aperturePath(aperture(QStringLiteral("r"), ApertureShape::Rectangle, 4, 1, QString(), 90));
    QVERIFY(sameRect(upright.boundingRect(), QRectF(-0.5, -2, 1, 4)));

    // A polygon's first vertex (0, -1) turns to (sin 30, -cos 30).
    const QPainterPath triangle =
        aperturePath(aperture(QStringLiteral("p"), ApertureShape::Polygon, 2, 2, QString(), 30, 3));
    // The vertex count is 3 and the radius 1, so the expected point is (0.5, -0.866). A clockwise
    // turn would give -0.5 for x.
    const QPointF first = triangle.elementAt(0);
    QVERIFY(near(first.x(), 0.5) && near(first.y(), -std::sqrt(3.0) / 2));
}

void TestGerberGeometry::primitiveAreas() {
    Layer l = layer(QStringLiteral("l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
    // The bar is not square, so the test shows which side sets the width of a draw: the larger
    // one, 1.0.
    l.apertures.append(aperture(QStringLiteral("bar"), ApertureShape::Rectangle, 0.2, 1.0));
    l.apertures.append(circle(QStringLiteral("dot"), 0.6));
    l.apertures.append(circle(QStringLiteral("dot"), 5.0)); // the first aperture of an ID is used

    const QPainterPath band =
        primitivePath(l, draw(QStringLiteral("d"), QStringLiteral("bar"), {QPointF(0, 0), QPointF(10, 0)}));
    // The line runs from 0 to 10 and a cap of radius 0.5 adds to both ends, hence 11 x 1 starting
    // at -0.5. The tolerance is wider here because a stroked outline only approximates its round
    // caps.
    QVERIFY(sameRect(band.boundingRect(), QRectF(-0.5, -0.5, 11, 1), 1e-3));
    QVERIFY(band.contains(QPointF(5, 0.45)));
    QVERIFY(band.contains(QPointF(-0.45, 0)));
    // Inside the bounding box but 0.636 from the line's end, so a square cap would contain it.
    QVERIFY(!band.contains(QPointF(-0.45, 0.45))); // round cap

    const QPainterPath dot = primitivePath(l, flash(QStringLiteral("f"), QStringLiteral("dot"), QPointF(12.5, -3)));
    // The box is 0.6 wide, from 12.5 - 0.3 to 12.5 + 0.3. Had the later aperture with the same ID
    // been used, it would be 5 wide.
    QVERIFY(sameRect(dot.boundingRect(), QRectF(12.2, -3.3, 0.6, 0.6)));

    const QPainterPath triangle =
        primitivePath(l, region(QStringLiteral("r"), {QPointF(0, 0), QPointF(4, 0), QPointF(0, 4)}));
    QVERIFY(triangle.contains(QPointF(1, 1)));
    QVERIFY(!triangle.contains(QPointF(3, 3)));

    // An unknown aperture ID and a flash without points both give an empty path, not an error.
    QVERIFY(primitivePath(l, flash(QStringLiteral("f"), QStringLiteral("missing"), QPointF(0, 0))).isEmpty());
    QVERIFY(
        primitivePath(l, primitive(QStringLiteral("e"), PrimitiveKind::Flash, QStringLiteral("dot"), {})).isEmpty());
}

// The outlines a layer's flashes share, made once, give every primitive the path primitivePath gives it: flashes of
// one aperture at several places (and at the origin), the first aperture of a repeated id, draws, regions, and the
// primitives that resolve to nothing.
void TestGerberGeometry::layerPathsArePrimitivePaths() {
    Layer l = layer(QStringLiteral("l"), QStringLiteral("Soldermask,Top"), QStringLiteral("TOP"));
    l.apertures.append(aperture(QStringLiteral("bar"), ApertureShape::Rectangle, 0.2, 1.0));
    l.apertures.append(circle(QStringLiteral("dot"), 0.6));
    l.apertures.append(circle(QStringLiteral("dot"), 5.0));
    l.apertures.append(roundedRectangle(QStringLiteral("pad"), 1.2, 0.8, QStringLiteral("0.1")));
    // The order matters: dot and pad alternate, and a pad returns to the same place. If moving a
    // shared outline changed the outline itself, f3 would start from where f1 left it and f5 would
    // land away from f2.
    const QList<Primitive> primitives{
        flash(QStringLiteral("f1"), QStringLiteral("dot"), QPointF(12.5, -3)),
        flash(QStringLiteral("f2"), QStringLiteral("pad"), QPointF(1, 2)),
        flash(QStringLiteral("f3"), QStringLiteral("dot"), QPointF(-7.25, 0.125)),
        flash(QStringLiteral("f4"), QStringLiteral("dot"), QPointF(0, 0)),
        flash(QStringLiteral("f5"), QStringLiteral("pad"), QPointF(1, 2)),
        draw(QStringLiteral("d"), QStringLiteral("bar"), {QPointF(0, 0), QPointF(10, 0)}),
        region(QStringLiteral("r"), {QPointF(0, 0), QPointF(4, 0), QPointF(0, 4)}),
        flash(QStringLiteral("f6"), QStringLiteral("missing"), QPointF(3, 3)),
        primitive(QStringLiteral("e"), PrimitiveKind::Flash, QStringLiteral("dot"), {}),
    };
    // One object serves the whole loop, so what it keeps from one flash is in use for the next
    // ones.
    LayerPrimitivePaths paths(l);
    for (const Primitive &p : primitives)
        QVERIFY2(sameElements(paths.of(p), primitivePath(l, p)), qPrintable(p.id));
}

void TestGerberGeometry::layerClassification() {
    QVERIFY(isCopperLayer(layer(QStringLiteral("l"), QStringLiteral("Copper,L1,Top"), QStringLiteral("TOP"))));
    // The match is case-sensitive.
    QVERIFY(!isCopperLayer(layer(QStringLiteral("l"), QStringLiteral("copper,L1,Top"), QStringLiteral("TOP"))));
    QVERIFY(isLegendLayer(layer(QStringLiteral("l"), QStringLiteral("Legend,Bot"), QStringLiteral("BOTTOM"))));
    // The bare word is not enough: the comma and what follows it belong to the match.
    QVERIFY(!isLegendLayer(layer(QStringLiteral("l"), QStringLiteral("Legend"), QStringLiteral("BOTTOM"))));
    QVERIFY(isPasteLayer(layer(QStringLiteral("l"), QStringLiteral("Paste,Top"), QStringLiteral("TOP"))));
    QVERIFY(!isPasteLayer(layer(QStringLiteral("l"), QStringLiteral("Soldermask,Top"), QStringLiteral("TOP"))));
}

void TestGerberGeometry::fileFunctionSide_data() {
    QTest::addColumn<QString>("fileFunction");
    QTest::addColumn<QString>("side");
    QTest::newRow("mask top") << "Soldermask,Top"
                              << "TOP";
    QTest::newRow("paste bot") << "Paste,Bot"
                               << "BOTTOM";
    // The side is read from the second part, and the index after it changes nothing.
    QTest::newRow("legend with index") << "Legend,Bot,2"
                                       << "BOTTOM";
    QTest::newRow("profile") << "Profile,NP"
                             << "";
    QTest::newRow("no comma") << "Soldermask"
                              << "";
    QTest::newRow("lower case") << "Soldermask,top"
                                << "";
    QTest::newRow("empty second part") << "Soldermask,,Top"
                                       << "";
    QTest::newRow("copper keeps third word") << "Copper,L1,Top"
                                             << "";
}

void TestGerberGeometry::fileFunctionSide() {
    QFETCH(QString, fileFunction);
    QFETCH(QString, side);
    // The qualifier is needed: inside the class the plain name finds this slot, which takes no
    // arguments, and hides the function under test.
    QCOMPARE(Gerber::fileFunctionSide(fileFunction), side);
}

void TestGerberGeometry::fileName_data() {
    QTest::addColumn<QString>("fileFunction");
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("profile NP") << "Profile,NP"
                                << "BOARD" << 0 << "Board_Outline.gbr";
    // The outline's name ignores the side: TOP here and BOARD above give the same file.
    QTest::newRow("profile P") << "Profile,P"
                               << "TOP" << 0 << "Board_Outline.gbr";
    QTest::newRow("mask top 2") << "Soldermask,Top,2"
                                << "TOP" << 0 << "Top_Solder_Mask_2.gbr";
    QTest::newRow("mask top") << "Soldermask,Top"
                              << "TOP" << 0 << "Top_Solder_Mask.gbr";
    // A third part is appended after an underscore even when it is empty, so the trailing comma
    // leaves a trailing underscore.
    QTest::newRow("mask empty third") << "Soldermask,Top,"
                                      << "TOP" << 0 << "Top_Solder_Mask_.gbr";
    // The prefix comes from the layer's side, not from the file function: the function says Top,
    // but BOARD yields no prefix and the underscore stays in front.
    QTest::newRow("mask without side") << "Soldermask,Top"
                                       << "BOARD" << 0 << "_Solder_Mask.gbr";
    QTest::newRow("legend bottom") << "Legend,Bot"
                                   << "BOTTOM" << 0 << "Bottom_Silkscreen.gbr";
    QTest::newRow("legend bottom 3") << "Legend,Bot,3"
                                     << "BOTTOM" << 0 << "Bottom_Silkscreen_3.gbr";
    QTest::newRow("paste top") << "Paste,Top"
                               << "TOP" << 0 << "Top_Paste.gbr";
    QTest::newRow("copper top") << "Copper,L1,Top"
                                << "TOP" << 1 << "Top_Copper.gbr";
    QTest::newRow("copper bottom") << "Copper,L4,Bot"
                                   << "BOTTOM" << 4 << "Bottom_Copper.gbr";
    QTest::newRow("copper inner") << "Copper,L3,Inr"
                                  << "INNER" << 3 << "Inner_Copper_L3.gbr";
    // Sides are matched by case. Copper on a side that is not recognised falls back to the layer's
    // ID, which is layer_id for every row.
    QTest::newRow("other side") << "Copper,L3,Inr"
                                << "inner" << 3 << "layer_id.gbr";
}

void TestGerberGeometry::fileName() {
    QFETCH(QString, fileFunction);
    QFETCH(QString, side);
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(gerberFileName(layer(QStringLiteral("layer_id"), fileFunction, side, number)), name);
}

// No application object is created; painter paths and strings do not need one.
QTEST_APPLESS_MAIN(TestGerberGeometry)
#include "tst_gerbergeometry.moc"
