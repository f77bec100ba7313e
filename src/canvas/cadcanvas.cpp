/*
 * Holds the canvas's own state (layer picture, zoom and pan, timers, callbacks) and turns it into
 * transforms, repaints and notifications. A picture comes in as encoded bytes, is decoded whole or
 * reduced and stored by setLayerPicture; viewPlacement and the zoom and pan then give
 * viewTransform, on which the mapping methods rest. The active layer is looked up afresh through
 * its reference, and boundEditor ties the layer editor to the record found. Edits go out through
 * the notify methods, which also keep the blink timer and the tool hint in step. A null layer
 * pixmap means that nothing is shown, and most view methods then return early or give an empty
 * result.
 */
#include "cadcanvas.h"

#include "copperislandcache.h"
#include "drawingtoolhint.h"
#include "imagecanvastransform.h"
#include "imagedecoding.h"
#include "projectimage.h"
#include "qtuserprompts.h"
#include "scopedvalue.h"

#include <QResizeEvent>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace {

// Quiet time after the last wheel step before the view counts as at rest; requestDetailPicture
// does nothing until it has passed.
constexpr int kInteractionIntervalMs = 140;
// Length of one blink phase, so a highlight goes through a full on and off cycle in 900 ms.
constexpr int kBlinkIntervalMs = 450;
constexpr QSize kPreferredSize(800, 600);
constexpr QSize kMinimumSize(160, 120);

} // namespace

CADCanvas::CADCanvas(QWidget *parent) : QWidget(parent), m_pixmapCache(CanvasPixmapCache::budgetBytes()) {
    setObjectName(QStringLiteral("cadCanvas"));
    setMinimumSize(kMinimumSize);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Single shot, and started again by each wheel step: steps at 0, 100 and 200 ms give one
    // timeout at 340 ms, not three.
    m_interactionTimer.setSingleShot(true);
    m_interactionTimer.setInterval(kInteractionIntervalMs);
    // The repaint at rest is needed because the paints during the zoom ran while the timer was
    // active, when no sharper detail may be requested.
    connect(&m_interactionTimer, &QTimer::timeout, this, [this] { update(); });
    // A missing picture leaves the background to a plain colour.
    m_backgroundPicture.load(QStringLiteral(":/resources/Velmora_circuit_background_v1.png"));
    m_blinkTimer.setInterval(kBlinkIntervalMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        m_blinkVisible = !m_blinkVisible;
        update();
    });
    // The detail picture arrives after the paint that wanted it, so its arrival has to cause
    // another paint.
    m_detailPicture.setReadyCallback([this] { update(); });
    setRastersInBackground(true);
    // Brings the default settings into the same normalised form that later settings are stored in,
    // so that readers need not check them.
    m_gridSettings = normalizeCanvasGridSettings(m_gridSettings);
}

CADCanvas::~CADCanvas() = default;

QSize CADCanvas::sizeHint() const {
    return kPreferredSize;
}

// The owner's prompts win whenever they are set. The canvas's own are made on first need and then
// kept, so a returned reference to them stays valid as long as the canvas lives.
UserPrompts &CADCanvas::prompts() {
    if (m_prompts)
        return *m_prompts;
    if (!m_ownPrompts)
        m_ownPrompts = std::make_unique<QtUserPrompts>();
    return *m_ownPrompts;
}

void CADCanvas::warn(const QString &title, const QString &text) {
    prompts().warning(this, title, text);
}

// Callbacks.

void CADCanvas::setFocusObjectCallback(FocusObjectCallback callback) {
    m_focusObjectCallback = std::move(callback);
}

void CADCanvas::setPlacementRotationCallback(PlacementRotationCallback callback) {
    m_placementRotationCallback = std::move(callback);
}

void CADCanvas::setLayerModifiedCallback(LayerEditCallback callback) {
    m_layerModifiedCallback = std::move(callback);
}

void CADCanvas::setCalibrationChangedCallback(LayerCallback callback) {
    m_calibrationChangedCallback = std::move(callback);
}

void CADCanvas::setCalibrationConfirmCallback(CalibrationConfirmCallback callback) {
    m_calibrationConfirmCallback = std::move(callback);
}

// Works the hint out again and reports it even when it equals the last one, because a new listener
// has not been told anything yet. Storing it in m_toolHint lets refreshToolHint stay silent until
// it really changes.
void CADCanvas::setToolHintCallback(ToolHintCallback callback) {
    m_toolHintCallback = std::move(callback);
    m_toolHint = canvasToolHint(*this);
    if (m_toolHintCallback)
        m_toolHintCallback(m_toolHint);
}

void CADCanvas::refreshToolHint() {
    const QString hint = canvasToolHint(*this);
    if (hint == m_toolHint)
        return;
    // Stored before the callback runs, so that a callback leading back here finds the hint
    // unchanged and does not report it again.
    m_toolHint = hint;
    if (m_toolHintCallback)
        m_toolHintCallback(hint);
}

bool CADCanvas::event(QEvent *event) {
    // The base class dispatches to the mouse and key handlers, so it must run first: the hint is
    // worked out from the tool state they leave behind.
    const bool handled = QWidget::event(event);
    // Clicks and keys arm, advance and end tools and picks: the hint follows each of them.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
        refreshToolHint();
        break;
    default:
        break;
    }
    return handled;
}

void CADCanvas::setComponentFramesChangedCallback(LayerCallback callback) {
    m_componentFramesChangedCallback = std::move(callback);
}

void CADCanvas::setAiFrameCallback(AiFrameCallback callback) {
    m_aiFrameCallback = std::move(callback);
}

void CADCanvas::setCropRectangleCallback(CropRectangleCallback callback) {
    m_cropRectangleCallback = std::move(callback);
}

void CADCanvas::setSelectionChangedCallback(SelectionChangedCallback callback) {
    m_selectionChangedCallback = std::move(callback);
    notifySelectionChanged();
}

void CADCanvas::setFootprintPinNetCallback(FootprintPinNetCallback callback) {
    m_footprintPinNetCallback = std::move(callback);
}

void CADCanvas::setComponentAssignmentCallback(ComponentAssignmentCallback callback) {
    m_componentAssignmentCallback = std::move(callback);
}

void CADCanvas::setStateChangedCallback(PlainCallback callback) {
    m_stateChangedCallback = std::move(callback);
    if (m_stateChangedCallback)
        m_stateChangedCallback();
    // The blink timer is brought in step here as well, just as notifyChanged does after a change.
    updateBlinkTimer();
}

void CADCanvas::setActivateActionCallback(PlainCallback callback) {
    m_activateActionCallback = std::move(callback);
}

void CADCanvas::setToolRequestCallback(ToolRequestCallback callback) {
    m_toolRequestCallback = std::move(callback);
}

void CADCanvas::setLinkViaCallback(LayerIndexCallback callback) {
    m_linkViaCallback = std::move(callback);
}

void CADCanvas::setMasterViaCallback(LayerIndexCallback callback) {
    m_masterViaCallback = std::move(callback);
}

void CADCanvas::setLoupeCallback(LoupeCallback callback) {
    m_loupeCallback = std::move(callback);
    if (m_loupeCallback)
        m_loupeCallback(m_loupeVisible);
}

void CADCanvas::setViaLinkCallbacks(PendingMasterViaCallback pendingMasterVia,
                                    EndViaPropagationCallback endPropagation) {
    m_pendingMasterViaCallback = std::move(pendingMasterVia);
    m_endViaPropagationCallback = std::move(endPropagation);
}

void CADCanvas::setMovePadToLayerCallback(LayerIndexCallback callback) {
    m_movePadToLayerCallback = std::move(callback);
}

void CADCanvas::setPlacementStateCallback(PlacementStateCallback callback) {
    m_placementStateCallback = std::move(callback);
    notifyPlacementChanged();
}

void CADCanvas::setOpenComponentLibraryCallback(PlainCallback callback) {
    m_openComponentLibraryCallback = std::move(callback);
}

void CADCanvas::setOpenFootprintLibraryCallback(PlainCallback callback) {
    m_openFootprintLibraryCallback = std::move(callback);
}

// Notifications.

void CADCanvas::notifyLayerModified() {
    // Taken whether or not anyone listens, so that the next record holds only what follows.
    ProjectImage *layer = activeLayer();
    // The layer may be null here; the record is then taken with an empty layer id and the callback
    // receives a null layer.
    const EditRecord record = m_editor.takeEditRecord(m_reportCause, layer ? layer->id() : QString());
    if (m_layerModifiedCallback)
        m_layerModifiedCallback(layer, record);
}

void CADCanvas::notifyChanged() {
    if (m_stateChangedCallback)
        m_stateChangedCallback();
    updateBlinkTimer();
    refreshToolHint();
}

void CADCanvas::notifySelectionChanged() {
    // Hands over a copy of the selection, so that a callback which changes the selection does not
    // alter the argument it is still reading.
    if (m_selectionChangedCallback)
        m_selectionChangedCallback(activeLayer(), std::optional<ObjectRef>(m_selectedObject));
    updateBlinkTimer();
}

void CADCanvas::reportPlacedObject(EditCause cause, ObjectKind kind) {
    // The cause holds for this whole scope, so callbacks that ask reportCause() during the
    // selection report and the edit report see the same cause. It must be set before the first
    // notification.
    const ScopedValue reporting(m_reportCause, cause);
    const ProjectImage *layer = activeLayer();
    qsizetype count = 0;
    // Any kind other than Pad is counted as a copper area, so callers may pass just these two
    // kinds.
    if (layer)
        count = kind == ObjectKind::Pad ? layer->pads().size() : layer->copperAreas().size();
    // A new object is appended, so it is the last in its list: with 5 pads the index is 4. Without
    // a layer, or with an empty list, the index is -1 and nothing is selected.
    selectListObject(kind, layer ? int(count) - 1 : -1);
    notifySelectionChanged();
    notifyLayerModified();
}

void CADCanvas::notifyComponentFramesChanged() {
    if (m_componentFramesChangedCallback)
        m_componentFramesChangedCallback(activeLayer());
}

void CADCanvas::notifyPlacementChanged() {
    const ComponentLibrary::ComponentInstance *draft = m_placement.draft();
    // Without a draft the rotation is reported as 0, so that the owner's display does not keep the
    // angle of a finished placement.
    if (m_placementRotationCallback)
        m_placementRotationCallback(draft ? draft->rotation_degrees : 0.0);
    if (m_placementStateCallback)
        m_placementStateCallback(m_placement.isActive(), m_placement.isPositionSet());
    refreshToolHint();
}

bool CADCanvas::hasNetworkHighlight() const {
    if (!isCadLayer())
        return false;
    // A highlighted copper area alone does not start the blink.
    for (const NetworkHighlightSet set : {HighlightTraces, HighlightPads, HighlightVias, HighlightFootprintPads}) {
        if (!m_networkHighlight[set].isEmpty())
            return true;
    }
    return false;
}

void CADCanvas::updateBlinkTimer() {
    if (hasNetworkHighlight()) {
        // Every call during a highlight returns to the visible phase, so a newly highlighted net
        // shows at once and not half a cycle later. The timer itself is started just when idle,
        // since a restart would stretch the running phase.
        m_blinkVisible = true;
        if (!m_blinkTimer.isActive())
            m_blinkTimer.start();
    } else if (m_blinkTimer.isActive()) {
        m_blinkTimer.stop();
        // The blink may stop in its hidden phase; the flag is set back and a repaint asked for so
        // that nothing stays hidden.
        m_blinkVisible = true;
        update();
    }
}

// The active layer, looked up by its id.

ProjectImage *CADCanvas::activeLayer() {
    // The writing lookup may detach a list shared with a copy, so pointers into the list taken
    // earlier must not be used after it. Non-const methods get this overload even when they just
    // read.
    return m_layerRef.findForWriting();
}

const ProjectImage *CADCanvas::activeLayer() const {
    return m_layerRef.find();
}

bool CADCanvas::isCadLayer() const {
    const ProjectImage *layer = activeLayer();
    return layer && layer->layerKind() == QLatin1String("CAD");
}

// Returns the editor tied to the current record of the active layer, or to none when the layer is
// missing or not of kind CAD. Callers should ask again for each edit and not keep the binding,
// because the record can move between two edits.
CADLayerEditor &CADCanvas::boundEditor() {
    ProjectImage *layer = nullptr;
    if (m_layerRef.isBound()) {
        layer = m_layerRef.findForWriting();
        if (layer && layer->layerKind() != QLatin1String("CAD"))
            layer = nullptr;
    }
    // Compares addresses: a list that was detached holds the same layer at a new address, and the
    // editor would otherwise go on writing to the old record.
    if (layer != m_editor.activeLayer())
        m_editor.rebindActiveLayer(layer);
    return m_editor;
}

CADLayerEditor &CADCanvas::layerEditor() {
    return boundEditor();
}

DimensionTool &CADCanvas::boundDimensionTool() {
    m_dimensionTool.layer = activeLayer();
    return m_dimensionTool;
}

const DimensionTool &CADCanvas::dimensionTool() const {
    // The tool member is mutable so that this const query can bind it too. It uses the reading
    // lookup, which leaves a shared list shared, unlike boundDimensionTool.
    m_dimensionTool.layer = activeLayer();
    return m_dimensionTool;
}

std::shared_ptr<CopperIslandCache> CADCanvas::copperIslandCache() {
    if (!m_copperIslandCache)
        m_copperIslandCache = std::make_shared<CopperIslandCache>();
    return m_copperIslandCache;
}

// Pictures.

void CADCanvas::setLayerPicture(const LayerPicture &picture) {
    m_layerPixmap = picture.pixmap;
    // A picture without a valid size of its own measures as its pixmap. For a reduced picture the
    // full size must be given, since the view and all layer coordinates are measured in it.
    m_layerPictureSize = picture.size.isValid() ? picture.size : picture.pixmap.size();
    // A picture is now set; while this flag is true, requestDetailPicture asks for nothing and
    // each resize tries a fit.
    m_fitMode = false;
    // Reads m_layerPictureBytes, so callers must store the new bytes before they call this method;
    // otherwise the detail would be decoded from the previous picture.
    m_detailPicture.setSource(m_layerPictureBytes, m_layerPictureSize, picture.reduction);
}

bool CADCanvas::loadLayerPixmap(const QByteArray &bytes) {
    const LayerPicture picture = m_pixmapCache.pictureFor(bytes);
    // Leaves before any member changes, so bytes that cannot be decoded keep the former picture
    // and view.
    if (picture.isNull())
        return false;
    m_layerPictureBytes = bytes;
    setLayerPicture(picture);
    fitToWindow();
    update();
    return true;
}

bool CADCanvas::loadLayerPixmap(const ProjectImage *layer) {
    return layer && loadLayerPixmap(layer->imageData());
}

// Decodes past the pixmap cache and leaves zoom, pan and the fitted state alone, for a picture
// that replaces the shown one in place. On failure the shown picture stays.
bool CADCanvas::loadLayerPixmapBytes(const QByteArray &bytes) {
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable)
        return false;
    LayerPicture picture;
    // The full size comes from the probe and not from the decoded image, which may be smaller. It
    // is known before decoding, so the reduction can be chosen without first unpacking the whole
    // picture.
    picture.size = probe.size;
    picture.reduction = CanvasPixmapCache::displayReduction(probe.size);
    QImage image = picture.reduction == 1 ? decodeImage(bytes) : decodeImageReduced(bytes, picture.reduction);
    if (image.isNull())
        return false;
    picture.pixmap = QPixmap::fromImage(std::move(image));
    m_layerPictureBytes = bytes;
    setLayerPicture(picture);
    update();
    return true;
}

QPixmap CADCanvas::cachedLayerPixmap(const QByteArray &bytes) {
    return m_pixmapCache.find(bytes);
}

// Returns what was put into the cache, which may be a reduced picture: its pixel size must not be
// taken for the layer's size.
QPixmap CADCanvas::cacheLayerPixmap(const QByteArray &bytes, const QImage &image) {
    const LayerPicture picture = CanvasPixmapCache::displayPicture(image);
    m_pixmapCache.insert(bytes, picture);
    return picture.pixmap;
}

void CADCanvas::requestDetailPicture() {
    if (m_layerPixmap.isNull() || m_fitMode || m_interactionTimer.isActive())
        return;
    const QTransform view = viewTransform();
    bool invertible = false;
    const QTransform inverse = view.inverted(&invertible);
    if (!invertible)
        return;
    // Maps the widget back into layer pixels and cuts it to the layer. With an unrotated view that
    // magnifies 4 times and a layer filling the widget, an 800 by 600 widget asks for 200 by 150
    // layer pixels at scale 4.
    const QRectF visible = transformedRectBounds(inverse, QRectF(rect())).intersected(layerImageRect());
    // Screen pixels per layer pixel along the layer's less magnified direction.
    const double scale = smallestStretch(view);
    m_detailPicture.request(visible, scale);
}

// View.

CanvasViewPlacement CADCanvas::viewPlacement() const {
    return canvasViewPlacement(activeLayer(), m_layerPixmap.isNull() ? QSize() : m_layerPictureSize, m_showingOriginal);
}

void CADCanvas::applyZoomPan(const CanvasZoomPan &view) {
    m_zoom = view.zoom;
    m_panOffset = view.panOffset;
    // Any new view counts as the user's own; fitToWindow sets the flag again afterwards, which is
    // why the order of its two lines matters.
    m_viewFitted = false;
}

// Gives the identity without a picture, so the mapping methods then return widget coordinates
// unchanged by zoom or pan.
QTransform CADCanvas::viewTransform() const {
    if (m_layerPixmap.isNull())
        return QTransform();
    return canvasViewTransform(viewPlacement(), zoomPan());
}

QPointF CADCanvas::baseTransformPoint(const QPointF &point) const {
    return canvasBasePoint(viewPlacement(), point);
}

QTransform CADCanvas::fineTransform() const {
    return canvasFineTransform(viewPlacement());
}

QPoint CADCanvas::mapToScene(const QPoint &widgetPoint) const {
    return canvasMapToScene(viewTransform(), widgetPoint, layerImageRect());
}

QPointF CADCanvas::mapToImage(const QPointF &widgetPoint) const {
    return canvasMapToImage(viewTransform(), widgetPoint);
}

QRectF CADCanvas::mapImageRectToWidget(const QRect &rect) const {
    return canvasMapImageRectToWidget(viewTransform(), rect);
}

QPointF CADCanvas::viewCenterInImage() const {
    return canvasViewCenterInImage(viewTransform(), rect());
}

// The area of the layer in its own pixels, used for fitting, mapping and the detail request. A
// layer of 1000 by 800 with an underlay from (-100, 0) to (900, 800) gives (-100, 0) to (1000,
// 800), so the left edge can be negative.
QRectF CADCanvas::layerImageRect() const {
    QRectF result(QPointF(0.0, 0.0), m_layerPixmap.isNull() ? QSizeF(0.0, 0.0) : QSizeF(m_layerPictureSize));
    if (isCadLayer() && !m_overlayPixmap.isNull()) {
        // The replacement photo under a CAD layer may reach beyond the layer picture.
        const QRectF underlay =
            transformedRectBounds(m_overlayPixmapTransform, QRectF(QPointF(0.0, 0.0), m_overlayPixmap.size()));
        // One infinite or NaN edge from a degenerate transform would spread through the union into
        // the fit, so such an underlay is left out.
        const bool finite = std::isfinite(underlay.left()) && std::isfinite(underlay.top()) &&
                            std::isfinite(underlay.right()) && std::isfinite(underlay.bottom());
        if (finite && !underlay.isEmpty())
            result = result.united(underlay);
    }
    return result;
}

QRectF CADCanvas::layerWidgetRect() const {
    if (m_layerPixmap.isNull())
        return QRectF();
    return transformedRectBounds(viewTransform(), layerImageRect());
}

// The origin in widget pixels. A control point counts for layers other than CROP and CAD, and (0,
// 0) is treated as not set. Otherwise it is the top left corner of the layer's bounds on screen,
// which in a rotated view need not be layer pixel (0, 0).
QPointF CADCanvas::originPoint() const {
    const QTransform view = viewTransform();
    const ProjectImage *layer = activeLayer();
    if (layer && layer->hasControlPoint() && layer->layerKind() != QLatin1String("CROP") &&
        layer->layerKind() != QLatin1String("CAD") && layer->controlPoint() != QPoint(0, 0))
        return view.map(QPointF(layer->controlPoint()));
    if (m_layerPixmap.isNull())
        return QPointF(0.0, 0.0);
    return transformedRectBounds(view, layerImageRect()).topLeft();
}

void CADCanvas::setZoomAt(double zoom, const QPointF &layerPoint) {
    if (m_layerPixmap.isNull())
        return;
    // An empty result leaves zoom, pan and the fitted state as they were.
    if (const auto view = canvasZoomAt(viewPlacement(), zoom, layerPoint, rect())) {
        applyZoomPan(*view);
        update();
    }
}

void CADCanvas::fitToWindow() {
    if (m_layerPixmap.isNull())
        return;
    if (const auto view = canvasFitToWindow(viewPlacement(), layerImageRect(), size())) {
        applyZoomPan(*view);
        // Must follow applyZoomPan, which clears it; resizeEvent relies on it to fit again.
        m_viewFitted = true;
        update();
    }
}

void CADCanvas::rotateView90() {
    ProjectImage *layer = activeLayer();
    if (!layer || m_layerPixmap.isNull())
        return;
    if (!m_showingOriginal) {
        layer->setCanvasRotationDegrees(layer->canvasRotationDegrees() + 90);
        // A quarter turn swaps the width and height on screen, so the old zoom may no longer show
        // the whole picture. The fit comes before the report, so that listeners already see the
        // new view.
        fitToWindow();
        notifyLayerModified();
    } else {
        // The original photo turns only its own view; the layer's stored rotation stays.
        layer->sourceViewRotationDegrees = normalizedCanvasRotation(layer->sourceViewRotationDegrees + 90);
        fitToWindow();
    }
    update();
}

void CADCanvas::setRastersInBackground(bool enabled) {
    // Large copper, many traces, many pads and VIAs and many placed components are rendered on the thread pool; a
    // raster is shown once it arrives. So is the base picture kept for a view at rest (drawn from the next paint on).
    const std::function<void()> ready = enabled ? std::function<void()>([this] { update(); }) : nullptr;
    // An empty callback is how the four raster caches below are told to render on the calling
    // thread; the background cache is also given the flag itself.
    m_backgroundCache.setBackgroundRendering(enabled, ready);
    m_copperRasterCache.setBackgroundRendering(ready);
    m_padViaRasterCache.setBackgroundRendering(ready);
    m_componentRasterCache.setBackgroundRendering(ready);
    m_traceRaster.setBackgroundRendering(ready);
    m_rastersInBackground = enabled;
    // The combined picture was made from rasters of the former mode, so it is built anew.
    m_combinedRasters.reset();
}

// Returns the picture side of the canvas to its starting state. The active layer, the selection
// and the tools are not touched, so a caller closing a project has to reset those separately.
void CADCanvas::clearImages() {
    m_backgroundCache.reset();
    m_tracePathCache.clear();
    m_pixmapCache.clear();
    m_detailPicture.clear();
    // The rasters hold pictures of the closed project's copper, pads and VIAs.
    m_copperRasterCache.reset();
    m_padViaRasterCache.reset();
    m_componentRasterCache.reset();
    m_traceRaster.reset();
    m_combinedRasters.reset();
    m_overlayPixmap = QPixmap();
    m_overlayPixmapTransform = QTransform();
    m_overlayLoading = false;
    // From here on the null pixmap makes fitToWindow, setZoomAt and the detail request do nothing
    // until a new picture is loaded.
    m_layerPixmap = QPixmap();
    m_layerPictureSize = QSize();
    m_layerPictureBytes = QByteArray();
    m_fitMode = true;
    m_synchronizedOverlay = QImage();
    m_widthLabelPoints.clear();
    m_widthLabelAnchors.clear();
    m_zoom = 1.0;
    m_panOffset = QPoint(0, 0);
    m_viewFitted = false;
    update();
}

// Wheel zoom; the other input handlers are in cadcanvasinput.cpp.

void CADCanvas::wheelEvent(QWheelEvent *event) {
    // Accepted before the early return, so that a sideways scroll is not passed on to a parent
    // widget either.
    event->accept();
    // A wheel step without vertical turn (a horizontal scroll, a touchpad's sideways swipe) leaves the view.
    if (event->angleDelta().y() == 0)
        return;
    // Starting a running timer begins its interval again, which keeps the view in its changing
    // state for as long as the wheel turns.
    m_interactionTimer.start();
    m_inspectedDetectedComponent = -1;
    // Zooms about the cursor position and, through applyZoomPan, ends the fitted state, so that a
    // later resize keeps this zoom.
    applyZoomPan(canvasWheelZoom(zoomPan(), event->position(), event->angleDelta().y()));
    update();
}

void CADCanvas::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A shown picture keeps the user's zoom and pan; a fit nobody has changed yet stays a fit, so that the first
    // view of a photo still shows all of it once the window has settled its size.
    if (m_fitMode || m_viewFitted)
        fitToWindow();
}
