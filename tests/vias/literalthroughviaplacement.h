/*
 * Works out what a through-VIA click would change, without altering the layers or links it is
 * given: the result is a ThroughViaChange with new VIAs, the changed link and the VIA to select.
 * placeThroughVia tries, in this order, a contact on a through VIA under the click, the restoring
 * of a linked VIA remembered on the opposite side, and a new through VIA. An unhandled change
 * means that the click is not a through-VIA matter; a handled one with an error is a refusal.
 * Distances are in pixels of the layer on which both points lie.
 */
#pragma once

// The through-VIA placement as the plain whole computation: every VIA of every layer indexed and a layer-pair mapping
// prepared for every through link and every VIA mapped, for the tests to compare the placement with.

#include "throughviamodel.h"
#include "throughviaplacement.h"
#include "vialinks.h"

#include <QLineF>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace literal {

using namespace ViaStack;

namespace {

const QString kTop = QStringLiteral("TOP");
const QString kBottom = QStringLiteral("BOTTOM");
const QString kInner = QStringLiteral("INNER");

double distance(const QPointF &a, const QPointF &b) {
    return QLineF(a, b).length();
}

bool isOuterSide(const QString &side) {
    return side == kTop || side == kBottom;
}

// Setting handled keeps the caller from trying the next possibility: a refused click must not fall
// through to another kind of VIA.
ThroughViaChange refused(ThroughViaChange change, const QString &error) {
    change.handled = true;
    change.error = error;
    return change;
}

// Holds for the clicked layer too, so callers that look for other layers leave it out by address.
bool sameGroupCopper(const ProjectImage &layer, const ProjectImage &clicked) {
    return isSynchronizedCopperLayer(layer) && layer.synchronizationGroupId() == clicked.synchronizationGroupId();
}

// A null group takes the through links of all groups.
QSet<QString> throughViaLinkIds(const QList<ViaLinking::Link> &links, const QString *group) {
    QSet<QString> ids;
    for (const ViaLinking::Link &link : links) {
        if (link.through_stack && (!group || link.synchronization_group_id == *group))
            ids.insert(link.id);
    }
    return ids;
}

// The link must have a through_stack, which is read without a check; placeThroughVia tests it
// first.
bool stackHasLayer(const ViaLinking::Link &link, const QString &layerId) {
    return std::any_of(link.through_stack->layers.cbegin(), link.through_stack->layers.cend(),
                       [&layerId](const ThroughViaStackLayer &entry) { return entry.layer_id == layerId; });
}

// A click within the pick radius of a through VIA's centre on the clicked layer: select its contact there, or
// add one when the hole only passes.
ThroughViaChange addContactToPickedVia(const ViaLinking::Link &picked, const QPointF &centre,
                                       const ProjectImage &clicked, double copperDiameter) {
    ThroughViaChange change;
    change.handled = true;
    // Comes before the search, so a locked layer refuses the click even when its contact already
    // exists.
    if (clicked.isLocked())
        return refused(change, QStringLiteral("Слой заблокирован."));
    for (const CADVia &via : clicked.vias()) {
        if (via.inter_layer_link_id == picked.id) {
            change.viaId = via.id;
            return change;
        }
    }
    // The changes go into a copy, because recordLink needs the untouched link as the earlier
    // state.
    ViaLinking::Link link = picked;
    QString error;
    // Turns the layer's entry in the stack from a passing hole into a contact. The drill stays
    // that of the link, as one hole runs through the whole stack. A failure returns before
    // anything is recorded.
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
    // Without both outer sides the group cannot hold a through VIA, and the change goes back
    // unhandled rather than as an error.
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
    // The sort has put equal numbers side by side, so comparing neighbours finds duplicates: 1, 2,
    // 2 fails at the third layer. Gaps are allowed; 1 and 3 pass.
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
    // mapped runs parallel to order, so its first point is on TOP and its last on BOTTOM. The
    // inner layers are mapped as well, though they get no contact: one layer to which the click
    // cannot be carried over is enough to refuse the VIA.
    for (const ProjectImage *layer : std::as_const(order)) {
        QString error;
        const std::optional<QPointF> point = mapViaCentreToLayer(cache, clicked, click, *layer, &error);
        if (!point)
            return refused(change, error);
        layerIds.append(layer->id());
        mapped.append(*point);
    }
    // Locks of inner layers do not matter, since no VIA is added there.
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
        // The radius is in pixels of the clicked layer and is carried over through millimetres: 10
        // px at 0.1 mm per pixel is 1 mm, or 20 px on a layer at 0.05.
        const double radius = pickRadius * clicked.millimetersPerPixel() / side.layer->millimetersPerPixel();
        for (const CADVia &via : side.layer->vias()) {
            if (distance(viaCentre(via), side.centre) <= radius)
                return refused(change,
                               QStringLiteral("В месте установки уже есть VIA. Выберите её; второй проход не создан."));
        }
        const CADVia contact = makeContactView(link, *side.layer, side.centre, copperDiameter);
        // The TOP contact is the reference of the link, matching master_layer_id and the board
        // centre taken from TOP above.
        if (side.layer == top)
            link.master_via_id = contact.id;
        // The contact on the clicked side is the one to select. Comparing addresses works because
        // clicked is an element of layers.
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

inline ThroughViaChange restoreLinkedVia(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                                         const QList<ViaLinking::Link> &links, const ProjectImage &clicked,
                                         const QPointF &clickPixel, double copperDiameterMillimeters,
                                         double pickRadiusPixels);

inline ThroughViaChange placeThroughVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                        const QString &clickedLayerId, const QPointF &clickPixel,
                                        double copperDiameterMillimeters, double drillDiameterMillimeters,
                                        double pickRadiusPixels) {
    // A negative radius or NaN becomes zero, and then a centre must be hit exactly.
    const double pick = pickRadiusPixels > 0.0 ? pickRadiusPixels : 0.0;
    const ProjectImage *clicked = findLayerById(layers, clickedLayerId);
    if (!clicked || !isSynchronizedCopperLayer(*clicked))
        return ThroughViaChange();

    const ViaCentreIndex centres = indexViaCentres(layers);
    LayerCanvasRectCache cache = makeCanvasRectCache(layers);
    const QString group = clicked->synchronizationGroupId();

    const ViaLinking::Link *picked = nullptr;
    QPointF pickedCentre;
    for (const ViaLinking::Link &link : links) {
        // The stack is tested first, as stackHasLayer reads it; a VIA whose stack does not include
        // the clicked layer cannot be picked there.
        if (!link.through_stack || link.synchronization_group_id != group || !stackHasLayer(link, clicked->id()))
            continue;
        const std::optional<QPointF> centre = masterCentreOnLayer(cache, layers, link, *clicked, centres);
        // Written as a negated <= so that a NaN distance counts as a miss.
        if (!centre || !(distance(*centre, clickPixel) <= pick))
            continue;
        // With two centres in reach the choice would depend on the order of the links, so the
        // click is refused.
        if (picked)
            return refused(ThroughViaChange(),
                           QStringLiteral("Рядом несколько сквозных VIA. Увеличьте масштаб и выберите нужный центр."));
        picked = &link;
        pickedCentre = *centre;
    }
    if (picked)
        return addContactToPickedVia(*picked, pickedCentre, *clicked, copperDiameterMillimeters);

    // Has to come before createThroughVia, which would refuse the same spot because of the VIA it
    // finds on the opposite side.
    ThroughViaChange restored =
        restoreLinkedVia(cache, layers, links, *clicked, clickPixel, copperDiameterMillimeters, pick);
    if (restored.handled)
        return restored;

    // Through VIAs were already looked for above, so theirs are skipped here; a VIA without a link
    // counts as ordinary.
    if (clicked->gerberLayerSide() == kInner) {
        // Over the projection of another layer's ordinary VIA the editor places an ordinary VIA.
        const QSet<QString> throughIds = throughViaLinkIds(links, nullptr);
        for (const ProjectImage &layer : layers) {
            if (&layer == clicked || !sameGroupCopper(layer, *clicked))
                continue;
            for (const CADVia &via : layer.vias()) {
                if (throughIds.contains(via.inter_layer_link_id))
                    continue;
                const std::optional<QPointF> mapped = mapViaCentreToLayer(cache, layer, viaCentre(via), *clicked);
                if (mapped && distance(*mapped, clickPixel) <= pick)
                    return ThroughViaChange();
            }
        }
    }
    // On an inner layer this can end in a refusal or an unhandled change but not in a new VIA.
    return createThroughVia(cache, layers, *clicked, clickPixel, copperDiameterMillimeters, drillDiameterMillimeters,
                            pick);
}

inline ThroughViaChange restoreLinkedVia(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                                         const QList<ViaLinking::Link> &links, const ProjectImage &clicked,
                                         const QPointF &clickPixel, double copperDiameterMillimeters,
                                         double pickRadiusPixels) {
    const double pick = pickRadiusPixels > 0.0 ? pickRadiusPixels : 0.0;
    ThroughViaChange change;
    const QString clickedSide = clicked.gerberLayerSide();
    if (!isOuterSide(clickedSide))
        return change;
    const QString group = clicked.synchronizationGroupId();
    const QSet<QString> throughIds = throughViaLinkIds(links, &group);

    const ProjectImage *opposite = nullptr;
    CADVia remembered;
    QPointF mappedCentre;
    for (const ProjectImage &layer : layers) {
        const QString side = layer.gerberLayerSide();
        if (&layer == &clicked || !sameGroupCopper(layer, clicked) || side == clickedSide || !isOuterSide(side))
            continue;
        for (const CADVia &via : layer.vias()) {
            // A VIA without a link has nothing to restore, and through links are dealt with by the
            // pick in placeThroughVia.
            if (via.inter_layer_link_id.isEmpty() || throughIds.contains(via.inter_layer_link_id))
                continue;
            const std::optional<QPointF> mapped = mapViaCentreToLayer(cache, layer, viaCentre(via), clicked);
            if (!mapped || !(distance(*mapped, clickPixel) <= pick))
                continue;
            // From here on the click belongs to the restoring, whether it succeeds or is refused.
            change.handled = true;
            if (opposite)
                return refused(change, QStringLiteral("Рядом несколько VIA на противоположной стороне. Увеличьте "
                                                      "масштаб и выберите точный центр."));
            opposite = &layer;
            remembered = via;
            mappedCentre = *mapped;
        }
    }
    if (!opposite)
        return change;
    if (clicked.isLocked())
        return refused(change, QStringLiteral("Слой заблокирован."));

    const QString linkId = remembered.inter_layer_link_id;
    // Three cases: the same link at the same place is selected; the same link elsewhere, or
    // another VIA at this place, is refused, since a second contact would double the link or crowd
    // the existing pad.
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
    // A VIA can carry a link id for which no link is stored; then a fresh link takes over that id
    // and the group.
    ViaLinking::Link link = found ? *found : ViaLinking::Link();
    link.id = linkId;
    link.synchronization_group_id = group;

    // The drill stored in the link wins over that of the VIA, unless it is not above zero or there
    // is no link.
    const double drill = found && found->finished_drill_diameter_mm > 0.0 ? found->finished_drill_diameter_mm
                                                                          : remembered.drill_diameter_mm;
    // NaN fails these checks too. The pad must be strictly larger than the hole: 0.6 on a 0.6
    // drill is refused.
    if (!std::isfinite(drill) || !(drill > 0.0) || !std::isfinite(copperDiameterMillimeters) ||
        !(copperDiameterMillimeters > drill))
        return refused(change, QStringLiteral("Для восстановления VIA задайте площадку больше существующего сверления; "
                                              "проверьте диаметр отверстия на противоположной стороне."));
    link.finished_drill_diameter_mm = drill;

    const QString mismatch = QStringLiteral("Старая связь VIA имеет несовпадающие центры, диаметры или повторные "
                                            "площадки. Проверьте связь перед восстановлением.");
    // The member list is rebuilt from the VIAs found on the layers instead of taken from the
    // stored link, which may name VIAs that are gone.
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
        // The members must lie over one another within the pick radius and share the drill to 1e-6
        // mm; otherwise they cannot be one hole.
        const std::optional<QPointF> mapped = mapViaCentreToLayer(cache, layer, viaCentre(*member), clicked);
        if (!mapped || !(distance(*mapped, mappedCentre) <= pick) || !std::isfinite(member->drill_diameter_mm) ||
            !(std::abs(member->drill_diameter_mm - drill) <= 1e-6))
            return refused(change, mismatch);
        link.members.append(ViaLinking::Member{layer.id(), member->id});
        // Notes whether the link's reference VIA still exists where the link says.
        if (layer.id() == link.master_layer_id && member->id == link.master_via_id)
            referencePresent = true;
    }
    if (!link.board_center_mm)
        link.board_center_mm = opposite->synchronizedOffsetMillimeters(viaCentre(remembered));

    CADVia restoredVia = makeContactView(link, clicked, mappedCentre, copperDiameterMillimeters);
    restoredVia.status = QStringLiteral("Restored linked VIA");
    // A lost reference is replaced by the VIA on TOP: the restored one when TOP was clicked,
    // otherwise the remembered one, which then lies on TOP.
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

} // namespace literal
