#pragma once

struct MainWindowContext;

// "Точный поворот относительно точки..." and, while the context's precise-fit flag is set, "Точная подгонка
// канвы...": fits the active layer (or a member of its group) by hand in a modal dialog with a live preview and a
// canvas check; accepting keeps the previewed values, cancelling restores the layers and the overlaid set exactly.
void preciseFitLayer(MainWindowContext &context);
