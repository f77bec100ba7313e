// Times the KiCad footprint reader on a generated footprint of 20,000 plain pads, and on every footprint of
// the installed KiCad libraries (the folder given, else /usr/share/kicad/footprints, where Debian's
// kicad-footprints package puts them), with the counts of footprints read and refused and of pads read.
// Usage: bench_library_kicadreader [--runs N] [footprint folder]

#include "benchsupport.h"
#include "kicadfootprintreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace ComponentLibrary;

namespace {

// At 200 pads to a row this makes 100 full rows.
constexpr int kGeneratedPads = 20000;

// Pads as KiCad writes them, one per line, in a grid.
QByteArray generatedFootprint() {
    QByteArray text = "(footprint \"Generated\" (version 20211014) (generator pcbnew)\n  (layer \"F.Cu\")\n";
    for (int i = 0; i < kGeneratedPads; ++i) {
        // The integer division picks the row: i = 201 gives pad 202 at column 1, row 1, so at 0.5
        // 0.5. Pads of 0.3 on a pitch of 0.5 leave a gap of 0.2 and do not touch.
        text += "  (pad \"" + QByteArray::number(i + 1) + "\" smd rect (at " + QByteArray::number((i % 200) * 0.5) +
                " " + QByteArray::number((i / 200) * 0.5) + ") (size 0.3 0.3) (layers \"F.Cu\" \"F.Paste\"))\n";
    }
    return text + ")\n";
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString folder = QStringLiteral("/usr/share/kicad/footprints");
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The increment consumes the number, so that it is not taken for the folder on the next
        // round. A number below 1, or text that is not a number, becomes one run.
        if (arguments.at(i) == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = std::max(1, arguments.at(++i).toInt());
        else
            folder = arguments.at(i);
    }

    QTemporaryDir temp;
    // An entry filled by hand has the same type as those of the library scan, so both measurements
    // go through the same reader function.
    ExternalFootprintEntry generated;
    generated.source = QStringLiteral("kicad");
    generated.library = QStringLiteral("Bench");
    generated.footprintName = QStringLiteral("Generated");
    generated.filePath = temp.filePath(QStringLiteral("Generated.kicad_mod"));
    QFile file(generated.filePath);
    const QByteArray text = generatedFootprint();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    // Closing flushes what QFile still buffers. The reader opens the file by its path and could
    // otherwise find it cut short.
    file.close();
    qsizetype pads = 0;
    QString error;
    const BenchTiming one = timeRuns(runs, [&] {
        FootprintDefinition footprint;
        // The count kept is that of the last run, and -1 stands for a refused footprint. Each run
        // starts with an empty footprint.
        pads = readKicadFootprint(generated, footprint, &error) ? footprint.pads.size() : -1;
    });
    std::printf("generated footprint, %lld bytes, %lld pads read: best %.1f ms, median %.1f ms%s%s\n",
                qlonglong(text.size()), qlonglong(pads), one.best, one.median, error.isEmpty() ? "" : ", ",
                qPrintable(error));

    // Missing libraries are no failure: the generated footprint has been measured by now, so the
    // exit code stays 0.
    if (!QFileInfo(folder).isDir()) {
        std::printf("%s: no KiCad footprint libraries there\n", qPrintable(folder));
        return 0;
    }
    // The scan stays outside the timing, which then covers the reading of the listed footprints
    // alone.
    const ExternalFootprintLibrary listing = scanKicadLibraries(folder);
    qsizetype read = 0;
    qsizetype refused = 0;
    qsizetype padsRead = 0;
    const BenchTiming all = timeRuns(runs, [&] {
        // The counters start again in each run; otherwise five runs would report five times the
        // footprints and pads.
        read = refused = padsRead = 0;
        for (const ExternalFootprintEntry &entry : listing.entries) {
            FootprintDefinition footprint;
            // A refused footprint is only counted and does not end the run, so one unreadable file
            // leaves the rest measured.
            if (readKicadFootprint(entry, footprint)) {
                ++read;
                padsRead += footprint.pads.size();
            } else {
                ++refused;
            }
        }
    });
    std::printf("%s: %lld footprints, %lld read (%lld pads), %lld refused: best %.0f ms, median %.0f ms\n",
                qPrintable(folder), qlonglong(listing.entries.size()), qlonglong(read), qlonglong(padsRead),
                qlonglong(refused), all.best, all.median);
    return 0;
}
