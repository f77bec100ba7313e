/*
 * Pins down the Gerber document model: its default values, its attribute map, the lookup of layers
 * by ID, and the validation of apertures and whole documents. The two validators are driven by
 * tables in which each row pairs an input with the exact message expected, an empty message
 * meaning that the input is valid. Several rows contain two faults or a near miss, so they also
 * fix the order of the checks and where IDs are trimmed. The validators treat the error string
 * differently on success: the aperture one leaves it alone, the document one clears it. The tests
 * share no state and can run in any order.
 */
#include "gerberdocument.h"
#include "gerberfixtures.h"

#include <QtTest>

#include <limits>

using namespace Gerber;
using namespace GerberFixtures;

// Each slot ending in _data fills the table for the slot of the same name, which Qt Test then
// calls once per row.
class TestGerberDocument : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void attributeMapKeepsEmptyValuesAndOrder();
    void findLayerById();
    void validateAperture_data();
    void validateAperture();
    void validateApertureKeepsErrorOnSuccess();
    void validateDocument_data();
    void validateDocument();
};

void TestGerberDocument::defaults() {
    const Document document;
    QCOMPARE(document.generationSoftware, QStringLiteral("Velmora Corvane"));
    QCOMPARE(document.sourceRevision, 0);
    QVERIFY(document.layers.isEmpty());

    const Aperture a;
    QCOMPARE(a.shape, ApertureShape::Circle);
    // The default size is deliberately unusable: an aperture whose size was never set fails
    // validation, as the "default size" row shows. QSizeF::isValid() is weaker than that
    // validation, since it accepts a width of 0 and the validator does not.
    QCOMPARE(a.size, QSizeF(-1, -1));
    QVERIFY(!a.size.isValid());

    const Primitive p;
    QCOMPARE(p.kind, PrimitiveKind::Draw);
    QVERIFY(p.darkPolarity);

    // The numeric values are part of the contract, so inserting or reordering enumerators ahead of
    // these two fails here.
    QCOMPARE(int(ApertureShape::Polygon), 3);
    QCOMPARE(int(PrimitiveKind::Region), 2);
}

void TestGerberDocument::attributeMapKeepsEmptyValuesAndOrder() {
    AttributeMap map;
    map.insert(QStringLiteral("b"), QStringLiteral("1"));
    // A null string is still a stored value. An attribute that is present but empty must stay
    // distinguishable from one that is absent.
    map.insert(QStringLiteral("NetName"), QString());
    map.insert(QStringLiteral("B"), QStringLiteral("2"));
    QVERIFY(map.contains(QStringLiteral("NetName")));
    QVERIFY(!map.contains(QStringLiteral("netname")));
    // Keys come out sorted by character code and not in the order of insertion: "B" (66), "N"
    // (78), "b" (98). Upper and lower case are different keys.
    QCOMPARE(map.keys(), (QStringList{QStringLiteral("B"), QStringLiteral("NetName"), QStringLiteral("b")}));
}

void TestGerberDocument::findLayerById() {
    Document document;
    document.layers.append(layer(QStringLiteral("a"), QStringLiteral("Legend,Top"), QStringLiteral("TOP")));
    document.layers.append(layer(QStringLiteral("b"), QStringLiteral("Legend,Bot"), QStringLiteral("BOTTOM")));
    // Repeats the ID "b" with another file function, so the lookup below shows that the first
    // match wins.
    document.layers.append(layer(QStringLiteral("b"), QStringLiteral("Paste,Bot"), QStringLiteral("BOTTOM")));

    // std::as_const selects the const overload; without it the non-const document would pick the
    // editable one.
    const Layer *found = findGerberLayerById(std::as_const(document), QStringLiteral("b"));
    QVERIFY(found);
    QCOMPARE(found->fileFunction, QStringLiteral("Legend,Bot"));
    // The lookup compares IDs exactly, without trimming or folding case, unlike the duplicate
    // check in document validation, which trims layer IDs.
    QVERIFY(!findGerberLayerById(std::as_const(document), QStringLiteral(" b")));
    QVERIFY(!findGerberLayerById(std::as_const(document), QStringLiteral("A")));

    Layer *editable = findGerberLayerById(document, QStringLiteral("a"));
    QVERIFY(editable);
    // The non-const overload returns a pointer into the document, so a change made through it must
    // be visible in the document's own layer.
    editable->side = QStringLiteral("X");
    QCOMPARE(document.layers.first().side, QStringLiteral("X"));
}

void TestGerberDocument::validateAperture_data() {
    QTest::addColumn<Aperture>("aperture");
    QTest::addColumn<QString>("message");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("valid circle") << circle(QStringLiteral("c"), 0.6) << QString();
    // An ID of blanks alone counts as empty.
    QTest::newRow("blank id") << circle(QStringLiteral("  "), 0.6)
                              << QStringLiteral("A Gerber aperture has an empty ID.");
    // Built by hand so that only the ID is set and the size keeps its default of (-1, -1).
    QTest::newRow("default size") << [] {
        Aperture a;
        a.id = QStringLiteral("d");
        return a;
    }() << QStringLiteral("Gerber aperture 'd' has an invalid size.");
    QTest::newRow("zero width") << aperture(QStringLiteral("z"), ApertureShape::Rectangle, 0, 1)
                                << QStringLiteral("Gerber aperture 'z' has an invalid size.");
    // The message quotes the ID with its blanks; the document validator, by contrast, trims the
    // layer and primitive IDs it quotes.
    QTest::newRow("nan height") << aperture(QStringLiteral(" n "), ApertureShape::Rectangle, 1, nan)
                                << QStringLiteral("Gerber aperture ' n ' has an invalid size.");
    QTest::newRow("infinite width") << aperture(QStringLiteral("i"), ApertureShape::Rectangle, inf, 1)
                                    << QStringLiteral("Gerber aperture 'i' has an invalid size.");
    // Both the infinite rotation and the two vertices are faults. Expecting the rotation message
    // fixes that rotation is checked first.
    QTest::newRow("rotation before vertex count")
        << aperture(QStringLiteral("p"), ApertureShape::Polygon, 1, 1, QString(), inf, 2)
        << QStringLiteral("Gerber aperture 'p' has an invalid rotation.");
    QTest::newRow("polygon two vertices")
        << aperture(QStringLiteral("p"), ApertureShape::Polygon, 1, 1, QString(), 0, 2)
        << QStringLiteral("Polygon aperture 'p' must have at least three vertices.");
    QTest::newRow("polygon three vertices")
        << aperture(QStringLiteral("p"), ApertureShape::Polygon, 1, 1, QString(), 0, 3) << QString();
    // The minimum of three vertices applies to polygons, so a rectangle passes without a count
    // being given.
    QTest::newRow("rectangle ignores vertices")
        << aperture(QStringLiteral("r"), ApertureShape::Rectangle, 1, 2) << QString();
}

void TestGerberDocument::validateAperture() {
    QFETCH(Aperture, aperture);
    QFETCH(QString, message);
    // Starts empty because a successful call leaves the string alone, so for valid rows it must
    // still equal the empty message.
    QString error;
    // The Gerber:: qualifier is required: inside this class the plain name finds the test slot,
    // which hides the namespace function.
    QCOMPARE(Gerber::validateAperture(aperture, &error), message.isEmpty());
    QCOMPARE(error, message);
    // The error pointer is optional, and the verdict must not depend on it.
    QCOMPARE(Gerber::validateAperture(aperture), message.isEmpty());
}

// Success must not overwrite an earlier error, so a caller can pass one string through several
// aperture checks and keep the message from a failed one.
void TestGerberDocument::validateApertureKeepsErrorOnSuccess() {
    QString error = QStringLiteral("earlier");
    QVERIFY(Gerber::validateAperture(circle(QStringLiteral("c"), 1), &error));
    QCOMPARE(error, QStringLiteral("earlier"));
}

void TestGerberDocument::validateDocument_data() {
    QTest::addColumn<Document>("document");
    QTest::addColumn<QString>("message");

    QTest::newRow("no layers") << Document() << QString();
    {
        Document d;
        // A layer without apertures or primitives is valid, just as a document without layers is.
        d.layers.append(layer(QStringLiteral("empty"), QStringLiteral("Legend,Top"), QStringLiteral("TOP")));
        QTest::newRow("empty layer") << d << QString();
    }
    {
        Document d;
        d.layers.append(layer(QStringLiteral("\t"), QStringLiteral("Legend,Top"), QStringLiteral("TOP")));
        QTest::newRow("blank layer id") << d << QStringLiteral("A Gerber layer has an empty ID.");
    }
    {
        Document d;
        d.layers.append(layer(QStringLiteral("top"), QStringLiteral("Legend,Top"), QStringLiteral("TOP")));
        // Layer IDs are compared after trimming, so " top " clashes with "top", and the message
        // shows the trimmed form.
        d.layers.append(layer(QStringLiteral(" top "), QStringLiteral("Legend,Bot"), QStringLiteral("BOTTOM")));
        QTest::newRow("duplicate trimmed layer id") << d << QStringLiteral("Duplicate Gerber layer ID: top");
    }
    {
        Document d;
        // A file function of blanks counts as missing, and the layer ID " l " is quoted as 'l'.
        d.layers.append(layer(QStringLiteral(" l "), QStringLiteral("  "), QStringLiteral("TOP")));
        QTest::newRow("no file function") << d << QStringLiteral("Gerber layer 'l' has no file function.");
    }
    {
        Document d;
        Layer l = layer(QStringLiteral("l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        l.apertures.append(circle(QStringLiteral("a"), 1));
        // The zero size is found by the aperture check, whose message must arrive unchanged,
        // without the layer being added.
        l.apertures.append(aperture(QStringLiteral("bad"), ApertureShape::Circle, 0, 0));
        d.layers.append(l);
        QTest::newRow("aperture message passed on")
            << d << QStringLiteral("Gerber aperture 'bad' has an invalid size.");
    }
    {
        Document d;
        Layer l = layer(QStringLiteral(" l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        // Aperture IDs are not trimmed: "a " differs from "a", and the third entry repeats the
        // first. Its different size does not matter, as the ID alone decides. The layer ID " l" is
        // still trimmed in the message.
        l.apertures.append(circle(QStringLiteral("a"), 1));
        l.apertures.append(circle(QStringLiteral("a "), 1));
        l.apertures.append(circle(QStringLiteral("a"), 2));
        d.layers.append(l);
        QTest::newRow("duplicate aperture, untrimmed")
            << d << QStringLiteral("Duplicate aperture ID 'a' in Gerber layer 'l'.");
    }
    {
        Document d;
        Layer l = layer(QStringLiteral("l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        l.primitives.append(region(QStringLiteral(" "), {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}));
        d.layers.append(l);
        QTest::newRow("blank primitive id") << d << QStringLiteral("A Gerber primitive has an empty ID.");
    }
    {
        Document d;
        Layer l = layer(QStringLiteral("l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        l.primitives.append(region(QStringLiteral("r"), {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}));
        // Primitive IDs follow the layer rule and not the aperture rule: "r " and "r" are
        // duplicates.
        l.primitives.append(region(QStringLiteral("r "), {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}));
        d.layers.append(l);
        QTest::newRow("duplicate trimmed primitive id") << d << QStringLiteral("Duplicate Gerber primitive ID: r");
    }
    {
        // Primitive IDs are unique only within their layer.
        Document d;
        Layer a = layer(QStringLiteral("a"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        a.primitives.append(region(QStringLiteral("r"), {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}));
        Layer b = a;
        b.id = QStringLiteral("b");
        d.layers << a << b;
        QTest::newRow("same primitive id on two layers") << d << QString();
    }
    {
        Document d;
        Layer a = layer(QStringLiteral("a"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        a.apertures.append(circle(QStringLiteral("c"), 1));
        Layer b = layer(QStringLiteral("b"), QStringLiteral("Legend,Bot"), QStringLiteral("BOTTOM"));
        // The aperture "c" exists, but on layer a. References are resolved within the primitive's
        // own layer, so this flash on layer b has none.
        b.primitives.append(flash(QStringLiteral("f"), QStringLiteral("c"), QPointF(1, 1)));
        d.layers << a << b;
        QTest::newRow("aperture of another layer")
            << d << QStringLiteral("Gerber primitive 'f' references an unknown aperture.");
    }
    {
        Document d;
        Layer l = layer(QStringLiteral("l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        l.apertures.append(circle(QStringLiteral("c"), 1));
        // The reference "c " must not find the aperture "c". Trimming here would contradict the
        // untrimmed aperture IDs.
        l.primitives.append(flash(QStringLiteral("f"), QStringLiteral("c "), QPointF(1, 1)));
        d.layers << l;
        QTest::newRow("aperture reference is exact")
            << d << QStringLiteral("Gerber primitive 'f' references an unknown aperture.");
    }
    {
        Document d;
        Layer l = layer(QStringLiteral("l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        // The layer has no apertures at all, which shows that a region needs none. Three points
        // are enough, without repeating the first to close the outline.
        l.primitives.append(region(QStringLiteral("r"), {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}));
        d.layers << l;
        QTest::newRow("region of three points") << d << QString();
    }
    const QList<QPointF> two{QPointF(0, 0), QPointF(1, 0)};
    // Point counts around the limits of each kind: a flash fails with none or two, a draw fails
    // with one and passes with two, a region fails with two. The value 7 matches no enumerator and
    // has no geometry rule, so it passes even without points.
    const struct {
        const char *name;
        PrimitiveKind kind;
        QList<QPointF> points;
        bool valid;
    } counts[] = {
        {"flash two points", PrimitiveKind::Flash, two, false},
        {"flash no points", PrimitiveKind::Flash, {}, false},
        {"draw one point", PrimitiveKind::Draw, {QPointF(0, 0)}, false},
        {"draw two points", PrimitiveKind::Draw, two, true},
        {"region two points", PrimitiveKind::Region, two, false},
        {"unknown kind no points", PrimitiveKind(7), {}, true},
    };
    for (const auto &c : counts) {
        Document d;
        Layer l = layer(QStringLiteral("l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        l.apertures.append(circle(QStringLiteral("c"), 1));
        // Draws, flashes and the unknown kind refer to the existing aperture "c", so a failing row
        // fails on its points and not on its reference. The ID " p " also shows that the message
        // trims it.
        l.primitives.append(primitive(QStringLiteral(" p "), c.kind,
                                      c.kind == PrimitiveKind::Region ? QString() : QStringLiteral("c"), c.points));
        d.layers << l;
        QTest::newRow(c.name) << d
                              << (c.valid ? QString()
                                          : QStringLiteral("Gerber primitive 'p' has invalid geometry for its type."));
    }
    {
        Document d;
        Layer l = layer(QStringLiteral("l"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
        // Three points satisfy the count for a region, which leaves the NaN coordinate as the only
        // fault. One bad coordinate in one point is enough.
        l.primitives.append(region(QStringLiteral("r"), {QPointF(0, 0), QPointF(1, qQNaN()), QPointF(0, 1)}));
        d.layers << l;
        QTest::newRow("non-finite point") << d << QStringLiteral("Gerber primitive 'r' contains a non-finite point.");
    }
}

void TestGerberDocument::validateDocument() {
    QFETCH(Document, document);
    QFETCH(QString, message);
    // Seeded with text so that valid rows prove the string is cleared on success: their expected
    // message is empty, and "stale" would not match it.
    QString error = QStringLiteral("stale");
    QCOMPARE(validateGerberDocument(document, &error), message.isEmpty());
    QCOMPARE(error, message);
}

// These tests need no event loop or application object, so the variant without one is used. The
// moc file is included because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_APPLESS_MAIN(TestGerberDocument)
#include "tst_gerberdocument.moc"
