#pragma once

namespace PcbBoardView {
struct Selection;
}
struct MainWindowContext;

// Opens an object picked in the clean PCB view in the CAD canvas: makes its CAD layer the active layer, shows the
// CAD tab and centres the view on the object. Selecting the object on the canvas comes with the object commands.
void showCadObject(MainWindowContext &context, const PcbBoardView::Selection &selection);
