/*
 * Runs copper pouring on a whole real board and compares the result with the board's own net map
 * and with slower ways to the same answer. initTestCase loads the project, the net map and a
 * rectangle suited to a new plane once, and the tests then work on copies of the layers and links,
 * so none depends on another's edits. One test measures each poured area against every mapped
 * contact, one compares incremental contact collections with the plain contact list, and one draws
 * a layer's first plane after an edit and compares a refill from a held collection with a refill
 * from nothing. The geometric helpers at the top measure gaps between outlines and serve the first
 * test.
 */
#include "coppercontacts.h"
#include "coppergeometrycache.h"
#include "copperrefill.h"
#include "layercontacts.h"
#include "layercontactsahead.h"
#include "polygonregion.h"
#include "projectfile.h"
#include "realboard.h"
#include "rulesfillstate.h"
#include "sharedregions.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace CopperGeometry;

namespace {

// Projects p onto the line through a and b and clamps the position to the segment. For p (3, 4), a
// (0, 0), b (2, 0) the raw position is 6 / 4 = 1.5, clamped to 1, so the distance is taken to b:
// about 4.12.
double pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double l2 = d.x() * d.x() + d.y() * d.y();
    // A segment of no length has no direction, and the division by l2 below would fail. Written as
    // a negation, the test also catches a NaN length.
    if (!(l2 > 0.0))
        return QLineF(p, a).length();
    const double t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / l2, 0.0, 1.0);
    return QLineF(p, a + t * d).length();
}

// Segments that do not meet are closest at an end of one of them, so the four distances from an
// end to the other segment are enough.
double segmentDistance(const QPointF &a0, const QPointF &a1, const QPointF &b0, const QPointF &b1) {
    if (segmentsIntersect(a0, a1, b0, b1))
        return 0.0;
    // Without the crossing test above, two segments crossing in an X would get a positive distance
    // here.
    return std::min({pointSegmentDistance(a0, b0, b1), pointSegmentDistance(a1, b0, b1),
                     pointSegmentDistance(b0, a0, a1), pointSegmentDistance(b1, a0, a1)});
}

// Takes the candidate edges from a square around p, then measures each, because a corner of the
// square is about 1.41 times the tolerance away from p.
bool nearEdge(const RegionIndex &index, const QPointF &p, double tolerance) {
    std::vector<std::pair<QPointF, QPointF>> edges;
    index.edgesNear(QRectF(p, p).adjusted(-tolerance, -tolerance, tolerance, tolerance), edges);
    return std::any_of(edges.cbegin(), edges.cend(),
                       [&](const auto &e) { return pointSegmentDistance(p, e.first, e.second) <= tolerance; });
}

// The smallest distance between the copper of a contact and the fill, up to `limit` (0 when they overlap).
double distanceToFill(const RegionIndex &fill, const Region &copper, double limit) {
    // Edges farther away than the limit cannot lower the result, so only the copper's bounds grown
    // by the limit are searched.
    const QRectF reach = copper.bounds().adjusted(-limit, -limit, limit, limit);
    std::vector<std::pair<QPointF, QPointF>> edges;
    fill.edgesNear(reach, edges);
    // Starts at the limit, so a fill with no edge in reach gives exactly the limit, which the
    // caller accepts with >=.
    double best = limit;
    for (const QPolygonF &ring : copper.rings) {
        // Copper lying wholly inside the fill may have no fill edge near it, so one point of each
        // ring is tested for containment. The rings must not be empty.
        if (fill.containsPoint(ring.first()))
            return 0.0;
        for (qsizetype i = 0; i < ring.size(); ++i) {
            // The modulo closes the ring: with four points, the last one (i = 3) is paired with
            // point 0.
            const QPointF &a = ring.at(i), &b = ring.at((i + 1) % ring.size());
            for (const auto &[c, d] : edges)
                best = std::min(best, segmentDistance(a, b, c, d));
        }
    }
    // The opposite case: a piece of the fill, or the edge of a hole in it, lies inside the copper
    // without crossing its outline. Edge distances alone would give a gap there.
    for (const auto &[c, d] : edges) {
        if (regionContainsPoint(copper, c))
            return 0.0;
    }
    // The result lies between 0 and the limit, so it is not the true distance when the fill is
    // farther away.
    return best;
}

} // namespace

namespace {

using BoardEdit = std::function<void(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links, int layer)>;

// The first CAD copper layer with traces and no area.
int planelessLayer(const QList<ProjectImage> &layers) {
    // The order of the layers decides, so a layer list in the same order gives the same index in
    // initTestCase and in the test that draws a plane there. The result is -1 when no layer fits,
    // which callers must check before indexing.
    for (int i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER") &&
            layer.traces().size() >= 100 && layer.copperAreas().isEmpty())
            return i;
    }
    return -1;
}

} // namespace

// The fields are filled by initTestCase and only read afterwards. A test that edits the board must
// copy the lists first, as the present ones do.
class TestCopperRealBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void planesFillAsTheBoardWasMade();
    void layerCollectionsAreTheContactLists();
    void firstPlaneFromContactsAheadFillsAsFromNothing_data();
    void firstPlaneFromContactsAheadFillsAsFromNothing();

private:
    // Layers, links and component instances are all read from here. The tests pass pointers to the
    // instances, which stay valid because the project lives as long as the test object.
    CADProject m_project;
    // Maps an object's id, without the prefix of a contact key, to an object whose "net" is the
    // net it should carry.
    QJsonObject m_objects;
    QRectF m_planeSpot; // on the first layer without areas: a plane there pours one island beside a few objects
};

// Qt Test runs this before the other slots and their data functions, which is why a data row may
// capture m_planeSpot. A skip or a failure here keeps the other tests from running.
void TestCopperRealBoard::initTestCase() {
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(dir, &m_project, &error), qPrintable(error));
    m_objects = realBoardNetMap().value("objects").toObject();
    QVERIFY(!m_objects.isEmpty());
    // A rectangle of the layer that a few objects reach into without crossing it, so that a plane there is cut
    // by them and stays one island.
    const int l = planelessLayer(m_project.layers());
    // Fails the setup early rather than letting the index -1 reach the layer list.
    QVERIFY(l >= 0);
    const ProjectImage &layer = m_project.layers().at(l);
    QList<QRectF> boxes;
    QRectF all;
    for (const CADTrace &trace : layer.traces()) {
        QPolygonF points;
        for (const QPoint &p : trace.points)
            points.append(p);
        // The points leave out the width of the trace, and a straight horizontal trace has a box
        // of no height, which QRectF::intersects does not count as meeting anything. The margin of
        // 8 px covers both.
        boxes.append(points.boundingRect().adjusted(-8, -8, 8, 8));
        all = all.united(boxes.last());
    }
    for (const CADVia &via : layer.vias())
        boxes.append(QRectF(via.center - QPointF(8, 8), QSizeF(16, 16)));
    for (const CADPad &pad : layer.pads())
        boxes.append(QRectF(pad.rect).adjusted(-8, -8, 8, 8));
    // The candidate is small against the extent of the traces, 1/120 of it each way, so that few
    // objects reach into it.
    const QSizeF size(all.width() / 120, all.height() / 120);
    // Candidates advance by half their size, so neighbours overlap and a good place is not lost on
    // a grid line. Both loops stop at the first hit because m_planeSpot is no longer empty.
    for (double y = all.top(); y + size.height() < all.bottom() && m_planeSpot.isEmpty(); y += size.height() / 2) {
        for (double x = all.left(); x + size.width() < all.right() && m_planeSpot.isEmpty(); x += size.width() / 2) {
            const QRectF spot(QPointF(x, y), size);
            int reaching = 0;
            bool crossed = false;
            for (const QRectF &box : std::as_const(boxes)) {
                if (!box.intersects(spot))
                    continue;
                ++reaching;
                const QRectF inside = box.intersected(spot);
                // An object reaching over more than half of the width or height might split the
                // plane. In a spot 100 wide the limit is 50, so a box covering 55 of it rules the
                // spot out.
                crossed = crossed || inside.width() > 0.5 * size.width() || inside.height() > 0.5 * size.height();
            }
            // At least two objects give the plane something to be cut by, and at most four leave
            // most of it as one piece.
            if (reaching >= 2 && reaching <= 4 && !crossed)
                m_planeSpot = spot;
        }
    }
    QVERIFY(!m_planeSpot.isEmpty());
}

// The refill is forced, so the fills compared are made by this code and not merely the ones stored
// in the project.
void TestCopperRealBoard::planesFillAsTheBoardWasMade() {
    QList<ProjectImage> layers = m_project.layers();
    const QString problems = refillCopperAreas(layers, m_project.viaLinks(), &m_project.componentInstances(), true);
    QCOMPARE(problems, QString());
    int planes = 0;
    for (const ProjectImage &layer : std::as_const(layers)) {
        if (layer.copperAreas().isEmpty())
            continue;
        QList<CopperContact> contacts;
        // One contact list serves every area of the layer. It is collected from the refilled
        // layers.
        QCOMPARE(collectCopperContacts(layer, layers, m_project.viaLinks(), &m_project.componentInstances(), contacts),
                 QString());
        // The contacts' copper paths are compared without any mapping, so fills and outlines are
        // brought from pixels to millimetres to match them.
        const QTransform toMm = layer.pixelToMillimeterTransform();
        // The poured copper of each area in millimetres.
        QList<RegionIndex> fills;
        // All fills of the layer are built before any is checked, because a contact of one area
        // may have to be looked for in another area's copper.
        for (const CopperArea &area : layer.copperAreas()) {
            QVERIFY2(area.fill_valid && area.fill_error.isEmpty(), qPrintable(area.id + ": " + area.fill_error));
            fills.append(RegionIndex(mappedRegion(regionFromPath(copperAreaPath(area), 1e-6), toMm)));
        }
        for (qsizetype a = 0; a < layer.copperAreas().size(); ++a) {
            const CopperArea &area = layer.copperAreas().at(a);
            const RegionIndex &fill = fills.at(a);
            ++planes;
            // No copper outside the area's outline (a vertex may sit on it).
            const RegionIndex outline(mappedRegion(regionFromPolygon(CopperArea::outlinePolygon(area)), toMm));
            // Holes are checked along with outer rings. The 1e-6 mm of slack is for vertices on
            // the outline that rounding puts just outside.
            for (const QPolygonF &ring : fill.region().rings) {
                for (const QPointF &p : ring)
                    QVERIFY(outline.containsPoint(p) || nearEdge(outline, p, 1e-6));
            }
            int connected = 0, kept = 0;
            QStringList elsewhere;
            for (const CopperContact &contact : std::as_const(contacts)) {
                // Drops the prefix of the key: "area:B" gives "B". Without a colon indexOf returns
                // -1, and the whole key is used.
                const QString id = contact.key.mid(contact.key.indexOf(':') + 1);
                const QJsonObject object = m_objects.value(id).toObject();
                // The net map says nothing about this contact, so there is no expected net to
                // compare with.
                if (object.isEmpty())
                    continue;
                const QString net = object.value("net").toString();
                const Region copper = regionFromPath(contact.copperPath, 1e-4);
                if (area.overrides.value(contact.key) == ContactMode::Connect) {
                    // Every object the area connects carries its net and touches its copper, or, where the
                    // board's island lists an object of the island beside it, that island's copper (the fill
                    // says so).
                    QVERIFY2(net == area.copper_net, qPrintable(contact.key + " " + net));
                    // Missing the area's own fill is allowed only when another area of the same
                    // layer and net touches the object, and the refill must then have warned about
                    // it.
                    if (!fill.intersects(copper)) {
                        bool touchesNet = false;
                        for (qsizetype o = 0; o < fills.size(); ++o)
                            touchesNet = touchesNet || (o != a && layer.copperAreas().at(o).copper_net == net &&
                                                        fills.at(o).intersects(copper));
                        QVERIFY2(touchesNet, qPrintable(contact.key));
                        // The expected warnings are gathered in contact order and compared as a
                        // whole below, so wording and order both count.
                        elsewhere.append("Нет контакта с заливкой / No geometric contact: " + contact.label);
                    }
                    ++connected;
                } else if (net != area.copper_net) {
                    // Copper of another net keeps the clearance, less 5 um for the flattened arcs.
                    const double limit = area.ground_clearance_mm - 0.005;
                    QVERIFY2(distanceToFill(fill, copper, limit) >= limit, qPrintable(contact.key + " " + net));
                    ++kept;
                }
            }
            // Fails if a Connect override names an object that is no contact of the layer or is
            // unknown to the net map. The loop above would pass over both.
            QCOMPARE(connected, int(std::count(area.overrides.cbegin(), area.overrides.cend(), ContactMode::Connect)));
            // Guards against a clearance check that passed because it met no copper of another
            // net.
            QVERIFY(kept > 0);
            QCOMPARE(area.fill_warnings, elsewhere);
        }
    }
    // The number of areas on this board. Without it, a board read without its areas would pass
    // with nothing checked.
    QCOMPARE(planes, 3);
}

// A layer collected from nothing (its thousands of traces made side by side) and again after every trace of the layer
// changed: the contacts of collectCopperContacts in its order, each entry's copper its contact's copper flattened, and
// the entries made there numbered in their order.
void TestCopperRealBoard::layerCollectionsAreTheContactLists() {
    const QList<ViaLinking::Link> &links = m_project.viaLinks();
    const QList<ComponentLibrary::ComponentInstance> *instances = &m_project.componentInstances();
    int large = 0;
    for (const ProjectImage &layer : m_project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER"))
            continue;
        large += layer.traces().size() >= 1000 ? 1 : 0;
        // Every trace widened a little: each entry of a trace is made anew from the whole collection.
        QList<ProjectImage> widened = m_project.layers();
        qsizetype at = 0;
        // Finds the layer by id in the copied list. The layer comes from the same project, so the
        // search ends.
        while (widened.at(at).id() != layer.id())
            ++at;
        QList<CADTrace> traces = widened.at(at).traces();
        for (CADTrace &trace : traces)
            trace.width_mm += 0.01;
        widened[at].setTraces(traces);
        // The null argument means no earlier collection, so every entry is made here. The next
        // call gets this one as its predecessor and the widened layer as its input.
        const auto whole = LayerContacts::collect(layer, m_project.layers(), links, instances, nullptr);
        const auto followed = LayerContacts::collect(widened.at(at), widened, links, instances, whole);
        QCOMPARE(followed->madeFrom(), whole->serial());
        // Each collection is paired with the board it was collected from. Comparing the second
        // with the original layers would report the widened copper as a difference.
        for (const auto &[collected, board] : {std::pair(whole, &m_project.layers()), std::pair(followed, &widened)}) {
            const ProjectImage &read = board->at(at);
            QList<CopperContact> contacts;
            const QString error = collectCopperContacts(read, *board, links, instances, contacts);
            QCOMPARE(collected->error(), error);
            QCOMPARE(error, QString());
            const QList<std::shared_ptr<const LayerContacts::Entry>> &entries = collected->entries();
            QCOMPARE(entries.size(), contacts.size());
            quint64 lastSerial = 0;
            qsizetype madeHere = 0;
            for (qsizetype i = 0; i < contacts.size(); ++i) {
                const CopperContact &x = entries.at(i)->contact, &y = contacts.at(i);
                const QString where = read.id() + QStringLiteral(" %1 %2").arg(i).arg(y.key);
                // Coordinates are compared exactly, not within a tolerance: both ways must compute
                // the same values.
                QVERIFY2(x.key == y.key && entries.at(i)->label() == y.label && x.net == y.net && x.bounds == y.bounds,
                         qPrintable(where));
                QVERIFY2(x.center == y.center && x.radius == y.radius && x.passage == y.passage &&
                             x.passageClearance == y.passageClearance && x.isolatedFromPlanes == y.isolatedFromPlanes,
                         qPrintable(where));
                // The contact's path is flattened with the same tolerance the entries use, so the
                // rings can be compared point for point.
                QVERIFY2(entries.at(i)->copper().rings ==
                             sharedRegionOfPath(y.copperPath, y.center, y.radius, kFillFlatnessMillimeters).rings,
                         qPrintable(where));
                const quint64 serial = entries.at(i)->serial;
                // Serials grow, so an entry numbered above its collection was made during that
                // collection, while a lower number marks one taken over from the predecessor.
                if (serial > collected->serial()) {
                    QVERIFY2(serial > lastSerial, qPrintable(where));
                    lastSerial = serial;
                    ++madeHere;
                }
            }
            // The first collection must have made every entry itself, the second exactly those it
            // lists as made anew.
            QCOMPARE(madeHere, collected == whole ? contacts.size() : qsizetype(collected->madeAnew().size()));
        }
    }
    // The side-by-side making of traces matters on big layers only, so at least one layer with
    // 1000 traces must have been covered.
    QVERIFY(large > 0);
}

// A collection held for a layer without a rules plane, then edits, then the layer's first plane drawn as the area
// tool draws it: the refill that collects the layer's contacts from the held collection fills every area exactly as
// the refill that collects them from nothing.
void TestCopperRealBoard::firstPlaneFromContactsAheadFillsAsFromNothing_data() {
    // Each row changes the board after the collection was made and before the plane is drawn. The
    // edit receives the index of the layer that gets the plane.
    QTest::addColumn<BoardEdit>("edit");
    QTest::addColumn<bool>("pours"); // false: the layer's collection fails, and the plane pours nothing
    QTest::newRow("no edit since") << BoardEdit([](QList<ProjectImage> &, QList<ViaLinking::Link> &, int) {}) << true;
    QTest::newRow("traces of the layer moved, one deleted, one widened")
        << BoardEdit([](QList<ProjectImage> &layers, QList<ViaLinking::Link> &, int l) {
               QList<CADTrace> traces = layers.at(l).traces();
               // Moves every seventh trace, indices 0 to 273. The traces at 3 and 11, widened and
               // deleted below, are not among them.
               for (int k = 0; k < 40; ++k) {
                   for (QPoint &point : traces[k * 7].points)
                       point += QPoint(12, -9);
                   // Only the integer points were moved, so precise points left in place would
                   // still describe the old position.
                   traces[k * 7].precise_points.clear();
               }
               traces[3].width_mm *= 2.0;
               traces.removeAt(11);
               layers[l].setTraces(traces);
           })
        << true;
    // Inside the plane: its copper keeps its clearance from the new trace, so only contacts of the layer as it is
    // now give the plane's fill.
    QTest::newRow("a trace drawn inside the plane's spot") << BoardEdit([spot = m_planeSpot](
                                                                            QList<ProjectImage> &layers,
                                                                            QList<ViaLinking::Link> &, int l) {
        CADTrace trace;
        trace.id = QStringLiteral("trace_inside");
        const QPointF c = spot.center();
        // The trace runs along the middle of the spot for half its width: in a spot 100 wide, from
        // 25 left of the centre to 25 right of it.
        trace.points = {(c - QPointF(spot.width() / 4, 0)).toPoint(), (c + QPointF(spot.width() / 4, 0)).toPoint()};
        trace.width_mm = 0.2;
        QList<CADTrace> traces = layers.at(l).traces();
        traces.append(trace);
        layers[l].setTraces(traces);
    }) << true;
    QTest::newRow("a plain VIA added on the layer")
        << BoardEdit([](QList<ProjectImage> &layers, QList<ViaLinking::Link> &, int l) {
               QList<CADVia> vias = layers.at(l).vias();
               CADVia via = vias.at(vias.size() / 3);
               via.id = QStringLiteral("via_plain_added");
               // The copied VIA still carries the link of its original. Cleared, it stands on this
               // layer alone.
               via.inter_layer_link_id.clear();
               via.center += QPoint(25, 0);
               // The copied precise centre belongs to the place before the shift of 25 px.
               via.precise_image_center.reset();
               vias.append(via);
               layers[l].setVias(vias);
           })
        << true;
    QTest::newRow("a MASTER VIA deleted, its physical VIA left without it")
        << BoardEdit([](QList<ProjectImage> &layers, QList<ViaLinking::Link> &, int l) {
               QList<CADVia> vias = layers.at(l).vias();
               // The links are left as they are, so one of them loses its VIA on this layer.
               vias.removeAt(vias.size() / 2);
               layers[l].setVias(vias);
           })
        << false;
    QTest::newRow("a physical VIA's link moved to the end")
        << BoardEdit([](QList<ProjectImage> &, QList<ViaLinking::Link> &links, int) { links.append(links.takeAt(2)); })
        << true;
    QTest::newRow("a physical VIA's link gone") << BoardEdit([](QList<ProjectImage> &, QList<ViaLinking::Link> &links,
                                                                int) { links.removeAt(links.size() / 3); })
                                                << false;
    QTest::newRow("a VIA of another layer moved")
        << BoardEdit([](QList<ProjectImage> &layers, QList<ViaLinking::Link> &, int l) {
               for (int i = 0; i < layers.size(); ++i) {
                   // Takes the first other CAD layer that has VIAs and returns after one change,
                   // leaving the plane's own layer untouched.
                   if (i == l || layers.at(i).vias().isEmpty() || layers.at(i).layerKind() != QLatin1String("CAD"))
                       continue;
                   QList<CADVia> vias = layers.at(i).vias();
                   vias[vias.size() / 2].center += QPoint(20, 20);
                   vias[vias.size() / 2].precise_image_center.reset();
                   layers[i].setVias(vias);
                   return;
               }
           })
        << true;
}

void TestCopperRealBoard::firstPlaneFromContactsAheadFillsAsFromNothing() {
    QFETCH(BoardEdit, edit);
    QFETCH(bool, pours);
    QList<ProjectImage> layers = m_project.layers();
    QList<ViaLinking::Link> links = m_project.viaLinks();
    const QList<ComponentLibrary::ComponentInstance> *instances = &m_project.componentInstances();
    const int l = planelessLayer(layers);
    QVERIFY(l >= 0);
    // The collection is made before the edit, so by the time of the refill it describes a board
    // that no longer exists, except in the row without an edit.
    const auto ahead = std::make_shared<LayerContactsAhead>();
    ahead->refresh(layers, links, *instances);
    // Waits for the refresh to end, so that the collections asked for below are there.
    ahead->waitForRefresh();
    const std::shared_ptr<const LayerContacts> held = ahead->of(layers.at(l).id());
    QVERIFY(held && held->error().isEmpty());
    // None is held for a layer whose planes keep their own.
    for (const ProjectImage &layer : std::as_const(layers)) {
        if (!layer.copperAreas().isEmpty())
            QVERIFY(!ahead->of(layer.id()));
    }

    edit(layers, links, l);
    // Drawn after the edit, so the layer had no area when its contacts were collected. The corners
    // are rounded to whole pixels.
    CopperArea plane = makeRectangleCopperArea(QStringLiteral("copper_area_first"), m_planeSpot.topLeft().toPoint(),
                                               m_planeSpot.bottomRight().toPoint());
    plane.ground_plane = true;
    plane.explicit_copper_rules = true;
    plane.has_copper_contact_rules = true;
    layers[l].setCopperAreas({plane});

    // Both refills start from equal copies, so a difference can come only from the collection
    // passed to one of them.
    QList<ProjectImage> followed = layers;
    QList<ProjectImage> whole = layers;
    const QString followedProblems = refillFollowingCopperAreas(followed, links, instances, false, ahead.get());
    const QString wholeProblems = refillFollowingCopperAreas(whole, links, instances, false, nullptr);
    QCOMPARE(followedProblems, wholeProblems);
    // The held collection was the one followed.
    const CopperArea &filled = followed.at(l).copperAreas().first();
    QVERIFY(filled.fill_cache && filled.fill_cache->contacts);
    const std::shared_ptr<const LayerContacts> &read = filled.fill_cache->contacts;
    QCOMPARE(read->error().isEmpty(), pours);
    // Without a relevant edit the held collection may be used as it is. Otherwise the one used
    // must have been made from it, which its predecessor's serial shows.
    if (pours)
        QVERIFY(read == held || read->madeFrom() == held->serial());
    int withCopper = 0;
    for (int i = 0; i < layers.size(); ++i) {
        // All layers are compared, not only the edited one, because planes elsewhere are refilled
        // in the same call.
        const QList<CopperArea> &a = followed.at(i).copperAreas(), &e = whole.at(i).copperAreas();
        QCOMPARE(a.size(), e.size());
        for (qsizetype k = 0; k < e.size(); ++k) {
            const QString where = e.at(k).id;
            QVERIFY2(a.at(k).fill_valid == e.at(k).fill_valid && a.at(k).fill_error == e.at(k).fill_error,
                     qPrintable(where));
            QVERIFY2(a.at(k).fill_warnings == e.at(k).fill_warnings &&
                         a.at(k).refill_required == e.at(k).refill_required,
                     qPrintable(where));
            // Polygons and paths must be identical, down to the order of their points.
            QVERIFY2(a.at(k).fill_polygons == e.at(k).fill_polygons, qPrintable(where));
            QVERIFY2(a.at(k).fill_path == e.at(k).fill_path, qPrintable(where));
            withCopper += i == l && !copperAreaPath(e.at(k)).isEmpty() ? 1 : 0;
        }
    }
    // Two empty fills would also be equal, so the new plane must hold copper where the row expects
    // it and none where the collection fails.
    QCOMPARE(withCopper > 0, pours);
}

// Gives the tests a QCoreApplication, with no need for a display.
QTEST_GUILESS_MAIN(TestCopperRealBoard)
#include "test_copper_realboard.moc"
