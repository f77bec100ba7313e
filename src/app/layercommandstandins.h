#pragma once

#include <QRect>
#include <QString>

class ProjectImage;
struct MainWindowContext;

// Stand for the commands of working copies, crops, CAD layers and their removal until those commands land. A
// command the user runs says that it is not available yet; what the main window calls on its own paths keeps the
// least behaviour those paths need.

void createWorkingCopy(MainWindowContext &context);
// activeLayer may be null.
void createCadLayer(MainWindowContext &context, ProjectImage *activeLayer);
void loadWorkingLayer(MainWindowContext &context);
void deleteLayer(MainWindowContext &context, const QString &layerId);
void removeOriginalPhoto(MainWindowContext &context, const QString &photoId);
void cropActiveLayer(MainWindowContext &context);
// The rectangle (layer pixels) becomes the crop preview of the active layer, named on the crop preview bar.
void setCropSelection(MainWindowContext &context, const QRect &rectangle);
// The layer information table keeps what it shows.
void showLayerInfo(MainWindowContext &context, const ProjectImage *layer);
