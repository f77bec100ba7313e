// What a plane's copper-rules fill costs when it follows a single-object edit from its last fill, on a real board
// with planes (video8 by default: its large inner planes hold ~2,000 contacts each). Every plane is filled once; then
// single-object edits of the chosen kinds (by default VIA added, moved and deleted) are made on the layers holding
// rules planes (a VIA added or deleted as the VIA tool and the delete key do it: a through VIA with its contacts on
// every layer of its group), each such layer's contacts are collected from the ones its planes read last (not timed),
// and every rules plane is filled from its last fill (timed, one after the other, each as the refill runs it). Prints,
// per kind, the median and longest time of the planes that computed copper, and the sum per edit. With --check each
// such fill is compared with a whole fill of the same plane (path, polygons, warnings, error).
//
// Run by hand: bench_copper_planefollow [--board video8.vlm.xz] [--edits N] [--seed S] [--kinds 7,8,9] [--check]

#include "benchsupport.h"
#include "copperrefill.h"
#include "layercontacts.h"
#include "npthholes.h"
#include "projectfile.h"
#include "randomedits.h"
#include "rulesfillstate.h"
#include "throughviadeletion.h"
#include "throughviamodel.h"
#include "throughviaplacement.h"
#include "viastackundo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

bool isRulesPlane(const CopperArea &area) {
    return area.ground_plane && area.explicit_copper_rules && !area.copper_void;
}

const char *kindName(int kind) {
    static const char *names[] = {"trace drawn", "trace moved", "trace widened", "trace deleted", "pad added",
                                  "pad moved",   "pad deleted", "VIA added",     "VIA moved",     "VIA deleted",
                                  "area added",  "area moved",  "area deleted"};
    return kind >= 0 && kind < RandomEdits::kKinds ? names[kind] : "?";
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double longest(const std::vector<double> &values) {
    return values.empty() ? 0.0 : *std::max_element(values.cbegin(), values.cend());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const QString boardPath = option("--board", QStringLiteral(VELMORA_VIDEO8_BOARD));
    const int edits = std::max(1, option("--edits", QStringLiteral("30")).toInt());
    const quint32 seed = option("--seed", QStringLiteral("11")).toUInt();
    QList<int> kinds;
    for (const QString &kind : option("--kinds", QStringLiteral("7,8,9")).split(QLatin1Char(',')))
        kinds.append(kind.toInt());
    const bool check = args.contains(QStringLiteral("--check"));

    QTemporaryDir dir;
    const QString projectPath = unpackRealBoard(dir, boardPath);
    if (projectPath.isEmpty())
        return 1;
    CADProject project;
    QString error;
    if (!readProjectFile(projectPath, &project, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    refillCopperAreas(project.layers(), project.viaLinks(), &project.componentInstances(), true);
    QList<int> planeLayers;
    for (int l = 0; l < project.layers().size(); ++l) {
        const QList<CopperArea> &areas = project.layers().at(l).copperAreas();
        if (!project.layers().at(l).traces().isEmpty() && std::any_of(areas.cbegin(), areas.cend(), isRulesPlane))
            planeLayers.append(l);
    }
    if (planeLayers.isEmpty()) {
        std::printf("no layer with copper-rules planes and traces\n");
        return 1;
    }
    std::printf("board: %s, %lld layers with rules planes, load %s, seed %u\n",
                qPrintable(QFileInfo(boardPath).fileName()), (long long)planeLayers.size(), qPrintable(machineLoad()),
                seed);

    RandomEdits random(seed);
    // A VIA added on a synchronized layer is a through VIA placed at a trace end (clicked on an outer layer of the
    // group); a VIA deleted goes with its through VIA; every other edit is the plain one of the layer.
    const auto edit = [&](int &l, int kind, int serial) {
        QList<ProjectImage> &layers = project.layers();
        if (kind == int(RandomEdits::Kind::ViaAdded) && ViaStack::isSynchronizedCopperLayer(layers.at(l))) {
            const ProjectImage &layer = layers.at(l);
            for (int attempt = 0; attempt < 8; ++attempt) {
                const CADTrace &trace = layer.traces().at(random.random().bounded(int(layer.traces().size())));
                const QPointF point =
                    tracePoint(trace, random.random().bounded(2) == 0 ? 0 : int(trace.points.size()) - 1);
                for (const ProjectImage &outer : std::as_const(layers)) {
                    if (!ViaStack::isSynchronizedCopperLayer(outer) ||
                        outer.synchronizationGroupId() != layer.synchronizationGroupId())
                        continue;
                    const ViaStack::ThroughViaChange change =
                        ViaStack::placeThroughVia(layers, project.viaLinks(), outer.id(), point, 0.8, 0.4, 0.0);
                    if (change.handled && change.error.isEmpty() && !change.after.layers.isEmpty()) {
                        ViaStack::restoreUndoState(layers, project.viaLinks(), change.after);
                        return true;
                    }
                }
            }
            return false;
        }
        if (kind == int(RandomEdits::Kind::ViaDeleted)) {
            const ProjectImage &layer = layers.at(l);
            if (layer.vias().isEmpty())
                return false;
            const CADVia via = layer.vias().at(random.random().bounded(int(layer.vias().size())));
            const ViaStack::ThroughViaChange change =
                ViaStack::collectThroughViaDeletion(layers, project.viaLinks(), layer.id(), via.id);
            if (change.handled && change.error.isEmpty() && !change.after.layers.isEmpty()) {
                ViaStack::restoreUndoState(layers, project.viaLinks(), change.after);
                return true;
            }
            QList<CADVia> vias = layer.vias();
            vias.removeIf([&via](const CADVia &v) { return v.id == via.id; });
            layers[l].setVias(vias);
            return true;
        }
        return random.apply(project, l, RandomEdits::Kind(kind), serial);
    };
    std::map<int, std::vector<double>> perPlane, perEdit;
    int mismatches = 0;
    for (int serial = 1; serial <= edits; ++serial) {
        const int kind = kinds.at((serial - 1) % kinds.size());
        int l = planeLayers.at(random.random().bounded(int(planeLayers.size())));
        if (!edit(l, kind, 1000 + serial))
            continue;
        double sum = 0.0;
        for (const int p : std::as_const(planeLayers)) {
            ProjectImage &layer = project.layers()[p];
            std::shared_ptr<const LayerContacts> previous;
            for (const CopperArea &area : layer.copperAreas()) {
                if (area.fill_cache && area.fill_cache->layerId == layer.id() && area.fill_cache->contacts) {
                    previous = area.fill_cache->contacts;
                    break;
                }
            }
            const std::shared_ptr<const LayerContacts> contacts = LayerContacts::collect(
                layer, project.layers(), project.viaLinks(), &project.componentInstances(), previous);
            const QList<NpthHole> holes = npthHolesOnLayer(layer, project.layers());
            QList<CopperArea> areas = layer.copperAreas();
            for (CopperArea &area : areas) {
                if (!isRulesPlane(area))
                    continue;
                QElapsedTimer timer;
                timer.start();
                const RulesFillOutcome outcome = fillWithCopperRules(layer, area, contacts, holes, false, true);
                const double ms = double(timer.nsecsElapsed()) / 1e6;
                if (outcome.current)
                    continue;
                area.fill_error = outcome.error;
                perPlane[kind].push_back(ms);
                sum += ms;
                if (check) {
                    CopperArea whole = area;
                    whole.fill_cache = nullptr;
                    const RulesFillOutcome plain = fillWithCopperRules(layer, whole, contacts, holes, false, true);
                    if (plain.error != outcome.error || whole.fill_path != area.fill_path ||
                        whole.fill_warnings != area.fill_warnings ||
                        whole.fill_polygons.list() != area.fill_polygons.list()) {
                        ++mismatches;
                        std::printf("  edit %d (%s): %s differs from a whole fill (error %d, path %d, warnings %d, "
                                    "polygons %d)\n",
                                    serial, kindName(kind), qPrintable(area.id), int(plain.error != outcome.error),
                                    int(whole.fill_path != area.fill_path),
                                    int(whole.fill_warnings != area.fill_warnings),
                                    int(whole.fill_polygons.list() != area.fill_polygons.list()));
                    }
                }
            }
            layer.setCopperAreas(areas);
        }
        perEdit[kind].push_back(sum);
    }
    std::printf("  %-14s %6s %22s %22s\n", "kind", "fills", "per plane med/max ms", "per edit med/max ms");
    for (const auto &[kind, times] : perPlane)
        std::printf("  %-14s %6zu %10.2f %10.2f %10.2f %10.2f\n", kindName(kind), times.size(), median(times),
                    longest(times), median(perEdit[kind]), longest(perEdit[kind]));
    if (check)
        std::printf("whole-fill comparison: %d differences\n", mismatches);
    return mismatches == 0 ? 0 : 2;
}
