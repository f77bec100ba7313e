/*
 * Reads, checks, edits and writes VIA links with their optional through stacks, and derives the
 * links without a stack again from the VIAs on the CAD layers. Building, changing and reading a
 * stack each work on a local value that must pass validateViaStack before it is handed out, so one
 * set of rules serves all three. Links are matched by a key joined from group and id.
 * rebuildViaLinkIndex carries the given through links over whole, then groups the remaining VIAs
 * by that key and makes one link from each group that spans at least two layers.
 */
#include "vialinks.h"

#include "projectjsonfields.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Counted in UTF-16 code units, as QString::size() does; a name of exactly 80 still passes.
constexpr int kMaximumConfirmedNetLength = 80;
// Used both for a newly built stack and for a stack read from JSON without a clearance, so the two
// agree.
constexpr double kDefaultPassageClearanceMm = 0.2;
// The separator keeps different pairs apart that would read alike when simply joined: group "A1"
// with id "2" and group "A" with id "12" would both give "A12".
const QChar kKeySeparator(0x001F);

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

// Returns false in each case, so a check can store its message and leave in one statement. The
// text is decoded as UTF-8 because not all messages are ASCII.
bool fail(QString *error, const char *text) {
    setError(error, QString::fromUtf8(text));
    return false;
}

// Ids of links and members are trimmed while reading, so surrounding blanks are forgiven there.
// The layer ids of a stack do not pass through here; validateViaStack refuses them when they carry
// such blanks.
QString trimmedText(const QJsonObject &object, const char *key) {
    return ProjectJson::text(object, key).trimmed();
}

// A layer or group id: every link names the same few.
QString trimmedSharedText(const QJsonObject &object, const char *key) {
    return ProjectJson::sharedText(object, key).trimmed();
}

// The mode is a plain qint32, so a value outside the enum can arrive here. It is written as
// "INVALID", which readViaStack refuses, so such a stack does not load again as a contact or a
// passage.
QString modeText(qint32 mode) {
    switch (mode) {
    case ThroughViaStackLayer::Contact:
        return QStringLiteral("CONTACT");
    case ThroughViaStackLayer::Passage:
        return QStringLiteral("PASSAGE");
    default:
        return QStringLiteral("INVALID");
    }
}

// Joins any two ids, not just group and link: readViaLink also uses it for layer and VIA id.
// ThroughKeys::contains builds the same form by hand, so both must change together.
QString linkKey(const QString &group, const QString &id) {
    return group + kKeySeparator + id;
}

} // namespace

// Rules run from the whole stack to the single layers and stop at the first failure. The layer
// loop relies on the earlier ones: the drill is already finite when copper is compared with it,
// and at least two layers exist when the ends are tested.
bool validateViaStack(const ThroughViaStack &stack, double finishedDrillMm, QString *error) {
    if (error)
        error->clear();
    const QString &net = stack.confirmed_net;
    // An empty net passes, meaning that no name is set. Comparing with the trimmed text finds
    // blanks at the ends alone, so line breaks inside the name need their own test.
    if (net != net.trimmed() || net.size() > kMaximumConfirmedNetLength || net.contains(QChar(0x000A)) ||
        net.contains(QChar(0x000D)))
        return fail(error, "Invalid confirmed VIA net name.");
    // Stricter than readViaLink, which accepts a drill of zero: a link that carries a stack
    // therefore needs a real hole.
    if (!std::isfinite(finishedDrillMm) || finishedDrillMm <= 0.0)
        return fail(error, "Through VIA requires one positive finite finished drill diameter.");
    if (!std::isfinite(stack.passage_clearance_mm) || stack.passage_clearance_mm < 0.0)
        return fail(error, "Зазор прохода должен быть конечным неотрицательным числом.");
    // With fewer than two layers the first and last would be the same layer, and the end rule
    // below would have no pair to hold.
    if (stack.layers.size() < 2)
        return fail(error, "Through VIA requires TOP and BOTTOM copper layers.");
    QSet<QString> seen;
    for (qsizetype i = 0; i < stack.layers.size(); ++i) {
        const ThroughViaStackLayer &layer = stack.layers.at(i);
        const QString trimmed = layer.layer_id.trimmed();
        // Ids are compared case-sensitively and as they stand, so "L1" and "l1" are two layers
        // while "L1 " is refused for its blank.
        if (trimmed.isEmpty() || trimmed != layer.layer_id || seen.contains(layer.layer_id))
            return fail(error, "Through VIA has an empty or duplicate layer ID.");
        seen.insert(layer.layer_id);
        // Must come before the comparison with the drill, since an infinite diameter would pass as
        // larger than any hole.
        if (!std::isfinite(layer.copper_diameter_mm))
            return fail(error, "Through VIA copper diameter must be finite.");
        if (layer.mode == ThroughViaStackLayer::Contact) {
            // Equal diameters fail too, as no copper ring would be left: with a 0.3 mm hole, 0.3
            // is refused and 0.31 passes.
            if (!(layer.copper_diameter_mm > finishedDrillMm))
                return fail(error, "Through VIA contact copper must be larger than its finished hole.");
        } else if (layer.mode == ThroughViaStackLayer::Passage) {
            // Both ends must be contacts, so a passage can occur only in a stack of three or more
            // layers.
            if (i == 0 || i == stack.layers.size() - 1)
                return fail(error, "Through VIA must retain its TOP and BOTTOM contact pads.");
            // An exact comparison is enough, because a passage is given a literal zero and not a
            // calculated one.
            if (layer.copper_diameter_mm != 0.0)
                return fail(error, "Passage-only VIA layer must not define a copper pad diameter.");
        } else {
            return fail(error, "Unknown VIA layer contact mode.");
        }
    }
    return true;
}

// For four layers, a 0.3 drill, 0.6 on top and 0.5 at the bottom, the result is contact 0.6,
// passage 0, passage 0, contact 0.5. The confirmed net stays empty and no layer is isolated from
// planes.
std::optional<ThroughViaStack> buildThroughViaStack(const QStringList &layerIds, double finishedDrillMm,
                                                    double topCopperDiameterMm, double bottomCopperDiameterMm,
                                                    QString *error) {
    ThroughViaStack stack;
    stack.passage_clearance_mm = kDefaultPassageClearanceMm;
    for (qsizetype i = 0; i < layerIds.size(); ++i) {
        ThroughViaStackLayer layer;
        layer.layer_id = layerIds.at(i);
        const bool first = i == 0;
        const bool last = i == layerIds.size() - 1;
        layer.mode = (first || last) ? ThroughViaStackLayer::Contact : ThroughViaStackLayer::Passage;
        // The first layer is tested before the last, so a single id takes the top diameter; the
        // check below then refuses that stack for its length.
        layer.copper_diameter_mm = first ? topCopperDiameterMm : (last ? bottomCopperDiameterMm : 0.0);
        stack.layers.append(layer);
    }
    // Empty, repeated or too few ids are not tested in the loop; they all end here, with the error
    // text set by the check.
    if (!validateViaStack(stack, finishedDrillMm, error))
        return std::nullopt;
    return stack;
}

// The stack pointer must not be null. The edit is tried on a copy, because a new mode can break
// rules that depend on the position of the layer and on the drill.
bool setThroughViaStackContact(ThroughViaStack *stack, const QString &layerId, qint32 mode, double copperDiameterMm,
                               double finishedDrillMm, QString *error) {
    if (error)
        error->clear();
    ThroughViaStack copy = *stack;
    auto it = std::find_if(copy.layers.begin(), copy.layers.end(),
                           [&](const ThroughViaStackLayer &layer) { return layer.layer_id == layerId; });
    // An unknown layer is an error and is never added, so the number and order of layers stay as
    // they were.
    if (it == copy.layers.end())
        return fail(error, "VIA contact layer is outside the through stack.");
    // Mode and diameter have to fit each other: a passage must come with 0.0, and a contact with
    // copper larger than the drill. The isolation flag of the layer is left alone.
    it->mode = mode;
    it->copper_diameter_mm = copperDiameterMm;
    if (!validateViaStack(copy, finishedDrillMm, error))
        return false;
    *stack = copy;
    return true;
}

// JSON types are checked here field by field and the values afterwards by validateViaStack. A null
// stack pointer is allowed and turns the call into a check without a result.
bool readViaStack(const QJsonObject &object, double finishedDrillMm, ThroughViaStack *stack, QString *error) {
    if (error)
        error->clear();
    if (ProjectJson::text(object, "type") != QLatin1String("THROUGH") ||
        !object.value(QLatin1String("layers")).isArray())
        return fail(error, "Invalid through VIA stack type or layers.");
    // The hole and the centre belong to the owning link, never to its stack.
    if (object.contains(QLatin1String("drill_diameter_mm")) || object.contains(QLatin1String("board_center_mm")))
        return fail(error, "VIA stack must use the owning physical VIA hole and center.");
    ThroughViaStack result;
    result.passage_clearance_mm = kDefaultPassageClearanceMm;
    // Presence and type are tested apart: a missing key keeps the default, while a key that holds
    // null or a number fails instead of silently becoming an empty text.
    if (object.contains(QLatin1String("confirmed_net"))) {
        const QJsonValue net = object.value(QLatin1String("confirmed_net"));
        if (!net.isString())
            return fail(error, "Invalid confirmed VIA net type.");
        // Taken without trimming, so a name with a leading blank is refused by the final check and
        // not quietly changed.
        result.confirmed_net = net.toString();
    }
    if (object.contains(QLatin1String("passage_clearance_mm"))) {
        const QJsonValue clearance = object.value(QLatin1String("passage_clearance_mm"));
        if (!clearance.isDouble())
            return fail(error, "Invalid passage clearance type.");
        result.passage_clearance_mm = clearance.toDouble();
    }
    const QJsonArray layers = object.value(QLatin1String("layers")).toArray();
    for (const QJsonValue &element : layers) {
        if (!element.isObject())
            return fail(error, "VIA stack layer must be an object.");
        const QJsonObject entry = element.toObject();
        const QJsonValue layerId = entry.value(QLatin1String("layer_id"));
        const QJsonValue mode = entry.value(QLatin1String("mode"));
        const QJsonValue copper = entry.value(QLatin1String("copper_diameter_mm"));
        // All three fields are required. A missing one gives an undefined value, which fails the
        // type test, so a passage must spell out its zero diameter as well.
        if (!layerId.isString() || !mode.isString() || !copper.isDouble())
            return fail(error, "VIA stack layer fields have invalid types.");
        // One physical VIA has one hole and one centre through all layers, so a layer that brings
        // its own is refused and not ignored.
        if (entry.contains(QLatin1String("drill_diameter_mm")) ||
            entry.contains(QLatin1String("finished_drill_diameter_mm")) ||
            entry.contains(QLatin1String("board_center_mm")))
            return fail(error, "VIA layer cannot define a separate hole or center.");
        ThroughViaStackLayer layer;
        if (entry.contains(QLatin1String("isolate_from_planes"))) {
            const QJsonValue isolate = entry.value(QLatin1String("isolate_from_planes"));
            if (!isolate.isBool())
                return fail(error, "Invalid VIA plane isolation flag.");
            layer.isolate_from_planes = isolate.toBool();
        }
        // The spelling is case-sensitive and must stay in step with modeText, which writes the
        // same words.
        if (mode.toString() == QLatin1String("CONTACT"))
            layer.mode = ThroughViaStackLayer::Contact;
        else if (mode.toString() == QLatin1String("PASSAGE"))
            layer.mode = ThroughViaStackLayer::Passage;
        else
            return fail(error, "Unknown VIA contact mode.");
        layer.layer_id = layerId.toString();
        layer.copper_diameter_mm = copper.toDouble();
        result.layers.append(layer);
    }
    // Runs after the whole array is read, because which layer is the last, and so must be a
    // contact, is unknown before that. An empty array is also refused here.
    if (!validateViaStack(result, finishedDrillMm, error))
        return false;
    if (stack)
        *stack = result;
    return true;
}

// Writes each field even when it holds its default, and does not validate: the caller is expected
// to hold a stack that passed the rules.
QJsonObject writeViaStack(const ThroughViaStack &stack) {
    QJsonArray layers;
    for (const ThroughViaStackLayer &layer : stack.layers) {
        QJsonObject entry;
        entry.insert(QStringLiteral("layer_id"), layer.layer_id);
        entry.insert(QStringLiteral("mode"), modeText(layer.mode));
        entry.insert(QStringLiteral("copper_diameter_mm"), layer.copper_diameter_mm);
        entry.insert(QStringLiteral("isolate_from_planes"), layer.isolate_from_planes);
        layers.append(entry);
    }
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("THROUGH"));
    object.insert(QStringLiteral("layers"), layers);
    object.insert(QStringLiteral("passage_clearance_mm"), stack.passage_clearance_mm);
    object.insert(QStringLiteral("confirmed_net"), stack.confirmed_net);
    return object;
}

// The order of the steps matters: the drill is needed to check the stack, the centre must be known
// before a stack is accepted, and the stack decides how many members are enough.
bool readViaLink(const QJsonObject &object, ViaLinking::Link *link, QString *error) {
    if (error)
        error->clear();
    ViaLinking::Link result;
    result.id = trimmedText(object, "id");
    result.synchronization_group_id = trimmedSharedText(object, "synchronization_group_id");
    result.master_layer_id = trimmedSharedText(object, "master_layer_id");
    result.master_via_id = trimmedText(object, "master_via_id");
    if (result.id.isEmpty())
        return fail(error, "VIA link ID is empty.");
    if (result.synchronization_group_id.isEmpty())
        return fail(error, "VIA link synchronization group is empty.");
    if (result.master_layer_id.isEmpty() || result.master_via_id.isEmpty())
        return fail(error, "VIA link MASTER member is incomplete.");

    const QJsonValue drill = object.value(QLatin1String("finished_drill_diameter_mm"));
    if (!drill.isDouble())
        return fail(error, "VIA link drill diameter is not numeric.");
    result.finished_drill_diameter_mm = drill.toDouble();
    // Zero is accepted and stands for an unknown drill; rebuildViaLinkIndex produces it when
    // neither the given link nor the MASTER VIA has a usable value.
    if (!std::isfinite(result.finished_drill_diameter_mm) || result.finished_drill_diameter_mm < 0.0)
        return fail(error, "VIA link drill diameter must be finite and non-negative.");

    // The centre may be missing, but when the key is present both coordinates must be valid; half
    // a point is never stored.
    if (object.contains(QLatin1String("board_center_mm"))) {
        const QJsonValue center = object.value(QLatin1String("board_center_mm"));
        if (!center.isObject())
            return fail(error, "VIA link board center must be an object.");
        const QJsonValue x = center.toObject().value(QLatin1String("x"));
        const QJsonValue y = center.toObject().value(QLatin1String("y"));
        if (!x.isDouble() || !y.isDouble())
            return fail(error, "VIA link board center must contain numeric X and Y.");
        if (!std::isfinite(x.toDouble()) || !std::isfinite(y.toDouble()))
            return fail(error, "VIA link board center must be finite.");
        result.board_center_mm = QPointF(x.toDouble(), y.toDouble());
    }

    if (object.contains(QLatin1String("through_stack"))) {
        const QJsonValue stack = object.value(QLatin1String("through_stack"));
        if (!stack.isObject() || !result.board_center_mm.has_value())
            return fail(error, "Through VIA requires a stack object and a common board center.");
        ThroughViaStack parsed;
        // The message was already set by readViaStack, so this returns without fail() to keep the
        // more exact text.
        if (!readViaStack(stack.toObject(), result.finished_drill_diameter_mm, &parsed, error))
            return false;
        ThroughViaStack::assign(&result.through_stack, parsed);
    }

    const QJsonValue members = object.value(QLatin1String("members"));
    if (!members.isArray())
        return fail(error, "VIA link members must be an array.");
    // A layer may occur once in a link, so two different VIAs on the same layer are refused just
    // as a repeated member is.
    QSet<QString> seenLayers;
    QSet<QString> seenMembers;
    bool masterFound = false;
    for (const QJsonValue &element : members.toArray()) {
        if (!element.isObject())
            return fail(error, "VIA link member must be an object.");
        ViaLinking::Member member;
        member.layer_id = trimmedSharedText(element.toObject(), "layer_id");
        member.via_id = trimmedText(element.toObject(), "via_id");
        if (member.layer_id.isEmpty() || member.via_id.isEmpty())
            return fail(error, "VIA link member is incomplete.");
        const QString memberKey = linkKey(member.layer_id, member.via_id);
        if (seenMembers.contains(memberKey) || seenLayers.contains(member.layer_id))
            return fail(error, "VIA link contains a duplicate member or CAD layer.");
        seenMembers.insert(memberKey);
        seenLayers.insert(member.layer_id);
        // Compares trimmed ids on both sides, since the MASTER fields above were trimmed in the
        // same way.
        if (member.layer_id == result.master_layer_id && member.via_id == result.master_via_id)
            masterFound = true;
        result.members.append(member);
    }
    // A through VIA is described by its stack, so the MASTER view alone is enough. Without a stack
    // the members are all that ties layers together, which takes at least two.
    const qsizetype minimumMembers = result.through_stack.has_value() ? 1 : 2;
    if (result.members.size() < minimumMembers)
        return fail(error, "VIA requires a MASTER view; legacy links require at least two CAD layers.");
    if (!masterFound)
        return fail(error, "VIA link MASTER is not one of its members.");
    // Assigned at the very end, so a failure in any step leaves the caller's link as it was.
    if (link)
        *link = result;
    return true;
}

// Centre and stack are written only when they are set, because readViaLink tells "none" by the
// missing key and would refuse a null in its place.
QJsonObject writeViaLink(const ViaLinking::Link &link) {
    QJsonArray members;
    for (const ViaLinking::Member &member : link.members) {
        QJsonObject entry;
        entry.insert(QStringLiteral("layer_id"), member.layer_id);
        entry.insert(QStringLiteral("via_id"), member.via_id);
        members.append(entry);
    }
    QJsonObject object;
    object.insert(QStringLiteral("id"), link.id);
    object.insert(QStringLiteral("synchronization_group_id"), link.synchronization_group_id);
    object.insert(QStringLiteral("master_layer_id"), link.master_layer_id);
    object.insert(QStringLiteral("master_via_id"), link.master_via_id);
    object.insert(QStringLiteral("finished_drill_diameter_mm"), link.finished_drill_diameter_mm);
    object.insert(QStringLiteral("members"), members);
    if (link.board_center_mm.has_value())
        object.insert(QStringLiteral("board_center_mm"), ProjectJson::realPointObject(*link.board_center_mm));
    if (link.through_stack.has_value())
        object.insert(QStringLiteral("through_stack"), writeViaStack(*link.through_stack));
    return object;
}

namespace {

// The indexes point into the layer list given to rebuildViaLinkIndex, so an entry is valid only
// while that list is unchanged. The ids are kept beside them for sorting and comparing.
struct BucketEntry {
    qsizetype layerIndex = 0;
    qsizetype viaIndex = 0;
    QString layerId;
    QString viaId;
};

// Collects the VIAs that share one key. Group and id are kept apart here because the joined key
// could not be split again if an id contained the separator.
struct Bucket {
    QString linkId;
    QString group;
    QList<BucketEntry> entries;
};

bool isPositiveFinite(double value) {
    return std::isfinite(value) && value > 0.0;
}

// The MASTER of a rebuilt link: the given link's MASTER while its VIA is still there, else the first entry on
// the group's MASTER layer or on a layer derived from it, else the first entry.
qsizetype chooseLinkMasterEntry(const QList<BucketEntry> &entries, const QList<ProjectImage> &layers,
                                const ViaLinking::Link *given) {
    // Both layer and VIA must match: another VIA on the old MASTER layer does not inherit the role
    // by this rule.
    if (given) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).layerId == given->master_layer_id && entries.at(i).viaId == given->master_via_id)
                return i;
        }
    }
    // A layer that refers to itself is the group's MASTER layer; one whose reference is its
    // processing source was derived from it. Entries come sorted by layer id, so the first match
    // does not depend on the order of the project's layers.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ProjectImage &layer = layers.at(entries.at(i).layerIndex);
        const QString reference = layer.synchronizationReferenceLayerId();
        if (reference == layer.id() || reference == layer.processingSourceLayerId())
            return i;
    }
    // The list must not be empty; the caller ensures this by skipping keys with fewer than two
    // layers.
    return 0;
}

} // namespace

bool sameLinkKey(QStringView group, QStringView id, QStringView otherGroup, QStringView otherId) {
    // Each joined text has exactly one added separator, so it cancels out and the sums of the
    // lengths decide.
    if (group.size() + id.size() != otherGroup.size() + otherId.size())
        return false;
    // With equal group lengths the separators line up, and comparing the parts equals comparing
    // the joined texts.
    if (group.size() == otherGroup.size())
        return group == otherGroup && id == otherId;
    // The separators stand at different places: the joined texts are compared as they read.
    const auto at = [](QStringView first, QStringView second, qsizetype i) {
        // Reads position i of the joined text without building it. Group "a" with id "b", U+001F,
        // "c" and group "a", U+001F, "b" with id "c" both read as the same five characters, so
        // they count as equal, just as their linkKey texts do.
        if (i < first.size())
            return first.at(i);
        if (i == first.size())
            return kKeySeparator;
        return second.at(i - first.size() - 1);
    };
    const qsizetype length = group.size() + id.size() + 1;
    for (qsizetype i = 0; i < length; ++i) {
        if (at(group, id, i) != at(otherGroup, otherId, i))
            return false;
    }
    return true;
}

namespace {

// Whether a through VIA holds a key, for the VIAs of the layers in turn. A layer lists the contact VIAs of its
// through VIAs in the order of the links, so each question first tries the through link after the one found last;
// one that is not there asks a table of every through key, made on the first such question.
class ThroughKeys {
public:
    // Keeps a reference to the list and positions into it, so the list must outlive this object
    // and must not change meanwhile.
    explicit ThroughKeys(const QList<ViaLinking::Link> &links) : m_links(links) {
        for (qsizetype i = 0; i < links.size(); ++i) {
            if (links.at(i).through_stack.has_value())
                m_through.append(i);
        }
    }

    bool isEmpty() const { return m_through.isEmpty(); }
    // Each layer lists its VIAs from the first link again, so the guess has to go back to the
    // start with it.
    void restart() { m_next = 0; }

    bool contains(QStringView group, QStringView linkId) {
        // Two candidates are tried, so one through link without a VIA on this layer costs no
        // table: after link 4, a layer that lacks link 5 still finds link 6 directly.
        for (qsizetype k = m_next; k < m_next + 2 && k < m_through.size(); ++k) {
            const ViaLinking::Link &link = m_links.at(m_through.at(k));
            if (sameLinkKey(link.synchronization_group_id, link.id, group, linkId)) {
                m_next = k + 1;
                return true;
            }
        }
        // Built once and kept for all layers. If several through links share a key, the last
        // position replaces the others; the answer stays the same and only the next guess moves.
        if (m_byKey.isEmpty()) {
            m_byKey.reserve(m_through.size());
            for (qsizetype k = 0; k < m_through.size(); ++k) {
                const ViaLinking::Link &link = m_links.at(m_through.at(k));
                // A through link of the key: where the next question starts.
                m_byKey.insert(linkKey(link.synchronization_group_id, link.id), k);
            }
        }
        QString key;
        key.reserve(group.size() + 1 + linkId.size());
        key.append(group).append(kKeySeparator).append(linkId);
        const auto found = m_byKey.constFind(key);
        if (found == m_byKey.cend())
            return false;
        // May point past the end after the last link; the loop above then does nothing and the
        // table answers.
        m_next = found.value() + 1;
        return true;
    }

private:
    const QList<ViaLinking::Link> &m_links;
    QList<qsizetype> m_through;
    qsizetype m_next = 0;
    QHash<QString, qsizetype> m_byKey;
};

} // namespace

// Works in three steps: collect VIAs into buckets by key, copy the through links in their given
// order, then turn the buckets into links in key order. Nothing from a given link without a stack
// survives unless its key still has VIAs on two layers.
QList<ViaLinking::Link> rebuildViaLinkIndex(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links) {
    // Any through VIA of a key keeps that key from the index.
    ThroughKeys throughKeys(links);

    // The VIAs of each key that no through VIA holds, taken in key order (UTF-16 code units, case-sensitive).
    QHash<QString, Bucket> buckets;
    for (qsizetype l = 0; l < layers.size(); ++l) {
        const ProjectImage &layer = layers.at(l);
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const QString group = layer.synchronizationGroupId().trimmed();
        if (group.isEmpty())
            continue;
        throughKeys.restart();
        const QList<CADVia> &vias = layer.vias();
        for (qsizetype v = 0; v < vias.size(); ++v) {
            const QStringView linkId = QStringView(vias.at(v).inter_layer_link_id).trimmed();
            // A VIA without a link id belongs to no link, and one without its own id could not be
            // named as a member.
            if (linkId.isEmpty() || QStringView(vias.at(v).id).trimmed().isEmpty())
                continue;
            if (!throughKeys.isEmpty() && throughKeys.contains(group, linkId))
                continue;
            // The text is made only after the through question, so VIAs of through links cost no
            // string of their own here.
            const QString trimmedLinkId = linkId.toString();
            // The first VIA of a key creates its bucket; later ones write the same id and group
            // again and add their entry.
            Bucket &bucket = buckets[linkKey(group, trimmedLinkId)];
            bucket.linkId = trimmedLinkId;
            bucket.group = group;
            bucket.entries.append(BucketEntry{l, v, layer.id(), vias.at(v).id});
        }
    }

    QList<ViaLinking::Link> result;
    for (const ViaLinking::Link &link : links) {
        if (link.through_stack.has_value())
            result.append(link);
    }
    if (buckets.isEmpty())
        return result;

    // The first given link of a key speaks for its bucket.
    QHash<QString, qsizetype> givenByKey;
    givenByKey.reserve(links.size());
    // Walks backwards because insert() replaces: if links 2 and 5 share a key, 5 is stored first
    // and 2 then takes its place. Through links are stored as well, but no bucket can have their
    // key.
    for (qsizetype i = links.size() - 1; i >= 0; --i)
        givenByKey.insert(linkKey(links.at(i).synchronization_group_id, links.at(i).id), i);

    QStringList keys = buckets.keys();
    // QHash gives its keys in no fixed order, so sorting makes equal input give an equal list.
    std::sort(keys.begin(), keys.end());
    for (const QString &key : std::as_const(keys)) {
        const Bucket &bucket = *buckets.constFind(key);
        QList<BucketEntry> entries = bucket.entries;
        // Groups the entries of a layer side by side, which the next loop needs, and puts the
        // smallest VIA id first. Ids compare as text, so "V10" stands before "V2".
        std::sort(entries.begin(), entries.end(), [](const BucketEntry &a, const BucketEntry &b) {
            if (a.layerId != b.layerId)
                return a.layerId < b.layerId;
            return a.viaId < b.viaId;
        });
        // One VIA per layer: the smallest VIA id.
        QList<BucketEntry> kept;
        // Sorted entries L1/V1, L1/V2, L2/V9 leave L1/V1 and L2/V9.
        for (const BucketEntry &entry : entries) {
            if (kept.isEmpty() || kept.last().layerId != entry.layerId)
                kept.append(entry);
        }
        // Counted after the reduction, so two VIAs on the same layer make no link.
        if (kept.size() < 2)
            continue;

        const auto givenIt = givenByKey.constFind(key);
        const ViaLinking::Link *given = givenIt == givenByKey.cend() ? nullptr : &links.at(givenIt.value());
        // Chosen among the kept entries, so the MASTER is one of the members, as readViaLink
        // demands. A given MASTER whose VIA lost to a smaller id on its layer is not found and the
        // later rules apply.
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

        // The given link's centre wins, then that of the MASTER VIA, then the first one found
        // among the members in layer order. If none has a centre, the link stays without one.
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

        // The drill follows the same preference for the given link and the MASTER, but is never
        // borrowed from another member. A given zero counts as unknown and lets the MASTER's drill
        // through.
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
