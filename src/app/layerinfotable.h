#pragma once

class ProjectImage;
struct MainWindowContext;

// Replaces the rows of the Properties dock's information table with everything known about one photo or layer,
// in the interface language (names, file names and numbers as written). Nothing changes for a null record. The
// table is read only.
void showLayerInfo(MainWindowContext &context, const ProjectImage *record);
// The rows the table shows while no photo or layer is active.
void showNoLayerInfo(MainWindowContext &context);
