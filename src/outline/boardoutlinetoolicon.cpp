/*
 * Paints a yellow rounded frame with a cyan square on the middle of each side and returns it as an
 * icon.
 */
#include "boardoutlinetoolicon.h"

#include <QPainter>
#include <QPixmap>

QIcon makeBoardOutlineToolIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#ffe24a")), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(5, 6, 22, 20), 5, 5);
    painter.setBrush(QColor(QStringLiteral("#00dfff")));
    for (const QPointF &centre : {QPointF(5, 16), QPointF(16, 6), QPointF(27, 16), QPointF(16, 26)}) {
        painter.drawRect(QRectF(centre.x() - 2, centre.y() - 2, 4, 4));
    }
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}
