#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QTransform>
#include <QWidget>

#include <functional>

namespace PhotoUnderlay {

// The old photo stretched over the CAD canvas frame with the replacement photo half-transparent over it. A left
// drag on the replacement reports the shift in CAD pixels; the owner decides what moves.
class PreviewCanvas : public QWidget {
    Q_OBJECT

public:
    using DragHandler = std::function<void(const QPointF &shiftCadPixels)>;

    explicit PreviewCanvas(QWidget *parent = nullptr);
    ~PreviewCanvas() override;

    void setDragHandler(DragHandler handler) { m_dragHandler = std::move(handler); }
    void setOldPhoto(const QImage &image, const QSize &cadSize);
    // A null image clears the replacement.
    void setReplacementPhoto(const QImage &image, const QSize &size, const QTransform &transform);
    void setReplacementOpacity(double opacity);

    QImage replacementPhoto() const { return m_newPhoto; }
    QSize replacementSize() const { return m_newPhotoSize; }
    QTransform replacementTransform() const { return m_newPhotoTransform; }
    double replacementOpacity() const { return m_opacity; }
    QSize cadSize() const { return m_cadSize; }

    // CAD pixels to widget pixels: the CAD frame centred with at least 12 pixels around it; 0 scale when it cannot
    // be shown.
    double viewScale() const;
    QPointF viewOrigin() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateCursor();

    DragHandler m_dragHandler;
    QImage m_oldPhoto;
    QSize m_cadSize;
    QImage m_newPhoto;
    QSize m_newPhotoSize;
    QTransform m_newPhotoTransform;
    double m_opacity = 0.5;
    QPointF m_lastPosition;
    bool m_dragging = false;
};

} // namespace PhotoUnderlay
