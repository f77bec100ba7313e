/*
 * Draws the old and the replacement photo in one frame measured in CAD pixels and turns left drags
 * into shifts in that frame. Scale and origin are worked out from the current widget size on each
 * use, so painting and dragging agree after a resize. A drag does not move the photo here: the
 * handler gets the shift, and the picture changes once a new transform comes back through
 * setReplacementPhoto.
 */
#include "photounderlaypreviewcanvas.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace PhotoUnderlay {

PreviewCanvas::PreviewCanvas(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("photoUnderlayPreviewCanvas"));
    setMinimumSize(760, 480);
    updateCursor();
}

PreviewCanvas::~PreviewCanvas() = default;

void PreviewCanvas::setOldPhoto(const QImage &image, const QSize &cadSize) {
    m_oldPhoto = image;
    m_cadSize = cadSize;
    update();
}

void PreviewCanvas::setReplacementPhoto(const QImage &image, const QSize &size, const QTransform &transform) {
    m_newPhoto = image;
    m_newPhotoSize = size;
    m_newPhotoTransform = transform;
    updateCursor();
    update();
}

void PreviewCanvas::setReplacementOpacity(double opacity) {
    m_opacity = opacity;
    update();
}

void PreviewCanvas::updateCursor() {
    if (m_newPhoto.isNull()) {
        setCursor(Qt::ArrowCursor);
    } else {
        setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    }
}

double PreviewCanvas::viewScale() const {
    if (m_cadSize.isEmpty()) {
        return 0.0;
    }
    // The tighter side decides. In a 760x480 widget a 1000x1000 frame gives min(456/1000,
    // 736/1000) = 0.456, and viewOrigin then puts it at (152, 12).
    return std::min((height() - 24.0) / m_cadSize.height(), (width() - 24.0) / m_cadSize.width());
}

QPointF PreviewCanvas::viewOrigin() const {
    const double a = viewScale();
    return QPointF((width() - m_cadSize.width() * a) / 2.0, (height() - m_cadSize.height() * a) / 2.0);
}

void PreviewCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#10191e")));
    if (m_oldPhoto.isNull() || !m_cadSize.isValid()) {
        return;
    }
    const double a = viewScale();
    const QPointF origin = viewOrigin();
    // Qt multiplies row vectors, so the left factor acts first: scale, then move to the origin.
    const QTransform view = QTransform::fromScale(a, a) * QTransform::fromTranslate(origin.x(), origin.y());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(view);
    painter.drawImage(QRectF(QPointF(0.0, 0.0), QSizeF(m_cadSize)), m_oldPhoto);
    if (!m_newPhoto.isNull()) {
        painter.setOpacity(m_opacity);
        // Photo pixels go to CAD pixels first and then through the view.
        painter.setTransform(m_newPhotoTransform * view);
        painter.drawImage(QRectF(QPointF(0.0, 0.0), QSizeF(m_newPhotoSize)), m_newPhoto);
        painter.setOpacity(1.0);
    }
    painter.resetTransform();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(QStringLiteral("#f6d94a")), 1));
    painter.drawRect(QRectF(origin, QSizeF(m_cadSize.width() * a, m_cadSize.height() * a)));
}

void PreviewCanvas::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !m_newPhoto.isNull()) {
        m_lastPosition = event->position();
        m_dragging = true;
        updateCursor();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent *event) {
    // Move events carry the held buttons in buttons(); button() is empty for them.
    if (m_dragging && (event->buttons() & Qt::LeftButton) && m_dragHandler && m_cadSize.isValid()) {
        const double a = viewScale();
        const QPointF position = event->position();
        if (a > 0.0) {
            m_dragHandler((position - m_lastPosition) / a);
        }
        // Each call reports just the step since the last event, so the position advances even when
        // the scale is 0.
        m_lastPosition = position;
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        updateCursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace PhotoUnderlay
