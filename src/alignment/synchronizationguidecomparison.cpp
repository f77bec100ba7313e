/*
 * Decides which guide markers appear on the active layer and whether its own guide agrees with the
 * MASTER's. The MASTER's guide is looked for on a layer of the active layer's kind first, then on
 * the reference layer itself, and is projected into the active layer's pixels. If the active layer
 * has a guide too, the two are measured against fixed limits, and the outcome sets the colours,
 * the label and the verdict. Nothing is stored between calls.
 */
#include "synchronizationguidecomparison.h"

#include "projectimage.h"

namespace SynchronizationGuides {
QColor masterColor() {
    return QColor(255, 215, 64);
}
QColor targetColor() {
    return QColor(0, 229, 255);
}
QColor matchColor() {
    return QColor(70, 255, 120);
}
QColor mismatchColor() {
    return QColor(255, 82, 82);
}
} // namespace SynchronizationGuides

namespace {

bool isGuideLayerKind(const QString &kind) {
    return kind == QLatin1String("CROP") || kind == QLatin1String("CAD");
}

// The layer itself is the MASTER, or is a CAD layer drawn on the MASTER.
bool standsForMaster(const ProjectImage &layer, const QString &referenceId) {
    return layer.id() == referenceId ||
           (layer.layerKind() == QLatin1String("CAD") && layer.processingSourceLayerId() == referenceId);
}

const ProjectImage *findLayer(const QList<ProjectImage> &layers, const QString &id) {
    for (const ProjectImage &layer : layers) {
        if (layer.id() == id)
            return &layer;
    }
    return nullptr;
}

SynchronizationGuideMarker marker(const SynchronizationGuide &guide, const QString &layerId, const QColor &color,
                                  const QString &label) {
    return SynchronizationGuideMarker{
        guide.shape, layerId, guide.center, guide.widthMillimeters, guide.heightMillimeters, color, label};
}

} // namespace

SynchronizationGuideComparison compareGuidesOnLayer(const QList<ProjectImage> &layers,
                                                    const QMap<QString, SynchronizationGuide> &guides,
                                                    const ProjectImage *active) {
    using namespace SynchronizationGuides;
    SynchronizationGuideComparison result;
    if (!active || active->synchronizationGroupId().isEmpty() || !isGuideLayerKind(active->layerKind()))
        return result;
    const QString referenceId = active->synchronizationReferenceLayerId();
    const auto own = guides.constFind(active->id());

    // A layer standing for the MASTER shows its own guide alone, without a verdict. If it has
    // none, the search goes on, so a CAD layer drawn on the MASTER can still show the guide placed
    // on the MASTER.
    if (standsForMaster(*active, referenceId) && own != guides.cend()) {
        result.markers.append(marker(*own, active->id(), masterColor(), QStringLiteral("MASTER")));
        return result;
    }

    const ProjectImage *counterpart = nullptr;
    // Crop is matched with Crop and CAD with CAD. The first match in list order wins, even when it
    // turns out to have no guide.
    for (const ProjectImage &layer : layers) {
        if (layer.synchronizationGroupId() == active->synchronizationGroupId() &&
            layer.layerKind() == active->layerKind() && standsForMaster(layer, referenceId)) {
            counterpart = &layer;
            break;
        }
    }
    const SynchronizationGuide *masterGuide = nullptr;
    const ProjectImage *masterLayer = nullptr;
    if (counterpart && guides.contains(counterpart->id())) {
        // The pointer refers into the caller's map, which stays unchanged for the whole call.
        masterGuide = &*guides.constFind(counterpart->id());
        masterLayer = counterpart;
    } else if (!referenceId.isEmpty() && guides.contains(referenceId)) {
        masterGuide = &*guides.constFind(referenceId);
        masterLayer = findLayer(layers, referenceId);
    }

    SynchronizationGuide projected;
    // A failed projection is not reported: it only leaves out the MASTER marker and the verdict,
    // and the layer's own guide is still shown.
    const bool hasProjection =
        masterGuide && masterLayer && projectGuideToLayer(*masterGuide, *masterLayer, *active, &projected);
    QColor masterMarkerColor = masterColor();
    QColor ownColor = targetColor();
    QString ownLabel = QStringLiteral("TARGET");
    if (hasProjection && own != guides.cend()) {
        const SynchronizationGuideAgreement agreement =
            measureGuideAgreement(projected, *own, *active, kMatchDistanceMillimeters, kMatchSizeDifferenceMillimeters);
        // Guides of different shape or a layer without a scale give no valid agreement. Both
        // markers then keep the colours of their roles and no verdict is set.
        if (agreement.valid) {
            result.hasVerdict = true;
            result.match = agreement.match;
            result.distanceMillimeters = agreement.distanceMillimeters;
            // The text is rounded but the verdict is not: 0.0504 mm reads "0.050" and is still a
            // mismatch against the limit of 0.05.
            const QString distance = QString::number(agreement.distanceMillimeters, 'f', 3);
            if (agreement.match) {
                masterMarkerColor = ownColor = matchColor();
                ownLabel = QStringLiteral("MATCH Δ %1 mm").arg(distance);
            } else {
                // A size difference above its limit is enough to get here, so the label may show a
                // distance of 0.000. The MASTER marker keeps its own colour, which marks the
                // layer's guide as the one that is off.
                ownColor = mismatchColor();
                ownLabel = QStringLiteral("MISMATCH Δ %1 mm").arg(distance);
            }
        }
    }
    if (hasProjection)
        result.markers.append(marker(projected, active->id(), masterMarkerColor, QStringLiteral("MASTER")));
    if (own != guides.cend())
        result.markers.append(marker(*own, active->id(), ownColor, ownLabel));
    return result;
}
