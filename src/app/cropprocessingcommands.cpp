/*
 * Runs a strength-adjustable preview for one Crop layer and writes the picture into the layer only
 * on acceptance. processCropImage closes an earlier preview, fills the session's cropProcessing
 * job and starts a computation; the runner hands its picture to onCropProcessingFinished, which
 * keeps it in the job and paints it on the canvas. From there applyCropProcessing stores the
 * bytes, or resetCropProcessingPreview drops them and reloads the layer's own picture. The job
 * holds ids and byte arrays, not layer pointers, so the layer is looked up again at each stage. An
 * empty processedBytes means there is nothing to accept.
 */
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

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

namespace {

const QString kTitle = QStringLiteral("Обработка изображения");
constexpr int kAppliedMessageMs = 5000;

// Any number other than 0 and 2 gets the enhancement name, so mode 1 and an unexpected value read
// the same.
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

// An empty status clears the label and skips the translation lookup.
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
    // The kind check keeps other derived layers out, even when their id is found in the project.
    return layer && layer->layerKind() == QStringLiteral("CROP") ? layer : nullptr;
}

bool cropIsOnCanvas(const MainWindowContext &context, const QString &id) {
    return context.canvas && context.activeImageIsLayer() && !id.isEmpty() && context.activeImageId() == id;
}

// The picture of the session's newest request (the runner drops any other).
void onCropProcessingFinished(MainWindowContext &context, const JobResult<CropPreviewPicture> &finished) {
    if (!context.session)
        return;
    CropProcessingJob &job = context.session->cropProcessing;
    ImageProcessingPreviewState &preview = context.processingPreview;
    // A computation that failed counts as one that made no picture.
    const CropPreviewPicture made = finished.value.value_or(
        CropPreviewPicture{job.layerId, preview.strength ? preview.strength->value() : 0, ProcessedCropImage()});
    const QString &layerId = made.layerId;
    const int strength = made.strength;
    const ProcessedCropImage &result = made.picture;
    // Compares with the job as it is now: after a reset its layerId is empty, and after a switch
    // it names another Crop, so a late picture for the former layer stops here. A failed
    // computation was given the job's own id above and goes on to the error branch.
    if (job.layerId != layerId)
        return;
    // The slider moved while this strength was computed: the computation of the new strength follows, and only
    // its picture may be accepted.
    if (preview.strength && preview.strength->value() != strength)
        return;
    // Also covers a Crop removed from the project while its picture was being computed. Emptying
    // processedBytes makes applyCropProcessing refuse as well.
    if (!findCrop(context, layerId) || !result.ok()) {
        job.processedBytes.clear();
        setAcceptEnabled(preview, false);
        setStatus(preview, QStringLiteral("Ошибка обработки"));
        return;
    }
    job.processedBytes = result.png;
    job.processedStrength = strength;
    setAcceptEnabled(preview, true);
    setStatus(preview, QStringLiteral("Предпросмотр готов"));
    // With another image on the canvas the result is still kept and can be accepted; only the
    // drawing is skipped.
    if (cropIsOnCanvas(context, layerId)) {
        // The task decoded nothing twice: the picture it made is shown as it is.
        context.canvas->showLayerPictureImage(result.png, result.image);
        composeSynchronizedOverlay(context);
    }
}

} // namespace

void processCropImage(MainWindowContext &context, int mode, int strength) {
    const ProjectImage *crop = context.activeImageIsLayer() ? findCrop(context, context.activeImageId()) : nullptr;
    // Returns before anything is reset, so a preview already open on a Crop stays as it was.
    if (!crop || crop->imageData().isEmpty()) {
        if (context.prompts)
            context.prompts->information(
                context.window.get(), text(kTitle),
                text(QStringLiteral("Выберите активный слой Crop. Оригиналы и Working copy обрабатывать нельзя.")));
        return;
    }
    // The id and bytes are taken now because the calls below change selection, canvas and job; the
    // crop pointer is not used after this point.
    const QString layerId = crop->id();
    const QByteArray bytes = crop->imageData();
    clearCropSelection(context);
    if (context.session && context.session->pendingSynchronization.pending)
        cancelPendingSynchronization(context);
    // Must come before the job is filled, since it clears layerId and originalBytes. It also puts
    // back the stored picture of a Crop whose preview was still open.
    resetCropProcessingPreview(context);
    if (!context.session)
        return;

    CropProcessingJob &job = context.session->cropProcessing;
    job.layerId = layerId;
    job.originalBytes = bytes;
    job.mode = mode;
    ImageProcessingPreviewState &preview = context.processingPreview;
    if (preview.strength) {
        // The mode's own strength is not a user's change: the timer stays off.
        const QSignalBlocker blocker(preview.strength);
        preview.strength->setValue(strength);
    }
    if (preview.title)
        preview.title->setText(text(QStringLiteral("Предпросмотр: %1").arg(modeName(mode))));
    // Set by hand because the blocked slider emits no valueChanged.
    if (preview.strengthLabel)
        preview.strengthLabel->setText(text(QStringLiteral("Сила: %1%")).arg(strength));
    if (preview.bar)
        preview.bar->show();
    // Comes after the job and slider are set: the computation takes its mode and bytes from the
    // first and its strength from the second.
    startCropProcessingPreview(context);
    if (context.window)
        context.window->statusBar()->showMessage(
            text(QStringLiteral("Обработка Crop выполняется в отдельном модуле…")));
}

void startCropProcessingPreview(MainWindowContext &context) {
    if (!context.session)
        return;
    CropProcessingJob &job = context.session->cropProcessing;
    ImageProcessingPreviewState &preview = context.processingPreview;
    if (job.layerId.isEmpty() || job.originalBytes.isEmpty())
        return;
    ++job.generation;
    // The strength travels with the request and comes back with the picture. For example, a
    // request made at 40 returns 40; if the slider has reached 70 by then, the finish handler
    // ignores that picture. Without a slider 60 is used and that comparison is skipped.
    const CropProcessingSettings settings{job.mode, preview.strength ? preview.strength->value() : 60};
    // The former picture no longer matches the settings, so until the new one arrives there is
    // nothing to accept.
    job.processedBytes.clear();
    setAcceptEnabled(preview, false);
    setStatus(preview, QStringLiteral("Обработка…"));

    // The runner is created on first use and then reused for the session's later previews. Its
    // finish callback keeps a raw pointer to the context, which therefore has to outlive the
    // runner.
    if (!job.preview) {
        MainWindowContext *ctx = &context;
        job.preview = std::make_unique<JobRunner<CropPreviewRequest, CropPreviewPicture>>(
            [](const CropPreviewRequest &request, const JobStopToken &stop) {
                // Works only from the request and the stop token, never from the job, which the
                // other functions may change meanwhile. The token is copied into the predicate so
                // that rendering can ask whether to give up.
                return CropPreviewPicture{
                    request.layerId, request.settings.strength,
                    renderProcessedCropImage(request.bytes, request.settings, [stop] { return stop.stopRequested(); })};
            },
            [ctx](JobResult<CropPreviewPicture> finished) { onCropProcessingFinished(*ctx, finished); });
    }
    job.preview->start(CropPreviewRequest{job.layerId, job.originalBytes, settings});
}

void resetCropProcessingPreview(MainWindowContext &context) {
    ImageProcessingPreviewState &preview = context.processingPreview;
    QString layerId;
    if (context.session) {
        CropProcessingJob &job = context.session->cropProcessing;
        // Copied before the job is cleared, because the canvas check at the end still needs it.
        // Without a session it stays empty and nothing is reloaded.
        layerId = job.layerId;
        ++job.generation;
        if (job.preview)
            job.preview->stop();
        job.layerId.clear();
        job.originalBytes.clear();
        job.processedBytes.clear();
    }
    if (preview.timer)
        preview.timer->stop();
    setAcceptEnabled(preview, false);
    setStatus(preview, QString());
    if (preview.bar)
        preview.bar->hide();
    if (cropIsOnCanvas(context, layerId)) {
        if (const ProjectImage *crop = findCrop(context, layerId)) {
            // Reads the layer's current bytes, so one call serves both endings: after a cancel
            // they are the untouched picture, after an accept the newly stored one.
            context.canvas->loadLayerPixmapBytes(crop->imageData());
            composeSynchronizedOverlay(context);
        }
    }
}

void applyCropProcessing(MainWindowContext &context) {
    const CropProcessingJob *job = context.session ? &context.session->cropProcessing : nullptr;
    ProjectImage *crop = job ? findCrop(context, job->layerId) : nullptr;
    if (!crop || job->processedBytes.isEmpty()) {
        if (context.prompts)
            context.prompts->warning(context.window.get(), text(kTitle),
                                     text(QStringLiteral("Результат предпросмотра больше недоступен.")));
        resetCropProcessingPreview(context);
        return;
    }
    // The strength the stored picture was made with, which the slider may no longer show.
    const QString name = modeName(job->mode);
    // Name, strength and id are copied while the job still describes this preview; the reset below
    // clears its fields.
    const int strength = job->processedStrength;
    const QString layerId = crop->id();
    // Storing has to precede the reset. In the opposite order processedBytes would already be
    // empty and the canvas would reload the old picture.
    crop->setImageData(job->processedBytes);
    crop->setImageFormat(QStringLiteral("png"));
    context.markProjectChanged();
    resetCropProcessingPreview(context);
    showLayerInfo(context, findCrop(context, layerId));
    if (context.activeLayerViews.refreshLayerOverlayPanel)
        context.activeLayerViews.refreshLayerOverlayPanel();
    composeSynchronizedOverlay(context);
    // The template is translated first and filled afterwards: enhancement at 60 gives "Улучшить
    // изображение применено к Crop (60%)." in Russian.
    if (context.window)
        context.window->statusBar()->showMessage(
            text(QStringLiteral("%1 применено к Crop (%2%).").arg(name).arg(strength)), kAppliedMessageMs);
}
