// The real board (KiCad's "video" demo as a project) through the drill document, its checks and the derived layers:
// one hole per physical VIA where KiCad drills it, PTH.drl read by gerbv with every hole at its place and size, the
// through-VIA stacks and manufacturer rules passing, and the derived mask and paste layers written and read by gerbv.

#include "builderfixtures.h"
#include "derivedlayers.h"
#include "drilldocument.h"
#include "excellonwriter.h"
#include "gerberbuilder.h"
#include "gerberidentity.h"
#include "gerberwriter.h"
#include "gerbvharness.h"
#include "manufacturerrulechecks.h"
#include "npthcopper.h"
#include "projectfile.h"
#include "realboard.h"
#include "throughviastacks.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Gerber;
using namespace GerbvHarness;

// The project, its context and both documents are built once and shared. Only the two gerbv tests
// depend on the program; the hole comparison, the checks and the count of mask openings run
// without it.
class TestDrillRealBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void holesWhereKiCadDrillsThem();
    void drillFileReadsInGerbv();
    void checksPass();
    void derivedLayersReadInGerbv();

private:
    // Turns a KiCad place in nanometres into the millimetres of the drill document.
    QPointF gerberPoint(double xNm, double yNm) const;

    CADProject m_project;
    // The map ties each link id to the KiCad item it came from, under "objects", and holds the
    // outline's bounding box, under "frame".
    QJsonObject m_map;
    // Kept after the build because the checks need the coordinate system of each layer again.
    std::optional<CoordinateContext> m_context;
    std::optional<MappedDocument> m_mapped;
    std::optional<DrillBuildResult> m_drills;
    QString m_gerbv;
    QTemporaryDir m_dir;
};

// A missing board skips the whole class, while a missing gerbv leaves m_gerbv empty for the tests
// to look at themselves.
void TestDrillRealBoard::initTestCase() {
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(m_dir, &m_project, &error), qPrintable(error));
    m_map = realBoardNetMap();
    QVERIFY(!m_map.isEmpty());
    m_context = BuilderFixtures::mappingContext(m_project, 1767346200000);
    QVERIFY(m_context);
    m_drills = buildDrillDocument(m_project, *m_context, &error);
    QVERIFY2(m_drills, qPrintable(error));
    m_mapped = buildGerberDocument(m_project, *m_context, &error);
    QVERIFY2(m_mapped, qPrintable(error));
    m_gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
}

// KiCad's y axis points down and Gerber's up, so x is measured from the box's left edge and y from
// its lower edge. With a left edge at 10000000 and a lower edge at 50000000, the point (12500000,
// 49000000) becomes (2.5, 1.0) mm.
QPointF TestDrillRealBoard::gerberPoint(double xNm, double yNm) const {
    const QJsonArray bbox = m_map.value("frame").toObject().value("outline_bbox_nm").toArray();
    return QPointF((xNm - bbox.at(0).toDouble()) / 1e6, (bbox.at(3).toDouble() - yNm) / 1e6);
}

// Looks up the hole of each VIA link by its id and compares its centre and diameter with the KiCad
// item recorded for that link.
void TestDrillRealBoard::holesWhereKiCadDrillsThem() {
    const DrillDocument &document = m_drills->document;
    QCOMPARE(document.copperLayerCount, 4);
    QCOMPARE(document.holes.size(), 1720);
    QCOMPARE(m_drills->viaHoleCount, 1720);
    // A VIA has a member on each of the four copper layers, 4 x 1720 = 6880. One of each four
    // stands for the hole and the other 5160 are merged into it.
    QCOMPARE(m_drills->mergedViaMemberCount, 6880 - 1720);
    // The pointers lead into the document's own list, which must not change while the hash is in
    // use.
    QHash<QString, const DrillHole *> holes;
    for (const DrillHole &hole : document.holes)
        holes.insert(hole.id, &hole);
    const QJsonObject objects = m_map.value("objects").toObject();
    int vias = 0;
    for (const ViaLinking::Link &link : m_project.viaLinks()) {
        // The id is formed here again from the link, so it must follow the drill builder's scheme;
        // an unknown id yields a null pointer, which the next check reports.
        const DrillHole *hole = holes.value(stablePrimitiveId("via_drill", "LINK:" + link.id));
        QVERIFY2(hole, qPrintable(link.id));
        const QJsonArray kicad = objects.value(link.id).toObject().value("kicad").toArray();
        const bool via = kicad.at(0).toString() == QLatin1String("via");
        // The place sits at different positions in the array: 1 and 2 for a KiCad via, 3 and 4 for
        // the other items.
        const QPointF at = via ? gerberPoint(kicad.at(1).toDouble(), kicad.at(2).toDouble())
                               : gerberPoint(kicad.at(3).toDouble(), kicad.at(4).toDouble());
        QVERIFY2(QLineF(hole->center, at).length() < 1e-5, qPrintable(link.id));
        // QCOMPARE compares doubles with a small relative tolerance, so a diameter divided down
        // from nanometres, such as 400000 / 1e6, still equals 0.4.
        QCOMPARE(hole->diameter, link.finished_drill_diameter_mm);
        if (via) {
            QCOMPARE(hole->diameter, kicad.at(3).toDouble() / 1e6);
            ++vias;
        }
    }
    // Proves that the comparison with KiCad's own drill size really ran, and for how many links.
    QCOMPARE(vias, 808);
}

// Every hole and every flash is paired by sorting both lists by place, which suits 1720 holes
// better than a search for each.
void TestDrillRealBoard::drillFileReadsInGerbv() {
    if (m_gerbv.isEmpty())
        QSKIP("gerbv is not on PATH (install the Debian package gerbv)");
    PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    QString error;
    const std::optional<ExcellonFile> pth =
        encodeExcellonDrill(m_drills->document, DrillPlating::Plated, options, &error);
    QVERIFY2(pth, qPrintable(error));
    QCOMPARE(pth->toolCount, 11);
    // All holes of this board are VIA holes, so there is nothing non-plated to write, and the
    // encoder returns no file instead of an empty one.
    QVERIFY(!encodeExcellonDrill(m_drills->document, DrillPlating::NonPlated, options, &error));
    const QString path = m_dir.filePath(pth->fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pth->data);
    file.close();

    const GerbvRun run = runGerbv(m_gerbv, path, windowAround(QRectF(0, 0, 313, 107), 5.0), path + ".png");
    QVERIFY(run.started);
    QVERIFY2(run.unexpectedLines.isEmpty(), qPrintable(run.unexpectedLines.join('\n')));
    QString messages;
    QList<Flash> flashes = exportedFlashes(m_gerbv, path, &messages);
    QVERIFY2(messages.isEmpty(), qPrintable(messages));
    // Equal sizes are needed before the loop below, which uses one index for both lists.
    QCOMPARE(flashes.size(), m_drills->document.holes.size());
    // Both lists sorted by place: gerbv's coordinates are within a micrometre of the holes'.
    QList<DrillHole> holes = m_drills->document.holes;
    // x is compared in whole micrometres and y decides within a column. 12.00004 and 11.99996 both
    // round to 12000, so a tiny reading difference does not reorder holes that stand above each
    // other.
    const auto byPlace = [](const QPointF &a, const QPointF &b) {
        return std::round(a.x() * 1000) != std::round(b.x() * 1000) ? a.x() < b.x() : a.y() < b.y();
    };
    std::sort(holes.begin(), holes.end(),
              [&](const DrillHole &a, const DrillHole &b) { return byPlace(a.center, b.center); });
    std::sort(flashes.begin(), flashes.end(),
              [&](const Flash &a, const Flash &b) { return byPlace(a.center, b.center); });
    for (qsizetype i = 0; i < holes.size(); ++i) {
        QVERIFY2(QLineF(flashes.at(i).center, holes.at(i).center).length() < 1e-4, qPrintable(holes.at(i).id));
        // gerbv writes sizes in inches with 4 decimals, so a diameter can be off by half a step,
        // 0.00127 mm.
        QVERIFY2(std::abs(flashes.at(i).diameter - holes.at(i).diameter) < 0.0013, qPrintable(holes.at(i).id));
    }
}

// The contours come first because the stack check and the manufacturer rules both measure against
// them. The rules are then run twice, with limits the board meets and with one it breaks.
void TestDrillRealBoard::checksPass() {
    const ProjectImage *outline = m_project.findLayer("cad_board_outline_1");
    QVERIFY(outline);
    QString error;
    const BoardOutlineContours contours =
        buildBoardOutlineContours(*outline, m_context->coordinateSystems.value(outline->id()), &error);
    QVERIFY2(contours, qPrintable(error));
    QVERIFY2(validateThroughViaStacks(m_project, *m_context, contours, &error), qPrintable(error));
    QVERIFY2(checkNpthAgainstCopper(m_mapped->document, m_drills->document, outline->id(), &error), qPrintable(error));
    // The limits are set on a copy, so the shared project keeps its own rules for the other tests.
    CADProject ruled = m_project;
    ruled.setManufacturerRules(ManufacturerRules{QStringLiteral("Maker"), 0.2, 0.1, 0.2, 3.5, 0.2});
    QList<ManufacturingRules::Issue> issues;
    QVERIFY2(ManufacturingRules::checkVias(ruled, &m_context->coordinateSystems, contours, &error, &issues),
             qPrintable(error));
    QVERIFY2(ManufacturingRules::checkTraces(ruled, &m_context->coordinateSystems, contours, &error, &issues),
             qPrintable(error));
    // A 0.3 mm ring limit refuses the board's VIAs (0.4 mm holes in 0.889 mm copper).
    ruled.setManufacturerRules(ManufacturerRules{QStringLiteral("Maker"), 0, 0.3, 0, 0, 0});
    // The ring is (0.889 - 0.4) / 2 = 0.2445 mm, which met the 0.1 mm limit above and falls short
    // of 0.3 mm.
    QVERIFY(!ManufacturingRules::checkVias(ruled, &m_context->coordinateSystems, contours, &error, &issues));
    QVERIFY(error.startsWith("Manufacturer profile 'Maker': VIA '"));
    // The check does not stop at the first VIA that fails: the error text opens with one, while
    // the list gathers the rest.
    QVERIFY(issues.size() > 100);
}

// The mask openings are counted before the skip, so that part is tested without gerbv as well. The
// pictures are only required to exist here, not compared.
void TestDrillRealBoard::derivedLayersReadInGerbv() {
    Document document = m_mapped->document;
    QStringList notes;
    QString error;
    QVERIFY2(buildDerivedLayers(document, m_project.solderMaskSettings(), &notes, &error), qPrintable(error));
    QCOMPARE(notes.size(), 2); // both legends empty: the board's silkscreen was not converted
    // Top openings: one for every footprint pad of the top copper and every VIA whose link the settings open, where
    // two of them of one shape at one place (a round through-hole pad and its VIA) share one.
    const Layer &topCopper = *findGerberLayerById(document, "gerber_layer_cad_layer_3");
    // Each entry is a text of place, shape, size and rotation. Six fixed decimals make equal
    // values equal text: a round pad and a VIA, both 1.5 mm wide at (10, 20), give the same entry,
    // so flashes grows by two and the set by one.
    QSet<QString> places;
    int flashes = 0;
    for (const Primitive &primitive : topCopper.primitives) {
        const QString type = primitive.attributes.value("ObjectType");
        // Footprint pads always count and VIAs only if their link is opened; other copper, such as
        // traces, gets no opening.
        if (type != QLatin1String("FOOTPRINT_PAD") &&
            !(type == QLatin1String("VIA") && isViaOpened(primitive, m_project.solderMaskSettings())))
            continue;
        const Aperture &aperture = *std::find_if(topCopper.apertures.cbegin(), topCopper.apertures.cend(),
                                                 [&](const Aperture &a) { return a.id == primitive.apertureId; });
        places.insert(QStringLiteral("%1 %2 %3 %4 %5 %6")
                          .arg(primitive.points.first().x(), 0, 'f', 6)
                          .arg(primitive.points.first().y(), 0, 'f', 6)
                          .arg(int(aperture.shape))
                          .arg(aperture.size.width(), 0, 'f', 6)
                          .arg(aperture.size.height(), 0, 'f', 6)
                          .arg(aperture.rotationDegrees, 0, 'f', 6));
        ++flashes;
    }
    // At least one pair must really share an opening, or the comparison of sizes below would not
    // test the sharing.
    QVERIFY(flashes > places.size());
    const Layer &topMask = *findLayerByFileFunction(std::as_const(document), "Soldermask,Top");
    QCOMPARE(topMask.primitives.size(), places.size());
    if (m_gerbv.isEmpty())
        QSKIP("gerbv is not on PATH (install the Debian package gerbv)");
    PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    for (const QString &function : {QStringLiteral("Soldermask,Top"), QStringLiteral("Soldermask,Bot"),
                                    QStringLiteral("Paste,Top"), QStringLiteral("Paste,Bot")}) {
        const Layer &layer = *findLayerByFileFunction(std::as_const(document), function);
        const EncodedGerberFile encoded = writeGerberX2(document, layer, options, &error);
        QVERIFY2(encoded.ok, qPrintable(error));
        const QString path = m_dir.filePath(encoded.fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encoded.content);
        file.close();
        const GerbvRun run = runGerbv(m_gerbv, path, windowAround(QRectF(0, 0, 313, 107), 5.0), path + ".png");
        QVERIFY(run.started);
        QVERIFY2(run.unexpectedLines.isEmpty(), qPrintable(run.unexpectedLines.join('\n')));
        QVERIFY(!run.image.isNull());
    }
}

// The class is declared in a .cpp file, so the moc output that Q_OBJECT needs is included at the
// end.
QTEST_MAIN(TestDrillRealBoard)
#include "tst_drillrealboard.moc"
