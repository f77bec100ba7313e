/*
 * Carries VIA centres from one synchronized copper layer to another and builds the contact views
 * and passage marks placed with them. A source pixel goes through the source layer's
 * synchronization transform into the plane shared by the group, then through the inverse of the
 * target's transform into target pixels. The pair of layers is checked first and each point
 * afterwards, so the pair's result can be kept and reused for many points. A mapped centre counts
 * when it lies in the target image or, failing that, in the canvas rectangle taken from the shared
 * cache. Failure is an empty optional, with a message naming the layer when the caller passes an
 * error string.
 */
#include "throughviamodel.h"

#include "pointhelpers.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace ViaStack {

namespace {

bool isFinitePoint(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

QString decimals3(double value) {
    return QString::number(value, 'f', 3);
}

} // namespace

// The non-empty group id matters to callers that compare two layers' groups: without it, two
// layers outside any group would compare as members of the same one.
bool isSynchronizedCopperLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") && !layer.synchronizationGroupId().isEmpty() &&
           layer.gerberLayerType() == QLatin1String("COPPER");
}

// The first layer with the id wins. The pointer leads into the caller's list and lasts only until
// that list is changed or destroyed.
const ProjectImage *findLayerById(const QList<ProjectImage> &layers, const QString &layerId) {
    for (const ProjectImage &layer : layers) {
        if (layer.id() == layerId)
            return &layer;
    }
    return nullptr;
}

// Iterating the non-const list detaches it from other copies that share its data, so writes
// through the returned pointer stay in the caller's list.
ProjectImage *findLayerById(QList<ProjectImage> &layers, const QString &layerId) {
    for (ProjectImage &layer : layers) {
        if (layer.id() == layerId)
            return &layer;
    }
    return nullptr;
}

// Goes in two steps: the VIA id gives a link id, then that link is accepted only if it has a
// through stack and belongs to the layer's group. The result points into `links`.
const ViaLinking::Link *findThroughViaLink(const QList<ViaLinking::Link> &links, const ProjectImage &layer,
                                           const QString &viaId) {
    QString linkId;
    for (const CADVia &via : layer.vias()) {
        if (via.id == viaId) {
            linkId = via.inter_layer_link_id;
            break;
        }
    }
    for (const ViaLinking::Link &link : links) {
        if (link.through_stack && link.id == linkId && link.synchronization_group_id == layer.synchronizationGroupId())
            return &link;
    }
    return nullptr;
}

// Measures how long a one-pixel step along X becomes in the group plane. Subtracting the mapped
// origin removes translation, and the vector length makes rotation irrelevant: a step mapped to
// (0, 2) gives 2.
double synchronizationScaleX(const ProjectImage &layer) {
    const QTransform transform = layer.synchronizationTransform();
    const QPointF origin = transform.map(QPointF(0.0, 0.0));
    const QPointF unit = transform.map(QPointF(1.0, 0.0));
    return std::hypot(unit.x() - origin.x(), unit.y() - origin.y());
}

// The result is always empty, so a failing mapping can write its message and return in one
// statement.
std::optional<QPointF> formatLayerMessage(QString *error, const ProjectImage &layer, const QString &reason) {
    // One call with three arguments fills the markers in a single pass, so a layer name that
    // itself contains "%1" is not substituted again.
    if (error)
        *error = QStringLiteral("Слой «%1» [%2]: %3").arg(layer.name(), layer.id(), reason);
    return std::nullopt;
}

// The unrounded centre is preferred because mapping from the integer one would carry its rounding
// error onto other layers.
QPointF viaCentre(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

namespace {

// The checks of a mapping between two layers, which do not depend on the point, made once for many points.
struct LayerPairMapping {
    // Source pixels to the group plane.
    QTransform sourceTransform;
    // The group plane to target pixels.
    QTransform targetInverse;
};

std::optional<LayerPairMapping> prepareLayerPairMapping(const ProjectImage &source, const ProjectImage &target,
                                                        QString *error) {
    if (!isSynchronizedCopperLayer(source) || !isSynchronizedCopperLayer(target) ||
        source.synchronizationGroupId() != target.synchronizationGroupId()) {
        formatLayerMessage(error, target, QStringLiteral("не входит в общую группу медных слоёв."));
        return std::nullopt;
    }

    bool invertible = false;
    // For a singular matrix Qt returns the identity, which looks usable, so the flag has to be
    // tested before the inverse is used.
    const QTransform targetInverse = target.synchronizationTransform().inverted(&invertible);
    const double sourceScale = synchronizationScaleX(source);
    const double targetScale = synchronizationScaleX(target);
    const double sourceMmPerPixel = source.millimetersPerPixel();
    const double targetMmPerPixel = target.millimetersPerPixel();
    // The negated comparisons also reject NaN, which a plain `<= 0.0` would let through.
    if (!invertible || !std::isfinite(sourceScale) || !std::isfinite(targetScale) || !(sourceScale > 0.0) ||
        !(targetScale > 0.0)) {
        formatLayerMessage(error, target,
                           QStringLiteral("некорректное преобразование совмещения; проверьте синхронизацию."));
        return std::nullopt;
    }

    // The reason is written only when it is shown: a board's passage marks map thousands of centres.
    const auto calibrationReason = [&source]() {
        return QStringLiteral("не задана корректная калибровка слоя или источника «%1».").arg(source.name());
    };
    if (!(sourceMmPerPixel > 0.0) || !(targetMmPerPixel > 0.0)) {
        formatLayerMessage(error, target, calibrationReason());
        return std::nullopt;
    }
    // Millimetres per unit of the group plane, the one measure in which both layers can be
    // compared. With 0.02 mm per pixel and scale 2 it is 0.01; a layer with 0.04 mm per pixel and
    // scale 4 also gives 0.01 and matches.
    const double sourceGroupScale = sourceMmPerPixel / sourceScale;
    const double targetGroupScale = targetMmPerPixel / targetScale;
    if (!std::isfinite(sourceGroupScale) || !std::isfinite(targetGroupScale)) {
        formatLayerMessage(error, target, calibrationReason());
        return std::nullopt;
    }
    // The tolerance is one millionth of the larger value, so swapping source and target gives the
    // same verdict. Around 0.01 it allows a difference of about 0.00000001; 0.01 against 0.010001
    // is refused.
    if (std::abs(sourceGroupScale - targetGroupScale) > std::max(sourceGroupScale, targetGroupScale) * 1e-6) {
        formatLayerMessage(
            error, target,
            QStringLiteral("масштаб не совпадает с общей калибровкой «%1»: %2 и %3 мм/пиксель группы. Выполните общую "
                           "калибровку.")
                .arg(source.name(), QString::number(targetGroupScale, 'g', 12),
                     QString::number(sourceGroupScale, 'g', 12)));
        return std::nullopt;
    }
    return LayerPairMapping{source.synchronizationTransform(), targetInverse};
}

std::optional<QPointF> mapPointToLayer(LayerCanvasRectCache &cache, const LayerPairMapping &mapping,
                                       const QPointF &sourcePixel, const ProjectImage &target, QString *error) {
    const QPointF mapped = mapping.targetInverse.map(mapping.sourceTransform.map(sourcePixel));
    // Has to come before the size test below, which would otherwise return a non-finite point as a
    // valid centre.
    if (!isFinitePoint(mapped))
        return formatLayerMessage(error, target, QStringLiteral("не удалось вычислить координаты VIA."));

    const double width = target.imageWidth();
    const double height = target.imageHeight();
    // Without image dimensions there are no bounds to test, so any finite point is accepted.
    if (width < 1.0 || height < 1.0)
        return mapped;
    // Points inside the image are settled here without asking for the canvas rectangle. The right
    // and bottom edges are exclusive: at width 1000, x = 999.9 passes and x = 1000 goes on to the
    // canvas test.
    if (mapped.x() >= 0.0 && mapped.x() < width && mapped.y() >= 0.0 && mapped.y() < height)
        return mapped;

    QString rectError;
    const QRectF rect = cache.canvasRect(target, &rectError);
    if (!rectError.isEmpty())
        return formatLayerMessage(error, target,
                                  QStringLiteral("не удалось определить границы нового фото: ") + rectError);
    // Half-open like the image test. With a rectangle starting at x = -50, a centre at x = -20 is
    // accepted although it lies outside the image.
    if (mapped.x() >= rect.left() && mapped.x() < rect.right() && mapped.y() >= rect.top() &&
        mapped.y() < rect.bottom())
        return mapped;
    return formatLayerMessage(
        error, target,
        QStringLiteral("центр VIA (%1; %2 px) выходит за границы канвы с учётом фото: X [%3; %4), Y [%5; %6) px. "
                       "Проверьте место установки и совмещение.")
            .arg(decimals3(mapped.x()), decimals3(mapped.y()), decimals3(rect.left()), decimals3(rect.right()),
                 decimals3(rect.top()), decimals3(rect.bottom())));
}

} // namespace

// Repeats the pair checks on every call; for many points between the same two layers use
// LayerPairMapper.
std::optional<QPointF> mapViaCentreToLayer(LayerCanvasRectCache &cache, const ProjectImage &source,
                                           const QPointF &sourcePixel, const ProjectImage &target, QString *error) {
    const std::optional<LayerPairMapping> mapping = prepareLayerPairMapping(source, target, error);
    if (!mapping)
        return std::nullopt;
    return mapPointToLayer(cache, *mapping, sourcePixel, target, error);
}

// Does the pair checks once and keeps a failure's message for later calls of map(). The transforms
// are copied but the target is held by pointer, so it must outlive the mapper.
LayerPairMapper::LayerPairMapper(const ProjectImage &source, const ProjectImage &target) : m_target(&target) {
    const std::optional<LayerPairMapping> mapping = prepareLayerPairMapping(source, target, &m_error);
    if (!mapping)
        return;
    m_sourceTransform = mapping->sourceTransform;
    m_targetInverse = mapping->targetInverse;
    m_valid = true;
}

std::optional<QPointF> LayerPairMapper::map(LayerCanvasRectCache &cache, const QPointF &sourcePixel,
                                            QString *error) const {
    // Every point of a refused pair gets the message stored at construction.
    if (!m_valid) {
        if (error)
            *error = m_error;
        return std::nullopt;
    }
    return mapPointToLayer(cache, LayerPairMapping{m_sourceTransform, m_targetInverse}, sourcePixel, *m_target, error);
}

MasterCentresOnLayer::MasterCentresOnLayer(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                                           const ProjectImage &target)
    : m_cache(cache), m_layers(layers), m_target(target) {}

// The first link of a master layer gathers that layer's centres and checks the pair; later links
// with the same master cost hash lookups and the point mapping. For 5000 links on one master its
// VIAs are read once, so VIA changes after that first request are not seen.
std::optional<QPointF> MasterCentresOnLayer::centre(const ViaLinking::Link &link) {
    auto master = m_masters.find(link.master_layer_id);
    if (master == m_masters.end()) {
        // Inserted before the search, so a master layer that is not found is remembered too and
        // not searched for again.
        master = m_masters.insert(link.master_layer_id, Master{});
        for (const ProjectImage &layer : m_layers) {
            if (layer.id() != link.master_layer_id)
                continue;
            master->centres.reserve(master->centres.size() + layer.vias().size());
            // Inserting an existing key replaces its value, so among VIAs with the same id the
            // last one counts, as in masterViaCentre().
            for (const CADVia &via : layer.vias())
                master->centres.insert(via.id, viaCentre(via));
        }
        if (const ProjectImage *masterLayer = findLayerById(m_layers, link.master_layer_id))
            master->mapper.emplace(*masterLayer, m_target);
    }
    // Empty only when the master layer was not found. A pair that failed its checks still has a
    // mapper, whose map() returns nothing.
    if (!master->mapper)
        return std::nullopt;
    const auto centre = master->centres.constFind(link.master_via_id);
    if (centre == master->centres.constEnd())
        return std::nullopt;
    return master->mapper->map(m_cache, *centre);
}

// The result is in pixels of the master layer, not mapped to another one.
std::optional<QPointF> masterViaCentre(const QList<ProjectImage> &layers, const ViaLinking::Link &link) {
    std::optional<QPointF> centre;
    for (const ProjectImage &layer : layers) {
        if (layer.id() != link.master_layer_id)
            continue;
        const QList<CADVia> &vias = layer.vias();
        // Searching from the end picks the last duplicate: for ids A, B, A it takes the third VIA.
        // The outer loop runs on, so a later layer with the same id overrides an earlier one,
        // matching the hash-based lookups.
        for (qsizetype v = vias.size() - 1; v >= 0; --v) {
            if (vias.at(v).id == link.master_via_id) {
                centre = viaCentre(vias.at(v));
                break;
            }
        }
    }
    return centre;
}

// A snapshot keyed by layer id and then VIA id; build it again after VIAs move or change.
ViaCentreIndex indexViaCentres(const QList<ProjectImage> &layers) {
    ViaCentreIndex index;
    index.reserve(layers.size());
    for (const ProjectImage &layer : layers) {
        // Layers that share an id share one table. The reference is used only within this pass,
        // since adding the next key may move the tables.
        QHash<QString, QPointF> &centres = index[layer.id()];
        centres.reserve(centres.size() + layer.vias().size());
        for (const CADVia &via : layer.vias())
            centres.insert(via.id, viaCentre(via));
    }
    return index;
}

// Takes the centre from a prepared index instead of scanning VIAs, but checks the layer pair on
// each call. The reason for a failure is not reported.
std::optional<QPointF> masterCentreOnLayer(LayerCanvasRectCache &cache, const QList<ProjectImage> &layers,
                                           const ViaLinking::Link &link, const ProjectImage &target,
                                           const ViaCentreIndex &centres) {
    const ProjectImage *master = findLayerById(layers, link.master_layer_id);
    if (!master)
        return std::nullopt;
    const auto layerCentres = centres.constFind(link.master_layer_id);
    if (layerCentres == centres.constEnd())
        return std::nullopt;
    const auto centre = layerCentres->constFind(link.master_via_id);
    if (centre == layerCentres->constEnd())
        return std::nullopt;
    return mapViaCentreToLayer(cache, *master, *centre, target);
}

CADVia makeContactView(const ViaLinking::Link &link, const ProjectImage &layer, const QPointF &centre,
                       double copperDiameterMillimeters) {
    CADVia via;
    // A new id on every call, so the view cannot be found again by the id of an earlier one.
    via.id = makePrefixedUuid(QStringLiteral("via_stack_view_"));
    via.inter_layer_link_id = link.id;
    via.precise_image_center = centre;
    via.center = roundPointClamped(centre);
    via.board_center_mm = link.board_center_mm;
    // Half the diameter converted to pixels: 0.6 mm of copper at 0.02 mm per pixel gives 0.6 /
    // 0.04 = 15 px. The layer's millimetres per pixel must be positive.
    via.radius_px = copperDiameterMillimeters / (2.0 * layer.millimetersPerPixel());
    via.copper_diameter_mm = copperDiameterMillimeters;
    via.drill_diameter_mm = link.finished_drill_diameter_mm;
    via.status = QString::fromUtf8(kThroughViaContactStatus);
    via.confidence = 1.0;
    return via;
}

QString makePrefixedUuid(const QString &prefix) {
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Yields marks for the links that pass the active layer without contact, placed in that layer's
// pixels. One cache and one set of master centres serve the whole loop.
QList<PassageMark> projectThroughViaContacts(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                             const ProjectImage &activeLayer) {
    QList<PassageMark> marks;
    if (!isSynchronizedCopperLayer(activeLayer))
        return marks;
    LayerCanvasRectCache cache = makeCanvasRectCache(layers);
    MasterCentresOnLayer centres(cache, layers, activeLayer);
    const QString activeGroup = activeLayer.synchronizationGroupId();
    const QString activeId = activeLayer.id();
    for (const ViaLinking::Link &link : links) {
        if (!link.through_stack || link.synchronization_group_id != activeGroup)
            continue;
        for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
            if (entry.mode != ThroughViaStackLayer::Passage || entry.layer_id != activeId)
                continue;
            // A link whose centre cannot be mapped gets no mark, and the others are still drawn
            // up.
            if (const std::optional<QPointF> mapped = centres.centre(link))
                marks.append(PassageMark{link.id, *mapped, link.finished_drill_diameter_mm,
                                         link.through_stack->passage_clearance_mm});
        }
    }
    return marks;
}

// The cache keeps the address of the list, so the list must outlive it; do not pass a temporary.
LayerCanvasRectCache makeCanvasRectCache(const QList<ProjectImage> &layers) {
    LayerCanvasRectCache cache;
    cache.layers = &layers;
    return cache;
}

} // namespace ViaStack
