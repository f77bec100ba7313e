/*
 * Makes a layer or an original image the active one, or leaves none active. A switch checks the
 * record and its picture first, then loads the canvas, then writes the new id to the session, and
 * only after that updates the actions, tables, overlays and guides that depend on it. The order
 * matters because those dependents read the active id from the context. A switch that is refused
 * returns early with the session still naming the previous image, which is how
 * switchActiveLayerById tells the outcome. The callbacks in activeLayerViews are optional and are
 * tested before they are called.
 */
#include "activelayerswitch.h"

#include "activelayerpicture.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "componentrecognitioncommands.h"
#include "imagedecoding.h"
#include "layerinfotable.h"
#include "layernames.h"
#include "mainwindowcontext.h"
#include "pcbboardviewpanel.h"
#include "perftrace.h"
#include "phrasepairs.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

#include <functional>

namespace {

const QString kHighResolutionTitle = QStringLiteral("High Resolution");

void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(text, milliseconds);
}

void warn(MainWindowContext &context, const QString &text) {
    if (context.prompts)
        context.prompts->warning(context.window.get(), kHighResolutionTitle, text);
}

// Tells whether the pointer lies in the half-open range of the list's elements; for 3 records,
// begin + 2 is inside and begin + 3 is not. std::less is used because the built-in < gives no
// dependable order for pointers into different arrays. An empty list contains nothing.
bool insideStorage(const QList<ProjectImage> &list, const ProjectImage *record) {
    const ProjectImage *begin = list.constData();
    const std::less<const ProjectImage *> before;
    return !before(record, begin) && before(record, begin + list.size());
}

// The project's own record: a record inside the list's storage is taken at its index (detaching a list
// still shared with a copy, so the canvas never edits the copy); any other is looked up by its id.
ProjectImage *ownRecord(CADProject &project, ProjectImage *record, bool isLayer) {
    // Reading through a const reference keeps the list from detaching before the test. A detach
    // would move the elements, and the given pointer would no longer lie inside.
    const CADProject &readOnly = project;
    const QList<ProjectImage> &stored = isLayer ? readOnly.layers() : readOnly.images();
    if (insideStorage(stored, record)) {
        // The index must be worked out before the non-const access in the next line, which may
        // move the elements to new storage.
        const qsizetype index = record - stored.constData();
        return &(isLayer ? project.layers() : project.images())[index];
    }
    // Gives null if the project has no record with this id.
    return isLayer ? project.findLayer(record->id()) : project.findImage(record->id());
}

// A copy held elsewhere is accepted too, as long as its id is found in the matching list. The
// record itself must still be alive, since its id is read for that lookup.
bool belongsToProject(const CADProject &project, const ProjectImage *record, bool isLayer) {
    const QList<ProjectImage> &list = isLayer ? project.layers() : project.images();
    return insideStorage(list, record) ||
           (isLayer ? project.findLayer(record->id()) : project.findImage(record->id())) != nullptr;
}

// Runs an optional view update inside a trace that ends when the function returns. An empty
// function is skipped without starting a trace.
void timed(const char *scope, const std::function<void()> &view) {
    if (!view)
        return;
    PerfTrace trace(scope, 0.0);
    view();
}

QString statusFirstPart(const ProjectImage &record, bool isLayer, const ActiveLayerPicture &picture) {
    if (picture.isCad) {
        const QString background = picture.hasBackground ? picture.backgroundName
                                                         : Localization::interfaceText(QStringLiteral("missing Crop"));
        // Both names go into a single arg call, which replaces %1 and %2 in one pass. With two
        // chained calls, a layer named "Top %2" would have its own text replaced by the background
        // name.
        return Localization::interfaceText(QStringLiteral("CAD layer active: %1 (%2 background)"))
            .arg(Localization::layerNameText(record.name()), Localization::layerNameText(background));
    }
    if (isLayer)
        return Localization::interfaceText(QStringLiteral("Layer active: %1"))
            .arg(Localization::layerNameText(record.name()));
    return Localization::interfaceText(QStringLiteral("Original image: view only — %1")).arg(record.originalFilename());
}

} // namespace

void switchActiveLayer(MainWindowContext &context, ProjectImage *record, bool isLayer) {
    PerfTrace trace("layer.switch", 0.0);
    CADCanvas *canvas = context.canvas;
    if (!canvas || !record || !context.project || !context.session)
        return;
    CADProject &project = *context.project;
    // Lookups before the load go through this const view, so that merely checking a record does
    // not detach lists shared with a copy.
    const CADProject &readOnly = project;
    if (!belongsToProject(readOnly, record, isLayer))
        return;
    ActiveLayerViews &views = context.activeLayerViews;

    // The view of a synchronized layer being left is kept for its group, whatever happens next.
    if (context.activeImageIsLayer() && views.storeGroupViewAnchor) {
        const ProjectImage *leaving = readOnly.findLayer(context.activeImageId());
        if (leaving && leaving->hasSynchronizationGroup())
            views.storeGroupViewAnchor(*leaving, LayerView{canvas->zoom(), canvas->viewCenterInImage()});
    }

    const ActiveLayerPicture picture = activeLayerPicture(readOnly.layers(), *record, isLayer);
    const bool isCad = picture.isCad;
    // For a CAD layer the picture is its Crop background, hence the different message. Nothing has
    // been changed on the canvas yet.
    if (picture.bytes.isEmpty()) {
        showStatus(context,
                   Localization::interfaceText(isCad ? QStringLiteral("CAD layer has no available Crop background.")
                                                     : QStringLiteral("The selected image layer has no image data.")),
                   5000);
        return;
    }
    // The picture is judged before the canvas is touched, so an unreadable or oversized one leaves
    // the current image on screen.
    const ImageProbe probe = probeImage(picture.bytes);
    if (!probe.readable) {
        warn(context, QStringLiteral("The selected image cannot be decoded."));
        return;
    }
    if (!probe.withinMemoryLimit) {
        // Dividing by 1048576 turns bytes into the megabytes of the message: 314572800 bytes are
        // shown as 300.
        warn(context, QStringLiteral("The image requires approximately %1 MB when decoded; the safe limit is %2 MB.")
                          .arg(probe.requiredBytes / 1048576)
                          .arg(imageAllocationLimitMegabytes()));
        return;
    }
    // The crop preview and selection belong to the image being left. They are dropped only once
    // the new picture has passed the checks, but before the load, so they are gone even if the
    // load fails.
    if (views.resetCropProcessingPreview)
        views.resetCropProcessingPreview();
    if (views.clearCropSelection)
        views.clearCropSelection();
    if (!canvas->loadLayerPixmap(picture.bytes)) {
        warn(context, QStringLiteral("The image passed validation but could not be loaded into the canvas. Available "
                                     "system memory may be insufficient."));
        return;
    }

    // From here on the canvas will edit the record, so the caller's pointer, which may be a copy,
    // is exchanged for the project's own one.
    record = ownRecord(project, record, isLayer);
    if (!record)
        return;
    // Built now, while the record pointer is valid, and shown only at the end. The arg calls apply
    // to the size literal alone, so percent signs in a layer name are not touched. A result reads
    // like "Layer active: Top — 4000 x 3000 High Resolution".
    const QString status =
        statusFirstPart(*record, isLayer, picture) +
        QStringLiteral(" — %1 x %2%3")
            .arg(probe.size.width())
            .arg(probe.size.height())
            .arg(probe.highResolution ? Localization::interfaceText(QStringLiteral(" High Resolution")) : QString());
    // Set before the canvas is bound and the dependents run: refreshActiveLayerActions finds its
    // layer through this id.
    context.session->activeImageId = record->id();
    context.session->activeImageIsLayer = isLayer;
    {
        PerfTrace bind("layer.bind", 0.0);
        canvas->setActiveLayer(record);
    }
    // Called for other kinds as well, with null, so that the view also learns when a CAD layer is
    // left.
    if (views.showReplacementPhotoUnderCad)
        views.showReplacementPhotoUnderCad(isCad ? record : nullptr);
    canvas->setDisplayMode(isCad ? context.session->cadLayerDisplayMode : ImageOnlyDisplay);
    // Original images and locked CAD layers are shown as originals; a locked layer of another kind
    // is not.
    canvas->setShowingOriginal(!isLayer || (isCad && record->isLocked()));
    // Applied after the new picture is loaded, so that the group's zoom and centre act on it. If
    // no view was stored for the group, the canvas keeps the one it has.
    if (isLayer && record->hasSynchronizationGroup() && views.restoreGroupViewAnchor) {
        if (const std::optional<LayerView> view = views.restoreGroupViewAnchor(*record))
            canvas->setZoomAt(view->zoom, view->center);
    }

    // The dependent views may look the record up again; from here on it is named only by its id.
    const QString id = record->id();
    // Looks the record up by id on each call, because a pointer kept across the callbacks could be
    // left dangling if the project's lists move.
    auto active = [&project, id, isLayer]() { return isLayer ? project.findLayer(id) : project.findImage(id); };
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(isLayer);
    if (views.fillComponentFrameTable) {
        PerfTrace scope("layer.components", 0.0);
        views.fillComponentFrameTable(isLayer ? active() : nullptr);
    }
    timed("layer.navigation", views.refreshLayerOverlayPanel);
    if (views.composeSynchronizedOverlay)
        views.composeSynchronizedOverlay();
    timed("layer.via.guides", views.refreshViaProjections);
    timed("layer.sync.guides", views.compareSynchronizationGuides);
    timed("layer.electrical.feedback", views.updateElectricalMarkers);

    showStatus(context, status, 4000);

    // Leaves the clean PCB tab only if it is the current one; a switch made from another tab does
    // not change tabs.
    if (context.mainTabs && context.cadWorkspace && context.cleanPcbPanel &&
        context.mainTabs->currentWidget() == context.cleanPcbPanel)
        context.mainTabs->setCurrentWidget(context.cadWorkspace);
}

// switchActiveLayer returns nothing and can stop early, so success is read back from the context.
// True means that the requested image is the active one afterwards.
bool switchActiveLayerById(MainWindowContext &context, const QString &id, bool isLayer) {
    if (!context.project || id.isEmpty())
        return false;
    ProjectImage *record = isLayer ? context.project->findLayer(id) : context.project->findImage(id);
    if (!record)
        return false;
    switchActiveLayer(context, record, isLayer);
    return context.activeImageId() == id && context.activeImageIsLayer() == isLayer;
}

// The session is cleared first, so the refresh below finds no active layer and disables what
// depends on one. The canvas lets go of its layer before its images are removed.
void showNoActiveImage(MainWindowContext &context) {
    if (context.session) {
        context.session->activeImageId.clear();
        context.session->activeImageIsLayer = false;
        context.session->editing = false;
    }
    if (context.canvas) {
        context.canvas->setActiveLayer(nullptr);
        context.canvas->setShowingOriginal(true);
        context.canvas->clearImages();
    }
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(false);
    showNoLayerInfo(context);
    fillComponentFrameTable(context, nullptr);
}
