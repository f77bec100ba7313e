#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QTransform>
#include <QWidget>

#include <functional>

class QPainter;

namespace PhotoUnderlay::Fit {

// One picture in its own logical coordinates (a CAD canvas or a photo), with numbered point markers, an
// optional half-transparent overlay and picking. With source bytes every pick is refined in a full-resolution
// fragment of the source picture before it is reported.
class PointView : public QWidget {
    Q_OBJECT

public:
    using PickHandler = std::function<void(const QPointF &logicalPoint)>;

    PointView(const QImage &image, const QSize &logicalSize, QWidget *parent = nullptr);
    ~PointView() override;

    void setPickHandler(PickHandler handler) { m_pickHandler = std::move(handler); }
    void setOverlay(const QImage &image, const QSize &size, const QTransform &transform);
    void setMarkers(const QList<QPointF> &markers);
    void setPendingMarker(const QPointF &point, bool shown);
    void setExpectedMarker(const QPointF &point, bool shown);
    // The encoded picture the preview was made from; its pixel size may differ from the logical size (the old
    // photo is stretched over the CAD canvas). Empty switches exact picking off.
    void setSourceBytes(const QByteArray &bytes);
    void setOrientation(const QTransform &orientation);

    QImage image() const { return m_image; }
    QSize logicalSize() const { return m_logicalSize; }
    QImage overlayImage() const { return m_overlayImage; }
    QTransform overlayTransform() const { return m_overlayTransform; }
    QList<QPointF> markers() const { return m_markers; }
    bool isPendingMarkerShown() const { return m_pendingShown; }
    QPointF pendingMarker() const { return m_pendingMarker; }
    bool isExpectedMarkerShown() const { return m_expectedShown; }
    QPointF expectedMarker() const { return m_expectedMarker; }
    QTransform orientation() const { return m_orientation; }

    // Logical coordinates to widget pixels: the oriented picture centred with at least 8 pixels around it.
    QTransform viewTransform() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool pickExactly(const QPointF &logicalPoint, QPointF *chosen);

    PickHandler m_pickHandler;
    QImage m_image;
    QSize m_logicalSize;
    QImage m_overlayImage;
    QSize m_overlaySize;
    QTransform m_overlayTransform;
    QList<QPointF> m_markers;
    QPointF m_pendingMarker;
    bool m_pendingShown = false;
    QPointF m_expectedMarker;
    bool m_expectedShown = false;
    QByteArray m_sourceBytes;
    QSize m_sourceSize; // as displayed, read from the header once
    QTransform m_orientation;
};

// One numbered marker at a position in widget pixels.
void drawPointMarker(QPainter *painter, const QPointF &position, int number, const QColor &colour);

} // namespace PhotoUnderlay::Fit
