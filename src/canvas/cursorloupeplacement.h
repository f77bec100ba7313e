#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

// Where the cursor loupe panel (280 x 346) sits on the canvas: 16 pixels inside the widget at most.

// The panel at the wanted top-left corner, pulled back inside the widget.
QRectF cursorLoupePanelRect(const QPointF &wantedTopLeft, const QRect &widgetRect);
// The panel at its default place: top left when the anchor is right of the widget's centre, else top right.
QRectF defaultCursorLoupePanelRect(const QPointF &anchor, const QRect &widgetRect);
