/*
 * Checks how the electrical inputs of a project are condensed into a signature and a longer
 * fingerprint, and how two projects are compared directly. A small base project holds at least one
 * record of each kind; table rows carry an Edit, a function that changes one value in it. Each
 * edited project goes through a cache that already knows the earlier state, and the outcome is
 * held against an uncached computation. Further tests cover equal contents in separate memory, a
 * computation stopped from another thread, and edits at different positions of a list.
 */
#include "electricalfixtures.h"
#include "inputsignature.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include <functional>

using namespace Electrical;

namespace {

using Edit = std::function<void(CADProject &)>;

// The edits below index straight into this project: layer 0 with its first trace, pad, VIA and
// area, layer 1, the first component and its first pad, the first link and the first connection.
// Removing one of these or changing the order of the layers breaks the rows that use it.
CADProject baseProject() {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"), 0.01, QStringLiteral("G"));
    // Two points are needed because rows change the point at index 1.
    layer.setTraces({fixtures::trace(QStringLiteral("t"), {{0, 0}, {100, 0}})});
    layer.setPads({fixtures::pad(QStringLiteral("p"), QRect(0, 0, 10, 10))});
    layer.setVias({fixtures::via(QStringLiteral("v"), QPointF(50, 50), 5, QStringLiteral("k"))});
    layer.setCopperAreas({fixtures::copperArea(QStringLiteral("a"), {fixtures::box(0, 0, 80, 80)})});
    // The second layer holds no copper. It serves the rows that change a layer's kind and that add
    // a mechanical hole away from the copper.
    ProjectImage crop;
    crop.setId(QStringLiteral("crop"));
    crop.setLayerKind(QStringLiteral("CROP"));
    CADProject project = fixtures::projectWith({layer, crop});
    ComponentLibrary::ComponentInstance instance;
    instance.id = QStringLiteral("U1");
    instance.layer_id = QStringLiteral("L1");
    ComponentLibrary::FootprintPad pad;
    pad.id = QStringLiteral("1");
    pad.pin_number = QStringLiteral("1");
    pad.size_mm = QSizeF(1, 1);
    instance.definition_snapshot.footprint.pads = {pad};
    project.setComponentInstances({instance});
    ViaLinking::Link link;
    link.id = QStringLiteral("k");
    // The member names the layer and the VIA by id, and the VIA above carries the link id "k" in
    // turn, so both directions agree.
    link.members = {{QStringLiteral("L1"), QStringLiteral("v")}};
    project.setViaLinks({link});
    ElectricalConnection c;
    c.id = QStringLiteral("c1");
    c.network_id = QStringLiteral("n1");
    c.kind = ConnectionKind::TracePad;
    project.setElectricalConnections({c});
    return project;
}

// Takes a copy of a list from layer 0, changes its first record and stores it through the setter.
// The getter and setter come in as member pointers, so one body serves traces, pads, VIAs and
// areas. The list must not be empty.
template <typename T>
void editList(CADProject &project, const QList<T> &(ProjectImage::*get)() const,
              void (ProjectImage::*set)(const QList<T> &), const std::function<void(T &)> &edit) {
    // The copy shares its data with the project until list[0] asks for write access and detaches
    // it, so other projects holding the same list do not see the edit.
    QList<T> list = (project.layers().at(0).*get)();
    edit(list[0]);
    (project.layers()[0].*set)(list);
}

// The inner function is captured by value: the returned Edit is kept in the test table and called
// long after the row's lambda has gone.
Edit traces(std::function<void(CADTrace &)> edit) {
    return [edit](CADProject &p) { editList<CADTrace>(p, &ProjectImage::traces, &ProjectImage::setTraces, edit); };
}
Edit pads(std::function<void(CADPad &)> edit) {
    return [edit](CADProject &p) { editList<CADPad>(p, &ProjectImage::pads, &ProjectImage::setPads, edit); };
}
Edit vias(std::function<void(CADVia &)> edit) {
    return [edit](CADProject &p) { editList<CADVia>(p, &ProjectImage::vias, &ProjectImage::setVias, edit); };
}
Edit areas(std::function<void(CopperArea &)> edit) {
    return [edit](CADProject &p) {
        editList<CopperArea>(p, &ProjectImage::copperAreas, &ProjectImage::setCopperAreas, edit);
    };
}
// Components are changed in place through the mutable list, with no setter involved, unlike the
// layer lists above.
Edit instances(std::function<void(ComponentLibrary::ComponentInstance &)> edit) {
    return [edit](CADProject &p) { edit(p.componentInstances()[0]); };
}
Edit footprintPads(std::function<void(ComponentLibrary::FootprintPad &)> edit) {
    return [edit](CADProject &p) { edit(p.componentInstances()[0].definition_snapshot.footprint.pads[0]); };
}
// Works on a copy of the list and sets it back as a whole, as editList does for layers.
Edit connections(std::function<void(ElectricalConnection &)> edit) {
    return [edit](CADProject &p) {
        QList<ElectricalConnection> list = p.electricalConnections();
        edit(list[0]);
        p.setElectricalConnections(list);
    };
}

} // namespace

// Lets the Edit type be a column of the test table and be fetched from it. The macro has to stand
// at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class SignatureTest : public QObject {
    Q_OBJECT

private slots:
    void everyInputChangesIt_data();
    void everyInputChangesIt();
    void unchangedStateKeepsIt();
    void stoppedSignatureKeepsNothingItCutShort();
    void sameInputsFindAnEditAnywhereInAList_data();
    void sameInputsFindAnEditAnywhereInAList();
};

void SignatureTest::everyInputChangesIt_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("signature"); // false: only the fingerprint changes
    QTest::newRow("trace point") << traces([](CADTrace &t) { t.points[1].rx() += 1; }) << true;
    // Only the precise point moves, by a quarter, while the point list stays as it was, so the
    // precise values must be read in their own right.
    QTest::newRow("trace precise point") << traces([](CADTrace &t) { t.precise_points[1].rx() += 0.25; }) << true;
    QTest::newRow("trace offset") << traces([](CADTrace &t) { t.placement_offset_px = QPointF(0.5, 0); }) << true;
    QTest::newRow("trace width") << traces([](CADTrace &t) { t.width_mm = 0.3; }) << true;
    QTest::newRow("trace unfinished") << traces([](CADTrace &t) { t.unfinished = true; }) << true;
    QTest::newRow("pad rectangle") << pads([](CADPad &p) { p.rect.setWidth(11); }) << true;
    QTest::newRow("pad rotation") << pads([](CADPad &p) { p.rotation_degrees = 45; }) << true;
    QTest::newRow("pad shape") << pads([](CADPad &p) { p.shape = QStringLiteral("ROUND"); }) << true;
    QTest::newRow("VIA centre") << vias([](CADVia &v) { v.precise_image_center = QPointF(50.5, 50); }) << true;
    QTest::newRow("VIA link") << vias([](CADVia &v) { v.inter_layer_link_id = QStringLiteral("m"); }) << true;
    QTest::newRow("VIA drill") << vias([](CADVia &v) { v.drill_diameter_mm = 0.45; }) << true;
    QTest::newRow("VIA radius") << vias([](CADVia &v) { v.radius_px = 6; }) << true;
    // The board centre enters the fingerprint but not the signature; the two link rows further
    // down behave the same way.
    QTest::newRow("VIA board centre") << vias([](CADVia &v) { v.board_center_mm = QPointF(1, 1); }) << false;
    QTest::newRow("area outline") << areas([](CopperArea &a) { a.outline[1].rx() += 1; }) << true;
    QTest::newRow("area net") << areas([](CopperArea &a) { a.copper_net = QStringLiteral("GND"); }) << true;
    QTest::newRow("area fill issue") << areas([](CopperArea &a) { a.fill_warnings = {QStringLiteral("w")}; }) << true;
    QTest::newRow("area fill valid") << areas([](CopperArea &a) { a.fill_valid = true; }) << true;
    QTest::newRow("area contact rules") << areas([](CopperArea &a) { a.has_copper_contact_rules = true; }) << true;
    // Turns the second layer from "CROP" into "CAD".
    QTest::newRow("layer kind") << Edit([](CADProject &p) { p.layers()[1].setLayerKind(QStringLiteral("CAD")); })
                                << true;
    QTest::newRow("layer scale") << Edit([](CADProject &p) { p.layers()[0].setCalibrationMillimeters(20.0); }) << true;
    QTest::newRow("directional calibration")
        << Edit([](CADProject &p) { p.layers()[0].setDirectionalCalibration(0.01, QTransform(1, 0.1, 0, 1, 0, 0)); })
        << true;
    QTest::newRow("control point") << Edit([](CADProject &p) { p.layers()[0].setControlPoint(QPoint(3, 4)); }) << true;
    QTest::newRow("synchronization group")
        << Edit([](CADProject &p) { p.layers()[0].setSynchronizationGroupId(QStringLiteral("H")); }) << true;
    QTest::newRow("component position") << instances([](auto &i) { i.position_mm = QPointF(1, 0); }) << true;
    QTest::newRow("component side") << instances([](auto &i) { i.board_side = ComponentLibrary::BoardSide::BOTTOM; })
                                    << true;
    QTest::newRow("component mirrored") << instances([](auto &i) { i.mirrored = true; }) << true;
    QTest::newRow("footprint pad size") << footprintPads([](auto &p) { p.size_mm = QSizeF(2, 1); }) << true;
    QTest::newRow("footprint pad shape") << footprintPads([](auto &p) { p.shape = ComponentLibrary::PadShape::OVAL; })
                                         << true;
    QTest::newRow("footprint pad rotation") << footprintPads([](auto &p) { p.rotation_degrees = 90; }) << true;
    QTest::newRow("footprint pin") << footprintPads([](auto &p) { p.pin_number = QStringLiteral("2"); }) << true;
    QTest::newRow("connection network") << connections([](auto &c) { c.network_id = QStringLiteral("n2"); }) << true;
    QTest::newRow("connection terminal") << connections([](auto &c) { c.second_terminal = QStringLiteral("X"); })
                                         << true;
    // The link is edited in place and its members emptied, while the VIA keeps its link id, so
    // what the signature reads stays the same.
    QTest::newRow("link members") << Edit([](CADProject &p) { p.viaLinks()[0].members.clear(); }) << false;
    QTest::newRow("link board centre") << Edit([](CADProject &p) { p.viaLinks()[0].board_center_mm = QPointF(2, 2); })
                                       << false;
    QTest::newRow("synchronization transform")
        << Edit([](CADProject &p) { p.layers()[0].setSynchronizationTransform(QTransform::fromTranslate(1, 0)); })
        << true;
    // The planes keep their clearance around the NPTH holes of the board's layers.
    QTest::newRow("NPTH hole on a layer without copper") << Edit([](CADProject &p) {
        p.layers()[1].setMechanicalHoles({MechanicalHole{QStringLiteral("h"), QPointF(20, 20), 3.0}});
    }) << true;
}

void SignatureTest::everyInputChangesIt() {
    QFETCH(Edit, edit);
    QFETCH(bool, signature);
    CADProject project = baseProject();
    InputSignatureCache cache;
    // Fills the cache with the unedited state. Without this the calls after the edit would start
    // from nothing and would not test the reuse of kept parts.
    const QByteArray before = cache.signature(project);
    const QByteArray fingerprintBefore = cache.fingerprint(project);
    // Must be taken before the edit. It shares data with the project until the edit detaches the
    // parts it writes to.
    const CADProject original = project;
    edit(project);
    // Whatever the fingerprint reads tells the two states apart.
    QVERIFY(!sameElectricalInputs(project, original));
    QVERIFY(!sameElectricalInputs(original, project));
    // The parts kept from before are reused; the result is that of a fresh computation.
    const QByteArray after = cache.signature(project);
    const QByteArray fingerprintAfter = cache.fingerprint(project);
    // The free functions keep no cache, so a part wrongly reused after the edit would show up as a
    // difference here.
    QCOMPARE(after, inputSignature(project));
    QCOMPARE(fingerprintAfter, inputFingerprint(project));
    // For rows marked false this demands that the signature stays the same, not merely that it
    // may.
    QCOMPARE(after != before, signature);
    QVERIFY(fingerprintAfter != fingerprintBefore);
    // The fingerprint begins with the signature's bytes. In rows marked false that beginning is
    // unchanged, so the difference has to lie behind it.
    QVERIFY(fingerprintAfter.startsWith(after));
}

void SignatureTest::unchangedStateKeepsIt() {
    CADProject project = baseProject();
    InputSignatureCache cache;
    const QByteArray first = cache.fingerprint(project);
    // A copy, a detached list with equal contents and a worker's snapshot describe the same state.
    CADProject copy = project;
    // Building the list from an iterator pair allocates new storage with equal records. The cache
    // therefore has to arrive at the same result although the list is no longer the one it saw.
    copy.layers()[0].setTraces(
        QList<CADTrace>(project.layers().at(0).traces().cbegin(), project.layers().at(0).traces().cend()));
    QCOMPARE(cache.fingerprint(copy), first);
    QCOMPARE(cache.fingerprint(workerSnapshot(project)), first);
    QCOMPARE(inputFingerprint(project), first);
    QCOMPARE(cache.signature(project), inputSignature(project));
}

// A signature stopped at any point (here by another thread after a varying delay) leaves the cache as good as
// a fresh one: the next signature of the same state is the fresh one, so that nothing cut short was kept.
void SignatureTest::stoppedSignatureKeepsNothingItCutShort() {
    CADProject project = baseProject();
    QList<ElectricalConnection> connections;
    // So many records make the computation long enough for a stop to fall in its midst. The
    // networks repeat after 97 entries: record 97 is in n0 again.
    for (int i = 0; i < 60000; ++i) {
        ElectricalConnection c;
        c.id = QStringLiteral("connection %1").arg(i);
        c.network_id = QStringLiteral("n%1").arg(i % 97);
        c.kind = ConnectionKind::TracePad;
        connections.append(c);
    }
    project.setElectricalConnections(connections);
    const QByteArray fresh = inputSignature(project);
    // First the simplest case: the flag is already up when the computation starts. The result of
    // that call is ignored; what counts is what the cache holds afterwards.
    std::atomic_bool raised = true;
    InputSignatureCache cache;
    cache.signature(project, &raised);
    QCOMPARE(cache.signature(project), fresh);
    // The delays spread the stop over the run. Where it lands depends on the machine, and it may
    // even come after the end, but the check below has to hold in each case.
    for (const int micros : {0, 50, 200, 1000, 3000, 10000}) {
        // A new cache per delay, so that nothing kept in an earlier round can hide a part cut
        // short in this one.
        InputSignatureCache stopped;
        std::atomic_bool stop = false;
        std::thread raiser([&stop, micros] {
            std::this_thread::sleep_for(std::chrono::microseconds(micros));
            stop = true;
        });
        stopped.signature(project, &stop);
        // The thread writes to the local flag by reference, so it has to finish before the flag
        // goes out of scope at the end of the round.
        raiser.join();
        // This call gets no flag and runs to the end, on top of whatever the stopped one left in
        // the cache.
        QCOMPARE(stopped.signature(project), fresh);
    }
}

// Lists of their own (not shared) are equal only when every record is: an edit at either end, in the middle or
// next to it is found.
void SignatureTest::sameInputsFindAnEditAnywhereInAList_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("at");
    // With 5 records every position is tried, including the single middle one; with 6 the two
    // middle ones, 2 and 3. Lists of 1 and 2 records are the smallest cases.
    for (const auto &[count, at] : std::initializer_list<std::pair<int, int>>{
             {1, 0}, {2, 0}, {2, 1}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {6, 2}, {6, 3}})
        QTest::addRow("%d records, edit at %d", count, at) << count << at;
}

void SignatureTest::sameInputsFindAnEditAnywhereInAList() {
    QFETCH(int, count);
    QFETCH(int, at);
    CADProject project = baseProject();
    QList<CADTrace> traces;
    QList<ElectricalConnection> connections;
    for (int i = 0; i < count; ++i) {
        // Each trace has its own id and height, record i lying at y = 10 * i, so no two records
        // are equal and a comparison of the wrong pair would be noticed.
        traces.append(fixtures::trace(QStringLiteral("t%1").arg(i), {QPointF(0, i * 10.0), QPointF(100, i * 10.0)}));
        ElectricalConnection c;
        c.id = QStringLiteral("c%1").arg(i);
        c.network_id = QStringLiteral("n");
        c.kind = ConnectionKind::TraceTrace;
        connections.append(c);
    }
    project.layers()[0].setTraces(traces);
    project.setElectricalConnections(connections);
    // Equal copies of their own.
    CADProject copy = project;
    // A plain copy of the project would share the lists. Rebuilding them from iterators gives them
    // their own storage with equal contents.
    copy.layers()[0].setTraces(QList<CADTrace>(traces.cbegin(), traces.cend()));
    copy.setElectricalConnections(QList<ElectricalConnection>(connections.cbegin(), connections.cend()));
    // Guards the setup: were the lists still shared, the next check could succeed without looking
    // at a single record.
    QVERIFY(!copy.layers().at(0).traces().isSharedWith(project.layers().at(0).traces()));
    QVERIFY(sameElectricalInputs(project, copy));

    CADProject traced = copy;
    QList<CADTrace> edited(traces.cbegin(), traces.cend());
    // One field of one record differs; the connections are still equal, so the trace list alone
    // has to reveal it.
    edited[at].width_mm += 0.1;
    traced.layers()[0].setTraces(edited);
    QVERIFY(!sameElectricalInputs(project, traced));
    QVERIFY(!sameElectricalInputs(traced, project));

    // Starts again from the unedited copy, so the connection list is tested without help from the
    // trace edit above.
    CADProject renamed = copy;
    QList<ElectricalConnection> records(connections.cbegin(), connections.cend());
    records[at].network_id = QStringLiteral("m");
    renamed.setElectricalConnections(records);
    QVERIFY(!sameElectricalInputs(project, renamed));
    QVERIFY(!sameElectricalInputs(renamed, project));
}

QTEST_GUILESS_MAIN(SignatureTest)
#include "test_electrical_signature.moc"
