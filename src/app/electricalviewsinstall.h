#pragma once

struct MainWindowContext;

// Installs the electrical views, the VIA linking handlers and the VIA array commands into a built main window.
void installElectricalViews(MainWindowContext &context);
