#pragma once

#include <QString>

struct MainWindowContext;

// Adds one photo file to the open project's original photos: checks the photo limit before any dialog, asks
// for the file and its placement (the slot code preselects it), reads and decodes the whole file off the GUI
// thread behind a progress dialog, refuses a file that is not an image the program can show, one over the
// decoding limit and one already in the project, then makes the new photo active with its picture already in
// the canvas's cache. Every refusal is one message and leaves the project, the tree and the active image as
// they were.
void addPhotoToImages(MainWindowContext &context, const QString &slotCode);
