/*
 * Paints two icons in code, so neither depends on an image file. Each function clears a 32 x 32
 * pixmap to transparent, draws shapes from back to front, and wraps the result in a QIcon. They
 * share no state, but QPixmap needs a running GUI application before either is called.
 */
#include "libraryactionicons.h"

#include <QPainter>
#include <QPixmap>

QIcon footprintEditorIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#57d8cb")), 2));
    painter.setBrush(QColor(QStringLiteral("#233944")));
    painter.drawRoundedRect(QRectF(9, 6, 14, 20), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#ffd568")));
    // Both pad columns overlap the body, which spans x 9 to 23: the left pads cover 3 to 10, the
    // right ones 22 to 29.
    for (int x : {3, 22}) {
        for (int y : {8, 14, 20}) {
            painter.drawRect(QRectF(x, y, 7, 4));
        }
    }
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPointF(13, 16), QPointF(19, 16));
    painter.drawLine(QPointF(16, 13), QPointF(16, 19));
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

QIcon photoCaptureIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#83e9ed")), 2));
    painter.setBrush(QColor(QStringLiteral("#203940")));
    painter.drawRoundedRect(QRectF(3, 9, 26, 19), 4, 4);
    painter.drawRoundedRect(QRectF(9, 5, 12, 6), 2, 2);
    painter.setBrush(QColor(QStringLiteral("#071b23")));
    painter.drawEllipse(QPointF(16, 18), 6, 6);
    painter.setPen(QPen(QColor(QStringLiteral("#f7ce67")), 2));
    painter.drawEllipse(QPointF(16, 18), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(25, 13), 1.5, 1.5);
    painter.end();
    return QIcon(pixmap);
}
