/*
 * Puts a photo beneath the active CAD layer and lets the user choose, shift and rotate it. Showing
 * a photo works out the transform from photo to layer, takes the pixmap from the canvas's cache or
 * decodes the bytes in a session job, and gives both to the canvas. The session's generation
 * number ties a finished decode to the latest show request. Choosing and nudging test the new
 * values first, then write them to the layer, mark the project changed and refresh the toolbar,
 * whose signals lead back to the nudge.
 */
#include "photounderlaycommands.h"

#include "cadcanvas.h"
#include "cadproject.h"
#include "electricalviews.h"
#include "imagedecoding.h"
#include "mainwindowcontext.h"
#include "photounderlaynudge.h"
#include "photounderlaypreviewdialog.h"
#include "photounderlaytransform.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "userprompts.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>

#include <cmath>
#include <utility>

namespace {

const char *const kTitle = "Фото-подложка CAD";
const char *const kLockedText = "Активный CAD-слой заблокирован. Разблокируйте его, чтобы сменить фото-подложку.";
// Compared with the error from underlayTransformFor to keep that one case quiet, so the wording
// has to stay the same in both places.
const char *const kNoOutlinePhoto = "No replacement photo is attached to the Board Outline source.";
// Offsets without a photo range over what the spin boxes were built with.
constexpr double kUnboundedOffset = 10000.0;

QString text(const char *russian) {
    return Localization::interfaceText(QString::fromUtf8(russian));
}

void showStatus(MainWindowContext &context, const QString &message, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(message, milliseconds);
}

// Dereferences the project unchecked, so callers come here after testing context.project or with
// an active layer in hand.
const QList<ProjectImage> &projectLayers(const MainWindowContext &context) {
    return std::as_const(*context.project).layers();
}

// Ignores case and surrounding spaces, so " board_outline " counts as well.
bool isBoardOutline(const ProjectImage &layer) {
    return layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE");
}

// The active derived layer when it is a CAD layer. Read only: a lookup must not detach the layer list from a copy
// that still shares it.
const ProjectImage *activeCadLayer(const MainWindowContext &context) {
    const ProjectImage *layer = activeDerivedLayer(context);
    return layer && layer->layerKind() == QLatin1String("CAD") ? layer : nullptr;
}

QSize storedSize(const ProjectImage &layer) {
    return QSize(layer.imageWidth(), layer.imageHeight());
}

// Gives the canvas the photo: the transform from photo pixels is preceded by the pixmap's own reduction.
void showOverlay(MainWindowContext &context, const QPixmap &pixmap, const QSize &photoSize,
                 const QTransform &photoToLayer) {
    // Kept in the session because nudgePhotoUnderlay needs the same factor to update the transform
    // without the pixmap.
    QTransform &pixmapToPhoto = context.session->pixmapToPhoto;
    pixmapToPhoto = QTransform();
    // A 4000 by 3000 photo held as a 2000 by 1500 pixmap gets a scale of 2, so pixmap point (100,
    // 50) is photo point (200, 100). A null pixmap or empty size keeps the identity, which also
    // avoids dividing by zero.
    if (!pixmap.isNull() && photoSize.isValid() && !photoSize.isEmpty() && pixmap.size() != photoSize)
        pixmapToPhoto = QTransform::fromScale(double(photoSize.width()) / pixmap.width(),
                                              double(photoSize.height()) / pixmap.height());
    // In a Qt product the left transform applies first: pixmap to photo, then photo to layer.
    context.canvas->setOverlayPixmap(pixmap, pixmapToPhoto * photoToLayer);
}

// A value with two decimals, never "-0.00".
QString twoDecimals(double value) {
    return QString::number(value + 0.0, 'f', 2);
}

// The session's decode job; a decode for a project that was closed or replaced meanwhile ends with its session.
void startDecode(MainWindowContext &context, int generation, const QString &layerId, const QByteArray &bytes) {
    ProjectSession &session = *context.session;
    // The runner is built on the first decode and reused for the session; its callback holds a
    // pointer to the context, which therefore has to outlive it.
    if (!session.replacementPhotoDecode) {
        MainWindowContext *ctx = &context;
        session.replacementPhotoDecode = std::make_unique<JobRunner<ReplacementPhotoDecode, ReplacementPhotoDecode>>(
            [](const ReplacementPhotoDecode &request, const JobStopToken &) {
                // The request is copied into the result so that the generation, layer id and bytes
                // travel with the image.
                ReplacementPhotoDecode decoded = request;
                decoded.image = decodeImage(request.bytes);
                return decoded;
            },
            [ctx](JobResult<ReplacementPhotoDecode> result) {
                // A decode that failed shows as a photo that could not be read.
                const ReplacementPhotoDecode decoded = result.value.value_or(ReplacementPhotoDecode{
                    ctx->session ? ctx->session->replacementPhotoGeneration : 0, ctx->activeImageId(), {}, {}});
                onReplacementPhotoDecoded(*ctx, decoded.generation, decoded.layerId, decoded.bytes, decoded.image);
            });
    }
    session.replacementPhotoDecode->start(ReplacementPhotoDecode{generation, layerId, bytes, QImage()});
}

} // namespace

bool activeLayerHasReplacementPhoto(const MainWindowContext &context) {
    const ProjectImage *layer = activeCadLayer(context);
    return layer && !layer->photoUnderlayLayerId().isEmpty();
}

// Starts from a cleared overlay, so a layer that is null, not CAD or without a photo ends up with
// none.
void showReplacementPhotoUnderCad(MainWindowContext &context, const ProjectImage *layer) {
    if (!context.session) {
        if (context.canvas)
            context.canvas->clearOverlayPixmap();
        return;
    }
    // Raised before the early returns below, so a decode still under way no longer matches and its
    // result is dropped in onReplacementPhotoDecoded.
    const int generation = ++context.session->replacementPhotoGeneration;
    if (context.session->replacementPhotoDecode)
        context.session->replacementPhotoDecode->stop();
    context.session->pixmapToPhoto = QTransform();
    if (!context.canvas || !context.project)
        return;
    context.canvas->clearOverlayPixmap();
    if (!layer || layer->layerKind() != QLatin1String("CAD"))
        return;
    // A board outline goes on even with no photo id of its own: underlayTransformFor decides
    // whether there is one for it.
    const bool outline = isBoardOutline(*layer);
    if (layer->photoUnderlayLayerId().isEmpty() && !outline)
        return;

    PhotoUnderlay::UnderlayTransform underlay;
    QString error;
    if (!PhotoUnderlay::underlayTransformFor(*layer, projectLayers(context), &underlay, &error)) {
        // An outline without a replacement photo is an ordinary case and is passed over; other
        // failures are reported.
        if (!outline || error != QLatin1String(kNoOutlinePhoto))
            showStatus(context, text("Фото-подложка недоступна: %1").arg(Localization::interfaceText(error)), 8000);
        return;
    }
    const QByteArray bytes = underlay.photo->imageData();
    const QPixmap cached = context.canvas->cachedLayerPixmap(bytes);
    if (!cached.isNull()) {
        showOverlay(context, cached, storedSize(*underlay.photo), underlay.transform);
        return;
    }
    if (!context.window)
        return;
    context.canvas->setOverlayLoading(true);
    startDecode(context, generation, layer->id(), bytes);
}

void onReplacementPhotoDecoded(MainWindowContext &context, int generation, const QString &layerId,
                               const QByteArray &imageData, const QImage &image) {
    // Drops a result that belongs to an older request or to a layer that is no longer active. The
    // loading state is left alone, since it may belong to a newer request.
    if (!context.session || generation != context.session->replacementPhotoGeneration || !context.canvas ||
        layerId.isEmpty() || context.activeImageId() != layerId)
        return;
    const ProjectImage *layer = activeCadLayer(context);
    if (!layer)
        return;
    // A failed job arrives here too, since startDecode turns it into a null image.
    if (image.isNull()) {
        context.canvas->setOverlayLoading(false);
        showStatus(context, text("Не удалось открыть сменное фото. Показано исходное."), 8000);
        return;
    }
    // Worked out again, not carried over from the request: a nudge made during the decode is
    // stored on the layer and has to be in the transform.
    PhotoUnderlay::UnderlayTransform underlay;
    if (!PhotoUnderlay::underlayTransformFor(*layer, projectLayers(context), &underlay)) {
        context.canvas->setOverlayLoading(false);
        return;
    }
    // Cached with the same bytes that showReplacementPhotoUnderCad looks up, to spare the decode
    // next time.
    const QPixmap pixmap = context.canvas->cacheLayerPixmap(imageData, image);
    if (pixmap.isNull()) {
        context.canvas->setOverlayLoading(false);
        return;
    }
    showOverlay(context, pixmap, storedSize(*underlay.photo), underlay.transform);
    showStatus(context, text("Сменное фото отображено под CAD без переноса объектов."), 5000);
}

// Needs an unlocked active CAD layer and the crop that its processing source id points to; a
// missing one ends the command with its own message when prompts are available.
void choosePhotoUnderlay(MainWindowContext &context) {
    const ProjectImage *active = activeCadLayer(context);
    if (!active) {
        if (context.prompts)
            context.prompts->information(context.window.get(), text(kTitle),
                                         text("Сначала выберите CAD-слой в дереве проекта."));
        return;
    }
    if (active->isLocked()) {
        if (context.prompts)
            context.prompts->information(context.window.get(), text(kTitle), text(kLockedText));
        return;
    }
    const QList<ProjectImage> &layers = projectLayers(context);
    const ProjectImage *crop = nullptr;
    for (const ProjectImage &layer : layers) {
        if (layer.id() == active->processingSourceLayerId() && layer.layerKind() == QLatin1String("CROP")) {
            crop = &layer;
            break;
        }
    }
    if (!crop) {
        if (context.prompts)
            context.prompts->warning(context.window.get(), text(kTitle),
                                     text("Исходный Crop для CAD-слоя не найден. Замена невозможна."));
        return;
    }
    if (!context.prompts)
        return;

    // The id is copied because the layer list may change while the dialog runs, and active must
    // not be used after it.
    const QString layerId = active->id();
    PhotoUnderlay::PreviewDialog dialog(*active, layers, crop->imageData(), context.window.get());
    if (context.prompts->runDialog(dialog) != QDialog::Accepted)
        return;
    const QString chosen = dialog.selectedPhotoLayerId();
    const QList<PhotoUnderlayFitPoint> fitPoints = dialog.fitPointsForSelection();
    const QPointF offset = dialog.manualOffsetForSelection();
    // Used on the trial copy and on the stored layer, so what was tested is what is written.
    auto applyChoice = [&](ProjectImage &layer) {
        layer.setPhotoUnderlayLayerId(chosen);
        layer.setPhotoUnderlayFitPoints(fitPoints);
        layer.setPhotoUnderlayOffset(offset);
    };

    // The dialog ran an event loop: the layer is looked up again, and only while it is still the active one.
    const ProjectImage *stored = activeCadLayer(context);
    if (!stored || stored->id() != layerId)
        return;
    // The lock is tested a second time because it may have been set while the dialog was open.
    if (stored->isLocked()) {
        context.prompts->information(context.window.get(), text(kTitle), text(kLockedText));
        return;
    }
    // An empty choice has no photo to test. Otherwise the choice is tried on a copy, so a refused
    // one leaves the stored layer untouched.
    if (!chosen.isEmpty()) {
        ProjectImage trial = *stored;
        applyChoice(trial);
        PhotoUnderlay::UnderlayTransform underlay;
        QString error;
        if (!PhotoUnderlay::composeUnderlayTransform(trial, projectLayers(context), chosen, &underlay, &error, true)) {
            context.prompts->warning(context.window.get(), text(kTitle), Localization::interfaceText(error));
            return;
        }
    }
    ProjectImage *layer = context.project->findLayer(layerId);
    if (!layer)
        return;
    applyChoice(*layer);
    context.markProjectChanged();
    showReplacementPhotoUnderCad(context, layer);
    updatePhotoUnderlayControls(context);
    showStatus(context, text("Выбор фото-подложки изменён. Сохраните проект."), 6000);
}

// Applies one relative step: nudgeUnderlay works out the resulting offset, rotation and pivot from
// the stored layer, and the three are stored together or not at all.
void nudgePhotoUnderlay(MainWindowContext &context, const QPointF &shiftPixels, double rotationDegrees,
                        int pivotIndex) {
    const ProjectImage *stored = activeCadLayer(context);
    if (!stored || stored->photoUnderlayLayerId().isEmpty() || stored->isLocked())
        return;
    PhotoUnderlay::NudgedUnderlay nudged;
    QString error;
    if (!PhotoUnderlay::nudgeUnderlay(*stored, projectLayers(context), shiftPixels, rotationDegrees, pivotIndex,
                                      &nudged, &error)) {
        // Puts the stored values back into the offset boxes and the pivot list, which may still
        // show the refused input.
        updatePhotoUnderlayControls(context);
        showStatus(context, text("Подгонка фото отклонена: %1").arg(Localization::interfaceText(error)), 7000);
        return;
    }
    ProjectImage *layer = context.project->findLayer(stored->id());
    if (!layer)
        return;
    layer->setPhotoUnderlayOffset(nudged.offset);
    layer->setPhotoUnderlayRotationDegrees(nudged.rotationDegrees);
    layer->setPhotoUnderlayRotationPivot(nudged.pivot);
    context.markProjectChanged();
    updatePhotoUnderlayControls(context);
    // Same product as in showOverlay, so the pixmap needs no new decode. With no overlay on the
    // canvas yet, the decode handler picks the stored values up later.
    if (context.canvas && context.canvas->hasOverlayPixmap())
        context.canvas->setOverlayTransform(context.session->pixmapToPhoto * nudged.transform);
    showStatus(
        context,
        text("Подложка: X %1 px, Y %2 px, поворот %3°. Сохраните проект.")
            .arg(twoDecimals(nudged.offset.x()), twoDecimals(nudged.offset.y()), twoDecimals(nudged.rotationDegrees)),
        6000);
}

// Without an unlocked CAD layer the controls are all disabled; with one that has no photo, just
// the choose action is enabled. Each control may be null.
void updatePhotoUnderlayControls(MainWindowContext &context) {
    const ProjectImage *layer = activeCadLayer(context);
    const bool canChoose = layer && !layer->isLocked();
    const bool hasPhoto = canChoose && !layer->photoUnderlayLayerId().isEmpty();
    const PhotoUnderlayToolbarControls &c = context.photoUnderlayControls;
    if (c.choosePhoto)
        c.choosePhoto->setEnabled(canChoose);
    for (QAction *action :
         {c.moveMenu ? c.moveMenu->menuAction() : nullptr, c.rotationMenu ? c.rotationMenu->menuAction() : nullptr,
          c.moveUp, c.moveDown, c.moveLeft, c.moveRight, c.rotateLeft, c.rotateRight}) {
        if (action)
            action->setEnabled(hasPhoto);
    }
    for (QWidget *widget :
         std::initializer_list<QWidget *>{c.shiftStep, c.offsetX, c.offsetY, c.pivot, c.rotationStep}) {
        if (widget)
            widget->setEnabled(hasPhoto);
    }

    // Showing the stored values nudges nothing.
    const double limit = hasPhoto ? maximumManualPhotoShift(storedSize(*layer)) : kUnboundedOffset;
    const QPointF offset = hasPhoto ? layer->photoUnderlayOffset() : QPointF(0.0, 0.0);
    if (c.pivot) {
        const QSignalBlocker blocker(c.pivot);
        c.pivot->setCurrentIndex(hasPhoto ? layer->photoUnderlayRotationPivot() : 0);
    }
    const std::pair<QDoubleSpinBox *, double> boxes[] = {{c.offsetX, offset.x()}, {c.offsetY, offset.y()}};
    for (const auto &[box, value] : boxes) {
        if (!box)
            continue;
        const QSignalBlocker blocker(box);
        // The range goes first because setValue clamps to it: under an old limit of 50, a stored
        // offset of 80 would show as 50.
        box->setRange(-limit, limit);
        box->setValue(value);
    }
}

// Call this once the window and the toolbar controls are in place, as a null control is skipped
// and not connected later. The handlers keep a pointer to the context, so it has to outlive the
// window that owns the connections.
void connectPhotoUnderlayCommands(MainWindowContext &context) {
    MainWindowContext *ctx = &context;
    context.activeLayerViews.showReplacementPhotoUnderCad = [ctx](ProjectImage *layer) {
        showReplacementPhotoUnderCad(*ctx, layer);
    };

    const PhotoUnderlayToolbarControls &controls = context.photoUnderlayControls;
    QObject *owner = context.window.get();
    // A step of the shift or the rotation box, around the pivot chosen in the combo box.
    auto nudge = [ctx, owner](QAction *action, double dx, double dy, double turn) {
        if (!action)
            return;
        QObject::connect(action, &QAction::triggered, owner, [ctx, dx, dy, turn] {
            // The steps are read when the action fires, so a changed step box applies to the next
            // click. With a shift step of 5, moveUp gives (0, -5); with a rotation step of 2,
            // rotateLeft gives -2 degrees.
            const PhotoUnderlayToolbarControls &c = ctx->photoUnderlayControls;
            const double shift = c.shiftStep ? c.shiftStep->value() : 0.0;
            const double rotation = c.rotationStep ? c.rotationStep->value() : 0.0;
            nudgePhotoUnderlay(*ctx, QPointF(dx * shift, dy * shift), turn * rotation,
                               c.pivot ? c.pivot->currentIndex() : 0);
        });
    };
    nudge(controls.moveLeft, -1.0, 0.0, 0.0);
    nudge(controls.moveRight, 1.0, 0.0, 0.0);
    nudge(controls.moveUp, 0.0, -1.0, 0.0);
    nudge(controls.moveDown, 0.0, 1.0, 0.0);
    nudge(controls.rotateLeft, 0.0, 0.0, -1.0);
    nudge(controls.rotateRight, 0.0, 0.0, 1.0);

    // Typed offsets move the photo by what they differ from the stored offset. A box that still shows the stored
    // offset (rounded to its decimals) was left without a change and moves nothing.
    auto offsetTyped = [ctx] {
        const PhotoUnderlayToolbarControls &c = ctx->photoUnderlayControls;
        const ProjectImage *layer = activeCadLayer(*ctx);
        if (!activeLayerHasReplacementPhoto(*ctx) || !layer || !c.offsetX || !c.offsetY)
            return;
        const QPointF stored = layer->photoUnderlayOffset();
        auto difference = [](const QDoubleSpinBox *box, double storedValue) {
            // With two decimals, a stored 1.23456 rounds to 1.23: a box showing 1.23 gives 0, and
            // a typed 1.5 gives 0.26544. The test matters because editingFinished also fires when
            // the box just loses focus.
            const double scale = std::pow(10.0, box->decimals());
            return box->value() == std::round(storedValue * scale) / scale ? 0.0 : box->value() - storedValue;
        };
        const QPointF shift(difference(c.offsetX, stored.x()), difference(c.offsetY, stored.y()));
        if (shift.x() != 0.0 || shift.y() != 0.0)
            nudgePhotoUnderlay(*ctx, shift, 0.0, c.pivot ? c.pivot->currentIndex() : 0);
    };
    for (QDoubleSpinBox *box : {controls.offsetX, controls.offsetY}) {
        if (box)
            QObject::connect(box, &QDoubleSpinBox::editingFinished, owner, offsetTyped);
    }
    if (controls.pivot)
        QObject::connect(controls.pivot, &QComboBox::currentIndexChanged, owner, [ctx](int index) {
            // Index -1 means that nothing is selected. Zero shift and turn leave the pivot as the
            // one requested change, which takes the same test and save path as a step.
            if (index >= 0 && activeLayerHasReplacementPhoto(*ctx))
                nudgePhotoUnderlay(*ctx, QPointF(), 0.0, index);
        });
}
