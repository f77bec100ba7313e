#pragma once

namespace PcbBoardView {
struct Selection;
}
struct MainWindowContext;

// Opens an object picked in the clean PCB view in the CAD canvas: makes its CAD layer the active layer, shows the
// CAD tab, selects the object and centres the view on it. A placed component needs a calibrated layer.
void showCadObject(MainWindowContext &context, const PcbBoardView::Selection &selection);
