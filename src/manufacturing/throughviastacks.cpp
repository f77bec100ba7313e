/*
 * Checks the through stacks of a project's VIA links against its layers, contacts, board outline
 * and passage clearances. StackValidator indexes the layers when it is made; checkLinks then
 * indexes their VIAs and checks the links in runs on worker threads, each run collecting the
 * passage layers it meets. checkPassages has to come second, since it starts from those collected
 * layers, and it asks PassageGeometry for the copper near each link before testing clearance.
 * Either step ends with the message of the first link in list order that fails it.
 */
#include "throughviastacks.h"

#include "boardoutlinematerial.h"
#include "passageclearance.h"
#include "uniformrectgrid.h"
#include "vialinks.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QHash>
#include <QLineF>
#include <QSet>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace Gerber {

namespace {

constexpr QChar kUnitSeparator(0x001F);
// The greatest distance a contact may lie from the MASTER contact, a little over 0.05 so that
// rounding does not turn away a contact at just that distance.
constexpr double kAlignedMillimeters = 0.050001;
constexpr double kSameCopperMillimeters = 1e-5;
constexpr double kSameDrillMillimeters = 1e-6;
// Links checked in one piece of work.
constexpr qsizetype kLinksPerRun = 64;

// Returns false in every case, so that a check can report and leave in one statement; a null error
// drops the message.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

QString named(const QString &linkId) {
    return QStringLiteral("Through VIA '") + linkId + QLatin1Char('\'');
}

// The precise centre wins where there is one. Contacts, MASTER and passage centres are all read
// through here, so they are compared on the same footing.
QPointF viaPixel(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

// The contact members a link's stack names, as the texts layer id, unit separator, VIA id: a stack has a handful of
// layers, so the texts are compared as they read, without being joined or hashed.
class MemberKeys {
public:
    void insert(const QString &layerId, const QString &viaId) {
        const bool known = std::any_of(m_keys.cbegin(), m_keys.cend(), [&](const auto &key) {
            return sameText(*key.first, *key.second, layerId, viaId);
        });
        if (!known)
            m_keys.append({&layerId, &viaId});
    }
    qsizetype size() const { return m_keys.size(); }

private:
    // Whether a + separator + b reads as c + separator + d.
    static bool sameText(const QString &a, const QString &b, const QString &c, const QString &d) {
        const qsizetype length = a.size() + 1 + b.size();
        if (length != c.size() + 1 + d.size())
            return false;
        // Reads character i of the joined text without building it. For "ab" and "c" the length is
        // 4: 0 and 1 fall in "ab", 2 is the separator, and 3 is the first character of "c".
        const auto at = [](const QString &first, const QString &second, qsizetype i) {
            return i < first.size()    ? first.at(i)
                   : i == first.size() ? kUnitSeparator
                                       : second.at(i - first.size() - 1);
        };
        for (qsizetype i = 0; i < length; ++i) {
            if (at(a, b, i) != at(c, d, i))
                return false;
        }
        return true;
    }

    QVarLengthArray<std::pair<const QString *, const QString *>, 8> m_keys;
};

// The passage check asks about one link at a time against the copper of its passage layers. It looks only at
// copper whose box meets the clearance disc, so each question gets the shapes near the disc (and, per passage
// layer, the first shape it may look at, which decides its answer once 30 conflicts are listed), in geometry
// order: the answer is the one the whole geometry gives, without indexing all of it for every VIA.
class PassageGeometry {
public:
    // Keeps pointers to the layers in the list, so the list must outlive this object; the geometry
    // is taken over.
    PassageGeometry(const QList<ProjectImage> &layers, QList<ViaStack::CopperShape> geometry)
        : m_geometry(std::move(geometry)) {
        for (const ProjectImage &layer : layers) {
            if (!m_layers.contains(layer.id()))
                m_layers.insert(layer.id(), &layer);
        }
        QHash<QString, QList<QRectF>> boxes;
        for (qsizetype i = 0; i < m_geometry.size(); ++i) {
            const QString &layerId = m_geometry.at(i).layerId;
            // The shape's index and its box are appended together, so position n in a layer's grid
            // is position n in its list of shapes. near depends on this to get back from a grid
            // candidate to the geometry.
            m_shapesOfLayer[layerId].append(i);
            boxes[layerId].append(m_geometry.at(i).path.boundingRect());
        }
        for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
            m_grids.insert(it.key(), UniformRectGrid(it.value()));
    }

    // Gathers shape indexes for each passage layer of the link, then returns the shapes sorted and
    // without repeats. The link must have a through stack.
    QList<ViaStack::CopperShape> near(const ViaLinking::Link &link) const {
        QList<qsizetype> picked;
        const ProjectImage *reference = m_layers.value(link.master_layer_id);
        // Stays empty when the MASTER layer or its VIA is not found; each passage layer then gives
        // all its shapes.
        std::optional<QPointF> centre;
        if (reference) {
            const qsizetype v = lastViaOf(*reference, link.master_via_id);
            if (v >= 0)
                centre = viaPixel(reference->vias().at(v));
        }
        for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
            if (entry.mode != ThroughViaStackLayer::Passage)
                continue;
            const QList<qsizetype> layerShapes = m_shapesOfLayer.value(entry.layer_id);
            // The first shape that does not belong to this link, wherever it lies.
            const auto first = std::find_if(layerShapes.cbegin(), layerShapes.cend(),
                                            [&](qsizetype shape) { return m_geometry.at(shape).linkId != link.id; });
            if (first != layerShapes.cend())
                picked.append(*first);
            // The reference layer is read only if there is a centre, and a centre is found only
            // through a reference layer, so the pointer is not null here.
            const std::optional<QRectF> box =
                centre ? discBox(*reference, *centre, link, entry.layer_id) : std::nullopt;
            if (!box) {
                // With no box to search by, the whole layer is taken: slower, but no shape is left
                // out.
                picked.append(layerShapes);
                continue;
            }
            const auto grid = m_grids.constFind(entry.layer_id);
            if (grid == m_grids.cend())
                continue;
            // The grid answers with positions within the layer, which are turned into indexes of
            // the whole geometry.
            for (qsizetype local : grid->candidates(*box))
                picked.append(layerShapes.at(local));
        }
        // The first shape of a layer may also lie near the disc and so be picked twice. Sorting
        // restores geometry order and brings equal indexes together, which unique needs.
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        QList<ViaStack::CopperShape> shapes;
        shapes.reserve(picked.size());
        for (qsizetype shape : std::as_const(picked))
            shapes.append(m_geometry.at(shape));
        return shapes;
    }

private:
    // The index of the layer's last VIA with the id, or -1; the layer's VIAs are indexed by id when it is first asked.
    qsizetype lastViaOf(const ProjectImage &layer, const QString &viaId) const {
        auto found = m_lastVias.find(&layer);
        if (found == m_lastVias.end()) {
            QHash<QString, qsizetype> last;
            const QList<CADVia> &vias = layer.vias();
            for (qsizetype v = 0; v < vias.size(); ++v)
                last.insert(vias.at(v).id, v);
            found = m_lastVias.insert(&layer, std::move(last));
        }
        return found->value(viaId, -1);
    }

    // A box around the clearance disc of the link on the passage layer, in that layer's pixels, with a margin.
    std::optional<QRectF> discBox(const ProjectImage &reference, const QPointF &centre, const ViaLinking::Link &link,
                                  const QString &passageId) const {
        const ProjectImage *passage = m_layers.value(passageId);
        bool invertible = false;
        const QTransform inverse = passage ? passage->synchronizationTransform().inverted(&invertible) : QTransform();
        // Written as a negated comparison so that a scale that is not a number is refused along
        // with zero and negative ones.
        if (!passage || !invertible || !(passage->millimetersPerPixel() > 0.0))
            return std::nullopt;
        // From the reference layer's pixels to the space the layers are synchronized in, and from
        // there back to the passage layer's pixels.
        const QPointF at = inverse.map(reference.synchronizationTransform().map(centre));
        // Half the drill plus the clearance, in pixels: a 0.3 mm drill with 0.2 mm clearance at
        // 0.01 mm per pixel gives 35.
        const double radius = (link.finished_drill_diameter_mm / 2.0 + link.through_stack->passage_clearance_mm) /
                              passage->millimetersPerPixel();
        const QRectF disc(at.x() - radius, at.y() - radius, 2.0 * radius, 2.0 * radius);
        // QTransform products apply the left factor first: the box, moved to the origin below, has
        // the directional calibration undone there and is then moved to its place. Undoing it away
        // from the origin would shift the centre as well.
        const QTransform shape =
            passage->directionalCalibrationTransform().inverted() * QTransform::fromTranslate(at.x(), at.y());
        const QRectF box = QTransform::fromTranslate(-at.x(), -at.y()).mapRect(disc);
        const QRectF mapped = shape.mapRect(box);
        // Bounds that are infinite or not a number cannot be searched in a grid; without a box,
        // near takes the whole layer.
        if (!std::isfinite(mapped.left()) || !std::isfinite(mapped.right()) || !std::isfinite(mapped.top()) ||
            !std::isfinite(mapped.bottom()))
            return std::nullopt;
        // One pixel and a millionth of the size, so that rounding in the transforms does not lose
        // a shape at the rim of the disc.
        const double margin = 1.0 + 1e-6 * std::max(mapped.width(), mapped.height());
        return mapped.adjusted(-margin, -margin, margin, margin);
    }

    QList<ViaStack::CopperShape> m_geometry;
    QHash<QString, const ProjectImage *> m_layers; // the first layer of each id, as the passage check finds it
    QHash<QString, QList<qsizetype>> m_shapesOfLayer;
    QHash<QString, UniformRectGrid> m_grids;
    // Asked from one thread.
    mutable QHash<const ProjectImage *, QHash<QString, qsizetype>> m_lastVias;
};

class StackValidator {
public:
    // Project and context are held by reference and must outlive the validator. Absent contours
    // are treated as an empty list.
    StackValidator(const CADProject &project, const CoordinateContext &context, const BoardOutlineContours &contours,
                   QString *error)
        : m_project(project), m_context(context), m_material(contours.value_or(QList<OutlineContour>())),
          m_error(error) {
        for (const ProjectImage &layer : project.layers()) {
            m_layers.insert(layer.id(), &layer);
            const QString side = layer.gerberLayerSide();
            // Only CAD copper layers on one of these three sides count as physical; checkLink
            // requires each stack to name exactly this set.
            if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER") &&
                (side == QLatin1String("TOP") || side == QLatin1String("INNER") || side == QLatin1String("BOTTOM")))
                m_physicalCopper.insert(layer.id());
        }
    }

    // Checks the links in list order and reports the first that fails; the links are checked side by side.
    bool checkLinks();
    bool checkPassages();

private:
    // The check of one link apart from the uniqueness of its id; reads the validator only, so that links can be
    // checked side by side. The link's passage layers are added to `passageLayers`.
    bool checkLink(const ViaLinking::Link &link, QSet<QString> &passageLayers, QString *error) const;
    bool checkStackLayer(const ViaLinking::Link &link, qsizetype position, const QPointF &masterPoint,
                         MemberKeys &contactMembers, QSet<QString> &passageLayers, QString *error) const;
    // The layer's VIAs that carry the link id.
    QList<qsizetype> contactVias(const ProjectImage &layer, const QString &linkId) const;

    const CADProject &m_project;
    const CoordinateContext &m_context;
    BoardOutlineMaterial m_material;
    QString *m_error;
    QHash<QString, const ProjectImage *> m_layers; // a later layer of the same id replaces an earlier one
    QSet<QString> m_physicalCopper;
    // Filled by checkLinks once the runs are done, and read by checkPassages.
    QSet<QString> m_passageLayers;
    QHash<const ProjectImage *, QHash<QString, QList<qsizetype>>> m_viasByLink; // of every layer in m_layers
};

// Gives an empty list both for a layer without an index and for a link without VIAs on the layer.
// The index is complete before the links are checked, so workers may read it together without a
// lock.
QList<qsizetype> StackValidator::contactVias(const ProjectImage &layer, const QString &linkId) const {
    const auto found = m_viasByLink.constFind(&layer);
    return found == m_viasByLink.cend() ? QList<qsizetype>() : found->value(linkId);
}

bool StackValidator::checkLinks() {
    // The VIAs of each layer by link id, the layers side by side.
    QList<const ProjectImage *> layers;
    for (const ProjectImage *layer : std::as_const(m_layers)) {
        if (!layers.contains(layer))
            layers.append(layer);
    }
    const std::function<QHash<QString, QList<qsizetype>>(const ProjectImage *)> indexOf =
        [](const ProjectImage *layer) {
            QHash<QString, QList<qsizetype>> index;
            const QList<CADVia> &vias = layer->vias();
            for (qsizetype i = 0; i < vias.size(); ++i)
                index[vias.at(i).inter_layer_link_id].append(i);
            return index;
        };
    // The loop below pairs results with layers by position, so it relies on the results coming
    // back in the order of the layers.
    const QList<QHash<QString, QList<qsizetype>>> indexes = Workers::blockingMapped(layers, indexOf);
    for (qsizetype i = 0; i < layers.size(); ++i)
        m_viasByLink.insert(layers.at(i), indexes.at(i));

    // The links with a stack, in list order, up to the first whose id is empty or repeats an earlier one: that one
    // fails before any other check of it, and none after it is reported.
    QList<const ViaLinking::Link *> links;
    QSet<QString> seen;
    const ViaLinking::Link *duplicate = nullptr;
    for (const ViaLinking::Link &link : m_project.viaLinks()) {
        if (!link.through_stack)
            continue;
        // An id of nothing but spaces counts as empty. Links without a through stack were skipped
        // above, so their ids do not take part in the comparison.
        if (link.id.trimmed().isEmpty() || seen.contains(link.id)) {
            duplicate = &link;
            break;
        }
        seen.insert(link.id);
        links.append(&link);
    }

    // The work and the result of one worker call. Each call writes only to its own run, so error
    // and passageLayers need no lock; failed stays -1 while the links pass.
    struct Run {
        qsizetype begin = 0;
        qsizetype end = 0;
        qsizetype failed = -1;
        QString error;
        QSet<QString> passageLayers;
    };
    QList<Run> runs;
    // The last run takes what is left: 150 links make the runs 0 to 64, 64 to 128 and 128 to 150,
    // each end exclusive.
    for (qsizetype begin = 0; begin < links.size(); begin += kLinksPerRun)
        runs.append(Run{begin, std::min(links.size(), begin + kLinksPerRun), -1, QString(), QSet<QString>()});
    Workers::blockingMap(runs, [&](Run &run) {
        for (qsizetype i = run.begin; i < run.end; ++i) {
            if (!checkLink(*links.at(i), run.passageLayers, &run.error)) {
                // The rest of this run comes later in the list and cannot hold the first failure,
                // so it is skipped. Other runs carry on.
                run.failed = i;
                return;
            }
        }
    });
    // Runs are read in list order, not in the order they finished. If links 10 and 70 both fail,
    // the first run is met first and link 10 is reported.
    for (const Run &run : std::as_const(runs)) {
        if (run.failed >= 0)
            return fail(m_error, run.error);
        m_passageLayers.unite(run.passageLayers);
    }
    // Reported only now because the links checked above all come before it in the list, and a
    // failure among them goes first.
    if (duplicate)
        return fail(m_error, QStringLiteral("Duplicate or empty physical through VIA ID: ") + duplicate->id);
    return true;
}

// The tests run from the stack itself to its MASTER contact, the outline, the single layers and
// last the totals; the first that fails gives the message. The link must have a through stack, as
// those gathered by checkLinks do.
bool StackValidator::checkLink(const ViaLinking::Link &link, QSet<QString> &passageLayers, QString *error) const {
    const QString &id = link.id;
    const ThroughViaStack &stack = *link.through_stack;
    QString reason;
    if (!validateViaStack(stack, link.finished_drill_diameter_mm, &reason))
        return fail(error, named(id) + QStringLiteral(": ") + reason);

    const ProjectImage *masterLayer = m_layers.value(link.master_layer_id);
    const CADVia *master = nullptr;
    if (masterLayer) {
        // The MASTER contact must carry both the link's id and the MASTER VIA id; if several do,
        // the last is used.
        for (qsizetype index : contactVias(*masterLayer, id)) {
            if (masterLayer->vias().at(index).id == link.master_via_id)
                master = &masterLayer->vias().at(index);
        }
    }
    // A missing layer and a layer without a coordinate system both end up as cend(), so one
    // comparison below covers the two.
    const auto masterSystem =
        masterLayer ? m_context.coordinateSystems.constFind(masterLayer->id()) : m_context.coordinateSystems.cend();
    if (!master || masterSystem == m_context.coordinateSystems.cend())
        return fail(error, named(id) + QStringLiteral(" has no valid MASTER contact."));
    const std::optional<QPointF> masterPoint = masterSystem->toBoardYUp(viaPixel(*master));
    if (!masterPoint)
        return fail(error, QStringLiteral("Cannot transform MASTER contact of through VIA '") + id + "'.");
    // The widest of the drill and the contact copper has to fit inside the board. A 0.3 drill with
    // coppers 0.6 and 0.5 gives a radius of 0.3. Passage layers have no copper of this VIA and are
    // left out.
    double radius = link.finished_drill_diameter_mm / 2.0;
    for (const ThroughViaStackLayer &entry : stack.layers) {
        if (entry.mode != ThroughViaStackLayer::Passage)
            radius = std::max(radius, entry.copper_diameter_mm / 2.0);
    }
    // The outline is tested with the toBoard point, whereas the layers are aligned by toBoardYUp
    // points; a point of one kind must not be compared with one of the other.
    const std::optional<QPointF> inBoard = masterSystem->toBoard(viaPixel(*master));
    reason.clear();
    if (!inBoard || !m_material.checkViaInside(*inBoard, radius, &reason))
        return fail(error, named(id) + QStringLiteral(": ") + (inBoard ? reason : QString()));

    MemberKeys contactMembers;
    for (qsizetype i = 0; i < stack.layers.size(); ++i) {
        if (!checkStackLayer(link, i, *masterPoint, contactMembers, passageLayers, error))
            return false;
    }
    // Each contact layer has by now been matched to exactly one member, so a differing count means
    // members that no contact layer accounts for. Three contacts and four members fail here.
    if (contactMembers.size() != link.members.size())
        return fail(error, named(id) + QStringLiteral(" has extra contact members."));
    // The stack's layers as a set equal to the physical copper layers: as many distinct ones, each of them physical.
    QVarLengthArray<const QString *, 8> stackLayers;
    bool allPhysical = true;
    for (const ThroughViaStackLayer &entry : stack.layers) {
        if (std::any_of(stackLayers.cbegin(), stackLayers.cend(),
                        [&entry](const QString *layer) { return *layer == entry.layer_id; }))
            continue;
        stackLayers.append(&entry.layer_id);
        allPhysical = allPhysical && m_physicalCopper.contains(entry.layer_id);
    }
    // Counting distinct layers matters: with physical layers A, B and C, a stack of A, B, B has
    // three entries but only two layers, and fails.
    if (!allPhysical || stackLayers.size() != m_physicalCopper.size())
        return fail(error, named(id) + QStringLiteral(" does not cover every physical copper layer. Recreate or "
                                                      "update its layer stack before export."));
    return true;
}

// Tests one entry of the stack: the layer first, then its place in the order, then the rules for a
// passage or for a contact. Only a contact that passes everything is added to contactMembers,
// whose size checkLink compares afterwards.
bool StackValidator::checkStackLayer(const ViaLinking::Link &link, qsizetype position, const QPointF &masterPoint,
                                     MemberKeys &contactMembers, QSet<QString> &passageLayers, QString *error) const {
    const QString &id = link.id;
    const ThroughViaStack &stack = *link.through_stack;
    const ThroughViaStackLayer &entry = stack.layers.at(position);
    const QString &layerId = entry.layer_id;
    const ProjectImage *layer = m_layers.value(layerId);
    const auto system = layer ? m_context.coordinateSystems.constFind(layerId) : m_context.coordinateSystems.cend();
    if (!layer || layer->layerKind() != QLatin1String("CAD") || layer->gerberLayerType() != QLatin1String("COPPER") ||
        layer->synchronizationGroupId() != link.synchronization_group_id ||
        system == m_context.coordinateSystems.cend())
        return fail(error, named(id) + QStringLiteral(" references invalid copper layer '") + layerId + "'.");
    // The place in the stack sets the side: four layers must read TOP, INNER, INNER, BOTTOM.
    const QString expectedSide = position == 0                         ? QStringLiteral("TOP")
                                 : position == stack.layers.size() - 1 ? QStringLiteral("BOTTOM")
                                                                       : QStringLiteral("INNER");
    if (layer->gerberLayerSide() != expectedSide)
        return fail(error, named(id) + QStringLiteral(" has incorrect physical layer order at '") + layerId + "'.");

    const QList<qsizetype> contacts = contactVias(*layer, id);
    if (entry.mode == ThroughViaStackLayer::Passage) {
        passageLayers.insert(layerId);
        // A passage layer may hold no VIA with the link's id, and below, no member may name the
        // layer. The contact rules further down do not apply to it.
        if (!contacts.isEmpty())
            return fail(error, named(id) + QStringLiteral(" has copper on passage layer '") + layerId + "'.");
        const bool stale = std::any_of(link.members.cbegin(), link.members.cend(),
                                       [&](const ViaLinking::Member &member) { return member.layer_id == layerId; });
        if (stale)
            return fail(error, named(id) + QStringLiteral(" has a stale member on passage layer '") + layerId + "'.");
        return true;
    }

    // None and several are both refused, which also ensures that first() below has an element.
    if (contacts.size() != 1)
        return fail(error, named(id) + QStringLiteral(" needs exactly one contact on layer '") + layerId + "'.");
    const CADVia &via = layer->vias().at(contacts.first());
    const double copper = viaCopperDiameterMillimeters(via, layer->millimetersPerPixel());
    // The negated comparisons also refuse a difference that is not a number, which a plain
    // "greater than" would let through.
    if (!std::isfinite(via.radius_px) || !(std::abs(copper - entry.copper_diameter_mm) <= kSameCopperMillimeters) ||
        !(std::abs(via.drill_diameter_mm - link.finished_drill_diameter_mm) <= kSameDrillMillimeters))
        return fail(error, named(id) + QStringLiteral(" has inconsistent copper or drill on layer '") + layerId + "'.");
    const std::optional<QPointF> point = system->toBoardYUp(viaPixel(via));
    // Distances are taken from the MASTER contact, not from the layer above, so small offsets
    // cannot add up through the stack.
    if (!point || !(QLineF(*point, masterPoint).length() <= kAlignedMillimeters))
        return fail(error, named(id) + QStringLiteral(" is not aligned on layer '") + layerId + "'.");
    const auto naming = std::count_if(link.members.cbegin(), link.members.cend(), [&](const ViaLinking::Member &m) {
        return m.layer_id == layerId && m.via_id == via.id;
    });
    // Zero means that the link does not list this contact, two or more that it lists it
    // repeatedly.
    if (naming != 1)
        return fail(error, named(id) + QStringLiteral(" has inconsistent member metadata on layer '") + layerId + "'.");
    contactMembers.insert(layerId, via.id);
    return true;
}

// Goes through the links one after another on the calling thread, which PassageGeometry::near
// needs because it fills a cache as it is asked.
bool StackValidator::checkPassages() {
    // Without passage layers no copper geometry has to be made at all.
    if (m_passageLayers.isEmpty())
        return true;
    QList<ProjectImage> passageLayers;
    for (const ProjectImage &layer : m_project.layers()) {
        if (m_passageLayers.contains(layer.id()))
            passageLayers.append(layer);
    }
    QList<const ViaLinking::Link *> passing;
    // Holds all links with a passage, so that the nearby copper is made once for them together.
    // Each clearance check below gets a change with a single link instead.
    ViaStack::ThroughViaChange all;
    all.handled = true;
    for (const ViaLinking::Link &link : m_project.viaLinks()) {
        if (!link.through_stack)
            continue;
        const bool passes =
            std::any_of(link.through_stack->layers.cbegin(), link.through_stack->layers.cend(),
                        [](const ThroughViaStackLayer &entry) { return entry.mode == ThroughViaStackLayer::Passage; });
        if (!passes)
            continue;
        passing.append(&link);
        all.after.links.append(ViaStack::LinkState{link.id, link.synchronization_group_id, link});
    }
    if (passing.isEmpty())
        return true;
    // Only the copper whose box can meet a passage's disc is made; a link whose lines reach their limit, where the
    // last line can depend on copper far away, is checked again against the whole geometry.
    const QList<ProjectImage> &layers = m_project.layers();
    const QList<ComponentLibrary::ComponentInstance> *instances = &m_project.componentInstances();
    const PassageGeometry near(layers, ViaStack::passageCopperGeometry(layers, all, passageLayers, instances));
    // Made when the first link needs it and then kept for the later ones, so the whole geometry is
    // built at most once, and often not at all.
    std::optional<PassageGeometry> whole;
    for (const ViaLinking::Link *link : std::as_const(passing)) {
        ViaStack::ThroughViaChange change;
        change.handled = true;
        change.after.links.append(ViaStack::LinkState{link->id, link->synchronization_group_id, *link});
        QStringList conflicts = ViaStack::checkPassageClearance(layers, change, near.near(*link));
        // Fewer lines than the limit are the full answer. At the limit, the result from the
        // reduced geometry is thrown away and the check repeated.
        if (!ViaStack::passageLinesBelowLimit(conflicts)) {
            if (!whole)
                whole.emplace(layers, ViaStack::layerCopperGeometry(passageLayers, instances));
            conflicts = ViaStack::checkPassageClearance(layers, change, whole->near(*link));
        }
        // All conflicts of this link go into one message, a line each; links after it are not
        // looked at.
        if (!conflicts.isEmpty())
            return fail(m_error, named(link->id) + QStringLiteral(": ") + conflicts.join(QLatin1Char('\n')));
    }
    return true;
}

} // namespace

bool validateThroughViaStacks(const CADProject &project, const CoordinateContext &context,
                              const BoardOutlineContours &contours, QString *error) {
    // Cleared first, so that after a success no message from an earlier call remains.
    if (error)
        error->clear();
    StackValidator validator(project, context, contours, error);
    // The short circuit matters: after a failed link the set of passage layers may be incomplete,
    // and a second failure would overwrite the first message.
    return validator.checkLinks() && validator.checkPassages();
}

} // namespace Gerber
