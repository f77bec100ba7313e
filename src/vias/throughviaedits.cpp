#include "throughviaedits.h"

#include "layervialists.h"
#include "pointhelpers.h"
#include "throughviamodel.h"
#include "vialinks.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace ViaStack {

namespace {

// Array elements closer than this to a foreign VIA on any stack layer are refused.
constexpr double kArrayOverlapMillimeters = 0.05;
// Cell coordinates beyond this are not packed into a grid key; such far-out VIAs are checked one by one.
constexpr double kMaximumCellCoordinate = 1073741824.0;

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

quint64 cellKey(qint64 column, qint64 row) {
    return (quint64(quint32(qint32(column))) << 32) | quint64(quint32(qint32(row)));
}

bool cellCoordinates(const QPointF &point, double cellSize, qint64 *column, qint64 *row) {
    const double x = std::floor(point.x() / cellSize);
    const double y = std::floor(point.y() / cellSize);
    if (!(std::abs(x) <= kMaximumCellCoordinate) || !(std::abs(y) <= kMaximumCellCoordinate))
        return false;
    *column = qint64(x);
    *row = qint64(y);
    return true;
}

} // namespace

ThroughViaChange moveThroughVia(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                const QString &layerId, const QString &viaId, const QPointF &newCentre) {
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
    link.board_center_mm = reference->synchronizedOffsetMillimeters(*onReference);

    for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
        const ProjectImage *stackLayer = findLayerById(layers, entry.layer_id);
        if (!stackLayer)
            return refused(change, QStringLiteral("Слой сквозной VIA отсутствует: %1").arg(entry.layer_id));
        if (!mapViaCentreToLayer(cache, *layer, newCentre, *stackLayer, &error))
            return refused(change, error);
    }

    LayerViaLists edits;
    for (const ViaLinking::Member &member : std::as_const(link.members)) {
        const ProjectImage *memberLayer = findLayerById(layers, member.layer_id);
        if (!memberLayer || memberLayer->isLocked())
            return refused(change, QStringLiteral("Связанный слой отсутствует или заблокирован."));
        QList<CADVia> &vias = edits.vias(*memberLayer);
        const auto found =
            std::find_if(vias.begin(), vias.end(), [&member](const CADVia &via) { return via.id == member.via_id; });
        if (found == vias.end())
            return refused(change, QStringLiteral("Контакт сквозной VIA отсутствует."));
        const std::optional<QPointF> centre = mapViaCentreToLayer(cache, *layer, newCentre, *memberLayer, &error);
        if (!centre)
            return refused(change, error);
        setCentre(*found, *centre);
        found->board_center_mm = link.board_center_mm;
    }
    edits.recordInto(change);
    change.recordLink(link, *old);
    change.viaId = viaId;
    return change;
}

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
    if (editedStack.layers.size() != oldEntries.size())
        return refused(change, QStringLiteral("Редактор не изменяет состав физических слоёв."));

    ViaLinking::Link link = *old;
    link.through_stack = editedStack;
    link.finished_drill_diameter_mm = finishedDrillMillimeters;
    link.members.clear();
    const ViaCentreIndex centres = indexViaCentres(layers);
    LayerCanvasRectCache cache = makeCanvasRectCache(layers);

    for (qsizetype i = 0; i < editedStack.layers.size(); ++i) {
        const ThroughViaStackLayer &entry = editedStack.layers.at(i);
        if (entry.layer_id != oldEntries.at(i).layer_id)
            return refused(change, QStringLiteral("Порядок физических слоёв изменять здесь нельзя."));
        const ProjectImage *stackLayer = findLayerById(layers, entry.layer_id);
        if (!stackLayer || stackLayer->isLocked())
            return refused(change, QStringLiteral("Слой %1 отсутствует или заблокирован.").arg(entry.layer_id));
        const std::optional<QPointF> centre = masterCentreOnLayer(cache, layers, *old, *stackLayer, centres);
        if (!centre)
            return refused(change, QStringLiteral("Проверьте калибровку и границы слоя %1.").arg(entry.layer_id));

        QList<CADVia> vias = stackLayer->vias();
        std::optional<CADVia> existing;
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
            if (entry.layer_id == link.master_layer_id)
                return refused(change, QStringLiteral("Опорный контакт физической VIA нельзя сделать проходом."));
        } else {
            CADVia contact =
                existing ? *existing : makeContactView(link, *stackLayer, *centre, entry.copper_diameter_mm);
            setCentre(contact, *centre);
            contact.board_center_mm = link.board_center_mm;
            contact.radius_px = entry.copper_diameter_mm / (2.0 * stackLayer->millimetersPerPixel());
            contact.copper_diameter_mm = entry.copper_diameter_mm;
            contact.drill_diameter_mm = finishedDrillMillimeters;
            if (entry.layer_id == link.master_layer_id)
                link.master_via_id = contact.id;
            if (entry.layer_id == layerId)
                change.viaId = contact.id;
            link.members.append(ViaLinking::Member{entry.layer_id, contact.id});
            vias.append(contact);
        }
        change.recordLayerVias(*stackLayer, vias);
    }
    change.recordLink(link, *old);
    return change;
}

ThroughViaChange generateThroughViaArray(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                         const QString &activeLayerId, const QString &sourceViaId,
                                         const QPointF &newCentre, const QString &requestedViaId) {
    ThroughViaArrayGenerator generator(layers, links);
    return generator.generate(activeLayerId, sourceViaId, newCentre, requestedViaId);
}

ThroughViaArrayGenerator::ThroughViaArrayGenerator(const QList<ProjectImage> &layers,
                                                   const QList<ViaLinking::Link> &links)
    : m_layers(layers), m_links(links) {
    m_cache.layers = &m_layers;
}

ThroughViaChange ThroughViaArrayGenerator::generate(const QString &activeLayerId, const QString &sourceViaId,
                                                    const QPointF &newCentre, const QString &requestedViaId) {
    ThroughViaChange change;
    const ProjectImage *active = findLayerById(m_layers, activeLayerId);
    const ViaLinking::Link *source = active ? findThroughViaLink(m_links, *active, sourceViaId) : nullptr;
    if (!source || !source->through_stack) {
        change.error = QStringLiteral("Исходная сквозная VIA не найдена.");
        return change;
    }
    change.handled = true;
    QString error;
    if (!validateViaStack(*source->through_stack, source->finished_drill_diameter_mm, &error))
        return refused(change, error);

    ViaLinking::Link link = *source;
    link.id = makePrefixedUuid(QStringLiteral("via_physical_"));
    link.members.clear();
    link.master_via_id.clear();

    const ProjectImage *reference = findLayerById(m_layers, link.master_layer_id);
    if (!reference)
        return refused(change, QStringLiteral("Опорный слой сквозной VIA отсутствует."));
    const std::optional<QPointF> onReference = mapViaCentreToLayer(m_cache, *active, newCentre, *reference, &error);
    if (!onReference)
        return refused(change, error);
    link.board_center_mm = reference->synchronizedOffsetMillimeters(*onReference);

    bool madeOnActive = false;
    for (const ThroughViaStackLayer &entry : std::as_const(link.through_stack->layers)) {
        const ProjectImage *layer = findLayerById(m_layers, entry.layer_id);
        if (!layer || layer->isLocked())
            return refused(change,
                           QStringLiteral("Слой сквозной VIA отсутствует или заблокирован: %1").arg(entry.layer_id));
        const std::optional<QPointF> centre = mapViaCentreToLayer(m_cache, *active, newCentre, *layer, &error);
        if (!centre)
            return refused(change, error);
        const double radius = kArrayOverlapMillimeters / std::max(layer->millimetersPerPixel(), 1e-12);
        if (hasForeignViaNear(*layer, *centre, radius, source->id))
            return refused(
                change,
                QStringLiteral("Массив сквозных VIA пересекается с существующей VIA на слое «%1».").arg(layer->name()));
        if (entry.mode != ThroughViaStackLayer::Contact)
            continue;
        const auto member =
            std::find_if(source->members.cbegin(), source->members.cend(),
                         [&entry](const ViaLinking::Member &m) { return m.layer_id == entry.layer_id; });
        if (member == source->members.cend())
            return refused(change, QStringLiteral("Не найден контакт исходной VIA на слое «%1».").arg(layer->name()));
        const auto sourceContact = std::find_if(layer->vias().cbegin(), layer->vias().cend(),
                                                [&member](const CADVia &via) { return via.id == member->via_id; });
        if (sourceContact == layer->vias().cend())
            return refused(change, QStringLiteral("На слое «%1» отсутствует контакт исходной VIA.").arg(layer->name()));

        CADVia contact = *sourceContact;
        const bool onActive = layer == active;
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
            change.viaId = contact.id;
            madeOnActive = true;
        }
        change.recordLayerVias(*layer, layer->vias() + QList<CADVia>{contact});
    }
    if (link.master_via_id.isEmpty() || !madeOnActive)
        return refused(change, QStringLiteral("Массив сквозных VIA не содержит контакта на активном и MASTER-слое."));
    change.recordLink(link, std::nullopt);
    return change;
}

void ThroughViaArrayGenerator::apply(const ThroughViaChange &change) {
    restoreUndoState(m_layers, m_links, change.after);
    // A grid follows its layer when the layer only grew behind what it indexed; otherwise it is built anew.
    for (const LayerVias &entry : change.after.layers) {
        const auto grid = m_grids.find(entry.layerId);
        if (grid == m_grids.end())
            continue;
        const ProjectImage *layer = findLayerById(m_layers, entry.layerId);
        const QList<CADVia> *vias = layer ? &layer->vias() : nullptr;
        const bool grew = vias && vias->size() >= grid->indexedCount &&
                          (grid->indexedCount == 0 || vias->at(grid->indexedCount - 1).id == grid->lastIndexedId);
        if (grew)
            indexVias(*grid, *vias, grid->indexedCount);
        else
            m_grids.erase(grid);
    }
}

ThroughViaArrayGenerator::CentreGrid &ThroughViaArrayGenerator::gridFor(const ProjectImage &layer, double radius) {
    auto grid = m_grids.find(layer.id());
    if (grid == m_grids.end() || grid->cellSize != radius) {
        CentreGrid fresh;
        fresh.cellSize = radius;
        grid = m_grids.insert(layer.id(), fresh);
        indexVias(*grid, layer.vias(), 0);
    }
    return *grid;
}

void ThroughViaArrayGenerator::indexVias(CentreGrid &grid, const QList<CADVia> &vias, qsizetype from) {
    for (qsizetype i = from; i < vias.size(); ++i) {
        qint64 column = 0;
        qint64 row = 0;
        // A centre that is not finite is never within reach; one too far out for a key sits in cell (max, max),
        // which every far query scans.
        const QPointF centre = viaCentre(vias.at(i));
        if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()))
            continue;
        if (!cellCoordinates(centre, grid.cellSize, &column, &row))
            column = row = qint64(kMaximumCellCoordinate) + 1;
        grid.cells[cellKey(column, row)].push_back(int(i));
    }
    grid.indexedCount = vias.size();
    grid.lastIndexedId = vias.isEmpty() ? QString() : vias.last().id;
}

bool ThroughViaArrayGenerator::hasForeignViaNear(const ProjectImage &layer, const QPointF &centre, double radius,
                                                 const QString &linkId) {
    const QList<CADVia> &vias = layer.vias();
    const auto foreignNear = [&](int i) {
        const CADVia &via = vias.at(i);
        return via.inter_layer_link_id != linkId && QLineF(viaCentre(via), centre).length() <= radius;
    };
    qint64 left = 0, top = 0, right = 0, bottom = 0;
    const bool usable = std::isfinite(radius) && radius > 0.0;
    if (!usable || !cellCoordinates(centre - QPointF(radius, radius), radius, &left, &top) ||
        !cellCoordinates(centre + QPointF(radius, radius), radius, &right, &bottom)) {
        for (int i = 0; i < vias.size(); ++i) {
            if (foreignNear(i))
                return true;
        }
        return false;
    }
    const CentreGrid &grid = gridFor(layer, radius);
    // One cell more on every side covers rounding in the cell division.
    for (qint64 column = left - 1; column <= right + 1; ++column) {
        for (qint64 row = top - 1; row <= bottom + 1; ++row) {
            const auto cell = grid.cells.constFind(cellKey(column, row));
            if (cell == grid.cells.constEnd())
                continue;
            for (int i : *cell) {
                if (foreignNear(i))
                    return true;
            }
        }
    }
    // VIAs too far out for a key.
    const qint64 far = qint64(kMaximumCellCoordinate) + 1;
    const auto farCell = grid.cells.constFind(cellKey(far, far));
    if (farCell != grid.cells.constEnd()) {
        for (int i : *farCell) {
            if (foreignNear(i))
                return true;
        }
    }
    return false;
}

} // namespace ViaStack
