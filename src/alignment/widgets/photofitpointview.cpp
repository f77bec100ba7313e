/*
 * Shows a picture fitted into the widget and turns left clicks on it into logical picture
 * coordinates. The setters store state and request a repaint; painting and clicking both go
 * through viewTransform(), one forwards and the other through its inverse, so a click lands on the
 * point that is drawn there. When source bytes are set, a click first opens a modal dialog with a
 * second view of the same class on a fragment of the source picture, and the point clicked there
 * is reported instead.
 */
#include "photofitpointview.h"

#include "imagedecoding.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace PhotoUnderlay::Fit {

namespace {

// Half the edge of the full-resolution fragment opened for an exact pick.
constexpr int kFragmentHalfEdge = 256;

const QColor kBackground(QStringLiteral("#10191e"));
const QColor kMarker(QStringLiteral("#00e7ed"));
const QColor kPending(QStringLiteral("#fbe04e"));
const QColor kExpected(QStringLiteral("#ff9f34"));

} // namespace

PointView::PointView(const QImage &image, const QSize &logicalSize, QWidget *parent)
    : QWidget(parent), m_image(image), m_logicalSize(logicalSize) {
    setMinimumSize(390, 330);
}

PointView::~PointView() = default;

// The transform leads from the overlay's logical coordinates to those of this view, not to widget
// pixels, so it stays right when the widget is resized. As in the other setters, update() only
// schedules the repaint, so several calls in a row normally cost one paint.
void PointView::setOverlay(const QImage &image, const QSize &size, const QTransform &transform) {
    m_overlayImage = image;
    m_overlaySize = size;
    m_overlayTransform = transform;
    update();
}

void PointView::setMarkers(const QList<QPointF> &markers) {
    m_markers = markers;
    update();
}

void PointView::setPendingMarker(const QPointF &point, bool shown) {
    m_pendingMarker = point;
    m_pendingShown = shown;
    update();
}

void PointView::setExpectedMarker(const QPointF &point, bool shown) {
    m_expectedMarker = point;
    m_expectedShown = shown;
    update();
}

// Probing here keeps the header from being read again at each click. Empty bytes also reset the
// size, so no size of an earlier picture is left behind.
void PointView::setSourceBytes(const QByteArray &bytes) {
    m_sourceBytes = bytes;
    m_sourceSize = bytes.isEmpty() ? QSize() : probeImage(bytes).size;
}

void PointView::setOrientation(const QTransform &orientation) {
    m_orientation = orientation;
    update();
}

// Recomputed from the current widget size at each call, so nothing has to be refreshed on resize.
// A 100 x 50 picture in a 416 x 316 widget gets the scale min(300 / 50, 400 / 100) = 4 and the
// offsets (416 - 400) / 2 = 8 and (316 - 200) / 2 = 58.
QTransform PointView::viewTransform() const {
    const double w = m_logicalSize.width();
    const double h = m_logicalSize.height();
    const QPolygonF corners({QPointF(0.0, 0.0), QPointF(w, 0.0), QPointF(w, h), QPointF(0.0, h)});
    const QRectF r = m_orientation.map(corners).boundingRect();
    // A logical size of 0 counts as valid for QSize but leaves no extent to divide by. The negated
    // comparisons also catch NaN.
    if (!(r.width() > 0.0) || !(r.height() > 0.0)) {
        return QTransform();
    }
    const double s = std::min((height() - 16) / r.height(), (width() - 16) / r.width());
    // QTransform products apply the left factor first: orient, scale, then shift. Subtracting
    // r.left() and r.top() matters for turned pictures: a quarter turn can put the 100 x 50
    // picture at x from -50 to 0, outside the widget without it.
    return m_orientation * QTransform::fromScale(s, s) *
           QTransform::fromTranslate((width() - r.width() * s) / 2.0 - r.left() * s,
                                     (height() - r.height() * s) / 2.0 - r.top() * s);
}

void drawPointMarker(QPainter *painter, const QPointF &position, int number, const QColor &colour) {
    const double x = position.x();
    const double y = position.y();
    painter->setBrush(Qt::NoBrush);
    // The dark ring is one pixel wider than the coloured one drawn over it, which leaves a thin
    // rim that sets the marker off from a bright picture.
    painter->setPen(QPen(QColor(QStringLiteral("#071014")), 3));
    painter->drawEllipse(position, 7.0, 7.0);
    painter->setPen(QPen(colour, 2));
    painter->drawEllipse(position, 7.0, 7.0);
    painter->drawLine(QPointF(x - 12.0, y), QPointF(x + 12.0, y));
    painter->drawLine(QPointF(x, y - 12.0), QPointF(x, y + 12.0));
    painter->drawText(QPointF(x + 11.0, y - 9.0), QString::number(number));
}

void PointView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (m_image.isNull() || !m_logicalSize.isValid()) {
        return;
    }
    const QTransform view = viewTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(view);
    painter.drawImage(QRectF(QPointF(0.0, 0.0), QSizeF(m_logicalSize)), m_image);
    if (!m_overlayImage.isNull() && m_overlaySize.isValid()) {
        painter.setOpacity(0.5);
        // Overlay coordinates go to this view's logical frame first and to the widget second;
        // swapping the factors would misplace the overlay.
        painter.setTransform(m_overlayTransform * view);
        painter.drawImage(QRectF(QPointF(0.0, 0.0), QSizeF(m_overlaySize)), m_overlayImage);
        painter.setOpacity(1.0);
    }
    // Markers are drawn in widget pixels after mapping only their centres, so their size and line
    // width do not follow the picture's scale.
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        drawPointMarker(&painter, view.map(m_markers.at(i)), int(i + 1), kMarker);
    }
    if (m_expectedShown) {
        const QPointF c = view.map(m_expectedMarker);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kExpected, 2, Qt::DashLine));
        // The radius of 13 lies outside the 7 pixel ring of a numbered marker, so both stay
        // readable at the same place.
        painter.drawEllipse(c, 13.0, 13.0);
        painter.drawLine(QPointF(c.x() - 18.0, c.y()), QPointF(c.x() + 18.0, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - 18.0), QPointF(c.x(), c.y() + 18.0));
    }
    if (m_pendingShown) {
        // The pending point shows the number its pair will get once it is appended.
        drawPointMarker(&painter, view.map(m_pendingMarker), int(m_markers.size() + 1), kPending);
    }
}

void PointView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_pickHandler || m_image.isNull() || !m_logicalSize.isValid()) {
        event->ignore();
        return;
    }
    bool invertible = false;
    const QTransform back = viewTransform().inverted(&invertible);
    if (!invertible) {
        event->ignore();
        return;
    }
    const QPointF p = back.map(event->position());
    // The far edges are included, so a click at exactly the logical width still counts; clicks on
    // the margin around the picture are left to the parent widget.
    if (p.x() < 0.0 || p.y() < 0.0 || p.x() > m_logicalSize.width() || p.y() > m_logicalSize.height()) {
        event->ignore();
        return;
    }
    event->accept();
    // The fragment view opened by pickExactly() has no source bytes, so its click ends here and
    // does not open another fragment.
    if (m_sourceBytes.isEmpty()) {
        m_pickHandler(p);
        return;
    }
    QPointF chosen;
    // A cancelled dialog or a fragment that cannot be decoded leaves the handler uncalled, so the
    // owner's state does not change.
    if (pickExactly(p, &chosen)) {
        m_pickHandler(chosen);
    }
}

// The view's logical frame need not be the source picture's pixels (the old photo is stretched over the CAD
// canvas), so the pick is carried into source pixels for the fragment and the chosen point carried back.
bool PointView::pickExactly(const QPointF &logicalPoint, QPointF *chosen) {
    QImage fragment;
    QRect fragmentRect;
    double sx = 0.0;
    double sy = 0.0;
    if (!m_sourceSize.isEmpty() && !m_logicalSize.isEmpty()) {
        sx = double(m_sourceSize.width()) / m_logicalSize.width();
        sy = double(m_sourceSize.height()) / m_logicalSize.height();
        const int px = int(std::lround(logicalPoint.x() * sx));
        const int py = int(std::lround(logicalPoint.y() * sy));
        // Near an edge the fragment shrinks instead of moving: for px = 10 it starts at 0 and is
        // 266 pixels wide, not 512. The pick therefore has to be offset by the real top left
        // corner, not by px - 256.
        fragmentRect =
            QRect(px - kFragmentHalfEdge, py - kFragmentHalfEdge, 2 * kFragmentHalfEdge, 2 * kFragmentHalfEdge)
                .intersected(QRect(QPoint(0, 0), m_sourceSize));
        if (!fragmentRect.isEmpty()) {
            fragment = decodeImageRegion(m_sourceBytes, fragmentRect);
        }
    }
    // An unknown source size ends here as well, so the divisions by sx and sy below are not
    // reached while these are 0. The rough point is not used as a substitute.
    if (fragment.isNull()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Точный выбор точки"),
                        QStringLiteral("Не удалось открыть фрагмент исходного фото. Точка не добавлена."),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return false;
    }

    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Точный центр — нажмите на нужную точку"));
    dialog.resize(720, 760);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("Фрагмент исходного разрешения. Укажите центр отверстия или одну и ту же "
                                            "характерную точку на обоих фото."),
                             &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    // With the fragment's size as logical size, one logical unit of this view is one source pixel,
    // whatever scale the view is drawn at.
    auto *view = new PointView(fragment, fragmentRect.size(), &dialog);
    view->setObjectName(QStringLiteral("photoFitFragmentView"));
    // The fragment is shown as the clicked view shows that part of the picture.
    view->setOrientation(QTransform::fromTranslate(fragmentRect.left(), fragmentRect.top()) *
                         QTransform::fromScale(1.0 / sx, 1.0 / sy) * m_orientation);
    view->setMinimumSize(680, 680);
    layout->addWidget(view, 1);
    QPointF sourcePoint;
    view->setPickHandler([&](const QPointF &q) {
        // With sx = 2, a click at logical x = 300 gives px = 600 and a fragment starting at 344; a
        // click at 260.5 inside it is source x = 604.5, which returns as logical 302.25.
        sourcePoint = QPointF(fragmentRect.topLeft()) + q;
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    *chosen = QPointF(sourcePoint.x() / sx, sourcePoint.y() / sy);
    return true;
}

} // namespace PhotoUnderlay::Fit
