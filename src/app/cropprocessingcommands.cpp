#include "cropprocessingcommands.h"

#include "cadcanvas.h"
#include "cadproject.h"
#include "cropprocessingtask.h"
#include "derivedlayercommands.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "synchronizationcommands.h"
#include "userprompts.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QtConcurrent>

namespace {

const QString kTitle = QStringLiteral("Обработка изображения");
constexpr int kAppliedMessageMs = 5000;

QString modeName(int mode) {
    if (mode == 0)
        return QStringLiteral("Убрать блики");
    if (mode == 2)
        return QStringLiteral("Сделать надписи видимыми");
    return QStringLiteral("Улучшить изображение");
}

QString text(const QString &russian) {
    return Localization::interfaceText(russian);
}

void setStatus(ImageProcessingPreviewState &preview, const QString &status) {
    if (preview.status)
        preview.status->setText(status.isEmpty() ? QString() : text(status));
}

void setAcceptEnabled(ImageProcessingPreviewState &preview, bool enabled) {
    if (preview.accept)
        preview.accept->setEnabled(enabled);
}

// The derived layer with this id when it is a Crop, looked up afresh: the layer list may have changed.
ProjectImage *findCrop(MainWindowContext &context, const QString &id) {
    if (!context.project || id.isEmpty())
        return nullptr;
    ProjectImage *layer = context.project->findLayer(id);
    return layer && layer->layerKind() == QStringLiteral("CROP") ? layer : nullptr;
}

bool cropIsOnCanvas(const MainWindowContext &context, const QString &id) {
    return context.canvas && context.activeImageIsLayer && !id.isEmpty() && context.activeImageId == id;
}

void onCropProcessingFinished(MainWindowContext &context, QFutureWatcher<ProcessedCropImage> *watcher, int generation,
                              const QString &layerId, int strength) {
    const ProcessedCropImage result = watcher->future().resultCount() > 0 ? watcher->result() : ProcessedCropImage();
    watcher->deleteLater();
    ImageProcessingPreviewState &preview = context.processingPreview;
    if (preview.generation != generation || preview.layerId != layerId)
        return;
    // The slider moved while this strength was computed: the computation of the new strength follows, and only
    // its picture may be accepted.
    if (preview.strength && preview.strength->value() != strength)
        return;
    if (!findCrop(context, layerId) || !result.ok()) {
        preview.processedBytes.clear();
        setAcceptEnabled(preview, false);
        setStatus(preview, QStringLiteral("Ошибка обработки"));
        return;
    }
    preview.processedBytes = result.png;
    preview.processedStrength = strength;
    setAcceptEnabled(preview, true);
    setStatus(preview, QStringLiteral("Предпросмотр готов"));
    if (cropIsOnCanvas(context, layerId)) {
        // The task decoded nothing twice: the picture it made is shown as it is.
        context.canvas->showLayerPictureImage(result.png, result.image);
        composeSynchronizedOverlay(context);
    }
}

} // namespace

void processCropImage(MainWindowContext &context, int mode, int strength) {
    const ProjectImage *crop = context.activeImageIsLayer ? findCrop(context, context.activeImageId) : nullptr;
    if (!crop || crop->imageData().isEmpty()) {
        if (context.prompts)
            context.prompts->information(
                context.window.get(), text(kTitle),
                text(QStringLiteral("Выберите активный слой Crop. Оригиналы и Working copy обрабатывать нельзя.")));
        return;
    }
    const QString layerId = crop->id();
    const QByteArray bytes = crop->imageData();
    clearCropSelection(context);
    if (context.synchronizationPreview.picking)
        cancelPendingSynchronization(context);
    resetCropProcessingPreview(context);

    ImageProcessingPreviewState &preview = context.processingPreview;
    preview.layerId = layerId;
    preview.originalBytes = bytes;
    preview.mode = mode;
    if (preview.strength) {
        // The mode's own strength is not a user's change: the timer stays off.
        const QSignalBlocker blocker(preview.strength);
        preview.strength->setValue(strength);
    }
    if (preview.title)
        preview.title->setText(text(QStringLiteral("Предпросмотр: %1").arg(modeName(mode))));
    if (preview.strengthLabel)
        preview.strengthLabel->setText(text(QStringLiteral("Сила: %1%")).arg(strength));
    if (preview.bar)
        preview.bar->show();
    startCropProcessingPreview(context);
    if (context.window)
        context.window->statusBar()->showMessage(
            text(QStringLiteral("Обработка Crop выполняется в отдельном модуле…")));
}

void startCropProcessingPreview(MainWindowContext &context) {
    ImageProcessingPreviewState &preview = context.processingPreview;
    if (preview.layerId.isEmpty() || preview.originalBytes.isEmpty())
        return;
    const int generation = ++preview.generation;
    preview.latestGeneration->store(generation);
    const CropProcessingSettings settings{preview.mode, preview.strength ? preview.strength->value() : 60};
    preview.processedBytes.clear();
    setAcceptEnabled(preview, false);
    setStatus(preview, QStringLiteral("Обработка…"));

    auto *watcher = new QFutureWatcher<ProcessedCropImage>(context.window.get());
    MainWindowContext *ctx = &context;
    const QString layerId = preview.layerId;
    const int strength = settings.strength;
    QObject::connect(watcher, &QFutureWatcher<ProcessedCropImage>::finished, watcher,
                     [ctx, watcher, generation, layerId, strength] {
                         onCropProcessingFinished(*ctx, watcher, generation, layerId, strength);
                     });
    const QByteArray bytes = preview.originalBytes;
    const std::shared_ptr<std::atomic<int>> latest = preview.latestGeneration;
    watcher->setFuture(QtConcurrent::run([bytes, settings, latest, generation] {
        return renderProcessedCropImage(bytes, settings, [latest, generation] { return latest->load() != generation; });
    }));
}

void resetCropProcessingPreview(MainWindowContext &context) {
    ImageProcessingPreviewState &preview = context.processingPreview;
    const QString layerId = preview.layerId;
    ++preview.generation;
    preview.latestGeneration->store(preview.generation);
    if (preview.timer)
        preview.timer->stop();
    preview.layerId.clear();
    preview.originalBytes.clear();
    preview.processedBytes.clear();
    setAcceptEnabled(preview, false);
    setStatus(preview, QString());
    if (preview.bar)
        preview.bar->hide();
    if (cropIsOnCanvas(context, layerId)) {
        if (const ProjectImage *crop = findCrop(context, layerId)) {
            context.canvas->loadLayerPixmapBytes(crop->imageData());
            composeSynchronizedOverlay(context);
        }
    }
}

void applyCropProcessing(MainWindowContext &context) {
    ImageProcessingPreviewState &preview = context.processingPreview;
    ProjectImage *crop = findCrop(context, preview.layerId);
    if (!crop || preview.processedBytes.isEmpty()) {
        if (context.prompts)
            context.prompts->warning(context.window.get(), text(kTitle),
                                     text(QStringLiteral("Результат предпросмотра больше недоступен.")));
        resetCropProcessingPreview(context);
        return;
    }
    // The strength the stored picture was made with, which the slider may no longer show.
    const QString name = modeName(preview.mode);
    const int strength = preview.processedStrength;
    const QString layerId = crop->id();
    crop->setImageData(preview.processedBytes);
    crop->setImageFormat(QStringLiteral("png"));
    context.markProjectChanged();
    resetCropProcessingPreview(context);
    showLayerInfo(context, findCrop(context, layerId));
    if (context.imageLayers.views.refreshLayerOverlayPanel)
        context.imageLayers.views.refreshLayerOverlayPanel();
    composeSynchronizedOverlay(context);
    if (context.window)
        context.window->statusBar()->showMessage(
            text(QStringLiteral("%1 применено к Crop (%2%).").arg(name).arg(strength)), kAppliedMessageMs);
}
