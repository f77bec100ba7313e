// Times the steps around the drill document on the real board (KiCad's "video" demo as a project, ../shared/boards):
// the drill document and its overlap search, the Excellon file, the through-VIA stack check, the manufacturer rule
// checks, the NPTH-against-copper check (with four mounting holes added), and the derived mask, paste and legend
// layers with the mask-web count; then the web count of about 2,000 openings per side against the plain loop.
//
// Run by hand: bench_drill_derived [--board video.vlm.xz] [--runs N] [--out folder]
// With --out the drill file and the derived layers of the real board are written into the folder.

#include "benchsupport.h"
#include "builderfixtures.h"
#include "derivedlayers.h"
#include "drilldocument.h"
#include "drillvalidation.h"
#include "excellonwriter.h"
#include "gerberbuilder.h"
#include "gerbergeometry.h"
#include "gerberwriter.h"
#include "manufacturerrulechecks.h"
#include "maskopeninggeometry.h"
#include "npthcopper.h"
#include "projectfile.h"
#include "throughviastacks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void report(const char *what, const BenchTiming &timing) { printTiming(what, timing, 52); }

// Creates the folder when needed and replaces an existing file of the same name.
void save(const QString &folder, const QString &name, const QByteArray &bytes) {
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The plain web count: every pair, each shape grown for each pair it is looked at in.
int plainWebCount(const Gerber::Layer &layer, double web) {
    // Only dark shapes with an area count as openings; clear ones and empty paths are left out
    // before the pairs are formed.
    QList<QPainterPath> shapes;
    for (const Gerber::Primitive &primitive : layer.primitives) {
        const QPainterPath path = Gerber::primitivePath(layer, primitive);
        if (primitive.darkPolarity && !path.isEmpty())
            shapes.append(path);
    }
    // Each shape grows by half the web, so two grown shapes meet when the gap between them is
    // smaller than the web. With 0.1 each grows by 0.05: a gap of 0.08 counts, a gap of 0.12 does
    // not.
    const double h = web / 2.0;
    int count = 0;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        const QPainterPath grown = Gerber::growPath(shapes.at(i), h);
        // Starting after i looks at each pair once. For 2,000 shapes that is still 1,999,000
        // pairs.
        for (qsizetype j = i + 1; j < shapes.size(); ++j) {
            // The box test comes first because it is cheap: it widens the second box by h without
            // growing its path, and the costly path test runs only for pairs whose boxes meet.
            if (grown.boundingRect().intersects(shapes.at(j).boundingRect().adjusted(-h, -h, h, h)) &&
                grown.intersects(Gerber::growPath(shapes.at(j), h)))
                ++count;
        }
    }
    return count;
}

// About `perSide` round and rectangular pad flashes per side on a jittered 2 mm grid, some neighbours closer than
// the web allows.
Gerber::Document generatedOpenings(int perSide) {
    // One generator with a fixed seed serves both sides: the document is the same on each start,
    // while top and bottom get different offsets.
    QRandomGenerator random(7);
    Gerber::Document document;
    for (const QString &side : {QStringLiteral("TOP"), QStringLiteral("BOTTOM")}) {
        Gerber::Layer layer;
        layer.id = side.toLower();
        layer.side = side;
        // The file function and the copper layer number have to agree with the side. These are
        // copper layers; the mask that main looks up later is made from them by
        // buildDerivedLayers.
        layer.fileFunction =
            side == QLatin1String("TOP") ? QStringLiteral("Copper,L1,Top") : QStringLiteral("Copper,L2,Bot");
        layer.copperLayerNumber = side == QLatin1String("TOP") ? 1 : 2;
        Gerber::Aperture round;
        round.id = QStringLiteral("round");
        round.shape = Gerber::ApertureShape::Circle;
        round.size = QSizeF(0.8, 0.8);
        Gerber::Aperture rect;
        rect.id = QStringLiteral("rect");
        rect.shape = Gerber::ApertureShape::Rectangle;
        rect.size = QSizeF(1.0, 0.6);
        layer.apertures = {round, rect};
        // With 2,000 flashes, 45 columns give 44 full rows and a last row of 20, a field of about
        // 90 by 90 mm.
        const int columns = 45;
        for (int n = 0; n < perSide; ++n) {
            Gerber::Primitive flash;
            flash.id = QStringLiteral("%1_%2").arg(layer.id).arg(n);
            flash.kind = Gerber::PrimitiveKind::Flash;
            // The remainder is zero for n = 0, 3, 6 and so on, so one flash in three is round: 667
            // of 2,000, with 1,333 rectangles.
            flash.apertureId = n % 3 ? QStringLiteral("rect") : QStringLiteral("round");
            // About one flash in ten moves 0.9 mm to the left. Two rectangles 1.0 mm wide on the 2
            // mm grid are then 0.1 mm apart instead of 1.0 mm, and the random offsets of up to 0.2
            // mm push that gap to either side of the limit.
            const double squeeze = random.bounded(10) == 0 ? 0.9 : 0.0;
            flash.points = {QPointF(2 + (n % columns) * 2.0 - squeeze + random.bounded(0.2),
                                    2 + (n / columns) * 2.0 + random.bounded(0.2))};
            flash.attributes.insert(QStringLiteral("ObjectType"), QStringLiteral("PAD"));
            layer.primitives.append(flash);
        }
        document.layers.append(layer);
    }
    return document;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString board = QStringLiteral(VELMORA_VIDEO_BOARD);
    QString out;
    int runs = 3;
    const QStringList args = app.arguments();
    // Options are read as pairs of name and value. The loop condition guarantees that a value
    // follows, so a single word at the end is ignored, as is a pair with an unknown name.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--board"))
            board = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--out"))
            out = args.at(i + 1);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("video.vlm"));
    CADProject project;
    QString error;
    // The order matters: the folder must exist before the board is unpacked into it, and the
    // project is read from the unpacked file.
    if (!dir.isValid() || !unpackXz(board, path) || !readProjectFile(path, &project, &error)) {
        std::printf("cannot read the board %s: %s\n", qPrintable(board), qPrintable(error));
        return 1;
    }
    const std::optional<Gerber::CoordinateContext> context = BuilderFixtures::mappingContext(project, 1767346200000);
    const std::optional<Gerber::MappedDocument> mapped =
        context ? Gerber::buildGerberDocument(project, *context, &error) : std::nullopt;
    // Without a context the mapping is not tried and mapped stays empty, so passing this test
    // means that both are set. The steps below dereference both without asking again.
    if (!mapped) {
        std::printf("the board does not map: %s\n", qPrintable(error));
        return 1;
    }
    // The pointer leads into the layer list of project, so project must stay unchanged from here
    // on; the steps that need other settings or holes work on copies. If several layers have the
    // outline type, the last one is used.
    const ProjectImage *outline = nullptr;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.gerberLayerType() == QLatin1String("BOARD_OUTLINE"))
            outline = &layer;
    }
    const Gerber::BoardOutlineContours contours =
        Gerber::buildBoardOutlineContours(*outline, context->coordinateSystems.value(outline->id()), &error);
    if (!contours) {
        std::printf("no board outline contours: %s\n", qPrintable(error));
        return 1;
    }

    std::optional<Gerber::DrillBuildResult> drills;
    Gerber::DrillOverlapList overlaps;
    // The result of the last run is kept, and the Excellon, overlap and summary steps below use
    // it.
    report("drill document (with the overlap list)",
           timeRuns(runs, [&] { drills = Gerber::buildDrillDocument(project, *context, &error, &overlaps); }));
    if (!drills) {
        std::printf("the drill document failed: %s\n", qPrintable(error));
        return 1;
    }
    // This replaces the list that the build filled, so the summary at the end reports the result
    // of this search.
    report("  overlap search alone",
           timeRuns(runs, [&] { overlaps = Gerber::findOverlappingDrillHoles(drills->document, 1000); }));
    // The fixed creation time keeps files from two runs of the program from differing by the
    // clock. The same options serve the Excellon file and the Gerber layers.
    Gerber::PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    std::optional<Gerber::ExcellonFile> pth;
    report("PTH.drl", timeRuns(runs, [&] {
               pth = Gerber::encodeExcellonDrill(drills->document, Gerber::DrillPlating::Plated, options, &error);
           }));
    bool stacksValid = false;
    report("through-VIA stacks", timeRuns(runs, [&] {
               stacksValid = Gerber::validateThroughViaStacks(project, *context, contours, &error);
           }));
    // A refusal is reported and the benchmark goes on, because no later step uses the result.
    if (!stacksValid)
        std::printf("  refused: %s\n", qPrintable(error));

    // The rules go into a copy, so the other measurements keep the settings of the board itself.
    CADProject ruled = project;
    ruled.setManufacturerRules(ManufacturerRules{QStringLiteral("Bench"), 0.2, 0.1, 0.2, 3.5, 0.2});
    QList<ManufacturingRules::Issue> viaIssues;
    QList<ManufacturingRules::Issue> traceIssues;
    report("manufacturer VIA rules (every VIA, listed)", timeRuns(runs, [&] {
               ManufacturingRules::checkVias(ruled, &context->coordinateSystems, contours, &error, &viaIssues);
           }));
    report("manufacturer TRACE rules (every TRACE, listed)", timeRuns(runs, [&] {
               ManufacturingRules::checkTraces(ruled, &context->coordinateSystems, contours, &error, &traceIssues);
           }));

    // Four mounting holes near the corners of the board's outline, through the planes of the inner layers.
    CADProject holed = project;
    // The layer is matched by its id because outline points into project, while the holes must go
    // into the copy.
    for (ProjectImage &layer : holed.layers()) {
        if (layer.id() != outline->id())
            continue;
        // The first trace of the outline layer gives the box in image pixels, so that layer must
        // have a trace.
        const QRectF box = QPolygonF(tracePolygon(layer.traces().first())).boundingRect();
        // Hole centres are in image pixels, so the 4 mm inset is converted: at 0.05 mm per pixel
        // it is 80 pixels. Image y grows downwards, so the signs below move each corner inwards,
        // for example plus, plus at the top left and minus, minus at the bottom right.
        const double inset = 4.0 / layer.millimetersPerPixel();
        layer.setMechanicalHoles({MechanicalHole{"m1", box.topLeft() + QPointF(inset, inset), 3.2},
                                  MechanicalHole{"m2", box.topRight() + QPointF(-inset, inset), 3.2},
                                  MechanicalHole{"m3", box.bottomLeft() + QPointF(inset, -inset), 3.2},
                                  MechanicalHole{"m4", box.bottomRight() + QPointF(-inset, -inset), 3.2}});
    }
    // The holes were added to the copy after the first drill document was built, so the check
    // needs a drill document of its own.
    const std::optional<Gerber::DrillBuildResult> holedDrills = Gerber::buildDrillDocument(holed, *context, &error);
    bool npthClear = false;
    if (holedDrills)
        report("NPTH against copper (4 holes)", timeRuns(runs, [&] {
                   // The copper comes from the project as it was mapped, before the holes were
                   // added, and the outline layer is named by its id, which the copy shares.
                   npthClear =
                       Gerber::checkNpthAgainstCopper(mapped->document, holedDrills->document, outline->id(), &error);
               }));
    std::printf("  %s\n", npthClear ? "clear" : qPrintable(error));

    Gerber::Document derived;
    QStringList notes;
    report("derived layers, the project's settings", timeRuns(runs, [&] {
               // buildDerivedLayers changes the document it is given, so each run starts from a
               // fresh copy; otherwise a second run would find the layers of the first. Making the
               // copy is part of the measured time.
               derived = mapped->document;
               notes.clear();
               Gerber::buildDerivedLayers(derived, project.solderMaskSettings(), &notes, &error);
           }));
    // Only the minimum web differs from the project's settings. The web counts below must be given
    // the same 0.1 to measure against the same limit.
    SolderMaskSettings webbed = project.solderMaskSettings();
    webbed.minimumWebMillimeters = 0.1;
    Gerber::Document webDocument;
    report("derived layers, web 0.1 mm", timeRuns(runs, [&] {
               webDocument = mapped->document;
               Gerber::buildDerivedLayers(webDocument, webbed, nullptr, &error);
           }));
    // The reference points into webDocument, which must therefore not be rebuilt while topMask is
    // in use. The generated openings get a document of their own.
    const Gerber::Layer &topMask = *Gerber::findLayerByFileFunction(std::as_const(webDocument), "Soldermask,Top");
    int indexed = 0;
    report("  web count of the top mask",
           timeRuns(runs, [&] { indexed = Gerber::countMaskWebViolations(topMask, 0.1); }));
    int plain = 0;
    // The plain loop runs once because its work grows with the square of the openings, so its best
    // and median times are the same.
    report("  the same, plain loop", timeRuns(1, [&] { plain = plainWebCount(topMask, 0.1); }));
    std::printf("  %lld openings, %d pairs (plain loop: %d)\n", qlonglong(topMask.primitives.size()), indexed, plain);

    // The openings are generated once, outside the timing; each run below copies them and derives
    // the layers anew.
    const Gerber::Document generated = generatedOpenings(2000);
    Gerber::Document generatedDerived;
    report("generated 2,000 openings per side: derived layers", timeRuns(runs, [&] {
               generatedDerived = generated;
               Gerber::buildDerivedLayers(generatedDerived, webbed, nullptr, &error);
           }));
    const Gerber::Layer &generatedMask =
        *Gerber::findLayerByFileFunction(std::as_const(generatedDerived), "Soldermask,Top");
    report("  web count", timeRuns(runs, [&] { indexed = Gerber::countMaskWebViolations(generatedMask, 0.1); }));
    report("  the same, plain loop", timeRuns(1, [&] { plain = plainWebCount(generatedMask, 0.1); }));
    std::printf("  %lld openings, %d pairs (plain loop: %d)\n", qlonglong(generatedMask.primitives.size()), indexed,
                plain);

    // These counts belong to the project without the four added mounting holes, so the non-plated
    // number does not include them.
    std::printf("\nholes %lld: VIA %d (merged members %d), component %d, non-plated %d; overlaps %lld%s\n",
                qlonglong(drills->document.holes.size()), drills->viaHoleCount, drills->mergedViaMemberCount,
                drills->componentHoleCount, drills->nonPlatedHoleCount, qlonglong(overlaps.overlaps.size()),
                overlaps.truncated ? " (truncated)" : "");
    // The Excellon encoding may have failed without ending the program, in which case this line
    // shows zeros.
    std::printf("PTH.drl: %d tools, %d hits, %lld bytes\n", pth ? pth->toolCount : 0, pth ? pth->hitCount : 0,
                pth ? qlonglong(pth->data.size()) : 0LL);
    std::printf("manufacturer rules: %lld VIA and %lld TRACE violations\n", qlonglong(viaIssues.size()),
                qlonglong(traceIssues.size()));
    for (const QString &note : std::as_const(notes))
        std::printf("note: %s\n", qPrintable(note));
    // The list covers the layers made with the project's own settings, not those with the 0.1 mm
    // web. Layers that are neither marked as generated nor solder masks, such as copper, are
    // passed over.
    for (const Gerber::Layer &layer : derived.layers) {
        if (layer.attributes.value(QStringLiteral("GeneratedLayer")) != QLatin1String("true") &&
            !layer.fileFunction.startsWith(QLatin1String("Soldermask")))
            continue;
        std::printf("%-18s %6lld openings, %4lld apertures\n", qPrintable(layer.fileFunction),
                    qlonglong(layer.primitives.size()), qlonglong(layer.apertures.size()));
        // An empty layer is still listed with its counts, but no file is written for it.
        if (out.isEmpty() || layer.primitives.isEmpty())
            continue;
        // The writer gets the whole document along with the layer. A layer it refuses is reported,
        // and the loop goes on to the next one.
        const Gerber::EncodedGerberFile file = Gerber::writeGerberX2(derived, layer, options, &error);
        if (file.ok)
            save(out, file.fileName, file.content);
        else
            std::printf("  not written: %s\n", qPrintable(error));
    }
    if (!out.isEmpty() && pth)
        save(out, pth->fileName, pth->data);
    return 0;
}
