#include "objectat.h"
#include "viaeditorfixture.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <tuple>

using namespace fixtures;

// The record of what each commit of the layer editor changed: every object it added, removed or changed on every
// layer it wrote, and nothing it did not touch.
class EditRecordTest : public QObject {
    Q_OBJECT

private slots:
    void throughViaEditsNameEveryLayerAndTheLink();
    void objectEditsOfTheActiveLayer();
    void refillsAndUntouchedListsAreNoChange();
    void aLayerCalibratedAnewIsALayerChange();
    void laterRecordsFoldIntoEarlierOnes();
    void aRecordPutBackAtTheEndIsTheOnlyChange_data();
    void aRecordPutBackAtTheEndIsTheOnlyChange();
    void aThroughViaEditFarFromTheLinksEndIsReadWhereWritten_data();
    void aThroughViaEditFarFromTheLinksEndIsReadWhereWritten();
    void recordsReadWhereTheEditorWroteAreTheWholeComparisons_data();
    void recordsReadWhereTheEditorWroteAreTheWholeComparisons();
    void undoStepsStoredFromTheEditorsWritesGiveBackTheirStates_data();
    void undoStepsStoredFromTheEditorsWritesGiveBackTheirStates();
};

namespace {

QList<ObjectRef> ofKind(const QList<ObjectRef> &refs, ObjectKind kind) {
    QList<ObjectRef> found;
    std::copy_if(refs.cbegin(), refs.cend(), std::back_inserter(found),
                 [kind](const ObjectRef &ref) { return ref.kind == kind; });
    return found;
}

// Every VIA of the link on the layers it names, as the record names them.
QList<ObjectRef> viasOfLink(const CADProject &project, const QString &linkId) {
    QList<ObjectRef> refs;
    for (const ProjectImage &layer : project.layers()) {
        for (const CADVia &via : layer.vias()) {
            if (via.inter_layer_link_id == linkId)
                refs.append({ObjectKind::Via, layer.id(), via.id});
        }
    }
    std::sort(refs.begin(), refs.end());
    return refs;
}

} // namespace

void EditRecordTest::throughViaEditsNameEveryLayerAndTheLink() {
    ViaEditorFixture f;
    f.editor.restartEditRecord();
    const ViaLinking::Link link = f.throughVia();
    EditRecord placed = f.editor.takeEditRecord(EditCause::ViaPlacement, QStringLiteral("top"));
    QCOMPARE(placed.cause, EditCause::ViaPlacement);
    QCOMPARE(placed.layerId, QStringLiteral("top"));
    const QList<ObjectRef> vias = viasOfLink(f.project, link.id);
    QVERIFY(vias.size() >= 2); // a VIA record on each layer where the through VIA has copper
    QCOMPARE(ofKind(placed.added, ObjectKind::Via), vias);
    QCOMPARE(ofKind(placed.added, ObjectKind::ViaLink), (QList<ObjectRef>{{ObjectKind::ViaLink, QString(), link.id}}));
    QVERIFY(placed.removed.isEmpty() && placed.changed.isEmpty() && !placed.layersChanged);
    QStringList layers;
    for (const ObjectRef &via : vias)
        layers.append(via.layerId);
    QCOMPARE(placed.layerIds(), layers);
    QCOMPARE(placed.onlyAdded(ObjectKind::Via), f.project.findLayer(QStringLiteral("top"))->vias().last().id);

    // Undone, the same objects are removed; nothing was changed twice.
    QVERIFY(f.editor.undo());
    const EditRecord undone = f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top"));
    QCOMPARE(undone.removed, placed.added);
    QVERIFY(undone.added.isEmpty() && undone.changed.isEmpty());
    // A record with nothing new is empty.
    QVERIFY(f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top")).isEmpty());
}

void EditRecordTest::objectEditsOfTheActiveLayer() {
    ViaEditorFixture f;
    f.editor.setTool(PCBDrawingToolTrace);
    QVERIFY(f.editor.addTracePoint(QPointF(10, 10), 1.0));
    QVERIFY(f.editor.addTracePoint(QPointF(60, 10), 1.0));
    QVERIFY(f.editor.finishTraceDraft());
    const QString traceId = f.layer(QStringLiteral("top")).traces().last().id;
    const ObjectRef trace{ObjectKind::Trace, QStringLiteral("top"), traceId};
    const EditRecord drawn = f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top"));
    QCOMPARE(drawn.added, QList<ObjectRef>{trace});

    QVERIFY(f.editor.editTraceWidth(
        objectAt(f.editor, ObjectKind::Trace, int(f.layer(QStringLiteral("top")).traces().size()) - 1), 1.0));
    const EditRecord widened = f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top"));
    QCOMPARE(widened.changed, QList<ObjectRef>{trace});
    QVERIFY(widened.added.isEmpty() && widened.removed.isEmpty());

    const int last = int(f.layer(QStringLiteral("top")).traces().size()) - 1;
    QVERIFY(f.editor.deleteObject(objectAt(f.editor, ObjectKind::Trace, last), last));
    const EditRecord deleted = f.editor.takeEditRecord(EditCause::Delete, QStringLiteral("top"));
    QCOMPARE(deleted.removed, QList<ObjectRef>{trace});
    QVERIFY(deleted.added.isEmpty() && deleted.changed.isEmpty());
}

void EditRecordTest::refillsAndUntouchedListsAreNoChange() {
    ViaEditorFixture f;
    ProjectImage &inner = f.layer(QStringLiteral("inner1"));
    CopperArea plane = makeRectangleCopperArea(QStringLiteral("plane"), QPoint(10, 10), QPoint(200, 200));
    plane.ground_plane = true;
    inner.setCopperAreas({plane});
    f.editor.restartEditRecord();
    // A refill writes fill results only: no edit.
    QList<CopperArea> areas = inner.copperAreas();
    areas[0].fill_valid = true;
    areas[0].fill_error = QStringLiteral("refilled");
    inner.setCopperAreas(areas);
    // A list copied and stored back unchanged.
    inner.setTraces(QList<CADTrace>(inner.traces()));
    QVERIFY(f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top")).isEmpty());
    // Its clearance is an edit of the area.
    areas[0].ground_clearance_mm = 0.5;
    inner.setCopperAreas(areas);
    QCOMPARE(f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top")).changed,
             (QList<ObjectRef>{{ObjectKind::CopperArea, QStringLiteral("inner1"), QStringLiteral("plane")}}));
}

void EditRecordTest::aLayerCalibratedAnewIsALayerChange() {
    ViaEditorFixture f;
    f.editor.restartEditRecord();
    f.layer(QStringLiteral("inner2")).setSynchronizationTransform(QTransform::fromTranslate(3, 0));
    const EditRecord record = f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top"));
    QVERIFY(record.layersChanged);
    QVERIFY(!record.isEmpty());
    QVERIFY(f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top")).isEmpty());
}

void EditRecordTest::laterRecordsFoldIntoEarlierOnes() {
    const ObjectRef a{ObjectKind::Via, QStringLiteral("top"), QStringLiteral("a")};
    const ObjectRef b{ObjectKind::Trace, QStringLiteral("top"), QStringLiteral("b")};
    const ObjectRef c{ObjectKind::Pad, QStringLiteral("top"), QStringLiteral("c")};
    EditRecord first;
    first.cause = EditCause::Delete;
    first.added = {a};
    first.removed = {b};
    first.changed = {c};
    EditRecord later;
    later.removed = {a, c};
    later.added = {b};
    first.append(later);
    // Added and removed again: nothing; removed and back: changed; changed and removed: removed.
    QCOMPARE(first.added, QList<ObjectRef>{});
    QCOMPARE(first.changed, QList<ObjectRef>{b});
    QCOMPARE(first.removed, QList<ObjectRef>{c});
    QCOMPARE(first.cause, EditCause::Delete);
}

// A short list and one whose shifted records are too many to compare one by one.
void EditRecordTest::aRecordPutBackAtTheEndIsTheOnlyChange_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("5 traces") << 5;
    QTest::newRow("1200 traces") << 1200;
}

void EditRecordTest::aRecordPutBackAtTheEndIsTheOnlyChange() {
    QFETCH(int, count);
    ViaEditorFixture f;
    ProjectImage &top = f.layer(QStringLiteral("top"));
    QList<CADTrace> traces;
    for (int i = 0; i < count; ++i) {
        CADTrace trace;
        trace.id = QStringLiteral("t%1").arg(i);
        trace.points = {QPoint(10, 10 + 20 * i), QPoint(60, 10 + 20 * i)};
        traces.append(trace);
    }
    top.setTraces(traces);
    f.editor.restartEditRecord();
    const auto trace = [](const CADTrace &t) { return ObjectRef{ObjectKind::Trace, QStringLiteral("top"), t.id}; };
    // The second trace taken out and its new form put at the end: the traces after it only moved.
    traces = top.traces();
    CADTrace moved = traces.takeAt(1);
    moved.width_mm += 0.1;
    traces.append(moved);
    top.setTraces(traces);
    EditRecord record = f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top"));
    QCOMPARE(record.changed, QList<ObjectRef>{trace(moved)});
    QVERIFY(record.added.isEmpty() && record.removed.isEmpty());
    // One taken out and put back unchanged, another changed in place, a third deleted and a new one appended.
    traces = top.traces();
    traces.append(traces.takeAt(2));
    traces[0].width_mm += 0.2;
    const CADTrace deleted = traces.takeAt(3);
    CADTrace fresh = deleted;
    fresh.id = QStringLiteral("fresh");
    traces.append(fresh);
    top.setTraces(traces);
    record = f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top"));
    QCOMPARE(record.changed, QList<ObjectRef>{trace(traces.at(0))});
    QCOMPARE(record.removed, QList<ObjectRef>{trace(deleted)});
    QCOMPARE(record.added, QList<ObjectRef>{trace(fresh)});
    // Nothing but a reorder: the moved traces still read as touched.
    traces = top.traces();
    traces.move(0, traces.size() - 1);
    top.setTraces(traces);
    const EditRecord reordered = f.editor.takeEditRecord(EditCause::Edit, QStringLiteral("top"));
    QVERIFY(reordered.touches(ObjectKind::Trace));
    QVERIFY(reordered.added.isEmpty() && reordered.removed.isEmpty());
}

namespace {

// Edits of every kind made through the editor at random on the through-VIA group, each followed by its record:
// drawing, placing, moves and vertex drags (cancelled too), deletes of one object and of selections, pastes, pad
// copies and moves to another layer, property edits, undo and redo, steps joined under a run key, layer switches,
// and lists written past the editor (changed, copied, replaced).
struct RandomEditor {
    ViaEditorFixture &f;
    QRandomGenerator random;
    int pasted = 0;

    RandomEditor(ViaEditorFixture &fixture, quint32 seed) : f(fixture), random(seed) {}

    int below(qsizetype n) { return n > 0 ? int(random.bounded(int(n))) : -1; }
    QPointF point() { return QPointF(20 + random.bounded(900.0), 20 + random.bounded(900.0)); }
    QPoint pixel() { return point().toPoint(); }
    ProjectImage &active() { return *f.editor.activeLayer(); }
    ObjectRef any(ObjectKind kind, int *at) {
        const ProjectImage &layer = active();
        const qsizetype n = kind == ObjectKind::Trace ? layer.traces().size()
                            : kind == ObjectKind::Pad ? layer.pads().size()
                            : kind == ObjectKind::Via ? layer.vias().size()
                                                      : layer.copperAreas().size();
        *at = below(n);
        return objectAt(f.editor, kind, *at);
    }
    ObjectKind kind() {
        static const ObjectKind kinds[] = {ObjectKind::Trace, ObjectKind::Pad, ObjectKind::Via, ObjectKind::CopperArea};
        return kinds[below(4)];
    }
    // A point of an object of the layer, where the vertex drags pick.
    QPoint vertexOf(bool area) {
        const ProjectImage &layer = active();
        if (area) {
            const int i = below(layer.copperAreas().size());
            return i < 0 || layer.copperAreas().at(i).outline.isEmpty() ? pixel()
                                                                        : layer.copperAreas().at(i).outline.first();
        }
        const int i = below(layer.traces().size());
        return i < 0 ? pixel() : layer.traces().at(i).points.last();
    }

    // One edit (or a few under one run key); the cause the canvas would report with it.
    EditCause edit() {
        CADLayerEditor &e = f.editor;
        int at = -1;
        switch (below(19)) {
        case 0: {
            e.setTool(PCBDrawingToolTrace);
            e.addTracePoint(point(), 0.0);
            for (int k = 0, n = 1 + below(3); k < n; ++k)
                e.addTracePoint(point(), 0.0);
            if (below(3) > 0)
                e.finishTraceDraft();
            return EditCause::Edit;
        }
        case 1:
            e.setThroughViaPlacement(below(2) == 0);
            e.setTool(PCBDrawingToolVia);
            e.placeVia(point(), 2.0);
            return EditCause::ViaPlacement;
        case 2:
            e.setTool(PCBDrawingToolRectPad + below(4));
            e.placeSmdPad(pixel());
            return EditCause::PadPlacement;
        case 3: {
            e.setTool(PCBDrawingToolRectangularCopperArea);
            const QPoint corner = pixel();
            e.beginRectangleArea(corner);
            e.commitRectangleArea(corner + QPoint(20 + below(60), 20 + below(60)));
            return EditCause::AreaPlacement;
        }
        case 4: {
            e.setTool(PCBDrawingToolPolygonCopperArea);
            const QPoint start = pixel();
            for (const QPoint &step : {QPoint(0, 0), QPoint(50, 0), QPoint(60, 40), QPoint(0, 45)})
                e.addAreaPolygonPoint(start + step);
            e.commitCopperArea();
            return EditCause::AreaPlacement;
        }
        case 5: {
            e.setTool(PCBDrawingToolMoveObject);
            const ObjectRef object = any(kind(), &at);
            const QPointF from = point();
            if (e.beginObjectMove(object, from, at)) {
                for (int k = 0, n = 1 + below(3); k < n; ++k)
                    e.dragObject(from + QPointF(random.bounded(30.0) - 15.0, random.bounded(30.0) - 15.0));
                if (below(5) == 0)
                    e.cancelPendingOperations();
                else
                    e.finishObjectMove();
            }
            return EditCause::ObjectMove;
        }
        case 6: {
            const bool area = below(2) == 0;
            e.setTool(area ? PCBDrawingToolCopperAreaVertexEdit : PCBDrawingToolTraceVertexEdit);
            const QPoint vertex = vertexOf(area);
            if (area ? e.beginAreaVertexDrag(vertex, 2.0) : e.beginTraceVertexDrag(vertex, 2.0)) {
                const QPoint to = vertex + QPoint(below(9) - 4, below(9) - 4);
                area ? e.dragAreaVertex(to) : e.dragTraceVertex(to);
                area ? e.finishAreaVertexDrag() : e.finishTraceVertexDrag();
            }
            return EditCause::Edit;
        }
        case 7: {
            const ObjectRef object = any(kind(), &at);
            e.deleteObject(object, at);
            return EditCause::Delete;
        }
        case 8: {
            QSet<QString> traces, pads, vias, areas;
            for (int k = 0, n = 1 + below(4); k < n; ++k) {
                const ObjectRef object = any(kind(), &at);
                (object.kind == ObjectKind::Trace ? traces
                 : object.kind == ObjectKind::Pad ? pads
                 : object.kind == ObjectKind::Via ? vias
                                                  : areas)
                    .insert(object.objectId);
            }
            e.deleteSelection(traces, pads, vias, areas);
            return EditCause::Delete;
        }
        case 9: {
            QList<CADTrace> traces;
            QList<CADPad> pads;
            QList<CADVia> vias;
            const ProjectImage &layer = active();
            const QString tag = QStringLiteral("_pasted_%1").arg(++pasted);
            if (!layer.traces().isEmpty()) {
                traces.append(layer.traces().at(below(layer.traces().size())));
                traces.last().id += tag;
            }
            if (!layer.pads().isEmpty() && below(2) == 0) {
                pads.append(layer.pads().at(below(layer.pads().size())));
                pads.last().id += tag;
            }
            if (below(3) == 0)
                vias.append(plainVia(QStringLiteral("via") + tag, QString(), point()));
            e.insertPastedObjects(traces, pads, vias, {});
            return EditCause::Edit;
        }
        case 10: {
            const ObjectRef pad = any(ObjectKind::Pad, &at);
            if (below(2) == 0)
                e.duplicatePad(pad, at);
            else
                e.movePadToLayer(pad, f.project.layers().at(below(f.project.layers().size())).id(), nullptr, at);
            return EditCause::Edit;
        }
        case 11: {
            const ObjectRef trace = any(ObjectKind::Trace, &at);
            e.editTraceWidth(trace, 0.1 + random.bounded(1.0), at);
            const ObjectRef pad = any(ObjectKind::Pad, &at);
            e.setPadRotation(pad, random.bounded(720.0) - 360.0, at);
            return EditCause::Edit;
        }
        case 12: {
            const ObjectRef object = any(kind(), &at);
            switch (below(3)) {
            case 0:
                e.setObjectAnnotation(object, QStringLiteral("function %1").arg(below(3)), QString(), at);
                break;
            case 1:
                e.setObjectStatus(object, QStringLiteral("Checked %1").arg(below(2)), at);
                break;
            default:
                e.setObjectComment(object, QStringLiteral("note %1").arg(below(3)), at);
                break;
            }
            return EditCause::Edit;
        }
        case 13: {
            const ObjectRef via = any(ObjectKind::Via, &at);
            e.editVia(via, 0.5 + random.bounded(0.4), below(2) == 0 ? 0.0 : 0.2 + random.bounded(0.1), nullptr, at);
            const ObjectRef pad = any(ObjectKind::Pad, &at);
            SmdPadToolSettings settings;
            settings.widthMillimeters = 0.5 + random.bounded(1.0);
            e.applyPadSettings(pad, settings, at);
            return EditCause::Edit;
        }
        case 14:
            for (int k = 0, n = 1 + below(3); k < n; ++k)
                below(3) == 0 ? e.redo() : e.undo();
            return EditCause::Edit;
        case 15: {
            // Several edits under one run key are one undo step.
            e.setUndoRunKey(QStringLiteral("run"));
            const ObjectRef trace = any(ObjectKind::Trace, &at);
            e.editTraceWidth(trace, 0.3, at);
            const ObjectRef object = any(kind(), &at);
            e.setObjectComment(object, QStringLiteral("run"), at);
            e.setUndoRunKey(QString());
            return EditCause::Edit;
        }
        case 16: {
            // Past the editor: a record changed in place, a list copied unchanged, or a list made anew.
            ProjectImage &layer = f.project.layers()[below(f.project.layers().size())];
            QList<CADVia> vias = layer.vias();
            switch (below(3)) {
            case 0:
                if (!vias.isEmpty())
                    vias[below(vias.size())].comment = QStringLiteral("outside");
                break;
            case 1:
                vias = QList<CADVia>(vias.cbegin(), vias.cend());
                break;
            default:
                vias.append(plainVia(QStringLiteral("outside_%1").arg(++pasted), QString(), point()));
                std::reverse(vias.begin(), vias.end());
                break;
            }
            layer.setVias(vias);
            QList<CADTrace> traces = layer.traces();
            if (!traces.isEmpty() && below(2) == 0) {
                traces.removeAt(below(traces.size()));
                layer.setTraces(traces);
            }
            return EditCause::Edit;
        }
        case 17:
            f.activate(f.project.layers().at(below(f.project.layers().size())).id());
            return EditCause::LayerSwitch;
        default: {
            e.setTool(PCBDrawingToolMoveObject);
            const ObjectRef via = any(ObjectKind::Via, &at);
            const QPointF from = point();
            if (e.beginObjectMove(via, from, at)) {
                e.dragObject(from + QPointF(3.5, -2.25));
                e.finishObjectMove();
            }
            return EditCause::ObjectMove;
        }
        }
    }
};

// A board's worth of objects on every layer of the group, written before the records start.
void furnish(ViaEditorFixture &f, QRandomGenerator &random) {
    int serial = 0;
    for (ProjectImage &layer : f.project.layers()) {
        QList<CADTrace> traces;
        QList<CADPad> pads;
        QList<CADVia> vias;
        for (int k = 0; k < 60; ++k) {
            CADTrace trace;
            trace.id = QStringLiteral("t%1").arg(++serial);
            const QPoint start(20 + int(random.bounded(900)), 20 + int(random.bounded(900)));
            trace.points = {start, start + QPoint(int(random.bounded(40)), int(random.bounded(40)))};
            traces.append(trace);
            CADPad pad;
            pad.id = QStringLiteral("p%1").arg(++serial);
            pad.rect = QRect(start + QPoint(5, 5), QSize(8, 8));
            pads.append(pad);
            vias.append(plainVia(QStringLiteral("v%1").arg(++serial), QString(), QPointF(start) + QPointF(15, 0)));
        }
        QList<CopperArea> areas;
        for (int k = 0; k < 3; ++k)
            areas.append(makeRectangleCopperArea(QStringLiteral("a%1").arg(++serial), QPoint(100 * k + 10, 10),
                                                 QPoint(100 * k + 80, 90)));
        layer.setTraces(traces);
        layer.setPads(pads);
        layer.setVias(vias);
        layer.setCopperAreas(areas);
    }
}

// The comparison the record left for the followers of the same two lists is the one a comparison made afresh gives.
template <typename T> void keptComparisonIsFresh() {
    const LastListComparison<T> &last = lastListComparison<T>();
    if (!last.valid)
        return;
    const ListChange<T> fresh = compareListsOnce(last.before, last.after, last.limit);
    QCOMPARE(last.change.ok, fresh.ok);
    if (!fresh.ok)
        return;
    QCOMPARE(last.change.head, fresh.head);
    QCOMPARE(last.change.tail, fresh.tail);
    QCOMPARE(last.change.changedAt, fresh.changedAt);
    QVERIFY(last.change.removed == fresh.removed);
    QVERIFY(last.change.added == fresh.added);
}

// The walk the record left for the followers of the same two lists is the one walkLists gives afresh.
template <typename T> void keptWalkIsFresh() {
    const LastListWalk<T> &walk = lastListWalk<T>();
    if (!walk.valid)
        return;
    QList<qsizetype> went;
    QList<qsizetype> came;
    QVERIFY(walkLists(
        walk.before, walk.after, walk.limit, went, came, [](const T &a, const T &b) { return a == b; },
        [](qsizetype, qsizetype) {}));
    QCOMPARE(walk.went, went);
    QCOMPARE(walk.came, came);
}

} // namespace

// A through VIA whose link stands before a thousand others: its link taken out and put back at the end shifts every
// link after it. Moved (in one drag step or several), its inner contact deleted (the link changed), deleted on TOP (the
// link gone), and a move undone: each record, read where the editor wrote, is the whole comparison's, and the links
// (and, but for the undo, every VIA list) were read where they were written.
void EditRecordTest::aThroughViaEditFarFromTheLinksEndIsReadWhereWritten_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("everyListTold");
    QTest::newRow("moved") << "moved" << true;
    QTest::newRow("moved in steps") << "steps" << true;
    QTest::newRow("inner contact deleted") << "inner" << true;
    QTest::newRow("deleted on TOP") << "top" << true;
    QTest::newRow("moved and undone") << "undone" << false;
}

void EditRecordTest::aThroughViaEditFarFromTheLinksEndIsReadWhereWritten() {
    QFETCH(QString, edit);
    QFETCH(bool, everyListTold);
    ViaEditorFixture f;
    const ViaLinking::Link link = f.throughVia();
    // A click on INNER 2 at the through VIA gives it a contact there too.
    if (edit == QLatin1String("inner"))
        QVERIFY2(f.click(QStringLiteral("inner2"), kMaster), qPrintable(f.editor.lastError()));
    for (int i = 0; i < 1000; ++i) {
        ViaLinking::Link other;
        other.id = QStringLiteral("via_link_other_%1").arg(i);
        other.synchronization_group_id = QStringLiteral("other group");
        f.project.viaLinks().append(other);
    }
    const QString layerId = edit == QLatin1String("inner") ? QStringLiteral("inner2") : QStringLiteral("top");
    f.activate(layerId);
    const EditRecorder::Sources sources{&f.project.layers(), &f.project.viaLinks(), &f.project.componentInstances(),
                                        &f.project.patterns()};
    EditRecorder whole;
    whole.reset(sources);
    f.editor.restartEditRecord();
    int at = -1;
    for (const CADVia &via : f.layer(layerId).vias()) {
        ++at;
        if (via.inter_layer_link_id == link.id)
            break;
    }
    const ObjectRef via = objectAt(f.editor, ObjectKind::Via, at);
    EditCause cause = EditCause::ObjectMove;
    if (edit == QLatin1String("inner") || edit == QLatin1String("top")) {
        cause = EditCause::Delete;
        QVERIFY2(f.editor.deleteObject(via, at), qPrintable(f.editor.lastError()));
    } else {
        f.editor.setTool(PCBDrawingToolMoveObject);
        QVERIFY(f.editor.beginObjectMove(via, QPointF(0.0, 0.0), at));
        for (int step = 1, steps = edit == QLatin1String("steps") ? 3 : 1; step <= steps; ++step)
            QVERIFY2(f.editor.dragObject(QPointF(4.0 * step, -2.5 * step)), qPrintable(f.editor.lastError()));
        QVERIFY2(f.editor.finishObjectMove(), qPrintable(f.editor.lastError()));
        if (edit == QLatin1String("undone")) {
            const EditRecord moved = whole.take(sources, layerId, cause);
            const EditRecord told = f.editor.takeEditRecord(cause, layerId);
            QVERIFY(told.changed == moved.changed && told.added == moved.added && told.removed == moved.removed);
            QVERIFY(f.editor.undo());
            cause = EditCause::Edit;
        }
    }
    const EditRecord expected = whole.take(sources, layerId, cause);
    const EditRecord record = f.editor.takeEditRecord(cause, layerId);
    QCOMPARE(record.added, expected.added);
    QCOMPARE(record.removed, expected.removed);
    QCOMPARE(record.changed, expected.changed);
    QVERIFY(record.touches(ObjectKind::ViaLink));
    QVERIFY(f.editor.lastEditRecordCounts().toldLists > 0);
    if (everyListTold)
        QCOMPARE(f.editor.lastEditRecordCounts().wholeLists, 0);
    keptComparisonIsFresh<ViaLinking::Link>();
    keptComparisonIsFresh<CADVia>();
    keptWalkIsFresh<ViaLinking::Link>();
}

void EditRecordTest::recordsReadWhereTheEditorWroteAreTheWholeComparisons_data() {
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 7u, 42u, 1234u})
        QTest::addRow("seed %u", seed) << seed;
}

// Each record of the editor, read where the editor wrote, is the one the whole comparison of every list gives (made
// by a recorder told of nothing, before the editor's own record each time).
void EditRecordTest::recordsReadWhereTheEditorWroteAreTheWholeComparisons() {
    QFETCH(quint32, seed);
    ViaEditorFixture f;
    RandomEditor editor(f, seed);
    furnish(f, editor.random);
    f.activate(QStringLiteral("top"));
    const EditRecorder::Sources sources{&f.project.layers(), &f.project.viaLinks(), &f.project.componentInstances(),
                                        &f.project.patterns()};
    EditRecorder whole;
    whole.reset(sources);
    f.editor.restartEditRecord();
    int told = 0;
    int nonEmpty = 0;
    for (int step = 0; step < 400; ++step) {
        const EditCause cause = editor.edit();
        const QString layerId = f.editor.activeLayer() ? f.editor.activeLayer()->id() : QString();
        const EditRecord expected = whole.take(sources, layerId, cause);
        const EditRecord record = f.editor.takeEditRecord(cause, layerId);
        const QByteArray where = QByteArray("step ") + QByteArray::number(step);
        QVERIFY2(record.cause == expected.cause && record.layerId == expected.layerId, where.constData());
        QVERIFY2(record.layersChanged == expected.layersChanged, where.constData());
        QVERIFY2(record.added == expected.added, where.constData());
        QVERIFY2(record.removed == expected.removed, where.constData());
        QVERIFY2(record.changed == expected.changed, where.constData());
        keptComparisonIsFresh<CADTrace>();
        keptComparisonIsFresh<CADPad>();
        keptComparisonIsFresh<CADVia>();
        keptComparisonIsFresh<ViaLinking::Link>();
        keptWalkIsFresh<ViaLinking::Link>();
        told += f.editor.lastEditRecordCounts().toldLists;
        nonEmpty += record.isEmpty() ? 0 : 1;
    }
    // The editor's own writes were read where it wrote them; most records named something.
    QVERIFY2(told > 100, qPrintable(QString::number(told)));
    QVERIFY(nonEmpty > 200);
}

// Every list of every layer, the links (in any order: undo puts a link it restores at the end) and the patterns.
struct WholeState {
    QList<QList<CADTrace>> traces;
    QList<QList<CADPad>> pads;
    QList<QList<CADVia>> vias;
    QList<QList<MechanicalHole>> holes;
    QList<QList<CopperArea>> areas;
    QList<ViaLinking::Link> links;
    QList<PatternTools::Pattern> patterns;
    bool operator==(const WholeState &) const = default;
};

WholeState wholeState(const CADProject &project) {
    WholeState state;
    for (const ProjectImage &layer : project.layers()) {
        state.traces.append(layer.traces());
        state.pads.append(layer.pads());
        state.vias.append(layer.vias());
        state.holes.append(layer.mechanicalHoles());
        state.areas.append(layer.copperAreas());
    }
    state.links = project.viaLinks();
    std::sort(state.links.begin(), state.links.end(), [](const ViaLinking::Link &a, const ViaLinking::Link &b) {
        return std::tie(a.id, a.synchronization_group_id) < std::tie(b.id, b.synchronization_group_id);
    });
    state.patterns = project.patterns();
    return state;
}

void EditRecordTest::undoStepsStoredFromTheEditorsWritesGiveBackTheirStates_data() {
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {3u, 11u, 99u})
        QTest::addRow("seed %u", seed) << seed;
}

// An undo step stored beside the one before takes over what the editor's writes since then carried over unread. The
// step of every other edit is undone and redone right after it (so that the next edit's step is stored from the
// writes told, not after an undo): both must give back the states before and after the edit exactly.
void EditRecordTest::undoStepsStoredFromTheEditorsWritesGiveBackTheirStates() {
    QFETCH(quint32, seed);
    ViaEditorFixture f;
    RandomEditor editor(f, seed);
    furnish(f, editor.random);
    f.activate(QStringLiteral("top"));
    int checked = 0;
    for (int step = 0; step < 300; ++step) {
        const WholeState before = wholeState(f.project);
        const qsizetype steps = f.editor.undoStepCount();
        editor.edit();
        if (step % 2 != 0 || f.editor.undoStepCount() != steps + 1 || f.editor.redoStepCount() != 0)
            continue;
        const WholeState after = wholeState(f.project);
        const QByteArray where = QByteArray("step ") + QByteArray::number(step);
        QVERIFY2(f.editor.undo(), where.constData());
        QVERIFY2(wholeState(f.project) == before, where.constData());
        QVERIFY2(f.editor.redo(), where.constData());
        QVERIFY2(wholeState(f.project) == after, where.constData());
        ++checked;
    }
    QVERIFY(checked > 30);
}

QTEST_GUILESS_MAIN(EditRecordTest)
#include "test_editing_editrecord.moc"
