#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QtGlobal>

class ProjectImage;

// Outlines of the active layer's traces, one slot per trace index, reused while a trace's points and width
// are unchanged. Painting validates the cache once per paint (prepare) and then asks once per trace.
class TracePathCache {
public:
    static constexpr qint64 kMaximumBytes = 33554432;
    static constexpr int kMaximumSlots = 16384;

    // Drops everything when the layer, its directional calibration or its scale changed; sizes the slots.
    void prepare(const ProjectImage &layer, int traceCount);
    QPainterPath pathFor(const ProjectImage &layer, int index, const QList<QPointF> &points, double widthMillimeters);
    void clear();

    int slotCount() const { return int(m_slots.size()); }
    qint64 bytesInUse() const { return m_bytesInUse; }
    // Outlines built so far (cache misses).
    qint64 outlineRequests() const { return m_outlineRequests; }
    bool isCached(int index) const { return index >= 0 && index < m_slots.size() && m_slots.at(index).valid; }

private:
    struct Slot {
        QList<QPointF> points;
        QPainterPath outline;
        double widthMillimeters = 0.0;
        qint64 cost = 0;
        bool valid = false;
    };

    QList<Slot> m_slots;
    QString m_layerId;
    QTransform m_matrix;
    double m_millimetersPerPixel = 0.0;
    qint64 m_bytesInUse = 0;
    qint64 m_outlineRequests = 0;
};
