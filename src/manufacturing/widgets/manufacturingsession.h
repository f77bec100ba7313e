#pragma once

#include "viaprojectionguide.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class CADCanvas;
class CADProject;
class ProjectImage;
class QDialog;
class QWidget;
class UserPrompts;

// What the manufacturing commands work on, handed in by the main window: its open project, its widgets and the
// callbacks through which the commands reach the rest of the window. A callback that is not set is skipped.
struct ManufacturingSession {
    CADProject *project = nullptr;
    QString projectPath; // the project file, empty for an unsaved project
    QWidget *window = nullptr;
    CADCanvas *canvas = nullptr;
    UserPrompts *prompts = nullptr;

    // The VIA move guide the canvas draws, and the layer it belongs to.
    std::optional<ViaProjectionGuide> *viaMoveGuide = nullptr;
    QString *viaMoveGuideLayerId = nullptr;
    // The folder of the last successful export of this run.
    QString *lastExportFolder = nullptr;

    std::function<void(const QString &text, int milliseconds)> showStatus;
    // Asks before dropping component instances whose CAD layer is gone; false when the operator kept them.
    std::function<bool()> removeLostComponentInstances;
    std::function<void(ProjectImage *layer)> autoCreateBoardOutline;
    // Makes the layer the active layer of the window and the canvas; true when it is afterwards.
    std::function<bool(const QString &layerId)> selectLayer;
    std::function<void()> repaintOverlays;
    std::function<void()> refreshProjectTree;
    // Counts a change of the open project (for the recovery snapshot).
    std::function<void()> markProjectChanged;
    // Runs a change of the project's layer list; the owner rebinds what points into the list afterwards.
    std::function<void(const std::function<void()> &change)> changeLayers;
    // True while the project's connection list is the one its connectivity rebuild gives (nothing changed since its
    // last rebuild and nothing waiting to be followed): the mapping names the nets from it without a rebuild.
    std::function<bool()> connectionsCurrent;

    // Seams of the tests: the clock, and the modal run of the review dialogs (null: the dialog's own exec).
    std::function<QDateTime()> now;
    std::function<int(QDialog &dialog)> execDialog;
};
