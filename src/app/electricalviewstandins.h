#pragma once

#include <QString>

class ProjectImage;
struct MainWindowContext;

// Stand for the electrical views of the main window until they land: the markers show the audit's findings of the
// active layer, a finished background rebuild refreshes what shows connectivity, and the commands the user runs
// say that they are not available yet.

// With "Показывать состояние электрических связей" checked and no rebuild outstanding or failed: the audit of the
// current state is asked for (the audit label shows until its report is there) and its findings on the active
// layer go to the canvas. Unchecked: no markers, no label.
void updateElectricalMarkers(MainWindowContext &context);
// The interactive rebuild label goes on success and shows the error otherwise; the layer information, the
// properties and the markers follow, and the canvas repaints.
void onConnectivityRebuildFinished(MainWindowContext &context, bool ok);
void showFootprintPinNet(MainWindowContext &context, ProjectImage *layer, const QString &componentId,
                         const QString &padId, const QString &pinNumber);
void showComponentElectricalAssignment(MainWindowContext &context, const QString &componentId, const QString &reference,
                                       bool footprintOnly);
void showElectricalConnectionSummary(MainWindowContext &context);
void showElectricalCheckSummary(MainWindowContext &context);
void showSelectedPinNet(MainWindowContext &context, bool throughResistors);
void toggleFootprintResistorAssignment(MainWindowContext &context, bool assign);
