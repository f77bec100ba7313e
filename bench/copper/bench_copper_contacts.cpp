// Times the collection of a layer's contacts for its planes' fills after one edit, on a real board (by default
// video8, ../shared/boards): for each kind of edit, every layer holding a plane with copper rules is collected
// from its collection before the edit, as the refill after the edit does, and each result is checked against a
// collection made from nothing. Prints per kind the best and median time of one layer's collection and of all of
// them side by side, and the time of each copper layer's collection made from nothing.
//
// Run by hand: bench_copper_contacts [--board video8.vlm.xz] [--runs N] [--only NAME] [--no-check]

#include "benchsupport.h"
#include "layercontacts.h"
#include "projectfile.h"
#include "workerwait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Contacts = std::shared_ptr<const LayerContacts>;

bool isRulesPlaneLayer(const ProjectImage &layer) {
    const QList<CopperArea> &areas = layer.copperAreas();
    return std::any_of(areas.cbegin(), areas.cend(), [](const CopperArea &area) {
        return area.ground_plane && !area.copper_void && area.explicit_copper_rules;
    });
}

const QList<ComponentLibrary::ComponentInstance> *instancesOf(const CADProject &project) {
    return &project.componentInstances();
}

Contacts collectLayer(const CADProject &project, int l, const Contacts &previous) {
    return LayerContacts::collect(project.layers().at(l), project.layers(), project.viaLinks(), instancesOf(project),
                                  previous);
}

bool sameCollection(const LayerContacts &a, const LayerContacts &b) {
    if (a.error() != b.error() || a.entries().size() != b.entries().size())
        return false;
    for (qsizetype i = 0; i < a.entries().size(); ++i) {
        const CopperContact &x = a.entries().at(i)->contact, &y = b.entries().at(i)->contact;
        if (x.key != y.key || x.bounds != y.bounds || x.net != y.net || x.radius != y.radius)
            return false;
    }
    return true;
}

// The link a through VIA of the board stands under: the first link with a through stack.
qsizetype throughLinkAt(const CADProject &project, qsizetype from) {
    const QList<ViaLinking::Link> &links = project.viaLinks();
    for (qsizetype k = 0; k < links.size(); ++k) {
        const qsizetype at = (from + k) % links.size();
        if (links.at(at).through_stack && !links.at(at).members.isEmpty())
            return at;
    }
    return -1;
}

ProjectImage *layerOf(CADProject &project, const QString &id) {
    for (ProjectImage &layer : project.layers()) {
        if (layer.id() == id)
            return &layer;
    }
    return nullptr;
}

// The edits, each on its own copy of the board; `n` tells one run's edit from another's.
void addThroughVia(CADProject &project, int n) {
    const qsizetype at = throughLinkAt(project, 17 * n);
    QList<ViaLinking::Link> links = project.viaLinks();
    ViaLinking::Link link = links.at(at);
    link.id = QStringLiteral("via_physical_bench_%1").arg(n);
    const QList<ViaLinking::Member> members = link.members;
    link.members.clear();
    for (const ViaLinking::Member &member : members) {
        ProjectImage *layer = layerOf(project, member.layer_id);
        const auto found = std::find_if(layer->vias().cbegin(), layer->vias().cend(),
                                        [&](const CADVia &via) { return via.id == member.via_id; });
        if (found == layer->vias().cend())
            continue;
        CADVia via = *found;
        via.id = QStringLiteral("via_bench_%1_").arg(n) + layer->id();
        via.inter_layer_link_id = link.id;
        via.center += QPoint(3, 3);
        if (via.precise_image_center)
            *via.precise_image_center += QPointF(3, 3);
        QList<CADVia> vias = layer->vias();
        vias.append(via);
        layer->setVias(vias);
        link.members.append({layer->id(), via.id});
        if (layer->id() == link.master_layer_id)
            link.master_via_id = via.id;
    }
    links.append(link);
    project.setViaLinks(links);
}

void moveThroughVia(CADProject &project, int n) {
    const qsizetype at = throughLinkAt(project, 31 * n + 5);
    const ViaLinking::Link &link = project.viaLinks().at(at);
    for (const ViaLinking::Member &member : link.members) {
        ProjectImage *layer = layerOf(project, member.layer_id);
        QList<CADVia> vias = layer->vias();
        for (CADVia &via : vias) {
            if (via.id != member.via_id)
                continue;
            via.center += QPoint(2, 1);
            if (via.precise_image_center)
                *via.precise_image_center += QPointF(2, 1);
        }
        layer->setVias(vias);
    }
}

void deleteThroughVia(CADProject &project, int n) {
    const qsizetype at = throughLinkAt(project, 43 * n + 11);
    QList<ViaLinking::Link> links = project.viaLinks();
    const ViaLinking::Link link = links.takeAt(at);
    for (const ViaLinking::Member &member : link.members) {
        ProjectImage *layer = layerOf(project, member.layer_id);
        QList<CADVia> vias = layer->vias();
        vias.erase(std::remove_if(vias.begin(), vias.end(), [&](const CADVia &via) { return via.id == member.via_id; }),
                   vias.end());
        layer->setVias(vias);
    }
    project.setViaLinks(links);
}

// A trace on the first plane layer: one added beside one of its traces, or one of them deleted.
ProjectImage *firstPlaneLayer(CADProject &project) {
    for (ProjectImage &layer : project.layers()) {
        if (isRulesPlaneLayer(layer) && !layer.traces().isEmpty())
            return &layer;
    }
    return nullptr;
}

void addTrace(CADProject &project, int n) {
    ProjectImage *layer = firstPlaneLayer(project);
    QList<CADTrace> traces = layer->traces();
    CADTrace trace = traces.at((37 * n) % traces.size());
    trace.id = QStringLiteral("trace_bench_%1").arg(n);
    for (QPoint &point : trace.points)
        point += QPoint(4, 4);
    for (QPointF &point : trace.precise_points)
        point += QPointF(4, 4);
    traces.append(trace);
    layer->setTraces(traces);
}

void deleteTrace(CADProject &project, int n) {
    ProjectImage *layer = firstPlaneLayer(project);
    QList<CADTrace> traces = layer->traces();
    traces.removeAt((53 * n + 7) % traces.size());
    layer->setTraces(traces);
}

// A plain VIA (no link) placed on the last plane layer, among its VIAs: every other layer of its group then fails
// its collection ("VIA on another layer requires a physical layer recipe"), as after the VIA tool's plain VIA.
void addPlainVia(CADProject &project, int n) {
    ProjectImage *layer = nullptr;
    for (ProjectImage &candidate : project.layers()) {
        if (isRulesPlaneLayer(candidate))
            layer = &candidate;
    }
    QList<CADVia> vias = layer->vias();
    CADVia via = vias.at((29 * n) % vias.size());
    via.id = QStringLiteral("via_plain_bench_%1").arg(n);
    via.inter_layer_link_id.clear();
    via.center += QPoint(6, 6);
    if (via.precise_image_center)
        *via.precise_image_center += QPointF(6, 6);
    vias.append(via);
    layer->setVias(vias);
}

struct Kind {
    const char *name;
    std::function<void(CADProject &, int)> edit;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 7;
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    if (runsAt >= 0 && runsAt + 1 < args.size())
        runs = std::max(1, args.at(runsAt + 1).toInt());
    QString boardPath = QStringLiteral(VELMORA_VIDEO8_BOARD);
    const qsizetype boardAt = args.indexOf(QStringLiteral("--board"));
    if (boardAt >= 0 && boardAt + 1 < args.size())
        boardPath = args.at(boardAt + 1);

    QTemporaryDir dir;
    const QString projectPath = unpackRealBoard(dir, boardPath);
    if (projectPath.isEmpty())
        return 1;
    CADProject board;
    QString error;
    if (!readProjectFile(projectPath, &board, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    QList<int> planeLayers;
    for (int l = 0; l < board.layers().size(); ++l) {
        if (isRulesPlaneLayer(board.layers().at(l)))
            planeLayers.append(l);
    }
    std::vector<Contacts> base(size_t(board.layers().size()));
    // As after a refill: the planes that followed their last fills asked for the positions of their contacts.
    for (const int l : std::as_const(planeLayers)) {
        base[size_t(l)] = collectLayer(board, l, nullptr);
        (void)base[size_t(l)]->positionOf(1);
    }
    std::printf("board: %s, %d VIA links, %d layers with rules planes (%s)\n",
                qPrintable(QFileInfo(boardPath).fileName()), int(board.viaLinks().size()), int(planeLayers.size()),
                qPrintable(machineLoad()));

    const std::vector<Kind> kinds{{"through VIA added", addThroughVia},
                                  {"through VIA moved", moveThroughVia},
                                  {"through VIA deleted", deleteThroughVia},
                                  {"trace added on a plane layer", addTrace},
                                  {"trace deleted on a plane layer", deleteTrace},
                                  {"plain VIA added on another plane layer", addPlainVia}};
    // --only NAME: the kinds whose name holds NAME.
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 && onlyAt + 1 < args.size() ? args.at(onlyAt + 1) : QString();
    // --no-check: the results are not compared with whole collections (for a profiler).
    const bool check = !args.contains(QStringLiteral("--no-check"));
    bool allSame = true;
    for (const Kind &kind : kinds) {
        if (!QString::fromLatin1(kind.name).contains(only))
            continue;
        std::vector<double> one, all, positions;
        for (int run = 0; run < runs; ++run) {
            CADProject edited = board;
            kind.edit(edited, run + 1);
            std::vector<Contacts> followed(base.size());
            // One layer alone, then all of them side by side from new copies of the same edit.
            const int first = planeLayers.first();
            one.push_back(measureMilliseconds(
                [&] { followed[size_t(first)] = collectLayer(edited, first, base[size_t(first)]); }));
            // The table of positions a plane that follows its last fill asks for.
            positions.push_back(measureMilliseconds([&] { (void)followed[size_t(first)]->positionOf(1); }));
            CADProject again = board;
            kind.edit(again, run + 1);
            all.push_back(measureMilliseconds([&] {
                Workers::blockingMap(planeLayers,
                                     [&](int l) { followed[size_t(l)] = collectLayer(again, l, base[size_t(l)]); });
            }));
            for (const int l : std::as_const(planeLayers)) {
                if (check && !sameCollection(*followed[size_t(l)], *collectLayer(again, l, nullptr))) {
                    std::printf("  %s: layer %d differs from a whole collection\n", kind.name, l);
                    allSame = false;
                }
            }
        }
        const BenchTiming a = summarizeTimes(one), b = summarizeTimes(all), c = summarizeTimes(positions);
        std::printf("%-32s one layer %6.2f / %6.2f ms, its positions %5.2f / %5.2f ms, all layers %6.2f / %6.2f ms "
                    "(best / median)\n",
                    kind.name, a.best, a.median, c.best, c.median, b.best, b.median);
    }
    // A layer collected from nothing, as the first plane drawn on a layer that had none is: each copper layer of the
    // board alone.
    if (QStringLiteral("from nothing").contains(only)) {
        for (int l = 0; l < board.layers().size(); ++l) {
            const ProjectImage &layer = board.layers().at(l);
            if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER"))
                continue;
            std::vector<double> times;
            for (int run = 0; run < runs; ++run)
                times.push_back(measureMilliseconds([&] { (void)collectLayer(board, l, nullptr); }));
            const BenchTiming t = summarizeTimes(times);
            std::printf("%-32s layer %d (%d traces, %d pads) %6.2f / %6.2f ms (best / median)\n", "from nothing", l,
                        int(layer.traces().size()), int(layer.pads().size()), t.best, t.median);
        }
    }
    std::printf("followed collections equal whole ones: %s\n", allSame ? "yes" : "NO");
    return allSame ? 0 : 1;
}
