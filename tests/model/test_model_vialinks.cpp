/*
 * Tests through-VIA stacks and VIA links: their checks, their JSON form and the rebuilding of the
 * link index from the VIAs on CAD layers. Small builders supply a valid stack, link or layer; the
 * table rows vary parts of it and name the error text expected, empty for success. Readers and
 * setters are also checked for leaving their target alone on refusal. The namespace reference
 * holds a second, plain implementation of the index; the last test feeds random boards to it and
 * to rebuildViaLinkIndex and demands equal lists. A change in the index rules therefore has to be
 * made in both places.
 */
#include "vialinks.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The mode is a plain qint32, which lets tests put in numbers outside the two known modes.
ThroughViaStackLayer stackLayer(const QString &id, qint32 mode, double copper, bool isolate = false) {
    ThroughViaStackLayer layer;
    layer.layer_id = id;
    layer.mode = mode;
    layer.copper_diameter_mm = copper;
    layer.isolate_from_planes = isolate;
    return layer;
}

// Valid with the 0.3 drill the tests use: both outer contacts have 0.6 of copper, more than the
// hole, and the passage between them has none. Rows that expect an error start from this, so a
// change here can make them fail for another reason than the one they name.
ThroughViaStack threeLayerStack() {
    ThroughViaStack stack;
    stack.layers = {stackLayer("top", ThroughViaStackLayer::Contact, 0.6),
                    stackLayer("inner", ThroughViaStackLayer::Passage, 0.0),
                    stackLayer("bottom", ThroughViaStackLayer::Contact, 0.6)};
    return stack;
}

// The JSON twin of threeLayerStack. It leaves out the clearance, the net and the isolation flag,
// so reading it also shows what the reader fills in for missing optional keys.
QJsonObject stackJson() {
    return QJsonObject{
        {"type", "THROUGH"},
        {"layers", QJsonArray{QJsonObject{{"layer_id", "top"}, {"mode", "CONTACT"}, {"copper_diameter_mm", 0.6}},
                              QJsonObject{{"layer_id", "inner"}, {"mode", "PASSAGE"}, {"copper_diameter_mm", 0}},
                              QJsonObject{{"layer_id", "bottom"}, {"mode", "CONTACT"}, {"copper_diameter_mm", 0.6}}}}};
}

// A legacy link, that is one without through_stack, and without a board center. Its MASTER, top
// with v1, is also the first member, as the reader requires the MASTER to be among the members.
QJsonObject linkJson() {
    return QJsonObject{{"id", "via_link_1"},
                       {"synchronization_group_id", "sync"},
                       {"master_layer_id", "top"},
                       {"master_via_id", "v1"},
                       {"finished_drill_diameter_mm", 0.3},
                       {"members", QJsonArray{QJsonObject{{"layer_id", "top"}, {"via_id", "v1"}},
                                              QJsonObject{{"layer_id", "bottom"}, {"via_id", "v2"}}}}};
}

// Works on its own copy, so calls can be nested to change several keys. An undefined value removes
// the key, while a JSON null is stored as a value; the rows use both to tell a missing key from a
// null one.
QJsonObject withValue(QJsonObject object, const QString &key, const QJsonValue &value) {
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// The index must be 0 to 2, the layers of stackJson. The array taken from the object is a copy, so
// it has to be inserted again or the change would be lost.
QJsonObject withLayerValue(int index, const QString &key, const QJsonValue &value) {
    QJsonObject stack = stackJson();
    QJsonArray layers = stack.value("layers").toArray();
    layers[index] = withValue(layers.at(index).toObject(), key, value);
    stack.insert("layers", layers);
    return stack;
}

ProjectImage cadLayer(const QString &id, const QString &group, const QList<CADVia> &vias) {
    ProjectImage layer;
    layer.setId(id);
    layer.setLayerKind("CAD");
    layer.setSynchronizationGroupId(group);
    layer.setVias(vias);
    return layer;
}

// Leaves the board center and the drill at their defaults; tests that need them set them
// afterwards.
CADVia linkedVia(const QString &id, const QString &linkId) {
    CADVia via;
    via.id = id;
    via.inter_layer_link_id = linkId;
    return via;
}

// The index rebuilt the plain way, as the project model always did: every key made as text, a sorted map of the
// given links, a set of the through keys.
namespace reference {

const QChar kKeySeparator(0x001F);

// The separator keeps the two parts apart in ordinary text, but a part may contain it too. Group
// "sync" with id "a", U+001F, "L1" gives the same key as group "sync", U+001F, "a" with id "L1";
// the random test produces both forms.
QString linkKey(const QString &group, const QString &id) {
    return group + kKeySeparator + id;
}

// One VIA found on a layer. The indexes lead back to the full VIA in the layers list and the
// copied ids serve for sorting, so an entry is meaningful just as long as that list is unchanged.
struct BucketEntry {
    qsizetype layerIndex = 0;
    qsizetype viaIndex = 0;
    QString layerId;
    QString viaId;
};

// Collects the VIAs that share a key, from different layers or from the same one. linkId and group
// are kept trimmed, ready for the rebuilt link, so that the key need not be split again.
struct Bucket {
    QString linkId;
    QString group;
    QList<BucketEntry> entries;
};

// Refuses zero, negative numbers, infinity and NaN, so a drill of such a value counts as not
// given.
bool isPositiveFinite(double value) {
    return std::isfinite(value) && value > 0.0;
}

// The MASTER of a rebuilt link: the given link's MASTER while its VIA is still there, else the first entry on
// the group's MASTER layer or on a layer derived from it, else the first entry.
qsizetype chooseLinkMasterEntry(const QList<BucketEntry> &entries, const QList<ProjectImage> &layers,
                                const ViaLinking::Link *given) {
    if (given) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).layerId == given->master_layer_id && entries.at(i).viaId == given->master_via_id)
                return i;
        }
    }
    // Reached when there is no given link or its MASTER VIA is not among the entries. The entries
    // come sorted by layer id, so if several layers qualify, the one with the smallest id wins.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ProjectImage &layer = layers.at(entries.at(i).layerIndex);
        const QString reference = layer.synchronizationReferenceLayerId();
        if (reference == layer.id() || reference == layer.processingSourceLayerId())
            return i;
    }
    return 0;
}

// Returns the through VIAs first, in the order given, followed by the links rebuilt from the
// layers in key order. Given links without a stack are not copied: they just lend their MASTER,
// center and drill to a rebuilt link of the same key.
QList<ViaLinking::Link> plainRebuild(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links) {
    // The first given link of a key speaks for it; any through VIA of a key keeps that key from the index.
    QMap<QString, qsizetype> givenByKey;
    QSet<QString> throughKeys;
    for (qsizetype i = 0; i < links.size(); ++i) {
        // The group and id of a given link enter the key untrimmed, whereas those read from the
        // layers are trimmed below. A given link with id " L4 " therefore neither speaks for the
        // VIAs of "L4" nor holds them back.
        const QString key = linkKey(links.at(i).synchronization_group_id, links.at(i).id);
        if (!givenByKey.contains(key))
            givenByKey.insert(key, i);
        // Asked for each link, not just for the first of its key. If a legacy link and a through
        // VIA share a key, the legacy one is stored in givenByKey, yet the key is still kept out
        // of the buckets.
        if (links.at(i).through_stack.has_value())
            throughKeys.insert(key);
    }

    // The VIAs of each key that no through VIA holds, taken in key order (UTF-16 code units, case-sensitive).
    QHash<QString, Bucket> buckets;
    for (qsizetype l = 0; l < layers.size(); ++l) {
        const ProjectImage &layer = layers.at(l);
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const QString group = layer.synchronizationGroupId().trimmed();
        if (group.isEmpty())
            continue;
        const QList<CADVia> &vias = layer.vias();
        for (qsizetype v = 0; v < vias.size(); ++v) {
            const QString linkId = vias.at(v).inter_layer_link_id.trimmed();
            // The blank test trims the VIA id, but the entry below stores the id as it stands,
            // because members must name the VIA exactly as the layer does.
            if (linkId.isEmpty() || vias.at(v).id.trimmed().isEmpty())
                continue;
            const QString key = linkKey(group, linkId);
            if (throughKeys.contains(key))
                continue;
            // The index operator creates the bucket on the first VIA of a key. Later VIAs write
            // the same linkId and group again, except where two different pairs run together into
            // one key; there the last VIA read decides both.
            Bucket &bucket = buckets[key];
            bucket.linkId = linkId;
            bucket.group = group;
            bucket.entries.append(BucketEntry{l, v, layer.id(), vias.at(v).id});
        }
    }

    QList<ViaLinking::Link> result;
    // Through VIAs are copied whole, repeats included, without looking at the layers. They stay in
    // the index even when the layer or VIA they name is gone.
    for (const ViaLinking::Link &link : links) {
        if (link.through_stack.has_value())
            result.append(link);
    }

    // A QHash gives its keys in no fixed order, so they are sorted to make the result the same for
    // the same input.
    QStringList keys = buckets.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString &key : std::as_const(keys)) {
        const Bucket &bucket = *buckets.constFind(key);
        QList<BucketEntry> entries = bucket.entries;
        // Sorting by layer id first puts the VIAs of one layer side by side, with the smallest VIA
        // id leading; the pass below relies on that. The ids are compared as text, so "v10" comes
        // before "v9".
        std::sort(entries.begin(), entries.end(), [](const BucketEntry &a, const BucketEntry &b) {
            if (a.layerId != b.layerId)
                return a.layerId < b.layerId;
            return a.viaId < b.viaId;
        });
        // One VIA per layer: the smallest VIA id.
        QList<BucketEntry> kept;
        // Comparing with the last kept entry is enough because equal layer ids are neighbours.
        // With v9 and v2 on b_bottom, v2 comes first and is kept, and v9 is dropped. Two layers
        // that carry the same id also count as one here.
        for (const BucketEntry &entry : entries) {
            if (kept.isEmpty() || kept.last().layerId != entry.layerId)
                kept.append(entry);
        }
        // A link has to join at least two layers. The count is taken after the pass above, so two
        // VIAs on a single layer do not make a link.
        if (kept.size() < 2)
            continue;

        const auto givenIt = givenByKey.constFind(key);
        // Points into the caller's list, which is not changed during the rebuild; null when no
        // given link has this key.
        const ViaLinking::Link *given = givenIt == givenByKey.cend() ? nullptr : &links.at(givenIt.value());
        const qsizetype masterIndex = chooseLinkMasterEntry(kept, layers, given);
        const BucketEntry &master = kept.at(masterIndex);
        const CADVia &masterVia = layers.at(master.layerIndex).vias().at(master.viaIndex);

        ViaLinking::Link link;
        link.id = bucket.linkId;
        link.synchronization_group_id = bucket.group;
        link.master_layer_id = master.layerId;
        link.master_via_id = master.viaId;
        for (const BucketEntry &entry : kept)
            link.members.append(ViaLinking::Member{entry.layerId, entry.viaId});

        // The center is looked for in three steps: the given link, the MASTER VIA, then the first
        // entry that has one. If none has, it stays unset.
        if (given && given->board_center_mm.has_value()) {
            link.board_center_mm = given->board_center_mm;
        } else if (masterVia.board_center_mm.has_value()) {
            link.board_center_mm = masterVia.board_center_mm;
        } else {
            for (const BucketEntry &entry : kept) {
                const CADVia &via = layers.at(entry.layerIndex).vias().at(entry.viaIndex);
                if (via.board_center_mm.has_value()) {
                    link.board_center_mm = via.board_center_mm;
                    break;
                }
            }
        }

        // The drill has just two sources, the given link and the MASTER VIA. Unlike the center it
        // is not searched for among the other entries, and 0.0 then stands for an unknown drill. A
        // NaN in the given link falls through to the MASTER VIA.
        if (given && isPositiveFinite(given->finished_drill_diameter_mm))
            link.finished_drill_diameter_mm = given->finished_drill_diameter_mm;
        else if (isPositiveFinite(masterVia.drill_diameter_mm))
            link.finished_drill_diameter_mm = masterVia.drill_diameter_mm;
        else
            link.finished_drill_diameter_mm = 0.0;
        result.append(link);
    }
    return result;
}

} // namespace reference

} // namespace

// Several slots have the same name as the free function they test. Inside the class that name
// finds the slot, so calls to the function need the leading :: to reach it.
class TestModelViaLinks : public QObject {
    Q_OBJECT

private slots:
    void validateViaStack_data();
    void validateViaStack();
    void buildThroughViaStack();
    void setThroughViaStackContact();
    void readViaStack_data();
    void readViaStack();
    void stackRoundTrip();
    void readViaLink_data();
    void readViaLink();
    void linkRoundTrip();
    void assignStack();
    void rebuildFormsLinksFromVias();
    void rebuildKeepsMasterCentreAndDrill();
    void rebuildChoosesMasterLayer();
    void rebuildKeepsThroughVias();
    void rebuildMatchesPlainIndex();
};

void TestModelViaLinks::validateViaStack_data() {
    QTest::addColumn<ThroughViaStack>("stack");
    QTest::addColumn<double>("drill");
    QTest::addColumn<QString>("error");

    const ThroughViaStack good = threeLayerStack();
    QTest::newRow("valid") << good << 0.3 << QString();
    ThroughViaStack two;
    two.layers = {good.layers.first(), good.layers.last()};
    QTest::newRow("two contacts") << two << 0.3 << QString();

    // The variable s is reused from row to row. Each group of rows starts by setting it back to
    // good; without that, an earlier fault would remain and could be reported in place of the one
    // meant.
    ThroughViaStack s = good;
    // 80 characters are the longest net name accepted and 81 are refused. A trailing blank is an
    // error and is not trimmed away, and line breaks inside the name are refused as well.
    s.confirmed_net = QString(80, 'N');
    QTest::newRow("net of 80") << s << 0.3 << QString();
    s.confirmed_net = QString(81, 'N');
    QTest::newRow("net of 81") << s << 0.3 << "Invalid confirmed VIA net name.";
    s.confirmed_net = "GND ";
    QTest::newRow("net with blank") << s << 0.3 << "Invalid confirmed VIA net name.";
    s.confirmed_net = "G\nND";
    QTest::newRow("net with line feed") << s << 0.3 << "Invalid confirmed VIA net name.";
    s.confirmed_net = "G\rND";
    QTest::newRow("net with return") << s << 0.3 << "Invalid confirmed VIA net name.";

    QTest::newRow("drill 0") << good << 0.0 << "Through VIA requires one positive finite finished drill diameter.";
    // NaN needs a row of its own: it is not less than or equal to zero, so a check for that alone
    // would not catch it.
    QTest::newRow("drill NaN") << good << kNaN << "Through VIA requires one positive finite finished drill diameter.";

    s = good;
    // Zero is the lowest clearance accepted. The expected text of the two rows below says that the
    // passage clearance must be a finite non-negative number.
    s.passage_clearance_mm = 0.0;
    QTest::newRow("clearance 0") << s << 0.3 << QString();
    s.passage_clearance_mm = -0.1;
    QTest::newRow("negative clearance") << s << 0.3 << "Зазор прохода должен быть конечным неотрицательным числом.";
    s.passage_clearance_mm = std::numeric_limits<double>::infinity();
    QTest::newRow("infinite clearance") << s << 0.3 << "Зазор прохода должен быть конечным неотрицательным числом.";

    s = good;
    s.layers = {good.layers.first()};
    QTest::newRow("one layer") << s << 0.3 << "Through VIA requires TOP and BOTTOM copper layers.";

    s = good;
    s.layers[1].layer_id = " ";
    QTest::newRow("blank id") << s << 0.3 << "Through VIA has an empty or duplicate layer ID.";
    // Blanks around a layer id are refused, not removed, and with the same text as an empty or
    // repeated id.
    s.layers[1].layer_id = " inner";
    QTest::newRow("untrimmed id") << s << 0.3 << "Through VIA has an empty or duplicate layer ID.";
    s.layers[1].layer_id = "top";
    QTest::newRow("duplicate id") << s << 0.3 << "Through VIA has an empty or duplicate layer ID.";

    s = good;
    s.layers[1].copper_diameter_mm = kNaN;
    QTest::newRow("copper NaN") << s << 0.3 << "Through VIA copper diameter must be finite.";
    s = good;
    // The comparison is strict: copper of 0.3 around a hole of 0.3 leaves no ring and is refused,
    // while 0.3001 in the row after it passes.
    s.layers[0].copper_diameter_mm = 0.3;
    QTest::newRow("contact equals drill")
        << s << 0.3 << "Through VIA contact copper must be larger than its finished hole.";
    s.layers[0].copper_diameter_mm = 0.3001;
    QTest::newRow("contact just larger") << s << 0.3 << QString();
    s = good;
    // The replaced layer is a correct passage by itself, with no copper. It is its place at the
    // end of the stack that makes it wrong, since both ends have to be contacts.
    s.layers[2] = stackLayer("bottom", ThroughViaStackLayer::Passage, 0.0);
    QTest::newRow("passage on last") << s << 0.3 << "Through VIA must retain its TOP and BOTTOM contact pads.";
    s = good;
    s.layers[1].copper_diameter_mm = 0.1;
    QTest::newRow("passage with copper") << s << 0.3 << "Passage-only VIA layer must not define a copper pad diameter.";
    s = good;
    // 7 is neither Contact nor Passage, and the field can hold it because it is a number and not
    // an enum value.
    s.layers[1].mode = 7;
    QTest::newRow("unknown mode") << s << 0.3 << "Unknown VIA layer contact mode.";
}

void TestModelViaLinks::validateViaStack() {
    QFETCH(ThroughViaStack, stack);
    QFETCH(double, drill);
    QFETCH(QString, error);
    // Filled beforehand so that the valid rows show that success clears the text.
    QString message = "stale";
    QCOMPARE(::validateViaStack(stack, drill, &message), error.isEmpty());
    QCOMPARE(message, error);
}

// The arguments after the layer ids are the drill and the copper of the first and of the last
// layer. With four ids, 0.6 goes to index 0 and 0.7 to index 3, and the two layers between become
// passages without copper.
void TestModelViaLinks::buildThroughViaStack() {
    QString error;
    const std::optional<ThroughViaStack> stack =
        ::buildThroughViaStack({"top", "in1", "in2", "bottom"}, 0.3, 0.6, 0.7, &error);
    QVERIFY(stack.has_value());
    QVERIFY(error.isEmpty());
    QCOMPARE(stack->layers.size(), 4);
    QCOMPARE(stack->layers.at(0).mode, qint32(ThroughViaStackLayer::Contact));
    QCOMPARE(stack->layers.at(0).copper_diameter_mm, 0.6);
    QCOMPARE(stack->layers.at(1).mode, qint32(ThroughViaStackLayer::Passage));
    QCOMPARE(stack->layers.at(2).copper_diameter_mm, 0.0);
    QCOMPARE(stack->layers.at(3).copper_diameter_mm, 0.7);
    QCOMPARE(stack->passage_clearance_mm, 0.2);
    QVERIFY(stack->confirmed_net.isEmpty());

    // The builder refuses what validation refuses, with the same texts: a single layer cannot have
    // two ends, and top copper of 0.3 is not larger than the 0.3 hole.
    QVERIFY(!::buildThroughViaStack({"top"}, 0.3, 0.6, 0.6, &error).has_value());
    QCOMPARE(error, QStringLiteral("Through VIA requires TOP and BOTTOM copper layers."));
    QVERIFY(!::buildThroughViaStack({"top", "bottom"}, 0.3, 0.3, 0.6, &error).has_value());
    QCOMPARE(error, QStringLiteral("Through VIA contact copper must be larger than its finished hole."));
}

void TestModelViaLinks::setThroughViaStackContact() {
    ThroughViaStack stack = threeLayerStack();
    // The inner layer starts as an isolated contact, so the change to a passage at the end has
    // something to alter and a flag that it must keep.
    stack.layers[1] = stackLayer("inner", ThroughViaStackLayer::Contact, 0.5, true);
    const ThroughViaStack before = stack;
    QString error;
    QVERIFY(!::setThroughViaStackContact(&stack, "missing", ThroughViaStackLayer::Passage, 0.0, 0.3, &error));
    QCOMPARE(error, QStringLiteral("VIA contact layer is outside the through stack."));
    // Here the layer exists and just the new values are wrong. Comparing with before shows that a
    // refused change leaves no trace, neither in the mode nor in the copper.
    QVERIFY(!::setThroughViaStackContact(&stack, "inner", ThroughViaStackLayer::Passage, 0.2, 0.3, &error));
    QCOMPARE(error, QStringLiteral("Passage-only VIA layer must not define a copper pad diameter."));
    QCOMPARE(stack, before);
    QVERIFY(!::setThroughViaStackContact(&stack, "bottom", ThroughViaStackLayer::Passage, 0.0, 0.3, &error));
    QCOMPARE(error, QStringLiteral("Through VIA must retain its TOP and BOTTOM contact pads."));
    QCOMPARE(stack, before);

    QVERIFY(::setThroughViaStackContact(&stack, "inner", ThroughViaStackLayer::Passage, 0.0, 0.3, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(stack.layers.at(1).mode, qint32(ThroughViaStackLayer::Passage));
    QCOMPARE(stack.layers.at(1).copper_diameter_mm, 0.0);
    QVERIFY(stack.layers.at(1).isolate_from_planes); // kept
}

// The rows follow the reader from the outer keys to the layers and end with faults found by
// validation. Wrong types are not converted: a number is no id and a text is no clearance.
void TestModelViaLinks::readViaStack_data() {
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<double>("drill");
    QTest::addColumn<QString>("error");
    const QJsonValue absent(QJsonValue::Undefined);

    QTest::newRow("valid") << stackJson() << 0.3 << QString();
    QTest::newRow("type lower case") << withValue(stackJson(), "type", "through") << 0.3
                                     << "Invalid through VIA stack type or layers.";
    QTest::newRow("no type") << withValue(stackJson(), "type", absent) << 0.3
                             << "Invalid through VIA stack type or layers.";
    QTest::newRow("layers not array") << withValue(stackJson(), "layers", QJsonObject()) << 0.3
                                      << "Invalid through VIA stack type or layers.";
    // The value equals the drill of the owning VIA and is refused all the same. The presence of
    // the key is the fault, because the hole and the center belong to the link and must not be
    // stored twice.
    QTest::newRow("own drill") << withValue(stackJson(), "drill_diameter_mm", 0.3) << 0.3
                               << "VIA stack must use the owning physical VIA hole and center.";
    QTest::newRow("own centre") << withValue(stackJson(), "board_center_mm", QJsonObject{{"x", 1}, {"y", 2}}) << 0.3
                                << "VIA stack must use the owning physical VIA hole and center.";
    QTest::newRow("net not text") << withValue(stackJson(), "confirmed_net", 5) << 0.3
                                  << "Invalid confirmed VIA net type.";
    // Null is a value of the wrong type, not a missing key. Leaving confirmed_net out is accepted,
    // as the valid row does.
    QTest::newRow("net null") << withValue(stackJson(), "confirmed_net", QJsonValue(QJsonValue::Null)) << 0.3
                              << "Invalid confirmed VIA net type.";
    QTest::newRow("clearance text") << withValue(stackJson(), "passage_clearance_mm", "0.2") << 0.3
                                    << "Invalid passage clearance type.";
    // Built by hand because withLayerValue changes a field inside a layer object and cannot
    // replace the object by a number.
    QJsonObject notObject = stackJson();
    notObject.insert("layers", QJsonArray{1, 2});
    QTest::newRow("layer not object") << notObject << 0.3 << "VIA stack layer must be an object.";
    // A passage must state its copper too, even though zero is the value that validation accepts
    // for it.
    QTest::newRow("passage without copper")
        << withLayerValue(1, "copper_diameter_mm", absent) << 0.3 << "VIA stack layer fields have invalid types.";
    QTest::newRow("layer id number") << withLayerValue(0, "layer_id", 3) << 0.3
                                     << "VIA stack layer fields have invalid types.";
    QTest::newRow("mode missing") << withLayerValue(0, "mode", absent) << 0.3
                                  << "VIA stack layer fields have invalid types.";
    QTest::newRow("layer drill") << withLayerValue(0, "finished_drill_diameter_mm", 0.3) << 0.3
                                 << "VIA layer cannot define a separate hole or center.";
    QTest::newRow("layer centre") << withLayerValue(2, "board_center_mm", QJsonValue(QJsonValue::Null)) << 0.3
                                  << "VIA layer cannot define a separate hole or center.";
    QTest::newRow("isolation text") << withLayerValue(1, "isolate_from_planes", "yes") << 0.3
                                    << "Invalid VIA plane isolation flag.";
    QTest::newRow("mode lower case") << withLayerValue(1, "mode", "passage") << 0.3 << "Unknown VIA contact mode.";
    // The object itself is correct; the drill handed to the reader is not. The row shows that
    // reading ends with the check that validateViaStack makes.
    QTest::newRow("validation") << stackJson() << 0.0
                                << "Through VIA requires one positive finite finished drill diameter.";
    QTest::newRow("untrimmed id kept and refused")
        << withLayerValue(1, "layer_id", "inner ") << 0.3 << "Through VIA has an empty or duplicate layer ID.";
}

void TestModelViaLinks::readViaStack() {
    QFETCH(QJsonObject, object);
    QFETCH(double, drill);
    QFETCH(QString, error);
    ThroughViaStack stack;
    // Serves both outcomes. A refused read must leave this text in place, and a successful one
    // must replace it with an empty net, since stackJson has no confirmed_net.
    stack.confirmed_net = "untouched";
    const ThroughViaStack before = stack;
    QString message = "stale";
    QCOMPARE(::readViaStack(object, drill, &stack, &message), error.isEmpty());
    QCOMPARE(message, error);
    if (!error.isEmpty()) {
        QCOMPARE(stack, before);
    } else {
        QCOMPARE(stack.layers.size(), 3);
        QCOMPARE(stack.passage_clearance_mm, 0.2);
        QVERIFY(stack.confirmed_net.isEmpty());
    }
}

void TestModelViaLinks::stackRoundTrip() {
    ThroughViaStack stack = threeLayerStack();
    // The flag, the clearance and the net all differ from what the reader fills in for missing
    // keys, so losing one of them in writing or reading would break the comparison.
    stack.layers[1].isolate_from_planes = true;
    stack.passage_clearance_mm = 0.35;
    stack.confirmed_net = "GND";
    const QJsonObject object = writeViaStack(stack);
    QCOMPARE(object.value("type").toString(), QStringLiteral("THROUGH"));
    QCOMPARE(object.value("layers")[0]["mode"].toString(), QStringLiteral("CONTACT"));
    QCOMPARE(object.value("layers")[1]["mode"].toString(), QStringLiteral("PASSAGE"));
    ThroughViaStack read;
    QVERIFY(::readViaStack(object, 0.3, &read));
    QCOMPARE(read, stack);

    ThroughViaStack empty = threeLayerStack();
    // An empty net and a false isolation flag are written out, not left away.
    QVERIFY(writeViaStack(empty).contains("confirmed_net"));
    QCOMPARE(writeViaStack(empty).value("layers")[0]["isolate_from_planes"], QJsonValue(false));
    // Writing does not validate. An unknown mode becomes a word that is neither CONTACT nor
    // PASSAGE, so it cannot pass for a usable one.
    empty.layers[1].mode = 5;
    QCOMPARE(writeViaStack(empty).value("layers")[1]["mode"].toString(), QStringLiteral("INVALID"));
}

// Legacy links and through VIAs share most fields but not their rules. Without a stack, a drill of
// 0 and a missing center are accepted and two members are needed; with a stack, a positive drill
// and a center are required and one member is enough.
void TestModelViaLinks::readViaLink_data() {
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("error");
    const QJsonValue absent(QJsonValue::Undefined);
    const QJsonObject centre{{"x", 1.5}, {"y", 2.5}};

    QTest::newRow("valid legacy") << linkJson() << QString();
    QTest::newRow("legacy drill 0") << withValue(linkJson(), "finished_drill_diameter_mm", 0) << QString();
    QTest::newRow("blank id") << withValue(linkJson(), "id", "  ") << "VIA link ID is empty.";
    QTest::newRow("id not text") << withValue(linkJson(), "id", 5) << "VIA link ID is empty.";
    QTest::newRow("no group") << withValue(linkJson(), "synchronization_group_id", absent)
                              << "VIA link synchronization group is empty.";
    QTest::newRow("no master layer") << withValue(linkJson(), "master_layer_id", "")
                                     << "VIA link MASTER member is incomplete.";
    QTest::newRow("no master via") << withValue(linkJson(), "master_via_id", absent)
                                   << "VIA link MASTER member is incomplete.";
    QTest::newRow("no drill") << withValue(linkJson(), "finished_drill_diameter_mm", absent)
                              << "VIA link drill diameter is not numeric.";
    QTest::newRow("drill text") << withValue(linkJson(), "finished_drill_diameter_mm", "0.3")
                                << "VIA link drill diameter is not numeric.";
    QTest::newRow("negative drill") << withValue(linkJson(), "finished_drill_diameter_mm", -0.1)
                                    << "VIA link drill diameter must be finite and non-negative.";
    QTest::newRow("centre null") << withValue(linkJson(), "board_center_mm", QJsonValue(QJsonValue::Null))
                                 << "VIA link board center must be an object.";
    QTest::newRow("centre without y") << withValue(linkJson(), "board_center_mm", QJsonObject{{"x", 1}})
                                      << "VIA link board center must contain numeric X and Y.";
    QTest::newRow("centre text x") << withValue(linkJson(), "board_center_mm", QJsonObject{{"x", "1"}, {"y", 1}})
                                   << "VIA link board center must contain numeric X and Y.";
    // JSON text has no way to write infinity or NaN, so these rows can exist because the object is
    // built in memory and never passes through text.
    QTest::newRow("centre infinite") << withValue(linkJson(), "board_center_mm",
                                                  QJsonObject{{"x", std::numeric_limits<double>::infinity()}, {"y", 1}})
                                     << "VIA link board center must be finite.";
    QTest::newRow("drill NaN") << withValue(linkJson(), "finished_drill_diameter_mm", kNaN)
                               << "VIA link drill diameter must be finite and non-negative.";
    QTest::newRow("stack without centre") << withValue(linkJson(), "through_stack", stackJson())
                                          << "Through VIA requires a stack object and a common board center.";
    QTest::newRow("stack not object") << withValue(withValue(linkJson(), "board_center_mm", centre), "through_stack",
                                                   QJsonArray())
                                      << "Through VIA requires a stack object and a common board center.";
    // The text is the one the stack reader gives, so the link reader has to pass on the inner
    // error and not replace it with its own.
    QTest::newRow("stack fails") << withValue(withValue(linkJson(), "board_center_mm", centre), "through_stack",
                                              withLayerValue(1, "mode", "x"))
                                 << "Unknown VIA contact mode.";
    // The same zero drill is accepted in the legacy row above. It fails here because it is handed
    // on to the stack, which needs a positive one.
    QTest::newRow("through drill 0") << withValue(withValue(withValue(linkJson(), "board_center_mm", centre),
                                                            "through_stack", stackJson()),
                                                  "finished_drill_diameter_mm", 0)
                                     << "Through VIA requires one positive finite finished drill diameter.";
    QTest::newRow("members not array") << withValue(linkJson(), "members", QJsonObject())
                                       << "VIA link members must be an array.";
    QTest::newRow("member not object") << withValue(linkJson(), "members", QJsonArray{"top"})
                                       << "VIA link member must be an object.";
    QTest::newRow("member incomplete") << withValue(linkJson(), "members",
                                                    QJsonArray{QJsonObject{{"layer_id", "top"}, {"via_id", " "}}})
                                       << "VIA link member is incomplete.";
    QTest::newRow("duplicate member") << withValue(linkJson(), "members",
                                                   QJsonArray{QJsonObject{{"layer_id", "top"}, {"via_id", "v1"}},
                                                              QJsonObject{{"layer_id", "top"}, {"via_id", "v1"}}})
                                      << "VIA link contains a duplicate member or CAD layer.";
    // The VIA ids differ, v1 and v9, so this is not a repeated member. A link may have just one
    // VIA on each layer, and the text covers both cases.
    QTest::newRow("two members on one layer")
        << withValue(linkJson(), "members",
                     QJsonArray{QJsonObject{{"layer_id", "top"}, {"via_id", "v1"}},
                                QJsonObject{{"layer_id", "top"}, {"via_id", "v9"}}})
        << "VIA link contains a duplicate member or CAD layer.";
    QTest::newRow("legacy with one member")
        << withValue(linkJson(), "members", QJsonArray{QJsonObject{{"layer_id", "top"}, {"via_id", "v1"}}})
        << "VIA requires a MASTER view; legacy links require at least two CAD layers.";
    QTest::newRow("through with one member")
        << withValue(withValue(withValue(linkJson(), "board_center_mm", centre), "through_stack", stackJson()),
                     "members", QJsonArray{QJsonObject{{"layer_id", "top"}, {"via_id", "v1"}}})
        << QString();
    // Each field is filled in and the layer top is right, but v7 is not a member. The MASTER has
    // to match a member in both layer and VIA id.
    QTest::newRow("master not member") << withValue(linkJson(), "master_via_id", "v7")
                                       << "VIA link MASTER is not one of its members.";
}

void TestModelViaLinks::readViaLink() {
    QFETCH(QJsonObject, object);
    QFETCH(QString, error);
    ViaLinking::Link link;
    // The value differs from the id in linkJson, so the same field shows whether the target was
    // left alone or filled.
    link.id = "untouched";
    QString message = "stale";
    QCOMPARE(::readViaLink(object, &link, &message), error.isEmpty());
    QCOMPARE(message, error);
    if (!error.isEmpty())
        QCOMPARE(link.id, QStringLiteral("untouched"));
    else
        QCOMPARE(link.id, QStringLiteral("via_link_1"));
}

void TestModelViaLinks::linkRoundTrip() {
    ViaLinking::Link link;
    link.id = "via_physical_1";
    link.synchronization_group_id = "sync";
    link.master_layer_id = "top";
    link.master_via_id = "v1";
    link.board_center_mm = QPointF(12.5, -3.25);
    link.finished_drill_diameter_mm = 0.3;
    link.members = {{"top", "v1"}, {"bottom", "v2"}};
    link.through_stack = threeLayerStack();
    ViaLinking::Link read;
    QVERIFY(::readViaLink(writeViaLink(link), &read));
    QCOMPARE(read, link);

    // The object read still holds the stack and center of the first round. Comparing it with
    // legacy below shows that reading replaces the whole link and does not leave old optional
    // parts behind.
    ViaLinking::Link legacy = link;
    legacy.through_stack.reset();
    legacy.board_center_mm.reset();
    const QJsonObject object = writeViaLink(legacy);
    QVERIFY(!object.contains("board_center_mm"));
    QVERIFY(!object.contains("through_stack"));
    QVERIFY(::readViaLink(object, &read));
    QCOMPARE(read, legacy);

    // Ids with blanks around them come back trimmed.
    QJsonObject padded = linkJson();
    // Link and member ids are trimmed on reading, unlike the layer ids of a stack, which are
    // refused when they carry blanks.
    padded.insert("id", " via_link_1 ");
    padded.insert("members", QJsonArray{QJsonObject{{"layer_id", " top "}, {"via_id", "v1 "}},
                                        QJsonObject{{"layer_id", "bottom"}, {"via_id", " v2"}}});
    QVERIFY(::readViaLink(padded, &read));
    QCOMPARE(read.id, QStringLiteral("via_link_1"));
    QCOMPARE(read.members.first(), (ViaLinking::Member{"top", "v1"}));
    QCOMPARE(writeViaLink(read).value("members")[1]["via_id"].toString(), QStringLiteral("v2"));
}

void TestModelViaLinks::assignStack() {
    ViaLinking::Link link;
    // The first call fills an empty optional and the second one replaces a stack that is already
    // there, so both ways through assign are used.
    ThroughViaStack::assign(&link.through_stack, threeLayerStack());
    QVERIFY(link.through_stack.has_value());
    ThroughViaStack other = threeLayerStack();
    other.confirmed_net = "VCC";
    ThroughViaStack::assign(&link.through_stack, other);
    QCOMPARE(link.through_stack->confirmed_net, QStringLiteral("VCC"));
    const ViaLinking::Link copy = link;
    QCOMPARE(copy, link);
}

void TestModelViaLinks::rebuildFormsLinksFromVias() {
    // This layer has the right group and link id, and it is left out for its kind alone.
    ProjectImage notCad = cadLayer("c_layer", "sync", {linkedVia("x1", "L1")});
    notCad.setLayerKind("CROP");
    // One link can come out of this. L1 is on two usable layers, once with blanks around it; the
    // VIA without an id is skipped, "lone" has no partner for L2, "free" names no link, and a
    // blank group shuts out d_nogroup.
    const QList<ProjectImage> layers = {
        cadLayer("b_bottom", "sync", {linkedVia("v9", "L1"), linkedVia("v2", " L1 "), linkedVia("", "L1")}),
        cadLayer("a_top", "sync", {linkedVia("v1", "L1"), linkedVia("lone", "L2"), linkedVia("free", "")}),
        cadLayer("d_nogroup", "  ", {linkedVia("x2", "L1")}),
        notCad,
    };
    const QList<ViaLinking::Link> links = rebuildViaLinkIndex(layers, {});
    QCOMPARE(links.size(), 1);
    const ViaLinking::Link &link = links.first();
    QCOMPARE(link.id, QStringLiteral("L1"));
    QCOMPARE(link.synchronization_group_id, QStringLiteral("sync"));
    // The members follow the layer ids, not the order of the list, so a_top leads although
    // b_bottom was given first. Of v2 and v9 on b_bottom, v2 stays as the smaller id.
    QCOMPARE(link.members, (QList<ViaLinking::Member>{{"a_top", "v1"}, {"b_bottom", "v2"}}));
    QCOMPARE(link.master_layer_id, QStringLiteral("a_top"));
    QVERIFY(!link.board_center_mm.has_value());
    QCOMPARE(link.finished_drill_diameter_mm, 0.0);
    QVERIFY(!link.through_stack.has_value());

    // Deterministic: the same input gives the same list.
    QCOMPARE(rebuildViaLinkIndex(layers, links), rebuildViaLinkIndex(layers, links));
}

void TestModelViaLinks::rebuildKeepsMasterCentreAndDrill() {
    CADVia top = linkedVia("v1", "L1");
    top.board_center_mm = QPointF(1, 1);
    top.drill_diameter_mm = 0.25;
    CADVia bottom = linkedVia("v2", "L1");
    bottom.board_center_mm = QPointF(2, 2);
    // The two VIAs have different centers, and just top has a drill, so the values in the result
    // tell where they were taken from.
    QList<ProjectImage> layers = {cadLayer("top", "sync", {top}), cadLayer("bottom", "sync", {bottom})};

    ViaLinking::Link given;
    given.id = "L1";
    given.synchronization_group_id = "sync";
    given.master_layer_id = "bottom";
    given.master_via_id = "v2";
    given.board_center_mm = QPointF(5, 5);
    given.finished_drill_diameter_mm = 0.4;
    // The given link decides everything here: its MASTER v2 still exists on bottom, and its center
    // (5, 5) and drill 0.4 go before those of the VIAs.
    ViaLinking::Link link = rebuildViaLinkIndex(layers, {given}).first();
    QCOMPARE(link.master_layer_id, QStringLiteral("bottom"));
    QCOMPARE(*link.board_center_mm, QPointF(5, 5));
    QCOMPARE(link.finished_drill_diameter_mm, 0.4);

    // Without a given centre and drill: the MASTER VIA's.
    given.board_center_mm.reset();
    given.finished_drill_diameter_mm = 0.0;
    link = rebuildViaLinkIndex(layers, {given}).first();
    QCOMPARE(*link.board_center_mm, QPointF(2, 2));
    QCOMPARE(link.finished_drill_diameter_mm, 0.0); // the MASTER VIA has no drill

    // The given MASTER is gone: the first entry, and the first centre among the entries.
    given.master_via_id = "gone";
    // The new v2 has no center, so bottom, which becomes the MASTER as the first entry, has none
    // to offer. The search then goes on to top and finds (1, 1).
    layers[1].setVias({linkedVia("v2", "L1")});
    link = rebuildViaLinkIndex(layers, {given}).first();
    QCOMPARE(link.master_layer_id, QStringLiteral("bottom")); // "bottom" sorts before "top"
    QCOMPARE(*link.board_center_mm, QPointF(1, 1));
    // The VIA on top has a drill of 0.25, but it is not the MASTER, and the drill is not borrowed
    // from other entries.
    QCOMPARE(link.finished_drill_diameter_mm, 0.0);
}

void TestModelViaLinks::rebuildChoosesMasterLayer() {
    ProjectImage master = cadLayer("m_master", "sync", {linkedVia("v1", "L1")});
    master.setSynchronizationReferenceLayerId("crop_master");
    ProjectImage derived = cadLayer("k_derived", "sync", {linkedVia("v2", "L1")});
    derived.setSynchronizationReferenceLayerId("crop_master");
    derived.setProcessingSourceLayerId("crop_master");
    ProjectImage other = cadLayer("a_other", "sync", {linkedVia("v3", "L1")});
    other.setSynchronizationReferenceLayerId("crop_master");
    other.setProcessingSourceLayerId("crop_other");
    // Sorted by id the entries are a_other, k_derived and m_master. a_other refers to crop_master
    // but comes from crop_other, so it does not match; k_derived comes from crop_master itself and
    // is taken.
    ViaLinking::Link link = rebuildViaLinkIndex({master, derived, other}, {}).first();
    QCOMPARE(link.master_layer_id, QStringLiteral("k_derived"));

    derived.setProcessingSourceLayerId("crop_x");
    other.setSynchronizationReferenceLayerId("a_other"); // the group's MASTER layer itself
    link = rebuildViaLinkIndex({master, derived, other}, {}).first();
    QCOMPARE(link.master_layer_id, QStringLiteral("a_other"));
}

void TestModelViaLinks::rebuildKeepsThroughVias() {
    const QList<ProjectImage> layers = {cadLayer("top", "sync", {linkedVia("v1", "P1"), linkedVia("w1", "L2")}),
                                        cadLayer("bottom", "sync", {linkedVia("v2", "P1"), linkedVia("w2", "L2")})};
    // The through VIA names a layer and a VIA that do not exist, and its members differ from the
    // v1 and v2 the layers hold for P1. Returning it unchanged shows that it is not rebuilt from
    // them.
    ViaLinking::Link through;
    through.id = "P1";
    through.synchronization_group_id = "sync";
    through.master_layer_id = "gone_layer";
    through.master_via_id = "gone_via";
    through.board_center_mm = QPointF(3, 3);
    through.finished_drill_diameter_mm = 0.3;
    through.members = {{"gone_layer", "gone_via"}};
    through.through_stack = threeLayerStack();
    // No VIA carries the id OLD and this link has no stack, so nothing keeps it in the index.
    ViaLinking::Link staleLegacy;
    staleLegacy.id = "OLD";
    staleLegacy.synchronization_group_id = "sync";
    const QList<ViaLinking::Link> result = rebuildViaLinkIndex(layers, {staleLegacy, through});
    QCOMPARE(result.size(), 2);
    // The through VIA stood second in the given list and comes first in the result. P1 does not
    // appear again among the rebuilt links, which leaves L2 as the other entry.
    QCOMPARE(result.first(), through);
    QCOMPARE(result.at(1).id, QStringLiteral("L2"));
}

// Random boards of through VIAs and VIA links in and out of the layers' order, deleted and repeated VIAs, ids with
// blanks and with the key separator, layers outside the group: the index is the one the plain rebuild gives.
void TestModelViaLinks::rebuildMatchesPlainIndex() {
    // The fixed seed makes a build repeat the same boards on each run, so the round number in a
    // failure message is enough to find the case again. Adding or removing a draw changes the
    // boards that follow it.
    QRandomGenerator random(17);
    const auto pick = [&](const QStringList &from) { return from.at(random.bounded(int(from.size()))); };
    for (int round = 0; round < 300; ++round) {
        const int physical = 1 + random.bounded(24);
        QStringList linkIds;
        for (int i = 0; i < physical; ++i) {
            // One kind in twenty each gives an id with blanks, an id containing the separator, or
            // no id. Taking i % 3 in the second kind lets several VIAs share an id.
            const int kind = random.bounded(20);
            linkIds.append(kind == 0   ? QStringLiteral(" L%1 ").arg(i)
                           : kind == 1 ? QStringLiteral("a") + QChar(0x001F) + QStringLiteral("L%1").arg(i % 3)
                           : kind == 2 ? QString()
                                       : QStringLiteral("L%1").arg(i));
        }
        // The second group equals "sync" once trimmed, the fourth differs from it by case alone,
        // and the third holds the separator, so that its keys can meet those of "sync" with an id
        // starting with "a" and U+001F.
        const QStringList groups = {QStringLiteral("sync"), QStringLiteral(" sync"),
                                    QStringLiteral("sync") + QChar(0x001F) + QStringLiteral("a"),
                                    QStringLiteral("sYnc"), QStringLiteral("other")};
        QList<ProjectImage> layers;
        const int layerCount = 2 + random.bounded(3);
        for (int l = 0; l < layerCount; ++l) {
            QList<CADVia> vias;
            for (int i = 0; i < physical; ++i) {
                if (random.bounded(6) == 0)
                    continue; // deleted on this layer
                // One time in eight the number is 0, which repeats a VIA id on the same layer.
                // Otherwise the id is built from layer and index, such as v2_5, the form in which
                // the given links below name their MASTER.
                CADVia via =
                    linkedVia(QStringLiteral("v%1_%2").arg(l).arg(random.bounded(8) == 0 ? 0 : i), linkIds.at(i));
                if (random.bounded(15) == 0)
                    via.id = QStringLiteral(" ");
                if (random.bounded(5) == 0)
                    via.board_center_mm = QPointF(i, l);
                // Gives 0.0, 0.1 or 0.2, so about a third of the VIAs have no usable drill.
                via.drill_diameter_mm = random.bounded(3) * 0.1;
                vias.append(via);
            }
            if (random.bounded(4) == 0)
                std::shuffle(vias.begin(), vias.end(), std::mt19937(round * 7 + l));
            // Layers may share the id "dup", which has to be treated as one layer. The first layer
            // is put in "sync" in each round, while about a third of the others draw their group
            // from the list.
            ProjectImage layer =
                cadLayer(random.bounded(7) == 0 ? QStringLiteral("dup") : QStringLiteral("l%1").arg(l),
                         l == 0 || random.bounded(3) != 0 ? QStringLiteral("sync") : pick(groups), vias);
            if (random.bounded(9) == 0)
                layer.setLayerKind(QStringLiteral("CROP"));
            if (random.bounded(3) == 0)
                layer.setSynchronizationReferenceLayerId(layer.id());
            layers.append(layer);
        }
        QList<ViaLinking::Link> links;
        for (int i = 0; i < physical; ++i) {
            if (random.bounded(3) == 0)
                continue;
            ViaLinking::Link link;
            link.id = random.bounded(10) == 0 ? linkIds.at(i).trimmed() : linkIds.at(i);
            link.synchronization_group_id = random.bounded(8) == 0 ? pick(groups) : QStringLiteral("sync");
            link.master_layer_id = QStringLiteral("l%1").arg(random.bounded(layerCount));
            // mid(1) drops the letter l, so layer "l2" and index 5 give "v2_5". The VIA may have
            // been deleted or the layer renamed, so the MASTER is sometimes found and sometimes
            // not.
            link.master_via_id = QStringLiteral("v%1_%2").arg(link.master_layer_id.mid(1)).arg(i);
            if (random.bounded(2) == 0)
                link.board_center_mm = QPointF(-i, -1);
            // NaN stands for an unusable drill. In a legacy link it has to give way to the drill
            // of the MASTER VIA, while a through VIA carries it unchanged into the result.
            link.finished_drill_diameter_mm = random.bounded(2) == 0 ? 0.3 : kNaN;
            link.members = {{link.master_layer_id, link.master_via_id}};
            if (random.bounded(3) != 0)
                link.through_stack = threeLayerStack();
            links.append(link);
            // A repeated through VIA has to appear twice in the index; a repeated legacy link must
            // not change it.
            if (random.bounded(12) == 0)
                links.append(link); // given twice
        }
        if (random.bounded(3) == 0)
            std::shuffle(links.begin(), links.end(), std::mt19937(round));
        const QList<ViaLinking::Link> rebuilt = rebuildViaLinkIndex(layers, links);
        const QList<ViaLinking::Link> plain = reference::plainRebuild(layers, links);
        // Checked before the loop because QVERIFY2 leaves the test on failure, which keeps the
        // index below inside both lists.
        QVERIFY2(rebuilt.size() == plain.size(), qPrintable(QStringLiteral("round %1").arg(round)));
        for (qsizetype i = 0; i < plain.size(); ++i) {
            // NaN drills of the given links compare unequal to themselves: compared as bits.
            ViaLinking::Link a = rebuilt.at(i);
            ViaLinking::Link b = plain.at(i);
            // Requires NaN on both sides or on neither. After that it is enough to ask one side,
            // and setting both drills to 0.0 lets the other fields be compared by the ordinary
            // equality.
            QVERIFY(std::isnan(a.finished_drill_diameter_mm) == std::isnan(b.finished_drill_diameter_mm));
            if (std::isnan(a.finished_drill_diameter_mm))
                a.finished_drill_diameter_mm = b.finished_drill_diameter_mm = 0.0;
            QVERIFY2(a == b, qPrintable(QStringLiteral("round %1, link %2").arg(round).arg(i)));
        }
    }
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestModelViaLinks)
#include "test_model_vialinks.moc"
