#pragma once

#include "cadlayereditor.h"
#include "canvasbackgroundcache.h"
#include "canvasgridsettings.h"
#include "canvaspixmapcache.h"
#include "canvasplacementrequest.h"
#include "canvasviewtransform.h"
#include "pcbdrawingtool.h"
#include "tracepathcache.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <array>
#include <functional>

class ProjectImage;
class QPainter;
struct ViaProjectionGuide;

// The central editing widget: shows the active layer (a photo or a derived
// layer of the open project) under the view transform, and reports every change
// outward through callbacks that its owner sets. It declares no signals; the
// owner drives it through its setters.
class CADCanvas : public QWidget {
public:
    // 0 none, 1 trace, 2 pad, 3 VIA, 4 copper area.
    using ObjectKind = int;

    using FocusObjectCallback = std::function<bool(const QString &, const QString &)>;
    using PlacementRotationCallback = std::function<void(double)>;
    using LayerCallback = std::function<void(ProjectImage *)>;
    using AiFrameCallback = std::function<void(ProjectImage *, const QRect &)>;
    using CropRectangleCallback = std::function<void(const QRect &)>;
    using SelectionChangedCallback = std::function<void(ProjectImage *, ObjectKind, int)>;
    using FootprintPinNetCallback =
        std::function<void(ProjectImage *, const QString &, const QString &, const QString &)>;
    using ComponentAssignmentCallback = std::function<void(const QString &, const QString &, bool)>;
    using PlainCallback = std::function<void()>;
    using ToolRequestCallback = std::function<void(PCBDrawingTool)>;
    using LayerIndexCallback = std::function<void(ProjectImage *, int)>;
    using LoupeCallback = std::function<void(bool)>;
    using PendingMasterViaCallback = std::function<bool(ProjectImage *, int)>;
    using EndViaPropagationCallback = std::function<void(ProjectImage *, int, bool)>;
    using PlacementStateCallback = std::function<void(bool, bool)>;

    explicit CADCanvas(QWidget *parent = nullptr);
    ~CADCanvas() override;

    // Callbacks: each setter replaces the previous one; an empty callback is
    // never called.
    void setFocusObjectCallback(FocusObjectCallback callback);
    void setPlacementRotationCallback(PlacementRotationCallback callback);
    void setLayerModifiedCallback(LayerCallback callback);
    void setCalibrationChangedCallback(LayerCallback callback);
    void setComponentFramesChangedCallback(LayerCallback callback);
    void setAiFrameCallback(AiFrameCallback callback);
    void setCropRectangleCallback(CropRectangleCallback callback);
    // Reports the current selection at once.
    void setSelectionChangedCallback(SelectionChangedCallback callback);
    void setFootprintPinNetCallback(FootprintPinNetCallback callback);
    void setComponentAssignmentCallback(ComponentAssignmentCallback callback);
    // Calls the new callback at once.
    void setStateChangedCallback(PlainCallback callback);
    void setActivateActionCallback(PlainCallback callback);
    void setToolRequestCallback(ToolRequestCallback callback);
    void setLinkViaCallback(LayerIndexCallback callback);
    void setMasterViaCallback(LayerIndexCallback callback);
    // Calls the new callback at once with the loupe's visibility.
    void setLoupeCallback(LoupeCallback callback);
    void setViaLinkCallbacks(PendingMasterViaCallback pendingMasterVia, EndViaPropagationCallback endPropagation);
    void setMovePadToLayerCallback(LayerIndexCallback callback);
    // Reports the placement state at once.
    void setPlacementStateCallback(PlacementStateCallback callback);
    void setOpenComponentLibraryCallback(PlainCallback callback);
    void setOpenFootprintLibraryCallback(PlainCallback callback);

    // Notifications.
    void notifyLayerModified();
    void notifyChanged();
    void notifySelectionChanged();
    void notifyComponentFramesChanged();
    void notifyPlacementChanged();
    void updateBlinkTimer();
    bool hasNetworkHighlight() const;

    // What the owner's handlers may read while the canvas's notifications run;
    // outside them the values are back to what they were before.
    bool notifyingViaPlacement() const { return m_notifyingViaPlacement; }
    bool notifyingPadPlacement() const { return m_notifyingPadPlacement; }
    bool notifyingAreaPlacement() const { return m_notifyingAreaPlacement; }
    int placedViaIndex() const { return m_placedViaIndex; }
    bool notifyingObjectMove() const { return m_notifyingObjectMove; }
    bool notifyingDelete() const { return m_notifyingDelete; }
    ObjectKind deletedObjectKind() const { return m_deletedObjectKind; }
    bool notifyingComponentPlacement() const { return m_notifyingComponentPlacement; }
    bool notifyingLayerSwitch() const { return m_notifyingLayerSwitch; }

    // Project lists (not owned), handed on to the layer editor.
    void setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks);
    CADLayerEditor &layerEditor() { return m_editor; }
    const CADLayerEditor &layerEditor() const { return m_editor; }

    // Active layer and what is shown of it.
    void setActiveLayer(ProjectImage *layer);
    ProjectImage *activeLayer() const { return m_activeLayer; }
    void setShowingOriginal(bool showing);
    bool isShowingOriginal() const { return m_showingOriginal; }
    void setDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    void setGridSettings(const CanvasGridSettings &settings);
    CanvasGridSettings gridSettings() const { return m_gridSettings; }

    // Layer pictures: through the pixmap cache (refits the view), or decoded
    // directly (keeps the view).
    bool loadLayerPixmap(const QByteArray &bytes);
    bool loadLayerPixmap(const ProjectImage *layer);
    bool loadLayerPixmapBytes(const QByteArray &bytes);
    QPixmap cachedLayerPixmap(const QByteArray &bytes);
    QPixmap cacheLayerPixmap(const QByteArray &bytes, const QImage &image);
    QPixmap layerPixmap() const { return m_layerPixmap; }
    const CanvasBackgroundCache &backgroundCache() const { return m_backgroundCache; }
    bool isFitMode() const { return m_fitMode; }
    // The view is a fit that the user has not zoomed or panned since: it follows the widget's size.
    bool isViewFitted() const { return m_viewFitted; }

    // Pictures handed in by the owner.
    void setSynchronizedOverlay(const QImage &image);
    void clearSynchronizedOverlay();
    void setOverlayPixmap(const QPixmap &pixmap, const QTransform &transform);
    void clearOverlayPixmap();
    void setOverlayLoading(bool loading);
    void setOverlayTransform(const QTransform &transform);
    bool hasOverlayPixmap() const { return !m_overlayPixmap.isNull(); }

    // Highlight of one network on the active layer: traces, pads, VIAs, footprint
    // pads, copper areas.
    void setNetworkHighlight(const std::array<QSet<QString>, 5> &sets);
    bool isBlinking() const { return m_blinkTimer.isActive(); }
    bool blinkVisible() const { return m_blinkVisible; }

    // View: layer pixels to widget pixels, and back.
    QTransform viewTransform() const;
    QPointF baseTransformPoint(const QPointF &point) const;
    QTransform fineTransform() const;
    QPoint mapToScene(const QPoint &widgetPoint) const;
    QPointF mapToImage(const QPointF &widgetPoint) const;
    QRectF mapImageRectToWidget(const QRect &rect) const;
    QPointF viewCenterInImage() const;
    QRectF layerImageRect() const;
    QPointF originPoint() const;
    void setZoomAt(double zoom, const QPointF &layerPoint);
    double zoom() const { return m_zoom; }
    QPoint panOffset() const { return m_panOffset; }
    void fitToWindow();
    void rotateView90();
    void clearImages();

    // Paints one projected VIA mark over the shown layer: `view` maps layer pixels to the widget, `clip` is the
    // widget rectangle. Paints nothing without a layer picture, or when the mark measures a VIA that is gone.
    static void drawViaAlignmentMarks(QPainter &painter, const ProjectImage &layer, const QPixmap &layerPixmap,
                                      const ViaProjectionGuide &guide, const QTransform &view, const QRect &clip);

    // Component placement on the active CAD layer. A start is refused, with the reason in the error text, as a
    // placement is; otherwise the request is kept as a draft that waits for its position (the canvas cannot fix
    // a position or commit a component yet, so a commit is refused), and it can be turned, mirrored and cancelled.
    bool startComponentPlacement(const ComponentLibrary::DefinitionSnapshot &snapshot, const QString &reference,
                                 QString *error = nullptr);
    bool startFootprintPlacement(const ComponentLibrary::DefinitionSnapshot &snapshot, QString *error = nullptr);
    bool commitComponentPlacement(QString *error = nullptr);
    void cancelComponentPlacement();
    void rotatePlacement90();
    void togglePlacementMirror();
    // Finite angles only; reported back through the placement rotation callback.
    void setPlacementRotation(double degrees);
    // Kept when finite and within 0.001 to 180 degrees.
    void setPlacementRotationStep(double degrees);
    double placementRotationStep() const { return m_placementRotationStep; }
    bool isPlacingFootprintOnly() const { return m_placement.active && m_placement.footprintOnly; }
    const CanvasPlacementRequest &placementRequest() const { return m_placement; }

    // Ends whatever tool, pick or drawing runs and clears the selection; the main window's commands call
    // cancelCurrentOperation.
    void cancelActiveTool();
    void cancelCurrentOperation() { cancelActiveTool(); }

    // State queries of the main window.
    PCBDrawingTool drawingTool() const { return static_cast<PCBDrawingTool>(m_editor.tool()); }
    ObjectKind selectedObjectKind() const { return m_selectedObjectKind; }
    int selectedObjectIndex() const { return m_selectedObjectIndex; }
    bool canUndo() const { return m_editor.canUndo(); }
    bool canRedo() const { return m_editor.canRedo(); }
    bool hasPendingDrawing() const { return m_editor.hasPendingOperation() || !m_draftPoints.isEmpty(); }
    bool isLoupeVisible() const { return m_loupeVisible; }

    // The canvas prefers 800 x 600 but shrinks to what its window leaves it, so that the whole view stays
    // visible.
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CanvasViewPlacement viewPlacement() const;
    CanvasZoomPan zoomPan() const { return CanvasZoomPan{m_zoom, m_panOffset}; }
    void applyZoomPan(const CanvasZoomPan &view);
    bool isCadLayer() const;
    void setLayerPicture(const QPixmap &pixmap);

    QTimer m_interactionTimer;
    FocusObjectCallback m_focusObjectCallback;
    bool m_panning = false;
    bool m_showingOriginal = true;
    int m_displayMode = 1;
    CanvasGridSettings m_gridSettings;
    QPoint m_lastPanPoint;
    QPointF m_cursorPosition;
    bool m_cursorInside = false;
    QPoint m_panOffset;
    QPixmap m_backgroundPicture;
    QPixmap m_layerPixmap;
    QPixmap m_overlayPixmap;
    QTransform m_overlayPixmapTransform;
    bool m_overlayLoading = false;
    double m_zoom = 1.0;
    bool m_fitMode = true;
    bool m_viewFitted = false;
    ProjectImage *m_activeLayer = nullptr;
    CADLayerEditor m_editor;
    QList<QPointF> m_draftPoints;
    QList<ProjectImage> *m_projectLayers = nullptr;
    QList<ViaLinking::Link> *m_viaLinks = nullptr;
    PlacementRotationCallback m_placementRotationCallback;
    int m_hoveredDetectedComponent = -1;
    int m_inspectedDetectedComponent = -1;
    int m_selectedTraceIndex = -1;
    ObjectKind m_selectedObjectKind = 0;
    int m_selectedObjectIndex = -1;
    bool m_loupeVisible = false;
    QImage m_synchronizedOverlay;
    std::array<QSet<QString>, 5> m_networkHighlight;
    QTimer m_blinkTimer;
    bool m_blinkVisible = true;
    LayerCallback m_layerModifiedCallback;
    LayerCallback m_calibrationChangedCallback;
    LayerCallback m_componentFramesChangedCallback;
    AiFrameCallback m_aiFrameCallback;
    CropRectangleCallback m_cropRectangleCallback;
    SelectionChangedCallback m_selectionChangedCallback;
    FootprintPinNetCallback m_footprintPinNetCallback;
    ComponentAssignmentCallback m_componentAssignmentCallback;
    PlainCallback m_stateChangedCallback;
    PlainCallback m_activateActionCallback;
    ToolRequestCallback m_toolRequestCallback;
    LayerIndexCallback m_linkViaCallback;
    LayerIndexCallback m_masterViaCallback;
    LoupeCallback m_loupeCallback;
    PendingMasterViaCallback m_pendingMasterViaCallback;
    EndViaPropagationCallback m_endViaPropagationCallback;
    LayerIndexCallback m_movePadToLayerCallback;
    PlacementStateCallback m_placementStateCallback;
    PlainCallback m_openComponentLibraryCallback;
    PlainCallback m_openFootprintLibraryCallback;
    CanvasPixmapCache m_pixmapCache;
    CanvasBackgroundCache m_backgroundCache;
    TracePathCache m_tracePathCache;
    bool m_notifyingViaPlacement = false;
    bool m_notifyingPadPlacement = false;
    bool m_notifyingAreaPlacement = false;
    int m_placedViaIndex = -1;
    bool m_notifyingObjectMove = false;
    bool m_notifyingDelete = false;
    ObjectKind m_deletedObjectKind = 0;
    bool m_notifyingComponentPlacement = false;
    bool m_notifyingLayerSwitch = false;
    CanvasPlacementRequest m_placement;
    double m_placementRotationStep = 5.0;
};
