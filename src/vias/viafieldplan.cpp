#include "viafieldplan.h"

#include "coppersignatures.h"
#include "photounderlaytransform.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

namespace ViaField {

QByteArray layerStackFingerprint(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                 const QList<ComponentLibrary::ComponentInstance> *instances) {
    QByteArray bytes = copperRulesSignature(layers, links, instances, QString());
    QDataStream out(&bytes, QIODevice::Append);
    out.setVersion(QDataStream::Qt_6_0);
    LayerCanvasRectCache cache;
    cache.layers = &layers;
    for (const ProjectImage &layer : layers) {
        out << layer.id() << qint8(layer.isLocked() ? 1 : 0) << qint32(layer.gerberLayerIndex());
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER")) {
            QString error;
            const QRectF rect = cache.canvasRect(layer, &error);
            out << rect << error;
        }
        for (const MechanicalHole &hole : layer.mechanicalHoles())
            out << hole.id << hole.center << hole.diameter_mm;
        if (layer.gerberLayerType() == QLatin1String("BOARD_OUTLINE")) {
            out << layer.synchronizationTransform() << layer.pixelToMillimeterTransform();
            for (const CADTrace &trace : layer.traces()) {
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
