// A generated board's drill files and derived layers read back by gerbv: the Excellon files read without a message,
// gerbv's RS-274X export of each lists every hole at its place with its diameter, and the pictures of the derived
// mask and paste layers equal their openings. (The board has no rounded or turned oval pads: gerbv misdraws those
// macros, see the builder's gerbv test.)

#include "builderfixtures.h"
#include "derivedlayers.h"
#include "drilldocument.h"
#include "excellonwriter.h"
#include "gerberbuilder.h"
#include "gerberwriter.h"
#include "gerbvharness.h"

#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace BuilderFixtures;
using namespace Gerber;
using namespace GerbvHarness;

namespace {

// gerbv writes aperture sizes in inches with 4 decimals.
constexpr double kDiameterTolerance = 0.0013;
// Both limits are in millimetres. Half of the last inch decimal, 0.00005 in, is 0.00127 mm, which
// the diameter limit just covers; the place of a hole is held to a limit 13 times tighter.
constexpr double kPositionTolerance = 1e-4;

// Outline 60 x 40 mm, copper TOP, INNER 1 and BOTTOM at 0.1 mm per pixel: VIAs of a dozen drills, linked VIAs,
// SMD pads on both sides, NPTH holes and a through-hole component with a non-plated mounting hole.
CADProject generatedBoard() {
    // The fixed seed gives the same run of drill sizes each time, so a failure can be repeated.
    QRandomGenerator random(2024);
    CADProject project;
    project.setName(QStringLiteral("Drill board"));
    ProjectImage inner = copperLayer("in1", "INNER");
    inner.setGerberLayerIndex(1);
    project.layers() = {outlineLayer(600, 400), copperLayer("top", "TOP"), inner, copperLayer("bottom", "BOTTOM")};
    const QList<double> drills{0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
    QList<CADVia> top;
    QList<CADVia> bottom;
    // The VIAs stand on a grid of 12 columns and 5 rows, in pixels: i = 59 lands at (480, 160),
    // which is 48 and 16 mm, clear of the pads that start at y = 210.
    for (int i = 0; i < 60; ++i) {
        const QPointF at(40 + (i % 12) * 40, 40 + (i / 12) * 30);
        // bounded() leaves out its upper limit, so the index runs from 0 to 11 and fits the list.
        const double drill = drills.at(random.bounded(int(drills.size())));
        // Every third VIA carries a link, 20 of the 60. Only these get a second member on BOTTOM
        // below, so the drill document has to fold 80 members into 60 holes.
        const QString link = i % 3 == 0 ? QStringLiteral("L%1").arg(i) : QString();
        CADVia via = fixtures::via(QStringLiteral("v%1").arg(i), at, 6.0, link);
        via.drill_diameter_mm = drill;
        // The copper is 0.3 mm wider than the hole, a ring of 0.15 mm: a 0.2 mm drill gets 0.5 mm
        // of copper.
        via.copper_diameter_mm = drill + 0.3;
        top.append(via);
        if (!link.isEmpty()) {
            // The bottom member is a copy with the same place, drill and link; only its id has to
            // differ.
            via.id += QStringLiteral("_b");
            bottom.append(via);
        }
    }
    QList<CADPad> topPads;
    QList<CADPad> bottomPads;
    for (int i = 0; i < 24; ++i) {
        CADPad pad = fixtures::pad(QStringLiteral("p%1").arg(i), QRect(50 + (i % 12) * 40, 210 + (i / 12) * 30, 12, 8),
                                   1.2, 0.8);
        // i % 4 == 0 picks even numbers only, so the six round pads all go to the top side and the
        // bottom gets twelve rectangles.
        pad.shape = i % 4 == 0 ? QStringLiteral("ROUND") : QStringLiteral("RECT");
        // A ROUND pad takes its width, 1.2 mm, for its height too, which makes it a circle instead
        // of a 1.2 by 0.8 mm oval.
        if (pad.shape == QLatin1String("ROUND"))
            pad.height_mm = pad.width_mm;
        (i % 2 ? bottomPads : topPads).append(pad);
    }
    layerOf(project, "top").setVias(top);
    layerOf(project, "bottom").setVias(bottom);
    layerOf(project, "top").setPads(topPads);
    layerOf(project, "bottom").setPads(bottomPads);
    // Hole centres are in pixels but diameters in millimetres: h1 lies 4 mm and 36 mm from the
    // image's origin and is 3.2 mm wide.
    layerOf(project, "outline")
        .setMechanicalHoles({MechanicalHole{"h1", QPointF(40, 360), 3.2}, MechanicalHole{"h2", QPointF(560, 360), 3.2},
                             MechanicalHole{"h3", QPointF(300, 370), 1.5}});
    QList<ComponentLibrary::FootprintPad> pins;
    // Eight pins at a pitch of 2.54 reach from 0 to 17.78, so the mounting hole at 24 stays clear
    // of the last one.
    for (int i = 0; i < 8; ++i) {
        ComponentLibrary::FootprintPad pin =
            footprintPad(QStringLiteral("%1").arg(i + 1), QPointF(i * 2.54, 0), QSizeF(1.7, 1.7),
                         i == 0 ? ComponentLibrary::PadShape::RECTANGLE : ComponentLibrary::PadShape::ROUND);
        pin.drill_diameter_mm = 1.0;
        pins.append(pin);
    }
    ComponentLibrary::FootprintPad mounting =
        footprintPad("M", QPointF(24, 0), QSizeF(3.5, 3.5), ComponentLibrary::PadShape::ROUND);
    mounting.drill_diameter_mm = 2.2;
    mounting.drill_plated = false;
    pins.append(mounting);
    project.componentInstances().append(component("c1", "top", QPointF(8, 30), pins, "J1"));
    return project;
}

} // namespace

// The board and its two documents are built once in initTestCase() and only read afterwards; a
// test that has to change a document works on a copy. The tests write into one temporary directory
// under the names the encoders choose.
class TestDrillGerbv : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void excellonFilesReadAsWritten();
    void derivedLayersDrawTheirOpenings();

private:
    QString m_gerbv;
    CADProject m_project;
    // The builders return nothing on failure, hence the optionals. The tests dereference them
    // unchecked, because Qt Test runs no test function after initTestCase() fails or skips.
    std::optional<MappedDocument> m_mapped;
    std::optional<DrillBuildResult> m_drills;
    QTemporaryDir m_dir;
};

// A skip here skips the whole class, since both tests need gerbv.
void TestDrillGerbv::initTestCase() {
    m_gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
    if (m_gerbv.isEmpty())
        QSKIP("gerbv is not on PATH (install the Debian package gerbv)");
    QVERIFY(m_dir.isValid());

    m_project = generatedBoard();
    // Both documents are built from this one context, so holes and copper share the same
    // coordinates.
    const std::optional<CoordinateContext> context = mappingContext(m_project, 1767346200000);
    QVERIFY(context);
    QString error;
    m_mapped = buildGerberDocument(m_project, *context, &error);
    QVERIFY2(m_mapped, qPrintable(error));
    m_drills = buildDrillDocument(m_project, *context, &error);
    QVERIFY2(m_drills, qPrintable(error));
    // The counts overlap: the component's 9 holes are 8 pins and the mounting hole, and the 4
    // non-plated ones are the three mechanical holes and that mounting hole again.
    QCOMPARE(m_drills->viaHoleCount, 60);
    QCOMPARE(m_drills->componentHoleCount, 9);
    QCOMPARE(m_drills->nonPlatedHoleCount, 4);
}

// Each plating's file goes through gerbv twice, once as a picture to catch messages and once as an
// export whose flashes are paired with the holes. A pair is struck off the list, so a missing,
// misplaced or surplus hole shows up.
void TestDrillGerbv::excellonFilesReadAsWritten() {
    PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    options.projectGuid = QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    options.revision = QStringLiteral("1767346200000");
    const Window window = windowAround(QRectF(0, 0, 60, 40));
    for (const DrillPlating plating : {DrillPlating::Plated, DrillPlating::NonPlated}) {
        QString error;
        const std::optional<ExcellonFile> file = encodeExcellonDrill(m_drills->document, plating, options, &error);
        QVERIFY2(file, qPrintable(error));
        const QString path = m_dir.filePath(file->fileName);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file->data);
        // Closing flushes the buffered bytes; gerbv is a separate process and would otherwise find
        // a short file.
        out.close();

        const GerbvRun run = runGerbv(m_gerbv, path, window, path + QStringLiteral(".png"));
        QVERIFY(run.started);
        QVERIFY2(run.unexpectedLines.isEmpty(), qPrintable(run.unexpectedLines.join('\n')));
        QVERIFY(!run.image.isNull());

        QString messages;
        QList<Flash> flashes = exportedFlashes(m_gerbv, path, &messages);
        QVERIFY2(messages.isEmpty(), qPrintable(messages));

        int expected = 0;
        for (const DrillHole &hole : m_drills->document.holes) {
            if (hole.plating != plating)
                continue;
            ++expected;
            const auto found = std::find_if(flashes.begin(), flashes.end(), [&](const Flash &flash) {
                return QLineF(flash.center, hole.center).length() < kPositionTolerance;
            });
            // This has to come before the next check: QVERIFY2 returns from the test on failure,
            // so found is not dereferenced at the end of the list.
            QVERIFY2(found != flashes.end(), qPrintable(hole.id));
            QVERIFY2(
                std::abs(found->diameter - hole.diameter) < kDiameterTolerance,
                qPrintable(
                    QStringLiteral("%1: %2 mm read as %3 mm").arg(hole.id).arg(hole.diameter).arg(found->diameter)));
            // Each flash may answer for one hole only. Without the erase, two holes at one place
            // could both match a single flash, and the check for leftovers below could not work.
            flashes.erase(found);
        }
        QCOMPARE(file->hitCount, expected);
        QVERIFY2(flashes.isEmpty(), "gerbv read more holes than were written");
    }
}

// gerbv's picture of each derived layer is compared with one drawn directly from the layer's
// primitives, so an error in writing the file shows as differing pixels.
void TestDrillGerbv::derivedLayersDrawTheirOpenings() {
    // buildDerivedLayers() adds its layers to the document it is given, so it gets a copy and
    // m_mapped stays as built.
    Document document = m_mapped->document;
    SolderMaskSettings settings;
    settings.viaOpeningMode = SolderMaskSettings::OPEN_ALL;
    settings.expansionMillimeters = 0.05;
    QString error;
    QVERIFY2(buildDerivedLayers(document, settings, nullptr, &error), qPrintable(error));
    PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    // The same window goes to gerbv and to expectedImage(), so both pictures cover the same area
    // at the same scale and can be compared pixel by pixel.
    const Window window = windowAround(QRectF(0, 0, 60, 40), 20.0);
    int drawn = 0;
    for (const QString &function : {QStringLiteral("Soldermask,Top"), QStringLiteral("Soldermask,Bot"),
                                    QStringLiteral("Paste,Top"), QStringLiteral("Paste,Bot")}) {
        const Layer &layer = *findLayerByFileFunction(std::as_const(document), function);
        // An empty layer would give two blank pictures that agree, and the comparison would prove
        // nothing.
        QVERIFY(!layer.primitives.isEmpty());
        const EncodedGerberFile encoded = writeGerberX2(document, layer, options, &error);
        QVERIFY2(encoded.ok, qPrintable(error));
        const QString path = m_dir.filePath(encoded.fileName);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(encoded.content);
        out.close();
        const GerbvRun run = runGerbv(m_gerbv, path, window, path + QStringLiteral(".png"));
        QVERIFY(run.started);
        QVERIFY2(run.unexpectedLines.isEmpty(), qPrintable(run.unexpectedLines.join('\n')));
        QPoint first;
        // Beside the count, the call fills in the pixel that the failure message names.
        const int differences = interiorDifferences(run.image, expectedImage(layer, window), &first);
        QVERIFY2(differences == 0, qPrintable(QStringLiteral("%1: %2 pixels differ, the first at %3,%4")
                                                  .arg(function)
                                                  .arg(differences)
                                                  .arg(first.x())
                                                  .arg(first.y())));
        ++drawn;
    }
    QCOMPARE(drawn, 4);
}

QTEST_MAIN(TestDrillGerbv)
#include "tst_drillgerbv.moc"
