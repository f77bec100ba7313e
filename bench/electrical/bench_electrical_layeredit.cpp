// What one edit costs the GUI thread in the program's own layer-edit handler, and how long until its result is
// published, on the real boards: the board is opened in the main window as File > Open does, one background rebuild
// makes the reference, then single-object edits of every kind are written into every copper layer (those with planes
// included) the way a commit writes them and reported to the handler, with the electrical markers shown on the first
// such layer and, before each edit, a trace or a VIA of that layer selected (the Properties dock shows its network).
// Prints the median and the longest time of the handler's connectivity work (the incremental update, or queueing the
// background rebuild, publishing the rebuild's result when it lands, and asking the background audit for a report of
// the new state), of the whole handler call, and of the handler's parts: connectivity, the properties panel with the
// network highlight, the electrical markers, the VIA projections, keeping the VIA links in step and the rest (with
// --each, per edit too). Then per kind of edit and per way it was followed (in place, on the worker at its cost, or
// rebuilt in the background): the handler call on the GUI thread (and the processor time the thread spent in it: on
// a loaded machine the rest is the wait for a core), the longest of the GUI thread's other events for
// the edit (the worker's copy made when the delay ends, publishing its result with the views it refreshes), the time
// from the edit until its connectivity and fills were published, and the worker's task within it (the rest of the
// wait is the window's: queueing, the pool, the event loop). Where KiCad's Python module and
// the board in KiCad are there (video: Debian's kicad-demos; videoN: videoN.kicad_pcb.xz beside videoN.vlm.xz), KiCad's
// warm BuildConnectivity of the same board is timed before and after the edits of each board (KiCad first, then ours,
// then KiCad again), min and median of all its runs.
//
// A VIA is added as the program's VIA tool adds one: on a layer of a synchronization group it is a through VIA (its
// contacts on the outer layers, passages between, and its link), elsewhere a plain VIA of the layer.
//
// Every edit is made through the canvas's layer editor on the edited layer, as a user's click, drag, delete key or
// property change makes it, with the same random choices as the plain writes of --direct: a trace drawn click by click
// and finished, objects moved with the move tool (a through VIA's contacts on every layer with it), a trace widened
// from its properties, objects deleted with the delete key, a pad placed with the rectangular pad tool (0.4 x 0.24 mm),
// a VIA with the VIA tool (a plain VIA of the same radius off the groups), an area drawn with the rectangle tool (the
// editor makes it a GND plane with its explicit rules). An edit the editor refuses (a passage too close, an area on a
// layer that is not COPPER) is left out, as a refused click is. --direct writes the edits into the project past the
// editor instead (the VIA's through-VIA change written whole), as before; the editor then tells its record nothing.
//
// "The edit" sums every editor call the edit takes: for a VIA added, every layer switch and every click of the tries
// (up to 8 points, each clicked on every copper layer of the group until one makes a VIA, the inner layers refusing);
// for a move, the press, the drag step and the release. "Its longest call" is the longest of those calls alone, what
// one event of the user's (a click, a drag step, a release, a key, a layer switch) holds the GUI thread in the editor.
//
// --pause MS lets the event loop run that long between two edits, as a user's pace does (by default it runs once, as
// fast as a script edits); a key held down repeats about every 30 ms. A result published within the pause is timed
// when it lands.
//
// Run by hand: bench_electrical_layeredit [--edits N] [--pause MS] [--no-markers] [--no-selection] [--each]
//              [--direct] [--no-kicad] [path of video.vlm.xz, video4.vlm.xz or video8.vlm.xz ...]

#include "activelayerswitch.h"
#include "asyncconnectivityrebuild.h"
#include "benchsupport.h"
#include "cadcanvas.h"
#include "cadlayereditor.h"
#include "layeredithandler.h"
#include "layerobjectref.h"
#include "mainwindowbuilder.h"
#include "mainwindowcontext.h"
#include "pcbdrawingtool.h"
#include "projectcommands.h"
#include "projectsession.h"
#include "randomedits.h"
#include "scripteduserprompts.h"
#include "smdpadtool.h"
#include "throughviadeletion.h"
#include "throughviamodel.h"
#include "throughviaplacement.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

// The scopes the perf log got since `from` (bytes already read), with their durations.
QList<QPair<QByteArray, double>> newScopes(const QString &log, qint64 *from) {
    QList<QPair<QByteArray, double>> scopes;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return scopes;
    file.seek(*from);
    const QByteArray text = file.readAll();
    *from += text.size();
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.split(',');
        if (parts.size() == 3)
            scopes.append({parts.at(1), parts.at(2).toDouble()});
    }
    return scopes;
}

// Every duration of the scope among them.
std::vector<double> allOf(const QList<QPair<QByteArray, double>> &scopes, const char *scope) {
    std::vector<double> times;
    for (const auto &[name, ms] : scopes) {
        if (name == scope)
            times.push_back(ms);
    }
    return times;
}

// The last duration of the scope among them, 0 when it is not there.
double lastOf(const QList<QPair<QByteArray, double>> &scopes, const char *scope) {
    for (qsizetype i = scopes.size() - 1; i >= 0; --i) {
        if (scopes.at(i).first == scope)
            return scopes.at(i).second;
    }
    return 0.0;
}

// The handler's parts in one call, from the scopes it wrote: the markers refreshed inside the properties panel (its
// network highlight ends with them) count as markers, not as the panel.
struct HandlerParts {
    double connectivity = 0.0;
    double viaLinks = 0.0;
    double properties = 0.0;
    double markers = 0.0;
    double projections = 0.0;
    double rest = 0.0;
};

HandlerParts handlerParts(const QList<QPair<QByteArray, double>> &scopes, double whole) {
    HandlerParts parts;
    double markersSincePanel = 0.0;
    for (const auto &[name, ms] : scopes) {
        if (name == "cad.properties.commit.connectivity") {
            parts.connectivity += ms;
        } else if (name == "cad.properties.commit.vialinks") {
            parts.viaLinks += ms;
        } else if (name == "electrical.markers.update") {
            parts.markers += ms;
            markersSincePanel += ms;
        } else if (name == "properties.panel.update") {
            parts.properties += ms - markersSincePanel;
            markersSincePanel = 0.0;
        } else if (name == "via.projections.refresh") {
            parts.projections += ms;
        }
    }
    // The VIA links are kept in step inside the connectivity's scope.
    parts.connectivity -= parts.viaLinks;
    parts.rest = std::max(0.0, whole - parts.connectivity - parts.viaLinks - parts.properties - parts.markers -
                                   parts.projections);
    return parts;
}

// KiCad's warm BuildConnectivity (the board loaded and its zones filled once, outside the time), `runs` times.
const char *const kKiCadWarm = R"(import sys, time
import pcbnew
board = pcbnew.LoadBoard(sys.argv[1])
pcbnew.ZONE_FILLER(board).Fill(board.Zones())
board.BuildConnectivity()
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    board.BuildConnectivity()
    print("kicad_warm_ms %.1f" % ((time.perf_counter() - start) * 1000.0), flush=True)
)";

std::vector<double> kicadWarm(const QString &board, int runs) {
    std::vector<double> times;
    if (board.isEmpty() || !QFileInfo::exists(board) || !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return times;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kKiCadWarm), board, QString::number(runs)});
    if (!python.waitForFinished(900000) || python.exitCode() != 0)
        return times;
    static const QRegularExpression line(QStringLiteral("^kicad_warm_ms ([0-9.]+)$"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(python.readAllStandardOutput()));
    while (it.hasNext())
        times.push_back(it.next().captured(1).toDouble());
    return times;
}

// The board in KiCad for the project file: Debian's demo for video, the packed tiled board beside the project for
// the others (unpacked into the folder); empty when there is none.
QString kicadBoardFor(const QString &packed, const QTemporaryDir &folder) {
    const QString name = QFileInfo(packed).fileName().section(QLatin1Char('.'), 0, 0);
    if (name == QLatin1String("video"))
        return QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb");
    const QString packedBoard = QFileInfo(packed).absoluteDir().filePath(name + QStringLiteral(".kicad_pcb.xz"));
    if (!QFileInfo::exists(packedBoard))
        return QString();
    const QString board = folder.filePath(name + QStringLiteral(".kicad_pcb"));
    QProcess xz;
    xz.setStandardOutputFile(board);
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), packedBoard});
    if (!xz.waitForFinished(300000) || xz.exitCode() != 0)
        return QString();
    return board;
}

// The processor time of the calling thread so far.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A follow sent to the worker that rebuilt the copy whole.
constexpr int kWorkerRebuilt = 100;

const char *followingName(int way) {
    if (way == kWorkerRebuilt)
        return "worker, rebuilt";
    switch (EditFollowing(way)) {
    case EditFollowing::Nothing:
        return "nothing";
    case EditFollowing::InPlace:
        return "in place";
    case EditFollowing::Worker:
        return "worker";
    case EditFollowing::Background:
        return "rebuilt";
    case EditFollowing::Rebuilt:
        return "rebuilt here";
    }
    return "?";
}

const char *kindName(RandomEdits::Kind kind) {
    static const char *const names[] = {"trace drawn", "trace moved", "trace widened", "trace deleted", "pad added",
                                        "pad moved",   "pad deleted", "VIA added",     "VIA moved",     "VIA deleted",
                                        "area added",  "area moved",  "area deleted"};
    return names[int(kind)];
}

void waitForBackground(MainWindowContext &context) {
    QElapsedTimer waited;
    waited.start();
    while (context.connectivityRebuild->commitOutstanding() && waited.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char *argv[]) {
    QTemporaryDir logFolder;
    const QString log = logFolder.filePath(QStringLiteral("perf.log"));
    qputenv("VELMORA_PERF_LOG", log.toLocal8Bit());
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = application.arguments().mid(1);
    int edits = 65;
    const qsizetype editsAt = args.indexOf(QStringLiteral("--edits"));
    if (editsAt >= 0 && editsAt + 1 < args.size()) {
        edits = std::max(1, args.at(editsAt + 1).toInt());
        args.remove(editsAt, 2);
    }
    int pauseMs = 0;
    const qsizetype pauseAt = args.indexOf(QStringLiteral("--pause"));
    if (pauseAt >= 0 && pauseAt + 1 < args.size()) {
        pauseMs = std::max(0, args.at(pauseAt + 1).toInt());
        args.remove(pauseAt, 2);
    }
    const bool markers = !args.removeAll(QStringLiteral("--no-markers"));
    const bool selecting = !args.removeAll(QStringLiteral("--no-selection"));
    const bool each = args.removeAll(QStringLiteral("--each"));
    const bool kicad = !args.removeAll(QStringLiteral("--no-kicad"));
    const bool direct = args.removeAll(QStringLiteral("--direct"));
    if (args.isEmpty()) {
        const QString boards = QFileInfo(QStringLiteral(VELMORA_VIDEO_BOARD)).absolutePath();
        args = {QDir(boards).filePath(QStringLiteral("video.vlm.xz")),
                QDir(boards).filePath(QStringLiteral("video4.vlm.xz"))};
    }

    prepareApplication(application);
    for (const QString &packed : std::as_const(args)) {
        QTemporaryDir folder;
        const QString path = unpackRealBoard(folder, packed);
        if (path.isEmpty())
            return 1;
        ScriptedUserPrompts prompts;
        MainWindowOptions options;
        options.settingsPath = folder.filePath(QStringLiteral("settings.ini"));
        options.recoverySettingsPath = folder.filePath(QStringLiteral("recovery.ini"));
        options.recoveryFolder = folder.filePath(QStringLiteral("snapshots"));
        options.prompts = &prompts;
        std::unique_ptr<MainWindowContext> context = buildMainWindow(application, options);
        if (!openProjectFromPath(*context, path)) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(packed));
            return 1;
        }
        CADProject &project = *context->project;
        const QString kicadBoard = kicad ? kicadBoardFor(packed, folder) : QString();
        std::vector<double> kicadTimes = kicadWarm(kicadBoard, 3);
        // Every copper layer is edited; the markers of the first layer without planes are shown.
        QList<int> editable;
        int plainLayer = -1;
        for (int i = 0; i < project.layers().size(); ++i) {
            const ProjectImage &layer = project.layers().at(i);
            const QList<CopperArea> &areas = layer.copperAreas();
            if (layer.layerKind() != QLatin1String("CAD") || layer.traces().isEmpty())
                continue;
            editable.append(i);
            if (plainLayer < 0 && std::none_of(areas.cbegin(), areas.cend(),
                                               [](const CopperArea &a) { return a.ground_plane || a.copper_void; }))
                plainLayer = i;
        }
        if (editable.isEmpty())
            return 1;
        if (plainLayer < 0)
            plainLayer = editable.first();
        // Every state asks the audit for its report. A picture too large to decode leaves the layer active for work
        // without its background.
        const QString markedLayer = project.layers().at(plainLayer).id();
        if (!switchActiveLayerById(*context, markedLayer, true)) {
            context->session->activeImageId = markedLayer;
            context->session->activeImageIsLayer = true;
            // The canvas edits and selects on the layer all the same.
            context->canvas->setActiveLayer(project.findLayer(markedLayer));
        }
        context->actions.showElectricalState->setChecked(markers);

        // The first edit after opening has no reference yet: it is rebuilt in the background, which prepares one.
        RandomEdits random(54);
        qint64 read = 0;
        newScopes(log, &read);
        QList<QPair<QByteArray, double>> inCall;
        // The processor time the GUI thread spent in the last call: on a loaded machine the call's wall time also
        // holds the time the thread waited for a core.
        double callCpu = 0.0;
        const auto report = [&](int layerIndex, EditCause cause) {
            const QString id = project.layers().at(layerIndex).id();
            // What the selection's own refresh wrote is not the handler's.
            newScopes(log, &read);
            QElapsedTimer timer;
            const double cpuBefore = threadCpuMs();
            timer.start();
            onCadLayerModified(*context, project.findLayer(id),
                               context->canvas->layerEditor().takeEditRecord(cause, id));
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            callCpu = threadCpuMs() - cpuBefore;
            inCall = newScopes(log, &read);
            return ms;
        };
        // A trace or a VIA of the marked layer, as an engineer picks one between edits; the selection of its own
        // generator, so that the edits stay those of the seed. A pad or an area selected would route the edits of a
        // project with planes to the background.
        QRandomGenerator picks(7);
        const auto select = [&](int serial) {
            if (!selecting)
                return;
            const ProjectImage *marked = std::as_const(project).findLayer(markedLayer);
            const ObjectKind kind = serial % 2 == 0 ? ObjectKind::Trace : ObjectKind::Via;
            const qsizetype count = kind == ObjectKind::Trace ? marked->traces().size() : marked->vias().size();
            const int index = count > 0 ? picks.bounded(int(count)) : -1;
            context->canvas->setSelectedObject(layerObjectRef(*marked, kind, index), index);
        };
        // The VIA tool's click on an end of a drawn trace of a synchronized layer: a new through VIA there. An inner
        // layer only picks the through VIAs there, so the click is made on an outer layer of the group, which is then
        // the edited layer; a click on a through VIA's contact only selects it: another end is tried.
        const auto placeThroughVia = [&](int &layerIndex) {
            const ProjectImage &layer = project.layers().at(layerIndex);
            if (!ViaStack::isSynchronizedCopperLayer(layer))
                return false;
            for (int attempt = 0; attempt < 8; ++attempt) {
                const CADTrace &trace = layer.traces().at(random.random().bounded(int(layer.traces().size())));
                const QPointF point =
                    tracePoint(trace, random.random().bounded(2) == 0 ? 0 : int(trace.points.size()) - 1);
                for (int clicked = 0; clicked < project.layers().size(); ++clicked) {
                    const ProjectImage &outer = project.layers().at(clicked);
                    if (!ViaStack::isSynchronizedCopperLayer(outer) ||
                        outer.synchronizationGroupId() != layer.synchronizationGroupId())
                        continue;
                    const ViaStack::ThroughViaChange change = ViaStack::placeThroughVia(
                        project.layers(), project.viaLinks(), outer.id(), point, 0.8, 0.4, 0.0);
                    if (change.handled && change.error.isEmpty() && !change.after.layers.isEmpty()) {
                        ViaStack::restoreUndoState(project.layers(), project.viaLinks(), change.after);
                        layerIndex = clicked;
                        return true;
                    }
                }
            }
            return false;
        };
        // The delete key on a VIA, as the editor takes it: a contact of a through VIA is deleted with its through VIA
        // (the hole on TOP or BOTTOM, the contact alone on an inner layer), any other VIA alone. The VIA is drawn
        // as the plain edit draws it, so that the edits after it stay those of the seed. (Deleting one contact of
        // a through VIA by itself would leave its link without a MASTER VIA, which fails every plane of the group.)
        const auto deleteVia = [&](int layerIndex) {
            const ProjectImage &layer = project.layers().at(layerIndex);
            if (layer.vias().isEmpty())
                return false;
            const CADVia via = layer.vias().at(random.random().bounded(int(layer.vias().size())));
            const ViaStack::ThroughViaChange change =
                ViaStack::collectThroughViaDeletion(project.layers(), project.viaLinks(), layer.id(), via.id);
            if (change.handled && change.error.isEmpty() && !change.after.layers.isEmpty()) {
                ViaStack::restoreUndoState(project.layers(), project.viaLinks(), change.after);
                return true;
            }
            QList<CADVia> vias = layer.vias();
            vias.removeIf([&via](const CADVia &v) { return v.id == via.id; });
            project.layers()[layerIndex].setVias(vias);
            return true;
        };
        // The same edits made through the canvas's layer editor on the edited layer, drawing the same random numbers
        // in the same order as RandomEdits::apply (and as the two VIA edits above) where the editor allows.
        CADLayerEditor &editor = context->canvas->layerEditor();
        // The longest single editor call of the current edit: each click, drag step, release, key and layer switch is
        // an event of its own for a user.
        double longestCall = 0.0;
        const auto timed = [&longestCall](auto &&call) {
            QElapsedTimer timer;
            timer.start();
            const auto result = call();
            longestCall = std::max(longestCall, double(timer.nsecsElapsed()) / 1e6);
            return result;
        };
        const auto onLayer = [&](int layerIndex, int tool) -> ProjectImage & {
            ProjectImage *target = project.findLayer(std::as_const(project).layers().at(layerIndex).id());
            timed([&] {
                editor.setActiveLayer(target);
                editor.setTool(tool);
                return true;
            });
            return *target;
        };
        // The move tool's press on the object, a drag by `by` and the release.
        const auto moveWithEditor = [&](int layerIndex, ObjectKind objectKind, int index, const QPoint &by) {
            const std::optional<ObjectRef> ref =
                layerObjectRef(onLayer(layerIndex, PCBDrawingToolMoveObject), objectKind, index);
            if (!ref || !timed([&] { return editor.beginObjectMove(*ref, QPointF(0.0, 0.0), index); }))
                return false;
            if (!timed([&] { return editor.dragObject(QPointF(by)); })) {
                timed([&] { editor.cancelPendingOperations(); return true; });
                return false;
            }
            return timed([&] { return editor.finishObjectMove(); });
        };
        const auto deleteWithEditor = [&](int layerIndex, ObjectKind objectKind, int index) {
            const std::optional<ObjectRef> ref =
                layerObjectRef(onLayer(layerIndex, PCBDrawingToolNone), objectKind, index);
            return ref && timed([&] { return editor.deleteObject(*ref, index); });
        };
        const auto placeThroughViaWithEditor = [&](int &layerIndex) {
            const QString group = std::as_const(project).layers().at(layerIndex).synchronizationGroupId();
            if (!ViaStack::isSynchronizedCopperLayer(std::as_const(project).layers().at(layerIndex)))
                return false;
            for (int attempt = 0; attempt < 8; ++attempt) {
                const ProjectImage &layer = std::as_const(project).layers().at(layerIndex);
                const CADTrace &trace = layer.traces().at(random.random().bounded(int(layer.traces().size())));
                const QPointF point =
                    tracePoint(trace, random.random().bounded(2) == 0 ? 0 : int(trace.points.size()) - 1);
                for (int clicked = 0; clicked < project.layers().size(); ++clicked) {
                    const ProjectImage &outer = std::as_const(project).layers().at(clicked);
                    if (!ViaStack::isSynchronizedCopperLayer(outer) || outer.synchronizationGroupId() != group)
                        continue;
                    onLayer(clicked, PCBDrawingToolVia);
                    editor.setViaCopperDiameter(0.8);
                    editor.setViaDrillDiameter(0.4);
                    if (timed([&] { return editor.placeVia(point, 0.0); }) && !editor.lastViaPickedExisting()) {
                        layerIndex = clicked;
                        return true;
                    }
                }
            }
            return false;
        };
        const auto editWithEditor = [&](int layerIndex, RandomEdits::Kind kind) {
            QRandomGenerator &r = random.random();
            const auto somewhere = [&]() -> QPointF {
                const QList<CADTrace> &traces = std::as_const(project).layers().at(layerIndex).traces();
                const CADTrace &trace = traces.at(r.bounded(int(traces.size())));
                return tracePoint(trace, r.bounded(2) == 0 ? 0 : int(trace.points.size()) - 1);
            };
            const auto shift = [&]() { return QPoint(r.bounded(-60, 61), r.bounded(-60, 61)); };
            const auto count = [&](ObjectKind objectKind) {
                return layerObjectCount(std::as_const(project).layers().at(layerIndex), objectKind);
            };
            using Kind = RandomEdits::Kind;
            switch (kind) {
            case Kind::TraceDrawn: {
                const QPoint start = somewhere().toPoint();
                const QPoint second = start + shift();
                const QPoint s2 = shift();
                const QPoint third = start + s2 + shift();
                const double width = 0.1 + r.bounded(5) * 0.1;
                onLayer(layerIndex, PCBDrawingToolTrace);
                editor.setTraceRoutingMode(0);
                editor.setTraceWidth(width);
                const bool drawn = timed([&] { return editor.addTracePoint(QPointF(start), 0.0); }) &&
                                   timed([&] { return editor.addTracePoint(QPointF(second), 0.0); }) &&
                                   timed([&] { return editor.addTracePoint(QPointF(third), 0.0); }) && timed([&] { return editor.finishTraceDraft(); });
                if (!drawn)
                    timed([&] { editor.cancelPendingOperations(); return true; });
                return drawn;
            }
            case Kind::TraceMoved:
            case Kind::TraceWidened:
            case Kind::TraceDeleted: {
                if (count(ObjectKind::Trace) == 0)
                    return false;
                const int index = r.bounded(count(ObjectKind::Trace));
                if (kind == Kind::TraceDeleted)
                    return deleteWithEditor(layerIndex, ObjectKind::Trace, index);
                if (kind == Kind::TraceMoved)
                    return moveWithEditor(layerIndex, ObjectKind::Trace, index, shift());
                const double width =
                    std::as_const(project).layers().at(layerIndex).traces().at(index).width_mm * (1.5 + r.bounded(3));
                const std::optional<ObjectRef> ref =
                    layerObjectRef(onLayer(layerIndex, PCBDrawingToolNone), ObjectKind::Trace, index);
                return ref && timed([&] { return editor.editTraceWidth(*ref, width, index); });
            }
            case Kind::PadAdded: {
                const QPoint centre = somewhere().toPoint();
                onLayer(layerIndex, PCBDrawingToolRectPad);
                SmdPadToolSettings settings;
                settings.shape = SmdPadShapeRect;
                settings.widthMillimeters = 0.4;
                settings.heightMillimeters = 0.24;
                editor.setSmdPadToolSettings(settings);
                return timed([&] { return editor.placeSmdPad(centre); });
            }
            case Kind::PadMoved:
            case Kind::PadDeleted: {
                if (count(ObjectKind::Pad) == 0)
                    return false;
                const int index = r.bounded(count(ObjectKind::Pad));
                return kind == Kind::PadDeleted ? deleteWithEditor(layerIndex, ObjectKind::Pad, index)
                                                : moveWithEditor(layerIndex, ObjectKind::Pad, index, shift());
            }
            case Kind::ViaAdded: {
                // Off the groups (or where no through VIA could be placed): a plain VIA of the layer.
                const QPoint centre = somewhere().toPoint();
                const double radius = 10.0 + r.bounded(20);
                ProjectImage &layer = onLayer(layerIndex, PCBDrawingToolVia);
                const double mmPerPixel = layer.millimetersPerPixel() > 0.0 ? layer.millimetersPerPixel() : 0.1;
                editor.setViaCopperDiameter(2.0 * radius * mmPerPixel);
                editor.setViaDrillDiameter(radius * mmPerPixel);
                editor.setThroughViaPlacement(false);
                const bool placed = timed([&] { return editor.placeVia(QPointF(centre), 0.0); });
                editor.setThroughViaPlacement(true);
                return placed;
            }
            case Kind::ViaMoved:
            case Kind::ViaDeleted: {
                if (count(ObjectKind::Via) == 0)
                    return false;
                const int index = r.bounded(count(ObjectKind::Via));
                return kind == Kind::ViaDeleted ? deleteWithEditor(layerIndex, ObjectKind::Via, index)
                                                : moveWithEditor(layerIndex, ObjectKind::Via, index, shift());
            }
            case Kind::AreaAdded: {
                const QPoint corner = somewhere().toPoint();
                onLayer(layerIndex, PCBDrawingToolRectangularCopperArea);
                if (!timed([&] { return editor.beginRectangleArea(corner); }))
                    return false;
                return timed([&] { return editor.commitRectangleArea(corner + QPoint(150, 90)); });
            }
            case Kind::AreaMoved:
            case Kind::AreaDeleted: {
                if (count(ObjectKind::CopperArea) == 0)
                    return false;
                const int index = r.bounded(count(ObjectKind::CopperArea));
                return kind == Kind::AreaDeleted ? deleteWithEditor(layerIndex, ObjectKind::CopperArea, index)
                                                 : moveWithEditor(layerIndex, ObjectKind::CopperArea, index, shift());
            }
            }
            return false;
        };
        std::printf("%s: edits %s\n", qPrintable(QFileInfo(packed).fileName()),
                    direct ? "written into the project directly (--direct)" : "made through the layer editor");
        select(0);
        random.apply(project, plainLayer, RandomEdits::Kind::TraceWidened, 0);
        const double first = report(plainLayer, EditCause::Edit);
        const HandlerParts firstParts = handlerParts(inCall, first);
        const double enqueue = lastOf(inCall, "electrical.commit.enqueue");
        waitForBackground(*context);
        newScopes(log, &read);

        std::vector<double> handler, handlerCpu, connectivity, queued, landed, audit, copies;
        std::vector<double> partConnectivity, partViaLinks, partProperties, partMarkers, partProjections, partRest;
        int background = 0;
        // Per kind of edit and way it was followed: the handler call, the GUI thread's other events for it, the time
        // until published.
        struct Waits {
            std::vector<double> handler, handlerCpu, publishing, published, worker, edit, editCpu, editLongest;
        };
        std::map<std::pair<int, int>, Waits> perKind;
        // Edits on the worker: from the edit to its commit queued, from there to the task's start, from the task's
        // end to the window's thread, publishing, and the views and other events until the benchmark saw it.
        struct AroundTask {
            std::vector<double> beforeQueued, toTask, hop, publish, views;
        } aroundTask;
        EditFollowing following = EditFollowing::Nothing;
        context->editFollowed = [&following](EditFollowing f) { following = f; };
        const auto audited = [&](const QList<QPair<QByteArray, double>> &scopes) {
            for (const double ms : allOf(scopes, "electrical.audit.request"))
                audit.push_back(ms);
            for (const char *scope : {"electrical.commit.snapshot", "electrical.audit.snapshot"}) {
                for (const double ms : allOf(scopes, scope))
                    copies.push_back(ms);
            }
        };
        for (int serial = 1; serial <= edits; ++serial) {
            int layer = editable.at(random.random().bounded(int(editable.size())));
            const RandomEdits::Kind kind = RandomEdits::Kind(serial % RandomEdits::kKinds);
            select(serial);
            // The edit itself, on the GUI thread before the handler's call (its processor time beside).
            QElapsedTimer editTimer;
            const double editCpuBefore = threadCpuMs();
            longestCall = 0.0;
            editTimer.start();
            bool throughVia = false;
            bool made = false;
            if (direct) {
                throughVia = kind == RandomEdits::Kind::ViaAdded && placeThroughVia(layer);
                made = kind == RandomEdits::Kind::ViaDeleted ? deleteVia(layer)
                                                             : throughVia || random.apply(project, layer, kind, serial);
            } else {
                throughVia = kind == RandomEdits::Kind::ViaAdded && placeThroughViaWithEditor(layer);
                made = throughVia || editWithEditor(layer, kind);
            }
            const double editMs = double(editTimer.nsecsElapsed()) / 1e6;
            const double editCpu = threadCpuMs() - editCpuBefore;
            // --direct writes past the editor: its one write is the edit's one call.
            const double editLongest = direct ? editMs : longestCall;
            if (!made)
                continue;
            following = EditFollowing::Nothing;
            QElapsedTimer sinceEdit;
            sinceEdit.start();
            const qint64 editStart = AsyncConnectivityRebuild::now();
            const double whole = report(layer, throughVia ? EditCause::ViaPlacement : EditCause::Edit);
            const double cpu = callCpu;
            handler.push_back(whole);
            handlerCpu.push_back(cpu);
            const HandlerParts parts = handlerParts(inCall, whole);
            partConnectivity.push_back(parts.connectivity);
            partViaLinks.push_back(parts.viaLinks);
            partProperties.push_back(parts.properties);
            partMarkers.push_back(parts.markers);
            partProjections.push_back(parts.projections);
            partRest.push_back(parts.rest);
            if (each)
                std::printf("  edit %2d kind %2d: %7.2f ms (connectivity %.2f, VIA links %.2f, properties %.2f, "
                            "markers %.2f, projections %.2f, rest %.2f)\n",
                            serial, int(kind), whole, parts.connectivity, parts.viaLinks, parts.properties,
                            parts.markers, parts.projections, parts.rest);
            if (each) {
                // The phases of the connectivity update.
                std::printf("           update:");
                for (const auto &[name, ms] : std::as_const(inCall)) {
                    if (name.startsWith("electrical.incremental.") && name != "electrical.incremental.update")
                        std::printf(" %s %.2f", name.constData() + 23, ms);
                }
                std::printf("\n");
            }
            // The event loop runs between two edits of a user; a result that lands meanwhile is published then.
            const bool sent = context->connectivityRebuild->commitOutstanding();
            double publishedAt = -1.0;
            const auto notePublished = [&] {
                if (sent && publishedAt < 0.0 && !context->connectivityRebuild->commitOutstanding())
                    publishedAt = double(sinceEdit.nsecsElapsed()) / 1e6;
            };
            QApplication::processEvents();
            notePublished();
            if (pauseMs > 0) {
                QElapsedTimer paused;
                paused.start();
                while (paused.elapsed() < pauseMs) {
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, int(pauseMs - paused.elapsed()));
                    notePublished();
                }
            }
            const QList<QPair<QByteArray, double>> scopes = inCall + newScopes(log, &read);
            audited(scopes);
            // The update on the GUI thread, within the call (a follow on the worker writes the same scope).
            const double spent = lastOf(inCall, "electrical.incremental.update");
            if (sent) {
                ++background;
                queued.push_back(spent + lastOf(inCall, "electrical.commit.enqueue"));
                waitForBackground(*context);
                notePublished();
                // A follow on the worker that the engine could not take rebuilt the copy whole instead.
                const int way = following == EditFollowing::Worker && !context->connectivityRebuild->lastFollowed()
                                    ? kWorkerRebuilt
                                    : int(following);
                Waits &waits = perKind[{int(kind), way}];
                waits.handler.push_back(whole);
                waits.handlerCpu.push_back(cpu);
                waits.edit.push_back(editMs);
                waits.editCpu.push_back(editCpu);
                waits.editLongest.push_back(editLongest);
                waits.published.push_back(publishedAt);
                const QList<QPair<QByteArray, double>> after = scopes + newScopes(log, &read);
                // The GUI thread's other work for the edit, each an event of its own: the worker's copy made when
                // the delay ends, and publishing with the views refreshed after it (taking the reference the
                // rebuild prepared beside it included).
                const double publishing =
                    lastOf(after, "electrical.commit.apply") + lastOf(after, "electrical.rebuild.finished");
                landed.push_back(publishing);
                waits.publishing.push_back(std::max(publishing, lastOf(after, "electrical.commit.snapshot")));
                // The task on the worker, from its start to its result; the rest of the wait is the window's.
                waits.worker.push_back(lastOf(after, "electrical.commit.background"));
                // The wait around the task, step by step, when the result published is this edit's.
                const AsyncConnectivityRebuild::Timeline &steps = context->connectivityRebuild->lastTimeline();
                if (steps.queued >= editStart && steps.taskBegan > 0 && publishedAt >= 0.0) {
                    const auto ms = [](qint64 from, qint64 to) { return double(to - from) / 1e6; };
                    aroundTask.beforeQueued.push_back(ms(editStart, steps.queued));
                    aroundTask.toTask.push_back(ms(steps.queued, steps.taskBegan));
                    aroundTask.hop.push_back(ms(steps.taskEnded, steps.delivered));
                    aroundTask.publish.push_back(ms(steps.delivered, steps.published));
                    aroundTask.views.push_back(publishedAt - ms(editStart, steps.published));
                    if (each)
                        std::printf("           around the task: commit %.2f, to the task %.2f, back to the window "
                                    "%.2f, publish %.2f, views and events %.2f ms\n",
                                    aroundTask.beforeQueued.back(), aroundTask.toTask.back(), aroundTask.hop.back(),
                                    aroundTask.publish.back(), aroundTask.views.back());
                }
                audited(after);
                if (each) {
                    // The scopes after the call (the worker's), summed by name in the order they first ended.
                    QList<QPair<QByteArray, double>> sums;
                    for (const auto &[name, ms] : after.mid(inCall.size())) {
                        const auto at = std::find_if(sums.begin(), sums.end(),
                                                     [&name](const auto &sum) { return sum.first == name; });
                        if (at == sums.end())
                            sums.append({name, ms});
                        else
                            at->second += ms;
                    }
                    std::printf("           worker (published %.1f ms):", publishedAt);
                    for (const auto &[name, ms] : std::as_const(sums))
                        std::printf(" %s %.1f", name.constData(), ms);
                    std::printf("\n");
                    // The planes as published: a fill that failed pours nothing and makes the edits after it cheap.
                    int planes = 0, filled = 0;
                    qint64 elements = 0;
                    QStringList errors;
                    for (const ProjectImage &l : std::as_const(project).layers()) {
                        for (const CopperArea &area : l.copperAreas()) {
                            if (!area.ground_plane)
                                continue;
                            ++planes;
                            filled += area.fill_valid ? 1 : 0;
                            elements += area.fill_path.elementCount();
                            if (!area.fill_error.isEmpty() && errors.size() < 2)
                                errors.append(area.fill_error.left(120));
                        }
                    }
                    std::printf("           planes: %d, filled %d, fill path elements %lld%s%s\n", planes, filled,
                                static_cast<long long>(elements), errors.isEmpty() ? "" : ", first errors: ",
                                qPrintable(errors.join(QStringLiteral(" | "))));
                }
            } else {
                connectivity.push_back(spent);
                Waits &waits = perKind[{int(kind), int(following)}];
                waits.handler.push_back(whole);
                waits.handlerCpu.push_back(cpu);
                waits.edit.push_back(editMs);
                waits.editCpu.push_back(editCpu);
                waits.editLongest.push_back(editLongest);
                waits.published.push_back(whole);
            }
        }
        const auto line = [](const char *what, std::vector<double> times) {
            if (times.empty())
                return;
            const double longest = *std::max_element(times.cbegin(), times.cend());
            const BenchTiming t = summarizeTimes(std::move(times));
            std::printf("  %-52s median %7.2f ms   max %7.2f ms\n", what, t.median, longest);
        };
        std::printf("%s: first edit after opening %.1f ms (of which queueing the rebuild %.1f ms)\n",
                    qPrintable(QFileInfo(packed).fileName()), first, enqueue);
        std::printf("  first edit's parts: connectivity %.1f, VIA links %.1f, properties %.1f, markers %.1f, "
                    "projections %.1f, rest %.1f ms\n",
                    firstParts.connectivity, firstParts.viaLinks, firstParts.properties, firstParts.markers,
                    firstParts.projections, firstParts.rest);
        line("connectivity on the GUI thread, edit followed in place", connectivity);
        line("connectivity on the GUI thread, edit sent to the worker", queued);
        line("connectivity on the GUI thread, worker's result published", landed);
        line("asking the background audit for the state's report", audit);
        line("a worker's copy, made when its delay ends (an event of its own)", copies);
        line("whole handler call (views refreshed too)", handler);
        line("  its processor time on the GUI thread", handlerCpu);
        line("  its part: connectivity", partConnectivity);
        line("  its part: VIA links kept in step with the VIAs", partViaLinks);
        line("  its part: properties panel and network highlight", partProperties);
        line("  its part: electrical markers", partMarkers);
        line("  its part: VIA projections", partProjections);
        line("  its part: the rest (layer info, overlay)", partRest);
        std::printf("  %zu edits followed in place, %d sent to the worker\n", connectivity.size(), background);
        const auto cell = [](const std::vector<double> &times) {
            if (times.empty())
                return QStringLiteral("      -         -");
            const double longest = *std::max_element(times.cbegin(), times.cend());
            return QStringLiteral("%1 %2").arg(summarizeTimes(times).median, 7, 'f', 1).arg(longest, 9, 'f', 1);
        };
        std::printf("  per kind of edit (median and max, ms):  %-9s n  GUI call med/max   its CPU med/max   "
                    "GUI other med/max     published med/max   worker task med/max   the edit med/max (its CPU)   "
                    "its longest call med/max\n",
                    "followed");
        std::vector<double> windowWaits;
        for (const auto &[key, waits] : perKind) {
            std::printf("  %-30s %-17s %2zu %s   %s   %s   %s   %s   %s (%s)   %s\n",
                        kindName(RandomEdits::Kind(key.first)), followingName(key.second), waits.handler.size(),
                        qPrintable(cell(waits.handler)), qPrintable(cell(waits.handlerCpu)),
                        qPrintable(cell(waits.publishing)), qPrintable(cell(waits.published)),
                        qPrintable(cell(waits.worker)), qPrintable(cell(waits.edit)), qPrintable(cell(waits.editCpu)),
                        qPrintable(cell(waits.editLongest)));
            for (size_t i = 0; i < waits.worker.size(); ++i) {
                if (waits.published.at(i) >= 0.0 && waits.worker.at(i) > 0.0)
                    windowWaits.push_back(waits.published.at(i) - waits.worker.at(i));
            }
        }
        line("edits on the worker: published after less the worker's task", windowWaits);
        line("  of which the edit until its commit is queued", aroundTask.beforeQueued);
        line("  of which the commit until the task's work begins", aroundTask.toTask);
        line("  of which the task's end until the window's thread has it", aroundTask.hop);
        line("  of which publishing into the open project", aroundTask.publish);
        line("  of which the views and other events after it", aroundTask.views);
        std::vector<double> all, allGui;
        for (const auto &[key, waits] : perKind) {
            all.insert(all.end(), waits.published.cbegin(), waits.published.cend());
            allGui.insert(allGui.end(), waits.handler.cbegin(), waits.handler.cend());
            allGui.insert(allGui.end(), waits.publishing.cbegin(), waits.publishing.cend());
        }
        line("every edit: published after", all);
        line("every edit: longest GUI-thread block (call or publish)", allGui);
        if (!direct) {
            // What the user waits for from the action: the editor's own call, then the follow until published; and
            // the longest block of the GUI thread counting the editor's call.
            std::vector<double> fromAction, allBlocks = allGui, longestBlocks = allGui;
            for (const auto &[key, waits] : perKind) {
                for (size_t i = 0; i < waits.published.size(); ++i) {
                    if (waits.published.at(i) >= 0.0)
                        fromAction.push_back(waits.edit.at(i) + waits.published.at(i));
                }
                allBlocks.insert(allBlocks.end(), waits.edit.cbegin(), waits.edit.cend());
                longestBlocks.insert(longestBlocks.end(), waits.editLongest.cbegin(), waits.editLongest.cend());
            }
            line("every edit: from the editor's call until published", fromAction);
            line("every edit: longest GUI-thread block (the edit, call or publish)", allBlocks);
            line("every edit: longest GUI-thread block (one editor call, call or publish)", longestBlocks);
        }
        if (kicad) {
            const std::vector<double> after = kicadWarm(kicadBoard, 3);
            kicadTimes.insert(kicadTimes.end(), after.cbegin(), after.cend());
            if (kicadTimes.empty()) {
                std::printf("  KiCad: no board in KiCad or no KiCad python module\n");
            } else {
                const double fastest = *std::min_element(kicadTimes.cbegin(), kicadTimes.cend());
                std::printf("  KiCad warm BuildConnectivity (%zu runs, before and after ours): min %.1f ms, "
                            "median %.1f ms\n",
                            kicadTimes.size(), fastest, summarizeTimes(kicadTimes).median);
            }
        }
    }
    return 0;
}
