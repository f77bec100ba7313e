/*
 * Paints a splash over the parent whose bar measures elapsed time, not loading work. The
 * constructor starts the clock, the repaint timer and the delayed close, so the overlay needs no
 * further calls. eventFilter() keeps it the size of its parent, and paintEvent() computes each
 * frame from the clock and the current size.
 */
#include "startupoverlay.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
const QColor kCyan(58, 218, 232);
const QColor kOrange(255, 163, 56);
} // namespace

// Durations below 2 become 1, so the division by m_durationMs in paintEvent() never meets zero or
// a negative number.
StartupOverlay::StartupOverlay(QWidget *parent, bool russian, int durationMs)
    : QWidget(parent), m_russian(russian), m_durationMs(durationMs < 2 ? 1 : durationMs) {
    setObjectName(QStringLiteral("startupLoadingAnimation"));
    // Closing also deletes the widget, so the pointer from showStartupOverlay() is valid only
    // until the time is up.
    setAttribute(Qt::WA_DeleteOnClose);
    m_clock.start();
    if (parent) {
        setGeometry(parent->rect());
        // A child widget is not resized with its parent by itself, so the parent's events are
        // watched.
        parent->installEventFilter(this);
    }
    auto *repaint = new QTimer(this);
    repaint->setInterval(16);
    connect(repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    repaint->start();
    QTimer::singleShot(m_durationMs, this, &QWidget::close);
    show();
    raise();
}

bool StartupOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void StartupOverlay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const double cx = w / 2.0;
    const double cy = h / 2.0;

    QLinearGradient background(QPointF(0, 0), QPointF(w, h));
    background.setColorAt(0.0, QColor(9, 15, 22));
    background.setColorAt(0.55, QColor(13, 30, 38));
    background.setColorAt(1.0, QColor(7, 12, 19));
    painter.fillRect(rect(), background);

    // The parent's width less 100 px, kept within 220 to 520: a width of 400 gives 300, 1000 gives
    // 520 and 250 gives 220.
    const double barWidth = std::min(std::max(w - 100.0, 220.0), 520.0);
    const QRectF bar(cx - barWidth / 2.0, cy + 65.0, barWidth, 9.0);

    painter.setPen(QPen(QColor(36, 87, 99, 145), 2));
    for (const double offset : {-70.0, -35.0, 0.0, 35.0, 70.0}) {
        painter.drawLine(QPointF(0, cy + offset - 22), QPointF(bar.left() - 42, cy + offset - 22));
        painter.drawLine(QPointF(bar.right() + 42, cy + offset + 22), QPointF(w, cy + offset + 22));
    }

    QFont title = font();
    title.setBold(true);
    title.setPixelSize(std::clamp(w / 30, 24, 43));
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(20, cy - 105, w - 40, 55), Qt::AlignCenter, QStringLiteral("Velmora CAD IDE"));

    QFont subtitle = font();
    subtitle.setPixelSize(15);
    painter.setFont(subtitle);
    painter.setPen(QColor(172, 206, 211));
    painter.drawText(QRectF(20, cy + 5, w - 40, 35), Qt::AlignCenter,
                     m_russian ? QStringLiteral("Подготовка рабочего пространства")
                               : QStringLiteral("Preparing workspace"));

    // Capped at 1, since a frame can still be painted after the duration has run out: 450 ms of
    // 1800 gives 0.25, shown as 25%.
    const double fraction = std::min(static_cast<double>(m_clock.elapsed()) / m_durationMs, 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(34, 53, 61));
    painter.drawRoundedRect(bar, 4.5, 4.5);
    const double filled = barWidth * fraction;
    if (filled > 0.0) {
        // The gradient spans the whole bar, not the filled part, so the colour at a given point
        // stays the same while the bar grows.
        QLinearGradient fill(bar.topLeft(), bar.topRight());
        fill.setColorAt(0.0, kOrange);
        fill.setColorAt(1.0, kCyan);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), filled, bar.height()), 4.5, 4.5);
    }
    painter.setBrush(QColor(192, 249, 252, 180));
    painter.drawEllipse(QPointF(bar.left() + filled, bar.center().y()), 7, 7);

    painter.setPen(QColor(170, 195, 201));
    painter.drawText(QRectF(bar.left(), bar.bottom() + 14, barWidth, 25), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1%").arg(std::lround(fraction * 100.0)));
}

StartupOverlay *LoadingAnimation::showStartupOverlay(QWidget *parent, bool russian, int durationMs) {
    if (!parent) {
        return nullptr;
    }
    return new StartupOverlay(parent, russian, durationMs);
}
