#pragma once

#include <QString>

struct MainWindowContext;

// The commands of a layer's context menu in the Project Explorer. Each takes the layer by its id, does nothing
// when the project holds no such layer, and counts as a change of the project when it changes the layer.

// Shows the layer for editing; its photo becomes the source of a new working copy.
void selectTreeLayer(MainWindowContext &context, const QString &layerId);
// Shows the layer and opens the silkscreen editor for it.
void openTreeLayerSilkscreen(MainWindowContext &context, const QString &layerId);
// Hiding the active layer ends the canvas's running operation.
void toggleTreeLayerVisible(MainWindowContext &context, const QString &layerId);
// The active layer is shown again, so that editing follows the lock.
void toggleTreeLayerLocked(MainWindowContext &context, const QString &layerId);
// A name of blanks keeps the old one.
void renameTreeLayer(MainWindowContext &context, const QString &layerId);
// The manufacturing role from the default layer stack with eight inner copper layers; a layer named "CAD ..."
// takes the role's name after "CAD — ".
void chooseTreeLayerGerberType(MainWindowContext &context, const QString &layerId);
void chooseTreeLayerColor(MainWindowContext &context, const QString &layerId);
void chooseTreeLayerOpacity(MainWindowContext &context, const QString &layerId);
