/*
 * Answers two commands with a "not available" notice and keeps the preview state that the bar's
 * widgets reflect. Starting or resetting a preview moves the same generation counter on and turns
 * the accept button off. Each widget pointer is tested first, so the state changes even where the
 * bar has no widgets.
 */
#include "cropprocessingstandins.h"

#include "featureunavailable.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

void processCropImage(MainWindowContext &context, int mode, int) {
    static const char *const names[] = {"Убрать блики", "Улучшить изображение", "Сделать надписи видимыми"};
    // A mode outside 0 to 2 falls back to the first name: 3 or -1 reads names[0], never past the
    // array.
    showFeatureUnavailable(context, QString::fromUtf8(names[mode >= 0 && mode < 3 ? mode : 0]));
}

void startCropProcessingPreview(MainWindowContext &context) {
    ImageProcessingPreviewState &preview = context.processingPreview;
    // Without a layer or its original bytes nothing starts, and the generation stays as it was.
    if (preview.layerId.isEmpty() || preview.originalBytes.isEmpty())
        return;
    ++preview.generation;
    preview.processedBytes.clear();
    if (preview.accept)
        preview.accept->setEnabled(false);
    if (preview.status)
        preview.status->setText(Localization::interfaceText(QStringLiteral("Обработка…")));
}

void resetCropProcessingPreview(MainWindowContext &context) {
    ImageProcessingPreviewState &preview = context.processingPreview;
    ++preview.generation;
    if (preview.timer)
        preview.timer->stop();
    preview.layerId.clear();
    preview.originalBytes.clear();
    preview.processedBytes.clear();
    if (preview.accept)
        preview.accept->setEnabled(false);
    if (preview.status)
        preview.status->clear();
    if (preview.bar)
        preview.bar->hide();
}

void applyCropProcessing(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Принять"));
}
