#pragma once

class QAbstractButton;
struct MainWindowContext;

// Completes the toolbars after they are built: the component commutation button, the footprint editor
// action, the copper-void tools, the Board Outline tool button, the photo-underlay toolbar and the region
// snapshot action.
void completeToolBars(MainWindowContext &context);

// The commutation button's tool tip for the state of "Показывать продолжение через резисторы (DC)".
void updateResistorPathToolTip(QAbstractButton *button, bool resistorPathOn);
