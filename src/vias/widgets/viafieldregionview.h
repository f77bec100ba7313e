#pragma once

#include <QGraphicsView>
#include <QPointF>

#include <functional>

namespace ViaField {

// The view of the VIA field dialog: the left and the right button report scene points (active-layer millimetres)
// to the dialog, moves report the point under the mouse, and the wheel zooms about the mouse.
class RegionView : public QGraphicsView {
public:
    explicit RegionView(QGraphicsScene *scene, QWidget *parent = nullptr);

    std::function<void(const QPointF &scenePoint, bool rightButton)> onPress;
    std::function<void(const QPointF &scenePoint)> onMove;

    // The zoom stays strictly between these horizontal scales.
    static constexpr double kMinimumScale = 0.05;
    static constexpr double kMaximumScale = 5000.0;
    static constexpr double kWheelFactor = 1.2;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace ViaField
