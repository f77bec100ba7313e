/*
 * Turns the detected components of a layer into frame records in widget pixels and paints those
 * records. The building step settles geometry, colour and text from the layer and the view; the
 * drawing step then works from the records and the widget size alone. The paint entry point runs
 * both in one go, so nothing is kept between calls.
 */
#include "detectedcomponentframes.h"

#include "canvasviewtransform.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "projectimage.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kHoverYellow(255, 220, 0);
const QColor kBoxFill(15, 18, 22, 215);
const QColor kDetailsFill(15, 18, 22, 235);

// Converting a double outside the int range is undefined in C++, so the floored value is clamped
// to plus or minus 1e9 first. NaN and infinity give 0, and 57.9 gives 57.
int wholePixels(double value) {
    return std::isfinite(value) ? int(std::clamp(std::floor(value), -1.0e9, 1.0e9)) : 0;
}

} // namespace

QColor detectedComponentStatusColor(const QString &status) {
    if (status == QLatin1String("Accepted"))
        return QColor(0, 220, 120);
    if (status == QLatin1String("Recognized"))
        return QColor(0, 190, 255);
    return QColor(255, 170, 0);
}

QList<DetectedComponentFrame> buildDetectedComponentFrames(const ProjectImage &layer, const QTransform &view,
                                                           int hoveredIndex, int inspectedIndex) {
    const QList<DetectedComponent> &components = layer.detectedComponents();
    QList<DetectedComponentFrame> frames;
    frames.reserve(components.size());
    for (int i = 0; i < int(components.size()); ++i) {
        const DetectedComponent &component = components.at(i);
        DetectedComponentFrame frame;
        frame.rectangle = canvasMapImageRectToWidget(view, component.rect);
        frame.color = detectedComponentStatusColor(component.status);
        // Both indices are positions in the layer's list as it is now; a value that matches no
        // position just leaves the highlight or the details off.
        frame.hovered = i == hoveredIndex;
        frame.label = component.value_or_marking;
        if (i == inspectedIndex) {
            frame.hasDetails = true;
            // One arg() call with all five strings fills the markers in a single pass, so a "%1"
            // inside a marking stays plain text, which chained calls would replace. The second
            // percent sign in "%4%" is literal: a confidence of 0.87 reads "87%".
            frame.details =
                Localization::pick("Reference: %1\nType: %2\nMarking: %3\nConfidence: %4%\nStatus: %5",
                                   "Позиция: %1\nТип: %2\nМаркировка: %3\nДостоверность: %4%\nСтатус: %5")
                    .arg(component.reference_designator, component.component_type, component.value_or_marking,
                         QString::number(component.confidence * 100.0, 'f', 0), component.status);
        }
        frames.append(frame);
    }
    return frames;
}

void drawDetectedComponentFrames(QPainter &painter, const QList<DetectedComponentFrame> &frames, int widgetWidth,
                                 int widgetHeight) {
    painter.save();
    // Measured with the painter's own font, which stays unchanged below, so the boxes fit the text
    // drawn into them.
    const QFontMetrics metrics(painter.font());
    for (const DetectedComponentFrame &frame : frames) {
        const QRectF rect = frame.rectangle.normalized();
        if (frame.hovered)
            painter.fillRect(rect, QColor(255, 220, 0, 70));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(frame.hovered ? QPen(kHoverYellow, 5.0, Qt::SolidLine) : QPen(frame.color, 2.0));
        painter.drawRect(rect);

        const QString label = frame.label.trimmed();
        if (!label.isEmpty()) {
            const int width = wholePixels(rect.width());
            // Four pixels of padding on either side come off the frame width: a 60 pixel frame
            // leaves 52 for text. The lower bound of 0 keeps a frame narrower than 8 pixels from
            // asking for a negative width.
            const QString elided = metrics.elidedText(label, Qt::ElideRight, std::max(width - 8, 0));
            // The label box shrinks to its text but is never wider than the frame: text of 30
            // pixels in a 60 pixel frame gives a box of 38.
            const QRectF box(rect.topLeft(),
                             QSizeF(std::min(metrics.horizontalAdvance(elided) + 8, width), metrics.height() + 4));
            painter.fillRect(box, kBoxFill);
            painter.setPen(frame.hovered ? kHoverYellow : frame.color);
            painter.drawText(box.adjusted(4.0, 2.0, -4.0, -2.0), Qt::AlignLeft | Qt::AlignVCenter, elided);
        }

        if (frame.hasDetails) {
            // The 360 sets the width at which the details wrap. The 16 and 12 pixels added to the
            // measured size below match the insets of 8 and 6 per side used when drawing, so the
            // text gets back the room it was measured for.
            const QSize text =
                metrics.boundingRect(QRect(0, 0, 360, 200), Qt::AlignLeft | Qt::TextWordWrap, frame.details).size();
            QRectF box(rect.left(), rect.bottom() + 4.0, text.width() + 16.0, text.height() + 12.0);
            if (box.right() > widgetWidth)
                box.moveRight(widgetWidth - 4.0);
            // A box that would pass the bottom edge goes above the frame instead, with the same
            // gap of 4 pixels.
            if (box.bottom() > widgetHeight)
                box.moveBottom(rect.top() - 4.0);
            painter.setPen(QPen(frame.color, 1.0, Qt::SolidLine));
            painter.setBrush(kDetailsFill);
            painter.drawRect(box);
            painter.drawText(box.adjusted(8.0, 6.0, -8.0, -6.0), Qt::AlignLeft | Qt::TextWordWrap, frame.details);
            painter.setBrush(Qt::NoBrush);
        }
    }
    painter.restore();
}

void paintDetectedComponents(QPainter &painter, const ProjectImage &layer, const QTransform &view, int hoveredIndex,
                             int inspectedIndex, int widgetWidth, int widgetHeight) {
    PerfTrace trace("canvas.pads_vias.slow", 4.0);
    drawDetectedComponentFrames(painter, buildDetectedComponentFrames(layer, view, hoveredIndex, inspectedIndex),
                                widgetWidth, widgetHeight);
}
