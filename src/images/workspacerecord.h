#pragma once

#include <QString>

class CADProject;

// How a CAD layer is shown: the picture only, picture and CAD objects, or CAD objects only. Photos and other
// layers are always shown as pictures.
enum CadLayerDisplayMode { ImageOnlyDisplay = 0, ImageAndCadDisplay = 1, CadOnlyDisplay = 2 };

// The workspace text of a mode: "IMAGE_ONLY" for 0, "CAD_ONLY" for 2, "IMAGE_AND_CAD" for anything else.
QString cadDisplayModeText(int mode);
// The mode of a workspace text: exactly "IMAGE_ONLY" 0, exactly "CAD_ONLY" 2, anything else 1.
int cadDisplayModeFromText(const QString &text);

// A photo or layer of the project named by its id.
struct WorkspaceRecord {
    QString id;
    bool isLayer = false;
    bool isValid() const { return !id.isEmpty(); }
};

// The photo shown when nothing else is asked for: the first TOP photo with components, else the first photo.
WorkspaceRecord firstPhotoToShow(const CADProject &project);

// What an opened project shows: the saved active image when it still exists (as a layer or a photo, as saved),
// else the first photo to show, else the first derived layer; nothing for an empty project.
WorkspaceRecord workspaceRecordToRestore(const CADProject &project);
