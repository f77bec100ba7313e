#include "throughviaplacement.h"

#include "throughviamodel.h"
#include "vialinks.h"

#include <QLineF>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace ViaStack {

namespace {

const QString kTop = QStringLiteral("TOP");
const QString kBottom = QStringLiteral("BOTTOM");
const QString kInner = QStringLiteral("INNER");

double distance(const QPointF &a, const QPointF &b) {
    return QLineF(a, b).length();
}

// distance(a, b) <= radius, the length taken only where neither coordinate difference alone exceeds the radius (the
// length is never below the larger difference by more than its rounding, far less than the margin).
bool withinRadius(const QPointF &a, const QPointF &b, double radius) {
    const double margin = radius * (1.0 + 1e-9);
    if (std::abs(a.x() - b.x()) > margin || std::abs(a.y() - b.y()) > margin)
        return false;
    return distance(a, b) <= radius;
}

bool isOuterSide(const QString &side) {
    return side == kTop || side == kBottom;
}

ThroughViaChange refused(ThroughViaChange change, const QString &error) {
    change.handled = true;
    change.error = error;
    return change;
}

bool sameGroupCopper(const ProjectImage &layer, const ProjectImage &clicked) {
    return isSynchronizedCopperLayer(layer) && layer.synchronizationGroupId() == clicked.synchronizationGroupId();
}

bool stackHasLayer(const ViaLinking::Link &link, const QString &layerId) {
    return std::any_of(link.through_stack->layers.cbegin(), link.through_stack->layers.cend(),
                       [&layerId](const ThroughViaStackLayer &entry) { return entry.layer_id == layerId; });
}

// Of the given link ids, those that a link with a through stack carries (of the group, when one is given). One pass
// over the links, comparing ids only with the few asked for.
QSet<QString> throughViaLinkIdsAmong(const QList<ViaLinking::Link> &links, const QSet<QString> &asked,
                                     const QString *group) {
    QSet<QString> ids;
    if (asked.isEmpty())
        return ids;
    for (const ViaLinking::Link &link : links) {
        if (link.through_stack && asked.contains(link.id) && (!group || link.synchronization_group_id == *group))
            ids.insert(link.id);
    }
    return ids;
}

// A VIA of another layer whose centre, carried onto the clicked layer, lies within the pick radius of the click.
struct NearVia {
    const ProjectImage *layer;
    const CADVia *via;
    QPointF mapped;
};

// The VIAs of the layer (those the filter keeps), in list order, whose centres map onto the clicked layer within the
// pick radius of the click. Mapping a centre reads no text, so the whole list costs little; the tests on ids are then
// made only for the few near ones.
template <typename Keep>
void appendNearVias(QList<NearVia> &near, LayerCanvasRectCache &cache, const ProjectImage &layer,
                    const ProjectImage &clicked, const QPointF &click, double pick, Keep keep) {
    const LayerPairMapper mapper(layer, clicked);
    for (const CADVia &via : layer.vias()) {
        if (!keep(via))
            continue;
        const std::optional<QPointF> mapped = mapper.map(cache, viaCentre(via));
        if (mapped && withinRadius(*mapped, click, pick))
            near.append(NearVia{&layer, &via, *mapped});
    }
}

// Beyond this many reference VIAs near a click (a pick radius spanning many VIAs) the through VIAs are picked by
// looking up every link's reference centre instead.
constexpr qsizetype kMaximumNearReferences = 64;

// A through VIA picked by the click, or the refusal when several are near.
struct Pick {
    const ViaLinking::Link *link = nullptr;
    QPointF centre;
    bool several = false;
};

bool pickable(const ViaLinking::Link &link, const QString &group, const QString &clickedId) {
    return link.through_stack && link.synchronization_group_id == group && stackHasLayer(link, clickedId);
}

// The links in list order whose reference centre on the clicked layer lies within the pick radius: the first is
// picked, a second one refuses.
Pick pickByEveryLink(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                     const QList<ViaLinking::Link> &links, const ProjectImage &clicked, const QPointF &click,
                     double pick) {
    MasterCentresOnLayer centres(cache, layers, clicked);
    const QString group = clicked.synchronizationGroupId();
    Pick picked;
    for (const ViaLinking::Link &link : links) {
        if (!pickable(link, group, clicked.id()))
            continue;
        const std::optional<QPointF> centre = centres.centre(link);
        if (!centre || !(distance(*centre, click) <= pick))
            continue;
        if (picked.link) {
            picked.several = true;
            return picked;
        }
        picked.link = &link;
        picked.centre = *centre;
    }
    return picked;
}

// The same pick from the other end: a link's reference centre is the last VIA with its reference id on the layers
// with its MASTER layer id, carried from the first such layer onto the clicked layer, and only those of the group's
// copper layers map at all. So the VIAs of those layers whose centres land near the click (and that no later VIA of
// the same id overrides) are found first, by mapping alone, and only the links naming one of them are looked at.
Pick pickThroughVia(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                    const QList<ViaLinking::Link> &links, const ProjectImage &clicked, const QPointF &click,
                    double pick) {
    struct Reference {
        QString layerId;
        QString viaId;
        QPointF centre;
    };
    // The MASTER layers the group's through VIAs name (a board names one or two): only their VIAs are mapped.
    const QString group = clicked.synchronizationGroupId();
    QStringList masterIds;
    const QString *previous = nullptr;
    for (const ViaLinking::Link &link : links) {
        if (!link.through_stack || link.synchronization_group_id != group ||
            (previous && link.master_layer_id == *previous))
            continue;
        previous = &link.master_layer_id;
        if (!masterIds.contains(*previous))
            masterIds.append(*previous);
    }
    QList<Reference> references;
    for (qsizetype first = 0; first < layers.size(); ++first) {
        const ProjectImage &master = layers.at(first);
        if (!masterIds.contains(master.id()) || !sameGroupCopper(master, clicked) ||
            findLayerById(layers, master.id()) != &master)
            continue;
        // Every layer with this id holds reference VIAs; the first one's mapping carries them all.
        QList<NearVia> near;
        const LayerPairMapper mapper(master, clicked);
        QList<const ProjectImage *> sameId;
        for (qsizetype l = first; l < layers.size(); ++l) {
            if (layers.at(l).id() == master.id())
                sameId.append(&layers.at(l));
        }
        for (const ProjectImage *layer : std::as_const(sameId)) {
            for (const CADVia &via : layer->vias()) {
                const std::optional<QPointF> mapped = mapper.map(cache, viaCentre(via));
                if (mapped && withinRadius(*mapped, click, pick))
                    near.append(NearVia{layer, &via, *mapped});
            }
        }
        if (references.size() + near.size() > kMaximumNearReferences)
            return pickByEveryLink(cache, layers, links, clicked, click, pick);
        for (const NearVia &candidate : std::as_const(near)) {
            // A later VIA with the same id on these layers is the one the id names.
            bool overridden = false;
            for (qsizetype l = sameId.indexOf(candidate.layer); l < sameId.size() && !overridden; ++l) {
                const QList<CADVia> &vias = sameId.at(l)->vias();
                const qsizetype from = sameId.at(l) == candidate.layer ? (candidate.via - vias.constData()) + 1 : 0;
                for (qsizetype v = from; v < vias.size(); ++v) {
                    if (vias.at(v).id == candidate.via->id) {
                        overridden = true;
                        break;
                    }
                }
            }
            if (!overridden)
                references.append(Reference{master.id(), candidate.via->id, candidate.mapped});
        }
    }
    Pick picked;
    if (references.isEmpty())
        return picked;
    for (const ViaLinking::Link &link : links) {
        const auto reference =
            std::find_if(references.cbegin(), references.cend(), [&link](const Reference &candidate) {
                return candidate.viaId == link.master_via_id && candidate.layerId == link.master_layer_id;
            });
        if (reference == references.cend() || !pickable(link, group, clicked.id()))
            continue;
        if (picked.link) {
            picked.several = true;
            return picked;
        }
        picked.link = &link;
        picked.centre = reference->centre;
    }
    return picked;
}

// A click within the pick radius of a through VIA's centre on the clicked layer: select its contact there, or
// add one when the hole only passes.
ThroughViaChange addContactToPickedVia(const ViaLinking::Link &picked, const QPointF &centre,
                                       const ProjectImage &clicked, double copperDiameter) {
    ThroughViaChange change;
    change.handled = true;
    if (clicked.isLocked())
        return refused(change, QStringLiteral("Слой заблокирован."));
    for (const CADVia &via : clicked.vias()) {
        if (via.inter_layer_link_id == picked.id) {
            change.viaId = via.id;
            return change;
        }
    }
    ViaLinking::Link link = picked;
    QString error;
    if (!setThroughViaStackContact(&*link.through_stack, clicked.id(), ThroughViaStackLayer::Contact, copperDiameter,
                                   link.finished_drill_diameter_mm, &error))
        return refused(change, error);
    const CADVia contact = makeContactView(link, clicked, centre, copperDiameter);
    link.members.append(ViaLinking::Member{clicked.id(), contact.id});
    change.recordAppendedVias(clicked, {contact});
    change.recordLink(link, picked);
    change.viaId = contact.id;
    return change;
}

// A new through VIA from TOP to BOTTOM under a click on an outer copper layer.
ThroughViaChange createThroughVia(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                                  const ProjectImage &clicked, const QPointF &click, double copperDiameter,
                                  double drillDiameter, double pickRadius) {
    QList<const ProjectImage *> tops;
    QList<const ProjectImage *> bottoms;
    QList<const ProjectImage *> inners;
    for (const ProjectImage &layer : layers) {
        if (!sameGroupCopper(layer, clicked))
            continue;
        const QString side = layer.gerberLayerSide();
        if (side == kTop)
            tops.append(&layer);
        else if (side == kBottom)
            bottoms.append(&layer);
        else if (side == kInner)
            inners.append(&layer);
    }
    ThroughViaChange change;
    if (tops.isEmpty() || bottoms.isEmpty())
        return change;
    change.handled = true;
    if (tops.size() > 1 || bottoms.size() > 1)
        return refused(change,
                       QStringLiteral("Для сквозной VIA нужна ровно одна TOP Copper и одна BOTTOM Copper в группе."));
    if (!isOuterSide(clicked.gerberLayerSide()))
        return refused(change, QStringLiteral("На INNER выберите центр существующей сквозной VIA. Новую VIA установите "
                                              "на TOP или BOTTOM."));

    std::stable_sort(inners.begin(), inners.end(), [](const ProjectImage *a, const ProjectImage *b) {
        return a->gerberLayerIndex() < b->gerberLayerIndex();
    });
    for (qsizetype i = 0; i < inners.size(); ++i) {
        const int number = inners.at(i)->gerberLayerIndex();
        if (number < 1 || (i > 0 && number == inners.at(i - 1)->gerberLayerIndex()))
            return refused(change, QStringLiteral("Внутренние медные слои должны иметь уникальные физические номера."));
    }
    const ProjectImage *top = tops.first();
    const ProjectImage *bottom = bottoms.first();
    QList<const ProjectImage *> order{top};
    order += inners;
    order.append(bottom);

    QStringList layerIds;
    QList<QPointF> mapped;
    for (const ProjectImage *layer : std::as_const(order)) {
        QString error;
        const std::optional<QPointF> point = mapViaCentreToLayer(cache, clicked, click, *layer, &error);
        if (!point)
            return refused(change, error);
        layerIds.append(layer->id());
        mapped.append(*point);
    }
    if (top->isLocked() || bottom->isLocked())
        return refused(change, QStringLiteral("TOP или BOTTOM заблокирован. Сквозная VIA не создана."));

    QString error;
    const std::optional<ThroughViaStack> stack =
        buildThroughViaStack(layerIds, drillDiameter, copperDiameter, copperDiameter, &error);
    if (!stack)
        return refused(change, error);

    ViaLinking::Link link;
    link.id = makePrefixedUuid(QStringLiteral("via_physical_"));
    link.synchronization_group_id = clicked.synchronizationGroupId();
    link.master_layer_id = top->id();
    link.finished_drill_diameter_mm = drillDiameter;
    link.through_stack = *stack;
    link.board_center_mm = top->synchronizedOffsetMillimeters(mapped.first());

    const struct {
        const ProjectImage *layer;
        QPointF centre;
    } outer[] = {{top, mapped.first()}, {bottom, mapped.last()}};
    for (const auto &side : outer) {
        const double radius = pickRadius * clicked.millimetersPerPixel() / side.layer->millimetersPerPixel();
        for (const CADVia &via : side.layer->vias()) {
            if (withinRadius(viaCentre(via), side.centre, radius))
                return refused(change,
                               QStringLiteral("В месте установки уже есть VIA. Выберите её; второй проход не создан."));
        }
        const CADVia contact = makeContactView(link, *side.layer, side.centre, copperDiameter);
        if (side.layer == top)
            link.master_via_id = contact.id;
        if (side.layer == &clicked)
            change.viaId = contact.id;
        link.members.append(ViaLinking::Member{side.layer->id(), contact.id});
        change.recordAppendedVias(*side.layer, {contact});
    }
    change.recordLink(link, std::nullopt);
    change.linksAppended = true;
    return change;
}

} // namespace

ThroughViaChange placeThroughVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                 const QString &clickedLayerId, const QPointF &clickPixel,
                                 double copperDiameterMillimeters, double drillDiameterMillimeters,
                                 double pickRadiusPixels) {
    const double pick = pickRadiusPixels > 0.0 ? pickRadiusPixels : 0.0;
    const ProjectImage *clicked = findLayerById(layers, clickedLayerId);
    if (!clicked || !isSynchronizedCopperLayer(*clicked))
        return ThroughViaChange();

    LayerCanvasRectCache cache = makeCanvasRectCache(layers);
    const Pick picked = pickThroughVia(cache, layers, links, *clicked, clickPixel, pick);
    if (picked.several)
        return refused(ThroughViaChange(),
                       QStringLiteral("Рядом несколько сквозных VIA. Увеличьте масштаб и выберите нужный центр."));
    if (picked.link)
        return addContactToPickedVia(*picked.link, picked.centre, *clicked, copperDiameterMillimeters);

    ThroughViaChange restored =
        restoreLinkedVia(cache, layers, links, *clicked, clickPixel, copperDiameterMillimeters, pick);
    if (restored.handled)
        return restored;

    if (clicked->gerberLayerSide() == kInner) {
        // Over the projection of another layer's ordinary VIA (one whose link id no through VIA carries, in any
        // group) the editor places an ordinary VIA.
        QList<NearVia> near;
        for (const ProjectImage &layer : layers) {
            if (&layer != clicked && sameGroupCopper(layer, *clicked))
                appendNearVias(near, cache, layer, *clicked, clickPixel, pick, [](const CADVia &) { return true; });
        }
        QSet<QString> asked;
        for (const NearVia &candidate : std::as_const(near))
            asked.insert(candidate.via->inter_layer_link_id);
        const QSet<QString> throughIds = throughViaLinkIdsAmong(links, asked, nullptr);
        for (const NearVia &candidate : std::as_const(near)) {
            if (!throughIds.contains(candidate.via->inter_layer_link_id))
                return ThroughViaChange();
        }
    }
    return createThroughVia(cache, layers, *clicked, clickPixel, copperDiameterMillimeters, drillDiameterMillimeters,
                            pick);
}

ThroughViaChange restoreLinkedVia(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                                  const QList<ViaLinking::Link> &links, const ProjectImage &clicked,
                                  const QPointF &clickPixel, double copperDiameterMillimeters,
                                  double pickRadiusPixels) {
    const double pick = pickRadiusPixels > 0.0 ? pickRadiusPixels : 0.0;
    ThroughViaChange change;
    const QString clickedSide = clicked.gerberLayerSide();
    if (!isOuterSide(clickedSide))
        return change;
    const QString group = clicked.synchronizationGroupId();

    // The linked VIAs of the opposite side near the click, then those whose link is no through VIA of the group.
    QList<NearVia> near;
    for (const ProjectImage &layer : layers) {
        const QString side = layer.gerberLayerSide();
        if (&layer == &clicked || !sameGroupCopper(layer, clicked) || side == clickedSide || !isOuterSide(side))
            continue;
        appendNearVias(near, cache, layer, clicked, clickPixel, pick,
                       [](const CADVia &via) { return !via.inter_layer_link_id.isEmpty(); });
    }
    QSet<QString> asked;
    for (const NearVia &candidate : std::as_const(near))
        asked.insert(candidate.via->inter_layer_link_id);
    const QSet<QString> throughIds = throughViaLinkIdsAmong(links, asked, &group);

    const ProjectImage *opposite = nullptr;
    CADVia remembered;
    QPointF mappedCentre;
    for (const NearVia &candidate : std::as_const(near)) {
        if (throughIds.contains(candidate.via->inter_layer_link_id))
            continue;
        change.handled = true;
        if (opposite)
            return refused(change, QStringLiteral("Рядом несколько VIA на противоположной стороне. Увеличьте "
                                                  "масштаб и выберите точный центр."));
        opposite = candidate.layer;
        remembered = *candidate.via;
        mappedCentre = candidate.mapped;
    }
    if (!opposite)
        return change;
    if (clicked.isLocked())
        return refused(change, QStringLiteral("Слой заблокирован."));

    const QString linkId = remembered.inter_layer_link_id;
    for (const CADVia &via : clicked.vias()) {
        const bool near = distance(viaCentre(via), mappedCentre) <= pick;
        if (via.inter_layer_link_id == linkId && near) {
            change.viaId = via.id;
            return change;
        }
        if (via.inter_layer_link_id == linkId || near)
            return refused(change, QStringLiteral("На активном слое уже есть VIA этой связи или другая VIA рядом. "
                                                  "Проверьте существующую площадку."));
    }

    const ViaLinking::Link *found = nullptr;
    for (const ViaLinking::Link &link : links) {
        if (link.id == linkId && link.synchronization_group_id == group)
            found = &link;
    }
    ViaLinking::Link link = found ? *found : ViaLinking::Link();
    link.id = linkId;
    link.synchronization_group_id = group;

    const double drill = found && found->finished_drill_diameter_mm > 0.0 ? found->finished_drill_diameter_mm
                                                                          : remembered.drill_diameter_mm;
    if (!std::isfinite(drill) || !(drill > 0.0) || !std::isfinite(copperDiameterMillimeters) ||
        !(copperDiameterMillimeters > drill))
        return refused(change, QStringLiteral("Для восстановления VIA задайте площадку больше существующего сверления; "
                                              "проверьте диаметр отверстия на противоположной стороне."));
    link.finished_drill_diameter_mm = drill;

    const QString mismatch = QStringLiteral("Старая связь VIA имеет несовпадающие центры, диаметры или повторные "
                                            "площадки. Проверьте связь перед восстановлением.");
    link.members.clear();
    bool referencePresent = false;
    for (const ProjectImage &layer : layers) {
        if (!sameGroupCopper(layer, clicked))
            continue;
        const CADVia *member = nullptr;
        for (const CADVia &via : layer.vias()) {
            if (via.inter_layer_link_id != linkId)
                continue;
            if (member)
                return refused(change, mismatch);
            member = &via;
        }
        if (!member)
            continue;
        const std::optional<QPointF> mapped = mapViaCentreToLayer(cache, layer, viaCentre(*member), clicked);
        if (!mapped || !(distance(*mapped, mappedCentre) <= pick) || !std::isfinite(member->drill_diameter_mm) ||
            !(std::abs(member->drill_diameter_mm - drill) <= 1e-6))
            return refused(change, mismatch);
        link.members.append(ViaLinking::Member{layer.id(), member->id});
        if (layer.id() == link.master_layer_id && member->id == link.master_via_id)
            referencePresent = true;
    }
    if (!link.board_center_mm)
        link.board_center_mm = opposite->synchronizedOffsetMillimeters(viaCentre(remembered));

    CADVia restoredVia = makeContactView(link, clicked, mappedCentre, copperDiameterMillimeters);
    restoredVia.status = QStringLiteral("Restored linked VIA");
    if (!referencePresent) {
        if (clickedSide == kTop) {
            link.master_layer_id = clicked.id();
            link.master_via_id = restoredVia.id;
        } else {
            link.master_layer_id = opposite->id();
            link.master_via_id = remembered.id;
        }
    }
    link.members.append(ViaLinking::Member{clicked.id(), restoredVia.id});
    change.recordAppendedVias(clicked, {restoredVia});
    change.recordLink(link, found ? std::optional<ViaLinking::Link>(*found) : std::nullopt);
    change.viaId = restoredVia.id;
    return change;
}

} // namespace ViaStack
