#pragma once

#include "cadobjects.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>

class OpenAIComponentAnalyzer;
class ProjectImage;
class QTableWidgetItem;
struct MainWindowContext;

// What the main window keeps of AI component recognition: one analyzer per flow (the frame the user dragged,
// the strict search for identical components on its layer, the whole TOP layer), whether each flow's request is
// running, and the "TOP Components" table's layer. What was asked for which photo or layer belongs to the project
// the request was sent for (ProjectSession::recognition), so that an answer never lands on a layer that was
// removed, or on a project opened meanwhile.
struct ComponentRecognitionState {
    OpenAIComponentAnalyzer *selectedAnalyzer = nullptr;
    OpenAIComponentAnalyzer *identicalAnalyzer = nullptr;
    OpenAIComponentAnalyzer *topAnalyzer = nullptr;

    bool selectedRequestRunning = false;
    bool identicalSearchRunning = false;

    // The photo or layer whose frames the table shows (empty: none) and whether it is being filled.
    QString tableImageId;
    bool fillingTable = false;
};

// Creates the analyzers and binds the recognition commands to the menus, the canvas, the analyzers and the
// frame table. Called once, after the canvas exists.
void connectComponentRecognition(MainWindowContext &context);

// The canvas's AI frame callback: recognises the part inside the frame (image pixels) on the photo or layer,
// then looks for identical parts on the whole image.
void recognizeSelectedComponent(MainWindowContext &context, ProjectImage *image, const QRect &frame);
// "Analyze TOP components": every component of the active TOP/WITH_COMPONENTS working layer.
void analyzeTopComponents(MainWindowContext &context);

// The frame table for a photo or layer (none: empty), and the same frames as rows of the library's Detected tab.
void fillComponentFrameTable(MainWindowContext &context, const ProjectImage *image);
void publishDetectedParts(MainWindowContext &context, const ProjectImage *image);
// Handlers of the table's signals and of its "Delete selected" button.
void applyComponentFrameTableEdit(MainWindowContext &context, QTableWidgetItem *item);
void changeComponentFrameRow(MainWindowContext &context, int row);
void activateComponentFrameRow(MainWindowContext &context, int row);
void deleteSelectedComponentFrame(MainWindowContext &context);
// The table's column headers in the interface language.
void applyComponentFrameTableLanguage(MainWindowContext &context);
