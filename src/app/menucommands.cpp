/*
 * Carries out menu commands that need a question, a change of mode or some clearing before the
 * canvas takes over. The asking commands offer the value remembered from last time, give up
 * without a trace when a question is cancelled, and otherwise remember the answer and pass it on
 * to the canvas or to the guide placement. The session, the canvas and the clean PCB panel may be
 * absent and are tested, but the window and the prompts must exist. Status texts are translated on
 * their way to the status bar.
 */
#include "menucommands.h"
#include "synchronizationcommands.h"

#include "activelayeractions.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvasgridsettingsdialog.h"
#include "cropprocessingcommands.h"
#include "electricalviews.h"
#include "layeroverlays.h"
#include "mainwindowcontext.h"
#include "pcbboardviewpanel.h"
#include "phrasepairs.h"
#include "previewbars.h"
#include "synchronizationguidecommands.h"
#include "vialinkhandlers.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace {

// The smallest size that can be entered, and also the least difference between a via's copper and
// its drill.
constexpr double kLeastMillimeters = 0.001;
constexpr double kLargestMillimeters = 1000.0;
constexpr double kLargestGuideMillimeters = 10000.0;

void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    context.window->statusBar()->showMessage(Localization::interfaceText(text), milliseconds);
}

void refreshLayerActions(MainWindowContext &context, bool editing) {
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(editing);
}

} // namespace

void askTraceWidthAndDraw(MainWindowContext &context) {
    RememberedDialogValues &remembered = context.remembered;
    const std::optional<double> width = context.prompts->askDouble(
        context.window.get(), QStringLiteral("Draw trace"), QStringLiteral("Trace width (mm):"),
        remembered.traceWidthMillimeters, kLeastMillimeters, kLargestMillimeters, 3, 1.0);
    // The canvas is tested only after the question, so without one the answer is dropped and not
    // remembered.
    if (!width || !context.canvas)
        return;
    remembered.traceWidthMillimeters = *width;
    context.canvas->setTraceWidth(*width);
    context.canvas->startTrace();
}

void askViaSizesAndPlace(MainWindowContext &context) {
    RememberedDialogValues &remembered = context.remembered;
    const QString title = QStringLiteral("Place via");
    // The copper starts at 0.002 mm so that a drill of 0.001 mm still fits inside it and the range
    // of the second question is never empty.
    const std::optional<double> copper =
        context.prompts->askDouble(context.window.get(), title, QStringLiteral("Copper diameter (mm):"),
                                   remembered.viaCopperMillimeters, 0.002, kLargestMillimeters, 3, 0.05);
    if (!copper)
        return;
    // The drill stays inside the copper: at most the copper less 0.001 mm, and never below 0.001 mm. The step is
    // rounded to the dialog's three decimals, so that 0.002 mm of copper offers exactly 0.001 mm.
    const double largestDrill =
        std::max(kLeastMillimeters, std::round((*copper - kLeastMillimeters) * 1000.0) / 1000.0);
    // The remembered drill is lowered to the new limit before it is offered. With a copper of 0.6
    // mm the limit is 0.599 mm, so a remembered drill of 0.8 mm is offered as 0.599 mm.
    const std::optional<double> drill = context.prompts->askDouble(
        context.window.get(), title, QStringLiteral("Finished drill diameter (mm):"),
        std::min(remembered.viaDrillMillimeters, largestDrill), kLeastMillimeters, largestDrill, 3, 0.05);
    if (!drill || !context.canvas)
        return;
    remembered.viaCopperMillimeters = *copper;
    remembered.viaDrillMillimeters = *drill;
    context.canvas->setViaCopperDiameter(*copper);
    context.canvas->setViaDrillDiameter(*drill);
    context.canvas->startViaPlacement();
}

void setTraceRouting(MainWindowContext &context, int mode) {
    if (context.canvas)
        context.canvas->setTraceRoutingMode(mode);
    // The clamp keeps the index within the three messages; the canvas gets the mode as it was
    // passed. The texts are narrow strings, hence the conversion from UTF-8.
    static const char *const messages[] = {"Trace: свободная маршрутизация FREE.", "Trace: маршрутизация под 45°.",
                                           "Trace: ортогональная маршрутизация 90°."};
    showStatus(context, QString::fromUtf8(messages[std::clamp(mode, 0, 2)]), 3000);
}

void switchTraceOverlay(MainWindowContext &context, bool on) {
    if (context.canvas)
        context.canvas->setTraceOverlay(on);
    if (on) {
        // setChecked does not emit triggered, so the canvas is given mode 0 directly below.
        // Switching the overlay off does not bring back the earlier routing mode.
        if (QAction *free = context.actions.routingFree)
            free->setChecked(true);
        if (context.canvas)
            context.canvas->setTraceRoutingMode(0);
    }
    showStatus(context,
               on ? QStringLiteral("TRACE OVERLAY включён: сетка не влияет на обводку.")
                  : QStringLiteral("TRACE OVERLAY выключен: используются настройки сетки."),
               4000);
}

void selectCadObject(MainWindowContext &context) {
    ElectricalViewState *views = context.session ? &context.session->electricalViews : nullptr;
    // While an automatic link is in progress the moved VIAs are left alone, since putting them
    // back would undo a step that is still being applied.
    if (views && views->viaAlignment.isActive() && !views->automaticViaLinkInProgress && context.project) {
        views->viaAlignment.restoreMovedVias(*context.project);
        // The projections belong to the alignment that was just given up, so they go with it.
        if (context.canvas)
            context.canvas->clearViaProjections();
        showStatus(context, QStringLiteral("Совмещение VIA отменено; прицел освобождён."), 4000);
    }
    if (context.canvas)
        context.canvas->cancelCurrentOperation();
    // The layer actions are refreshed for editing only when editing is on and a derived layer is
    // active.
    refreshLayerActions(context, context.editing() && activeDerivedLayer(std::as_const(context)));
}

void askCircleGuide(MainWindowContext &context) {
    RememberedDialogValues &remembered = context.remembered;
    const std::optional<double> diameter = context.prompts->askDouble(
        context.window.get(), QStringLiteral("Круг-ориентир"), QStringLiteral("Диаметр (мм):"),
        remembered.guideCircleMillimeters, kLeastMillimeters, kLargestGuideMillimeters, 3, 1.0);
    if (!diameter)
        return;
    remembered.guideCircleMillimeters = *diameter;
    // Guide kind 0 is the circle, and its diameter serves as both width and height. The square
    // below uses kind 1.
    startSynchronizationGuidePlacement(context, 0, *diameter, *diameter);
}

void askSquareGuide(MainWindowContext &context) {
    RememberedDialogValues &remembered = context.remembered;
    const QString title = QStringLiteral("Квадрат-ориентир");
    const std::optional<double> width = context.prompts->askDouble(
        context.window.get(), title, QStringLiteral("Ширина (мм):"), remembered.guideSquareWidthMillimeters,
        kLeastMillimeters, kLargestGuideMillimeters, 3, 1.0);
    if (!width)
        return;
    const std::optional<double> height = context.prompts->askDouble(
        context.window.get(), title, QStringLiteral("Высота (мм):"), remembered.guideSquareHeightMillimeters,
        kLeastMillimeters, kLargestGuideMillimeters, 3, 1.0);
    if (!height)
        return;
    // Stored only after both answers: cancelling the height also drops the new width.
    remembered.guideSquareWidthMillimeters = *width;
    remembered.guideSquareHeightMillimeters = *height;
    startSynchronizationGuidePlacement(context, 1, *width, *height);
}

void removeAllSynchronizationGuides(MainWindowContext &context) {
    // The session and the canvas each hold guides, so both are cleared. Clearing the session alone
    // would leave the canvas with its own.
    if (context.session) {
        context.session->synchronizationGuides.clear();
        context.session->synchronizationGuideText.clear();
    }
    if (context.canvas)
        context.canvas->clearSynchronizationGuides();
    refreshLayerActions(context, context.editing());
    showStatus(context, QStringLiteral("Все временные ориентиры удалены."), 4000);
}

void showCanvasSettingsDialog(MainWindowContext &context) {
    if (!context.canvas)
        return;
    // The dialog starts from the settings the canvas has now. Nothing is applied until it is
    // accepted, so a cancel needs no undoing.
    CanvasGridSettingsDialog dialog(context.canvas->gridSettings(), context.window.get());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CanvasGridSettings settings = dialog.settings();
    context.canvas->setGridSettings(settings);
    // The clean PCB view takes over only the background mode.
    if (context.cleanPcbPanel)
        context.cleanPcbPanel->setBackgroundMode(settings.backgroundMode);
    saveCanvasGridSettings(context.settingsPath, settings);
}

void setCropStartCorner(MainWindowContext &context) {
    resetCropProcessingPreview(context);
    // A new start corner begins a new rectangle, so the old selection goes too. setCropEndCorner
    // leaves the selection alone, because it completes the rectangle whose start was already
    // picked.
    resetCropSelection(context);
    if (context.canvas)
        context.canvas->startCropStartCorner();
    // A time of 0 keeps the prompt in the status bar until another message replaces it or it is
    // cleared.
    showStatus(context, QStringLiteral("Select the upper-left START CORNER on the active layer."), 0);
}

void setCropEndCorner(MainWindowContext &context) {
    resetCropProcessingPreview(context);
    if (context.canvas)
        context.canvas->startCropEndCorner();
    showStatus(context, QStringLiteral("Select the lower-right END CORNER on the active layer."), 0);
}

void cancelCropSelection(MainWindowContext &context) {
    resetCropSelection(context);
}

void fitCanvasPrecisely(MainWindowContext &context) {
    // The flag is raised just for this one trigger. Directly connected handlers run before trigger
    // returns, so they see it set, and later uses of the same action find it false again. A
    // handler connected through the event queue would run too late to see it.
    context.preciseFitScaleAndOffset = true;
    if (QAction *rotation = context.actions.fineRotation)
        rotation->trigger();
    context.preciseFitScaleAndOffset = false;
}
