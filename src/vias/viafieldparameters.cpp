/*
 * Settles which copper layers a VIA field spans and records the project state it was checked
 * against. validateLayerStack starts from the active layer, sorts the copper layers of its group
 * by side and refuses the group when no clear TOP to BOTTOM order results. layerStackFingerprint
 * serializes layers, holes, outline drawing and links into one byte stream and hashes it, so two
 * equal states give equal values.
 */
#include "viafieldparameters.h"

#include "coppersignatures.h"
#include "photounderlaytransform.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

#include <algorithm>

namespace ViaField {

namespace {

// The empty list is the sign of failure; a valid stack has at least TOP and BOTTOM.
QList<const ProjectImage *> refuse(QString *error, const QString &text) {
    if (error)
        *error = text;
    return {};
}

} // namespace

QList<const ProjectImage *> validateLayerStack(const QList<ProjectImage> &layers, const Parameters &parameters,
                                               QString *error) {
    if (error)
        error->clear();
    const ProjectImage *active = nullptr;
    for (const ProjectImage &layer : layers) {
        if (layer.id() == parameters.activeLayerId)
            active = &layer;
    }
    if (!active || active->layerKind() != QLatin1String("CAD") ||
        active->gerberLayerType() != QLatin1String("COPPER") || !active->hasSynchronizationGroup())
        return refuse(
            error,
            QStringLiteral("Select a synchronized CAD copper layer / Выберите синхронизированный слой меди CAD."));

    QList<const ProjectImage *> top;
    QList<const ProjectImage *> bottom;
    QList<const ProjectImage *> inner;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER") ||
            layer.synchronizationGroupId() != active->synchronizationGroupId())
            continue;
        // One locked layer refuses the whole field, even if the VIAs would only pass it.
        if (!layer.hasSynchronizationGroup() || layer.isLocked())
            return refuse(error, QStringLiteral("Layer is unsynchronized or locked: ") + layer.name());
        const QString side = layer.gerberLayerSide();
        if (side == QLatin1String("TOP")) {
            top.append(&layer);
        } else if (side == QLatin1String("BOTTOM")) {
            bottom.append(&layer);
        } else if (side == QLatin1String("INNER")) {
            const int index = layer.gerberLayerIndex();
            const bool taken = std::any_of(inner.cbegin(), inner.cend(), [index](const ProjectImage *other) {
                return other->gerberLayerIndex() == index;
            });
            // Copper indices start at 1 and must be unique, or the sort below would have no
            // definite order. Gaps are accepted: INNER 1 and 3 form a valid stack.
            if (index < 1 || taken)
                return refuse(error, QStringLiteral("Invalid INNER layer order."));
            inner.append(&layer);
        } else {
            return refuse(error, QStringLiteral("Unknown copper side: ") + layer.name());
        }
    }
    if (top.size() != 1 || bottom.size() != 1)
        return refuse(error, QStringLiteral("Exactly one TOP and BOTTOM layer required."));
    std::sort(inner.begin(), inner.end(), [](const ProjectImage *a, const ProjectImage *b) {
        return a->gerberLayerIndex() < b->gerberLayerIndex();
    });
    // Callers match this list by position with the entries of the parameter stack, so the order is
    // part of the contract.
    return top + inner + bottom;
}

QByteArray layerStackFingerprint(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                 const QList<ComponentLibrary::ComponentInstance> *instances) {
    QByteArray bytes = copperRulesSignature(layers, links, instances, QString());
    // Append mode keeps the signature already in the buffer and writes the further fields behind
    // it.
    QDataStream out(&bytes, QIODevice::Append);
    // A fixed stream version keeps the encoding of the same values the same under a newer Qt.
    out.setVersion(QDataStream::Qt_6_0);
    LayerCanvasRectCache cache;
    cache.layers = &layers;
    // The layers are written in list order, so reordering them changes the fingerprint too.
    for (const ProjectImage &layer : layers) {
        out << layer.id() << qint8(layer.isLocked() ? 1 : 0) << qint32(layer.gerberLayerIndex());
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER")) {
            QString error;
            const QRectF rect = cache.canvasRect(layer, &error);
            // The error text is hashed as well, so a canvas that starts or stops failing counts as
            // a change.
            out << rect << error;
        }
        for (const MechanicalHole &hole : layer.mechanicalHoles())
            out << hole.id << hole.center << hole.diameter_mm;
        if (layer.gerberLayerType() == QLatin1String("BOARD_OUTLINE")) {
            out << layer.synchronizationTransform() << layer.pixelToMillimeterTransform();
            for (const CADTrace &trace : layer.traces()) {
                // The count ahead of each point list marks where it ends, so points moved from one
                // list to the next cannot give the same bytes.
                out << trace.id << qint32(trace.points.size());
                for (const QPoint &point : trace.points)
                    out << point;
                out << qint32(trace.precise_points.size());
                for (const QPointF &point : trace.precise_points)
                    out << point;
                out << trace.placement_offset_px << qint8(trace.unfinished ? 1 : 0);
            }
        }
    }
    for (const ViaLinking::Link &link : links) {
        for (const ViaLinking::Member &member : link.members)
            out << member.layer_id << member.via_id;
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace ViaField
