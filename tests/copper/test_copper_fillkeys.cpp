/*
 * Tests that copper fills come out the same whichever way they are computed. Boards or small
 * layers made by fixtures go through refillCopperAreas, LayerContacts::collect or
 * analyseLayerContacts, and the results are held against plain loops written here or against a run
 * that had nothing to reuse. In the edit tests the state of one refill is the starting point of
 * the next, so the order is fill, edit, refill, then copy the layers, strip the copy with
 * clearFills, refill it and compare. The random boards and edits come from fixed seeds where a
 * test sets one, so a failing step can be repeated.
 */
#include "areacontacts.h"
#include "coppergeometrycache.h"
#include "copperrefill.h"
#include "generatedcopper.h"
#include "layercontacts.h"
#include "polygonboolean.h"

#include <QtTest>

#include <functional>

using namespace fixtures;
using CopperGeometry::Region;

namespace {

// Rings count with their sign, so a ring wound the other way takes its area off the sum.
double area(const Region &region) {
    double sum = 0.0;
    for (const QPolygonF &ring : region.rings)
        sum += CopperGeometry::twiceSignedArea(ring) / 2.0;
    return sum;
}

// Area of the copper in one region and not the other.
double difference(const Region &a, const Region &b) {
    // Both directions are added because missing and surplus copper of equal size would cancel out
    // if the two total areas were simply subtracted.
    return area(CopperGeometry::subtract(a, b)) + area(CopperGeometry::subtract(b, a));
}

// Works on a copy of the layer's list and writes it back, since the areas are reached by value.
// The settings that feed a fill (outline, net, clearance, overrides) stay as they are; what goes
// is results, signatures and the cache.
void clearFills(QList<ProjectImage> &layers) {
    for (ProjectImage &layer : layers) {
        QList<CopperArea> areas = layer.copperAreas();
        for (CopperArea &a : areas) {
            a.refill_required = false;
            a.fill_warnings.clear();
            a.fill_path = QPainterPath();
            a.fill_polygons.clear();
            a.fill_error.clear();
            a.fill_valid = false;
            a.fill_signature.clear();
            a.has_precise_outline = false;
            a.precise_outline_path = QPainterPath();
            a.void_signature.clear();
            // Nothing of an earlier fill is left to take over: the refill computes everything.
            a.fill_cache.reset();
        }
        layer.setCopperAreas(areas);
    }
}

// The fill results of two refills, area by area.
void compareFills(const QList<ProjectImage> &actual, const QList<ProjectImage> &expected, const QString &step) {
    // The QtTest macros return from this helper and not from the test that called it. A caller
    // that goes on afterwards has to ask QTest::currentTestFailed() if it wants to stop.
    // Signatures and caches are not compared, as two equal fills may have been reached in
    // different ways.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype l = 0; l < actual.size(); ++l) {
        const QList<CopperArea> &a = actual.at(l).copperAreas();
        const QList<CopperArea> &e = expected.at(l).copperAreas();
        QCOMPARE(a.size(), e.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString where = step + " / " + a.at(i).id;
            QVERIFY2(a.at(i).fill_error == e.at(i).fill_error, qPrintable(where + ": " + a.at(i).fill_error));
            // Both lists are printed before the check, because QVERIFY2 leaves the function on
            // failure and its message names just the area.
            if (a.at(i).fill_warnings != e.at(i).fill_warnings) {
                for (const QString &w : a.at(i).fill_warnings)
                    qInfo("A %s", qPrintable(w));
                for (const QString &w : e.at(i).fill_warnings)
                    qInfo("E %s", qPrintable(w));
            }
            QVERIFY2(a.at(i).fill_warnings == e.at(i).fill_warnings, qPrintable(where));
            QVERIFY2(a.at(i).fill_valid == e.at(i).fill_valid, qPrintable(where));
            QVERIFY2(a.at(i).refill_required == e.at(i).refill_required, qPrintable(where));
            // Paths are compared element by element, so the same shape traced from another
            // starting point counts as a difference. A reused piece must therefore come out in the
            // same order as a fresh one.
            QVERIFY2(a.at(i).fill_path == e.at(i).fill_path, qPrintable(where));
            QVERIFY2(a.at(i).fill_polygons == e.at(i).fill_polygons, qPrintable(where));
            QVERIFY2(a.at(i).has_precise_outline == e.at(i).has_precise_outline, qPrintable(where));
            QVERIFY2(a.at(i).precise_outline_path == e.at(i).precise_outline_path, qPrintable(where));
        }
    }
}

// One random edit of the board, of every kind that feeds a fill.
void randomEdit(CopperBoard &board, QRandomGenerator &random, int serial) {
    // The chosen layer needs at least one trace and three areas, and the board at least one link.
    // Traces and areas are edited as copies: a case that ends in return has stored its own change
    // or changed the board directly, and one that ends in break leaves the areas to be stored
    // after the switch.
    ProjectImage *layer = board.layer(random.bounded(2) == 0 ? "in1" : "in2");
    QList<CADTrace> traces = layer->traces();
    QList<CopperArea> areas = layer->copperAreas();
    // New voids are appended behind the existing areas, so the first three stay the planes the
    // layer began with, however many steps have run.
    CopperArea &plane = areas[random.bounded(3)];
    switch (random.bounded(11)) {
    case 0:
        addRandomThroughVia(board, random, QStringLiteral("added_%1").arg(serial), 2000.0);
        return;
    case 1: {
        const int index = random.bounded(int(board.links.size()));
        const ViaLinking::Link link = board.links.takeAt(index);
        // The VIAs carrying the link's id go from every layer together with the link, so the edit
        // removes a whole through VIA and leaves none pointing to a link that is gone.
        for (ProjectImage &l : board.layers) {
            QList<CADVia> vias = l.vias();
            vias.removeIf([&link](const CADVia &v) { return v.inter_layer_link_id == link.id; });
            l.setVias(vias);
        }
        return;
    }
    case 2: {
        CADTrace &t = traces[random.bounded(int(traces.size()))];
        // The upper bound is excluded, so each coordinate moves by -40 to 39 pixels, and a shift
        // of zero is possible: an edit that changes nothing must also pass.
        const QPointF shift(random.bounded(-40, 40), random.bounded(-40, 40));
        for (int i = 0; i < t.points.size(); ++i) {
            // The rounded point is derived from the precise one, which keeps the two lists in
            // step. Both must have the same length, as one index runs through them.
            t.precise_points[i] += shift;
            t.points[i] = t.precise_points[i].toPoint();
        }
        layer->setTraces(traces);
        return;
    }
    case 3:
        traces.removeAt(random.bounded(int(traces.size())));
        layer->setTraces(traces);
        return;
    case 4:
        // Gives a clearance from 0.1 mm up to, but not including, 0.5 mm.
        plane.ground_clearance_mm = 0.1 + random.bounded(0.4);
        break;
    case 5: {
        const QString key = "trace:" + traces.at(random.bounded(int(traces.size()))).id;
        // insert replaces an earlier override of the same trace, so over many steps a trace can go
        // from one mode to another and back.
        plane.overrides.insert(key, ContactMode(random.bounded(3)));
        break;
    }
    case 6: {
        const QPointF corner(random.bounded(1800.0), random.bounded(1800.0));
        // append may move the list's storage, after which the reference plane must not be used;
        // this case does not touch it again.
        areas.append(copperVoid(QStringLiteral("void_%1").arg(serial),
                                {corner, corner + QPointF(60, 0), corner + QPointF(60, 30), corner + QPointF(0, 30)}));
        break;
    }
    case 7:
        plane.copper_net = randomNet(random);
        break;
    case 8:
        // One corner is moved on its own, so a rectangular outline generally stops being one and
        // the shape is marked as a polygon to match.
        plane.outline[2] += QPoint(random.bounded(-60, 60), random.bounded(-60, 60));
        plane.shape = "POLYGON";
        break;
    case 9: {
        ViaLinking::Link &link = board.links[random.bounded(int(board.links.size()))];
        link.through_stack->confirmed_net = randomNet(random);
        return;
    }
    case 10: {
        // A link edited the way undo states put it back: taken out, its new form appended.
        ViaLinking::Link link = board.links.takeAt(random.bounded(int(board.links.size())));
        link.through_stack->confirmed_net = randomNet(random);
        board.links.append(link);
        return;
    }
    }
    layer->setCopperAreas(areas);
}

// The rules fill written as plain loops over every contact and every area (no index, no reach test), for
// the geometry of the plane and its cut-outs.
struct PlainFill {
    // Both regions are in millimetres. Together they make up the plane's outline: what is left of
    // it, and the part of the clearances that lies inside it.
    Region copper;
    Region cutouts;
    // Pairs of labels in the order the loops meet them; the same pair can occur more than once.
    QStringList crossings;
};

// The contacts, their copper and their root nets are taken from the given analysis, so what is
// checked here is the step from contacts to a fill. The joining of contacts into roots has its own
// test.
PlainFill plainRulesFill(const ProjectImage &layer, const CopperArea &plane, const LayerContactAnalysis &analysis) {
    const QTransform toMm = layer.pixelToMillimeterTransform();
    const AreaContactGroup group = checkAreaContactRules(layer, plane);
    const double u = group.clearance;
    const QPolygonF g = toMm.map(CopperArea::outlinePolygon(plane));
    const Region outline = CopperGeometry::regionFromPolygon(g);
    // The box serves as a quick rejection before the costly region operations. It is that of the
    // outline before anything is cut, so it covers the whole plane.
    const QRectF box = g.boundingRect();
    QList<Region> cut;
    PlainFill result;
    for (int i = 0; i < analysis.contacts.size(); ++i) {
        const CopperContact &c = analysis.contacts.at(i);
        const ContactMode mode = group.overrides.value(c.key, ContactMode::Auto);
        if (c.passage) {
            // The larger of the two clearances counts. With a radius of 0.15, a passage clearance
            // of 0.2 and a plane clearance of 0.3 the circle has a radius of 0.3 + 0.15 + 0.002 =
            // 0.452 mm.
            const QPainterPath circle = circlePolygonPath(c.center, std::max(c.passageClearance, u) + c.radius + 0.002);
            const Region circleRegion = CopperGeometry::regionFromPath(circle, 1e-4);
            // Added before the box test: a circle that lies off the plane takes nothing away when
            // it is subtracted, and the test below merely saves the search for crossings.
            cut.append(circleRegion);
            if (!box.intersects(circle.boundingRect()))
                continue;
            for (int r = 0; r < analysis.contacts.size(); ++r) {
                const CopperContact &other = analysis.contacts.at(r);
                if (other.passage || !other.bounds.intersects(circle.boundingRect()) || !other.bounds.intersects(box))
                    continue;
                // The first test asks whether the copper enters the circle, the second whether it
                // does so on the plane. A trace that crosses the circle beyond the plane's outline
                // is not noted.
                if (CopperGeometry::regionsIntersect(analysis.copper.at(r), circleRegion) &&
                    CopperGeometry::regionsIntersect(outline,
                                                     CopperGeometry::intersect(circleRegion, analysis.copper.at(r))))
                    result.crossings.append(other.label + " / " + c.label);
            }
            continue;
        }
        // A contact isolated from planes is cut out even if an override says Connect. Otherwise
        // Connect joins whatever the net, while Auto joins only a contact whose root has no
        // conflict and bears the group's net. A plane without a net therefore joins nothing by
        // itself, not even a contact without one.
        bool joined = false;
        if (!c.isolatedFromPlanes && mode == ContactMode::Connect)
            joined = true;
        else if (!c.isolatedFromPlanes && mode == ContactMode::Auto)
            joined = !analysis.rootConflict.at(i) && !group.net.isEmpty() && analysis.rootNet.at(i) == group.net;
        // The box is widened by the clearance because copper just outside the plane still cuts
        // into its edge. A contact with a radius gets a larger circle; other copper is grown by
        // the same distance, for example 0.302 mm at a clearance of 0.3.
        if (!joined && box.adjusted(-u, -u, u, u).intersects(c.bounds))
            cut.append(c.radius > 0.0
                           ? CopperGeometry::regionFromPath(circlePolygonPath(c.center, c.radius + u + 0.002), 1e-4)
                           : CopperGeometry::grow(analysis.copper.at(i), u + 0.002, 0.0005));
    }
    for (const CopperArea &other : layer.copperAreas()) {
        if (other.id == plane.id || other.copper_void)
            continue;
        const bool inGroup = std::any_of(group.areas.cbegin(), group.areas.cend(),
                                         [&](const CopperArea &m) { return m.id == other.id; });
        // The other plane makes no cut when the two may touch: neither isolates the other, asked
        // in both directions since a single Isolate is enough, and they share a group or a net
        // that is not empty. Two planes without a net count as strangers unless they are in one
        // group.
        if (other.ground_plane && other.explicit_copper_rules &&
            areaContactMode(plane, other) != ContactMode::Isolate &&
            areaContactMode(other, plane) != ContactMode::Isolate &&
            (inGroup || (!plane.copper_net.isEmpty() && other.copper_net == plane.copper_net)))
            continue;
        // The stricter plane decides the gap: with 0.5 on the other plane and 0.3 here, the other
        // outline is grown by 0.502 mm.
        const double m = std::max(other.ground_clearance_mm, u);
        const Region otherOutline = CopperGeometry::regionFromPolygon(toMm.map(CopperArea::outlinePolygon(other)));
        if (!box.intersects(otherOutline.bounds().adjusted(-m - 0.002, -m - 0.002, m + 0.002, m + 0.002)))
            continue;
        cut.append(CopperGeometry::grow(otherOutline, m + 0.002, 0.0005));
    }
    // The cuts are united first, so overlapping clearances become one region and the two results
    // split the outline along the same edge.
    const Region clearance = CopperGeometry::unite(cut);
    result.copper = CopperGeometry::subtract(outline, clearance);
    result.cutouts = CopperGeometry::intersect(clearance, outline);
    return result;
}

// The rings are put side by side without a union, so polygons that overlapped would be counted
// twice in an area.
Region regionOfPolygons(const QList<QPolygonF> &polygons, const QTransform &transform) {
    Region region;
    for (const QPolygonF &p : polygons)
        region.rings += CopperGeometry::regionFromPolygon(transform.map(p)).rings;
    return region;
}

} // namespace

// Qt Test calls the private slots in the order declared here. A slot ending in _data is not a
// test: it fills the table of rows for the test of the same name. Each test builds its own board
// or layers, so they can be run singly.
class TestCopperFillKeys : public QObject {
    Q_OBJECT

private slots:
    void unionFindEqualsThePlainLoop();
    void cutOutsEqualThePlainLoops();
    void newViaRefillsOnlyThePlanesItReaches();
    void boardWideFailureReachesEveryPlane();
    void incrementalRefillEqualsAForcedOne();
    void linkMovedToTheEndRemakesItsContactOnly_data();
    void linkMovedToTheEndRemakesItsContactOnly();
    void keysLookedForAsTheKeyMapTellsThem_data();
    void keysLookedForAsTheKeyMapTellsThem();
    void refillAfterAnEditEqualsAFreshOne_data();
    void refillAfterAnEditEqualsAFreshOne();
    void contactsPutInAnotherOrderKeepTheirNewOrder_data();
    void contactsPutInAnotherOrderKeepTheirNewOrder();
};

void TestCopperFillKeys::unionFindEqualsThePlainLoop() {
    // Many contacts are put on the board so that joins and net conflicts do occur; the checks at
    // the end of the test fail if they do not.
    CopperRecipe dense;
    dense.vias = 500;
    dense.traces = 400;
    dense.pads = 40;
    const CopperBoard board = generateCopperBoard(dense);
    int conflicts = 0, joined = 0;
    for (const char *id : {"in1", "in2", "top"}) {
        // layer() is not callable on a const board, hence the cast; the board is only read.
        const ProjectImage &layer = *const_cast<CopperBoard &>(board).layer(id);
        const LayerContactAnalysis analysis = analyseLayerContacts(layer, board.layers, board.links, nullptr);
        QCOMPARE(analysis.error, QString());
        const int n = int(analysis.contacts.size());
        QList<int> parents(n);
        QList<QString> nets(n);
        QList<bool> conflict(n, false);
        QStringList messages;
        for (int i = 0; i < n; ++i) {
            parents[i] = i;
            nets[i] = analysis.contacts.at(i).net;
        }
        // The order of this double loop is part of what is tested. It decides which contact
        // becomes the root, which net a group takes first and the order of the messages, so an
        // engine that visits pairs in another order must still report as if it had used this one.
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < i; ++k) {
                const CopperContact &a = analysis.contacts.at(i), &b = analysis.contacts.at(k);
                if (a.passage || b.passage || !a.bounds.intersects(b.bounds) ||
                    !CopperGeometry::regionsIntersect(analysis.copper.at(i), analysis.copper.at(k)))
                    continue;
                const int p = unionFindRoot(parents, i), q = unionFindRoot(parents, k);
                if (p == q)
                    continue;
                // With GND at p and VCC at q the message reads "GND / VCC", the group is marked as
                // in conflict and keeps GND. Two groups of which one has no net merge silently.
                if (!nets[p].isEmpty() && !nets[q].isEmpty() && nets[p] != nets[q]) {
                    messages.append("Conflicting confirmed copper nets: " + nets[p] + " / " + nets[q]);
                    conflict[p] = true;
                }
                // A conflict found earlier in the absorbed group has to pass to the surviving
                // root, or it would be lost once q stops being one.
                conflict[p] = conflict[p] || conflict[q];
                parents[q] = p;
                if (nets[p].isEmpty())
                    nets[p] = nets[q];
            }
        }
        QStringList engineMessages;
        for (const LayerContactAnalysis::Conflict &c : analysis.conflicts)
            engineMessages.append(c.message);
        QCOMPARE(engineMessages, messages);
        for (int i = 0; i < n; ++i) {
            const int root = unionFindRoot(parents, i);
            // The root index itself must agree, not merely the grouping.
            QCOMPARE(analysis.root.at(i), root);
            QCOMPARE(analysis.rootNet.at(i), nets.at(root));
            QCOMPARE(analysis.rootConflict.at(i), conflict.at(root));
            joined += root != i;
        }
        conflicts += int(messages.size());
    }
    // Without these two checks the test would pass on a board where nothing touches.
    QVERIFY(conflicts > 0);
    QVERIFY(joined > 100);
}

void TestCopperFillKeys::cutOutsEqualThePlainLoops() {
    CopperBoard board = generateCopperBoard({});
    refillCopperAreas(board.layers, board.links, nullptr, true);
    int compared = 0;
    for (const char *id : {"in1", "in2"}) {
        const ProjectImage &layer = *board.layer(id);
        const LayerContactAnalysis analysis = analyseLayerContacts(layer, board.layers, board.links, nullptr);
        const QTransform toMm = layer.pixelToMillimeterTransform();
        for (const CopperArea &plane : layer.copperAreas()) {
            // A plane without a valid fill has nothing to compare; the count at the end makes sure
            // that enough planes were left.
            if (!plane.fill_valid)
                continue;
            const PlainFill plain = plainRulesFill(layer, plane, analysis);
            // fill_path is in the layer's pixels and the plain fill in millimetres, so the
            // engine's region is mapped before the areas are compared.
            const Region engine =
                CopperGeometry::mappedRegion(CopperGeometry::regionFromPath(plane.fill_path, 1e-6), toMm);
            // Both round to sub-nanometre steps (scaled by their own extent); a missing cut-out would differ by
            // a tenth of a square millimetre or more.
            QVERIFY2(difference(engine, plain.copper) < 1e-4, qPrintable(plane.id));
            QVERIFY2(difference(regionOfPolygons(plane.fill_polygons.list(), toMm), plain.cutouts) < 1e-4,
                     qPrintable(plane.id));
            QStringList crossings;
            for (const QString &warning : plane.fill_warnings) {
                // Other warnings are passed over. What follows the prefix is the pair of labels,
                // in the form plainRulesFill writes.
                if (warning.startsWith("Медь пересекает зазор проходной VIA / Copper crosses passage: "))
                    crossings.append(warning.mid(QString("Медь пересекает зазор проходной VIA / Copper crosses "
                                                         "passage: ")
                                                     .size()));
            }
            QStringList expected = plain.crossings;
            // Repeated pairs are dropped with the first one kept, so the comparison also checks
            // the order in which crossings are reported.
            expected.removeDuplicates();
            QCOMPARE(crossings, expected);
            ++compared;
        }
    }
    QVERIFY(compared >= 4);
}

void TestCopperFillKeys::newViaRefillsOnlyThePlanesItReaches() {
    CopperBoard board = generateCopperBoard({});
    refillCopperAreas(board.layers, board.links, nullptr, false);
    // Gathers the signatures of the whole board in one list, layer by layer, so that an index
    // names the same plane before and after. The first 32 bytes are left out, and a change
    // confined to them goes unnoticed here.
    auto keys = [&board] {
        QList<QByteArray> list;
        for (const ProjectImage &layer : board.layers) {
            for (const CopperArea &a : layer.copperAreas())
                list.append(a.fill_signature.mid(32));
        }
        return list;
    };
    const QList<QByteArray> before = keys();
    // A through VIA in the middle of the first plane of each inner layer, none of whose copper it touches.
    QPointF spot;
    QRandomGenerator random(1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Both coordinates lie between 150 and 750 pixels.
        spot = QPointF(150 + random.bounded(600.0), 150 + random.bounded(600.0));
        bool free = true;
        for (const ProjectImage &layer : board.layers) {
            // The distances are measured to VIA centres and to the points of the traces, not to
            // the segments between them, which is why the margin for traces is the wider one.
            for (const CADVia &v : layer.vias())
                free = free && QLineF(*v.precise_image_center, spot).length() > 60;
            for (const CADTrace &t : layer.traces()) {
                for (const QPointF &p : t.precise_points)
                    free = free && QLineF(p, spot).length() > 200;
            }
        }
        if (free)
            break;
    }
    board.links.append(throughVia(board.layers, "new", spot, 0.3,
                                  {recipe("top", ThroughViaStackLayer::Contact), recipe("in1", 0), recipe("in2", 0),
                                   recipe("in3", 0), recipe("bottom", ThroughViaStackLayer::Contact)}));
    refillCopperAreas(board.layers, board.links, nullptr, false);
    const QList<QByteArray> after = keys();
    // Order: in1 planes 0..2, in2 planes 0..2, in3 legacy.
    QVERIFY(after.at(0) != before.at(0));
    // The VIA passes through the layers of these planes too, yet their signatures must not change,
    // because it lies out of their reach.
    QCOMPARE(after.at(1), before.at(1));
    QCOMPARE(after.at(2), before.at(2));
    QVERIFY(after.at(3) != before.at(3));
    QCOMPARE(after.at(4), before.at(4));
    QCOMPARE(after.at(5), before.at(5));
    QCOMPARE(after.at(6), before.at(6)); // a contact VIA changes nothing of the legacy plane

    // A VIA outside every plane refills none of the explicit ones.
    board.links.append(throughVia(board.layers, "outside", QPointF(1990, 1000), 0.3,
                                  {recipe("top", ThroughViaStackLayer::Contact), recipe("in1", 0), recipe("in2", 0),
                                   recipe("in3", 0), recipe("bottom", ThroughViaStackLayer::Contact)}));
    refillCopperAreas(board.layers, board.links, nullptr, false);
    const QList<QByteArray> last = keys();
    // The comparison is with the state after the first VIA, so it shows the effect of the second
    // alone. Index 6, the legacy plane, is left out.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(last.at(i), after.at(i));
}

void TestCopperFillKeys::boardWideFailureReachesEveryPlane() {
    CopperBoard board = generateCopperBoard({});
    // The planes are filled once before the fault is brought in, so the error has to get through
    // to areas that already hold a state a refill might keep.
    refillCopperAreas(board.layers, board.links, nullptr, false);
    QList<CADVia> vias = board.layer("top")->vias();
    // The VIA stands on the top layer and belongs to no link. Its position is in a corner, so a
    // check by reach alone would not bring it to the inner planes.
    vias.append(via("stray", QPointF(5, 5), 4.0));
    board.layer("top")->setVias(vias);
    refillCopperAreas(board.layers, board.links, nullptr, false);
    // Every area of the two layers must carry the error, wherever it lies.
    for (const char *id : {"in1", "in2"}) {
        for (const CopperArea &plane : board.layer(id)->copperAreas())
            QCOMPARE(plane.fill_error, QString("VIA on another layer requires a physical layer recipe: stray"));
    }
    // The legacy plane reports the same VIA in its own words, with its layer and name in front.
    QCOMPARE(board.layer("in3")->copperAreas().first().fill_error,
             QString("GND [in3 / legacy]: Legacy/unlinked VIA has no layer contact recipe: stray"));
}

void TestCopperFillKeys::incrementalRefillEqualsAForcedOne() {
    CopperRecipe recipe;
    recipe.seed = 7;
    CopperBoard board = generateCopperBoard(recipe);
    QRandomGenerator random(99);
    QString problems = refillCopperAreas(board.layers, board.links, nullptr, false);
    // The edits pile up: each step starts from the fills the step before left on the board, so a
    // wrongly kept piece can also show up in a later step.
    for (int step = 0; step < 40; ++step) {
        randomEdit(board, random, step);
        const QString incremental = refillCopperAreas(board.layers, board.links, nullptr, false);
        // The copy is taken after the incremental refill and then stripped, so both sides have the
        // same edited input and differ only in what they could reuse.
        QList<ProjectImage> fresh = board.layers;
        clearFills(fresh);
        const QString forced = refillCopperAreas(fresh, board.links, nullptr, false);
        QCOMPARE(incremental, forced);
        compareFills(board.layers, fresh, QString("step %1").arg(step));
        // A failed check inside compareFills returns from that function alone; without this the
        // loop would go on and bury the first failing step under later ones.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestCopperFillKeys::linkMovedToTheEndRemakesItsContactOnly_data() {
    QTest::addColumn<bool>("changed");
    QTest::newRow("same link moved") << false;
    QTest::newRow("changed link moved") << true;
}

// An edit of a through VIA that puts its link back at the end of the list (as undo states do) leaves every other
// link the same record: their contacts are taken over, and the collection reads as one made from nothing.
void TestCopperFillKeys::linkMovedToTheEndRemakesItsContactOnly() {
    QFETCH(bool, changed);
    CopperBoard board = generateCopperBoard({});
    const ProjectImage &layer = *board.layer("in1");
    const auto before = LayerContacts::collect(layer, board.layers, board.links, nullptr, nullptr);
    QVERIFY(before->error().isEmpty());
    // Leaves plenty of links behind the one taken out, so moving it shifts the position of many
    // others.
    QVERIFY(board.links.size() > 20);
    ViaLinking::Link link = board.links.takeAt(3);
    if (changed)
        link.finished_drill_diameter_mm += 0.05;
    board.links.append(link);

    const auto after = LayerContacts::collect(layer, board.layers, board.links, nullptr, before);
    const auto fresh = LayerContacts::collect(layer, board.layers, board.links, nullptr, nullptr);
    QCOMPARE(after->error(), fresh->error());
    // Shows that the new collection was really derived from the one before; equal contents alone
    // would also result from starting over.
    QCOMPARE(after->madeFrom(), before->serial());
    // A changed link is expected to list its key twice, while a link that was merely moved lists
    // nothing although its position is new.
    const QStringList expected = changed ? QStringList{"via:" + link.id, "via:" + link.id} : QStringList();
    QCOMPARE(after->changedKeys(), expected);
    QCOMPARE(after->entries().size(), fresh->entries().size());
    // Entries are compared position by position, so contacts taken over must also stand where the
    // new order of links puts them.
    for (qsizetype i = 0; i < fresh->entries().size(); ++i) {
        const LayerContacts::Entry &a = *after->entries().at(i), &f = *fresh->entries().at(i);
        QCOMPARE(a.contact.key, f.contact.key);
        QCOMPARE(a.contact.bounds, f.contact.bounds);
        QCOMPARE(a.contact.passage, f.contact.passage);
        QCOMPARE(a.copper().rings, f.copper().rings);
        QCOMPARE(after->rootNet(int(i)), fresh->rootNet(int(i)));
    }
}

// A plane with a trace of no net cut out of it and an override that joins a trace not drawn yet: an edit whose copper
// comes out as it was (the joined trace drawn) and edits that change it in place of one cut-out (the cut trace moved
// by a pixel, so the plane has as many pieces as before but not the same), add one, or make every cut-out again under
// its key (a wider clearance), or move the plane's outline off a joined trace, each refilled from the fill before and
// compared with a refill from nothing.
void TestCopperFillKeys::refillAfterAnEditEqualsAFreshOne_data() {
    using Edit = std::function<void(ProjectImage &)>;
    QTest::addColumn<Edit>("edit");
    // With a plane of another net cutting into the plane's edge and an NPTH hole inside it.
    QTest::addColumn<bool>("surrounded");
    // With the joined trace drawn from the start, across the plane's left edge, far from every cut-out.
    QTest::addColumn<bool>("joinedAtTheEdge");
    // The trace is captured by value because the edit runs later, when the temporary passed in
    // here is gone.
    const auto withTrace = [](const CADTrace &added) {
        return Edit([added](ProjectImage &layer) {
            QList<CADTrace> traces = layer.traces();
            traces.append(added);
            layer.setTraces(traces);
        });
    };
    // The id is the one the plane's override names, so the trace joins the plane and makes no
    // cut-out.
    QTest::newRow("the joined trace drawn")
        << withTrace(trace("joined", {QPointF(300, 700), QPointF(500, 700)}, 0.3)) << false << false;
    // The precise and the pixel points are moved by the same step, so the two descriptions of the
    // trace still agree.
    QTest::newRow("the cut trace moved by a pixel") << Edit([](ProjectImage &layer) {
        QList<CADTrace> traces = layer.traces();
        for (QPointF &p : traces[0].precise_points)
            p += QPointF(1, 0);
        for (QPoint &p : traces[0].points)
            p += QPoint(1, 0);
        layer.setTraces(traces);
    }) << false << false;
    // It stands well clear of the cut trace, which ends at x = 400, so it makes a cut-out of its
    // own.
    QTest::newRow("a trace of no net drawn")
        << withTrace(trace("drawn", {QPointF(600, 300), QPointF(600, 500)}, 0.3)) << false << false;
    // Every cut-out of the plane made again under the same keys, each as one piece as it was.
    QTest::newRow("the plane's clearance widened") << Edit([](ProjectImage &layer) {
        QList<CopperArea> areas = layer.copperAreas();
        areas[0].ground_clearance_mm = 0.5;
        layer.setCopperAreas(areas);
    }) << false << false;
    // The plane follows its last fill in each: what it keeps of it must be what a fresh fill makes.
    QTest::newRow("a trace drawn beside a neighbour and a hole")
        << withTrace(trace("joined", {QPointF(300, 700), QPointF(500, 700)}, 0.3)) << true << false;
    QTest::newRow("the hole moved as a trace is drawn") << Edit([](ProjectImage &layer) {
        // Replaces the list with a hole of the same id in another place, which makes this a move
        // and not a removal with an addition.
        layer.setMechanicalHoles({MechanicalHole{"h1", QPointF(260, 760), 3.2}});
        QList<CADTrace> traces = layer.traces();
        traces.append(trace("drawn", {QPointF(600, 300), QPointF(600, 500)}, 0.3));
        layer.setTraces(traces);
    }) << true << false;
    QTest::newRow("the neighbouring plane moved") << Edit([](ProjectImage &layer) {
        QList<CopperArea> areas = layer.copperAreas();
        // The neighbour's left edge goes from 850 to 820 and its top from 100 to 150, so its
        // overlap with the first plane, whose right edge is at 900, grows from 50 to 80 pixels and
        // starts lower down.
        areas[1] = plane("vcc", QRect(820, 150, 200, 300), "VCC");
        layer.setCopperAreas(areas);
    }) << true << false;
    // The copper around the joined trace changes with the outline alone: no cut-out changed near it.
    QTest::newRow("the plane moved off the joined trace") << Edit([](ProjectImage &layer) {
        QList<CopperArea> areas = layer.copperAreas();
        // The left edge goes from 100 to 160, past the end of the joined trace at 140.
        for (QPoint &p : areas[0].outline)
            p += QPoint(60, 0);
        layer.setCopperAreas(areas);
    }) << false << true;
}

void TestCopperFillKeys::refillAfterAnEditEqualsAFreshOne() {
    using Edit = std::function<void(ProjectImage &)>;
    QFETCH(Edit, edit);
    QFETCH(bool, surrounded);
    QFETCH(bool, joinedAtTheEdge);
    CopperArea area = plane("gnd", QRect(100, 100, 800, 800), "GND");
    // In most rows no such trace exists at first, so the override waits without effect until the
    // edit draws it.
    area.overrides.insert(makeContactOverrideKey("trace", "joined"), ContactMode::Connect);
    QList<ProjectImage> layers{copperLayer("in1")};
    layers[0].setCopperAreas({area});
    if (surrounded) {
        layers[0].setCopperAreas({area, plane("vcc", QRect(850, 100, 200, 300), "VCC")});
        layers[0].setMechanicalHoles({MechanicalHole{"h1", QPointF(200, 800), 3.2}});
    }
    // The override does not name this trace, so it is kept apart from the plane and gives the
    // first cut-out.
    layers[0].setTraces({trace("cut", {QPointF(300, 300), QPointF(400, 300)}, 0.3)});
    if (joinedAtTheEdge)
        layers[0].setTraces(
            {layers.at(0).traces().first(), trace("joined", {QPointF(60, 500), QPointF(140, 500)}, 0.3)});
    QCOMPARE(refillCopperAreas(layers, {}, nullptr, false), QString());
    QVERIFY(layers.at(0).copperAreas().first().fill_valid);
    // Twice: the edit, then the layer as it was.
    const ProjectImage original = layers.at(0);
    for (int step = 0; step < 2; ++step) {
        if (step == 0)
            edit(layers[0]);
        else {
            QList<CopperArea> areas = original.copperAreas();
            // The old input is put back, but with the fill state that the edit left. Otherwise the
            // fill that came with the original would match it and the way back would not be
            // refilled from a different one.
            areas[0].copyFillStateFrom(layers.at(0).copperAreas().first());
            layers[0].setCopperAreas(areas);
            layers[0].setTraces(original.traces());
            layers[0].setMechanicalHoles(original.mechanicalHoles());
        }
        const QString incremental = refillCopperAreas(layers, {}, nullptr, false);
        QList<ProjectImage> fresh = layers;
        clearFills(fresh);
        // The returned text must agree as well as the areas.
        QCOMPARE(incremental, refillCopperAreas(fresh, {}, nullptr, false));
        compareFills(layers, fresh, QString("step %1").arg(step));
        QVERIFY(layers.at(0).copperAreas().first().fill_valid);
        // The trace at the edge is off the moved plane, and on it again once the plane is back.
        if (joinedAtTheEdge)
            QCOMPARE(fresh.at(0).copperAreas().first().fill_warnings.filter("No geometric contact").size(),
                     step == 0 ? 1 : 0);
    }
}

void TestCopperFillKeys::contactsPutInAnotherOrderKeepTheirNewOrder_data() {
    QTest::addColumn<bool>("vias");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("a trace put at the end") << false << true;
    QTest::newRow("a VIA put at the end") << true << true;
    QTest::newRow("a trace put at the end, nothing drawn") << false << false;
    QTest::newRow("a VIA put at the end, nothing drawn") << true << false;
}

// The plane connects two traces and two VIAs that lie outside it, each noted in contact order as having no geometric
// contact. An edit puts the first of a kind at the end of its list unchanged (it keeps its contact), with or without a
// trace drawn across the plane: the notes come in the new order, exactly as a refill from nothing gives them.
void TestCopperFillKeys::contactsPutInAnotherOrderKeepTheirNewOrder() {
    QFETCH(bool, vias);
    QFETCH(bool, drawn);
    QList<ProjectImage> layers{copperLayer(QStringLiteral("in1"))};
    ProjectImage &layer = layers.first();
    CopperArea area = plane(QStringLiteral("plane"), QRect(100, 100, 900, 900), QStringLiteral("GND"));
    // Each of the four contacts is to be connected by force, so the plane has to report the ones
    // it cannot reach.
    for (const QString key : {"trace:a", "trace:b", "via:a", "via:b"})
        area.overrides.insert(key, ContactMode::Connect);
    layer.setCopperAreas({area});
    layer.setTraces({trace(QStringLiteral("a"), {QPointF(1200, 200), QPointF(1300, 200)}, 0.3),
                     trace(QStringLiteral("b"), {QPointF(1200, 400), QPointF(1300, 400)}, 0.3)});
    layer.setVias(
        {via(QStringLiteral("a"), QPointF(1200, 600), 6.0), via(QStringLiteral("b"), QPointF(1200, 800), 6.0)});
    QCOMPARE(refillCopperAreas(layers, {}, nullptr, false), QString());
    // Makes sure that all four notes are there before the order is changed; with fewer, the later
    // comparison would prove less.
    QCOMPARE(layer.copperAreas().first().fill_warnings.size(), 4);

    if (vias) {
        QList<CADVia> list = layer.vias();
        // Turns the order a, b into b, a without changing the VIA itself.
        list.append(list.takeFirst());
        layer.setVias(list);
    }
    QList<CADTrace> traces = layer.traces();
    if (!vias)
        traces.append(traces.takeFirst());
    // Lies inside the plane and bears no net, so it adds a cut-out and the copper has to be made
    // again. Without it the copper stays as it was and just the order of the notes differs.
    if (drawn)
        traces.append(trace(QStringLiteral("across"), {QPointF(300, 500), QPointF(700, 500)}, 0.3));
    layer.setTraces(traces);
    const QString incremental = refillCopperAreas(layers, {}, nullptr, false);
    QList<ProjectImage> fresh = layers;
    clearFills(fresh);
    QCOMPARE(incremental, refillCopperAreas(fresh, {}, nullptr, false));
    // Warnings are compared as lists, so notes with the right text in the old order fail here.
    compareFills(layers, fresh, QStringLiteral("after the edit"));
}

// No application object is created, so the tests must not rely on one. The moc output is included
// because a class with Q_OBJECT is declared in this source file; the members defined after it need
// nothing but that declaration.
QTEST_APPLESS_MAIN(TestCopperFillKeys)
#include "test_copper_fillkeys.moc"

void TestCopperFillKeys::keysLookedForAsTheKeyMapTellsThem_data() {
    // count is the number of keys taken from contacts, strangers adds three that belong to none,
    // and mapFirst has the key map made before the lookup.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("strangers");
    QTest::addColumn<bool>("mapFirst");
    QTest::newRow("one key") << 1 << false << false;
    QTest::newRow("one key and keys of no contact") << 1 << true << false;
    QTest::newRow("a few keys") << 6 << false << false;
    QTest::newRow("a few keys and keys of no contact") << 6 << true << false;
    QTest::newRow("more keys than are looked for") << 100 << true << false;
    QTest::newRow("a few keys, the map made") << 6 << true << true;
}

// The keys an area's overrides name are found at the positions the map of every contact's key gives, whichever
// way they are looked up; a key of no contact, also one shorter or longer than every contact's, finds nothing.
void TestCopperFillKeys::keysLookedForAsTheKeyMapTellsThem() {
    QFETCH(int, count);
    QFETCH(bool, strangers);
    QFETCH(bool, mapFirst);
    CopperBoard board = generateCopperBoard({});
    const ProjectImage &layer = *board.layer("in1");
    const auto contacts = LayerContacts::collect(layer, board.layers, board.links, nullptr, nullptr);
    QVERIFY(contacts->error().isEmpty());
    // There must be more contacts than keys wanted, as the loop below ends only when it has found
    // enough different ones.
    QVERIFY(contacts->entries().size() > qsizetype(count));
    QSet<QString> keys;
    if (strangers)
        keys = {QStringLiteral("v"), QStringLiteral("via:") + QString(200, QLatin1Char('x')),
                QStringLiteral("trace:none")};
    // With 6 keys and the 3 strangers the set is to reach 9. The loop takes the entries at 0, 7,
    // 14 and so on, going round at the end; an entry whose key is already in the set adds nothing
    // and the next one is tried.
    const qsizetype wanted = keys.size() + count;
    for (qsizetype i = 0; keys.size() < wanted; i += 7)
        keys.insert(contacts->entries().at(i % contacts->entries().size())->contact.key);
    // A second collection is made for the lookup under test, because the one above answers single
    // lookups and might then have its map already.
    const auto fresh = LayerContacts::collect(layer, board.layers, board.links, nullptr, nullptr);
    // Called for its effect alone, which is to have the map made; the answer is thrown away.
    if (mapFirst)
        (void)fresh->indicesOfKey(QStringLiteral("trace:none"));
    const QHash<QString, QList<int>> found = fresh->indicesOfKeys(keys);
    int present = 0;
    for (const QString &key : std::as_const(keys)) {
        const QList<int> expected = contacts->indicesOfKey(key);
        present += expected.isEmpty() ? 0 : 1;
        // A key without a contact must be missing from the result, not present with an empty list.
        QCOMPARE(found.contains(key), !expected.isEmpty());
        QCOMPARE(found.value(key), expected);
    }
    // The strangers add nothing to the count, so each key taken from a contact must have been
    // found.
    QCOMPARE(present, count);
}
