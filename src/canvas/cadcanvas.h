#pragma once

#include "cadlayereditor.h"
#include "canvasbackgroundcache.h"
#include "canvasdetailpicture.h"
#include "canvasgridsettings.h"
#include "canvaslayerreference.h"
#include "canvasobjectmarks.h"
#include "canvaspixmapcache.h"
#include "canvasviewtransform.h"
#include "combinedrasters.h"
#include "componentrastercache.h"
#include "copperrastercache.h"
#include "cursorreadout.h"
#include "dimensiontool.h"
#include "electricalauditfinding.h"
#include "hittesting.h"
#include "objectpicking.h"
#include "objectselection.h"
#include "padviapainter.h"
#include "padviarastercache.h"
#include "pcbdrawingtool.h"
#include "placementcontroller.h"
#include "synchronizationguidemarker.h"
#include "tracegeometrycache.h"
#include "tracepainting.h"
#include "tracepathcache.h"
#include "traceraster.h"
#include "tracescene.h"
#include "viapatternpreview.h"
#include "viaprojectionguide.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ProjectImage;
class QDialog;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QPainter;
class UserPrompts;
struct CanvasPaintFrame;
struct CopperIslandCache;

// The central editing widget: shows the active layer (a photo or a derived layer of the open project) under the
// view transform, and reports every change outward through callbacks that its owner sets. It declares no
// signals; the owner drives it through its setters.
//
// The active layer is held by its id in the project's photo or layer list, never by a pointer kept across a
// change of those lists: every use looks the record up again (at its last index first), and every edit takes
// the project's own record, detaching a list still shared with a copy such as a recovery snapshot.
class CADCanvas : public QWidget {
public:
    using FocusObjectCallback = std::function<bool(const QString &, const QString &)>;
    using PlacementRotationCallback = std::function<void(double)>;
    using LayerCallback = std::function<void(ProjectImage *)>;
    using LayerEditCallback = std::function<void(ProjectImage *, const EditRecord &)>;
    using AiFrameCallback = std::function<void(ProjectImage *, const QRect &)>;
    using CropRectangleCallback = std::function<void(const QRect &)>;
    // The active layer and the selected object (none when nothing is selected).
    using SelectionChangedCallback = std::function<void(ProjectImage *, const std::optional<ObjectRef> &)>;
    using FootprintPinNetCallback =
        std::function<void(ProjectImage *, const QString &, const QString &, const QString &)>;
    using ComponentAssignmentCallback = std::function<void(const QString &, const QString &, bool)>;
    using PlainCallback = std::function<void()>;
    // Asked before a line calibration is stored: the layer, and what stores it into a layer record (the owner may
    // run it on copies to see what the calibration would change). False keeps every calibration as it is.
    using ToolHintCallback = std::function<void(const QString &)>;
    using CalibrationApply = std::function<bool(ProjectImage &)>;
    using CalibrationConfirmCallback = std::function<bool(ProjectImage *, const CalibrationApply &)>;
    using ToolRequestCallback = std::function<void(PCBDrawingTool)>;
    using LayerIndexCallback = std::function<void(ProjectImage *, int)>;
    using LoupeCallback = std::function<void(bool)>;
    using PendingMasterViaCallback = std::function<bool(ProjectImage *, int)>;
    using EndViaPropagationCallback = std::function<void(ProjectImage *, int, bool)>;
    using PlacementStateCallback = std::function<void(bool, bool)>;
    using PointPickCallback = std::function<void(const QList<QPoint> &)>;
    using GuidePickCallback = std::function<void(const QPointF &)>;

    // The states of the input tools; the input handling owns them, the painting and the setters read them.
    struct InputToolState {
        // Line calibration: dragged line in layer pixels, optionally held horizontal or vertical.
        bool calibrationLineArmed = false;
        bool calibrationLineDragging = false;
        bool calibrationHorizontal = false;
        bool calibrationVertical = false;
        QPoint calibrationLineStart;
        QPoint calibrationLineEnd;
        // Crop corners.
        bool cropStartArmed = false;
        bool cropEndArmed = false;
        bool cropStartSet = false;
        bool cropEndSet = false;
        QPoint cropStart;
        QPoint cropEnd;
        // Multi-point pick.
        bool pointPickArmed = false;
        int pointPickWanted = 0;
        QList<QPoint> pickedPoints;
        bool controlPointPickArmed = false;
        bool alignmentPointPickArmed = false;
        bool guidePickArmed = false;
        // Component frames: a manual frame or one for AI recognition.
        bool manualFrameArmed = false;
        bool frameDragging = false;
        bool aiFrameArmed = false;
        QPoint frameStart;
        QPoint frameEnd;
        // Selected calibration bound of the layer.
        int selectedCalibrationBound = -1;
        bool selectedBoundIsVia = false;
    };

    explicit CADCanvas(QWidget *parent = nullptr);
    ~CADCanvas() override;

    // Message boxes and inputs of the canvas; the owner hands the implementation the main window uses (tests a
    // scripted one). Without one the canvas shows Qt's own dialogs.
    void setUserPrompts(UserPrompts *prompts) { m_prompts = prompts; }
    UserPrompts &prompts();

    // Callbacks: each setter replaces the previous one; an empty callback is never called.
    // How the owner shows a VIA named by layer id and VIA id (true when it could); the copper-area warnings offer
    // it.
    void setFocusObjectCallback(FocusObjectCallback callback);
    const FocusObjectCallback &focusObjectCallback() const { return m_focusObjectCallback; }
    void setPlacementRotationCallback(PlacementRotationCallback callback);
    // Called with the active layer and the record of what the commit changed after every committed change of the
    // active layer, and once more (with a record of cause LayerSwitch) when the active layer is switched.
    void setLayerModifiedCallback(LayerEditCallback callback);
    void setCalibrationChangedCallback(LayerCallback callback);
    void setCalibrationConfirmCallback(CalibrationConfirmCallback callback);
    // Told the status-bar hint of what is armed (canvasToolHint, English) whenever it changes; at once when set.
    void setToolHintCallback(ToolHintCallback callback);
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

    // Notifications. A commit is reported with the editor's record of what changed since the last report, under
    // the cause the canvas is reporting (reportCause()).
    void notifyLayerModified();
    void notifyChanged();
    void notifySelectionChanged();
    // Selects the pad or copper area just placed, the last of its kind on the active layer, and
    // reports the selection and the edit under the cause.
    void reportPlacedObject(EditCause cause, ObjectKind kind);
    void notifyComponentFramesChanged();
    void notifyPlacementChanged();
    void updateBlinkTimer();
    bool hasNetworkHighlight() const;

    // What the canvas is reporting while its notifications run (the selection, the MASTER VIA registration and
    // the edit of one placement are reported in turn), EditCause::Edit outside them.
    EditCause reportCause() const { return m_reportCause; }

    // Project lists (not owned; they live as long as the open project object). The layer and VIA link lists go
    // on to the layer editor; the photo list lets the canvas find a photo it shows by its id.
    void setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks);
    void setProjectPhotos(QList<ProjectImage> *photos);
    void setComponentInstances(QList<ComponentLibrary::ComponentInstance> *instances);
    void setMeasurements(QList<Measurement> *measurements);
    void setPatterns(QList<PatternTools::Pattern> *patterns);
    // The layer editor, bound to the project's own record of the active CAD layer.
    CADLayerEditor &layerEditor();
    const CADLayerEditor &layerEditor() const { return m_editor; }

    // Active layer and what is shown of it.
    void setActiveLayer(ProjectImage *layer);
    // The project's own record of the active layer (detaching a list still shared with a copy); null when none
    // or when the record is gone.
    ProjectImage *activeLayer();
    const ProjectImage *activeLayer() const;
    QString activeLayerId() const { return m_layerRef.id(); }
    void setShowingOriginal(bool showing);
    bool isShowingOriginal() const { return m_showingOriginal; }
    void setDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    // Stored normalised.
    void setGridSettings(const CanvasGridSettings &settings);
    CanvasGridSettings gridSettings() const { return m_gridSettings; }

    // Layer pictures: through the pixmap cache (refits the view), or decoded directly (keeps the view). A picture
    // larger than the display needs is held reduced; the view still measures the layer in its own pixels
    // (layerPictureSize), and the part on screen is decoded sharper in the background when zoomed in.
    bool loadLayerPixmap(const QByteArray &bytes);
    bool loadLayerPixmap(const ProjectImage *layer);
    bool loadLayerPixmapBytes(const QByteArray &bytes);
    // Crop processing preview: shows an already decoded picture of these bytes without refitting the view.
    bool showLayerPictureImage(const QByteArray &bytes, const QImage &image);
    QPixmap cachedLayerPixmap(const QByteArray &bytes);
    QPixmap cacheLayerPixmap(const QByteArray &bytes, const QImage &image);
    QPixmap layerPixmap() const { return m_layerPixmap; }
    QSize layerPictureSize() const { return m_layerPictureSize; }
    const CanvasDetailPicture &detailPicture() const { return m_detailPicture; }
    const CanvasPixmapCache &pixmapCache() const { return m_pixmapCache; }
    const CanvasBackgroundCache &backgroundCache() const { return m_backgroundCache; }
    const TracePathCache &tracePathCache() const { return m_tracePathCache; }
    const TraceGeometryCache &traceGeometryCache() const { return m_traceGeometry; }
    bool isFitMode() const { return m_fitMode; }
    // The view is a fit that the user has not zoomed or panned since: it follows the widget's size.
    bool isViewFitted() const { return m_viewFitted; }

    // Pictures handed in by the owner.
    void setSynchronizedOverlay(const QImage &image);
    void clearSynchronizedOverlay();
    const QImage &synchronizedOverlay() const { return m_synchronizedOverlay; }
    // The precise fit preview: picture, its transform into layer pixels, anchor and angle (degrees).
    void setOverlayImage(const QImage &image, const QTransform &transform, const QPointF &anchor, double angle);
    void clearOverlayImage();
    const QImage &overlayImage() const { return m_overlayImage; }
    void setOverlayPixmap(const QPixmap &pixmap, const QTransform &transform);
    void clearOverlayPixmap();
    void setOverlayLoading(bool loading);
    void setOverlayTransform(const QTransform &transform);
    bool hasOverlayPixmap() const { return !m_overlayPixmap.isNull(); }
    bool isOverlayLoading() const { return m_overlayLoading; }
    void setViaProjections(const QList<ViaProjectionGuide> &guides);
    void clearViaProjections();
    const QList<ViaProjectionGuide> &viaProjections() const { return m_viaProjections; }
    void setSynchronizationGuides(const QList<SynchronizationGuideMarker> &guides);
    void clearSynchronizationGuides();
    const QList<SynchronizationGuideMarker> &synchronizationGuides() const { return m_synchronizationGuides; }

    // Highlight and markers. The sets are shared, not copied.
    void setNetworkHighlight(const NetworkHighlightSets &sets);
    const NetworkHighlightSets &networkHighlight() const { return m_networkHighlight; }
    // The footprint pin whose net is highlighted, with the net label drawn beside it.
    void setHighlightedNetwork(const QString &layerId, const QString &componentPadKey, const QString &netLabel);
    void setElectricalMarkers(bool enabled, const ElectricalMarkerSets &sets, const QList<QPoint> &danglingTraceEnds,
                              const QList<ElectricalAuditFinding> &findings);
    bool electricalMarkersEnabled() const { return m_electricalMarkersEnabled; }
    bool isBlinking() const { return m_blinkTimer.isActive(); }
    bool blinkVisible() const { return m_blinkVisible; }

    // Tool parameters, handed to the layer editor.
    void setTraceWidth(double millimeters);
    void setViaCopperDiameter(double millimeters);
    void setViaDrillDiameter(double millimeters);
    void setTraceRoutingMode(int mode);
    void setSmdPadToolSettings(const SmdPadToolSettings &settings);
    SmdPadToolSettings smdPadToolSettings() const { return m_editor.smdPadToolSettings(); }
    // TRACE OVERLAY: drawing ignores grid snapping.
    void setTraceOverlay(bool on);
    bool traceOverlay() const { return m_traceOverlay; }
    // Sets the drawing tool and its cursor; the VIA tool shows the loupe while it runs.
    void applyToolCursor(int tool);

    // View: layer pixels to widget pixels, and back.
    QTransform viewTransform() const;
    QPointF baseTransformPoint(const QPointF &point) const;
    QTransform fineTransform() const;
    QPoint mapToScene(const QPoint &widgetPoint) const;
    QPointF mapToImage(const QPointF &widgetPoint) const;
    QRectF mapImageRectToWidget(const QRect &rect) const;
    QPointF viewCenterInImage() const;
    QRectF layerImageRect() const;
    // The layer image rectangle on screen; empty without a picture.
    QRectF layerWidgetRect() const;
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
    // The same for a layer picture of the given size in layer pixels (the canvas may hold it reduced).
    static void drawViaAlignmentMarks(QPainter &painter, const ProjectImage &layer, const QSize &layerPictureSize,
                                      const ViaProjectionGuide &guide, const QTransform &view, const QRect &clip);

    // Component placement on the active CAD layer. A start is refused, with the reason in the error text, while
    // no editable CAD layer is shown; otherwise the draft starts at the centre of the layer picture and follows
    // the cursor until its position is held, then waits for the commit or the cancel.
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
    bool isPlacingFootprintOnly() const;

    // Cancelling.
    // Ends whatever tool, pick or drawing runs and clears the selection; the main window's commands call
    // cancelCurrentOperation.
    void cancelActiveTool();
    void cancelCurrentOperation() { cancelActiveTool(); }
    void cancelPendingOperations();
    void cancelPointPick();
    void clearCropCorners();
    const InputToolState &inputToolState() const { return m_input; }
    // The input handling drives the tool states; so do tests of what the states paint and finish.
    InputToolState &inputToolState() { return m_input; }

    // Selection. The selected object is held by reference: it stays selected while its list changes around it
    // (found again by its id), and reads as gone (index -1) once it is removed. A trace, pad, VIA or copper area is
    // selected only while the active layer holds it (looked for at `at` first; an object without an id is found only
    // there); another kind is taken as given.
    void setSelectedObject(const std::optional<ObjectRef> &object, int at = -1);
    void setHoveredDetectedComponent(int index);
    int hoveredDetectedComponent() const { return m_hoveredDetectedComponent; }
    bool selectComponentInstance(const QString &instanceId);
    bool selectObjectAt(const QPointF &widgetPoint);
    bool selectCalibrationBoundAt(const QPoint &layerPoint);
    bool selectPlacedComponentAt(const QPointF &widgetPoint);
    // The point a drawing click snaps to and what it snapped to (kinds of findCopperObjectAt); an empty trace id
    // leaves out the editor's selected trace.
    CopperSnapResult snapDrawingPoint(const QPointF &layerPoint, const QString &excludedTraceId = QString());
    // Tolerance of a pick in layer pixels: 7 screen pixels at the current zoom.
    double pickTolerance() const;
    // The point a dimension end snaps to: the nearest VIA, pad, trace or component frame within reach, else the
    // point itself.
    QPointF snapDimensionPoint(const QPointF &layerPoint);

    // Canvas input: the starts of the drawing tools and of the picking and measuring modes (each ends whatever
    // runs first, unless its command says otherwise), the VIA array and field commands and the mirrors.
    void startTrace();
    void startRectangularPad();
    void startRoundedRectanglePad();
    void startOvalPad();
    void startRoundPad();
    void startViaPlacement();
    void startRectangularCopperArea();
    void startPolygonCopperArea();
    void startCopperFillBreak(bool spline, double widthMillimeters);
    void editSelectedCopperAreaCorners();
    void startMoveSelection();
    void editSelectedTraceNodes();
    void startCopperVoid();
    void startDimensionTool();
    void startCropStartCorner();
    void startCropEndCorner();
    void startHorizontalCalibrationLine();
    void startVerticalCalibrationLine();
    void startManualComponentFrame();
    // One-click picks of the layer's control point and alignment point; the trace corner dialog for every corner of
    // the selected trace (false without a selected trace or when the dialog is cancelled).
    void startControlPointPick();
    void startAlignmentPointPick();
    bool editSelectedTraceCorners();
    void startAiComponentFrame();
    // Waits for count points (2 to 6) clicked inside the image, then hands them to the callback.
    void pickPoints(int count, PointPickCallback callback);
    // Waits for one click inside the image; the shape and its sizes only gate the start.
    void pickGuidePosition(int shapeCode, double width, double height, GuidePickCallback callback);
    void startViaField();
    void toggleMirrorHorizontal();
    void toggleMirrorVertical();
    // The entries of the right-click menu of a photo or image layer.
    void fillPhotoLayerMenu(QMenu &menu);

    // Loupe.
    void setLoupeEnabled(bool enabled);
    void setLoupeVisible(bool visible);
    bool isLoupeVisible() const { return m_loupeVisible; }
    bool isLoupeEnabled() const { return m_loupeEnabled; }
    QRectF loupePanelRect() const;

    // The placed components of the project and the selected one.
    const ComponentLibrary::PlacementController &placement() const { return m_placement; }

    // Edit commands: each success clears the selection and reports the edit through the layer-modified and
    // state-changed callbacks.
    bool undo();
    bool redo();
    bool commitBoardOutline(const QList<CADTrace> &traces, const QList<MechanicalHole> &holes);
    bool commitCopperVoid(const QList<CopperArea> &voids, QString *error = nullptr);
    bool commitSilkscreen(const QList<CADTrace> &traces);
    bool commitDelete();
    bool continueSelectedTrace();
    bool finishDrawing();
    bool editTraceCorners(int traceIndex, int cornerIndex);
    double copperBreakWidth() const { return m_breakWidthMm; }
    const QList<QPointF> &draftPoints() const { return m_draftPoints; }

    // Moving an SMD pad of the active layer to another CAD layer as one undo step of the active layer; on success
    // the running tool ends, the selection clears and the edit is reported like every other. False, with the
    // layer editor's reason, when the move is refused (nothing changes).
    bool movePadToLayer(const ObjectRef &pad, const QString &destinationLayerId, QString *error = nullptr, int at = -1);

    // Line calibration: the layer's calibration from a line of known length; false leaves the layer unchanged.
    bool applyCalibrationLine(ProjectImage *layer, const QPoint &start, const QPoint &end, double millimeters,
                              bool directional);
    // The dialog at the end of a calibration line drag. A refused calibration keeps the tool armed so that the
    // user can draw again; a cancel or a line of no length disarms it.
    void finishCalibrationLine();

    // State queries of the main window.
    PCBDrawingTool drawingTool() const { return static_cast<PCBDrawingTool>(m_editor.tool()); }
    const std::optional<ObjectRef> &selectedObject() const { return m_selectedObject; }
    std::optional<ObjectKind> selectedObjectKind() const {
        return m_selectedObject ? std::optional(m_selectedObject->kind) : std::nullopt;
    }
    // Where the selected object is in the active layer's list of its kind now; -1 when it is gone or of a kind the
    // layer holds no list of.
    int selectedObjectIndex() const;
    // Where the object is in the active layer's list of its kind now (the lookup the selection uses: at `hint` while
    // that still holds it, at the selection's place when it is the selected object, else by its id); -1 when it is
    // gone, names another layer or is of a kind the layer holds no list of.
    int objectIndexOnActiveLayer(const ObjectRef &object, int hint = -1) const;
    int selectedTraceIndex() const { return selectedObjectKind() == ObjectKind::Trace ? selectedObjectIndex() : -1; }
    // Asked of the layer record the next edit writes: the layer may have moved since (its list detached because a
    // background job holds a copy).
    bool canUndo() const { return const_cast<CADCanvas *>(this)->boundEditor().canUndo(); }
    bool canRedo() const { return const_cast<CADCanvas *>(this)->boundEditor().canRedo(); }
    bool hasPendingDrawing() const { return m_editor.hasPendingOperation() || !m_draftPoints.isEmpty(); }
    // The running dimension, bound to the active layer's current record.
    const DimensionTool &dimensionTool() const;
    // The selected dimension, held by reference like the selected object: where it is in the measurement list now,
    // -1 when nothing is selected or it is gone.
    const std::optional<ObjectRef> &selectedMeasurement() const { return m_selectedMeasurement; }
    int selectedMeasurementIndex() const;
    const ObjectSelection &objectSelection() const { return m_objectSelection; }
    // The per-area copper and islands of the active layer, made on first use; released when the layer changes.
    std::shared_ptr<CopperIslandCache> copperIslandCache();
    bool hasCopperIslandCache() const { return bool(m_copperIslandCache); }
    // The copper areas of the active layer as last painted, drawn again from it while the view and areas stay.
    const CopperRasterCache &copperRasterCache() const { return m_copperRasterCache; }
    // The pads, VIAs and holes of the active layer as last painted, drawn again from it likewise.
    const PadViaRasterCache &padViaRasterCache() const { return m_padViaRasterCache; }
    // The placed components of a layer with many footprint pads, likewise.
    const ComponentRasterCache &componentRasterCache() const { return m_componentRasterCache; }
    // Large rasters are rendered on the thread pool (the default); switched off only to compare against rendering
    // them on the GUI thread.
    void setRastersInBackground(bool enabled);
    // The layer's rasters combined into one picture that stands in for them while the view changes.
    const CombinedRasters &combinedRasters() const { return m_combinedRasters; }
    CombinedRasters &combinedRasters() { return m_combinedRasters; }
    // A raster of the active layer is being rendered on the thread pool; the canvas repaints when it arrives.
    bool isRenderingRasters() const {
        return m_copperRasterCache.isRendering() || m_padViaRasterCache.isRendering() ||
               m_componentRasterCache.isRendering() || m_traceRaster.isRendering();
    }

    // What the last paint built: trace render items (after culling to the exposed area).
    int lastTraceItemCount() const { return m_lastTraceItemCount; }
    // Culling to the exposed area is on; switched off only to compare against painting everything.
    void setPaintCulling(bool enabled) { m_paintCulling = enabled; }

    // The canvas prefers 800 x 600 but shrinks to what its window leaves it, so that the whole view stays
    // visible.
    QSize sizeHint() const override;

    // Context menus, placed components and placement gestures.
    // Modal dialogs the canvas opens (object editors) run through this; tests answer them without an event loop.
    using DialogRunner = std::function<int(QDialog &)>;
    void setDialogRunner(DialogRunner runner);
    int runDialog(QDialog &dialog);
    // The contact rules of a copper area, as chosen in the copper area contacts dialog; that dialog and the check
    // of applied rules live above the canvas, so the owner hands them in. Without them the entry does nothing.
    struct CopperContactsChoice {
        double clearanceMillimeters = 0.0;
        QString netName;
        bool autoRefill = false;
        QMap<QString, ContactMode> contactModes;
    };
    using CopperContactsDialog =
        std::function<std::optional<CopperContactsChoice>(const CopperArea &area, const ProjectImage &layer)>;
    using CopperRulesReport = std::function<void(const QString &text, bool applied)>;
    void setCopperContactsDialog(CopperContactsDialog dialog, CopperRulesReport report);
    // Object notes and dimension edits: a refused edit (a locked layer) says why through this; the owner shows the
    // text in its status bar for the given time.
    using StatusMessageCallback = std::function<void(const QString &text, int milliseconds)>;
    void setStatusMessageCallback(StatusMessageCallback callback);
    // An edit that changes the project without the layer-modified notice (an object's function and comment): the
    // owner counts it as a change of the project.
    void setProjectEditedCallback(PlainCallback callback);
    // The menus, built for a click at a widget point: each builder does what opening its menu does (selection
    // changes) and returns the menu with its entries connected, or null where the menu does not apply. The show
    // operations execute the built menu at the event's global position.
    std::unique_ptr<QMenu> objectContextMenu(const QPointF &widgetPoint, const QPoint &globalPoint);
    std::unique_ptr<QMenu> placementContextMenu(const QPointF &widgetPoint);
    std::unique_ptr<QMenu> componentContextMenu(int instanceIndex);
    std::unique_ptr<QMenu> libraryMenu();
    std::unique_ptr<QMenu> dimensionContextMenu(const QPointF &widgetPoint);
    std::unique_ptr<QMenu> selectionContextMenu(const QPointF &widgetPoint);
    void showObjectContextMenu(QMouseEvent *event);
    void showPlacementContextMenu(QMouseEvent *event);
    void showComponentContextMenu(QMouseEvent *event, int instanceIndex);
    void showLibraryMenu(QMouseEvent *event);
    // True when the click hit a dimension, or lay on the multi-selection, and its menu was shown.
    bool showDimensionContextMenu(QMouseEvent *event);
    bool showSelectionContextMenu(QMouseEvent *event);
    // Placement gestures; each answers whether it took the event. Right press while the draft is dragged turns
    // it by 90 degrees; a left press while the draft follows the cursor is always taken.
    bool placementRightPress(QMouseEvent *event);
    bool placementLeftPress(QMouseEvent *event);
    bool placementMouseMove(QMouseEvent *event);
    bool placementMouseRelease(QMouseEvent *event);
    // Space and Shift+Space turn a running placement by the rotation step.
    bool placementKeyPress(QKeyEvent *event);
    bool isPlacementDragging() const { return m_placementDraftDragging; }
    // The selected placed component is removed (Delete key); true when it was.
    bool removeSelectedPlacedComponent();
    // The edit of the selected placed component: its draft follows a drag with the left button.
    void startPlacedComponentMove();
    // The multi-selection, for the input handling (the rubber band) and tests to drive.
    ObjectSelection &objectSelection() { return m_objectSelection; }
    // VIA arrays: the kind's dialog for the selected VIA of the editable layer, with a live preview; an accepted
    // array is one undo step, its VIAs are reported to the MASTER VIA callback and the last one is selected. True
    // when an array was added.
    bool startLinearViaPattern();
    bool startRectangularViaPattern();
    bool startCircularViaPattern();
    const PatternTools::LinearViaPatternSettings &linearViaPatternSettings() const { return m_linearPatternSettings; }
    const PatternTools::RectangularViaPatternSettings &rectangularViaPatternSettings() const {
        return m_rectangularPatternSettings;
    }
    const PatternTools::CircularViaPatternSettings &circularViaPatternSettings() const {
        return m_circularPatternSettings;
    }
    const PatternTools::CircularViaPatternPreview &circularViaPatternPreview() const {
        return m_circularPatternPreview;
    }
    // The electrical overlay as last handed in.
    const ElectricalMarkerSets &electricalMarkerSets() const { return m_electricalMarkerSets; }
    const QList<QPoint> &danglingTraceEnds() const { return m_danglingTraceEnds; }
    const QList<ElectricalAuditFinding> &auditFindings() const { return m_auditFindings; }
    const HighlightedPin &highlightedPin() const { return m_highlightedPin; }

protected:
    bool event(QEvent *event) override;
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
    // Tells the owner the hint of what is armed when it differs from the one told last.
    void refreshToolHint();
    // View and pictures.
    CanvasViewPlacement viewPlacement() const;
    CanvasZoomPan zoomPan() const { return CanvasZoomPan{m_zoom, m_panOffset}; }
    void applyZoomPan(const CanvasZoomPan &view);
    bool isCadLayer() const;
    void setLayerPicture(const LayerPicture &picture);
    void requestDetailPicture();

    // The editor bound to the project's own record of the active CAD layer; every edit goes through it.
    CADLayerEditor &boundEditor();
    // The dimension tool bound to the active layer's current record, for the input handling to drive.
    DimensionTool &boundDimensionTool();
    void clearSelection();
    // Selects the object at that index of the active layer's list of the kind (nothing when there is none); the
    // callers report the selection.
    void selectListObject(ObjectKind kind, int index);
    void selectPicked(const ObjectPick &pick);
    // Selects the object again when the active layer still holds it (after a cancel that may have changed the
    // lists); false, selecting nothing, when it does not.
    bool reselect(const ObjectRef &object, int at = -1);
    // Selects the dimension at that index of the measurement list (nothing when there is none); where a dimension
    // named by reference is in the list now (at `hint` first), -1 when it is gone.
    void selectMeasurement(int index);
    int measurementIndexOf(const ObjectRef &measurement, int hint) const;
    void editNotifications();
    void warn(const QString &title, const QString &text);

    // Painting: the frame record, then one call point per stage in the order of the frame.
    CanvasPaintFrame paintFrame(const QRect &exposed) const;
    // The selection, network highlight and electrical markers as the painters read them.
    CanvasObjectMarks objectMarks() const;
    void paintCadLayerStages(QPainter &painter, const CanvasPaintFrame &frame);
    void paintOtherLayerStages(QPainter &painter, const CanvasPaintFrame &frame);
    void paintCommonTail(QPainter &painter, const CanvasPaintFrame &frame);
    void paintPreciseFitOverlay(QPainter &painter) const;
    void paintCalibrationMarker(QPainter &painter, const CanvasPaintFrame &frame) const;
    void paintOriginMarker(QPainter &painter, const CanvasPaintFrame &frame) const;
    void paintCropPreview(QPainter &painter, const CanvasPaintFrame &frame) const;
    void paintDragFeedback(QPainter &painter, const CanvasPaintFrame &frame) const;
    void paintViaProjections(QPainter &painter, const CanvasPaintFrame &frame) const;
    // Stages whose painters live in files of their own.
    void drawGrid(QPainter &painter, const CanvasPaintFrame &frame);
    // The grid lines of the frame; nothing without a layer picture or with the grid off.
    std::optional<GridLines> gridLines(const CanvasPaintFrame &frame) const;
    void drawCopperAreas(QPainter &painter, const CanvasPaintFrame &frame);
    void paintTraces(QPainter &painter, const CanvasPaintFrame &frame);
    void paintTraceDraftPreview(QPainter &painter, const CanvasPaintFrame &frame);
    void paintPadsAndVias(QPainter &painter, const CanvasPaintFrame &frame);
    void paintToolPreviews(QPainter &painter, const CanvasPaintFrame &frame);
    void paintComponents(QPainter &painter, const CanvasPaintFrame &frame);
    void paintDetectedComponents(QPainter &painter, const CanvasPaintFrame &frame);
    void paintMillimeterRulers(QPainter &painter, const CanvasPaintFrame &frame);
    void paintAlignmentPoints(QPainter &painter, const CanvasPaintFrame &frame);
    void paintPickedPoints(QPainter &painter, const CanvasPaintFrame &frame);
    void paintSynchronizationGuides(QPainter &painter, const CanvasPaintFrame &frame);
    void paintLoupe(QPainter &painter, const CanvasPaintFrame &frame);
    void paintAuditFindings(QPainter &painter, const CanvasPaintFrame &frame);
    void paintSelectionLabels(QPainter &painter, const CanvasPaintFrame &frame);
    void paintCalibrationMarks(QPainter &painter, const CanvasPaintFrame &frame);
    void paintCopperDraftPreview(QPainter &painter, const CanvasPaintFrame &frame);
    void paintDimensionSnapTargets(QPainter &painter, const CanvasPaintFrame &frame);
    void paintMeasurements(QPainter &painter, const CanvasPaintFrame &frame);
    void paintObjectSelection(QPainter &painter, const CanvasPaintFrame &frame);
    void paintCursorReadout(QPainter &painter, const CanvasPaintFrame &frame);
    void buildTraceRenderList(const CanvasPaintFrame &frame, TraceRenderList &list);
    // What the trace pass draws of the layer, with the geometry copy as it is now.
    TraceScene traceScene(const ProjectImage &layer) const;
    // The traces of a layer with many of them from a raster rendered on the pool; false when they are stroked here.
    bool paintTracesFromRaster(QPainter &painter, const CanvasPaintFrame &frame);
    // The rasters of the layer's passes in the order they are painted.
    QList<ViewportRaster *> layerRasters();
    // While the view changes or rasters are rendered: draws the combined picture of the layer's rasters in their
    // place and has them draw nothing of what it shows; false when it does not stand in.
    bool drawCombinedStandIn(QPainter &painter, const CanvasPaintFrame &frame);
    // After the passes: lets the rasters draw again and, at rest with every raster exact, combines them.
    void finishCombinedRasters(QPainter &painter, const CanvasPaintFrame &frame, bool stoodIn);

    // Canvas input: the dispatch of presses, moves, releases and keys to the tools and modes.
    double screenTolerance(double screenPixels) const;
    bool isInsideImage(const QPointF &layerPoint) const;
    bool isInsidePixmap(const QPoint &layerPoint) const;
    bool isPlacementActive() const;
    double placementRotation() const;
    void drawingToolPress(QMouseEvent *event);
    void endTraceDraft();
    void placeViaAt(const QPointF &layerPoint);
    void drawingToolMove(QMouseEvent *event);
    bool drawingToolRelease(QMouseEvent *event);
    void modePress(QMouseEvent *event);
    void modeMove(QMouseEvent *event);
    void modeRelease(QMouseEvent *event);
    void dimensionPress(QMouseEvent *event);
    void guidePickPress(QMouseEvent *event);
    void finishComponentFrame();
    void showPhotoLayerMenu(QMouseEvent *event);
    bool handleKey(QKeyEvent *event);
    void multiSelectionEdited();
    void startDrawingTool(int tool);
    // The notifications after a VIA array added count VIAs from firstIndex on.
    // Refreshes the owner's edit actions (undo, redo) through the state-changed callback.
    void updateUndoActions();
    // A drag, draft or mode whose drawing follows the cursor beyond the cursor feedback: a move repaints all.
    bool cursorMoveRedrawsAll() const;
    // VIA arrays: the command of one kind, and the report of the VIAs it added.
    template <typename Kind> bool runViaPatternCommand(Kind kind);
    void reportPlacedVias(int firstIndex, int count);

    // What follows the cursor on screen: the widget area of the cursor readout, the trace draft and tool
    // previews and the loupe for the current state. A mouse move repaints what it covered before and after.
    QRegion cursorFeedbackRegion();
    QRegion cursorReadoutRegion() const;
    // The cursor readout for the current cursor; nothing while the cursor is off the layer picture.
    std::optional<CursorReadout> cursorReadout() const;
    QRegion traceDraftPreviewRegion();
    QRegion toolPreviewRegion() const;
    QRegion loupeRegion() const;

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
    QSize m_layerPictureSize;
    QByteArray m_layerPictureBytes;
    QPixmap m_overlayPixmap;
    QTransform m_overlayPixmapTransform;
    bool m_overlayLoading = false;
    double m_zoom = 1.0;
    bool m_fitMode = true;
    bool m_viewFitted = false;
    InputToolState m_input;
    CanvasLayerReference m_layerRef;
    CADLayerEditor m_editor;
    QList<QPointF> m_draftPoints;
    QPointF m_draftCursor;
    double m_breakWidthMm = 2.0;
    QList<ProjectImage> *m_projectLayers = nullptr;
    QList<ProjectImage> *m_projectPhotos = nullptr;
    QList<ViaLinking::Link> *m_viaLinks = nullptr;
    PatternTools::LinearViaPatternPreview m_linearPatternPreview;
    PatternTools::LinearViaPatternSettings m_linearPatternSettings;
    PatternTools::RectangularViaPatternPreview m_rectangularPatternPreview;
    PatternTools::RectangularViaPatternSettings m_rectangularPatternSettings;
    PatternTools::CircularViaPatternPreview m_circularPatternPreview;
    PatternTools::CircularViaPatternSettings m_circularPatternSettings;
    // Bound to the active record again on every use: the record moves when its list changes.
    mutable DimensionTool m_dimensionTool;
    std::optional<ObjectRef> m_selectedMeasurement;
    mutable int m_selectedMeasurementAt = -1;
    ObjectSelection m_objectSelection;
    bool m_traceOverlay = false;
    int m_cornerPreviewTraceIndex = -1;
    QList<QPointF> m_cornerPreviewPoints;
    ComponentLibrary::PlacementController m_placement;
    bool m_placementDraftDragging = false;
    bool m_placementEditDragging = false;
    QPointF m_placementGrabOffset;
    double m_placementRotationStep = 5.0;
    PlacementRotationCallback m_placementRotationCallback;
    int m_hoveredDetectedComponent = -1;
    int m_inspectedDetectedComponent = -1;
    std::optional<ObjectRef> m_selectedObject;
    // Where the selected object was found last: where its lookup looks first.
    mutable int m_selectedObjectAt = -1;
    QList<ViaProjectionGuide> m_viaProjections;
    bool m_loupeVisible = false;
    bool m_loupeEnabled = false;
    bool m_loupePanelDragging = false;
    bool m_loupePanelMoved = false;
    QPointF m_loupePanelPosition;
    QPointF m_loupePanelGrabOffset;
    QList<SynchronizationGuideMarker> m_synchronizationGuides;
    QImage m_synchronizedOverlay;
    QImage m_overlayImage;
    QTransform m_overlayImageTransform;
    QPointF m_overlayImageAnchor;
    double m_overlayImageAngle = 0.0;
    NetworkHighlightSets m_networkHighlight;
    HighlightedPin m_highlightedPin;
    QTimer m_blinkTimer;
    bool m_blinkVisible = true;
    bool m_electricalMarkersEnabled = false;
    ElectricalMarkerSets m_electricalMarkerSets;
    std::shared_ptr<CopperIslandCache> m_copperIslandCache;
    CopperRasterCache m_copperRasterCache;
    PadViaRasterCache m_padViaRasterCache;
    ComponentRasterCache m_componentRasterCache;
    ViaPreviewStampCache m_viaPreviewStamps;
    QList<QPoint> m_danglingTraceEnds;
    QList<ElectricalAuditFinding> m_auditFindings;
    QList<QPointF> m_widthLabelPoints;
    QList<QPointF> m_widthLabelAnchors;
    LayerEditCallback m_layerModifiedCallback;
    LayerCallback m_calibrationChangedCallback;
    CalibrationConfirmCallback m_calibrationConfirmCallback;
    ToolHintCallback m_toolHintCallback;
    QString m_toolHint;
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
    PointPickCallback m_pointPickCallback;
    GuidePickCallback m_guidePickCallback;
    CanvasPixmapCache m_pixmapCache;
    CanvasBackgroundCache m_backgroundCache;
    CanvasDetailPicture m_detailPicture;
    TracePathCache m_tracePathCache;
    TraceGeometryCache m_traceGeometry;
    TraceRenderList m_traceRenderList; // rebuilt every paint; kept for its storage
    TraceRaster m_traceRaster;
    CombinedRasters m_combinedRasters;
    QList<qint64> m_coveredKeys; // the rasters' pictures the combined picture stood in for in this paint
    bool m_rastersInBackground = false;
    UserPrompts *m_prompts = nullptr;
    std::unique_ptr<UserPrompts> m_ownPrompts;
    int m_lastTraceItemCount = 0;
    bool m_paintCulling = true;
    EditCause m_reportCause = EditCause::Edit;

    // Context menus, placed components and placement gestures.
    bool startPlacement(const ComponentLibrary::DefinitionSnapshot &snapshot, const QString &reference, bool footprint,
                        QString *error);
    QPointF layerPointToMillimeters(const QPointF &layerPoint) const;
    double placementTolerance() const;
    // The widget area the draft covers, with its label.
    QRegion placementDraftRegion() const;
    void clearPlacementDrag();
    void refreshAfterObjectEdit();
    void addObjectKindEntries(QMenu *menu, ObjectKind kind, int index, const QPointF &layerPoint,
                              const QPoint &globalPoint);
    void addEditHistoryEntries(QMenu *menu, const QPointF &layerPoint);
    void addLibraryEntries(QMenu *menu);
    void openLibraryFor(bool footprint);
    void editObjectAnnotation(const ObjectRef &object, int at);
    void editPadProperties(const ObjectRef &object, int at);
    void editCopperAreaContacts(const ObjectRef &object, int at);
    void askPlacedComponentRotation(int index);
    void flipPlacedComponent(int index);
    void deletePlacedComponent(int index);
    DialogRunner m_dialogRunner;
    CopperContactsDialog m_copperContactsDialog;
    CopperRulesReport m_copperRulesReport;
    // Object notes and dimension edits: refusals reported to the status bar.
    void showStatusMessage(const QString &text, int milliseconds);
    bool refuseLockedDimensionEdit();
    StatusMessageCallback m_statusMessageCallback;
    PlainCallback m_projectEditedCallback;
};
