// The real board (KiCad's "video" demo as a project) through the CAD-to-Gerber builder: every object mapped where
// KiCad has it, net names that never join two of the board's nets, and every layer written and read by gerbv.

#include "builderfixtures.h"
#include "gerberbuilder.h"
#include "gerberwriter.h"
#include "gerbvharness.h"
#include "projectfile.h"
#include "realboard.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Gerber;
using namespace GerbvHarness;

namespace {

// Straight-line distance in the unit of its arguments. The callers pass millimetres and accept
// less than 1e-5, which is 10 nm on the board.
double distance(const QPointF &a, const QPointF &b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// Qt Test runs initTestCase() first and then the other slots in the order they are declared. That
// slot fills the members and the tests only read them, so no test depends on another. When it
// skips or fails, Qt Test runs none of the tests, which is why they dereference m_mapped without
// checking it.
class TestGerberBuilderRealBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyObjectIsMapped();
    void objectsLieWhereKiCadHasThem();
    void netNamesNeverJoinTwoNets();
    void everyLayerReadsInGerbv();

private:
    // Board millimetres (Y up) of a KiCad position in nanometres, as the board's map gives the frame.
    QPointF gerberPoint(double xNm, double yNm) const;

    CADProject m_project;
    QJsonObject m_map;
    // The map's "objects" table, keyed by the ID that each mapped primitive carries as
    // sourceObjectId. This link lets a Gerber primitive be compared with its KiCad row.
    QJsonObject m_objects;
    // Optional because the builder reports failure by returning no value; it holds one once
    // initTestCase() has passed.
    std::optional<MappedDocument> m_mapped;
};

void TestGerberBuilderRealBoard::initTestCase() {
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    // The directory is removed when this slot returns, so only what was read into m_project
    // remains for the tests.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(dir, &m_project, &error), qPrintable(error));
    m_map = realBoardNetMap();
    m_objects = m_map.value("objects").toObject();
    // An empty table would make the per-primitive loops skip everything, so it is rejected here.
    QVERIFY(!m_objects.isEmpty());

    const std::optional<CoordinateContext> context = BuilderFixtures::mappingContext(m_project, 1767346200000);
    QVERIFY(context);
    m_mapped = buildGerberDocument(m_project, *context, &error);
    QVERIFY2(m_mapped, qPrintable(error));
}

// Moves the origin to the outline box's left edge and flips Y by subtracting from the box's entry
// 3, because KiCad's Y grows downwards. With entry 0 at 100000000 and entry 3 at 150000000, the
// position (110000000, 120000000) becomes (10, 30) mm.
QPointF TestGerberBuilderRealBoard::gerberPoint(double xNm, double yNm) const {
    const QJsonArray bbox = m_map.value("frame").toObject().value("outline_bbox_nm").toArray();
    return QPointF((xNm - bbox.at(0).toDouble()) / 1e6, (bbox.at(3).toDouble() - yNm) / 1e6);
}

void TestGerberBuilderRealBoard::everyObjectIsMapped() {
    // A key missing from the report reads as 0 through toInt(), so a renamed count shows up as a
    // mismatch against the builder's statistics.
    const QJsonObject counts = m_map.value("report").toObject().value("counts").toObject().value("vlm").toObject();
    const MappingStatistics &s = m_mapped->statistics;
    QCOMPARE(s.mappedLayerCount, 5);
    // The builder also draws the traces of the BOARD_OUTLINE layer, which the map's "traces" count
    // leaves out. They are counted from the project and added to the expected number.
    int outlineTraces = 0;
    for (const ProjectImage &layer : m_project.layers()) {
        if (layer.gerberLayerType() == QLatin1String("BOARD_OUTLINE"))
            outlineTraces += int(layer.traces().size());
    }
    QCOMPARE(s.traceDrawCount, counts.value("traces").toInt() + outlineTraces);
    QCOMPARE(s.viaFlashCount, counts.value("via_records").toInt());
    QCOMPARE(s.footprintPadFlashCount, counts.value("footprint_pads").toInt());
    QCOMPARE(s.copperAreaCount, counts.value("copper_areas").toInt());
    QCOMPARE(s.padFlashCount, 0);
    QCOMPARE(s.skippedUnfinishedTraceCount, 0);
    QStringList functions;
    for (const Layer &layer : m_mapped->document.layers)
        functions.append(layer.fileFunction);
    // Comparing the whole list fixes the order too: copper from top to bottom, then the board
    // profile.
    QCOMPARE(functions,
             QStringList({"Copper,L1,Top", "Copper,L2,Inr", "Copper,L3,Inr", "Copper,L4,Bot", "Profile,NP"}));
}

// Walks from each mapped primitive back to its KiCad row and compares position, and for traces and
// vias the aperture width as well. The columns of a row depend on its kind, which is named in
// entry 0.
void TestGerberBuilderRealBoard::objectsLieWhereKiCadHasThem() {
    const QJsonObject instances = m_map.value("component_instances").toObject();
    int checked = 0;
    for (const Layer &layer : m_mapped->document.layers) {
        for (const Primitive &primitive : layer.primitives) {
            const QJsonObject object = m_objects.value(primitive.sourceObjectId).toObject();
            const QJsonArray kicad = object.value("kicad").toArray();
            // Primitives without a KiCad row have nothing to be compared with; the total at the
            // end catches rows that go missing.
            if (kicad.isEmpty())
                continue;
            const QString row = kicad.at(0).toString();
            const QString type = primitive.attributes.value(QStringLiteral("ObjectType"));
            // Aperture IDs belong to a layer, so the search stays within the primitive's own
            // layer.
            const Aperture *aperture = nullptr;
            for (const Aperture &a : layer.apertures) {
                if (a.id == primitive.apertureId)
                    aperture = &a;
            }
            if (type == QLatin1String("TRACE")) {
                QCOMPARE(primitive.points.size(), 2);
                // The ends are compared in order, so a trace drawn from its end to its start would
                // fail even though it covers the same copper.
                QVERIFY(distance(primitive.points.at(0), gerberPoint(kicad.at(1).toDouble(), kicad.at(2).toDouble())) <
                        1e-5);
                QVERIFY(distance(primitive.points.at(1), gerberPoint(kicad.at(3).toDouble(), kicad.at(4).toDouble())) <
                        1e-5);
                // Entry 6 is the width in nanometres: 250000 must give an aperture of 0.25 mm. The
                // 1e-9 tolerance leaves room for floating-point rounding only.
                QVERIFY(std::abs(aperture->size.width() - kicad.at(6).toDouble() / 1e6) < 1e-9);
            } else if (type == QLatin1String("VIA")) {
                // A VIA object can stem from a row that is not a "via" row. Such a row has its
                // position in entries 3 and 4, as the pad rows below do, while a "via" row has it
                // in 1 and 2 and its diameter in 4. The diameter is therefore compared for "via"
                // rows only.
                const QPointF at = row == QLatin1String("via")
                                       ? gerberPoint(kicad.at(1).toDouble(), kicad.at(2).toDouble())
                                       : gerberPoint(kicad.at(3).toDouble(), kicad.at(4).toDouble());
                QVERIFY2(distance(primitive.points.first(), at) < 1e-5, qPrintable(primitive.sourceObjectId));
                if (row == QLatin1String("via"))
                    QVERIFY(std::abs(aperture->size.width() - kicad.at(4).toDouble() / 1e6) < 1e-9);
            } else if (type == QLatin1String("FOOTPRINT_PAD")) {
                QVERIFY2(distance(primitive.points.first(),
                                  gerberPoint(kicad.at(3).toDouble(), kicad.at(4).toDouble())) < 1e-5,
                         qPrintable(primitive.sourceObjectId));
                QCOMPARE(primitive.attributes.value(QStringLiteral("PinNumber")), object.value("pin").toString());
                // The pad's object names a component instance, and the reference designator is
                // taken from that instance's own record.
                const QJsonObject instance = instances.value(object.value("instance").toString()).toObject();
                QCOMPARE(primitive.attributes.value(QStringLiteral("ReferenceDesignator")),
                         instance.value("reference_designator").toString());
            } else {
                continue;
            }
            ++checked;
        }
    }
    // The exact total, 17090, keeps the two continue statements from hiding lost objects: a
    // primitive whose row or type is not recognised lowers the count.
    QCOMPARE(checked, 7972 + 6880 + 2238);
}

void TestGerberBuilderRealBoard::netNamesNeverJoinTwoNets() {
    // A name given to copper of one KiCad net is never given to copper of another; named nets carry their own name.
    QHash<QString, QString> netOfName;
    int named = 0;
    for (const Layer &layer : m_mapped->document.layers) {
        for (const Primitive &primitive : layer.primitives) {
            const auto name = primitive.attributes.constFind(QStringLiteral("NetName"));
            const QString kicadNet = m_objects.value(primitive.sourceObjectId).toObject().value("net").toString();
            if (name == primitive.attributes.cend() || kicadNet.isEmpty())
                continue;
            ++named;
            // Names starting with "net_" are exempt from matching KiCad's name, but they still go
            // through the uniqueness check below.
            if (!name->startsWith(QLatin1String("net_")))
                QCOMPARE(*name, kicadNet);
            // The fallback makes the first sight of a name agree with itself. If "net_7" is first
            // met on net A, A is stored; meeting "net_7" on net B later yields A here and fails.
            // Several names for one net are allowed.
            const QString seen = netOfName.value(*name, kicadNet);
            QVERIFY2(seen == kicadNet,
                     qPrintable(*name + QStringLiteral(": ") + seen + QStringLiteral(" and ") + kicadNet));
            netOfName.insert(*name, kicadNet);
        }
    }
    // These last checks keep the test from passing on a board where few or no primitives carry a
    // net name.
    QVERIFY(netOfName.contains(QStringLiteral("GND")));
    QVERIFY(netOfName.contains(QStringLiteral("+5V")));
    QVERIFY(named > 10000);
}

void TestGerberBuilderRealBoard::everyLayerReadsInGerbv() {
    const QString gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
    if (gerbv.isEmpty())
        QSKIP("gerbv is not on PATH (install the Debian package gerbv)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PackageOptions options;
    // A fixed time keeps the written files from depending on when the test runs.
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    const Window window = windowAround(QRectF(0, 0, 313, 107), 5.0);
    for (const Layer &layer : m_mapped->document.layers) {
        QString error;
        const EncodedGerberFile encoded = writeGerberX2(m_mapped->document, layer, options, &error);
        QVERIFY2(encoded.ok, qPrintable(error));
        const QString path = dir.filePath(encoded.fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encoded.content);
        // Closing flushes the buffered content, so gerbv, a separate process, reads the complete
        // file.
        file.close();
        const GerbvRun run = runGerbv(gerbv, path, window, path + QStringLiteral(".png"));
        QVERIFY2(run.started, "gerbv did not run");
        // Any line the harness did not expect from gerbv fails the layer, and the lines themselves
        // become the failure message.
        QVERIFY2(run.unexpectedLines.isEmpty(), qPrintable(run.unexpectedLines.join(QLatin1Char('\n'))));
        QVERIFY(!run.image.isNull());
        // The inner planes use no aperture macros, which gerbv misdraws: there its picture must be the layer's.
        if (layer.side != QLatin1String("INNER"))
            continue;
        // Filled with a differing pixel's position, which is used only in the failure message.
        QPoint first;
        const int differences = interiorDifferences(run.image, expectedImage(layer, window), &first);
        QVERIFY2(differences == 0, qPrintable(QStringLiteral("%1: %2 pixels differ, first at (%3, %4)")
                                                  .arg(encoded.fileName)
                                                  .arg(differences)
                                                  .arg(first.x())
                                                  .arg(first.y())));
    }
}

QTEST_MAIN(TestGerberBuilderRealBoard)
#include "tst_gerberbuilderrealboard.moc"
