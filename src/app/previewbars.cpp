/*
 * Wires the preview bars to their commands and provides the resets behind their cancel buttons. A
 * move of the strength slider blocks acceptance and restarts a delay timer, and the timer's end
 * starts the processing preview. Cancelling resets the bar's state first and then reports it in
 * the status bar. The state lives in the context, which must outlive the window that owns the
 * connections.
 */
#include "previewbars.h"

#include "synchronizationcommands.h"
#include "vialinkhandlers.h"
#include "cadcanvas.h"
#include "cropprocessingcommands.h"
#include "derivedlayercommands.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int kPreviewDelayMs = 220;
constexpr int kCancelMessageMs = 3000;

void showStatus(MainWindowContext &context, const QString &text) {
    context.window->statusBar()->showMessage(Localization::interfaceText(text), kCancelMessageMs);
}

} // namespace

// Meant to run once, after the bars are built: a widget still null is left unconnected, and a
// second call would add another timer and make each click run its command twice. The window is the
// receiver of the connections made here, so they end with it.
void connectPreviewBars(MainWindowContext &context) {
    MainWindowContext *ctx = &context;
    QObject *owner = context.window.get();
    ImageProcessingPreviewState &processing = context.processingPreview;
    processing.timer = new QTimer(context.window.get());
    // Single shot, so one pause in the slider's movement gives one preview instead of a repeating
    // series.
    processing.timer->setSingleShot(true);
    processing.timer->setInterval(kPreviewDelayMs);
    QObject::connect(processing.timer, &QTimer::timeout, owner, [ctx] { startCropProcessingPreview(*ctx); });
    if (processing.strength)
        QObject::connect(processing.strength, &QSlider::valueChanged, owner,
                         [ctx](int value) { updateProcessingStrengthLabel(*ctx, value); });
    if (processing.accept)
        QObject::connect(processing.accept, &QPushButton::clicked, owner, [ctx] { applyCropProcessing(*ctx); });
    if (processing.cancel)
        QObject::connect(processing.cancel, &QPushButton::clicked, owner,
                         [ctx] { cancelImageProcessingPreview(*ctx); });

    const CropPreviewState &crop = context.cropPreview;
    if (crop.accept)
        QObject::connect(crop.accept, &QPushButton::clicked, owner, [ctx] { cropActiveLayer(*ctx); });
    if (crop.cancel)
        QObject::connect(crop.cancel, &QPushButton::clicked, owner, [ctx] { cancelCropPreview(*ctx); });

    // The synchronization preview bar belongs to the point synchronization command.
    connectSynchronizationPreviewBar(context);
}

// The pattern is translated before the number goes in, because the lookup needs the text with its
// placeholder. A value of 40 replaces %1 and keeps the last percent sign, giving "40%".
void updateProcessingStrengthLabel(MainWindowContext &context, int value) {
    ImageProcessingPreviewState &processing = context.processingPreview;
    if (processing.strengthLabel)
        processing.strengthLabel->setText(Localization::interfaceText(QStringLiteral("Сила: %1%")).arg(value));
    // The picture shown belongs to the previous strength, so it must not be accepted under the new
    // one.
    if (processing.accept)
        processing.accept->setEnabled(false);
    if (processing.status)
        processing.status->setText(Localization::interfaceText(QStringLiteral("Ожидание…")));
    // Starting a running timer restarts it: moves at 0, 100 and 150 ms give one preview at 370 ms.
    if (processing.timer)
        processing.timer->start();
}

void resetCropSelection(MainWindowContext &context) {
    CropPreviewState &crop = context.cropPreview;
    if (crop.label)
        crop.label->setText(Localization::interfaceText(QStringLiteral("Crop preview")));
    if (crop.bar)
        crop.bar->hide();
    // The selection the crop command would cut goes with the preview.
    clearCropSelection(context);
}

// The overlay is composed last, once the canvas has left its picking state.
void resetSynchronizationPick(MainWindowContext &context) {
    SynchronizationPreviewState &synchronization = context.synchronizationPreview;
    if (synchronization.bar)
        synchronization.bar->hide();
    if (context.canvas)
        context.canvas->cancelPointPick();
    composeSynchronizedOverlay(context);
}

void cancelImageProcessingPreview(MainWindowContext &context) {
    resetCropProcessingPreview(context);
    showStatus(context, QStringLiteral("Обработка изображения отменена."));
}

void cancelCropPreview(MainWindowContext &context) {
    resetCropSelection(context);
    showStatus(context, QStringLiteral("Crop cancelled."));
}

void cancelSynchronizationPreview(MainWindowContext &context) {
    resetSynchronizationPick(context);
    showStatus(context, QStringLiteral("Layer synchronization cancelled."));
}
