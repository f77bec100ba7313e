/*
 * Paints the icon of a void tool afresh on each call. Two local helpers share the pens: one draws
 * an area tool as a filled, dashed shape with an accent line across it, the other a shovel with a
 * straight or curved accent line. The switch at the end picks the helper and its shape.
 */
#include "coppervoidtoolicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

QIcon CopperVoid::toolIcon(VoidTool tool) {
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QPen outline(QColor(QStringLiteral("#8ce7ff")), 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    const QBrush fill(QColor(QStringLiteral("#13232b")));
    const QPen accent(QColor(QStringLiteral("#ffdd55")), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QPen shovel(QColor(QStringLiteral("#8ce7ff")), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

    const auto drawShovel = [&painter, &shovel, &accent](bool straight) {
        painter.setPen(shovel);
        painter.drawLine(QPointF(16, 3), QPointF(16, 17));
        painter.setBrush(QColor(QStringLiteral("#8ce7ff")));
        const QPolygonF blade({QPointF(8, 16), QPointF(24, 16), QPointF(22, 26), QPointF(16, 30), QPointF(10, 26)});
        painter.drawPolygon(blade);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(accent);
        if (straight) {
            painter.drawLine(QPointF(9, 23), QPointF(23, 23));
        } else {
            QPainterPath curve(QPointF(6, 22));
            curve.cubicTo(QPointF(13, 16), QPointF(19, 29), QPointF(26, 20));
            painter.drawPath(curve);
        }
    };
    // Pen and brush are set before the callback runs, so drawShape supplies geometry alone; the
    // brush is then dropped for the accent line.
    const auto drawArea = [&painter, &outline, &fill, &accent](const auto &drawShape) {
        painter.setPen(outline);
        painter.setBrush(fill);
        drawShape();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(accent);
        painter.drawLine(QPointF(11, 16), QPointF(21, 16));
    };
    // There is no default branch: a value outside the enumeration gives a transparent icon.
    switch (tool) {
    case VoidTool::CircleVoid:
        drawArea([&painter] { painter.drawEllipse(QRectF(5, 5, 22, 22)); });
        break;
    case VoidTool::RectangleVoid:
        drawArea([&painter] { painter.drawRect(QRectF(4, 7, 24, 18)); });
        break;
    case VoidTool::RemoveCopperByPoints:
        drawArea([&painter] {
            painter.drawPolygon(
                QPolygonF({QPointF(4, 23), QPointF(9, 5), QPointF(26, 9), QPointF(27, 24), QPointF(16, 28)}));
        });
        break;
    case VoidTool::StraightSeparation:
        drawShovel(true);
        break;
    case VoidTool::SplineSeparation:
        drawShovel(false);
        break;
    }
    // Painting ends before the pixmap is passed on, so that QIcon does not take it with a painter
    // still active.
    painter.end();
    return QIcon(pixmap);
}
