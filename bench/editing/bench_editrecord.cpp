// The edit record of the layer editor on a real board: random single-object edits of several kinds made through the
// editor on every copper layer, each followed by two records of it taken in turn: the one the editor takes (read
// where it wrote) and the one a recorder told of nothing takes (every changed list compared whole). Reports per kind
// the median and the slowest of each, and how many lists each read.
//
// Run by hand: bench_editing_editrecord [--edits N] [board.vlm]

#include "benchsupport.h"
#include "cadlayereditor.h"
#include "layerobjectref.h"
#include "projectfile.h"
#include "throughviamodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// The loop in main turns a running number into a Kind with serial % kKinds, and kindName uses the
// value as an index. The values must therefore run from 0 without gaps, and kKinds and the name
// table must change together with this list. Try 11, for example, gives 11 % 8 = 3, ViaAdded.
enum class Kind { TraceMoved, TraceWidened, TraceDeleted, ViaAdded, ViaMoved, ViaDeleted, PadAdded, AreaAdded };
constexpr int kKinds = 8;

const char *kindName(Kind kind) {
    static const char *names[] = {"trace moved", "trace widened", "trace deleted", "VIA added",
                                  "VIA moved",   "VIA deleted",   "pad added",     "area added"};
    return names[int(kind)];
}

// The comparisons kept for the followers would answer the second record of the same lists at once.
void forgetComparisons() {
    keptListComparisons<CADTrace>().clear();
    keptListComparisons<CADPad>().clear();
    keptListComparisons<CADVia>().clear();
    keptListComparisons<ViaLinking::Link>().clear();
}

// The samples of one kind of edit, in milliseconds. Each counted edit appends to both vectors, so
// they stay equally long and the table can print one n for both. toldLists and wholeListsTold add
// up what the editor's own record read, wholeLists what the untold recorder read.
struct Times {
    std::vector<double> told, whole;
    int toldLists = 0, wholeListsTold = 0, wholeLists = 0;
};

double slowest(const std::vector<double> &v) {
    // The end iterator of an empty vector must not be dereferenced, hence the 0.
    return v.empty() ? 0.0 : *std::max_element(v.cbegin(), v.cend());
}

} // namespace

// Returns 1 when the board can't be read or has no usable copper layer, 2 as soon as the two
// records of an edit differ, and 0 otherwise.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int edits = 40;
    const int at = int(args.indexOf(QStringLiteral("--edits")));
    if (at >= 0 && at + 1 < args.size()) {
        edits = args.at(at + 1).toInt();
        // Taking out the option and its value leaves the board path as the first argument, whether
        // it stood before or after them.
        args.remove(at, 2);
    }
    const QString path = args.isEmpty() ? QStringLiteral("/tmp/i67boards/video8.vlm") : args.first();
    CADProject project;
    QString error;
    if (!readProjectFile(path, &project, &error)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    CADLayerEditor editor;
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setPatterns(&project.patterns());
    editor.setComponentInstances(&project.componentInstances());
    editor.setThroughViaPlacement(true);
    QList<int> copper;
    for (int i = 0; i < project.layers().size(); ++i) {
        const ProjectImage &layer = project.layers().at(i);
        // Traces are required because several kinds take their place on the layer from a trace:
        // new pads and areas start at one, new VIAs near the end of one.
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER") &&
            !layer.traces().isEmpty() && !layer.isLocked())
            copper.append(i);
    }
    if (copper.isEmpty())
        return 1;
    // These are the same lists the editor writes to, so both recorders look at one state of the
    // project.
    const EditRecorder::Sources sources{&project.layers(), &project.viaLinks(), &project.componentInstances(),
                                        &project.patterns()};
    EditRecorder whole;
    // Both recorders start here, before the first edit, so that their records cover the same
    // changes and can be compared.
    whole.reset(sources);
    editor.restartEditRecord();
    std::printf("board %s, %d copper layers, load %s\n", qPrintable(path), int(copper.size()),
                qPrintable(machineLoad()));

    // The fixed seed repeats the same draws on each run, which keeps two runs on the same board
    // comparable.
    QRandomGenerator random(13);
    std::map<int, Times> perKind;
    int made = 0;
    // serial counts the tries and made the edits that went through. A kind can fail on the layer
    // drawn, for example with no VIA to delete, so four tries are allowed per wanted edit: 40
    // edits end after 160 tries at the latest. A failed try still moves on to the next kind.
    for (int serial = 0; made < edits && serial < edits * 4; ++serial) {
        const Kind kind = Kind(serial % kKinds);
        ProjectImage *layer = &project.layers()[copper.at(int(random.bounded(int(copper.size()))))];
        editor.setActiveLayer(layer);
        // Gives -1 for an empty list. The kinds that move, widen or delete pass the index to
        // layerObjectRef and edit only if that returns an object.
        const auto pick = [&](qsizetype n) { return n > 0 ? int(random.bounded(int(n))) : -1; };
        const int trace = pick(layer->traces().size());
        const int via = pick(layer->vias().size());
        bool done = false;
        switch (kind) {
        case Kind::TraceMoved:
        case Kind::ViaMoved: {
            editor.setTool(PCBDrawingToolMoveObject);
            const ObjectKind objectKind = kind == Kind::TraceMoved ? ObjectKind::Trace : ObjectKind::Via;
            const int index = kind == Kind::TraceMoved ? trace : via;
            const std::optional<ObjectRef> object = layerObjectRef(*layer, objectKind, index);
            if (object && editor.beginObjectMove(*object, QPointF(0, 0), index)) {
                // Two drag steps come before the finish, as in a move by hand; only the result of
                // the finish decides whether the edit counts.
                editor.dragObject(QPointF(2.5, -1.5));
                editor.dragObject(QPointF(4.0, -3.0));
                done = editor.finishObjectMove();
            }
            break;
        }
        case Kind::TraceWidened:
            if (const std::optional<ObjectRef> object = layerObjectRef(*layer, ObjectKind::Trace, trace))
                done = editor.editTraceWidth(*object, 0.3 + random.bounded(0.3), trace);
            break;
        case Kind::TraceDeleted:
            if (const std::optional<ObjectRef> object = layerObjectRef(*layer, ObjectKind::Trace, trace))
                done = editor.deleteObject(*object, trace);
            break;
        case Kind::ViaAdded: {
            // A new VIA (a through VIA on a synchronized layer) near a trace end; a click on a VIA there only
            // picks it, and an inner layer of a group only picks: other places and layers are tried.
            editor.setTool(PCBDrawingToolVia);
            for (int attempt = 0; attempt < 16 && !done; ++attempt) {
                ProjectImage *clicked = &project.layers()[copper.at(int(random.bounded(int(copper.size()))))];
                editor.setActiveLayer(clicked);
                editor.setTool(PCBDrawingToolVia);
                const CADTrace &t = clicked->traces().at(pick(clicked->traces().size()));
                const QPointF end = tracePoint(t, random.bounded(2) == 0 ? 0 : int(t.points.size()) - 1);
                // Each axis is shifted by -20 to just under 20, so a draw of 25.0 gives +5.
                // lastViaPickedExisting is asked only after placeVia has succeeded, since it
                // speaks of that click.
                done = editor.placeVia(end + QPointF(random.bounded(40.0) - 20.0, random.bounded(40.0) - 20.0), 0.0) &&
                       !editor.lastViaPickedExisting();
                // The records below are taken under the id of the layer edited, so layer has to
                // follow the one clicked and not stay with the one drawn at the top of the round.
                layer = clicked;
            }
            break;
        }
        case Kind::ViaDeleted:
            if (const std::optional<ObjectRef> object = layerObjectRef(*layer, ObjectKind::Via, via))
                done = editor.deleteObject(*object, via);
            break;
        case Kind::PadAdded:
            editor.setTool(PCBDrawingToolRectPad);
            done = editor.placeSmdPad(tracePoint(layer->traces().at(trace), 0).toPoint() + QPoint(7, 7));
            break;
        case Kind::AreaAdded: {
            editor.setTool(PCBDrawingToolRectangularCopperArea);
            const QPoint corner = tracePoint(layer->traces().at(trace), 0).toPoint();
            // The area is committed only if it could be begun; its corners lie 40 by 30 apart.
            done = editor.beginRectangleArea(corner) && editor.commitRectangleArea(corner + QPoint(40, 30));
            break;
        }
        }
        const QString id = layer->id();
        forgetComparisons();
        QElapsedTimer timer;
        timer.start();
        // Both records are taken even if the edit did not go through, so that the recorders stay
        // in step and whatever a failed try may have changed does not end up in the records of the
        // next edit.
        const EditRecord expected = whole.take(sources, id, EditCause::Edit);
        const double wholeMs = double(timer.nsecsElapsed()) / 1e6;
        const int wholeLists = whole.lastCounts().wholeLists;
        // Cleared a second time, or the editor's record would profit from the comparisons the
        // first one has just made.
        forgetComparisons();
        timer.restart();
        const EditRecord record = editor.takeEditRecord(EditCause::Edit, id);
        const double toldMs = double(timer.nsecsElapsed()) / 1e6;
        // Compared before any time is kept, because the time of a record with other contents would
        // mean nothing. The added, removed and changed objects and the changed layers must all
        // agree.
        if (record.added != expected.added || record.removed != expected.removed ||
            record.changed != expected.changed || record.layersChanged != expected.layersChanged) {
            std::fprintf(stderr, "edit %d (%s): the records differ\n", serial, kindName(kind));
            return 2;
        }
        if (!done)
            continue;
        ++made;
        Times &times = perKind[int(kind)];
        times.whole.push_back(wholeMs);
        times.told.push_back(toldMs);
        times.wholeLists += wholeLists;
        times.toldLists += editor.lastEditRecordCounts().toldLists;
        times.wholeListsTold += editor.lastEditRecordCounts().wholeLists;
    }
    std::printf("  %-14s %3s  %-22s %-22s %s\n", "kind", "n", "read where written", "compared whole",
                "lists read where written / compared whole (new; old)");
    // The map is sorted by the value of Kind, so the rows follow the order of the enum. A kind
    // without a successful edit has no entry and gets no row.
    for (const auto &[kind, times] : perKind) {
        std::printf("  %-14s %3zu  %7.3f / %7.3f ms     %7.3f / %7.3f ms     %d / %d; %d\n", kindName(Kind(kind)),
                    times.told.size(), summarizeTimes(times.told).median, slowest(times.told),
                    summarizeTimes(times.whole).median, slowest(times.whole), times.toldLists, times.wholeListsTold,
                    times.wholeLists);
    }
    return 0;
}
