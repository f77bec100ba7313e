#pragma once

struct MainWindowContext;

// Hands the menu actions to the toolbar builder.
void fillToolbarActionSet(MainWindowContext &context);
// Collects every layer-dependent action for the enabling rules; run once the toolbars are complete.
void fillLayerActionTable(MainWindowContext &context);
// Enables, disables and checks the layer-dependent actions from the state of the active layer, the canvas
// and the synchronization guides. editing: a derived layer is on the canvas for editing.
void refreshActiveLayerActions(MainWindowContext &context, bool editing);
