// Stand in for the canvas's context menus until they arrive: the mouse input hands them its right clicks, and
// until then a right click that reaches them opens nothing. The dimension and multi-selection menus take no
// click, so the input goes on to the next handler as it will with the real menus.

#include "cadcanvas.h"

#include <QMouseEvent>

void CADCanvas::showObjectContextMenu(QMouseEvent *event) {
    if (event)
        event->accept();
}

void CADCanvas::showLibraryMenu(QMouseEvent *event) {
    if (event)
        event->accept();
}

bool CADCanvas::showDimensionContextMenu(QMouseEvent *) {
    return false;
}

bool CADCanvas::showSelectionContextMenu(QMouseEvent *) {
    return false;
}
