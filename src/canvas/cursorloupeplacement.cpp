/*
 * Pulls a wanted corner of the loupe panel back inside the widget; the default place is just
 * another wanted corner sent through the same clamp.
 */
#include "cursorloupeplacement.h"

#include <algorithm>

namespace {

constexpr double kPanelWidth = 280.0;
constexpr double kPanelHeight = 346.0;
constexpr double kMargin = 16.0;

} // namespace

QRectF cursorLoupePanelRect(const QPointF &wantedTopLeft, const QRect &widgetRect) {
    const double left = widgetRect.left();
    const double top = widgetRect.top();
    const double maxX = std::max(widgetRect.right() - (kPanelWidth + kMargin), left + kMargin);
    const double maxY = std::max(widgetRect.bottom() - (kPanelHeight + kMargin), top + kMargin);
    // The near margin is applied last and wins in a small widget: 200 pixels wide at 0, the corner
    // lands at 16.
    const double x = std::max(std::min(wantedTopLeft.x(), maxX), left + kMargin);
    const double y = std::max(std::min(wantedTopLeft.y(), maxY), top + kMargin);
    return QRectF(x, y, kPanelWidth, kPanelHeight);
}

QRectF defaultCursorLoupePanelRect(const QPointF &anchor, const QRect &widgetRect) {
    const double x0 =
        anchor.x() > widgetRect.center().x() ? widgetRect.left() + 40.0 : widgetRect.right() - (kPanelWidth + kMargin);
    return cursorLoupePanelRect(QPointF(x0, widgetRect.top() + 52.0), widgetRect);
}
