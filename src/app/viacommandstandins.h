#pragma once

#include <QString>

class ProjectImage;
struct MainWindowContext;

// Stand for the commands of waiting MASTER VIAs and VIA linking until they land. The canvas's reports of a new
// MASTER VIA change nothing yet; the commands the user runs say that they are not available.

void registerMasterVia(MainWindowContext &context, ProjectImage *layer, int viaIndex);
// The waiting MASTER VIA the VIA is or belongs to; none yet.
QString pendingMasterViaKey(MainWindowContext &context, ProjectImage *layer, int viaIndex);
void endViaPropagationOrUnlink(MainWindowContext &context, ProjectImage *layer, int viaIndex, bool finish);
void linkViaBetweenLayers(MainWindowContext &context, ProjectImage *layer, int viaIndex);
void completeViaAlignment(MainWindowContext &context, ProjectImage *layer, int viaIndex);
