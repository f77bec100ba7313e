// Files written by the Gerber writer are read back by an independent Gerber viewer (gerbv), rendered, and compared
// pixel by pixel with the area the layer should cover.

#include "gerberfixtures.h"
#include "gerbergeometry.h"
#include "gerberlayerchecks.h"
#include "gerberwriter.h"
#include "gerbvharness.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Gerber;
using namespace GerberFixtures;
using namespace GerbvHarness;

namespace {

// Takes its primitive by value and returns the changed copy, so calls can be nested to set several
// attributes, as for p1 below. A key that is already set gets the new value.
Primitive withAttribute(Primitive primitive, const QString &key, const QString &value) {
    primitive.attributes.insert(key, value);
    return primitive;
}

// Builds one board whose layers between them use every aperture shape of these tests, draws,
// regions, rotations and attributes. The IDs given here are the ones the tests look layers up by,
// so renaming a layer means changing the test table as well.
Document testBoard() {
    Document d;
    // Cyrillic letters and a comma, which separates fields in a Gerber attribute, make the writer
    // encode the text rather than copy it.
    d.projectName = QStringLiteral("Reader check, Плата");

    Layer outline = boardOutline(40, 25);
    // The first point is repeated at the end, since a draw is an open line and would otherwise
    // lack its last side. The edge aperture is expected to come with the outline fixture.
    outline.primitives.append(draw(QStringLiteral("cutout"), QStringLiteral("edge"),
                                   {QPointF(30, 5), QPointF(35, 5), QPointF(35, 10), QPointF(30, 10), QPointF(30, 5)}));
    d.layers.append(outline);

    Layer top = copper(QStringLiteral("top"), 1, QStringLiteral("TOP"));
    top.attributes.insert(QStringLiteral("SourceLayerId"), QStringLiteral("cad-top"));
    // smd and smd30 have the same size and differ only in rotation, so a lost rotation shows in
    // the picture. The octagon is turned by 22.5 degrees, half of its 45-degree step, which puts
    // flat sides instead of vertices at the bottom and the top.
    top.apertures << circle(QStringLiteral("via"), 0.6, QStringLiteral("ViaPad"))
                  << aperture(QStringLiteral("smd"), ApertureShape::Rectangle, 1.5, 0.8, QStringLiteral("SMDPad,CuDef"))
                  << aperture(QStringLiteral("smd30"), ApertureShape::Rectangle, 1.5, 0.8,
                              QStringLiteral("SMDPad,CuDef"), 30)
                  << aperture(QStringLiteral("oval"), ApertureShape::Obround, 2, 1, QStringLiteral("ComponentPad"))
                  << aperture(QStringLiteral("octagon"), ApertureShape::Polygon, 1.6, 1.6,
                              QStringLiteral("ComponentPad"), 22.5, 8)
                  << circle(QStringLiteral("trace"), 0.25, QStringLiteral("Conductor"));
    // Order matters, because Gerber paints objects in sequence and a clear one erases just what
    // came before it. The antipad is a 2 x 2 square centred on (8, 6) inside the pour, and the via
    // of radius 0.3 is flashed there afterwards, leaving a ring of bare board around it. With the
    // via first, the antipad would wipe it out. The commas in R,1 and in the net name test
    // escaping again, and t1 has a NetName key with a null string, where t2 has no such key.
    top.primitives << region(QStringLiteral("pour"), {QPointF(2, 2), QPointF(14, 2), QPointF(14, 10), QPointF(2, 10)})
                   << region(QStringLiteral("antipad"), {QPointF(7, 5), QPointF(9, 5), QPointF(9, 7), QPointF(7, 7)},
                             false)
                   << withAttribute(flash(QStringLiteral("v1"), QStringLiteral("via"), QPointF(8, 6)),
                                    QStringLiteral("NetName"), QStringLiteral("GND"))
                   << withAttribute(withAttribute(flash(QStringLiteral("p1"), QStringLiteral("smd"), QPointF(20, 5)),
                                                  QStringLiteral("ReferenceDesignator"), QStringLiteral("R,1")),
                                    QStringLiteral("PinNumber"), QStringLiteral("1"))
                   << flash(QStringLiteral("p2"), QStringLiteral("smd30"), QPointF(24, 5))
                   << withAttribute(flash(QStringLiteral("p3"), QStringLiteral("oval"), QPointF(20, 15)),
                                    QStringLiteral("NetName"), QStringLiteral("Сеть,1"))
                   << flash(QStringLiteral("p4"), QStringLiteral("octagon"), QPointF(25, 15))
                   << withAttribute(draw(QStringLiteral("t1"), QStringLiteral("trace"),
                                         {QPointF(14, 6), QPointF(18, 6), QPointF(18, 5), QPointF(20, 5)}),
                                    QStringLiteral("NetName"), QString())
                   << draw(QStringLiteral("t2"), QStringLiteral("trace"),
                           {QPointF(20, 15), QPointF(22.5, 17.5), QPointF(25, 15)});
    d.layers.append(top);

    // Beyond 1000 mm the coordinate format grows to four integer digits.
    Layer inner = copper(QStringLiteral("inner"), 2, QStringLiteral("INNER"));
    // These coordinates lie far outside the 40 x 25 outline just to reach past 1000. The negative
    // y values cover the sign in the same format.
    inner.apertures << circle(QStringLiteral("trace"), 0.5, QStringLiteral("Conductor"));
    inner.primitives << draw(QStringLiteral("long"), QStringLiteral("trace"),
                             {QPointF(1195.5, -3), QPointF(1204.25, -3), QPointF(1204.25, 2.125)})
                     << region(QStringLiteral("plane"), {QPointF(1196, 0), QPointF(1200, 0), QPointF(1198, 3)});
    d.layers.append(inner);

    Layer bottom = copper(QStringLiteral("bottom"), 3, QStringLiteral("BOTTOM"));
    bottom.apertures << circle(QStringLiteral("via"), 0.6, QStringLiteral("ViaPad"));
    // Same position as the via on the top layer and the first mask opening. The opening is 0.8
    // wide against 0.6 for the pad, which leaves 0.1 all round.
    bottom.primitives << flash(QStringLiteral("v1"), QStringLiteral("via"), QPointF(8, 6));
    d.layers.append(bottom);

    Layer mask = layer(QStringLiteral("mask"), QStringLiteral("Soldermask,Bot"), QStringLiteral("BOTTOM"));
    // The slot is taller than it is wide, so its round ends must come out at the top and the
    // bottom; the oval on the top layer covers the other direction.
    mask.apertures << circle(QStringLiteral("open"), 0.8, QStringLiteral("OtherPad,MaskOpening"))
                   << aperture(QStringLiteral("slot"), ApertureShape::Obround, 1, 2.5,
                               QStringLiteral("OtherPad,MaskOpening"));
    mask.primitives << flash(QStringLiteral("o1"), QStringLiteral("open"), QPointF(8, 6))
                    << flash(QStringLiteral("o2"), QStringLiteral("slot"), QPointF(12, 6))
                    << region(QStringLiteral("window"),
                              {QPointF(15, 2), QPointF(19, 2), QPointF(19, 4), QPointF(15, 4)});
    d.layers.append(mask);

    Layer legend = layer(QStringLiteral("legend"), QStringLiteral("Legend,Top"), QStringLiteral("TOP"));
    // A thin pen of 0.15 draws one open line and one closed box, which shows both free ends and
    // joined corners.
    legend.apertures << circle(QStringLiteral("pen"), 0.15, QStringLiteral("Other,Legend"));
    legend.primitives << draw(QStringLiteral("L"), QStringLiteral("pen"),
                              {QPointF(3, 20), QPointF(3, 17), QPointF(5, 17)})
                      << draw(QStringLiteral("box"), QStringLiteral("pen"),
                              {QPointF(18, 13), QPointF(27, 13), QPointF(27, 17), QPointF(18, 17), QPointF(18, 13)});
    d.layers.append(legend);

    // Rounded and rotated pads go through aperture macros.
    Layer paste = layer(QStringLiteral("paste"), QStringLiteral("Paste,Top"), QStringLiteral("TOP"));
    // One wide and one tall obround, both rotated, bring in the horizontal and the vertical
    // obround macro; the two rounded rectangles share one macro with and without rotation.
    // readsMacroApertures() looks for all three macros, so it depends on these four apertures.
    paste.apertures << roundedRectangle(QStringLiteral("rr"), 3, 1.6, QStringLiteral("0.4"), 0,
                                        QStringLiteral("OtherPad,PasteOpening"))
                    << roundedRectangle(QStringLiteral("rr30"), 3, 1.6, QStringLiteral("0.4"), 30,
                                        QStringLiteral("OtherPad,PasteOpening"))
                    << aperture(QStringLiteral("obh"), ApertureShape::Obround, 3, 1.2,
                                QStringLiteral("OtherPad,PasteOpening"), 60)
                    << aperture(QStringLiteral("obv"), ApertureShape::Obround, 1.2, 3,
                                QStringLiteral("OtherPad,PasteOpening"), -20);
    // Centres are 6 apart while the longest pad measures 3, so no pad can cover a fault in its
    // neighbour.
    paste.primitives << flash(QStringLiteral("a"), QStringLiteral("rr"), QPointF(5, 5))
                     << flash(QStringLiteral("b"), QStringLiteral("rr30"), QPointF(11, 5))
                     << flash(QStringLiteral("c"), QStringLiteral("obh"), QPointF(17, 5))
                     << flash(QStringLiteral("d"), QStringLiteral("obv"), QPointF(23, 5));
    d.layers.append(paste);
    return d;
}

// The folder goes in last: arg() fills the lowest marker left in the string, so a path that itself
// holds a percent sign and a digit cannot take the place of a later value.
QString differencesMessage(int differences, const QPoint &first, const QString &folder) {
    return QStringLiteral("%1 pixels differ, first at (%2, %3); pictures kept in %4")
        .arg(differences)
        .arg(first.x())
        .arg(first.y())
        .arg(folder);
}

} // namespace

// Runs the writer and gerbv end to end: a layer is encoded, saved, rendered by gerbv and compared
// with a picture painted from the layer's own geometry. The members are set up once in
// initTestCase() and shared by the tests, which read the board but do not change it.
class TestGerberGerbv : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsEveryLayer_data();
    void readsEveryLayer();
    void readsMacroApertures();
    void roundedRectanglesMatchRegions();

private:
    QString m_gerbv;
    // Holds the Gerber files and pictures of all tests and is deleted at the end, unless a test
    // that found differences turned the removal off.
    QTemporaryDir m_dir;
    Document m_board;
};

// Gives the other tests their preconditions. Qt Test runs none of them if this slot skips or
// fails, so they use the program path, the folder and the board without checking again.
void TestGerberGerbv::initTestCase() {
    m_gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
    if (m_gerbv.isEmpty())
        QSKIP(
            "gerbv is not on PATH: the independent Gerber reader check cannot run (install the Debian package gerbv)");
    QVERIFY(m_dir.isValid());
    m_board = testBoard();
    QString error;
    // The whole set has to pass validation first; otherwise a mistake in the board above would
    // show up later as a writer or picture error in some layer.
    QVERIFY2(validateManufacturingSet(m_board, &error), qPrintable(error));
}

// Each row names a layer of testBoard() and the file name expected for it. The paste layer is left
// out because readsMacroApertures() handles it with checks of its own.
void TestGerberGerbv::readsEveryLayer_data() {
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("outline") << "outline"
                             << "Board_Outline.gbr";
    QTest::newRow("top copper") << "top"
                                << "Top_Copper.gbr";
    QTest::newRow("inner copper beyond 1000 mm") << "inner"
                                                 << "Inner_Copper_L2.gbr";
    QTest::newRow("bottom copper") << "bottom"
                                   << "Bottom_Copper.gbr";
    QTest::newRow("bottom mask") << "mask"
                                 << "Bottom_Solder_Mask.gbr";
    QTest::newRow("top legend") << "legend"
                                << "Top_Silkscreen.gbr";
}

void TestGerberGerbv::readsEveryLayer() {
    QFETCH(QString, layerId);
    QFETCH(QString, fileName);
    // Points into m_board, so it stays valid only while the board's layer list is left alone.
    const Layer *layer = findGerberLayerById(m_board, layerId);
    QVERIFY(layer);

    PackageOptions options;
    // A fixed time in UTC keeps the file's content independent of the clock and the time zone.
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    options.projectGuid = QStringLiteral("2c4e6a80-1b3d-4f5a-9e8d-7c6b5a493827");
    options.revision = QStringLiteral("1767346200000");
    QString error;
    const EncodedGerberFile encoded = writeGerberX2(m_board, *layer, options, &error);
    QVERIFY2(encoded.ok, qPrintable(error));
    // The name also forms the path below; as it differs from row to row, no row overwrites
    // another's files.
    QCOMPARE(encoded.fileName, fileName);

    const QString path = m_dir.filePath(encoded.fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encoded.content);
    // Closing writes out what QFile still buffers. gerbv is a separate process and could otherwise
    // read a truncated file.
    file.close();

    // gerbv and expectedImage() get the same window, so a pixel stands for the same spot on the
    // board in both pictures.
    const Window window = windowAround(layerBounds(*layer));
    const GerbvRun run = runGerbv(m_gerbv, path, window, path + QStringLiteral(".png"));
    QVERIFY2(run.started, "gerbv did not run");
    QVERIFY2(run.unexpectedLines.isEmpty(), qPrintable(run.unexpectedLines.join(QLatin1Char('\n'))));
    // One notice per attribute line proves that gerbv took each one as a whole extended command.
    const int attributeLines =
        int(QString::fromUtf8(encoded.content).count(QRegularExpression(QStringLiteral("(?m)^%T"))));
    QCOMPARE(run.attributeNotices, attributeLines);
    QVERIFY2(!run.image.isNull(), "gerbv wrote no picture");
    // Pixels can be compared one by one only if both pictures have the same size.
    QCOMPARE(run.image.size(), window.pixels);

    const QImage expected = expectedImage(*layer, window);
    QPoint first;
    const int differences = interiorDifferences(run.image, expected, &first);
    // This has to come before the check below, which leaves the function when it fails. Turning
    // off the removal keeps the whole folder, including the Gerber file and gerbv's own picture
    // next to it.
    if (differences != 0) {
        run.image.save(path + QStringLiteral(".actual.png"));
        expected.save(path + QStringLiteral(".expected.png"));
        m_dir.setAutoRemove(false);
    }
    QVERIFY2(differences == 0, qPrintable(differencesMessage(differences, first, m_dir.path())));
}

void TestGerberGerbv::readsMacroApertures() {
    // The rounded and rotated pads of the paste layer go through the aperture macros; gerbv reads the file without
    // a complaint and draws every pad whole, its rounded corners and round ends included.
    const Layer *paste = findGerberLayerById(m_board, QStringLiteral("paste"));
    QVERIFY(paste);
    QString error;
    PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    const EncodedGerberFile encoded = writeGerberX2(m_board, *paste, options, &error);
    QVERIFY2(encoded.ok, qPrintable(error));
    const QString text = QString::fromUtf8(encoded.content);
    // The picture alone cannot show how a pad was written. Each macro must be defined in the file:
    // RRECT for the rounded rectangles, OBROUND_H for the 3 x 1.2 pad and OBROUND_V for the 1.2 x
    // 3 one.
    for (const char *macro : {"%AMVLM_RRECT*", "%AMVLM_OBROUND_H*", "%AMVLM_OBROUND_V*"})
        QVERIFY(text.contains(QLatin1String(macro)));

    const QString path = m_dir.filePath(encoded.fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encoded.content);
    file.close();

    const Window window = windowAround(layerBounds(*paste));
    const GerbvRun run = runGerbv(m_gerbv, path, window, path + QStringLiteral(".png"));
    QVERIFY2(run.started, "gerbv did not run");
    QVERIFY2(run.unexpectedLines.isEmpty(), qPrintable(run.unexpectedLines.join(QLatin1Char('\n'))));
    QVERIFY(!run.image.isNull());
    QPoint first;
    const int differences = interiorDifferences(run.image, expectedImage(*paste, window), &first);
    // gerbv's picture already lies beside the Gerber file, so keeping the folder keeps it.
    if (differences != 0)
        m_dir.setAutoRemove(false);
    QVERIFY2(differences == 0, qPrintable(differencesMessage(differences, first, m_dir.path())));
}

// Rounded-rectangle pads of several sizes, radii and rotations, flashed through the macro, draw in gerbv as the same
// pads written as regions.
void TestGerberGerbv::roundedRectanglesMatchRegions() {
    struct Pad {
        double w, h;
        // Text, because the radius reaches the aperture as an attribute string and is parsed from
        // there.
        const char *radius;
        double rotation;
    };
    // The cases include wide, tall and square pads, negative angles and angles past 180 degrees.
    // The radius of 0.79 is just short of half the height of 1.6, so the short sides are almost
    // fully round, while 0.05 on a 4 x 0.5 pad is barely round at all.
    const Pad pads[] = {{1, 2, "0.3", 0},        {2, 1, "0.4", 30},         {1.5, 0.8, "0.2", 90},
                        {3, 1.2, "0.5", -45},    {1.2, 1.2, "0.25", 137.5}, {0.6, 0.4, "0.1", 200},
                        {2.4, 1.6, "0.79", 315}, {4, 0.5, "0.05", 12}};
    Document flashed;
    Layer pasteFlashed = layer(QStringLiteral("paste"), QStringLiteral("Paste,Top"), QStringLiteral("TOP"));
    int index = 0;
    for (const Pad &pad : pads) {
        // Each pad needs an ID of its own, because a lookup stops at the first aperture with a
        // given ID.
        const QString id = QStringLiteral("rr%1").arg(index);
        pasteFlashed.apertures << roundedRectangle(id, pad.w, pad.h, QLatin1String(pad.radius), pad.rotation,
                                                   QStringLiteral("OtherPad,PasteOpening"));
        // Centres run from 3 to 38 in steps of 5; even the pad of length 4 stays clear of its
        // neighbour at any angle.
        pasteFlashed.primitives << flash(QStringLiteral("p%1").arg(index), id, QPointF(3 + 5 * index, 3));
        ++index;
    }
    flashed.layers << pasteFlashed;
    Document regions;
    // A copy, so that side, file function and the rest stay equal and the two files differ only in
    // how the pads are written.
    Layer pasteRegions = pasteFlashed;
    // One aperture, unused, so that gerbv takes the file for RS-274X rather than guessing.
    pasteRegions.apertures = {circle(QStringLiteral("unused"), 0.1, QStringLiteral("OtherPad,PasteOpening"))};
    pasteRegions.primitives.clear();
    // Walks the flashed layer, since the copy's list has just been emptied. toFillPolygons() turns
    // curves into straight segments, which gives the plain points a region is made of.
    for (const Primitive &primitive : pasteFlashed.primitives)
        for (const QPolygonF &polygon : primitivePath(pasteFlashed, primitive).toFillPolygons())
            pasteRegions.primitives << region(primitive.id, QList<QPointF>(polygon.cbegin(), polygon.cend()));
    regions.layers << pasteRegions;

    PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    // One window for both files and for the expected picture, or their pixels would not line up.
    const Window window = windowAround(layerBounds(pasteFlashed), 40.0);
    QImage pictures[2];
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the flashed version, index 1 the regions; the comparisons after the loop rely
        // on this order.
        const Document &document = i == 0 ? flashed : regions;
        QString error;
        const EncodedGerberFile encoded = writeGerberX2(document, document.layers.first(), options, &error);
        QVERIFY2(encoded.ok, qPrintable(error));
        // The macro must occur in the first file and not in the second. If both were written the
        // same way, equal pictures would prove nothing.
        QCOMPARE(QString::fromUtf8(encoded.content).contains(QLatin1String("VLM_RRECT")), i == 0);
        // Both layers have the same side and file function, so the writer's own file name would be
        // the same and the second file would replace the first.
        const QString path = m_dir.filePath(QStringLiteral("rounded_%1.gbr").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encoded.content);
        file.close();
        const GerbvRun run = runGerbv(m_gerbv, path, window, path + QStringLiteral(".png"));
        QVERIFY2(run.started, "gerbv did not run");
        QVERIFY2(run.unexpectedLines.isEmpty(), qPrintable(run.unexpectedLines.join(QLatin1Char('\n'))));
        QVERIFY(!run.image.isNull());
        pictures[i] = run.image;
    }
    // Both must show the pads: an empty picture on both sides would compare equal.
    const QImage expected = expectedImage(pasteFlashed, window);
    QPoint first;
    // The regions are tied to the expected picture first, then the flashes to the regions, so a
    // difference found below lies between the two ways of writing a pad.
    QCOMPARE(interiorDifferences(pictures[1], expected, &first), 0);
    const int differences = interiorDifferences(pictures[0], pictures[1], &first);
    if (differences != 0)
        m_dir.setAutoRemove(false);
    QVERIFY2(differences == 0, qPrintable(differencesMessage(differences, first, m_dir.path())));
}

// Unlike the geometry tests, these run another program and paint images, so they get an
// application object.
QTEST_MAIN(TestGerberGerbv)
#include "tst_gerbergerbv.moc"
