#pragma once

class ProjectImage;
struct MainWindowContext;

// Stands for the offer to create the project's first Board Outline from the synchronization group of a layer until
// the Board Outline commands are built; until then it creates nothing, as when the operator declines the offer.
void autoCreateBoardOutline(MainWindowContext &context, ProjectImage *layer);
