/*
 * Pins down the signatures that tell whether copper must be filled again, and the cache of grown
 * outlines. For the rules signature, smallProject() builds a project that reaches the optional
 * branches, expectedStream() writes its bytes by hand through Bytes and hashes them, and the test
 * compares that with copperRulesSignature(). Further tests edit one input at a time and check that
 * the signature changes, or stays when the input has no say. A change to the byte layout has to be
 * made in the function, in expectedStream() and in the stored digest together.
 */
#include "copperfixtures.h"
#include "coppergeometrycache.h"
#include "coppersignatures.h"
#include "polygonboolean.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <functional>

using namespace fixtures;

namespace {

// The signature's byte layout written out by hand, without QDataStream: big-endian integers, IEEE doubles,
// strings as a byte length and UTF-16 code units (0xFFFFFFFF for a null string).
class Bytes {
public:
    void i8(qint8 v) { m_bytes.append(char(v)); }
    void boolean(bool v) { i8(v ? 1 : 0); }
    void u32(quint32 v) { append(qToBigEndian(v)); }
    void i32(qint32 v) { append(qToBigEndian(v)); }
    void i64(qint64 v) { append(qToBigEndian(v)); }
    // Copies the bit pattern into an integer of the same size, since the byte swap has to act on
    // the bits and not on the numeric value. 1.0 becomes 3F F0 followed by six zero bytes.
    void f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        append(qToBigEndian(bits));
    }
    // Null and empty strings differ: null writes the marker alone, empty writes a length of 0.
    // "GND" writes the length 6 and then 00 47 00 4E 00 44.
    void str(const QString &s) {
        if (s.isNull()) {
            u32(0xFFFFFFFFu);
            return;
        }
        u32(quint32(s.size() * 2));
        for (QChar c : s)
            append(qToBigEndian(quint16(c.unicode())));
    }
    void point(const QPointF &p) {
        f64(p.x());
        f64(p.y());
    }
    // Nine doubles row by row, m11 to m33, including the projective column.
    void transform(const QTransform &t) {
        for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
            f64(v);
    }
    QByteArray digest() const { return QCryptographicHash::hash(m_bytes, QCryptographicHash::Sha256); }

private:
    // Appends the raw memory of the value, so callers swap it to big-endian first. The width
    // follows from T: passing a wider integer type would silently shift all bytes after it.
    template <typename T> void append(T v) { m_bytes.append(reinterpret_cast<const char *>(&v), sizeof v); }
    QByteArray m_bytes;
};

// The inputs of one signature as plain values. A copy can be edited without touching the project
// it came from, which the tests use to compare before and after.
struct Project {
    QList<ProjectImage> layers;
    QList<ViaLinking::Link> links;
    QList<ComponentLibrary::ComponentInstance> instances;
};

// Builds the reference project. Nearly every value here enters the stored digest, so changing one
// means renewing that digest; new cases are better added to a copy inside the test.
Project smallProject() {
    Project p;
    ProjectImage crop;
    crop.setId("crop_1");
    crop.setLayerKind("CROP");
    // A VIA on a Crop layer must leave no trace in the signature.
    crop.setVias({via("ignored", QPointF(1, 1), 2.0)});
    ProjectImage cad = copperLayer("cad_1", "TOP", 0.05);
    CADVia v = via("via_1", QPointF(10.5, 20.25), 3.0, "link_1");
    v.drill_diameter_mm = 0.3;
    CADVia w = via("via_2", QPointF(30, 40), 2.0);
    // Without a precise centre the stream falls back to the integer centre, so the two VIAs differ
    // in where their position comes from.
    w.precise_image_center.reset();
    w.copper_diameter_mm = 0.7;
    cad.setVias({v, w});
    cad.setTraces({trace("trace_1", {QPointF(0, 0), QPointF(10.5, 0)}, 0.25)});
    CADPad pd = pad("pad_1", QRect(5, 6, 7, 8), 1.0, 0.5);
    pd.placement_offset_px = QPointF(0.5, -0.5);
    cad.setPads({pd});
    CopperArea area = plane("area_1", QRect(0, 0, 100, 50), "GND", 0.3);
    area.overrides.insert("via:link_1", ContactMode::Connect);
    area.overrides.insert("trace:trace_1", ContactMode::Isolate);
    cad.setCopperAreas({area});
    p.layers = {crop, cad};
    ViaLinking::Link link;
    link.id = "link_1";
    link.synchronization_group_id = "group_1";
    link.master_layer_id = "cad_1";
    link.master_via_id = "via_1";
    link.finished_drill_diameter_mm = 0.3;
    ThroughViaStack stack;
    stack.layers = {recipe("cad_1", ThroughViaStackLayer::Passage, 0.6, true)};
    stack.confirmed_net = "GND";
    stack.passage_clearance_mm = 0.25;
    link.through_stack = stack;
    // A link without a through stack, so that the short form of a link is streamed too.
    ViaLinking::Link plain;
    plain.id = "link_2";
    p.links = {link, plain};
    ComponentLibrary::ComponentInstance instance;
    instance.id = "c1";
    instance.layer_id = "cad_1";
    instance.position_mm = QPointF(3, 4);
    instance.rotation_degrees = 90;
    instance.mirrored = true;
    ComponentLibrary::FootprintPad fp;
    fp.id = "1";
    fp.pin_number = "1";
    fp.shape = ComponentLibrary::PadShape::OVAL;
    fp.center_mm = QPointF(-0.5, 0);
    fp.size_mm = QSizeF(0.6, 0.4);
    fp.rotation_degrees = 45;
    instance.definition_snapshot.footprint.pads = {fp};
    p.instances = {instance};
    return p;
}

// Returns the SHA-256 digest of the expected bytes, not the bytes themselves. It writes nothing
// for mechanical holes, so it fits only projects without them, such as smallProject().
QByteArray expectedStream(const Project &p) {
    Bytes b;
    // The project's lists and the override map are counted in 64 bits, while the point lists
    // inside traces and areas use 32 bits. Mixing up the two widths changes the digest.
    b.i64(p.layers.size());
    for (const ProjectImage &layer : p.layers) {
        b.str(layer.id());
        b.str(layer.layerKind());
        b.str(layer.gerberLayerType());
        b.str(layer.gerberLayerSide());
        // Layers of another kind end after their four strings, yet they are included in the layer
        // count above.
        if (layer.layerKind() != "CAD")
            continue;
        b.i32(layer.imageWidth());
        b.i32(layer.imageHeight());
        b.transform(layer.pixelToMillimeterTransform());
        // Written as a constant instead of being read from the layer, so the helper matches only
        // projects whose stream holds a 1 here.
        b.boolean(true);
        b.str(layer.synchronizationGroupId());
        b.transform(layer.synchronizationTransform());
        b.i64(layer.vias().size());
        for (const CADVia &v : layer.vias()) {
            b.str(v.id);
            b.str(v.inter_layer_link_id);
            b.point(v.precise_image_center ? *v.precise_image_center : QPointF(v.center));
            b.f64(v.radius_px);
            b.f64(v.drill_diameter_mm);
            // An explicit copper diameter wins; otherwise it is derived from the radius. A radius
            // of 3 px at 0.05 mm per pixel gives 2 * 3 * 0.05 = 0.3 mm.
            b.f64(v.copper_diameter_mm ? *v.copper_diameter_mm : 2 * v.radius_px * layer.millimetersPerPixel());
        }
        b.i64(layer.traces().size());
        for (const CADTrace &t : layer.traces()) {
            b.str(t.id);
            b.u32(quint32(t.points.size()));
            for (const QPoint &q : t.points) {
                b.i32(q.x());
                b.i32(q.y());
            }
            // The rounded and the precise points are both streamed, each with its own count, so a
            // change to either list shows.
            b.u32(quint32(t.precise_points.size()));
            for (const QPointF &q : t.precise_points)
                b.point(q);
            b.point(t.placement_offset_px);
            b.boolean(t.unfinished);
            b.f64(t.width_mm);
        }
        b.i64(layer.pads().size());
        for (const CADPad &pd : layer.pads()) {
            b.str(pd.id);
            // The edges are streamed, not the size. QRect's right() is left + width - 1, so
            // QRect(5, 6, 7, 8) gives 5, 6, 11, 13.
            for (int v : {pd.rect.left(), pd.rect.top(), pd.rect.right(), pd.rect.bottom()})
                b.i32(v);
            b.point(pd.placement_offset_px);
            b.str(pd.shape);
            for (double v : {pd.width_mm, pd.height_mm, pd.corner_radius_mm, pd.rotation_degrees})
                b.f64(v);
        }
        b.i64(layer.copperAreas().size());
        for (const CopperArea &a : layer.copperAreas()) {
            b.str(a.id);
            b.str(a.shape);
            b.u32(quint32(a.outline.size()));
            for (const QPoint &q : a.outline) {
                b.i32(q.x());
                b.i32(q.y());
            }
            b.point(a.placement_offset_px);
            b.boolean(a.ground_plane);
            b.boolean(a.explicit_copper_rules);
            b.str(a.copper_net);
            b.f64(a.ground_clearance_mm);
            b.boolean(a.copper_void);
            // Only the count is written. smallProject() adds no void points, and for an empty list
            // the count is the whole entry.
            b.u32(quint32(a.void_points.size()));
        }
        // A second pass over the same areas: the contact rules follow after the geometry of all
        // areas. Two areas A and B are laid out as A, B, rules of A, rules of B, so merging the
        // loops would change the digest.
        for (const CopperArea &a : layer.copperAreas()) {
            b.boolean(a.has_copper_contact_rules);
            b.boolean(a.auto_refill);
            b.i64(a.overrides.size());
            for (auto it = a.overrides.cbegin(); it != a.overrides.cend(); ++it) {
                b.str(it.key());
                b.i32(qint32(it.value()));
            }
        }
    }
    b.i64(p.links.size());
    for (const ViaLinking::Link &link : p.links) {
        b.str(link.id);
        b.str(link.synchronization_group_id);
        b.str(link.master_layer_id);
        b.str(link.master_via_id);
        b.f64(link.finished_drill_diameter_mm);
        // The flag is written for every link, so a link without a stack cannot be mistaken for one
        // whose stack is empty.
        b.boolean(bool(link.through_stack));
        if (!link.through_stack)
            continue;
        b.str(link.through_stack->confirmed_net);
        b.f64(link.through_stack->passage_clearance_mm);
        b.i64(link.through_stack->layers.size());
        for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
            b.str(entry.layer_id);
            b.i32(entry.mode);
            b.f64(entry.copper_diameter_mm);
            b.boolean(entry.isolate_from_planes);
        }
    }
    b.i64(p.instances.size());
    for (const ComponentLibrary::ComponentInstance &i : p.instances) {
        b.str(i.id);
        b.str(i.layer_id);
        b.point(i.position_mm);
        b.f64(i.rotation_degrees);
        b.boolean(i.mirrored);
        b.i64(i.definition_snapshot.footprint.pads.size());
        for (const ComponentLibrary::FootprintPad &fp : i.definition_snapshot.footprint.pads) {
            b.str(fp.id);
            b.str(fp.pin_number);
            b.i32(qint32(fp.shape));
            b.point(fp.center_mm);
            b.f64(fp.size_mm.width());
            b.f64(fp.size_mm.height());
            b.f64(fp.rotation_degrees);
            b.f64(fp.drill_diameter_mm);
            b.boolean(fp.drill_plated);
            b.f64(fp.roundrect_radius_ratio);
        }
    }
    return b.digest();
}

// The default filter is a null string, which gives the signature of the whole project; a layer id
// limits it to what matters for that layer.
QByteArray signatureOf(const Project &p, const QString &filter = QString()) {
    return copperRulesSignature(p.layers, p.links, &p.instances, filter);
}

} // namespace

class TestCopperSignatures : public QObject {
    Q_OBJECT

private slots:
    void rulesSignatureKeepsItsByteLayout();
    void everyInputChangesTheSignature_data();
    void everyInputChangesTheSignature();
    void layerFilterAndOtherLayers();
    void voidSignatureFollowsPlaneFills();
    void grownOutlinesAreCachedPerClearance();
};

// Checks the digest in two ways. The hand-written stream shows which field moved out of place,
// while the stored digest also catches a change made alike in the function and in
// expectedStream().
void TestCopperSignatures::rulesSignatureKeepsItsByteLayout() {
    const Project p = smallProject();
    const QByteArray signature = signatureOf(p);
    // SHA-256 yields 32 bytes.
    QCOMPARE(signature.size(), 32);
    QCOMPARE(signature, expectedStream(p));
    QCOMPARE(signature.toHex(), QByteArray("f6cb9c3b32345acc1a420c2cbcdfda2e37d98bdc5bcb194216604c0c55afb3e7"));
    QCOMPARE(signatureOf(p), signature);
}

void TestCopperSignatures::everyInputChangesTheSignature_data() {
    QTest::addColumn<std::function<void(Project &)>>("change");
    // Has no captures and is copied into each row's function, because the rows run after this
    // method has returned.
    auto cad = [](Project &p) -> ProjectImage & { return p.layers[1]; };
    QTest::newRow("VIA radius") << std::function<void(Project &)>([cad](Project &p) {
        // The layer's list is copied out, edited and set back; the other rows that edit VIAs,
        // traces or areas follow the same pattern.
        QList<CADVia> vias = cad(p).vias();
        vias[0].radius_px += 0.5;
        cad(p).setVias(vias);
    });
    QTest::newRow("trace width") << std::function<void(Project &)>([cad](Project &p) {
        QList<CADTrace> traces = cad(p).traces();
        traces[0].width_mm = 0.3;
        cad(p).setTraces(traces);
    });
    QTest::newRow("override mode") << std::function<void(Project &)>([cad](Project &p) {
        QList<CopperArea> areas = cad(p).copperAreas();
        areas[0].overrides["trace:trace_1"] = ContactMode::Connect;
        cad(p).setCopperAreas(areas);
    });
    QTest::newRow("stack recipe") << std::function<void(Project &)>(
        [](Project &p) { p.links[0].through_stack->layers[0].mode = ThroughViaStackLayer::Contact; });
    QTest::newRow("footprint pad drill") << std::function<void(Project &)>(
        [](Project &p) { p.instances[0].definition_snapshot.footprint.pads[0].drill_diameter_mm = 0.5; });
    QTest::newRow("calibration") << std::function<void(Project &)>(
        [cad](Project &p) { cad(p).setCalibrationMillimeters(51.0); });
    // The planes keep their clearance around the NPTH holes of every layer, a Board Outline's included.
    QTest::newRow("NPTH hole on another layer") << std::function<void(Project &)>([](Project &p) {
        // Layer 0 is the Crop, whose VIAs are ignored, so this row shows that holes are counted
        // even on layers that otherwise give only their identity.
        p.layers[0].setMechanicalHoles({MechanicalHole{"h1", QPointF(50, 20), 3.2}});
    });
    QTest::newRow("NPTH hole moved") << std::function<void(Project &)>([cad](Project &p) {
        cad(p).setMechanicalHoles({MechanicalHole{"h1", QPointF(50, 20), 3.2}});
        // The row itself would only show that adding a hole matters. Taking a signature between
        // the two placements also proves that moving the hole by one pixel does. A failed QVERIFY
        // leaves just this lambda, which is why it has to return void.
        const QByteArray placed = signatureOf(p);
        cad(p).setMechanicalHoles({MechanicalHole{"h1", QPointF(50, 21), 3.2}});
        QVERIFY(signatureOf(p) != placed);
    });
}

// Each row gets a freshly built project, so the changes do not add up.
void TestCopperSignatures::everyInputChangesTheSignature() {
    QFETCH(std::function<void(Project &)>, change);
    Project p = smallProject();
    const QByteArray before = signatureOf(p);
    change(p);
    QVERIFY(signatureOf(p) != before);
}

void TestCopperSignatures::layerFilterAndOtherLayers() {
    Project p = smallProject();
    p.layers.append(copperLayer("cad_2", "BOTTOM", 0.05));
    p.layers.last().setTraces({trace("t2", {QPointF(0, 0), QPointF(5, 5)}, 0.2)});
    // Both reference signatures are taken before any edit; each case below then edits its own copy
    // of p.
    const QByteArray filtered = signatureOf(p, "cad_1");
    const QByteArray all = signatureOf(p);

    // A trace moved on another copper layer: the signature of cad_1 stays, the whole one changes.
    Project moved = p;
    QList<CADTrace> traces = moved.layers.last().traces();
    // Moves the rounded end point from (5, 5) to (6, 6) and leaves the precise points alone, which
    // is enough to change the whole signature.
    traces[0].points[1] = QPoint(6, 6);
    moved.layers.last().setTraces(traces);
    QCOMPARE(signatureOf(moved, "cad_1"), filtered);
    QVERIFY(signatureOf(moved) != all);

    // A VIA added on any copper layer changes every signature.
    Project withVia = p;
    withVia.layers.last().setVias({via("v9", QPointF(1, 1), 2.0)});
    QVERIFY(signatureOf(withVia, "cad_1") != filtered);

    // A Crop and a CAD layer of another type contribute only their identity.
    Project other = p;
    other.layers[0].setVias({});
    QCOMPARE(signatureOf(other), all);
    // The layer type is itself streamed, so a new reference is taken after it changes. Only then
    // does adding a VIA show whether the contents of the silkscreen layer count.
    other.layers.last().setGerberLayerType("SILKSCREEN");
    const QByteArray silk = signatureOf(other);
    other.layers.last().setVias({via("v9", QPointF(1, 1), 2.0)});
    QCOMPARE(signatureOf(other), silk);

    // No instance list and an empty one stream the same count.
    const QList<ComponentLibrary::ComponentInstance> none;
    QCOMPARE(copperRulesSignature(p.layers, p.links, nullptr, QString()),
             copperRulesSignature(p.layers, p.links, &none, QString()));
}

// Follows the signature of the void refill through three states of one plane: unfilled, filled,
// and filled with a changed outline. Only the step to the filled state may alter it.
void TestCopperSignatures::voidSignatureFollowsPlaneFills() {
    ProjectImage layer = copperLayer("inner");
    CopperArea area = plane("a", QRect(0, 0, 100, 100), "GND");
    layer.setCopperAreas({area});
    const QByteArray before = copperVoidSignature(layer);
    QCOMPARE(copperVoidSignature(layer), before);
    area.fill_valid = true;
    area.fill_path.addRect(0, 0, 100, 100);
    layer.setCopperAreas({area});
    QVERIFY(copperVoidSignature(layer) != before);
    // The outline of a plane is not an input of the void refill; its fill is.
    const QByteArray filled = copperVoidSignature(layer);
    // Moves one outline point while fill_valid and fill_path keep their values, so the area now
    // differs from the hashed one in its outline alone.
    area.outline[2] = QPoint(120, 100);
    layer.setCopperAreas({area});
    QCOMPARE(copperVoidSignature(layer), filled);
}

// Checks caching by address: a repeated call must return the very same object, not just an equal
// one. The references are held across further calls, so the cache has to keep its entries in place
// on a hit.
void TestCopperSignatures::grownOutlinesAreCachedPerClearance() {
    CopperGeometryCache cache;
    // 0.1 mm per pixel, so the 100 x 50 px outline is cached as 10 x 5 mm, and the clearances
    // below are in millimetres as well.
    cache.transform = QTransform::fromScale(0.1, 0.1);
    const CopperArea area = plane("a", QRect(0, 0, 100, 50), "GND");
    CopperOutlineEntry &entry = cachedAreaOutlinePath(cache, area);
    QCOMPARE(&cachedAreaOutlinePath(cache, area), &entry);
    QCOMPARE(entry.bounds, QRectF(0, 0, 10, 5));
    const CopperGeometry::Region &grown = cachedStrokedPath(entry, 0.5);
    QCOMPARE(&cachedStrokedPath(entry, 0.5), &grown);
    QCOMPARE(entry.grown.size(), 1);
    // The grown outline reaches clearance + 0.002 mm beyond the edge.
    const QRectF box = grown.bounds();
    // For a clearance of 0.5 the box runs from -0.502 to 10.502 across and from -0.502 to 5.502
    // down. The tolerance allows for rounding in the grown geometry.
    QVERIFY(qAbs(box.left() + 0.502) < 1e-6 && qAbs(box.right() - 10.502) < 1e-6);
    QVERIFY(qAbs(box.top() + 0.502) < 1e-6 && qAbs(box.bottom() - 5.502) < 1e-6);
    // Another clearance adds a second region beside the first instead of replacing it.
    cachedStrokedPath(entry, 0.25);
    QCOMPARE(entry.grown.size(), 2);
}

// Nothing here waits for events or needs an application object, so none is created.
QTEST_APPLESS_MAIN(TestCopperSignatures)
#include "test_copper_signatures.moc"
