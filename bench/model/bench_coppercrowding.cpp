// What the copper crowding check costs on a real board: once whole (every copper layer seen for the first time), and
// after each of a run of single-object edits of every kind on every copper layer, as the edit's refill asks it (the
// layers it has seen before, one of them edited). With --verify each followed verdict is compared with a whole check
// of the same copper under layer ids no check has seen (outside the time).
//
// Run by hand: bench_model_coppercrowding [--edits N] [--whole N] [--verify] [path of a packed board (.vlm.xz)]

#include "benchsupport.h"
#include "cadproject.h"
#include "coppercrowding.h"
#include "projectfile.h"
#include "randomedits.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <map>

namespace {

bool isCopperCad(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") &&
           layer.gerberLayerType().trimmed().toUpper() == QLatin1String("COPPER");
}

// The project with every copper layer (and its placed components) under a new id: a check meets it whole.
CADProject renamed(const CADProject &project, int serial) {
    CADProject copy = project;
    for (ProjectImage &layer : copy.layers()) {
        if (!isCopperCad(layer))
            continue;
        const QString id = layer.id() + QStringLiteral("_whole_%1").arg(serial);
        for (ComponentLibrary::ComponentInstance &placed : copy.componentInstances()) {
            if (placed.layer_id == layer.id())
                placed.layer_id = id;
        }
        layer.setId(id);
    }
    return copy;
}

const char *kindName(RandomEdits::Kind kind) {
    static const char *const names[] = {"trace drawn", "trace moved", "trace widened", "trace deleted", "pad added",
                                        "pad moved",   "pad deleted", "VIA added",     "VIA moved",     "VIA deleted",
                                        "area added",  "area moved",  "area deleted"};
    return names[int(kind)];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const auto intOption = [&args](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        if (at < 0 || at + 1 >= args.size())
            return fallback;
        const int value = args.at(at + 1).toInt();
        args.remove(at, 2);
        return value;
    };
    const int edits = std::max(1, intOption("--edits", 130));
    const int wholeRuns = std::max(1, intOption("--whole", 3));
    const bool verify = args.removeAll(QStringLiteral("--verify")) > 0;
    const QString packed = args.isEmpty() ? QStringLiteral(VELMORA_VIDEO8_BOARD) : args.first();

    QTemporaryDir folder;
    const QString path = unpackRealBoard(folder, packed);
    if (path.isEmpty())
        return 1;
    CADProject project;
    QString error;
    if (!readProjectFile(path, &project, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(packed), qPrintable(error));
        return 1;
    }
    QList<int> copper;
    for (int i = 0; i < project.layers().size(); ++i) {
        if (isCopperCad(project.layers().at(i)) && !project.layers().at(i).traces().isEmpty())
            copper.append(i);
    }
    if (copper.isEmpty())
        return 1;
    std::printf("%s: %lld copper layers\n", qPrintable(QFileInfo(packed).fileName()), qlonglong(copper.size()));

    int serial = 0;
    std::vector<double> whole;
    for (int run = 0; run < wholeRuns; ++run) {
        const CADProject fresh = renamed(project, ++serial);
        whole.push_back(measureMilliseconds([&] { CopperCrowding::problem(fresh); }));
    }
    printTiming("whole check", summarizeTimes(whole), 24);
    // The layers as they are, seen once: the followed checks start from them.
    const QString first = CopperCrowding::problem(project);
    std::printf("verdict: %s\n", first.isEmpty() ? "uncrowded" : qPrintable(first.left(120)));

    RandomEdits random(54);
    std::map<int, std::vector<double>> byKind;
    std::vector<double> all;
    int mismatches = 0;
    for (int e = 0; e < edits; ++e) {
        const auto kind = RandomEdits::Kind(e % RandomEdits::kKinds);
        const int layer = copper.at((e / RandomEdits::kKinds) % int(copper.size()));
        if (!random.apply(project, layer, kind, e))
            continue;
        QString followed;
        const double ms = measureMilliseconds([&] { followed = CopperCrowding::problem(project); });
        byKind[int(kind)].push_back(ms);
        all.push_back(ms);
        if (verify && followed != CopperCrowding::problem(renamed(project, ++serial))) {
            ++mismatches;
            std::printf("edit %d (%s on layer %s): the followed verdict differs from the whole check\n", e,
                        kindName(kind), qPrintable(project.layers().at(layer).id()));
        }
    }
    const auto line = [](const char *what, std::vector<double> times) {
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        double sum = 0.0;
        for (const double t : times)
            sum += t;
        std::printf("%-16s n %3zu   median %7.2f ms   mean %7.2f ms   max %7.2f ms\n", what, times.size(),
                    times[times.size() / 2], sum / double(times.size()), times.back());
    };
    for (const auto &[kind, times] : byKind)
        line(kindName(RandomEdits::Kind(kind)), times);
    line("every edit", all);
    if (verify)
        std::printf("verified: %d of %zu differ\n", mismatches, all.size());
    return mismatches == 0 ? 0 : 2;
}
