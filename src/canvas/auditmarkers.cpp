/*
 * Turns the audit findings of one layer into markers in widget pixels and paints them. Building
 * filters by layer, level and visible area; drawing depends only on the position and kind left in
 * each marker, so symbols keep their size at any zoom.
 */
#include "auditmarkers.h"

#include "phrasepairs.h"
#include "pointhelpers.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

namespace {

// How far a marker with its text reaches around its position, in widget pixels.
constexpr int kMarkerReach = 80;

} // namespace

QList<AuditMarker> buildAuditMarkers(const QList<ElectricalAuditFinding> &findings, const QString &layerId,
                                     bool markersEnabled, const QTransform &view, const QRect &widgetRect) {
    QList<AuditMarker> markers;
    if (!markersEnabled)
        return markers;
    // Markers just outside the widget are kept, since their symbol or text may reach in: an 800 by
    // 600 widget at the origin accepts x from -80 to 880 and y from -80 to 680.
    const QRectF reach = QRectF(widgetRect).adjusted(-kMarkerReach, -kMarkerReach, kMarkerReach, kMarkerReach);
    for (const ElectricalAuditFinding &finding : findings) {
        // Only levels 1 and 2 are drawn; below, 2 becomes PossibleShort and 1 becomes Warning.
        if (finding.layerId != layerId || (finding.level != 1 && finding.level != 2))
            continue;
        const QPointF position = view.map(QPointF(roundPointClamped(finding.position)));
        if (!reach.contains(position))
            continue;
        markers.append(
            AuditMarker{position, finding.level == 2 ? AuditMarkerKind::PossibleShort : AuditMarkerKind::Warning});
    }
    return markers;
}

void drawAuditMarkers(QPainter &painter, const QList<AuditMarker> &markers) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(11);
    painter.setFont(font);
    const QColor amber(255, 190, 45);
    const QColor magenta(255, 65, 190);
    // Picked once per call, so a language switch shows at the next repaint.
    const QString shortText = Localization::pick("SHORT?", "КЗ?");
    for (const AuditMarker &marker : markers) {
        const double x = marker.position.x();
        const double y = marker.position.y();
        switch (marker.kind) {
        case AuditMarkerKind::Warning: {
            const QPolygonF diamond(
                {QPointF(x, y - 9.0), QPointF(x + 9.0, y), QPointF(x, y + 9.0), QPointF(x - 9.0, y)});
            painter.setBrush(QColor(255, 190, 45, 90));
            painter.setPen(QPen(amber, 2.5, Qt::SolidLine));
            painter.drawPolygon(diamond);
            painter.setPen(QColor(25, 20, 10));
            painter.drawText(QRectF(x - 7.0, y - 8.0, 14.0, 16.0), Qt::AlignCenter, QStringLiteral("!"));
            break;
        }
        case AuditMarkerKind::PossibleShort:
            painter.setBrush(QColor(255, 65, 190, 70));
            painter.setPen(QPen(magenta, 3.0, Qt::SolidLine));
            painter.drawEllipse(marker.position, 11.0, 11.0);
            painter.setPen(magenta);
            // The text starts 15 pixels right of the centre, clear of the circle's radius of 11.
            painter.drawText(QPointF(x + 15.0, y - 8.0), shortText);
            break;
        }
    }
    painter.restore();
}
