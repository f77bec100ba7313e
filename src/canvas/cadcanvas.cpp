#include "cadcanvas.h"

#include "imagecanvastransform.h"
#include "imagedecoding.h"
#include "perftrace.h"
#include "projectimage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace {

constexpr int kInteractionIntervalMs = 140;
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
    m_interactionTimer.setSingleShot(true);
    m_interactionTimer.setInterval(kInteractionIntervalMs);
    connect(&m_interactionTimer, &QTimer::timeout, this, [this] { update(); });
    // A missing picture leaves the background to a plain colour.
    m_backgroundPicture.load(QStringLiteral(":/resources/Velmora_circuit_background_v1.png"));
    m_blinkTimer.setInterval(kBlinkIntervalMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        m_blinkVisible = !m_blinkVisible;
        update();
    });
}

CADCanvas::~CADCanvas() = default;

QSize CADCanvas::sizeHint() const {
    return kPreferredSize;
}

// Callbacks.

void CADCanvas::setFocusObjectCallback(FocusObjectCallback callback) {
    m_focusObjectCallback = std::move(callback);
}

void CADCanvas::setPlacementRotationCallback(PlacementRotationCallback callback) {
    m_placementRotationCallback = std::move(callback);
}

void CADCanvas::setLayerModifiedCallback(LayerCallback callback) {
    m_layerModifiedCallback = std::move(callback);
}

void CADCanvas::setCalibrationChangedCallback(LayerCallback callback) {
    m_calibrationChangedCallback = std::move(callback);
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
    if (m_layerModifiedCallback)
        m_layerModifiedCallback(m_activeLayer);
}

void CADCanvas::notifyChanged() {
    if (m_stateChangedCallback)
        m_stateChangedCallback();
    updateBlinkTimer();
}

void CADCanvas::notifySelectionChanged() {
    if (m_selectionChangedCallback)
        m_selectionChangedCallback(m_activeLayer, m_selectedObjectKind, m_selectedObjectIndex);
    updateBlinkTimer();
}

void CADCanvas::notifyComponentFramesChanged() {
    if (m_componentFramesChangedCallback)
        m_componentFramesChangedCallback(m_activeLayer);
}

void CADCanvas::notifyPlacementChanged() {
    // A placement request waits for its position until the canvas can place components itself.
    if (m_placementRotationCallback)
        m_placementRotationCallback(m_placement.active ? m_placement.rotationDegrees : 0.0);
    if (m_placementStateCallback)
        m_placementStateCallback(m_placement.active, false);
}

bool CADCanvas::hasNetworkHighlight() const {
    if (!isCadLayer())
        return false;
    for (int i = 0; i < 4; ++i) {
        if (!m_networkHighlight[i].isEmpty())
            return true;
    }
    return false;
}

void CADCanvas::updateBlinkTimer() {
    if (hasNetworkHighlight()) {
        m_blinkVisible = true;
        if (!m_blinkTimer.isActive())
            m_blinkTimer.start();
    } else if (m_blinkTimer.isActive()) {
        m_blinkTimer.stop();
        m_blinkVisible = true;
        update();
    }
}

// Project data, active layer and pictures.

void CADCanvas::setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks) {
    m_projectLayers = layers;
    m_viaLinks = viaLinks;
    m_editor.setProjectData(layers, viaLinks);
}

bool CADCanvas::isCadLayer() const {
    return m_activeLayer && m_activeLayer->layerKind() == QLatin1String("CAD");
}

void CADCanvas::setActiveLayer(ProjectImage *layer) {
    m_draftPoints.clear();
    const bool previousLayerSwitch = m_notifyingLayerSwitch;
    m_notifyingLayerSwitch = true; // neither a drawing nor a placement can be pending here yet
    unsetCursor();
    update();
    m_activeLayer = layer;
    m_editor.setActiveLayer(isCadLayer() ? layer : nullptr);
    clearOverlayPixmap();
    m_synchronizedOverlay = QImage();
    m_hoveredDetectedComponent = -1;
    m_inspectedDetectedComponent = -1;
    m_selectedTraceIndex = -1;
    m_selectedObjectKind = 0;
    m_selectedObjectIndex = -1;
    notifySelectionChanged();
    if (m_stateChangedCallback)
        m_stateChangedCallback();
    updateBlinkTimer();
    notifyLayerModified();
    m_notifyingLayerSwitch = previousLayerSwitch;
}

void CADCanvas::setShowingOriginal(bool showing) {
    m_showingOriginal = showing;
    fitToWindow();
    update();
}

void CADCanvas::setDisplayMode(int mode) {
    m_displayMode = mode;
    update();
}

void CADCanvas::setGridSettings(const CanvasGridSettings &settings) {
    m_gridSettings = settings;
    update();
}

void CADCanvas::setLayerPicture(const QPixmap &pixmap) {
    m_layerPixmap = pixmap;
    m_fitMode = false;
}

bool CADCanvas::loadLayerPixmap(const QByteArray &bytes) {
    const QPixmap pixmap = m_pixmapCache.pixmapFor(bytes);
    if (pixmap.isNull())
        return false;
    setLayerPicture(pixmap);
    fitToWindow();
    update();
    return true;
}

bool CADCanvas::loadLayerPixmap(const ProjectImage *layer) {
    return layer && loadLayerPixmap(layer->imageData());
}

bool CADCanvas::loadLayerPixmapBytes(const QByteArray &bytes) {
    QImage image = decodeImage(bytes);
    if (image.isNull())
        return false;
    setLayerPicture(QPixmap::fromImage(std::move(image)));
    update();
    return true;
}

QPixmap CADCanvas::cachedLayerPixmap(const QByteArray &bytes) {
    return m_pixmapCache.find(bytes);
}

QPixmap CADCanvas::cacheLayerPixmap(const QByteArray &bytes, const QImage &image) {
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_pixmapCache.insert(bytes, pixmap);
    return pixmap;
}

void CADCanvas::setSynchronizedOverlay(const QImage &image) {
    m_synchronizedOverlay = image;
    update();
}

void CADCanvas::clearSynchronizedOverlay() {
    setSynchronizedOverlay(QImage());
}

void CADCanvas::setOverlayPixmap(const QPixmap &pixmap, const QTransform &transform) {
    m_overlayPixmap = pixmap;
    m_overlayPixmapTransform = transform;
    m_overlayLoading = false;
    update();
}

void CADCanvas::clearOverlayPixmap() {
    m_overlayPixmap = QPixmap();
    m_overlayPixmapTransform = QTransform();
    m_overlayLoading = false;
    update();
}

void CADCanvas::setOverlayLoading(bool loading) {
    m_overlayLoading = loading;
    update();
}

void CADCanvas::setOverlayTransform(const QTransform &transform) {
    m_overlayPixmapTransform = transform;
    update();
}

void CADCanvas::setNetworkHighlight(const std::array<QSet<QString>, 5> &sets) {
    m_networkHighlight = sets;
    updateBlinkTimer();
    update();
}

// View.

CanvasViewPlacement CADCanvas::viewPlacement() const {
    return canvasViewPlacement(m_activeLayer, m_layerPixmap.isNull() ? QSize() : m_layerPixmap.size(),
                               m_showingOriginal);
}

void CADCanvas::applyZoomPan(const CanvasZoomPan &view) {
    m_zoom = view.zoom;
    m_panOffset = view.panOffset;
    m_viewFitted = false;
}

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

QRectF CADCanvas::layerImageRect() const {
    QRectF result(0.0, 0.0, m_layerPixmap.width(), m_layerPixmap.height());
    if (isCadLayer() && !m_overlayPixmap.isNull()) {
        // The replacement photo under a CAD layer may reach beyond the layer
        // picture.
        const QRectF underlay =
            transformedRectBounds(m_overlayPixmapTransform, QRectF(QPointF(0.0, 0.0), m_overlayPixmap.size()));
        const bool finite = std::isfinite(underlay.left()) && std::isfinite(underlay.top()) &&
                            std::isfinite(underlay.right()) && std::isfinite(underlay.bottom());
        if (finite && !underlay.isEmpty())
            result = result.united(underlay);
    }
    return result;
}

QPointF CADCanvas::originPoint() const {
    const QTransform view = viewTransform();
    if (m_activeLayer && m_activeLayer->hasControlPoint() && m_activeLayer->layerKind() != QLatin1String("CROP") &&
        m_activeLayer->layerKind() != QLatin1String("CAD") && m_activeLayer->controlPoint() != QPoint(0, 0))
        return view.map(QPointF(m_activeLayer->controlPoint()));
    if (m_layerPixmap.isNull())
        return QPointF(0.0, 0.0);
    return transformedRectBounds(view, layerImageRect()).topLeft();
}

void CADCanvas::setZoomAt(double zoom, const QPointF &layerPoint) {
    if (m_layerPixmap.isNull())
        return;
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
        m_viewFitted = true;
        update();
    }
}

void CADCanvas::rotateView90() {
    if (!m_activeLayer || m_layerPixmap.isNull())
        return;
    if (!m_showingOriginal) {
        m_activeLayer->setCanvasRotationDegrees(m_activeLayer->canvasRotationDegrees() + 90);
        fitToWindow();
        notifyLayerModified();
    } else {
        // The original photo turns only its own view; the layer's stored rotation
        // stays.
        m_activeLayer->sourceViewRotationDegrees =
            normalizedCanvasRotation(m_activeLayer->sourceViewRotationDegrees + 90);
        fitToWindow();
    }
    update();
}

void CADCanvas::cancelActiveTool() {
    m_draftPoints.clear();
    m_panning = false;
    m_selectedTraceIndex = -1;
    m_selectedObjectKind = 0;
    m_selectedObjectIndex = -1;
    notifySelectionChanged();
    if (m_stateChangedCallback)
        m_stateChangedCallback();
    updateBlinkTimer();
    unsetCursor();
    update();
}

void CADCanvas::clearImages() {
    m_backgroundCache.reset();
    m_tracePathCache.clear();
    m_pixmapCache.clear();
    m_overlayPixmap = QPixmap();
    m_overlayPixmapTransform = QTransform();
    m_overlayLoading = false;
    m_layerPixmap = QPixmap();
    m_fitMode = true;
    m_synchronizedOverlay = QImage();
    m_zoom = 1.0;
    m_panOffset = QPoint(0, 0);
    m_viewFitted = false;
    update();
}

// Input.

void CADCanvas::mousePressEvent(QMouseEvent *event) {
    if (m_inspectedDetectedComponent != -1) {
        m_inspectedDetectedComponent = -1;
        update();
    }
    if (event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_lastPanPoint = event->position().toPoint();
        event->accept();
    }
}

void CADCanvas::mouseMoveEvent(QMouseEvent *event) {
    m_cursorPosition = event->position();
    m_cursorInside = true;
    update();
    if (m_panning) {
        const QPoint position = event->position().toPoint();
        m_panOffset += position - m_lastPanPoint;
        m_lastPanPoint = position;
        m_viewFitted = false;
        m_interactionTimer.start();
        update();
    }
}

void CADCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::MiddleButton)
        m_panning = false;
}

void CADCanvas::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        fitToWindow();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void CADCanvas::wheelEvent(QWheelEvent *event) {
    m_interactionTimer.start();
    m_inspectedDetectedComponent = -1;
    applyZoomPan(canvasWheelZoom(zoomPan(), event->position(), event->angleDelta().y()));
    update();
    event->accept();
}

void CADCanvas::keyPressEvent(QKeyEvent *event) {
    QWidget::keyPressEvent(event);
}

void CADCanvas::leaveEvent(QEvent *event) {
    m_cursorInside = false;
    update();
    QWidget::leaveEvent(event);
}

void CADCanvas::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A shown picture keeps the user's zoom and pan; a fit nobody has changed yet stays a fit, so that the
    // first view of a photo still shows all of it once the window has settled its size.
    if (m_fitMode || m_viewFitted)
        fitToWindow();
}

// Painting.

void CADCanvas::paintEvent(QPaintEvent *event) {
    Q_UNUSED(event);
    PerfTrace trace("canvas.paint.slow", 16.0);
    QPainter painter(this);

    const bool cadLayer = isCadLayer();
    BackgroundScene scene;
    scene.rectangle = rect();
    scene.backgroundMode = m_gridSettings.backgroundMode;
    scene.backgroundPicture = m_backgroundPicture;
    scene.viewTransform = viewTransform();
    scene.layerPicture = m_layerPixmap;
    scene.overlayPixmap = m_overlayPixmap;
    scene.overlayTransform = m_overlayPixmapTransform;
    scene.synchronizedOverlay = m_synchronizedOverlay;
    scene.drawBase = !(cadLayer && m_displayMode == 2);
    scene.overlayLoading = m_overlayLoading;
    scene.cadLayer = cadLayer;
    scene.showingOriginal = m_showingOriginal;
    scene.fitMode = m_fitMode;
    m_backgroundCache.paint(painter, scene);
}
