#include "objectat.h"
#include "viaeditorfixture.h"

#include <QtTest>

#include <algorithm>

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

QTEST_GUILESS_MAIN(EditRecordTest)
#include "test_editing_editrecord.moc"
