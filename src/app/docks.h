#pragma once

struct MainWindowContext;

// The side docks: "Project Explorer" and "Component Library" tabbed on the left, "Properties" and "TOP
// Components" tabbed on the right, with their toggles appended to the View menu.
void buildDocks(MainWindowContext &context);
