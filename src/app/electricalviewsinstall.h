#pragma once

struct MainWindowContext;

// Lists, disabled, the commutation elements that cannot be assigned yet in the commutation menu of a built main
// window.
void installElectricalViews(MainWindowContext &context);
