/*
 * Checks the editor calls that change properties of objects already on a layer: width, rotation,
 * label, status, comment, VIA diameters, copper rules and the layer a pad is on. Such a call gets
 * a reference with kind, layer id and object id, often with the index where the object was last
 * seen; the id decides, so the edit follows an object that has moved in its list and refuses one
 * that is gone. A successful change becomes one undo step, or joins the step before it in a run on
 * the same field. Edits that reach other layers, links or patterns have to be applied, refused and
 * undone as a whole.
 */
#include "cadlayereditor.h"
#include "editorfixture.h"
#include "objectat.h"
#include "viaeditorfixture.h"
#include "vialinks.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace fixtures;

// Status and comment are left at their defaults. The undo tests rely on that when they expect a
// trace to return to the status Manual.
CADTrace trace(const QString &id) {
    CADTrace result;
    result.id = id;
    result.points = {QPoint(10, 10), QPoint(50, 10)};
    result.width_mm = 0.25;
    return result;
}

// 1.0 mm is 10 px at the 0.1 mm per pixel that the tests work with, so the default rect and the
// size in millimetres agree. The status stays at its default, AI, which an undo test expects back.
CADPad pad(const QString &id, const QRect &rect = QRect(100, 100, 10, 10)) {
    CADPad result;
    result.id = id;
    result.rect = rect;
    result.width_mm = 1.0;
    result.height_mm = 1.0;
    return result;
}

// The centre is stored twice, rounded to whole pixels and exact. The copper diameter in
// millimetres is left unset, so the radius of 4 px alone gives 0.8 mm at 0.1 mm per pixel, and a
// test can tell whether an edit has stored a diameter.
CADVia via(const QString &id, const QPointF &centre = QPointF(300, 300)) {
    CADVia result;
    result.id = id;
    result.center = centre.toPoint();
    result.precise_image_center = centre;
    result.radius_px = 4.0;
    result.drill_diameter_mm = 0.3;
    return result;
}

// Returns an empty string when the project can be both written and read again, else the error. It
// catches edits that leave values a project file refuses; the values read are not compared.
QString roundTrip(const CADProject &project) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("properties.vlm"));
    QString error;
    CADProject read;
    if (!writeProjectFile(path, project, &error) || !readProjectFile(path, &read, &error))
        return error.isEmpty() ? QStringLiteral("failed") : error;
    return QString();
}

// A pattern of VIAs on one layer, whose source is via_source and whose elements are the given ids.
// An id given twice is kept twice, which the upkeep test needs. Tests about pads take this pattern
// and change the type and the source.
PatternTools::Pattern viaPattern(const QString &layerId, const QList<QString> &generated) {
    PatternTools::Pattern pattern;
    pattern.id = QStringLiteral("pattern_vias");
    pattern.type = PatternTools::PatternType::Linear;
    pattern.source_type = PatternTools::PatternSourceType::Via;
    pattern.source_layer_id = layerId;
    pattern.source_object_id = QStringLiteral("via_source");
    pattern.element_count = 4;
    pattern.target_layer_ids = {layerId};
    for (const QString &id : generated)
        pattern.generated_objects.append({layerId, id});
    return pattern;
}

// Two layers of one synchronization group whose second layer is turned by a quarter turn.
void groupLayers(EditorFixture &f, const QTransform &second) {
    for (ProjectImage *layer : {&f.layer(), &f.otherLayer()}) {
        layer->setSynchronizationGroupId(QStringLiteral("group"));
        layer->setSynchronizationReferenceLayerId(f.layer().id());
    }
    f.otherLayer().setSynchronizationTransform(second);
}

// One of the editor's calls that edit an object of one kind, and how to tell which object it edited: the id of the
// object that carries its effect, empty when none does.
struct PerKindCall {
    ObjectKind kind;
    std::function<bool(EditorFixture &, const ObjectRef &, int at)> call;
    std::function<QString(EditorFixture &)> edited;
};

// The first match wins, and an empty string means none. A call's effect can be recognized this way
// as long as no object carries the value before the call, so the edited values differ from those
// the helpers set.
template <typename Object, typename Test> QString idWhere(const QList<Object> &objects, Test test) {
    for (const Object &object : objects) {
        if (test(object))
            return object.id;
    }
    return QString();
}

// The same set of calls makes the rows and runs them, looked up by name. A new editor call that
// takes an object reference can be covered by adding one entry with its kind, the call and a way
// to recognize the edited object.
QMap<QString, PerKindCall> perKindCalls() {
    QMap<QString, PerKindCall> calls;
    calls.insert(QStringLiteral("trace width"),
                 {ObjectKind::Trace,
                  [](EditorFixture &f, const ObjectRef &o, int at) { return f.editor.editTraceWidth(o, 0.7, at); },
                  [](EditorFixture &f) {
                      return idWhere(f.layer().traces(), [](const CADTrace &t) { return t.width_mm == 0.7; });
                  }});
    // Continuing a trace changes no property that could be searched for, so the editor is asked
    // which trace is being drafted.
    calls.insert(QStringLiteral("continue trace"),
                 {ObjectKind::Trace,
                  [](EditorFixture &f, const ObjectRef &o, int at) { return f.editor.continueTrace(o, at); },
                  [](EditorFixture &f) { return f.editor.draftedTraceId(); }});
    calls.insert(QStringLiteral("trace corners"),
                 {ObjectKind::Trace,
                  [](EditorFixture &f, const ObjectRef &o, int at) {
                      // 1 mm is 10 px at this scale and fits the legs of 50 and 30 px next to the
                      // corner. The traces start with three points, so a changed count marks the
                      // one whose corner was cut.
                      TraceCornerOptions chamfer;
                      chamfer.style = TraceCornerChamfer;
                      chamfer.sizeMillimeters = 1.0;
                      return f.editor.editSelectedTraceCorners(o, chamfer, nullptr, at);
                  },
                  [](EditorFixture &f) {
                      return idWhere(f.layer().traces(), [](const CADTrace &t) { return t.points.size() != 3; });
                  }});
    calls.insert(QStringLiteral("pad settings"), {ObjectKind::Pad,
                                                  [](EditorFixture &f, const ObjectRef &o, int at) {
                                                      SmdPadToolSettings settings;
                                                      settings.widthMillimeters = 2.0;
                                                      settings.heightMillimeters = 1.0;
                                                      return f.editor.applyPadSettings(o, settings, at);
                                                  },
                                                  [](EditorFixture &f) {
                                                      return idWhere(f.layer().pads(),
                                                                     [](const CADPad &p) { return p.width_mm == 2.0; });
                                                  }});
    calls.insert(QStringLiteral("pad rotation"),
                 {ObjectKind::Pad,
                  [](EditorFixture &f, const ObjectRef &o, int at) { return f.editor.setPadRotation(o, 45.0, at); },
                  [](EditorFixture &f) {
                      return idWhere(f.layer().pads(), [](const CADPad &p) { return p.rotation_degrees == 45.0; });
                  }});
    calls.insert(QStringLiteral("duplicate pad"),
                 {ObjectKind::Pad,
                  [](EditorFixture &f, const ObjectRef &o, int at) { return f.editor.duplicatePad(o, at) >= 0; },
                  [](EditorFixture &f) {
                      // The copy is appended to the list, 12 px to the right and down. Shifting
                      // the last rect back gives the pad it came from: a copy at (152, 412) leads
                      // to (140, 400), which is b. If nothing was copied, the last pad shifted
                      // back matches no pad, since they stand 40 px apart in one row.
                      const QList<CADPad> &pads = f.layer().pads();
                      const QRect original = pads.last().rect.translated(-12, -12);
                      return idWhere(pads, [&original](const CADPad &p) { return p.rect == original; });
                  }});
    // The other layer starts without pads, so whatever is on it afterwards is the pad that was
    // moved.
    calls.insert(QStringLiteral("pad to another layer"),
                 {ObjectKind::Pad,
                  [](EditorFixture &f, const ObjectRef &o, int at) {
                      return f.editor.movePadToLayer(o, f.otherLayer().id(), nullptr, at);
                  },
                  [](EditorFixture &f) {
                      return f.otherLayer().pads().isEmpty() ? QString() : f.otherLayer().pads().first().id;
                  }});
    // A drill of 0 leaves the drill alone, so the copper diameter is the sole mark. It is unset
    // before the edit, and an unset optional is not equal to 0.9.
    calls.insert(
        QStringLiteral("VIA edit"),
        {ObjectKind::Via,
         [](EditorFixture &f, const ObjectRef &o, int at) { return f.editor.editVia(o, 0.9, 0.0, nullptr, at); },
         [](EditorFixture &f) {
             return idWhere(f.layer().vias(), [](const CADVia &v) { return v.copper_diameter_mm == 0.9; });
         }});
    calls.insert(QStringLiteral("copper area rules"),
                 {ObjectKind::CopperArea,
                  [](EditorFixture &f, const ObjectRef &o, int at) {
                      return f.editor.applyCopperAreaRules(o, 0.3, QStringLiteral("NET1"), false, {}, nullptr, at);
                  },
                  [](EditorFixture &f) {
                      return idWhere(f.layer().copperAreas(),
                                     [](const CopperArea &a) { return a.copper_net == QLatin1String("NET1"); });
                  }});
    return calls;
}

// The layer's traces, pads, VIAs and copper areas with these ids, each kind in this order; an object's place on the
// layer follows its id, not its index, so that the objects are the same whichever order they are listed in.
void setLayerObjects(ProjectImage &layer, const QStringList &ids) {
    QList<CADTrace> traces;
    QList<CADPad> pads;
    QList<CADVia> vias;
    QList<CopperArea> areas;
    for (const QString &id : ids) {
        // The first letter of the id gives the place: a is slot 0, b slot 1, d slot 3. Ids
        // therefore have to begin with a lower-case letter. Trace b, for example, runs from (10,
        // 50) over (60, 50) to (60, 80).
        const int slot = int(id.at(0).unicode() - 'a');
        CADTrace t = trace(id);
        t.points = {QPoint(10, 10 + 40 * slot), QPoint(60, 10 + 40 * slot), QPoint(60, 40 + 40 * slot)};
        traces.append(t);
        pads.append(pad(id, QRect(100 + 40 * slot, 400, 10, 10)));
        vias.append(via(id, QPointF(300 + 40 * slot, 300)));
        areas.append(makeRectangleCopperArea(id, QPoint(100 + 150 * slot, 600), QPoint(200 + 150 * slot, 700)));
    }
    layer.setTraces(traces);
    layer.setPads(pads);
    layer.setVias(vias);
    layer.setCopperAreas(areas);
}

} // namespace

class PropertyEditsTest : public QObject {
    Q_OBJECT

private slots:
    void traceWidthIsClamped_data();
    void traceWidthIsClamped();
    void padRotationWraps_data();
    void padRotationWraps();
    void annotationComparesTheTrimmedLabel();
    void statusAndCommentAreUndoSteps();
    void objectEditsFollowTheirObject_data();
    void objectEditsFollowTheirObject();
    void perKindCallsFollowTheirObject_data();
    void perKindCallsFollowTheirObject();
    void viaEdits_data();
    void viaEdits();
    void linkedDrillsAreUndoneOnOtherLayers();
    void linkedViaOnALockedLayerIsRefused();
    void throughViaEditGoesThroughItsStack();
    void runOfOneFieldIsOneStep();
    void runOfViaEditsIsOneStep_data();
    void runOfViaEditsIsOneStep();
    void copperAreaRulesMirrorAreaOverrides();
    void patternUpkeep();
    void padMovesToAnotherLayerAsOneStep();
    void padMoveByMillimetres();
    void padMoveRefusals();
    void padMoveLeavesItsPatterns();
};

void PropertyEditsTest::traceWidthIsClamped_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("stored");
    // No wider than the layer's picture (1000 x 1000 pixels at 0.1 mm): a project file refuses a wider trace.
    QTest::newRow("wider than the layer") << 5000.0 << 100.0 * std::sqrt(2.0);
    // Zero, negative and NaN widths all end at the lower limit of 0.001 mm. A NaN compares false
    // with everything, so a plain minimum and maximum could let it through.
    QTest::newRow("zero") << 0.0 << 0.001;
    QTest::newRow("negative") << -3.0 << 0.001;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0.001;
    // The width is the one the trace already has. The call still succeeds and records a step,
    // unlike a comment or status that does not change.
    QTest::newRow("unchanged") << 0.25 << 0.25;
}

void PropertyEditsTest::traceWidthIsClamped() {
    QFETCH(double, width);
    QFETCH(double, stored);
    EditorFixture f;
    f.layer().setTraces({trace(QStringLiteral("trace_1"))});
    // There is one trace, so index 1 names nothing. The count of one step below also shows that
    // this refused call left none behind.
    QVERIFY(!f.editor.editTraceWidth(objectAt(f.editor, ObjectKind::Trace, 1), 1.0));
    QVERIFY(f.editor.editTraceWidth(objectAt(f.editor, ObjectKind::Trace, 0), width));
    QVERIFY2(qAbs(f.layer().traces().first().width_mm - stored) < 1e-9,
             qPrintable(QString::number(f.layer().traces().first().width_mm, 'g', 17)));
    QCOMPARE(f.editor.undoStepCount(), 1);
    QCOMPARE(roundTrip(f.project), QString());
}

void PropertyEditsTest::padRotationWraps_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("stored");
    // Angles are stored from 0 up to but not including 360: -0.5 becomes 359.5, 365 becomes 5, and
    // full turns in either direction become 0.
    QTest::newRow("-0.5") << -0.5 << 359.5;
    QTest::newRow("360") << 360.0 << 0.0;
    QTest::newRow("-90") << -90.0 << 270.0;
    QTest::newRow("720") << 720.0 << 0.0;
    QTest::newRow("365") << 365.0 << 5.0;
    // -1e-20 + 360 is exactly 360 in a double, so adding a turn is not enough here; the result has
    // to be brought back to 0. QCOMPARE allows a relative difference between doubles, which for an
    // expected 0 means exactly 0.
    QTest::newRow("tiny negative") << -1e-20 << 0.0;
}

void PropertyEditsTest::padRotationWraps() {
    QFETCH(double, degrees);
    QFETCH(double, stored);
    EditorFixture f;
    f.layer().setPads({pad(QStringLiteral("pad_1"))});
    // No angle can be derived from NaN or infinity, so these are refused instead of being replaced
    // by a limit as for the trace width.
    QVERIFY(!f.editor.setPadRotation(objectAt(f.editor, ObjectKind::Pad, 0), std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(!f.editor.setPadRotation(objectAt(f.editor, ObjectKind::Pad, 0), std::numeric_limits<double>::infinity()));
    QCOMPARE(f.editor.undoStepCount(), 0);
    QVERIFY(f.editor.setPadRotation(objectAt(f.editor, ObjectKind::Pad, 0), degrees));
    QCOMPARE(f.layer().pads().first().rotation_degrees, stored);
    QCOMPARE(f.editor.undoStepCount(), 1);
}

void PropertyEditsTest::annotationComparesTheTrimmedLabel() {
    EditorFixture f;
    CADVia annotated = via(QStringLiteral("via_1"));
    annotated.annotation_function = QStringLiteral("GND");
    annotated.comment = QStringLiteral("test point");
    f.layer().setVias({annotated});
    // The label is trimmed before it is compared, so the spaces around GND are no change, and with
    // the same comment there is nothing to edit.
    QVERIFY(!f.editor.setObjectAnnotation(objectAt(f.editor, ObjectKind::Via, 0), QStringLiteral("  GND "),
                                          QStringLiteral("test point"), 0));
    // A measurement takes no such label, so the call is refused for its kind.
    QVERIFY(!f.editor.setObjectAnnotation(objectAt(f.editor, ObjectKind::Measurement, 0), QStringLiteral("X"),
                                          QString(), 0));
    QCOMPARE(f.editor.undoStepCount(), 0);
    // The label is still GND after trimming, but the comment differs by its spaces. Comments are
    // compared and stored as typed, so this is a real edit.
    QVERIFY(f.editor.setObjectAnnotation(objectAt(f.editor, ObjectKind::Via, 0), QStringLiteral(" GND"),
                                         QStringLiteral(" test point "), 0));
    QCOMPARE(f.layer().vias().first().annotation_function, QStringLiteral("GND"));
    QCOMPARE(f.layer().vias().first().comment, QStringLiteral(" test point "));
    QCOMPARE(f.editor.undoStepCount(), 1);
}

void PropertyEditsTest::statusAndCommentAreUndoSteps() {
    EditorFixture f;
    f.layer().setTraces({trace(QStringLiteral("trace_1"))});
    f.layer().setPads({pad(QStringLiteral("pad_1"))});
    QVERIFY(f.editor.editTraceWidth(objectAt(f.editor, ObjectKind::Trace, 0), 0.5));
    // Typing a comment: one step for all its keys.
    for (const QString &text : {QStringLiteral("n"), QStringLiteral("no"), QStringLiteral("note")})
        QVERIFY(f.editor.setObjectComment(objectAt(f.editor, ObjectKind::Pad, 0), text, 0));
    // The text is already stored, so there is no change and no step.
    QVERIFY(!f.editor.setObjectComment(objectAt(f.editor, ObjectKind::Pad, 0), QStringLiteral("note"), 0));
    QVERIFY(f.editor.setObjectStatus(objectAt(f.editor, ObjectKind::Pad, 0), QStringLiteral("Verified"), 0));
    QVERIFY(!f.editor.setObjectStatus(objectAt(f.editor, ObjectKind::Pad, 0), QStringLiteral("Verified"), 0));
    // A comment after another step starts a step of its own.
    QVERIFY(f.editor.setObjectComment(objectAt(f.editor, ObjectKind::Pad, 0), QStringLiteral("note 2"), 0));
    // The four steps are the width, the run of three comments, the status and the second comment.
    QCOMPARE(f.editor.undoStepCount(), 4);
    QCOMPARE(roundTrip(f.project), QString());

    // Undoing the later steps never discards an earlier edit, and each step comes back with redo.
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().pads().first().comment, QStringLiteral("note"));
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().pads().first().status, QStringLiteral("AI"));
    QCOMPARE(f.layer().pads().first().comment, QStringLiteral("note"));
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().pads().first().comment, QString());
    QCOMPARE(f.layer().traces().first().width_mm, 0.5);
    // The two redos bring back the run of comments and then the status. The run returns as a whole
    // with its last text, and the step with the second comment is not redone.
    QVERIFY(f.editor.redo());
    QVERIFY(f.editor.redo());
    QCOMPARE(f.layer().pads().first().status, QStringLiteral("Verified"));
    QCOMPARE(f.layer().pads().first().comment, QStringLiteral("note"));
}

void PropertyEditsTest::objectEditsFollowTheirObject_data() {
    // The layer holds traces a, b, c; the edit names c as it was seen at index 2 (or, without a place, as a lookup
    // by id found it there before), then the list changes, then the edit runs.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<int>("seenAt");
    QTest::addColumn<int>("editedAt"); // where the edit must land in `after`; -1: nothing is edited
    const QString layer = QStringLiteral("cad_a");
    QTest::newRow("unchanged") << QStringList{"a", "b", "c"} << layer << 2 << 2;
    // Index 2 now holds b. Trusting the index would mark the wrong trace, so the id has to be
    // searched for in the whole list.
    QTest::newRow("reordered") << QStringList{"c", "a", "b"} << layer << 2 << 0;
    QTest::newRow("reordered, found by id before") << QStringList{"c", "a", "b"} << layer << -1 << 0;
    QTest::newRow("one put before") << QStringList{"n", "a", "b", "c"} << layer << 2 << 3;
    QTest::newRow("gone") << QStringList{"a", "b"} << layer << 2 << -1;
    // The index is valid again but holds n. The edit must not fall back to whatever stands there.
    QTest::newRow("gone, another in its place") << QStringList{"a", "b", "n"} << layer << 2 << -1;
    // The layer holds a trace c at the right index, but the reference names cad_b, so nothing on
    // the active layer may change.
    QTest::newRow("another layer") << QStringList{"a", "b", "c"} << QStringLiteral("cad_b") << 2 << -1;
}

void PropertyEditsTest::objectEditsFollowTheirObject() {
    QFETCH(QStringList, after);
    QFETCH(QString, layerId);
    QFETCH(int, seenAt);
    QFETCH(int, editedAt);
    EditorFixture f;
    f.layer().setTraces({trace(QStringLiteral("a")), trace(QStringLiteral("b")), trace(QStringLiteral("c"))});
    const ObjectRef c{ObjectKind::Trace, layerId, QStringLiteral("c")};
    // An edit before the change looks the object up (what the editor may remember of that lookup).
    QCOMPARE(f.editor.setObjectComment(c, QStringLiteral("seen"), seenAt), layerId == f.layer().id());
    QList<CADTrace> changed;
    for (const QString &id : after)
        changed.append(trace(id));
    // The whole list is replaced behind the editor's back, with new objects under the old ids, so
    // anything it remembered about the place of c may now be out of date.
    f.layer().setTraces(changed);
    QCOMPARE(f.editor.setObjectStatus(c, QStringLiteral("Verified"), seenAt), editedAt >= 0);
    // Looking at each trace shows both sides: the right one was edited and no other was touched.
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(f.layer().traces().at(i).status == QLatin1String("Verified"), i == editedAt);
    // Moving and deleting find it the same way.
    f.editor.setTool(PCBDrawingToolMoveObject);
    QCOMPARE(f.editor.beginObjectMove(c, QPointF(20, 10), seenAt), editedAt >= 0);
    // The drag has to be closed before the deletion, so that the deletion is tested on its own and
    // not in the middle of a move.
    f.editor.cancelPendingOperations();
    // The deletion comes last because it changes the list that the checks above index into.
    QCOMPARE(f.editor.deleteObject(c, seenAt), editedAt >= 0);
    QStringList wanted = after;
    if (editedAt >= 0)
        wanted.removeAt(editedAt);
    QStringList left;
    for (const CADTrace &kept : f.layer().traces())
        left.append(kept.id);
    QCOMPARE(left, wanted);
}

void PropertyEditsTest::perKindCallsFollowTheirObject_data() {
    // Each kind's list holds a, b, c; the call names b as it was seen at index 1, then the lists change, then the
    // call runs: it edits b wherever b is now, or nothing.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("otherLayer");
    QTest::addColumn<bool>("otherKind");
    QTest::addColumn<bool>("edits");
    // Six changes are made into rows for each call. In the second one index 1 holds a, in the
    // third c and in the fourth d, so an edit by index alone would land on the wrong object or on
    // one that should stay untouched.
    for (const QString &call : perKindCalls().keys()) {
        const auto row = [&call](const char *change) -> QTestData & {
            return QTest::addRow("%s, %s", qPrintable(call), change);
        };
        row("unchanged") << call << QStringList{"a", "b", "c"} << false << false << true;
        row("one put before") << call << QStringList{"d", "a", "b", "c"} << false << false << true;
        row("gone") << call << QStringList{"a", "c"} << false << false << false;
        row("gone, another in its place") << call << QStringList{"a", "d", "c"} << false << false << false;
        row("another layer") << call << QStringList{"a", "b", "c"} << true << false << false;
        row("another kind") << call << QStringList{"a", "b", "c"} << false << true << false;
    }
}

void PropertyEditsTest::perKindCallsFollowTheirObject() {
    QFETCH(QString, call);
    QFETCH(QStringList, after);
    QFETCH(bool, otherLayer);
    QFETCH(bool, otherKind);
    QFETCH(bool, edits);
    // value returns a copy of the entry, so its functions stay usable after the temporary map is
    // gone.
    const PerKindCall edit = perKindCalls().value(call);
    EditorFixture f;
    setLayerObjects(f.layer(), {"a", "b", "c"});
    ObjectRef b{edit.kind, f.layer().id(), QStringLiteral("b")};
    // The other layer has no objects at all here, while the active one has a b at index 1. The
    // call must go by the layer id in the reference.
    if (otherLayer)
        b.layerId = f.otherLayer().id();
    if (otherKind) // every kind's list holds a b at index 1
        b.kind = edit.kind == ObjectKind::Pad ? ObjectKind::Via : ObjectKind::Pad;
    // The second call replaces all four lists, so the reference made for the first set is used on
    // the second.
    setLayerObjects(f.layer(), after);
    QCOMPARE(edit.call(f, b, 1), edits);
    // A refusal has to leave no effect on any object of the kind, so the search for the marked
    // object comes back empty.
    QCOMPARE(edit.edited(f), edits ? QStringLiteral("b") : QString());
}

void PropertyEditsTest::viaEdits_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<double>("copper");
    QTest::addColumn<double>("drill");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("storedDrill");
    QTest::addColumn<QString>("message");
    // 1.0 mm of copper at 0.1 mm per pixel is a radius of 1.0 / 2 / 0.1 = 5 px.
    QTest::newRow("drill 0 keeps the drill") << 0.1 << false << 1.0 << 0.0 << true << 1 << 5.0 << 0.3 << QString();
    QTest::newRow("new drill") << 0.1 << false << 1.0 << 0.5 << true << 1 << 5.0 << 0.5 << QString();
    // 0.8 mm and 0.3 mm are what the VIA has already. The call succeeds, since nothing is wrong,
    // but records no step and leaves the copper diameter unset.
    QTest::newRow("unchanged") << 0.1 << false << 0.8 << 0.3 << true << 0 << 4.0 << 0.3 << QString();
    // A drill as wide as the copper would leave no ring, so equal diameters are refused as well as
    // larger drills.
    QTest::newRow("drill not inside the copper")
        << 0.1 << false << 0.8 << 0.8 << false << 0 << 4.0 << 0.3
        << QStringLiteral("Диаметр отверстия должен быть не меньше 0,001 мм и меньше наружной меди.");
    QTest::newRow("uncalibrated") << 0.0 << false << 1.0 << 0.0 << false << 0 << 4.0 << 0.3
                                  << QStringLiteral("Сначала откалибруйте CAD-слой.");
    QTest::newRow("drawing pending") << 0.1 << true << 1.0 << 0.0 << false << 0 << 4.0 << 0.3
                                     << QStringLiteral("Завершите текущую операцию перед изменением VIA.");
}

void PropertyEditsTest::viaEdits() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(bool, pending);
    QFETCH(double, copper);
    QFETCH(double, drill);
    QFETCH(bool, ok);
    QFETCH(int, steps);
    QFETCH(double, radius);
    QFETCH(double, storedDrill);
    QFETCH(QString, message);
    EditorFixture f(QStringLiteral("COPPER"), millimetersPerPixel);
    f.layer().setVias({via(QStringLiteral("via_1"))});
    if (pending) {
        // One placed point leaves a trace in drawing, which blocks the edit of the VIA until the
        // trace is finished or cancelled.
        f.editor.setTool(PCBDrawingToolTrace);
        QVERIFY(f.editor.addTracePoint(QPointF(10, 10), 0.0));
    }
    // Steps are counted from here, so that whatever the trace point of the pending row may have
    // recorded is left out.
    const qsizetype stepsBefore = f.editor.undoStepCount();
    // The text is filled beforehand to show that a successful edit clears it.
    QString error = QStringLiteral("stale");
    QCOMPARE(f.editor.editVia(objectAt(f.editor, ObjectKind::Via, 0), copper, drill, &error), ok);
    QCOMPARE(error, message);
    QCOMPARE(f.editor.undoStepCount() - stepsBefore, steps);
    const CADVia &edited = f.layer().vias().first();
    QCOMPARE(edited.radius_px, radius);
    QCOMPARE(edited.drill_diameter_mm, storedDrill);
    // The diameter in millimetres is stored just when something changed, so it also tells an
    // accepted edit without a change from a real one.
    QCOMPARE(edited.copper_diameter_mm.has_value(), steps > 0);
}

void PropertyEditsTest::linkedDrillsAreUndoneOnOtherLayers() {
    ViaEditorFixture f;
    // The two VIAs share a link id but have object ids of their own, and the second centre is
    // converted to the pixels of BOTTOM.
    f.layer(QStringLiteral("top")).setVias({plainVia(QStringLiteral("a"), QStringLiteral("via_link_a"), kMaster)});
    f.layer(QStringLiteral("bottom"))
        .setVias({plainVia(QStringLiteral("b"), QStringLiteral("via_link_a"), f.onLayer("bottom", kMaster))});
    f.snap();
    // No link record of that id yet: the project's links stay as they are.
    QString error;
    QVERIFY2(f.editor.editVia(objectAt(f.editor, ObjectKind::Via, 0), 0.6, 0.2, &error), qPrintable(error));
    QCOMPARE(f.layer(QStringLiteral("top")).vias().first().drill_diameter_mm, 0.2);
    // 0.6 mm gives 6 px, which makes TOP 0.05 mm per pixel: 0.6 / 2 / 0.05 = 6. The drill is
    // shared through the link, so BOTTOM has to get it too.
    QCOMPARE(f.layer(QStringLiteral("top")).vias().first().radius_px, 6.0);
    QCOMPARE(f.layer(QStringLiteral("bottom")).vias().first().drill_diameter_mm, 0.2);
    QVERIFY(f.project.viaLinks().isEmpty());
    // The edit changes two layers but adds one step, so one undo has to restore both.
    QCOMPARE(f.editor.undoStepCount(), f.markSteps + 1);
    QVERIFY(f.editor.undo());
    QCOMPARE(f.state(), f.mark);

    // With its link record, the link's finished drill follows and comes back on undo.
    f.project.setViaLinks(rebuildViaLinkIndex(f.project.layers(), f.project.viaLinks()));
    QCOMPARE(f.project.viaLinks().size(), 1);
    f.snap();
    QVERIFY2(f.editor.editVia(objectAt(f.editor, ObjectKind::Via, 0), 0.6, 0.25, &error), qPrintable(error));
    QCOMPARE(f.project.viaLinks().first().finished_drill_diameter_mm, 0.25);
    QCOMPARE(f.layer(QStringLiteral("bottom")).vias().first().drill_diameter_mm, 0.25);
    QCOMPARE(f.roundTrip(), QString());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.state(), f.mark);
    QVERIFY(f.editor.redo());
    QCOMPARE(f.layer(QStringLiteral("bottom")).vias().first().drill_diameter_mm, 0.25);
}

void PropertyEditsTest::linkedViaOnALockedLayerIsRefused() {
    ViaEditorFixture f;
    f.layer(QStringLiteral("top")).setVias({plainVia(QStringLiteral("a"), QStringLiteral("via_link_a"), kMaster)});
    f.layer(QStringLiteral("bottom"))
        .setVias({plainVia(QStringLiteral("b"), QStringLiteral("via_link_a"), f.onLayer("bottom", kMaster))});
    // Locked before the state is marked, so the comparison at the end sees the edit's effect
    // alone.
    f.layer(QStringLiteral("bottom")).setLocked(true);
    f.snap();
    QString error;
    // The edited VIA is on TOP, which is open. The drill would also have to change on the locked
    // layer, so the edit is refused before TOP is written, and the message names the layer that
    // stands in the way.
    QVERIFY(!f.editor.editVia(objectAt(f.editor, ObjectKind::Via, 0), 0.6, 0.2, &error));
    QCOMPARE(error, QStringLiteral("Связанный слой «BOTTOM» заблокирован. Изменения не применены."));
    QCOMPARE(f.state(), f.mark);
    QCOMPARE(f.editor.undoStepCount(), f.markSteps);
}

void PropertyEditsTest::throughViaEditGoesThroughItsStack() {
    ViaEditorFixture f;
    // Kept as a copy, so that the drill before the edit can be compared with the project's own
    // record afterwards.
    const ViaLinking::Link link = f.throughVia();
    f.snap();
    const int index = f.indexOf(QStringLiteral("top"), link.master_via_id);
    QString error;
    // Drill 0 keeps the through VIA's finished drill; the copper is this layer's entry of the stack.
    QVERIFY2(f.editor.editVia(objectAt(f.editor, ObjectKind::Via, index), 0.9, 0.0, &error), qPrintable(error));
    const ViaLinking::Link &edited = f.project.viaLinks().last();
    QCOMPARE(edited.finished_drill_diameter_mm, link.finished_drill_diameter_mm);
    // The stack has an entry per layer; the edit was made on TOP, so that entry has to carry the
    // new copper diameter.
    for (const ThroughViaStackLayer &entry : edited.through_stack->layers) {
        if (entry.layer_id == QLatin1String("top"))
            QCOMPARE(entry.copper_diameter_mm, 0.9);
    }
    QCOMPARE(f.editor.undoStepCount(), f.markSteps + 1);
    QCOMPARE(f.roundTrip(), QString());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.state(), f.mark);
}

void PropertyEditsTest::runOfOneFieldIsOneStep() {
    EditorFixture f;
    f.layer().setTraces({trace(QStringLiteral("trace_1"))});
    // While the key stays the same, successive edits go into one undo step, as when a value is
    // turned up in a field. The key is set by the caller and has to name both field and object,
    // otherwise edits of different things would be merged.
    f.editor.setUndoRunKey(QStringLiteral("width trace_1"));
    for (double width : {0.3, 0.35, 0.4})
        QVERIFY(f.editor.editTraceWidth(objectAt(f.editor, ObjectKind::Trace, 0), width));
    QCOMPARE(f.editor.undoStepCount(), 1);
    // Another step between ends the run: the same key then starts a step of its own.
    f.editor.setUndoRunKey(QString());
    // The key is cleared first, so the status is not drawn into the run of widths.
    QVERIFY(f.editor.setObjectStatus(objectAt(f.editor, ObjectKind::Trace, 0), QStringLiteral("Verified"), 0));
    f.editor.setUndoRunKey(QStringLiteral("width trace_1"));
    QVERIFY(f.editor.editTraceWidth(objectAt(f.editor, ObjectKind::Trace, 0), 0.5));
    QVERIFY(f.editor.editTraceWidth(objectAt(f.editor, ObjectKind::Trace, 0), 0.6));
    // The three steps are the first run, the status and the second run of 0.5 and 0.6.
    QCOMPARE(f.editor.undoStepCount(), 3);
    QVERIFY(f.editor.undo());
    // The undo takes back the whole second run and lands on 0.4, the last width of the first run,
    // not on 0.5.
    QCOMPARE(f.layer().traces().first().width_mm, 0.4);
    // After an undo the run starts over.
    QVERIFY(f.editor.editTraceWidth(objectAt(f.editor, ObjectKind::Trace, 0), 0.7));
    // The undo left two steps, and the new width adds a third. It must not be merged into a step
    // that was recorded before the undo.
    QCOMPARE(f.editor.undoStepCount(), 3);
    QVERIFY(f.editor.undo());
    QVERIFY(f.editor.undo());
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().traces().first().width_mm, 0.25);
    QCOMPARE(f.layer().traces().first().status, QStringLiteral("Manual"));
}

void PropertyEditsTest::runOfViaEditsIsOneStep_data() {
    QTest::addColumn<bool>("through");
    QTest::newRow("linked VIA, drills of the other layer") << false;
    QTest::newRow("through VIA, its stack") << true;
}

void PropertyEditsTest::runOfViaEditsIsOneStep() {
    QFETCH(bool, through);
    ViaEditorFixture f;
    int index = 0;
    if (through) {
        // The master contact on TOP is edited; its index is looked up because the fixture decides
        // where the VIA stands in the list.
        index = f.indexOf(QStringLiteral("top"), f.throughVia().master_via_id);
    } else {
        f.layer(QStringLiteral("top")).setVias({plainVia(QStringLiteral("a"), QStringLiteral("via_link_a"), kMaster)});
        f.layer(QStringLiteral("bottom"))
            .setVias({plainVia(QStringLiteral("b"), QStringLiteral("via_link_a"), f.onLayer("bottom", kMaster))});
        f.project.setViaLinks(rebuildViaLinkIndex(f.project.layers(), f.project.viaLinks()));
    }
    f.snap();
    f.editor.setUndoRunKey(QStringLiteral("diameter"));
    // For the through VIA the first edit passes a drill of 0 as well, so there the whole run
    // changes copper and stack but not the drill.
    QString error;
    // The first edit of the run changes the drill on both layers and the link, the later ones only the copper.
    QVERIFY2(f.editor.editVia(objectAt(f.editor, ObjectKind::Via, index), 0.6, through ? 0.0 : 0.25, &error),
             qPrintable(error));
    for (double copper : {0.7, 0.8, 0.9})
        QVERIFY2(f.editor.editVia(objectAt(f.editor, ObjectKind::Via, index), copper, 0.0, &error), qPrintable(error));
    // The merged step has to keep what the first edit changed on BOTTOM and in the link, although
    // the later edits do not touch them. Otherwise the undo would restore TOP alone.
    QCOMPARE(f.editor.undoStepCount(), f.markSteps + 1);
    QVERIFY(f.editor.undo());
    QCOMPARE(f.state(), f.mark);
    QVERIFY(f.editor.redo());
    // The redo has to lead to the end of the run, 0.9, and not to the 0.6 of its first edit.
    QCOMPARE(viaCopperDiameterMillimeters(f.layer(QStringLiteral("top")).vias().at(index), 0.1), 0.9);
}

void PropertyEditsTest::copperAreaRulesMirrorAreaOverrides() {
    EditorFixture f;
    CopperArea a = makeRectangleCopperArea(QStringLiteral("copper_area_a"), QPoint(100, 100), QPoint(300, 300));
    CopperArea b = makeRectangleCopperArea(QStringLiteral("copper_area_b"), QPoint(310, 100), QPoint(500, 300));
    b.ground_plane = true; // a GND plane without explicit rules
    CopperArea hole = makeRectangleCopperArea(QStringLiteral("copper_void_c"), QPoint(150, 150), QPoint(160, 160));
    // The hole lies inside the first area and is marked as a void with its own points. It is a
    // member of the same list, so a contact rule can be addressed to it by key like to an area.
    hole.copper_void = true;
    hole.void_points = {QPointF(150, 150), QPointF(160, 150), QPointF(160, 160), QPointF(150, 160)};
    f.layer().setCopperAreas({a, b, hole});
    // A contact rule is stored on one area under a key built from the kind and id of the other
    // object, so the rule between a and b has a key on each side.
    const QString keyOfA = makeContactOverrideKey(QStringLiteral("area"), a.id);
    const QString keyOfB = makeContactOverrideKey(QStringLiteral("area"), b.id);
    const QString keyOfVoid = makeContactOverrideKey(QStringLiteral("area"), hole.id);

    QString message;
    // Area a gets a rule for b and one for the void. The rule is copied to b under the key of a,
    // so both sides agree on the contact; the spaces around the net name are cut.
    QVERIFY(f.editor.applyCopperAreaRules(objectAt(f.editor, ObjectKind::CopperArea, 0), 0.3, QStringLiteral("  NET1 "),
                                          false, {{keyOfB, ContactMode::Isolate}, {keyOfVoid, ContactMode::Connect}},
                                          &message));
    QCOMPARE(f.editor.undoStepCount(), 1);
    const CopperArea &ruled = f.layer().copperAreas().at(0);
    QVERIFY(ruled.ground_plane && ruled.explicit_copper_rules && ruled.has_copper_contact_rules);
    QCOMPARE(ruled.copper_net, QStringLiteral("NET1"));
    QCOMPARE(ruled.ground_clearance_mm, 0.3);
    QVERIFY(!ruled.auto_refill);
    // Area b had no explicit rules. Receiving the mirrored one makes its rules explicit, and as a
    // ground plane it gets the net GND, which it had just by implication before.
    const CopperArea &mirrored = f.layer().copperAreas().at(1);
    QVERIFY(mirrored.explicit_copper_rules && mirrored.has_copper_contact_rules);
    QCOMPARE(mirrored.copper_net, QStringLiteral("GND"));
    QCOMPARE(mirrored.overrides.value(keyOfA), ContactMode::Isolate);
    QVERIFY(f.layer().copperAreas().at(2).overrides.isEmpty()); // the void takes no rules
    QCOMPARE(roundTrip(f.project), QString());

    // An empty set of rules replaces the old one, so the mirrored entry on b has to go as well. It
    // must come back with the undo, since both areas belong to the same step.
    QVERIFY(f.editor.applyCopperAreaRules(objectAt(f.editor, ObjectKind::CopperArea, 0), 0.3, QStringLiteral("NET1"),
                                          true, {}, &message));
    QVERIFY(!f.layer().copperAreas().at(1).overrides.contains(keyOfA));
    QCOMPARE(f.editor.undoStepCount(), 2);
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().copperAreas().at(1).overrides.value(keyOfA), ContactMode::Isolate);

    f.editor.setTool(PCBDrawingToolPolygonCopperArea);
    // An open polygon blocks the rules just as an open trace blocks the VIA edit.
    QVERIFY(f.editor.addAreaPolygonPoint(QPoint(600, 600)));
    QVERIFY(!f.editor.applyCopperAreaRules(objectAt(f.editor, ObjectKind::CopperArea, 0), 0.3, QString(), true, {},
                                           &message));
    QCOMPARE(message, QStringLiteral("Завершите рисование и выберите медную область."));
}

void PropertyEditsTest::patternUpkeep() {
    EditorFixture f;
    const QString layerId = f.layer().id();
    // via_g is listed twice among the elements, so the removal has to go through the whole list
    // and not stop at the first match.
    const PatternTools::Pattern twice =
        viaPattern(layerId, {QStringLiteral("via_g"), QStringLiteral("via_h"), QStringLiteral("via_g")});
    PatternTools::Pattern pads = viaPattern(layerId, {QStringLiteral("via_g")});
    pads.id = QStringLiteral("pattern_pads");
    pads.source_type = PatternTools::PatternSourceType::Pad;
    f.project.patterns() = {twice, pads};

    // Both entries of via_g go, but the revision rises by one, from 1 to 2: it counts the change
    // and not the entries.
    f.editor.removeObjectFromPatterns(PatternTools::PatternSourceType::Via, layerId, QStringLiteral("via_g"));
    QCOMPARE(f.project.patterns().at(0).generated_objects,
             QList<PatternTools::GeneratedObject>({{layerId, QStringLiteral("via_h")}}));
    QCOMPARE(f.project.patterns().at(0).revision, 2);
    QCOMPARE(f.project.patterns().at(1), pads); // a pattern of pads never follows a VIA

    // The id is an element of the first pattern, but the call speaks of a pad. Types do not match,
    // so that pattern keeps its revision.
    f.editor.removeObjectFromPatterns(PatternTools::PatternSourceType::Pad, layerId, QStringLiteral("via_h"));
    QCOMPARE(f.project.patterns().at(0).revision, 2);
    // A pattern cannot stay without its source, so it is dropped as a whole. The pattern of pads
    // names the same source id, but as a pad, and therefore stays.
    f.editor.removeObjectFromPatterns(PatternTools::PatternSourceType::Via, layerId, QStringLiteral("via_source"));
    QCOMPARE(f.project.patterns(), QList<PatternTools::Pattern>({pads}));
}

void PropertyEditsTest::padMovesToAnotherLayerAsOneStep() {
    EditorFixture f;
    groupLayers(f, QTransform(0, 1, -1, 0, 1000, 0)); // cad_b pixel (x, y) is cad_a pixel (1000 - y, x)
    // The moved pad is the second of two, so the test can tell a removal by index from one that
    // empties the layer.
    f.layer().setPads({pad(QStringLiteral("pad_keep"), QRect(10, 10, 10, 10)), pad(QStringLiteral("pad_move"))});
    f.otherLayer().setPads({pad(QStringLiteral("pad_there"), QRect(0, 0, 10, 10))});
    const QList<CADPad> sourcePads = f.layer().pads();
    const QList<CADPad> destinationPads = f.otherLayer().pads();
    QString error;
    QVERIFY2(f.editor.movePadToLayer(objectAt(f.editor, ObjectKind::Pad, 1), f.otherLayer().id(), &error),
             qPrintable(error));
    QCOMPARE(f.layer().pads().size(), 1);
    QCOMPARE(f.otherLayer().pads().size(), 2);
    const CADPad moved = f.otherLayer().pads().last();
    QCOMPARE(moved.id, QStringLiteral("pad_move"));
    // On cad_b the point (105, 895) is 1000 - 895 = 105 in x and 105 in y on cad_a, the centre the
    // pad had there.
    QCOMPARE(QRectF(moved.rect).center(), QPointF(105, 895)); // the centre (105, 105) on cad_b
    // The direction goes through the inverse of the quarter turn: 0 becomes -90, stored as 270.
    QCOMPARE(moved.rotation_degrees, 270.0);
    QCOMPARE(f.editor.undoStepCount(), 1);
    QCOMPARE(roundTrip(f.project), QString());

    // One step covers the removal on one layer and the addition on the other, so both lists have
    // to return together.
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer().pads(), sourcePads);
    QCOMPARE(f.otherLayer().pads(), destinationPads);
    QVERIFY(f.editor.redo());
    QCOMPARE(f.layer().pads().size(), 1);
    QCOMPARE(f.otherLayer().pads().last(), moved);

    // An undo that cannot write the destination is refused whole: the pad is never on both layers.
    f.otherLayer().setLocked(true);
    QVERIFY(!f.editor.undo());
    QCOMPARE(f.editor.lastError(), QStringLiteral("Отмена невозможна: слой «CAD cad_b» заблокирован или удалён."));
    QCOMPARE(f.layer().pads().size(), 1);
    QCOMPARE(f.otherLayer().pads().size(), 2);
}

void PropertyEditsTest::padMoveByMillimetres() {
    EditorFixture f;
    // The calibration length stays at 100 px, so 20 mm over it makes 0.2 mm per pixel, twice the
    // scale of the first layer.
    f.otherLayer().setCalibrationMillimeters(20.0); // 0.2 mm per pixel, another group (none)
    CADPad small = pad(QStringLiteral("pad_small"), QRect(100, 100, 10, 10));
    small.width_mm = 0.1;
    small.height_mm = 0.5;
    small.rotation_degrees = 30;
    f.layer().setPads({small});
    QVERIFY(f.editor.movePadToLayer(objectAt(f.editor, ObjectKind::Pad, 0), f.otherLayer().id()));
    const CADPad moved = f.otherLayer().pads().first();
    // The height is 0.5 / 0.2 = 2.5 px and rounds to 3.
    QCOMPARE(moved.rect.size(), QSize(2, 3)); // 0.1 mm is half a pixel: at least 2
    QCOMPARE(moved.rotation_degrees, 30.0);
    // The centre comes to 10.5 / 0.2 = 52.5 px and is rounded to 53. Half of the height, 3 / 2, is
    // cut to 1, so the rect starts at 52 and its true centre is 53.5.
    QCOMPARE(QRectF(moved.rect).center(), QPointF(53, 53.5)); // 10.5 mm from the origin at 0.2 mm per pixel
}

void PropertyEditsTest::padMoveRefusals() {
    EditorFixture f;
    // A transform of zeros cannot be inverted, so the pad has no place on the destination.
    groupLayers(f, QTransform(0, 0, 0, 0, 0, 0));
    f.layer().setPads({pad(QStringLiteral("pad_1"))});
    const QList<CADPad> pads = f.layer().pads();
    QString error;
    QVERIFY(!f.editor.movePadToLayer(objectAt(f.editor, ObjectKind::Pad, 0), f.otherLayer().id(), &error));
    QCOMPARE(error, QStringLiteral("Destination synchronization transform is invalid."));
    // The layer the pad is already on is no valid target and gives the same message as a locked
    // one.
    QVERIFY(!f.editor.movePadToLayer(objectAt(f.editor, ObjectKind::Pad, 0), f.layer().id(), &error));
    QCOMPARE(error, QStringLiteral("No other unlocked CAD layer is available."));
    f.otherLayer().setLocked(true);
    QVERIFY(!f.editor.movePadToLayer(objectAt(f.editor, ObjectKind::Pad, 0), f.otherLayer().id(), &error));
    QCOMPARE(error, QStringLiteral("No other unlocked CAD layer is available."));
    // The destination is still locked here, yet the message is about the pad: the source is
    // checked first.
    QVERIFY(!f.editor.movePadToLayer(objectAt(f.editor, ObjectKind::Pad, 1), f.otherLayer().id(), &error));
    QCOMPARE(error, QStringLiteral("Select an SMD pad on an editable CAD layer."));
    QCOMPARE(f.layer().pads(), pads);
    QVERIFY(f.otherLayer().pads().isEmpty());
    QCOMPARE(f.editor.undoStepCount(), 0);
}

void PropertyEditsTest::padMoveLeavesItsPatterns() {
    EditorFixture f;
    const QString layerId = f.layer().id();
    f.layer().setPads({pad(QStringLiteral("pad_source")), pad(QStringLiteral("pad_copy"), QRect(200, 100, 10, 10))});
    PatternTools::Pattern fromSource = viaPattern(layerId, {QStringLiteral("pad_copy")});
    fromSource.id = QStringLiteral("pattern_from_source");
    fromSource.source_type = PatternTools::PatternSourceType::Pad;
    fromSource.source_object_id = QStringLiteral("pad_source");
    // The two pads refer to each other: the second pattern has pad_copy as its source and
    // pad_source as its element. Moving one pad thus meets both ways in which a pattern can depend
    // on it.
    PatternTools::Pattern fromElsewhere = fromSource;
    fromElsewhere.id = QStringLiteral("pattern_from_copy");
    fromElsewhere.source_object_id = QStringLiteral("pad_copy");
    fromElsewhere.generated_objects = {{layerId, QStringLiteral("pad_source")}};
    f.project.patterns() = {fromSource, fromElsewhere};
    // Shows that the project with these patterns can be saved before the move, so that a failure
    // after it would come from the move.
    QCOMPARE(roundTrip(f.project), QString());
    const QList<PatternTools::Pattern> before = f.project.patterns();

    // The moved pad was the source of the first pattern and an element of the second.
    QVERIFY(f.editor.movePadToLayer(objectAt(f.editor, ObjectKind::Pad, 0), f.otherLayer().id()));
    // The first pattern has lost its source and is dropped. The second keeps its source and loses
    // its one element, and a pattern without elements must still be fit to save.
    QCOMPARE(f.project.patterns().size(), qsizetype(1));
    QCOMPARE(f.project.patterns().first().id, fromElsewhere.id);
    QVERIFY(f.project.patterns().first().generated_objects.isEmpty());
    QCOMPARE(roundTrip(f.project), QString());

    // The patterns belong to the same step as the pad, so one undo restores both patterns and the
    // pad on its first layer.
    QVERIFY(f.editor.undo());
    QCOMPARE(f.project.patterns(), before);
    QCOMPARE(f.layer().pads().size(), qsizetype(2));
    QVERIFY(f.otherLayer().pads().isEmpty());
}

// A failed QVERIFY or QCOMPARE ends its slot or row, and the others still run. No slot depends on
// another, since each one builds its own fixture.
QTEST_GUILESS_MAIN(PropertyEditsTest)
#include "test_editing_propertyedits.moc"
