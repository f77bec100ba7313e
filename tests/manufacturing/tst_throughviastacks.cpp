// Through-VIA stacks checked before manufacturing: every refusal with its message, reached by one change of a valid
// four-layer board, and the passage clearance asked with the copper near each hole giving the answer of the
// whole passage-layer geometry on generated boards.

#include "builderfixtures.h"
#include "passageclearance.h"
#include "throughviastacks.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

using namespace BuilderFixtures;
using namespace Gerber;

namespace {

using Mutation = std::function<void(CADProject &)>;

// Contact marks a copper layer where the link has its own VIA pad and a member entry. Passage
// marks one that the hole only crosses, so a recipe for it carries copper 0.0 and neither a pad
// nor a member may remain there.
const int Contact = ThroughViaStackLayer::Contact;
const int Passage = ThroughViaStackLayer::Passage;

// A through VIA with its contact VIAs drilled like the link.
void addThroughVia(CADProject &project, const QString &id, const QPointF &pixel, double drillMm,
                   const QList<ThroughViaStackLayer> &recipes, double clearanceMm = 0.2) {
    // The call must come before the loop below, which finds the contact VIAs on the layers by
    // their link id and gives them the drill of the link. With a different drill the board would
    // be refused for inconsistent copper or drill.
    ViaLinking::Link link = fixtures::throughVia(project.layers(), id, pixel, drillMm, recipes, QString(), clearanceMm);
    for (ProjectImage &layer : project.layers()) {
        QList<CADVia> vias = layer.vias();
        for (CADVia &via : vias) {
            if (via.inter_layer_link_id == id)
                via.drill_diameter_mm = drillMm;
        }
        // The edits were made in a local list, so they reach the layer only through this call.
        layer.setVias(vias);
    }
    // Appending keeps the links in the order of creation. Tests that expect the first faulty link
    // to be reported rely on this.
    project.viaLinks().append(link);
}

// The order of the ids becomes the order of the stack, top to bottom. The rows of refusals_data
// index into it: 1 is in1, 2 is in2 and 3 is bottom.
QList<ThroughViaStackLayer> allContacts(const QStringList &ids = {"top", "in1", "in2", "bottom"}) {
    QList<ThroughViaStackLayer> recipes;
    for (const QString &id : ids)
        recipes.append(fixtures::recipe(id, Contact, 0.8));
    return recipes;
}

// Outline 40 x 30 mm, copper TOP, INNER 1, INNER 2, BOTTOM at 0.1 mm per pixel, all in one frame.
CADProject fourLayers() {
    CADProject project;
    ProjectImage in1 = copperLayer("in1", "INNER");
    in1.setGerberLayerIndex(1);
    ProjectImage in2 = copperLayer("in2", "INNER");
    in2.setGerberLayerIndex(2);
    // Other helpers depend on these positions: validate takes the first layer as the outline, and
    // firstPassageConflict takes indexes 2 and 3 as the inner copper layers.
    project.layers() = {outlineLayer(400, 300), copperLayer("top", "TOP"), in1, in2, copperLayer("bottom", "BOTTOM")};
    return project;
}

// The accepted starting point of the refusal rows: one VIA in the middle of the board, at 20 x 15
// mm, with a 0.4 mm drill and 0.8 mm copper on all four layers.
CADProject validBoard() {
    CADProject project = fourLayers();
    addThroughVia(project, "T1", QPointF(200, 150), 0.4, allContacts());
    return project;
}

// Runs the steps the check needs in their order: coordinates, outline contours, then the stacks.
// An empty result means the board was accepted. A failure in an earlier step comes back as its own
// text, so it cannot pass for an acceptance.
QString validate(const CADProject &project) {
    const std::optional<CoordinateContext> context = mappingContext(project);
    if (!context)
        return QStringLiteral("test board has no coordinates");
    const ProjectImage &outline = project.layers().first();
    QString error;
    const BoardOutlineContours contours =
        buildBoardOutlineContours(outline, context->coordinateSystems.value(outline.id()), &error);
    if (!contours)
        return error;
    const bool valid = validateThroughViaStacks(project, *context, contours, &error);
    // Success must come with an empty message and refusal with a filled one. Without this
    // comparison, a refusal that left the message empty would look like an accepted board to the
    // callers.
    return valid != error.isEmpty() ? QStringLiteral("result and message disagree: ") + error : error;
}

// Applies the change to the contacts of one link on one layer. If no VIA there carries the link id
// nothing changes, so a row with a wrong id would test the unchanged board.
void setVia(CADProject &project, const QString &layerId, const QString &linkId,
            const std::function<void(CADVia &)> &change) {
    QList<CADVia> vias = layerOf(project, layerId).vias();
    for (CADVia &via : vias) {
        if (via.inter_layer_link_id == linkId)
            change(via);
    }
    layerOf(project, layerId).setVias(vias);
}

// "Through VIA 'id': " and the conflicts of the first through VIA whose passages meet other copper, asked of the
// whole geometry; empty when none does.
QString firstPassageConflict(const CADProject &project) {
    // Only the two inner layers are collected, because the generated boards have passages nowhere
    // else.
    const QList<ProjectImage> inner{project.layers().at(2), project.layers().at(3)};
    const QList<ViaStack::CopperShape> geometry = ViaStack::layerCopperGeometry(inner, &project.componentInstances());
    for (const ViaLinking::Link &link : project.viaLinks()) {
        // Each link is wrapped as a change holding that link alone, so the conflicts returned
        // belong to one VIA. Stopping at the first link that has some gives the text validate must
        // produce, including the line breaks between conflicts.
        ViaStack::ThroughViaChange change;
        change.handled = true;
        change.after.links.append({link.id, link.synchronization_group_id, link});
        const QStringList conflicts = ViaStack::checkPassageClearance(project.layers(), change, geometry);
        if (!conflicts.isEmpty())
            return "Through VIA '" + link.id + "': " + conflicts.join('\n');
    }
    return QString();
}

// Takes away the link and its contact pads together, so the next round sees a board with nothing
// left of this VIA.
void removeThroughVia(CADProject &project, const QString &linkId) {
    project.viaLinks().removeIf([&](const ViaLinking::Link &link) { return link.id == linkId; });
    for (ProjectImage &layer : project.layers()) {
        QList<CADVia> vias = layer.vias();
        vias.removeIf([&](const CADVia &via) { return via.inter_layer_link_id == linkId; });
        layer.setVias(vias);
    }
}

} // namespace

// Lets QtTest carry the function type in a data column. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Mutation)

class TestThroughViaStacks : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs this slot with refusals by its _data suffix and takes its rows from it, so the
    // two names must change together.
    void refusals_data();
    void refusals();
    void passageClearance();
    void passageCheckSeesTheNearCopper();
    void manyLinksReportTheFirstInOrder();
};

// Each row holds one change of the valid board and the exact text expected, with an empty string
// for a board that must still be accepted. Where a single edit would break several rules, the row
// adjusts the related data too, so that only the intended rule is left to fail.
void TestThroughViaStacks::refusals_data() {
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("error");
    QTest::newRow("no through stacks") << Mutation([](CADProject &p) { p.viaLinks().clear(); }) << QString();
    QTest::newRow("valid") << Mutation([](CADProject &) {}) << QString();
    QTest::newRow("duplicate id") << Mutation([](CADProject &p) { p.viaLinks().append(p.viaLinks().first()); })
                                  << "Duplicate or empty physical through VIA ID: T1";
    // The finished hole is set equal to the 0.8 mm copper. Equality is already refused, since the
    // copper has to be larger.
    QTest::newRow("stack") << Mutation([](CADProject &p) { p.viaLinks()[0].finished_drill_diameter_mm = 0.8; })
                           << "Through VIA 'T1': Through VIA contact copper must be larger than its finished hole.";
    QTest::newRow("no MASTER") << Mutation([](CADProject &p) { p.viaLinks()[0].master_via_id = "gone"; })
                               << "Through VIA 'T1' has no valid MASTER contact.";
    QTest::newRow("MASTER near the edge")
        << Mutation([](CADProject &p) {
               // The contacts move together on all four layers, so alignment stays correct and
               // only the edge rule can fail. Pixel 3 is 0.3 mm from the edge, less than the
               // copper radius of 0.4 mm.
               for (const QString &id : QStringList{"top", "in1", "in2", "bottom"})
                   setVia(p, id, "T1", [](CADVia &v) { v.precise_image_center = QPointF(3, 150); });
           })
        << "Through VIA 'T1': VIA copper/hole is outside board material or crosses Board Outline 'edge' (edge "
           "distance 0.3000 mm, radius 0.4000 mm).";
    QTest::newRow("inner layers in either order") << Mutation([](CADProject &p) {
        std::swap(p.viaLinks()[0].through_stack->layers[1], p.viaLinks()[0].through_stack->layers[2]);
    }) << QString();
    // Two swaps carry bottom forward: top, in1, in2, bottom becomes top, in1, bottom, in2 and then
    // top, bottom, in1, in2.
    QTest::newRow("BOTTOM before INNER") << Mutation([](CADProject &p) {
        std::swap(p.viaLinks()[0].through_stack->layers[2], p.viaLinks()[0].through_stack->layers[3]);
        std::swap(p.viaLinks()[0].through_stack->layers[1], p.viaLinks()[0].through_stack->layers[2]);
    }) << "Through VIA 'T1' has incorrect physical layer order at 'bottom'.";
    QTest::newRow("unknown layer") << Mutation([](CADProject &p) {
        p.viaLinks()[0].through_stack->layers[1].layer_id = "nowhere";
    }) << "Through VIA 'T1' references invalid copper layer 'nowhere'.";
    // The stack still names an existing layer here, but that layer has left the synchronization
    // group. It is refused with the same message as an unknown one.
    QTest::newRow("other group") << Mutation([](CADProject &p) { layerOf(p, "in1").setSynchronizationGroupId("x"); })
                                 << "Through VIA 'T1' references invalid copper layer 'in1'.";
    QTest::newRow("inner layer left out")
        << Mutation([](CADProject &p) {
               // The recipe, the pad and the member of in2 go together, which leaves the link
               // consistent in itself. Only a comparison with the copper layers of the board shows
               // that one is missing.
               p.viaLinks()[0].through_stack->layers.removeAt(2);
               layerOf(p, "in2").setVias({});
               p.viaLinks()[0].members.removeAt(2);
           })
        << "Through VIA 'T1' does not cover every physical copper layer. Recreate or update its layer stack before "
           "export.";
    // This row and the next enclose the alignment limit. At 0.1 mm per pixel, 0.5 pixel is 0.05 mm
    // and passes, while 0.501 pixel is 0.0501 mm and is refused.
    QTest::newRow("0.05 mm from MASTER") << Mutation([](CADProject &p) {
        setVia(p, "bottom", "T1", [](CADVia &v) { v.precise_image_center = QPointF(200.5, 150); });
    }) << QString();
    QTest::newRow("0.0501 mm from MASTER") << Mutation([](CADProject &p) {
        setVia(p, "bottom", "T1", [](CADVia &v) { v.precise_image_center = QPointF(200.501, 150); });
    }) << "Through VIA 'T1' is not aligned on layer 'bottom'.";
    // The copper differs from the recipe by 0.000005 mm and is accepted. The next row differs by
    // 0.0001 mm and is refused, so the tolerance must lie between the two.
    QTest::newRow("copper within 1e-5 mm")
        << Mutation([](CADProject &p) { setVia(p, "in1", "T1", [](CADVia &v) { v.copper_diameter_mm = 0.800005; }); })
        << QString();
    QTest::newRow("copper 1e-4 mm off") << Mutation([](CADProject &p) {
        setVia(p, "in1", "T1", [](CADVia &v) { v.copper_diameter_mm = 0.8001; });
    }) << "Through VIA 'T1' has inconsistent copper or drill on layer 'in1'.";
    QTest::newRow("drill off") << Mutation([](CADProject &p) {
        setVia(p, "in1", "T1", [](CADVia &v) { v.drill_diameter_mm = 0.41; });
    }) << "Through VIA 'T1' has inconsistent copper or drill on layer 'in1'.";
    QTest::newRow("two contacts") << Mutation([](CADProject &p) {
        ProjectImage &layer = layerOf(p, "in2");
        CADVia copy = layer.vias().first();
        // The copy gets its own id but keeps the link id, so in2 holds two different contacts of
        // T1.
        copy.id = "copy";
        layer.setVias(layer.vias() + QList<CADVia>{copy});
    }) << "Through VIA 'T1' needs exactly one contact on layer 'in2'.";
    QTest::newRow("member names another VIA")
        << Mutation([](CADProject &p) { p.viaLinks()[0].members[1].via_id = "x"; })
        << "Through VIA 'T1' has inconsistent member metadata on layer 'in1'.";
    QTest::newRow("member on a layer outside the stack") << Mutation([](CADProject &p) {
        p.viaLinks()[0].members.append(ViaLinking::Member{"outline", "x"});
    }) << "Through VIA 'T1' has extra contact members.";
    // The three passage rows belong together. This one drops the member but leaves the pad, the
    // next drops the pad but leaves the member, and the last drops both and is accepted.
    QTest::newRow("copper on a passage layer") << Mutation([](CADProject &p) {
        p.viaLinks()[0].through_stack->layers[1] = fixtures::recipe("in1", Passage, 0.0);
        p.viaLinks()[0].members.removeAt(1);
    }) << "Through VIA 'T1' has copper on passage layer 'in1'.";
    QTest::newRow("stale member on a passage layer") << Mutation([](CADProject &p) {
        p.viaLinks()[0].through_stack->layers[1] = fixtures::recipe("in1", Passage, 0.0);
        layerOf(p, "in1").setVias({});
    }) << "Through VIA 'T1' has a stale member on passage layer 'in1'.";
    QTest::newRow("clean passage") << Mutation([](CADProject &p) {
        p.viaLinks()[0].through_stack->layers[1] = fixtures::recipe("in1", Passage, 0.0);
        layerOf(p, "in1").setVias({});
        p.viaLinks()[0].members.removeAt(1);
    }) << QString();
}

void TestThroughViaStacks::refusals() {
    QFETCH(Mutation, mutate);
    QFETCH(QString, error);
    // The board is built anew for each row, so no change carries over into another.
    CADProject project = validBoard();
    mutate(project);
    QCOMPARE(validate(project), error);
}

void TestThroughViaStacks::passageClearance() {
    CADProject project = fourLayers();
    addThroughVia(project, "T1", QPointF(200, 150), 0.4,
                  {fixtures::recipe("top", Contact), fixtures::recipe("in1", Passage, 0.0),
                   fixtures::recipe("in2", Passage, 0.0), fixtures::recipe("bottom", Contact)});
    // The board must be accepted before the trace is added. Only then does the refusal below prove
    // that the trace caused it.
    QCOMPARE(validate(project), QString());
    // A trace 0.35 mm from the centre: inside the hole's 0.2 + 0.2 mm.
    layerOf(project, "in2").setTraces({fixtures::trace("t", {QPointF(150, 153.5), QPointF(250, 153.5)}, 0.1)});
    // in1 is a passage too but has no copper near the hole, so the message names in2 alone.
    QCOMPARE(validate(project),
             QStringLiteral("Through VIA 'T1': in2 [in2]: проход VIA пересекает медь t или её зазор (0.2 мм)."));
}

// Compares validate with a slower reference, firstPassageConflict, on twelve random boards. The
// seeds are fixed, so a failing board comes out the same on the next run.
void TestThroughViaStacks::passageCheckSeesTheNearCopper() {
    for (quint32 seed = 1; seed <= 12; ++seed) {
        QRandomGenerator random(seed);
        CADProject project = fourLayers();
        // Copper on the inner layers; a few long traces cross much of the board.
        for (const QString &id : {QStringLiteral("in1"), QStringLiteral("in2")}) {
            QList<CADTrace> traces;
            for (int i = 0; i < 300; ++i) {
                const QPointF a(10 + random.bounded(380.0), 10 + random.bounded(280.0));
                // About one trace in twenty gets an independent second end and may cross much of
                // the board. The others reach at most 3 mm in either direction from their start.
                const QPointF b = random.bounded(20) ? a + QPointF(random.bounded(30.0), random.bounded(30.0))
                                                     : QPointF(10 + random.bounded(380.0), 10 + random.bounded(280.0));
                traces.append(fixtures::trace(QStringLiteral("%1_t%2").arg(id).arg(i), {a, b}, 0.1));
            }
            layerOf(project, id).setTraces(traces);
        }
        // Through VIAs passing one or both inner layers; a wide clearance now and then lists more than 30 conflicts.
        const int vias = 40;
        for (int v = 0; v < vias; ++v) {
            QList<ThroughViaStackLayer> recipes{fixtures::recipe("top", Contact)};
            // The value 0 passes both inner layers, 1 passes only in2 and 2 passes only in1, so
            // every VIA has at least one passage to check.
            const int passes = random.bounded(3);
            recipes.append(fixtures::recipe("in1", passes != 1 ? Passage : Contact, passes != 1 ? 0.0 : 0.8));
            recipes.append(fixtures::recipe("in2", passes != 2 ? Passage : Contact, passes != 2 ? 0.0 : 0.8));
            recipes.append(fixtures::recipe("bottom", Contact));
            // About one VIA in fifteen asks for 6 mm instead of 0.2 mm. With its 0.15 mm hole
            // radius it then reaches 6.15 mm from the centre, so copper far from the hole has to
            // be found as well.
            const double clearance = random.bounded(15) == 0 ? 6.0 : 0.2;
            addThroughVia(project, QStringLiteral("V%1").arg(v),
                          QPointF(40 + random.bounded(320.0), 40 + random.bounded(220.0)), 0.3, recipes, clearance);
        }
        // The whole geometry asked VIA by VIA: the first VIA with conflicts decides. With it taken away, the next.
        int conflicting = 0;
        // Each round removes the VIA just reported, so the loop ends after at most 40 rounds, and
        // later conflicts that the first one would hide are compared too.
        for (QString expected = firstPassageConflict(project); !expected.isEmpty();
             expected = firstPassageConflict(project)) {
            QCOMPARE(validate(project), expected);
            // Takes the id from between the first two quotes of the message: "Through VIA 'V7':
            // ..." gives V7. A change in the wording that moves the quotes would break the
            // removal.
            removeThroughVia(project, expected.section('\'', 1, 1));
            ++conflicting;
        }
        // Guards against a board without conflicts, on which the loop would have compared nothing.
        QVERIFY(conflicting > 0);
        QCOMPARE(validate(project), QString());
    }
}

// The links are checked side by side in runs: of several faults, the one of the first link in list order is
// reported, an empty or repeated id counting where it stands.
void TestThroughViaStacks::manyLinksReportTheFirstInOrder() {
    CADProject board = fourLayers();
    // A grid of 20 columns and 15 rows, 1.8 mm and 1.7 mm apart, so the 0.8 mm pads do not touch.
    // The last one, T299, is at pixel 362, 258, still well inside the 400 x 300 outline.
    for (int i = 0; i < 300; ++i)
        addThroughVia(board, QStringLiteral("T%1").arg(i), QPointF(20 + 18 * (i % 20), 20 + 17 * (i / 20)), 0.4,
                      allContacts());
    QCOMPARE(validate(board), QString());

    // The index equals the number in the id only while nothing has been inserted. The cases below
    // therefore set this fault before they insert a repeated link, which moves the later links by
    // one.
    const auto withoutMaster = [](CADProject &p, int i) { p.viaLinks()[i].master_via_id = QStringLiteral("gone"); };
    const auto repeated = [](CADProject &p, int at, int of) { p.viaLinks().insert(at, p.viaLinks().at(of)); };

    CADProject twoFaults = board;
    withoutMaster(twoFaults, 250);
    withoutMaster(twoFaults, 100);
    QCOMPARE(validate(twoFaults), QStringLiteral("Through VIA 'T100' has no valid MASTER contact."));

    CADProject repeatFirst = board;
    withoutMaster(repeatFirst, 250);
    // The second T10 stands at 200, ahead of the link without a MASTER, so the repeated id is the
    // fault reported.
    repeated(repeatFirst, 200, 10);
    QCOMPARE(validate(repeatFirst), QStringLiteral("Duplicate or empty physical through VIA ID: T10"));

    // The reverse of the case before: the missing MASTER at 150 comes ahead of the repeated id at
    // 200. A check that looked through all ids before the links themselves would report T10 here
    // and fail.
    CADProject faultFirst = board;
    withoutMaster(faultFirst, 150);
    repeated(faultFirst, 200, 10);
    QCOMPARE(validate(faultFirst), QStringLiteral("Through VIA 'T150' has no valid MASTER contact."));
}

QTEST_MAIN(TestThroughViaStacks)
#include "tst_throughviastacks.moc"
