/*
 * Places and draws the floating magnifier panel of a CAD layer. The placement functions all end in
 * one clamp and answer an empty rectangle when no panel is to be shown, which the drawing
 * functions take as a reason to draw nothing. paintLoupe picks the replacement photo or the layer
 * picture with its matching transform, and drawCursorLoupe then works in layer pixels for the
 * source square and in widget coordinates for the rest. Each drawing function that changes the
 * painter's state restores it.
 */
#include "cursorloupe.h"

#include "perftrace.h"
#include "phrasepairs.h"
#include "projectimage.h"

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>

namespace {

// These fit the 280 x 346 panel: the magnifier spans 18 to 258 across and 30 to 270 down, and the
// text below it runs from 276 to 330.
constexpr double kMagnifierLeft = 18.0;
constexpr double kMagnifierTop = 30.0;
constexpr double kMagnifierSize = 240.0;
constexpr double kSourceSize = 60.0;

// The far limit is applied first and the near margin last, so the top-left corner wins when the
// widget is too small. In a widget 1000 wide at 0, right() is 999 and the limit 703, so a wanted
// 900 becomes 703; in one 200 wide the limit would be -97 and is raised to 16.
QRectF clampedPanel(double x, double y, const QRect &widgetRect) {
    const double left = widgetRect.left();
    const double top = widgetRect.top();
    const double maxX =
        std::max(widgetRect.right() - (kCursorLoupePanelWidth + kCursorLoupeMargin), left + kCursorLoupeMargin);
    const double maxY =
        std::max(widgetRect.bottom() - (kCursorLoupePanelHeight + kCursorLoupeMargin), top + kCursorLoupeMargin);
    return QRectF(std::max(std::min(x, maxX), left + kCursorLoupeMargin),
                  std::max(std::min(y, maxY), top + kCursorLoupeMargin), kCursorLoupePanelWidth,
                  kCursorLoupePanelHeight);
}

void drawCross(QPainter &painter, const QPointF &centre, double half) {
    const QLineF lines[] = {QLineF(centre.x() - half, centre.y(), centre.x() + half, centre.y()),
                            QLineF(centre.x(), centre.y() - half, centre.x(), centre.y() + half)};
    painter.drawLines(lines, 2);
}

} // namespace

QRectF cursorLoupePanelRect(const QPointF &wanted, const QRect &widgetRect) {
    return clampedPanel(wanted.x(), wanted.y(), widgetRect);
}

// The panel goes to the side away from the anchor. The clamp still follows, as the fixed offsets
// may not fit a small widget.
QRectF defaultCursorLoupePanelRect(const QPointF &anchor, const QRect &widgetRect) {
    const double x = anchor.x() > widgetRect.center().x()
                         ? widgetRect.left() + 40.0
                         : widgetRect.right() - (kCursorLoupePanelWidth + kCursorLoupeMargin);
    return clampedPanel(x, widgetRect.top() + 52.0, widgetRect);
}

QRectF canvasLoupePanelRect(const CursorLoupePlacement &placement, bool cadLayer, bool cursorInside,
                            const QRect &widgetRect) {
    if (!placement.visible || !cadLayer)
        return QRectF();
    // Tested before the cursor, so a dragged panel keeps its rectangle while the cursor is outside
    // the canvas.
    if (placement.panelMoved)
        return cursorLoupePanelRect(placement.panelPosition, widgetRect);
    if (!cursorInside)
        return QRectF();
    // The anchor on the left edge is not right of the centre, so this picks the place at the
    // right.
    return defaultCursorLoupePanelRect(QPointF(widgetRect.left(), widgetRect.top() + widgetRect.height() / 2.0),
                                       widgetRect);
}

void drawLoupeMagnifiedPixmap(QPainter &painter, const QRectF &target, const QPixmap &pixmap, const QRectF &source,
                              const QTransform &pixmapToLayer) {
    if (pixmap.isNull() || source.isEmpty() || target.isEmpty())
        return;
    painter.save();
    // The clip is set before any transform is added, while the target is still in the painter's
    // incoming coordinates.
    painter.setClipRect(target, Qt::ReplaceClip);
    // Without smoothing each picture pixel stays a sharp square when enlarged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Here pixmap pixels are layer pixels, so the source square can be cut straight from the
    // pixmap.
    if (pixmapToLayer.isIdentity()) {
        painter.drawPixmap(target, pixmap, source);
        painter.restore();
        return;
    }
    // QTransform products apply from left to right: the source corner moves to the origin, is
    // scaled, then moves to the target. With source left 70, target left 18 and a scale of 4,
    // layer x 100 becomes 30, 120 and then 138.
    const QTransform sourceToTarget =
        QTransform::fromTranslate(-source.left(), -source.top()) *
        QTransform::fromScale(target.width() / source.width(), target.height() / source.height()) *
        QTransform::fromTranslate(target.left(), target.top());
    // Combining puts this mapping before the transform the painter already has, instead of
    // replacing it.
    painter.setTransform(pixmapToLayer * sourceToTarget, true);
    // Only the pixels under the source square: a whole photo of many megapixels would be transformed for a
    // 60 x 60 pixel view.
    bool invertible = false;
    const QTransform layerToPixmap = pixmapToLayer.inverted(&invertible);
    // The whole pixmap stays the choice when the transform has no inverse or is a perspective one.
    QRect part = pixmap.rect();
    if (invertible && pixmapToLayer.isAffine()) {
        // The bounding rectangle covers a rotated square too, and the 2 pixels keep its border
        // from being cut. For a pixmap held at half size, layer 100 to 160 maps back to 50 to 80
        // and is widened to 48 to 82.
        const QRectF under = layerToPixmap.map(QPolygonF(source)).boundingRect().adjusted(-2.0, -2.0, 2.0, 2.0);
        part = under.toAlignedRect().intersected(pixmap.rect());
    }
    // The part is drawn at its own offset within the pixmap, so it lands where it would if the
    // whole pixmap were drawn. An empty part means the square misses the picture.
    if (!part.isEmpty())
        painter.drawPixmap(QPointF(part.topLeft()), pixmap, QRectF(part));
    painter.restore();
}

void drawCursorLoupe(QPainter &painter, const ProjectImage &layer, const QPixmap &pixmap, const QPointF &cursor,
                     const QTransform &view, const QRect &widgetRect, const QRectF &panel,
                     const QTransform &pixmapToLayer) {
    // QRectF::contains counts the edges, so a cursor exactly at the image width still shows the
    // loupe.
    if (pixmap.isNull() || widgetRect.isEmpty() || panel.isEmpty() ||
        !QRectF(0.0, 0.0, layer.imageWidth(), layer.imageHeight()).contains(cursor))
        return;
    const QPointF c = view.map(cursor);
    const QRectF magnifier(panel.left() + kMagnifierLeft, panel.top() + kMagnifierTop, kMagnifierSize, kMagnifierSize);
    // The square stays centred on the cursor and may reach past the picture: a cursor at x 10
    // gives -20 to 40.
    const QRectF source(cursor.x() - kSourceSize / 2.0, cursor.y() - kSourceSize / 2.0, kSourceSize, kSourceSize);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFont baseFont = painter.font();

    painter.setBrush(Qt::NoBrush);
    // The wide dark cross leaves a 1.75 pixel rim around the thin cyan one, which keeps it visible
    // on bright pictures. Both are drawn before the panel, which covers them where they overlap.
    painter.setPen(QPen(QColor(5, 8, 12, 225), 5.0));
    drawCross(painter, c, 14.0);
    painter.setPen(QPen(QColor(0, 235, 255), 1.5));
    drawCross(painter, c, 14.0);

    painter.setPen(QPen(QColor(0, 210, 235), 1.5));
    painter.setBrush(QColor(10, 17, 21, 238));
    painter.drawRoundedRect(panel, 6.0, 6.0);

    QFont title = baseFont;
    title.setWeight(QFont::Bold);
    painter.setFont(title);
    painter.setPen(QColor(220, 248, 252));
    painter.drawText(QRectF(panel.left() + 10.0, panel.top() + 5.0, panel.width() - 20.0, 20.0), Qt::AlignCenter,
                     Localization::pick("CURSOR LOUPE", "ЛУПА КУРСОРА"));

    // Drawn after the panel's background and before the frame and crosshair, which have to lie on
    // top of it.
    drawLoupeMagnifiedPixmap(painter, magnifier, pixmap, source, pixmapToLayer);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(120, 225, 235), 1.0));
    painter.drawRect(magnifier);
    const QColor crosshair(0, 245, 255);
    painter.setPen(QPen(crosshair, 1.5));
    drawCross(painter, magnifier.center(), 28.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(crosshair);
    painter.drawEllipse(magnifier.center(), 2.5, 2.5);

    QString text = Localization::pick("Pixel  X %1   Y %2", "Пиксель  X %1   Y %2")
                       .arg(QString::number(cursor.x(), 'f', 3), QString::number(cursor.y(), 'f', 3));
    text += QLatin1Char('\n');
    // Board coordinates need a usable scale; without one the text says so instead of showing
    // numbers.
    if (usableMillimetersPerPixel(layer) > 0.0) {
        const QPointF board = layer.mapPixelToMillimeters(cursor);
        text += Localization::pick("Board X %1   Y %2 mm", "Плата X %1   Y %2 мм")
                    .arg(QString::number(board.x(), 'f', 3), QString::number(board.y(), 'f', 3));
    } else {
        text += Localization::pick("Board: calibration required", "Плата: нужна калибровка");
    }
    text +=
        QLatin1Char('\n') + Localization::pick("Drag this panel to move it", "Перетащите панель, чтобы сдвинуть её");
    QFont small(baseFont.family());
    small.setPointSizeF(8.0);
    painter.setFont(small);
    painter.setPen(QColor(230, 242, 245));
    painter.drawText(QRectF(panel.left() + 10.0, magnifier.bottom() + 6.0, panel.width() - 20.0, 54.0),
                     Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

void paintLoupe(QPainter &painter, const CursorLoupeScene &scene, const CanvasPaintFrame &frame) {
    PerfTrace trace("canvas.loupe.slow", 4.0);
    // While a replacement photo loads nothing is drawn, rather than the layer picture in its
    // place.
    if (scene.overlayLoading || !scene.layer || scene.layer->layerKind() != QLatin1String("CAD") ||
        !scene.loupeVisible || scene.panelRect.isEmpty())
        return;
    // The layer position is taken only once the view is known to have an inverse and the cursor to
    // be inside.
    if (!frame.view.isInvertible() || !frame.cursorInside)
        return;
    const QPointF cursor = frame.cursorInLayer();
    // Each picture goes with its own transform into layer pixels; swapping them would magnify the
    // wrong spot.
    if (!scene.overlayPixmap.isNull())
        drawCursorLoupe(painter, *scene.layer, scene.overlayPixmap, cursor, frame.view, frame.widgetRect,
                        scene.panelRect, scene.overlayTransform);
    else
        drawCursorLoupe(painter, *scene.layer, scene.layerPixmap, cursor, frame.view, frame.widgetRect, scene.panelRect,
                        scene.layerPixmapTransform);
}
