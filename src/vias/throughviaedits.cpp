/*
 * Builds the changes that move a through VIA, edit its stack or repeat it at new centres. The
 * edits are made on copies and returned as a ThroughViaChange, with any problem reported in its
 * error. A centre given on one layer is mapped to the other layers of the stack, and a single
 * mapping that fails refuses the whole edit. Arrays go through ThroughViaArrayGenerator one
 * element at a time: generateElement makes and checks an element, toChange describes it, and
 * commit adds it to the working lists so that later elements are tested against it.
 */
#include "throughviaedits.h"

#include "layervialists.h"
#include "pointhelpers.h"
#include "throughviamodel.h"
#include "vialinks.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ViaStack {

namespace {

// Array elements closer than this to a foreign VIA on any stack layer are refused.
constexpr double kArrayOverlapMillimeters = 0.05;
// Cell coordinates beyond this are not packed into a grid key; such far-out VIAs are checked one by one.
constexpr double kMaximumCellCoordinate = 1073741824.0;

// Marks the change as handled, so the caller sees an edit that was tried and failed, not a VIA
// that belongs elsewhere. Whatever was recorded before the refusal stays in the change, so its
// error has to be read first.
ThroughViaChange refused(ThroughViaChange change, const QString &error) {
    change.handled = true;
    change.error = error;
    return change;
}

// Places a contact VIA exactly at a centre of its layer.
void setCentre(CADVia &via, const QPointF &centre) {
    via.precise_image_center = centre;
    via.center = roundPointClamped(centre);
}

// Packs the column into the upper and the row into the lower 32 bits. A negative value keeps its
// 32-bit pattern: column 1, row -1 gives 0x00000001FFFFFFFF. Two cells can share no key as long as
// both values fit 32 bits, which the limit of 2^30 in cellCoordinates ensures.
quint64 cellKey(qint64 column, qint64 row) {
    return (quint64(quint32(qint32(column))) << 32) | quint64(quint32(qint32(row)));
}

// The cell of centres too far out for a key of their own.
constexpr qint64 kFarCell = qint64(kMaximumCellCoordinate) + 1;

// Rounds down instead of towards zero, so the cells beside zero are as wide as the others: with a
// cell size of 0.5 the point (1.2, -0.1) lies in column 2, row -1. When it returns false, column
// and row are left as they were.
bool cellCoordinates(const QPointF &point, double cellSize, qint64 *column, qint64 *row) {
    const double x = std::floor(point.x() / cellSize);
    const double y = std::floor(point.y() / cellSize);
    // The comparisons are negated so that NaN is refused too: every comparison with NaN is false.
    if (!(std::abs(x) <= kMaximumCellCoordinate) || !(std::abs(y) <= kMaximumCellCoordinate))
        return false;
    *column = qint64(x);
    *row = qint64(y);
    return true;
}

} // namespace

// Places every contact from the one new centre, given in pixels of layerId, and not by shifting
// its old centre. The contacts therefore line up afterwards wherever they were before. A VIA
// without a through link gives a change that is not handled and has no error.
ThroughViaChange moveThroughVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                const QString &layerId, const QString &viaId, const QPointF &newCentre,
                                MoveParts parts) {
    ThroughViaChange change;
    const ProjectImage *layer = findLayerById(layers, layerId);
    const ViaLinking::Link *old = layer ? findThroughViaLink(links, *layer, viaId) : nullptr;
    if (!old)
        return change;
    change.handled = true;
    ViaLinking::Link link = *old;
    LayerCanvasRectCache cache = makeCanvasRectCache(layers);

    const ProjectImage *reference = findLayerById(layers, link.master_layer_id);
    if (!reference)
        return refused(change, QStringLiteral("Опорный слой сквозной VIA отсутствует."));
    QString error;
    const std::optional<QPointF> onReference = mapViaCentreToLayer(cache, *layer, newCentre, *reference, &error);
    if (!onReference)
        return refused(change, error);
    // The board centre is measured on the master layer, and the same value goes into the moved
    // contacts below, so link and contacts agree.
    link.board_center_mm = reference->synchronizedOffsetMillimeters(*onReference);

    // The mapped centres are dropped here. The loop only makes sure that the new centre exists on
    // every stack layer, passages included. Nothing is written to a passage layer, so its lock
    // does not matter.
    for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
        const ProjectImage *stackLayer = findLayerById(layers, entry.layer_id);
        if (!stackLayer)
            return refused(change, QStringLiteral("Слой сквозной VIA отсутствует: %1").arg(entry.layer_id));
        if (!mapViaCentreToLayer(cache, *layer, newCentre, *stackLayer, &error))
            return refused(change, error);
    }

    const bool passes =
        std::any_of(link.through_stack->layers.cbegin(), link.through_stack->layers.cend(),
                    [](const ThroughViaStackLayer &entry) { return entry.mode == ThroughViaStackLayer::Passage; });
    // Only a written change, or one whose passages are checked, needs the moved lists: changing a contact copies its
    // layer's whole list.
    const bool moveContacts = parts == MoveParts::Whole || passes;
    LayerViaLists edits;
    // Every contact is found and placed first (a move changes no id, so each is where it was found); then the member
    // layers' lists are copied together, side by side, and the contacts moved in the copies.
    struct Contact {
        const ProjectImage *layer;
        qsizetype at;
        QPointF centre;
    };
    std::vector<Contact> contacts;
    // These checks run whatever parts asks for, so a move that would be refused as a whole is also
    // refused when only a part of it is wanted.
    for (const ViaLinking::Member &member : std::as_const(link.members)) {
        const ProjectImage *memberLayer = findLayerById(layers, member.layer_id);
        if (!memberLayer || memberLayer->isLocked())
            return refused(change, QStringLiteral("Связанный слой отсутствует или заблокирован."));
        const QList<CADVia> &vias = edits.current(*memberLayer);
        const auto found =
            std::find_if(vias.cbegin(), vias.cend(), [&member](const CADVia &via) { return via.id == member.via_id; });
        if (found == vias.cend())
            return refused(change, QStringLiteral("Контакт сквозной VIA отсутствует."));
        const qsizetype at = found - vias.cbegin();
        const std::optional<QPointF> centre = mapViaCentreToLayer(cache, *layer, newCentre, *memberLayer, &error);
        if (!centre)
            return refused(change, error);
        contacts.push_back(Contact{memberLayer, at, *centre});
    }
    if (moveContacts) {
        std::vector<const ProjectImage *> memberLayers;
        for (const Contact &contact : contacts)
            memberLayers.push_back(contact.layer);
        edits.detachAll(memberLayers);
        for (const Contact &moved : contacts) {
            CADVia &contact = edits.changeAt(*moved.layer, moved.at);
            setCentre(contact, moved.centre);
            contact.board_center_mm = link.board_center_mm;
        }
    }
    edits.recordInto(change);
    change.recordLink(link, *old);
    change.viaId = viaId;
    // The contacts were not moved in this case, so any lists recorded as the after state would
    // still show the old centres. They are dropped together with the writes, and the after state
    // is left with the moved link.
    if (!moveContacts) {
        change.after.layers.clear();
        change.writes.clear();
    }
    return change;
}

// Rebuilds the contacts from the edited stack, one layer at a time: the old contact is taken out
// of the list, then appended again with the new sizes, or made anew if there was none. A passage
// gets nothing back. The member list starts empty and is refilled in stack order.
ThroughViaChange applyStackEdit(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                const QString &layerId, const QString &viaId, const ThroughViaStack &editedStack,
                                double finishedDrillMillimeters) {
    ThroughViaChange change;
    const ProjectImage *layer = findLayerById(layers, layerId);
    const ViaLinking::Link *old = layer ? findThroughViaLink(links, *layer, viaId) : nullptr;
    if (!old) {
        change.error = QStringLiteral("Сквозная VIA не найдена.");
        return change;
    }
    change.handled = true;
    QString error;
    if (!validateViaStack(editedStack, finishedDrillMillimeters, &error))
        return refused(change, error);
    const QList<ThroughViaStackLayer> &oldEntries = old->through_stack->layers;
    // Equal counts let the loop below index both lists with the same i. Together with its test of
    // the layer ids, this limits the edit to what each entry holds, not which layers there are or
    // their order.
    if (editedStack.layers.size() != oldEntries.size())
        return refused(change, QStringLiteral("Редактор не изменяет состав физических слоёв."));

    ViaLinking::Link link = *old;
    link.through_stack = editedStack;
    link.finished_drill_diameter_mm = finishedDrillMillimeters;
    link.members.clear();
    LayerCanvasRectCache cache = makeCanvasRectCache(layers);
    const ProjectImage *master = findLayerById(layers, old->master_layer_id);
    // The position comes from the master contact, not from the VIA the edit was started on. If
    // there is none, the first layer in the loop refuses the edit in the same way as a failed
    // mapping.
    const std::optional<QPointF> masterCentre = masterViaCentre(layers, *old);

    for (qsizetype i = 0; i < editedStack.layers.size(); ++i) {
        const ThroughViaStackLayer &entry = editedStack.layers.at(i);
        if (entry.layer_id != oldEntries.at(i).layer_id)
            return refused(change, QStringLiteral("Порядок физических слоёв изменять здесь нельзя."));
        const ProjectImage *stackLayer = findLayerById(layers, entry.layer_id);
        // Every stack layer must be unlocked, even one whose entry did not change, because each of
        // them gets a new list.
        if (!stackLayer || stackLayer->isLocked())
            return refused(change, QStringLiteral("Слой %1 отсутствует или заблокирован.").arg(entry.layer_id));
        const std::optional<QPointF> centre =
            master && masterCentre ? mapViaCentreToLayer(cache, *master, *masterCentre, *stackLayer) : std::nullopt;
        if (!centre)
            return refused(change, QStringLiteral("Проверьте калибровку и границы слоя %1.").arg(entry.layer_id));

        QList<CADVia> vias = stackLayer->vias();
        std::optional<CADVia> existing;
        // The contact is looked up by link id and not through the old members, so a second VIA of
        // this link on the same layer is noticed. It refuses the edit, as it would be unclear
        // which of the two to keep.
        for (qsizetype v = 0; v < vias.size(); ++v) {
            if (vias.at(v).inter_layer_link_id != link.id)
                continue;
            if (existing)
                return refused(change, QStringLiteral("Дублированный контакт VIA в слое %1.").arg(entry.layer_id));
            existing = vias.at(v);
        }
        if (existing)
            vias.removeIf([&link](const CADVia &via) { return via.inter_layer_link_id == link.id; });

        if (entry.mode == ThroughViaStackLayer::Passage) {
            // The master contact has to stay, since the centre of the whole VIA is read from it.
            if (entry.layer_id == link.master_layer_id)
                return refused(change, QStringLiteral("Опорный контакт физической VIA нельзя сделать проходом."));
        } else {
            // An existing contact keeps its id and the fields not set below, so references to it
            // by id still hold.
            CADVia contact =
                existing ? *existing : makeContactView(link, *stackLayer, *centre, entry.copper_diameter_mm);
            setCentre(contact, *centre);
            contact.board_center_mm = link.board_center_mm;
            // Half the diameter, converted to pixels of this layer: 0.6 mm of copper at 0.01 mm
            // per pixel gives a radius of 30 pixels.
            contact.radius_px = entry.copper_diameter_mm / (2.0 * stackLayer->millimetersPerPixel());
            contact.copper_diameter_mm = entry.copper_diameter_mm;
            contact.drill_diameter_mm = finishedDrillMillimeters;
            if (entry.layer_id == link.master_layer_id)
                link.master_via_id = contact.id;
            // Set only if the layer the edit was started on still has a contact; when that layer
            // became a passage, there is no VIA to name.
            if (entry.layer_id == layerId)
                change.viaId = contact.id;
            link.members.append(ViaLinking::Member{entry.layer_id, contact.id});
            vias.append(contact);
        }
        // Passages are recorded as well, because this is how a contact that became a passage
        // leaves its layer's list.
        change.recordLayerVias(*stackLayer, vias);
    }
    change.recordLink(link, *old);
    return change;
}

// Runs a generator for a single element. Nothing is committed, so the before state is each layer's
// own list.
ThroughViaChange generateThroughViaArray(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                         const QString &activeLayerId, const QString &sourceViaId,
                                         const QPointF &newCentre, const QString &requestedViaId) {
    ThroughViaArrayGenerator generator(layers, links);
    return generator.toChange(generator.generateElement(activeLayerId, sourceViaId, newCentre, requestedViaId));
}

// The cache keeps the address of the layer list, so that list must stay in place for as long as
// the generator is used.
ThroughViaArrayGenerator::ThroughViaArrayGenerator(const QList<ProjectImage> &layers,
                                                   const QList<ViaLinking::Link> &links)
    : m_layers(layers), m_links(links) {
    m_cache.layers = &m_layers;
}

// Gives the working list once commit has touched the layer, otherwise the layer's own. The
// reference must not be kept across a commit, which can append to that list or add another to the
// hash.
const QList<CADVia> &ThroughViaArrayGenerator::viasOf(const ProjectImage &layer) const {
    const auto working = m_working.constFind(layer.id());
    return working != m_working.constEnd() ? *working : layer.vias();
}

// Finds the source link once per pair of layer and VIA. The separator in the key keeps pairs apart
// that would otherwise join to the same text, such as "a" with "bc" and "ab" with "c".
const ViaLinking::Link *ThroughViaArrayGenerator::sourceLink(const ProjectImage &active, const QString &sourceViaId) {
    // Links are only appended while generating, so the first match stays the first.
    const QString key = active.id() + QChar(0x001F) + sourceViaId;
    const auto known = m_sourceLinks.constFind(key);
    if (known != m_sourceLinks.constEnd())
        return *known >= 0 ? &m_links.at(*known) : nullptr;
    const ViaLinking::Link *link = findThroughViaLink(m_links, active, sourceViaId);
    // The position is kept instead of the pointer, because appending to m_links can move its
    // elements. The value -1 stands for a search that found nothing.
    m_sourceLinks.insert(key, link ? link - m_links.constData() : -1);
    return link;
}

// Copies the source VIA to a new centre, given in pixels of the active layer. The working lists
// and links stay as they are until the element is committed, so a refused element leaves no trace
// in them.
ThroughViaArrayGenerator::Element ThroughViaArrayGenerator::generateElement(const QString &activeLayerId,
                                                                            const QString &sourceViaId,
                                                                            const QPointF &newCentre,
                                                                            const QString &requestedViaId) {
    Element element;
    const auto refuse = [&element](const QString &error) {
        element.error = error;
        return element;
    };
    const ProjectImage *active = findLayerById(m_layers, activeLayerId);
    const ViaLinking::Link *source = active ? sourceLink(*active, sourceViaId) : nullptr;
    if (!source || !source->through_stack)
        return refuse(QStringLiteral("Исходная сквозная VIA не найдена."));
    // A refusal before this point leaves the element unhandled, one after it counts as handled.
    element.handled = true;
    QString error;
    if (!validateViaStack(*source->through_stack, source->finished_drill_diameter_mm, &error))
        return refuse(error);

    ViaLinking::Link &link = element.link;
    // The copy brings along the stack, the drill and the master layer. The id must be new, and the
    // members and the master VIA id are emptied because they name the source's contacts; the check
    // after the loop relies on the empty master id.
    link = *source;
    link.id = makePrefixedUuid(QStringLiteral("via_physical_"));
    link.members.clear();
    link.master_via_id.clear();

    const ProjectImage *reference = findLayerById(m_layers, link.master_layer_id);
    if (!reference)
        return refuse(QStringLiteral("Опорный слой сквозной VIA отсутствует."));
    const std::optional<QPointF> onReference = mapViaCentreToLayer(m_cache, *active, newCentre, *reference, &error);
    if (!onReference)
        return refuse(error);
    link.board_center_mm = reference->synchronizedOffsetMillimeters(*onReference);

    bool madeOnActive = false;
    for (const ThroughViaStackLayer &entry : std::as_const(link.through_stack->layers)) {
        const ProjectImage *layer = findLayerById(m_layers, entry.layer_id);
        if (!layer || layer->isLocked())
            return refuse(QStringLiteral("Слой сквозной VIA отсутствует или заблокирован: %1").arg(entry.layer_id));
        const std::optional<QPointF> centre = mapViaCentreToLayer(m_cache, *active, newCentre, *layer, &error);
        if (!centre)
            return refuse(error);
        // The distance in pixels of this layer: 0.05 mm at 0.01 mm per pixel is 5 pixels. The
        // lower bound keeps a pixel size of zero from dividing.
        const double radius = kArrayOverlapMillimeters / std::max(layer->millimetersPerPixel(), 1e-12);
        // This runs before the mode is looked at, so passages are tested as well as contacts. Only
        // VIAs of the source link are exempt; elements committed earlier have link ids of their
        // own and count as foreign.
        if (hasForeignViaNear(*layer, *centre, radius, source->id))
            return refuse(
                QStringLiteral("Массив сквозных VIA пересекается с существующей VIA на слое «%1».").arg(layer->name()));
        if (entry.mode != ThroughViaStackLayer::Contact)
            continue;
        const auto member =
            std::find_if(source->members.cbegin(), source->members.cend(),
                         [&entry](const ViaLinking::Member &m) { return m.layer_id == entry.layer_id; });
        if (member == source->members.cend())
            return refuse(QStringLiteral("Не найден контакт исходной VIA на слое «%1».").arg(layer->name()));
        const QList<CADVia> &vias = viasOf(*layer);
        const auto sourceContact =
            std::find_if(vias.cbegin(), vias.cend(), [&member](const CADVia &via) { return via.id == member->via_id; });
        if (sourceContact == vias.cend())
            return refuse(QStringLiteral("На слое «%1» отсутствует контакт исходной VIA.").arg(layer->name()));

        CADVia contact = *sourceContact;
        const bool onActive = layer == active;
        // The requested id can serve one VIA only, so it goes to the contact on the active layer,
        // and the contacts on other layers get generated ids.
        contact.id = onActive && !requestedViaId.isEmpty() ? requestedViaId
                                                           : makePrefixedUuid(QStringLiteral("via_stack_view_"));
        contact.inter_layer_link_id = link.id;
        setCentre(contact, *centre);
        contact.board_center_mm = link.board_center_mm;
        contact.copper_diameter_mm = entry.copper_diameter_mm;
        contact.radius_px = entry.copper_diameter_mm / (2.0 * layer->millimetersPerPixel());
        contact.drill_diameter_mm = link.finished_drill_diameter_mm;
        contact.status = QStringLiteral("Manual");
        contact.comment = QStringLiteral("Generated through VIA array");
        link.members.append(ViaLinking::Member{layer->id(), contact.id});
        if (layer == reference)
            link.master_via_id = contact.id;
        if (onActive) {
            element.viaId = contact.id;
            madeOnActive = true;
        }
        element.contacts.append({layer->id(), contact});
    }
    // The loop makes no contact on a passage layer, so either one can be missing here. Both are
    // needed: the link names its master contact, and viaId names the new VIA on the active layer.
    if (link.master_via_id.isEmpty() || !madeOnActive)
        return refuse(QStringLiteral("Массив сквозных VIA не содержит контакта на активном и MASTER-слое."));
    return element;
}

// The before lists are the current working lists, so the order of calls matters. For the second
// element of an array, call this after the first is committed and before the second is; otherwise
// its before state lacks the first element or already holds the second.
ThroughViaChange ThroughViaArrayGenerator::toChange(const Element &element) const {
    ThroughViaChange change;
    change.handled = element.handled;
    change.error = element.error;
    if (!element.error.isEmpty() || !element.handled)
        return change;
    change.viaId = element.viaId;
    for (const auto &[layerId, contact] : element.contacts) {
        const ProjectImage *layer = findLayerById(m_layers, layerId);
        const QList<CADVia> &vias = viasOf(*layer);
        change.before.layers.append(LayerVias{layerId, vias});
        change.after.layers.append(LayerVias{layerId, vias + QList<CADVia>{contact}});
    }
    // There was no such link before, so the before side is empty.
    change.recordLink(element.link, std::nullopt);
    return change;
}

// Adds the element to the working state and ignores one that is refused or unhandled. The first
// commit on a layer copies that layer's list; later ones append to the copy.
void ThroughViaArrayGenerator::commit(const Element &element) {
    if (!element.handled || !element.error.isEmpty())
        return;
    for (const auto &[layerId, contact] : element.contacts) {
        auto working = m_working.find(layerId);
        if (working == m_working.end()) {
            const ProjectImage *layer = findLayerById(m_layers, layerId);
            working = m_working.insert(layerId, layer ? layer->vias() : QList<CADVia>());
        }
        working->append(contact);
        // New VIAs go to the end, so the places already in the grid stay right and only one is
        // added. A layer without a grid gets one from its full list at the next query that needs
        // it.
        const auto grid = m_grids.find(layerId);
        if (grid != m_grids.end())
            indexVia(*grid, contact, int(working->size() - 1));
    }
    m_links.append(element.link);
}

// Writes the working lists into a copy, so m_layers keeps its own lists and the generator can go
// on.
QList<ProjectImage> ThroughViaArrayGenerator::layers() const {
    QList<ProjectImage> result = m_layers;
    for (ProjectImage &layer : result) {
        const auto working = m_working.constFind(layer.id());
        if (working != m_working.constEnd())
            layer.setVias(*working);
    }
    return result;
}

void ThroughViaArrayGenerator::indexVia(CentreGrid &grid, const CADVia &via, int index) const {
    // A centre that is not finite is never within reach; one too far out for a key sits in one far cell, which
    // every query also scans.
    const QPointF centre = viaCentre(via);
    if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()))
        return;
    qint64 column = 0;
    qint64 row = 0;
    if (!cellCoordinates(centre, grid.cellSize, &column, &row))
        column = row = kFarCell;
    grid.cells[cellKey(column, row)].push_back(index);
}

// Tells whether a VIA of another link lies within the radius, the exact distance included. The
// grid only narrows down which VIAs are measured, so it gives the same answer as going through the
// whole list.
bool ThroughViaArrayGenerator::hasForeignViaNear(const ProjectImage &layer, const QPointF &centre, double radius,
                                                 const QString &linkId) {
    const QList<CADVia> &vias = viasOf(layer);
    const auto foreignNear = [&](int i) {
        const CADVia &via = vias.at(i);
        return via.inter_layer_link_id != linkId && QLineF(viaCentre(via), centre).length() <= radius;
    };
    qint64 left = 0, top = 0, right = 0, bottom = 0;
    // A radius that is not positive and finite cannot be a cell size, and a corner beyond the
    // limit has no key, so each VIA is measured instead.
    if (!(std::isfinite(radius) && radius > 0.0) ||
        !cellCoordinates(centre - QPointF(radius, radius), radius, &left, &top) ||
        !cellCoordinates(centre + QPointF(radius, radius), radius, &right, &bottom)) {
        for (int i = 0; i < vias.size(); ++i) {
            if (foreignNear(i))
                return true;
        }
        return false;
    }
    auto grid = m_grids.find(layer.id());
    // Cells are as wide as the radius they were made for, so another radius needs a new grid,
    // which replaces the old one of this layer.
    if (grid == m_grids.end() || grid->cellSize != radius) {
        CentreGrid fresh;
        fresh.cellSize = radius;
        for (int i = 0; i < vias.size(); ++i)
            indexVia(fresh, vias.at(i), i);
        grid = m_grids.insert(layer.id(), fresh);
    }
    const auto scanCell = [&](qint64 column, qint64 row) {
        const auto cell = grid->cells.constFind(cellKey(column, row));
        if (cell == grid->cells.constEnd())
            return false;
        return std::any_of(cell->cbegin(), cell->cend(), foreignNear);
    };
    // One cell more on every side covers rounding in the cell division.
    for (qint64 column = left - 1; column <= right + 1; ++column) {
        for (qint64 row = top - 1; row <= bottom + 1; ++row) {
            if (scanCell(column, row))
                return true;
        }
    }
    return scanCell(kFarCell, kFarCell);
}

} // namespace ViaStack
