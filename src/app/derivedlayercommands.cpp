/*
 * Creates derived layers from a photo, an image file, a crop rectangle or an existing Crop, and
 * offers the tree menu that starts two of these commands. Each creating command gathers its input,
 * builds a complete record with a fresh id, and hands it to appendAndShowLayer, the one place here
 * where the layer list grows. Cancelling or failing before that point adds no layer. The crop
 * rectangle waits in the session between setCropSelection and cropActiveLayer. Because dialogs run
 * event loops, records are copied or found again by id rather than held by pointer across them.
 */
#include "derivedlayercommands.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadlayerdialog.h"
#include "cadproject.h"
#include "derivedlayerrecords.h"
#include "groupsynchronization.h"
#include "imagedecoding.h"
#include "layerinfotable.h"
#include "layernames.h"
#include "mainwindowcontext.h"
#include "originalphotos.h"
#include "phrasepairs.h"
#include "projectbackgroundwork.h"
#include "projectprogressdialogs.h"
#include "projecttree.h"
#include "projectworkspace.h"
#include "technologicallayers.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include <functional>

namespace {

// Qt reads ";;" as the border between two filters, so the dialog offers images first and all files
// second.
const QString kImageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;All files (*.*)");
const QString kWorkingCopyTitle = QStringLiteral("Create Working Copy");
const QString kLoadLayerTitle = QStringLiteral("Load layer");
const QString kCropTitle = QStringLiteral("Crop");
const QString kCadLayerTitle = QStringLiteral("Create CAD layer");

void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(text, milliseconds);
}

// The template is translated before the numbers go in, since the phrase lookup needs the text with
// its %1 and %2 still in place. Dividing by 1048576 turns bytes into the megabytes in which the
// limit is given.
QString overLimitText(const ImageProbe &probe) {
    return Localization::interfaceText(
               QStringLiteral("The image requires approximately %1 MB when decoded; the safe limit is %2 MB."))
        .arg(probe.requiredBytes / 1048576)
        .arg(imageAllocationLimitMegabytes());
}

// Appends a new derived layer and shows it. The canvas lets go of its record before the list grows (an append
// may move every record) and is bound afterwards to the new layer, or, when the switch refuses, to the record
// that stays active, found again by its id.
void appendAndShowLayer(MainWindowContext &context, const ProjectImage &layer) {
    CADProject &project = *context.project;
    // Both values are read before the canvas is unbound and the switch is tried, because they are
    // the way back if the switch refuses.
    const QString previousId = context.activeImageId();
    const bool previousIsLayer = context.activeImageIsLayer();
    if (context.canvas)
        context.canvas->setActiveLayer(nullptr);
    project.layers().append(layer);
    context.markProjectChanged();
    ProjectWorkspace::refreshProjectTree(context);
    // The tree is already rebuilt and the project marked as changed here, so a refused switch
    // still leaves the new layer in the project; only what is shown stays the same.
    if (switchActiveLayerById(context, layer.id(), true)) {
        showLayerInfo(context, std::as_const(project).findLayer(layer.id()));
        return;
    }
    // The id is looked up among layers or photos according to what was active before. With no
    // earlier image the canvas stays unbound.
    if (context.canvas && !previousId.isEmpty())
        context.canvas->setActiveLayer(previousIsLayer ? project.findLayer(previousId) : project.findImage(previousId));
}

// The photo a working copy is made of; none when the user cancels or the project has no photo (then told so).
std::optional<ProjectImage> workingCopySource(MainWindowContext &context) {
    // The least ambiguous source wins: the photo selected in the session, then the photo the
    // active layer came from, then the only photo there is. The user is asked only when two or
    // more photos remain possible. The result is a copy, so later changes to the photo list cannot
    // invalidate it.
    const CADProject &project = *context.project;
    const QList<ProjectImage> &photos = project.images();
    if (const ProjectImage *photo =
            project.findImage(context.session ? context.session->selectedOriginalId : QString()))
        return *photo;
    if (context.activeImageIsLayer()) {
        const ProjectImage *active = project.findLayer(context.activeImageId());
        if (active && !active->sourceImageId().isEmpty()) {
            if (const ProjectImage *photo = project.findImage(active->sourceImageId()))
                return *photo;
        }
    }
    if (photos.size() == 1)
        return photos.first();
    if (photos.isEmpty()) {
        context.prompts->information(context.window.get(), kWorkingCopyTitle,
                                     QStringLiteral("Load an original image into Images first."));
        return std::nullopt;
    }
    // Choices are added in the order of the photo list, so the row that comes back is also the
    // photo's index.
    QStringList choices;
    for (const ProjectImage &photo : photos)
        choices.append(workingCopyChoiceText(photo));
    const std::optional<int> row = context.prompts->askNamedItem(
        context.window.get(), kWorkingCopyTitle, QStringLiteral("Select the original image:"), choices, 0);
    if (!row)
        return std::nullopt;
    return photos.value(*row);
}

// Runs the task on a worker while a modal progress dialog keeps the window painting; a task that failed there (memory
// ran out) gives `failed`.
template <typename T>
T runBehindProgress(MainWindowContext &context, const QString &objectName, const QString &title, const QString &phase,
                    std::function<T()> task, T failed) {
    SaveProgress dialog(context.window.get());
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    dialog.phaseLabel()->setText(phase);
    dialog.noteLabel()->setText(QStringLiteral("Please wait."));
    dialog.resize(480, 170);
    // The task itself is passed as the input of the work, and the lambda merely calls it. When no
    // value comes back, `failed` takes its place, so callers handle a failed worker through the
    // same outcome checks as any other result.
    return runBehindDialog<T>(dialog, std::move(task), [](const std::function<T()> &work) { return work(); })
        .value.value_or(std::move(failed));
}

// The bar is looked up by object name on each call, and null means that there is no workspace or
// no such bar; callers test for it.
QWidget *cropPreviewBar(MainWindowContext &context) {
    return context.cadWorkspace ? context.cadWorkspace->findChild<QWidget *>(QStringLiteral("cropPreviewBar"))
                                : nullptr;
}

} // namespace

void createWorkingCopy(MainWindowContext &context) {
    if (!context.project || !context.prompts)
        return;
    const std::optional<ProjectImage> photo = workingCopySource(context);
    if (!photo)
        return;
    // The id is derived from the list as it stands after the question was answered. The const view
    // picks the read-only list, so reading it does not detach shared data.
    const ProjectImage layer =
        makeWorkingCopy(nextDerivedLayerId(std::as_const(*context.project).layers(), QStringLiteral("layer_")), *photo);
    appendAndShowLayer(context, layer);
    showStatus(context,
               Localization::interfaceText(
                   QStringLiteral("Working copy created. CAD and AI tools are enabled for the layer.")),
               5000);
}

void loadWorkingLayer(MainWindowContext &context) {
    if (!context.project || !context.prompts)
        return;
    UserPrompts *prompts = context.prompts;
    QWidget *parent = context.window.get();
    const QString path = prompts->openFileName(parent, QStringLiteral("Load working layer"), QString(), kImageFilter);
    if (path.isEmpty())
        return;
    // The path is captured by value because the lambda runs on another thread. A default
    // PhotoFileRead stands for a worker that failed.
    const PhotoFileRead read = runBehindProgress<PhotoFileRead>(
        context, QStringLiteral("workingLayerReadProgress"), QStringLiteral("Load working layer"),
        QStringLiteral("Reading and decoding the image…"), [path] { return readPhotoFile(path); }, PhotoFileRead());
    // Only Decoded goes on to create a layer; the other outcomes warn and return with the project
    // untouched.
    switch (read.outcome) {
    case PhotoFileRead::Decoded:
        break;
    case PhotoFileRead::NotOpened:
        prompts->warning(parent, kLoadLayerTitle, QStringLiteral("The selected file cannot be opened."));
        return;
    case PhotoFileRead::OverLimit:
        prompts->warning(parent, kLoadLayerTitle, overLimitText(read.probe));
        return;
    case PhotoFileRead::Unreadable:
    case PhotoFileRead::Undecodable:
        prompts->warning(parent, kLoadLayerTitle, QStringLiteral("The selected file is not a supported image."));
        return;
    }
    // The record receives the bytes as read from the file together with the probed size, while the
    // decoded picture goes only to the canvas cache.
    const ProjectImage layer =
        makeWorkingLayer(nextDerivedLayerId(std::as_const(*context.project).layers(), QStringLiteral("layer_")), path,
                         read.bytes, read.probe.size);
    // The picture decoded off the GUI thread is shown without decoding it again.
    if (context.canvas)
        context.canvas->cacheLayerPixmap(layer.imageData(), read.image);
    appendAndShowLayer(context, layer);
    showStatus(context, Localization::interfaceText(QStringLiteral("Working layer loaded: %1")).arg(layer.name()),
               5000);
}

// Only a derived layer can be cropped: with a photo active, or nothing active, the call is ignored
// and an earlier selection stays.
void setCropSelection(MainWindowContext &context, const QRect &rect) {
    if (!context.activeImageIsLayer() || context.activeImageId().isEmpty())
        return;
    // The layer id is kept with the rectangle so that the later cut is made from the layer it was
    // drawn on, even if another one has become active by then.
    context.session->cropSelection.sourceLayerId = context.activeImageId();
    context.session->cropSelection.rect = rect;
    if (QWidget *bar = cropPreviewBar(context)) {
        // The search has no name, so the text goes to the first label found in the bar.
        if (QLabel *label = bar->findChild<QLabel *>())
            label->setText(Localization::interfaceText(cropSelectionText(rect)));
        bar->show();
    }
}

// Rectangle, bar and canvas corners are cleared together, so no trace of a selection outlives it.
// Each part is guarded by itself, which lets the call work when there is no session, bar or
// canvas.
void clearCropSelection(MainWindowContext &context) {
    if (context.session)
        context.session->cropSelection = CropSelection();
    if (QWidget *bar = cropPreviewBar(context))
        bar->hide();
    if (context.canvas)
        context.canvas->clearCropCorners();
}

// Cuts the layer recorded in the selection, which need not be the active one. The selection is
// dropped when that layer is gone or the cut succeeds; after an invalid area or an encoding
// failure it stays, along with its bar.
void cropActiveLayer(MainWindowContext &context) {
    if (!context.project || !context.session || !context.prompts)
        return;
    UserPrompts *prompts = context.prompts;
    QWidget *parent = context.window.get();
    const ProjectImage *found = std::as_const(*context.project).findLayer(context.session->cropSelection.sourceLayerId);
    if (!found) {
        prompts->warning(parent, kCropTitle, QStringLiteral("The source layer is no longer available."));
        clearCropSelection(context);
        return;
    }
    // A copy, because the progress dialog and the warnings run event loops during which the layer
    // list may change.
    const ProjectImage source = *found;
    const ImageProbe probe = probeImage(source.imageData());
    // The rectangle is clipped to the probed image size first, so one that lies partly outside is
    // still accepted; only an empty remainder is refused.
    if (!probe.readable || clippedCropRectangle(context.session->cropSelection.rect, probe.size).isEmpty()) {
        prompts->warning(parent, kCropTitle, QStringLiteral("The selected crop area is invalid."));
        return;
    }
    const QByteArray bytes = source.imageData();
    const QRect rect = context.session->cropSelection.rect;
    // Only a high-resolution picture is cut on a worker behind the progress dialog; a smaller one
    // is cut directly. The lambda owns its copies of the bytes and rectangle. If the worker fails,
    // the outcome is EncodingFailed, which leads to the encoding warning below.
    const CropCut cut = isHighResolution(probe.size) ? runBehindProgress<CropCut>(
                                                           context, QStringLiteral("cropProgress"), kCropTitle,
                                                           QStringLiteral("Cutting and encoding the Crop layer…"),
                                                           [bytes, rect] { return cutCropRegion(bytes, rect); },
                                                           CropCut{CropCut::EncodingFailed, {}, {}, {}})
                                                     : cutCropRegion(bytes, rect);
    if (cut.outcome == CropCut::InvalidArea) {
        prompts->warning(parent, kCropTitle, QStringLiteral("The selected crop area is invalid."));
        return;
    }
    if (cut.outcome != CropCut::Cut) {
        prompts->warning(parent, kCropTitle, QStringLiteral("The cropped image cannot be encoded."));
        return;
    }

    const ProjectImage layer = makeCropLayer(
        nextDerivedLayerId(std::as_const(*context.project).layers(), QStringLiteral("layer_")), source, cut);
    // The selection belongs to the source layer, so it is cleared before the new layer takes over
    // the canvas.
    clearCropSelection(context);
    if (context.canvas)
        context.canvas->cacheLayerPixmap(layer.imageData(), cut.image);
    appendAndShowLayer(context, layer);
    showStatus(context,
               Localization::interfaceText(QStringLiteral("Cropped layer created: %1 x %2 px"))
                   .arg(cut.size.width())
                   .arg(cut.size.height()),
               5000);
}

// `given` may be null and is used only to find the background Crop, before any dialog opens; it is
// not touched afterwards.
void createCadLayer(MainWindowContext &context, const ProjectImage *given) {
    if (!context.project || !context.prompts)
        return;
    const CADProject &project = *context.project;
    QWidget *parent = context.window.get();

    // A negative index means that no Crop could be settled on from `given`, and the user then
    // chooses one.
    qsizetype cropIndex = backgroundCropIndex(project.layers(), given);
    if (cropIndex < 0) {
        QStringList names;
        // Maps a row of the question to a position in the full layer list. With layers working,
        // CROP, CAD, CROP it holds 1 and 3, so choosing row 1 gives layer 3.
        QList<qsizetype> indexes;
        for (qsizetype i = 0; i < project.layers().size(); ++i) {
            if (project.layers().at(i).layerKind() == QLatin1String("CROP")) {
                names.append(project.layers().at(i).name());
                indexes.append(i);
            }
        }
        if (names.isEmpty()) {
            context.prompts->information(parent, kCadLayerTitle,
                                         QStringLiteral("Create and select a Crop layer first."));
            return;
        }
        const std::optional<int> row =
            context.prompts->askNamedItem(parent, kCadLayerTitle, QStringLiteral("Crop background:"), names, 0);
        if (!row || *row < 0 || *row >= indexes.size())
            return;
        cropIndex = indexes.at(*row);
    }
    // The id is kept because a position in the list may no longer be right once a dialog has run.
    const QString cropId = project.layers().at(cropIndex).id();

    CadLayerDialog dialog(Localization::layerNameText(project.layers().at(cropIndex).name()),
                          project.layers().at(cropIndex).slot(), parent);
    // An accepted dialog with an empty name ends the command just as Cancel does, without a
    // message.
    if (context.prompts->runDialog(dialog) != QDialog::Accepted || dialog.layerName().isEmpty())
        return;
    // The dialog ran its own event loop: the Crop is found again by its id.
    cropIndex = -1;
    for (qsizetype i = 0; i < project.layers().size() && cropIndex < 0; ++i) {
        if (project.layers().at(i).id() == cropId)
            cropIndex = i;
    }
    if (cropIndex < 0)
        return;

    // makeCadLayer takes the Crop as an index into the list, so that index must come from the
    // search just made and not from before the dialog.
    const ProjectImage layer = makeCadLayer(nextDerivedLayerId(project.layers(), QStringLiteral("cad_layer_")),
                                            dialog.layerName(), dialog.entry(), project.layers(), cropIndex);
    // The mode and its menu action are changed together, and only once the layer is certain to be
    // created, so a cancelled dialog leaves the display as it was.
    context.session->cadLayerDisplayMode = ImageAndCadDisplay;
    if (context.actions.imageAndCad)
        context.actions.imageAndCad->setChecked(true);
    appendAndShowLayer(context, layer);
    showStatus(
        context,
        Localization::interfaceText(QStringLiteral("CAD layer created: %1. Crop remains unchanged.")).arg(layer.name()),
        5000);
}

// Returns false when there is no menu to offer for the item, and true once one was shown, even if
// the user closed it without choosing.
bool showDerivedLayerTreeMenu(MainWindowContext &context, QTreeWidgetItem *item, const QPoint &globalPosition) {
    if (!item || !context.project || !context.projectTree)
        return false;
    const QString kind = item->data(0, ProjectTree::KindRole).toString();
    const QString id = item->data(0, ProjectTree::IdRole).toString();
    const bool layerItem = kind == QLatin1String("layer") || kind == QLatin1String("cad_layer");
    const bool groupItem = kind == QLatin1String("layers_root") || kind == QLatin1String("working_layers_root") ||
                           kind == QLatin1String("crop_layers_root") || kind == QLatin1String("cad_layers_root");
    if (!layerItem && !groupItem)
        return false;

    QMenu menu(context.projectTree);
    // These stay null for an entry that is not offered, and are compared with the chosen action
    // after the menu closes.
    QAction *createCad = nullptr;
    QAction *load = nullptr;
    if (layerItem) {
        const ProjectImage *layer = std::as_const(*context.project).findLayer(id);
        const QString layerKind = layer ? layer->layerKind() : QString();
        // A CAD layer offers the entry too; it is then passed to createCadLayer as the layer from
        // which the background Crop is sought.
        if (layerKind == QLatin1String("CROP") || layerKind == QLatin1String("CAD"))
            createCad = menu.addAction(QStringLiteral("Create CAD layer..."));
    } else if (kind == QLatin1String("cad_layers_root")) {
        createCad = menu.addAction(QStringLiteral("Create CAD layer..."));
    } else {
        load = menu.addAction(QStringLiteral("Load layer..."));
    }
    // A layer that is neither CROP nor CAD, or whose id is no longer in the project, has added no
    // entry by now.
    if (menu.isEmpty())
        return false;
    QAction *chosen = menu.exec(globalPosition);
    // The null test matters: a dismissed menu returns null, which would otherwise equal whichever
    // action was not offered and start its command.
    if (chosen && chosen == load) {
        loadWorkingLayer(context);
    } else if (chosen && chosen == createCad) {
        // The record is read at once; the tree item may be gone after the menu.
        createCadLayer(context, layerItem ? std::as_const(*context.project).findLayer(id) : nullptr);
    }
    return true;
}

// Brings the layers that depend on a calibration into line after layerId changed. deleteLayer also
// relies on it, for the layer about to go and for the group's new reference.
void applyLayerCalibrationChange(MainWindowContext &context, const QString &layerId) {
    if (!context.project)
        return;
    QList<ProjectImage> &layers = context.project->layers();
    synchronizeTechnologicalLayers(layers);
    // Propagation takes a position, so the id is turned into an index first, and the loop stops at
    // the first match. An unknown id skips this step, but the project is still marked as changed.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id() == layerId) {
            propagateCalibrationInGroupAt(layers, i);
            break;
        }
    }
    context.markProjectChanged();
    const ActiveLayerViews &views = context.activeLayerViews;
    // The rest concerns only the view: an active CAD layer drawn over a photo underlay has that
    // photo shown anew. For other active images the work is done here.
    if (!context.activeImageIsLayer() || !views.showReplacementPhotoUnderCad)
        return;
    ProjectImage *active = context.project->findLayer(context.activeImageId());
    if (active && active->layerKind() == QLatin1String("CAD") && !active->photoUnderlayLayerId().isEmpty())
        views.showReplacementPhotoUnderCad(active);
}
