/*
 * Paints an animated board: a dotted background with a passing light band, eight traces running
 * into a chip, the monogram, and a scan line at the bottom. Each moving part is computed from the
 * seconds since the widget was made, with no state kept between frames, so a late or skipped frame
 * causes a jump but no drift. The timer only requests repaints. Shapes are drawn from back to
 * front, so their order in paintEvent() matters.
 */
#include "circuitview.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QColor kCyan(58, 218, 232);
const QColor kOrange(255, 163, 56);
const QColor kBackgroundTop(10, 24, 32);

double positiveModulo(double value, double modulus) {
    // fmod() keeps the sign of the dividend: for -1 and 5 it gives -1, which is lifted to 4. The
    // modulus must be positive.
    const double result = std::fmod(value, modulus);
    return result < 0.0 ? result + modulus : result;
}

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// The three letters "VLM" as open strokes inside the box.
QPainterPath monogram(const QRectF &box) {
    // Only the height follows the box. The strokes are always 102 wide, which is the width of the
    // box paintEvent() passes in.
    const double top = box.top();
    const double bottom = box.bottom();
    const double mid = box.center().y();
    const double x = box.left();
    QPainterPath path;
    // V
    path.moveTo(x, top);
    path.lineTo(x + 14, bottom);
    path.lineTo(x + 28, top);
    // L
    path.moveTo(x + 38, top);
    path.lineTo(x + 38, bottom);
    path.lineTo(x + 62, bottom);
    // M
    path.moveTo(x + 74, bottom);
    path.lineTo(x + 74, top);
    path.lineTo(x + 88, mid);
    path.lineTo(x + 102, top);
    path.lineTo(x + 102, bottom);
    return path;
}

} // namespace

CircuitView::CircuitView(QWidget *parent) : QWidget(parent) {
    setMinimumHeight(230);
    // paintEvent() reads this clock, so it has to run before the first repaint.
    m_clock.start();
    auto *repaint = new QTimer(this);
    repaint->setInterval(25);
    // update() has several overloads; qOverload<>() picks the one without arguments. It only
    // schedules a paint, so requests that come faster than painting are merged.
    connect(repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    repaint->start();
}

void CircuitView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double s = static_cast<double>(m_clock.elapsed()) / 1000.0;
    const double cx = w / 2.0;
    // Sits 5 pixels above the middle to leave room for the scan line.
    const double cy = h / 2.0 - 5.0;
    const QRectF chip(cx - 68.0, cy - 46.0, 136.0, 92.0);

    QLinearGradient background(QPointF(0, 0), QPointF(w, h));
    background.setColorAt(0.0, kBackgroundTop);
    background.setColorAt(1.0, QColor(9, 15, 22));
    painter.fillRect(rect(), background);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(91, 145, 151, 55));
    for (double x = 25.0; x < w; x += 28.0) {
        for (double y = 20.0; y < h - 25.0; y += 28.0)
            painter.drawEllipse(QPointF(x, y), 1.2, 1.2);
    }

    // The band is 76 wide and starts and ends outside the widget, so its jump back is not seen. At
    // a width of 400 it travels from -98 to 422, about 6.3 seconds a pass.
    const double sweep = positiveModulo(82.0 * s, w + 120.0) - 98.0;
    QLinearGradient band(QPointF(sweep, 0), QPointF(sweep + 76.0, 0));
    band.setColorAt(0.0, withAlpha(kCyan, 0));
    band.setColorAt(0.5, withAlpha(kCyan, 17));
    band.setColorAt(1.0, withAlpha(kCyan, 0));
    painter.fillRect(QRectF(sweep, 0, 76.0, h), band);

    for (int i = 0; i < 8; ++i) {
        // Traces 0 to 3 come from the left and 4 to 7 mirror them on the right, using the same
        // four rows.
        const int k = i % 4;
        // The outer ends spread over the height: at 230 they lie at 32, 87.3, 142.7 and 198. The
        // inner ends stay 18 apart, at 9 and 27 above and below the chip's centre.
        const double y = k * (h - 64.0) / 3.0 + 32.0;
        const double yTurn = (k - 1.5) * 18.0 + cy;
        const bool left = i < 4;
        const double startX = left ? 18.0 : w - 18.0;
        const double turnX = left ? cx - 105.0 : cx + 105.0;
        const double endX = left ? chip.left() : chip.right();
        QPainterPath trace(QPointF(startX, y));
        trace.lineTo(turnX, y);
        trace.lineTo(turnX, yTurn);
        trace.lineTo(endX, yTurn);
        const QColor color = i % 2 == 0 ? kOrange : kCyan;

        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(38, 74, 84), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(trace);
        QPen dashed(color, 3);
        // Dash lengths and offset count in pen widths: at width 3 a dash is 12 pixels and a gap
        // 15. The offset falls with time, which moves the dashes towards the chip, 27 pixels a
        // second for orange and 39 for cyan.
        dashed.setDashPattern({4.0, 5.0});
        dashed.setDashOffset((i % 2 == 0 ? -9.0 : -13.0) * s);
        painter.setPen(dashed);
        painter.drawPath(trace);

        // The term with i staggers the dots, and i % 3 gives three speeds, from about 4.2 down to
        // 3.2 seconds a run. The modulo keeps the value within the 0 to 1 that pointAtPercent()
        // accepts.
        const double fraction = positiveModulo(0.17 * i + (0.24 + 0.035 * (i % 3)) * s, 1.0);
        const QPointF dot = trace.pointAtPercent(fraction);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(color, 50));
        painter.drawEllipse(dot, 10.0, 10.0);
        painter.setBrush(color);
        painter.drawEllipse(dot, 3.5, 3.5);

        // Runs between 0 and 1, so the outer dot's radius breathes from 4 to 6 and the inner one's
        // from 2.5 to 3.5, each trace slightly out of step with the next.
        const double p = (std::sin(0.85 * i + 4.0 * s) + 1.0) / 2.0;
        painter.setPen(QPen(color, 2));
        painter.setBrush(kBackgroundTop);
        painter.drawEllipse(QPointF(startX, y), 2.0 * p + 4.0, 2.0 * p + 4.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(endX, yTurn), p + 2.5, p + 2.5);
    }

    // The alpha swings between 35 and 80, so the glow never goes out.
    const int glowAlpha = static_cast<int>(std::floor(((std::sin(3.2 * s) + 1.0) / 2.0) * 45.0 + 35.0));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(kCyan, glowAlpha), 11));
    painter.drawRoundedRect(chip.adjusted(-4, -4, 4, 4), 18, 18);
    painter.setPen(QPen(QColor(93, 191, 205), 2));
    painter.setBrush(QColor(18, 41, 50));
    // Painted after traces and glow, so the chip body covers the inner edge of the glow.
    painter.drawRoundedRect(chip, 14, 14);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(230, 250, 251), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(monogram(QRectF(QPointF(cx - 51, cy - 17), QPointF(cx + 51, cy + 17))));

    const QPointF scanStart(24, h - 14);
    const QPointF scanEnd(w - 24, h - 14);
    painter.setPen(QPen(QColor(30, 50, 58), 4));
    painter.drawLine(scanStart, scanEnd);
    const double e = positiveModulo(0.65 * s, 1.0);
    QLinearGradient highlight(scanStart, scanEnd);
    // Fades linearly to nothing 0.12 to either side, cut off at the ends of the line.
    const auto alphaAt = [e](double at) {
        return static_cast<int>(std::max(0.0, 1.0 - std::abs(at - e) / 0.12) * 255);
    };
    // Stops must lie between 0 and 1, so the ends get their own alpha where the fade is cut off.
    // With e = 0.95 the right zero stop would be at 1.07 and is left out; the end gets (1 - 0.05 /
    // 0.12) * 255, that is 148.
    highlight.setColorAt(0.0, withAlpha(kCyan, alphaAt(0.0)));
    if (e - 0.12 > 0.0)
        highlight.setColorAt(e - 0.12, withAlpha(kCyan, 0));
    highlight.setColorAt(e, kCyan);
    if (e + 0.12 < 1.0)
        highlight.setColorAt(e + 0.12, withAlpha(kCyan, 0));
    highlight.setColorAt(1.0, withAlpha(kCyan, alphaAt(1.0)));
    painter.setPen(QPen(QBrush(highlight), 4));
    painter.drawLine(scanStart, scanEnd);
}
