/*
 * Holds one photo or layer of a project as a plain value record: identity, masks, display state,
 * synchronization, calibration, CAD objects and canvas placement. Links to other records are ids
 * kept as text, so following them is up to the caller. Most inline setters assign a single member
 * and leave related ones alone, so values that belong together, such as image bytes and their
 * size, have to be set together. The millimetre mappings are computed on call from the stored
 * calibration. Qt's strings, byte arrays and lists share their data until one side changes, which
 * keeps copying a record cheap.
 */
#pragma once

#include "cadobjects.h"
#include "copperarea.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTransform>

// One control point pair of the replacement-photo fit: pixels of the photo and of the CAD layer.
struct PhotoUnderlayFitPoint {
    // Both positions are doubles, so a pair can name a spot between pixels, such as 120.5. The
    // photo and CAD values are in different pixel grids and can't be subtracted from each other
    // directly.
    double photoX = 0.0;
    double photoY = 0.0;
    double cadX = 0.0;
    double cadY = 0.0;

    // Compares the four doubles exactly, without a tolerance: 10.0 and 10.0000001 make two
    // different points. It also lets whole point lists be compared with ==.
    bool operator==(const PhotoUnderlayFitPoint &) const = default;
};

// One original photo (in CADProject::images) or one derived layer (in CADProject::layers): a Crop layer,
// a working copy or a CAD layer. Which members matter depends on the kind; the record enforces no such rule.
class ProjectImage {
public:
    // Identity and origin.
    QString id() const { return m_id; }
    // Assigns this id alone. Records that name this one through sourceImageId,
    // processingSourceLayerId or synchronizationReferenceLayerId keep the old text, so a caller
    // that changes an id has to update those links as well.
    void setId(const QString &id) { m_id = id; }
    QString slot() const { return m_slot; }
    void setSlot(const QString &slot) { m_slot = slot; }
    QString content() const { return m_content; }
    void setContent(const QString &content) { m_content = content; }
    QString originalFilename() const { return m_originalFilename; }
    void setOriginalFilename(const QString &name) { m_originalFilename = name; }
    QString sourceImageId() const { return m_sourceImageId; }
    // Stored as given, with no lookup. An id that matches no record is kept just like a valid one,
    // so code that follows the link must be ready to find nothing.
    void setSourceImageId(const QString &id) { m_sourceImageId = id; }
    QString processingSourceLayerId() const { return m_processingSourceLayerId; }
    void setProcessingSourceLayerId(const QString &id) { m_processingSourceLayerId = id; }

    // Replacement photo under a CAD layer.
    QString photoUnderlayLayerId() const { return m_photoUnderlayLayerId; }
    void setPhotoUnderlayLayerId(const QString &id);
    // Returns a reference into this record. It ends with the record, and the setter below replaces
    // what it shows, so take a copy of the list when the old points are still needed afterwards.
    const QList<PhotoUnderlayFitPoint> &photoUnderlayFitPoints() const { return m_photoUnderlayFitPoints; }
    // Replaces the points only. The offset and rotation below keep their values, so a new fit has
    // to set those too.
    void setPhotoUnderlayFitPoints(const QList<PhotoUnderlayFitPoint> &points) { m_photoUnderlayFitPoints = points; }
    QPointF photoUnderlayOffset() const { return m_photoUnderlayOffset; }
    void setPhotoUnderlayOffset(const QPointF &offset) { m_photoUnderlayOffset = offset; }
    double photoUnderlayRotationDegrees() const { return m_photoUnderlayRotationDegrees; }
    void setPhotoUnderlayRotationDegrees(double degrees) { m_photoUnderlayRotationDegrees = degrees; }
    // 0 centre, 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left.
    int photoUnderlayRotationPivot() const { return m_photoUnderlayRotationPivot; }
    // Takes the number unchecked, so callers keep it within 0 to 4. The numbering is not that of
    // rotationPivotAnchor: the centre is 0 here and 2 there, and a value copied from one to the
    // other would move the pivot.
    void setPhotoUnderlayRotationPivot(int pivot) { m_photoUnderlayRotationPivot = pivot; }

    // Annotation masks carried by the project file.
    QByteArray blueAnnotationMask() const { return m_blueAnnotationMask; }
    // The three masks are independent byte arrays, and setting one leaves the other two in place.
    // An empty array is the state of a new record.
    void setBlueAnnotationMask(const QByteArray &mask) { m_blueAnnotationMask = mask; }
    QByteArray yellowAnnotationMask() const { return m_yellowAnnotationMask; }
    void setYellowAnnotationMask(const QByteArray &mask) { m_yellowAnnotationMask = mask; }
    QByteArray redViaMask() const { return m_redViaMask; }
    void setRedViaMask(const QByteArray &mask) { m_redViaMask = mask; }

    // Display.
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString layerKind() const { return m_layerKind; }
    // A new record already has the kind "WORKING_COPY", so code that builds a Crop or CAD layer
    // must set its kind explicitly.
    void setLayerKind(const QString &kind);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    QString color() const { return m_color; }
    void setColor(const QString &color);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // Manufacturing role: the getters derive the value from the kind and slot when nothing is stored.
    QString gerberLayerType() const;
    // May return a derived value, so copying the result into setGerberLayerSide would fix it as a
    // stored one, and later changes of kind or slot would no longer show through.
    QString gerberLayerSide() const;
    int gerberLayerIndex() const;
    // The three stored getters return the raw members. Use them where a role that was set must be
    // told from a derived one: a new record gives empty text, empty text and 0 here.
    QString storedGerberLayerType() const { return m_gerberLayerType; }
    QString storedGerberLayerSide() const { return m_gerberLayerSide; }
    int storedGerberLayerIndex() const { return m_gerberLayerIndex; }
    void setGerberLayerType(const QString &type);
    void setGerberLayerSide(const QString &side);
    void setGerberLayerIndex(int index);

    // Synchronization.
    QString synchronizationGroupId() const { return m_synchronizationGroupId; }
    // An empty id takes the layer out of its group, since hasSynchronizationGroup tests nothing
    // else. The reference layer, transform, points and counts stay behind until they are reset by
    // their own setters.
    void setSynchronizationGroupId(const QString &id) { m_synchronizationGroupId = id; }
    bool hasSynchronizationGroup() const { return !m_synchronizationGroupId.isEmpty(); }
    QString synchronizationReferenceLayerId() const { return m_synchronizationReferenceLayerId; }
    void setSynchronizationReferenceLayerId(const QString &id) { m_synchronizationReferenceLayerId = id; }
    // Maps this layer's pixels to the MASTER layer's pixels.
    QTransform synchronizationTransform() const { return m_synchronizationTransform; }
    // The transform starts as the identity, under which pixel (40, 25) maps to (40, 25). An
    // identity result therefore does not prove that a synchronization took place.
    void setSynchronizationTransform(const QTransform &transform) { m_synchronizationTransform = transform; }
    const QList<QPoint> &synchronizationPoints() const { return m_synchronizationPoints; }
    void setSynchronizationPoints(const QList<QPoint> &points) { m_synchronizationPoints = points; }
    int synchronizationPointCount() const { return m_synchronizationPointCount; }
    // This count is a member of its own, not the size of synchronizationPoints. Replacing the list
    // does not change it, and setting it does not shorten or extend the list.
    void setSynchronizationPointCount(int count) { m_synchronizationPointCount = count; }
    int synchronizationInlierCount() const { return m_synchronizationInlierCount; }
    void setSynchronizationInlierCount(int count) { m_synchronizationInlierCount = count; }
    double synchronizedMillimetersPerPixel() const { return m_synchronizedMillimetersPerPixel; }
    // Kept apart from this layer's own calibration values. It starts at 0.0, which as a scale
    // would collapse distances to nothing, so check for a positive value before multiplying by it.
    void setSynchronizedMillimetersPerPixel(double mmPerPixel) { m_synchronizedMillimetersPerPixel = mmPerPixel; }

    // Image bytes.
    QByteArray imageData() const { return m_imageData; }
    // Stores the bytes without decoding them. Format, width and height are not derived from the
    // data, so replacing a picture means setting those three as well, or they go on describing the
    // previous one.
    void setImageData(const QByteArray &data) { m_imageData = data; }
    QString imageFormat() const { return m_imageFormat; }
    void setImageFormat(const QString &format) { m_imageFormat = format; }
    int imageWidth() const { return m_imageWidth; }
    void setImageWidth(int width) { m_imageWidth = width; }
    int imageHeight() const { return m_imageHeight; }
    void setImageHeight(int height) { m_imageHeight = height; }

    // Calibration line and directional calibration.
    double calibrationPixels() const { return m_calibrationPixels; }
    // The length in pixels is stored separately from the end points. A line from (0, 0) to (300,
    // 400) is 500 pixels long, but setting those points does not put 500 here.
    void setCalibrationPixels(double pixels) { m_calibrationPixels = pixels; }
    double calibrationMillimeters() const { return m_calibrationMillimeters; }
    void setCalibrationMillimeters(double millimeters) { m_calibrationMillimeters = millimeters; }
    QPoint calibrationStart() const { return m_calibrationStart; }
    void setCalibrationStart(const QPoint &point) { m_calibrationStart = point; }
    QPoint calibrationEnd() const { return m_calibrationEnd; }
    void setCalibrationEnd(const QPoint &point) { m_calibrationEnd = point; }
    // Base and matrix have separate getters but a single setter, so they change as a pair and a
    // reader can't meet a new base with an old matrix.
    double directionalCalibrationBase() const { return m_directionalCalibrationBase; }
    QTransform directionalCalibrationTransform() const { return m_directionalCalibrationTransform; }
    // Refused (false, nothing changed) for a non-finite or negative base, a projective, translating,
    // mirroring or nearly singular matrix. A base of 0 clears the directional calibration.
    bool setDirectionalCalibration(double base, const QTransform &matrix);

    QPoint controlPoint() const { return m_controlPoint; }
    // A separate flag is needed because (0, 0) is both a real pixel and the default of a QPoint.
    // Ask this before using controlPoint, which gives (0, 0) when no point was set.
    bool hasControlPoint() const { return m_hasControlPoint; }
    void setControlPoint(const QPoint &point);
    QPoint alignmentPoint() const { return m_alignmentPoint; }
    bool hasAlignmentPoint() const { return m_hasAlignmentPoint; }
    void setAlignmentPoint(const QPoint &point);
    // Alignment can be withdrawn again, and code that reads the point has to ask hasAlignmentPoint
    // first rather than compare with (0, 0).
    void clearAlignmentPoint();

    // CAD objects.
    const QList<DetectedComponent> &detectedComponents() const { return m_detectedComponents; }
    // Replaces the whole list, as the other CAD object setters do. To edit one object, copy the
    // list from the getter, change the copy and set it back. Don't call a setter while looping
    // over the reference from its getter, because the assignment can free the elements being
    // visited.
    void setDetectedComponents(const QList<DetectedComponent> &components) { m_detectedComponents = components; }
    const QList<CADTrace> &traces() const { return m_traces; }
    void setTraces(const QList<CADTrace> &traces) { m_traces = traces; }
    const QList<CADPad> &pads() const { return m_pads; }
    void setPads(const QList<CADPad> &pads) { m_pads = pads; }
    const QList<CADVia> &vias() const { return m_vias; }
    void setVias(const QList<CADVia> &vias) { m_vias = vias; }
    const QList<MechanicalHole> &mechanicalHoles() const { return m_mechanicalHoles; }
    void setMechanicalHoles(const QList<MechanicalHole> &holes) { m_mechanicalHoles = holes; }
    const QList<CopperArea> &copperAreas() const { return m_copperAreas; }
    void setCopperAreas(const QList<CopperArea> &areas) { m_copperAreas = areas; }

    // Sample lines and points.
    double traceWidthCalibrationPixels() const { return m_traceWidthCalibrationPixels; }
    void setTraceWidthCalibrationPixels(double pixels) { m_traceWidthCalibrationPixels = pixels; }
    QPoint traceWidthCalibrationStart() const { return m_traceWidthCalibrationStart; }
    QPoint traceWidthCalibrationEnd() const { return m_traceWidthCalibrationEnd; }
    // A line whose ends coincide counts as no line, because hasTraceWidthCalibrationLine compares
    // just the two ends: (5, 5) to (5, 5) reads as absent, and so does a new record with both at
    // (0, 0). The stored pixel width plays no part in that test.
    void setTraceWidthCalibrationLine(const QPoint &start, const QPoint &end);
    bool hasTraceWidthCalibrationLine() const { return m_traceWidthCalibrationStart != m_traceWidthCalibrationEnd; }
    const QList<QPoint> &viaCalibrationPoints() const { return m_viaCalibrationPoints; }
    // Points and bounds are separate lists, and nothing here keeps their lengths equal. Code that
    // pairs them by index must compare the sizes first.
    void setViaCalibrationPoints(const QList<QPoint> &points) { m_viaCalibrationPoints = points; }
    const QList<QPoint> &solderCalibrationPoints() const { return m_solderCalibrationPoints; }
    void setSolderCalibrationPoints(const QList<QPoint> &points) { m_solderCalibrationPoints = points; }
    const QList<QRect> &viaCalibrationBounds() const { return m_viaCalibrationBounds; }
    void setViaCalibrationBounds(const QList<QRect> &bounds) { m_viaCalibrationBounds = bounds; }
    const QList<QRect> &solderCalibrationBounds() const { return m_solderCalibrationBounds; }
    void setSolderCalibrationBounds(const QList<QRect> &bounds) { m_solderCalibrationBounds = bounds; }

    // Placement of the image on the canvas.
    int canvasRotationDegrees() const { return m_canvasRotationDegrees; }
    void setCanvasRotationDegrees(int degrees);
    double canvasFineRotationDegrees() const { return m_canvasFineRotationDegrees; }
    // The fine values add to the coarse placement rather than replace it, and each is held in a
    // member of its own. Their neutral values are 0 for rotation and translation but 1 for scale.
    void setCanvasFineRotationDegrees(double degrees);
    double canvasFineScale() const { return m_canvasFineScale; }
    void setCanvasFineScale(double scale);
    double canvasFineTranslationX() const { return m_canvasFineTranslationX; }
    void setCanvasFineTranslationX(double x);
    double canvasFineTranslationY() const { return m_canvasFineTranslationY; }
    void setCanvasFineTranslationY(double y);
    // 0 top-left, 1 top-right, 2 centre, 3 bottom-left, 4 bottom-right.
    int rotationPivotAnchor() const { return m_rotationPivotAnchor; }
    void setRotationPivotAnchor(int anchor);
    bool isMirroredHorizontally() const { return m_mirroredHorizontally; }
    // Belongs to the canvas placement and is independent of sourceViewMirrorHorizontal below.
    // Changing one does not change the other.
    void setMirroredHorizontally(bool mirrored) { m_mirroredHorizontally = mirrored; }
    bool isMirroredVertically() const { return m_mirroredVertically; }
    void setMirroredVertically(bool mirrored) { m_mirroredVertically = mirrored; }

    // The source view is read and written directly by the canvas and the project file.
    int sourceViewRotationDegrees = 0; // 0, 90, 180 or 270
    bool sourceViewMirrorHorizontal = false;
    bool sourceViewMirrorVertical = false;

    // Calibration and millimetre mapping; nothing is cached.
    bool isCalibrated() const;
    // Tests the base alone. That is enough because the setter refuses a negative or non-finite
    // base and uses 0 for none.
    bool hasDirectionalCalibration() const { return m_directionalCalibrationBase > 0.0; }
    double millimetersPerPixel() const;
    QTransform pixelToMillimeterTransform() const;
    QPointF mapPixelToMillimeters(const QPointF &pixel) const;
    // The way back from millimetres needs a mapping that can be inverted. A singular matrix has no
    // inverse, which is one reason nearly singular ones are kept out by setDirectionalCalibration.
    QPointF mapMillimetersToPixel(const QPointF &millimeters) const;
    double distanceMillimeters(const QPointF &a, const QPointF &b) const;
    QTransform synchronizedDirectionalCalibration() const;
    QPointF synchronizedOffsetMillimeters(const QPointF &pixel) const;

    // Normalising rules shared with the project reader.
    static int normalizeRotationDegrees(int degrees);

private:
    QString m_id;
    QString m_slot;
    QString m_content;
    QString m_originalFilename;
    QString m_sourceImageId;
    QString m_processingSourceLayerId;
    QString m_photoUnderlayLayerId;
    QList<PhotoUnderlayFitPoint> m_photoUnderlayFitPoints;
    QPointF m_photoUnderlayOffset;
    double m_photoUnderlayRotationDegrees = 0.0;
    int m_photoUnderlayRotationPivot = 0;
    QByteArray m_blueAnnotationMask;
    QByteArray m_yellowAnnotationMask;
    QByteArray m_redViaMask;
    QString m_name;
    QString m_layerKind = QStringLiteral("WORKING_COPY");
    bool m_visible = true;
    bool m_locked = false;
    QString m_color = QStringLiteral("#ffdc00");
    double m_opacity = 1.0;
    QString m_gerberLayerType;
    QString m_gerberLayerSide;
    int m_gerberLayerIndex = 0;
    QString m_synchronizationGroupId;
    QString m_synchronizationReferenceLayerId;
    QTransform m_synchronizationTransform;
    QList<QPoint> m_synchronizationPoints;
    int m_synchronizationPointCount = 0;
    int m_synchronizationInlierCount = 0;
    double m_synchronizedMillimetersPerPixel = 0.0;
    QByteArray m_imageData;
    double m_calibrationPixels = 0.0;
    double m_directionalCalibrationBase = 0.0;
    // Has meaning only while the base above is greater than 0. Its default identity is not a sign
    // of a calibration.
    QTransform m_directionalCalibrationTransform;
    double m_calibrationMillimeters = 0.0;
    QPoint m_calibrationStart;
    QPoint m_calibrationEnd;
    QPoint m_controlPoint;
    bool m_hasControlPoint = false;
    QPoint m_alignmentPoint;
    bool m_hasAlignmentPoint = false;
    QList<DetectedComponent> m_detectedComponents;
    QList<CADTrace> m_traces;
    QList<CADPad> m_pads;
    QList<CADVia> m_vias;
    QList<MechanicalHole> m_mechanicalHoles;
    QList<CopperArea> m_copperAreas;
    double m_traceWidthCalibrationPixels = 0.0;
    QPoint m_traceWidthCalibrationStart;
    QPoint m_traceWidthCalibrationEnd;
    QList<QPoint> m_viaCalibrationPoints;
    QList<QPoint> m_solderCalibrationPoints;
    QList<QRect> m_viaCalibrationBounds;
    QList<QRect> m_solderCalibrationBounds;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_canvasRotationDegrees = 0;
    double m_canvasFineRotationDegrees = 0.0;
    double m_canvasFineScale = 1.0;
    double m_canvasFineTranslationX = 0.0;
    double m_canvasFineTranslationY = 0.0;
    int m_rotationPivotAnchor = 2;
    bool m_mirroredHorizontally = false;
    bool m_mirroredVertically = false;
    QString m_imageFormat;
};
