// Saves and opens a large generated project and compares the times with reading the file and decoding its
// photos, and the peak memory with the file size.
// Usage: bench_model_projectfile [folder [runs]]
// The save and the open each run in a child process of their own, so that each peak is its own.

#include "benchsupport.h"
#include "cadproject.h"
#include "componentfixtures.h"
#include "projectfile.h"
#include "vialinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The counts are totals over the whole board and generateProject divides them with integer
// division, so a value that doesn't divide evenly yields fewer objects than it says. As set, the
// photos come to 80 MiB of raw bytes, and each copper layer gets 1250 traces, 1250 vias and 500
// pads.
constexpr int kPhotos = 10;
// Must stay a multiple of 4, because randomBytes fills whole 32-bit words. photoDataSpans also
// uses it as the shortest text it accepts as a photo.
constexpr qsizetype kPhotoBytes = 8 * 1024 * 1024;
constexpr int kCopperLayers = 4;
constexpr int kTraceSegments = 20000;
// Five points make four segments, so 20000 segments are 5000 traces.
constexpr int kPointsPerTrace = 5;
constexpr int kVias = 5000;
constexpr int kPads = 2000;
constexpr int kComponents = 100;

// Takes the field name with its colon, as in "VmRSS:". From "VmRSS:   1234 kB" it cuts the name,
// trims the padding and returns the first word, 1234. The result is -1 when the file can't be
// opened or no line starts with the field.
qint64 statusKilobytes(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The same seed gives the same bytes, so repeated benchmark runs work on identical photos. The
// buffer starts uninitialized and only size / 4 words are filled: a size that isn't a multiple of
// 4 would leave its last bytes undefined, and the two writes below need at least 2 bytes.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    bytes[0] = char(0xff); // a JPEG start marker, for looks
    bytes[1] = char(0xd8);
    return bytes;
}

// Builds the project without any outside input. Objects refer to each other by id strings, so the
// patterns "photo_%1", "cad_%1", "trace_%1_%2" and "via_%1_%2" have to match wherever they are
// used.
CADProject generateProject() {
    CADProject project;
    project.setName(QStringLiteral("Benchmark board"));
    const QStringList slotNames = {"TOP", "BOTTOM", "MIDDLE_1", "MIDDLE_2", "MIDDLE_3"};
    for (int i = 0; i < kPhotos; ++i) {
        ProjectImage photo;
        photo.setId(QStringLiteral("photo_%1").arg(i));
        // Five slots against two alternating contents give ten different pairs: photo 0 is TOP
        // with components, photo 5 is TOP without.
        photo.setSlot(slotNames.at(i % slotNames.size()));
        photo.setContent(i % 2 ? QStringLiteral("WITHOUT_COMPONENTS") : QStringLiteral("WITH_COMPONENTS"));
        photo.setOriginalFilename(QStringLiteral("board_%1.jpg").arg(i));
        // Each photo gets its own seed, so no two hold the same data.
        photo.setImageData(randomBytes(kPhotoBytes, quint32(i + 1)));
        photo.setImageFormat(QStringLiteral("jpg"));
        // The size is stated by hand, since the random bytes hold no picture it could be read
        // from.
        photo.setImageWidth(4000);
        photo.setImageHeight(3000);
        project.images().append(photo);
    }

    const char *const sides[kCopperLayers] = {"TOP", "INNER", "INNER", "BOTTOM"};
    const int tracesPerLayer = kTraceSegments / (kPointsPerTrace - 1) / kCopperLayers;
    const int viasPerLayer = kVias / kCopperLayers;
    const int padsPerLayer = kPads / kCopperLayers;
    QList<ElectricalConnection> connections;
    for (int l = 0; l < kCopperLayers; ++l) {
        ProjectImage layer;
        const QString layerId = QStringLiteral("cad_%1").arg(l);
        layer.setId(layerId);
        layer.setName(QStringLiteral("CAD %1").arg(sides[l]));
        layer.setLayerKind(QStringLiteral("CAD"));
        layer.setSourceImageId(QStringLiteral("photo_%1").arg(l));
        layer.setGerberLayerType(QStringLiteral("COPPER"));
        layer.setGerberLayerSide(QLatin1String(sides[l]));
        // Inner layers take their position in the stack, 1 and 2; the outer ones keep 0. Comparing
        // with a QLatin1String compares the text, not the pointers.
        layer.setGerberLayerIndex(sides[l] == QLatin1String("INNER") ? l : 0);
        layer.setSynchronizationGroupId(QStringLiteral("grp"));
        layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_0"));
        layer.setCalibrationPixels(1000.0);
        // 1000 pixels for 100 mm is 10 pixels per millimetre. The pads below follow this scale: 16
        // x 10 pixels and 1.6 x 1.0 mm.
        layer.setCalibrationMillimeters(100.0);
        layer.setCalibrationEnd(QPoint(1000, 0));

        QList<CADTrace> traces;
        for (int t = 0; t < tracesPerLayer; ++t) {
            CADTrace trace;
            trace.id = QStringLiteral("trace_%1_%2").arg(l).arg(t);
            // Zigzags laid out 50 to a row, 70 pixels apart; each is 4 * 13 = 52 pixels long, so
            // neighbours don't touch. Point 1 of trace 51 lies at x = 10 + 70 + 13 = 93, y = 10 +
            // 30 + 9 = 49.
            for (int p = 0; p < kPointsPerTrace; ++p)
                trace.points.append(QPoint(10 + (t % 50) * 70 + p * 13, 10 + (t / 50) * 30 + (p % 2) * 9));
            trace.width_mm = 0.25;
            traces.append(trace);
        }
        layer.setTraces(traces);

        QList<CADVia> vias;
        for (int v = 0; v < viasPerLayer; ++v) {
            CADVia via;
            via.id = QStringLiteral("via_%1_%2").arg(l).arg(v);
            // The link id leaves out the layer: the vias numbered v on the four layers share one
            // link and, below, one centre, like a single hole through the board.
            via.inter_layer_link_id = QStringLiteral("via_link_%1").arg(v);
            // Rows of 60 starting at y = 3200, well under the last trace row, which ends at y =
            // 739.
            via.center = QPoint(20 + (v % 60) * 60, 3200 + (v / 60) * 40);
            via.radius_px = 4.0;
            via.drill_diameter_mm = 0.3;
            vias.append(via);
            // Keeps traces.at(v) in range if the constants ever give more vias than traces. With
            // 1250 of both, each via gets a connection, 5000 in all.
            if (v < tracesPerLayer) {
                ElectricalConnection c;
                c.id = QStringLiteral("connection_%1_%2").arg(l).arg(v);
                c.network_id = QStringLiteral("net_%1").arg(v);
                c.kind = ConnectionKind::TraceVia;
                c.first.kind = ObjectKind::Trace;
                c.first.layerId = layerId;
                c.first.objectId = traces.at(v).id;
                c.first_terminal = QStringLiteral("START");
                c.second.kind = ObjectKind::Via;
                c.second.layerId = layerId;
                c.second.objectId = via.id;
                c.second_terminal = QStringLiteral("BODY");
                connections.append(c);
            }
        }
        layer.setVias(vias);

        QList<CADPad> pads;
        for (int p = 0; p < padsPerLayer; ++p) {
            CADPad pad;
            pad.id = QStringLiteral("pad_%1_%2").arg(l).arg(p);
            // Columns start at x = 5000, to the right of the traces and vias, which stay below
            // 3500.
            pad.rect = QRect(5000 + (p % 25) * 40, 100 + (p / 25) * 30, 16, 10);
            pad.width_mm = 1.6;
            pad.height_mm = 1.0;
            pads.append(pad);
        }
        layer.setPads(pads);

        // The plane reaches 6000 pixels both ways, far enough to cover the traces, vias and pads
        // of its layer.
        if (sides[l] == QLatin1String("INNER")) {
            CopperArea plane =
                makeRectangleCopperArea(QStringLiteral("plane_%1").arg(l), QPoint(0, 0), QPoint(6000, 6000));
            plane.ground_plane = true;
            layer.setCopperAreas({plane});
        }
        project.layers().append(layer);
    }
    project.setElectricalConnections(connections);
    // The index is derived from the vias' link ids, so this has to follow the loop that appends
    // the layers.
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), {}));

    QList<ComponentLibrary::ComponentInstance> instances;
    for (int c = 0; c < kComponents; ++c) {
        ComponentLibrary::ComponentInstance instance = ComponentFixtures::instance();
        instance.id = QStringLiteral("component_%1").arg(c);
        instance.reference_designator = QStringLiteral("Q%1").arg(c + 1);
        instance.layer_id = QStringLiteral("cad_0");
        // Ten to a row, 4.5 mm apart. c / 10 is an integer division done before the
        // multiplication: component 37 sits at 5 + 7 * 4.5 = 36.5 and 5 + 3 * 4.5 = 18.5.
        instance.position_mm = QPointF(5 + c % 10 * 4.5, 5 + c / 10 * 4.5);
        instances.append(instance);
    }
    project.setComponentInstances(instances);
    project.setActiveImageId(QStringLiteral("cad_0"));
    project.setActiveImageIsLayer(true);
    return project;
}

// What a child reports to its parent: printMeasured writes it as text and runChild reads it back.
struct Measured {
    qint64 bestMs = 0;
    qint64 peakKb = 0;
    qint64 startKb = 0;
};

// The format is a contract with runChild, which splits on spaces and '=' and looks for the "_ms"
// ending and the names peak_kb and start_kb. Standard output must carry nothing else from a child,
// so its messages go to stderr.
void printMeasured(const char *name, const Measured &m) {
    std::printf("%s_ms=%lld peak_kb=%lld start_kb=%lld\n", name, qlonglong(m.bestMs), qlonglong(m.peakKb),
                qlonglong(m.startKb));
}

int runSave(const QString &path, int runs) {
    QElapsedTimer generation;
    generation.start();
    const CADProject project = generateProject();
    std::fprintf(stderr, "generated in %lld ms\n", qlonglong(generation.elapsed()));
    Measured m;
    // Read once the project is built, so it includes the photos held in memory; the peak is reset
    // after that to leave the generation out of it.
    m.startKb = statusKilobytes("VmRSS:");
    resetPeakMemory();
    // -1 stands for "no run yet", so the first time is taken whatever it is; 0 would win every
    // comparison.
    m.bestMs = -1;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!writeProjectFile(path, project, &error)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
            return 1;
        }
        const qint64 ms = timer.elapsed();
        m.bestMs = m.bestMs < 0 ? ms : std::min(m.bestMs, ms);
    }
    m.peakKb = statusKilobytes("VmHWM:");
    printMeasured("save", m);
    return 0;
}

int runOpen(const QString &path, int runs) {
    Measured m;
    m.startKb = statusKilobytes("VmRSS:");
    resetPeakMemory();
    m.bestMs = -1;
    qsizetype layers = 0;
    for (int run = 0; run < runs; ++run) {
        // A fresh project for each run, declared before the timer starts and destroyed after the
        // time is taken. Freeing it isn't timed, and two opened projects never add up in the peak.
        CADProject project;
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!readProjectFile(path, &project, &error)) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
            return 1;
        }
        const qint64 ms = timer.elapsed();
        m.bestMs = m.bestMs < 0 ? ms : std::min(m.bestMs, ms);
        layers = project.layers().size();
    }
    m.peakKb = statusKilobytes("VmHWM:");
    printMeasured("open", m);
    // A project with the wrong number of layers fails the child through its exit code, even though
    // the figures are already printed.
    return layers == kCopperLayers ? 0 : 1;
}

// Where the photos' Base64 text lies in the file: found once, outside the timing.
QList<QPair<qsizetype, qsizetype>> photoDataSpans(const QByteArray &text) {
    QList<QPair<qsizetype, qsizetype>> spans;
    const QByteArray key("\"data\": \"");
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        const qsizetype start = at + key.size();
        const qsizetype end = text.indexOf('"', start);
        // 8 MiB become 11184812 Base64 characters, so photos pass and short "data" strings drop
        // out. A missing closing quote gives end = -1, a negative length that is dropped too.
        if (end - start >= kPhotoBytes)
            spans.append({start, end - start});
    }
    return spans;
}

// Gives the best time of reading the file and decoding its photos, the least work an open could
// do, or -1 when the file can't be opened.
qint64 baselineMs(const QString &path, int runs) {
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return -1;
    const QList<QPair<qsizetype, qsizetype>> spans = photoDataSpans(probe.readAll());
    probe.close();
    qint64 best = -1;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = file.readAll();
        qsizetype decoded = 0;
        // fromRawData wraps the text without copying it, which holds because text outlives the
        // loop. Each decoded photo is dropped at once and only its size is kept.
        for (const auto &span : spans)
            decoded +=
                QByteArray::fromBase64(QByteArray::fromRawData(text.constData() + span.first, span.second)).size();
        const qint64 ms = timer.elapsed();
        // Expects 10 * 8388608 = 83886080 bytes. Any other sum is reported on stderr, as the time
        // then covers different work, but the time is still used.
        if (decoded != kPhotos * kPhotoBytes)
            std::fprintf(stderr, "baseline decoded %lld bytes\n", qlonglong(decoded));
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// Runs this same program again in the given mode and fills measured from its output. Fields the
// output lacks keep their earlier values.
bool runChild(const QString &mode, const QString &path, int runs, Measured *measured) {
    QProcess child;
    // The child's messages go straight to our stderr, leaving its standard output to the line of
    // figures parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, path, QString::number(runs)});
    // -1 waits without a time limit; a child that can't be started also ends up here as a failure.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QByteArray line = child.readAllStandardOutput().trimmed();
    for (const QByteArray &field : line.split(' ')) {
        const QList<QByteArray> pair = field.split('=');
        if (pair.size() != 2)
            continue;
        if (pair[0].endsWith("_ms"))
            measured->bestMs = pair[1].toLongLong();
        else if (pair[0] == "peak_kb")
            measured->peakKb = pair[1].toLongLong();
        else if (pair[0] == "start_kb")
            measured->startKb = pair[1].toLongLong();
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The child modes come first, otherwise "--save" would be taken for the folder.
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--save"))
        return runSave(arguments.at(2), arguments.at(3).toInt());
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--open"))
        return runOpen(arguments.at(2), arguments.at(3).toInt());

    const QString folder = arguments.size() > 1 ? arguments.at(1) : QDir::tempPath();
    // Text that isn't a number converts to 0 and is raised to 1, so at least one run is measured.
    const int runs = arguments.size() > 2 ? std::max(1, arguments.at(2).toInt()) : 3;
    // Created inside the chosen folder, so that choice decides which disk is measured. The folder
    // and the project file go away with this object, on the early returns too.
    QTemporaryDir dir(QDir(folder).filePath(QStringLiteral("bench_projectfile_XXXXXX")));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(folder));
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("board.vlm"));
    std::printf("%d photos of %lld bytes, %d trace segments, %d VIAs, %d pads on %d copper layers; best of %d\n",
                kPhotos, qlonglong(kPhotoBytes), kTraceSegments, kVias, kPads, kCopperLayers, runs);

    Measured save;
    // Has to come first: the baseline and the open both read the file this child writes.
    if (!runChild(QStringLiteral("--save"), path, runs, &save))
        return 1;
    // Counted in units of 1024 * 1024 bytes, as mb does below for kilobytes, so the memory ratios
    // compare like with like.
    const double fileMb = QFileInfo(path).size() / 1048576.0;
    const qint64 baseline = baselineMs(path, runs);
    Measured open;
    if (!runChild(QStringLiteral("--open"), path, runs, &open))
        return 1;

    const auto mb = [](qint64 kb) { return kb / 1024.0; };
    std::printf("file size                      %8.1f MB\n", fileMb);
    std::printf("read file + decode photos      %8lld ms\n", qlonglong(baseline));
    // A baseline under 1 ms counts as 1, which avoids dividing by zero.
    std::printf("save                           %8lld ms  (%.2f x baseline)\n", qlonglong(save.bestMs),
                save.bestMs / double(std::max<qint64>(1, baseline)));
    std::printf("open                           %8lld ms  (%.2f x baseline)\n", qlonglong(open.bestMs),
                open.bestMs / double(std::max<qint64>(1, baseline)));
    // The peak includes the project being saved, so the size before the save is printed beside it
    // to tell the two apart.
    std::printf("save peak memory               %8.1f MB  (%.2f x file; project in memory before: %.1f MB)\n",
                mb(save.peakKb), mb(save.peakKb) / fileMb, mb(save.startKb));
    std::printf("open peak memory               %8.1f MB  (%.2f x file; process before: %.1f MB)\n", mb(open.peakKb),
                mb(open.peakKb) / fileMb, mb(open.startKb));
    return 0;
}
