/*
 * Converts layer and photo records between JSON and ProjectImage. Both kinds pass through
 * readRecord and writeRecord, where the record kind switches the layer-only fields on or off.
 * Reading reports no errors: absent fields take defaults, and traces, pads and copper areas that
 * cannot be used are left out. The setters are called in a deliberate order, since some later
 * values are worked out from earlier ones. RecordListWriter hands out traces, pads and VIAs one
 * element at a time, and writeRecord builds its own arrays through it, so both ways give the same
 * elements.
 */
#include "layerjson.h"

#include "cadobjectjson.h"
#include "projectjsonfields.h"

#include <QJsonArray>

#include <cmath>

using namespace ProjectJson;

namespace {

// A photo lacks the underlay, the annotation masks, the name and display settings, the Gerber
// role, the synchronization data and the mechanical holes.
enum class RecordKind { Layer, Photo };

// A missing key or a value that is not an array gives an empty array, so the loops over it simply
// do nothing.
QJsonArray arrayOf(const QJsonObject &object, const char *key) {
    return object.value(QLatin1String(key)).toArray();
}

// Each coordinate falls back to 0 on its own, so a pair with one key missing keeps the other.
QPoint integerPair(const QJsonObject &object, const char *xKey, const char *yKey) {
    return QPoint(integer(object, xKey, 0), integer(object, yKey, 0));
}

void insertPair(QJsonObject *object, const char *xKey, const char *yKey, const QPoint &point) {
    object->insert(QLatin1String(xKey), point.x());
    object->insert(QLatin1String(yKey), point.y());
}

// Gives one point for each element, with 0.0 for an absent coordinate. Nothing is filtered here;
// the project validation is where the number of pairs and their coordinates are checked.
QList<PhotoUnderlayFitPoint> readFitPoints(const QJsonObject &object) {
    QList<PhotoUnderlayFitPoint> points;
    for (const QJsonValue &element : arrayOf(object, "photo_underlay_fit_points")) {
        const QJsonObject entry = element.toObject();
        PhotoUnderlayFitPoint point;
        point.photoX = number(entry, "photo_x", 0.0);
        point.photoY = number(entry, "photo_y", 0.0);
        point.cadX = number(entry, "cad_x", 0.0);
        point.cadY = number(entry, "cad_y", 0.0);
        points.append(point);
    }
    return points;
}

// The four keys are also spelled out in readFitPoints and in the underlay validation, so a renamed
// key has to change in all three.
QJsonArray writeFitPoints(const QList<PhotoUnderlayFitPoint> &points) {
    QJsonArray array;
    for (const PhotoUnderlayFitPoint &point : points) {
        QJsonObject entry;
        entry.insert(QStringLiteral("photo_x"), point.photoX);
        entry.insert(QStringLiteral("photo_y"), point.photoY);
        entry.insert(QStringLiteral("cad_x"), point.cadX);
        entry.insert(QStringLiteral("cad_y"), point.cadY);
        array.append(entry);
    }
    return array;
}

// Base64 consists of ASCII characters only, so the conversion from Latin-1 loses nothing.
QString base64Text(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// One 10 x 10 box centred on each calibration point, for files that carry points without boxes.
QList<QRect> derivedBounds(const QList<QPoint> &points) {
    QList<QRect> bounds;
    bounds.reserve(points.size());
    // The point (100, 40) gives a box with its corner at (95, 35). The subtraction is done in 64
    // bits because a coordinate near the lower end of int would overflow; clampedRect takes the
    // wide values.
    for (const QPoint &p : points)
        bounds.append(clampedRect(qint64(p.x()) - 5, qint64(p.y()) - 5, 10, 10));
    return bounds;
}

// A stated kind wins and is returned as written. Without one the name decides, whatever its case:
// "crop 2" gives CROP, any other beginning gives WORKING_COPY.
QString layerKindFor(const QJsonObject &object, const QString &name) {
    const QJsonValue kind = object.value(QLatin1String("layer_kind"));
    if (kind.isString() && !kind.toString().isEmpty())
        return kind.toString();
    // Files from before layer kinds existed name their Crop layers "Crop ...".
    return name.startsWith(QLatin1String("Crop"), Qt::CaseInsensitive) ? QStringLiteral("CROP")
                                                                       : QStringLiteral("WORKING_COPY");
}

// Row by row, in the order of QTransform's nine-value constructor: index 5 is m23. The reader and
// the writer both go through this table, so its order must match the arrays they use.
const char *const kSynchronizationMatrixKeys[9] = {
    "synchronization_m11", "synchronization_m12", "synchronization_m13", "synchronization_m21", "synchronization_m22",
    "synchronization_m23", "synchronization_m31", "synchronization_m32", "synchronization_m33",
};

// Builds a record from its JSON, filling what is absent with defaults. Keep the order of the
// setters: the name comes before the layer kind, the scale before the VIAs, and the calibration
// points before the boxes derived from them.
ProjectImage readRecord(const QJsonObject &object, RecordKind kind) {
    const bool layer = kind == RecordKind::Layer;
    ProjectImage image;
    image.setId(text(object, "id"));
    if (layer) {
        image.setSourceImageId(text(object, "source_image_id"));
        image.setProcessingSourceLayerId(text(object, "processing_source_layer_id"));
        // The id first: storing a different id empties the fit.
        image.setPhotoUnderlayLayerId(text(object, "photo_underlay_layer_id"));
        image.setPhotoUnderlayFitPoints(readFitPoints(object));
        image.setPhotoUnderlayOffset(
            QPointF(number(object, "photo_underlay_offset_x", 0.0), number(object, "photo_underlay_offset_y", 0.0)));
        image.setPhotoUnderlayRotationDegrees(number(object, "photo_underlay_rotation_degrees", 0.0));
        image.setPhotoUnderlayRotationPivot(integer(object, "photo_underlay_rotation_pivot", 0));
        image.setBlueAnnotationMask(base64(object, "blue_annotation_mask"));
        image.setYellowAnnotationMask(base64(object, "yellow_annotation_mask"));
        image.setRedViaMask(base64(object, "red_via_mask"));
        // The name has to be stored first, for layerKindFor may need it. A record with neither
        // name nor kind becomes "Working copy" and so WORKING_COPY.
        image.setName(text(object, "name", QStringLiteral("Working copy")));
        image.setLayerKind(layerKindFor(object, image.name()));
        image.setVisible(flag(object, "visible", true));
        image.setLocked(flag(object, "locked", false));
        image.setColor(text(object, "color", QStringLiteral("#ffdc00")));
        image.setOpacity(number(object, "opacity", 1.0));
        image.setGerberLayerType(text(object, "gerber_layer_type"));
        image.setGerberLayerSide(text(object, "gerber_layer_side"));
        image.setGerberLayerIndex(integer(object, "gerber_layer_index", 0));
    }
    // From here on the fields belong to layers and photos alike, except inside the blocks that
    // test for a layer.
    image.setSlot(text(object, "slot"));
    image.setContent(text(object, "content"));
    image.setOriginalFilename(text(object, "original_filename"));
    image.setImageData(base64(object, "data"));
    image.setImageFormat(text(object, "format"));
    image.setImageWidth(integer(object, "width", 0));
    image.setImageHeight(integer(object, "height", 0));
    image.setCanvasRotationDegrees(integer(object, "canvas_rotation_degrees", 0));
    readSourceView(object, &image);
    image.setCanvasFineRotationDegrees(number(object, "canvas_fine_rotation_degrees", 0.0));
    // The scale defaults to 1.0, the neutral value for a factor, while the rotation and
    // translations around it default to 0.0.
    image.setCanvasFineScale(number(object, "canvas_fine_scale", 1.0));
    image.setCanvasFineTranslationX(number(object, "canvas_fine_translation_x", 0.0));
    image.setCanvasFineTranslationY(number(object, "canvas_fine_translation_y", 0.0));
    image.setRotationPivotAnchor(integer(object, "canvas_rotation_pivot_anchor", 2));
    image.setMirroredHorizontally(flag(object, "canvas_mirrored_horizontally", false));
    image.setMirroredVertically(flag(object, "canvas_mirrored_vertically", false));

    // Everything that enters the millimetres per pixel comes before the VIAs.
    image.setCalibrationPixels(number(object, "calibration_pixels", 0.0));
    // A refused object leaves the record without directional calibration.
    readDirectionalCalibration(&image, object.value(QLatin1String("directional_calibration")).toObject());
    image.setCalibrationMillimeters(number(object, "calibration_millimeters", 0.0));
    image.setCalibrationStart(integerPair(object, "calibration_start_x", "calibration_start_y"));
    image.setCalibrationEnd(integerPair(object, "calibration_end_x", "calibration_end_y"));
    // The writer stores coordinates even when no point is set, so the flag alone decides. Without
    // this test an unset point would come back as a real point, for example at (0, 0).
    if (flag(object, "has_control_point", false))
        image.setControlPoint(integerPair(object, "control_point_x", "control_point_y"));
    if (flag(object, "has_alignment_point", false))
        image.setAlignmentPoint(integerPair(object, "alignment_point_x", "alignment_point_y"));

    if (layer) {
        image.setSynchronizationGroupId(text(object, "synchronization_group_id"));
        image.setSynchronizationReferenceLayerId(text(object, "synchronization_reference_layer_id"));
        double m[9];
        // The fallback is the identity matrix: i % 4 is 0 for the indexes 0, 4 and 8, which are
        // the diagonal m11, m22 and m33.
        for (int i = 0; i < 9; ++i)
            m[i] = number(object, kSynchronizationMatrixKeys[i], (i % 4 == 0) ? 1.0 : 0.0);
        image.setSynchronizationTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]));
        image.setSynchronizationPointCount(integer(object, "synchronization_point_count", 0));
        image.setSynchronizationInlierCount(integer(object, "synchronization_inlier_count", 0));
        // Part of the scale information, so this block must stay ahead of the VIAs, whose radius
        // depends on the millimetres per pixel.
        image.setSynchronizedMillimetersPerPixel(number(object, "synchronized_millimeters_per_pixel", 0.0));
        image.setSynchronizationPoints(pointList(object.value(QLatin1String("synchronization_points"))));
    }

    QList<DetectedComponent> components;
    for (const QJsonValue &element : arrayOf(object, "detected_components"))
        components.append(readDetectedComponent(element.toObject()));
    image.setDetectedComponents(components);

    // Each list is given the room of its elements at once: grown one by one, it would keep up to twice that.
    const QJsonArray traceElements = arrayOf(object, "traces");
    QList<CADTrace> traces;
    traces.reserve(traceElements.size());
    for (const QJsonValue &element : traceElements) {
        CADTrace trace = readCadTrace(element.toObject());
        // A trace with too few points is dropped without a message, so the list can end up shorter
        // than the array in the file.
        if (trace.points.size() >= kMinimumTracePoints)
            traces.append(trace);
    }
    image.setTraces(traces);

    const QJsonArray padElements = arrayOf(object, "pads");
    QList<CADPad> pads;
    pads.reserve(padElements.size());
    for (const QJsonValue &element : padElements) {
        // readCadPad reports through this flag whether the element gave a pad worth keeping; the
        // others are skipped.
        bool usable = false;
        CADPad pad = readCadPad(element.toObject(), &usable);
        if (usable)
            pads.append(pad);
    }
    image.setPads(pads);

    // A layer's VIA radius follows its copper diameter on the layer's current scale; a photo keeps its radius.
    const double mmPerPixel = image.millimetersPerPixel();
    // The scale must be finite and positive because it is used as a divisor below. On a layer
    // without such a scale the VIAs keep the radius that was read.
    const bool recomputeRadius = layer && std::isfinite(mmPerPixel) && mmPerPixel > 0.0;
    const QJsonArray viaElements = arrayOf(object, "vias");
    QList<CADVia> vias;
    vias.reserve(viaElements.size());
    for (const QJsonValue &element : viaElements) {
        CADVia via = readCadVia(element.toObject());
        if (recomputeRadius && via.copper_diameter_mm.has_value()) {
            // Half the diameter, converted to pixels: 0.6 mm at 0.05 mm per pixel gives 0.6 / (2 x
            // 0.05) = 6 pixels.
            const double radius = *via.copper_diameter_mm / (2.0 * mmPerPixel);
            // A zero or negative diameter, or a quotient too large for a double, leaves the radius
            // from the file in place.
            if (std::isfinite(radius) && radius > 0.0)
                via.radius_px = radius;
        }
        vias.append(via);
    }
    image.setVias(vias);

    if (layer) {
        QList<MechanicalHole> holes;
        for (const QJsonValue &element : arrayOf(object, "mechanical_holes"))
            holes.append(readMechanicalHole(element.toObject()));
        image.setMechanicalHoles(holes);
    }

    QList<CopperArea> areas;
    for (const QJsonValue &element : arrayOf(object, "copper_areas")) {
        CopperArea area = readCopperArea(element.toObject());
        // An outline with too few points encloses no area and is left out, like the short traces
        // above.
        if (area.outline.size() >= kMinimumCopperAreaPoints)
            areas.append(area);
    }
    image.setCopperAreas(areas);

    image.setTraceWidthCalibrationPixels(number(object, "trace_width_calibration_px", 0.0));
    image.setTraceWidthCalibrationLine(
        integerPair(object, "trace_width_calibration_start_x", "trace_width_calibration_start_y"),
        integerPair(object, "trace_width_calibration_end_x", "trace_width_calibration_end_y"));
    image.setViaCalibrationPoints(pointList(object.value(QLatin1String("via_calibration_points"))));
    image.setSolderCalibrationPoints(pointList(object.value(QLatin1String("solder_calibration_points"))));
    // Stored boxes take precedence; the derived ones step in only when the list is empty. The
    // points must be in the record already, as they are read back from it here. With no points
    // either, the boxes stay empty.
    QList<QRect> viaBounds = rectList(object.value(QLatin1String("via_calibration_bounds")));
    if (viaBounds.isEmpty())
        viaBounds = derivedBounds(image.viaCalibrationPoints());
    image.setViaCalibrationBounds(viaBounds);
    QList<QRect> solderBounds = rectList(object.value(QLatin1String("solder_calibration_bounds")));
    if (solderBounds.isEmpty())
        solderBounds = derivedBounds(image.solderCalibrationPoints());
    image.setSolderCalibrationBounds(solderBounds);
    return image;
}

// The counterpart of readRecord: a key changed in one must be changed in the other. Almost
// everything is written even at its default value. The order of the insertions does not show in
// the result, because QJsonObject keeps its keys sorted.
QJsonObject writeRecord(const ProjectImage &image, RecordKind kind) {
    const bool layer = kind == RecordKind::Layer;
    QJsonObject object;
    object.insert(QStringLiteral("id"), image.id());
    if (layer) {
        object.insert(QStringLiteral("source_image_id"), image.sourceImageId());
        object.insert(QStringLiteral("processing_source_layer_id"), image.processingSourceLayerId());
        object.insert(QStringLiteral("photo_underlay_layer_id"), image.photoUnderlayLayerId());
        object.insert(QStringLiteral("photo_underlay_offset_x"), image.photoUnderlayOffset().x());
        object.insert(QStringLiteral("photo_underlay_offset_y"), image.photoUnderlayOffset().y());
        object.insert(QStringLiteral("photo_underlay_rotation_degrees"), image.photoUnderlayRotationDegrees());
        object.insert(QStringLiteral("photo_underlay_rotation_pivot"), image.photoUnderlayRotationPivot());
        // Left out when empty, since the reader takes an absent list and an empty one alike.
        if (!image.photoUnderlayFitPoints().isEmpty())
            object.insert(QStringLiteral("photo_underlay_fit_points"), writeFitPoints(image.photoUnderlayFitPoints()));
        object.insert(QStringLiteral("blue_annotation_mask"), base64Text(image.blueAnnotationMask()));
        object.insert(QStringLiteral("yellow_annotation_mask"), base64Text(image.yellowAnnotationMask()));
        object.insert(QStringLiteral("red_via_mask"), base64Text(image.redViaMask()));
        object.insert(QStringLiteral("name"), image.name());
        object.insert(QStringLiteral("layer_kind"), image.layerKind());
        object.insert(QStringLiteral("visible"), image.isVisible());
        object.insert(QStringLiteral("locked"), image.isLocked());
        object.insert(QStringLiteral("color"), image.color());
        object.insert(QStringLiteral("opacity"), image.opacity());
        // The effective role: a derived value becomes a stored one at the next reading.
        object.insert(QStringLiteral("gerber_layer_type"), image.gerberLayerType());
        object.insert(QStringLiteral("gerber_layer_side"), image.gerberLayerSide());
        object.insert(QStringLiteral("gerber_layer_index"), image.gerberLayerIndex());
    }
    object.insert(QStringLiteral("slot"), image.slot());
    object.insert(QStringLiteral("content"), image.content());
    object.insert(QStringLiteral("original_filename"), image.originalFilename());
    object.insert(QStringLiteral("data"), base64Text(image.imageData()));
    object.insert(QStringLiteral("format"), image.imageFormat());
    object.insert(QStringLiteral("width"), image.imageWidth());
    object.insert(QStringLiteral("height"), image.imageHeight());
    object.insert(QStringLiteral("canvas_rotation_degrees"), image.canvasRotationDegrees());
    writeSourceView(&object, image);
    object.insert(QStringLiteral("canvas_fine_rotation_degrees"), image.canvasFineRotationDegrees());
    object.insert(QStringLiteral("canvas_fine_scale"), image.canvasFineScale());
    object.insert(QStringLiteral("canvas_fine_translation_x"), image.canvasFineTranslationX());
    object.insert(QStringLiteral("canvas_fine_translation_y"), image.canvasFineTranslationY());
    object.insert(QStringLiteral("canvas_rotation_pivot_anchor"), image.rotationPivotAnchor());
    object.insert(QStringLiteral("canvas_mirrored_horizontally"), image.isMirroredHorizontally());
    object.insert(QStringLiteral("canvas_mirrored_vertically"), image.isMirroredVertically());
    object.insert(QStringLiteral("calibration_pixels"), image.calibrationPixels());

    // Just the four linear elements are stored. The translation is not written, and the reader
    // builds its matrix with a translation of zero.
    const QTransform direction = image.directionalCalibrationTransform();
    QJsonObject directional;
    directional.insert(QStringLiteral("base"), image.directionalCalibrationBase());
    directional.insert(QStringLiteral("xx"), direction.m11());
    directional.insert(QStringLiteral("xy"), direction.m12());
    directional.insert(QStringLiteral("yx"), direction.m21());
    directional.insert(QStringLiteral("yy"), direction.m22());
    object.insert(QStringLiteral("directional_calibration"), directional);

    object.insert(QStringLiteral("calibration_millimeters"), image.calibrationMillimeters());
    insertPair(&object, "calibration_start_x", "calibration_start_y", image.calibrationStart());
    insertPair(&object, "calibration_end_x", "calibration_end_y", image.calibrationEnd());
    // The coordinates follow whether or not the point is set; the reader ignores them while the
    // flag is false. The alignment point below works the same way.
    object.insert(QStringLiteral("has_control_point"), image.hasControlPoint());
    insertPair(&object, "control_point_x", "control_point_y", image.controlPoint());
    object.insert(QStringLiteral("has_alignment_point"), image.hasAlignmentPoint());
    insertPair(&object, "alignment_point_x", "alignment_point_y", image.alignmentPoint());

    if (layer) {
        object.insert(QStringLiteral("synchronization_group_id"), image.synchronizationGroupId());
        object.insert(QStringLiteral("synchronization_reference_layer_id"), image.synchronizationReferenceLayerId());
        const QTransform s = image.synchronizationTransform();
        // The same row order as the key table, which the loop relies on.
        const double m[9] = {s.m11(), s.m12(), s.m13(), s.m21(), s.m22(), s.m23(), s.m31(), s.m32(), s.m33()};
        for (int i = 0; i < 9; ++i)
            object.insert(QLatin1String(kSynchronizationMatrixKeys[i]), m[i]);
        object.insert(QStringLiteral("synchronization_point_count"), image.synchronizationPointCount());
        object.insert(QStringLiteral("synchronization_inlier_count"), image.synchronizationInlierCount());
        object.insert(QStringLiteral("synchronized_millimeters_per_pixel"), image.synchronizedMillimetersPerPixel());
        object.insert(QStringLiteral("synchronization_points"), pointArray(image.synchronizationPoints()));
    }

    QJsonArray components;
    for (const DetectedComponent &component : image.detectedComponents())
        components.append(writeDetectedComponent(component));
    object.insert(QStringLiteral("detected_components"), components);

    for (const char *key : {"traces", "pads", "vias"}) {
        // The writer picks the list by its key, and objectArray asks it for the elements by
        // position. Adding a key here needs a matching case in RecordListWriter, otherwise the
        // array would come out empty.
        const RecordListWriter list(image, QLatin1String(key));
        object.insert(QLatin1String(key), objectArray(list.count(), [&list](qsizetype i) { return list.element(i); }));
    }

    if (layer) {
        QJsonArray holes;
        for (const MechanicalHole &hole : image.mechanicalHoles())
            holes.append(writeMechanicalHole(hole));
        object.insert(QStringLiteral("mechanical_holes"), holes);
    }

    QJsonArray areas;
    for (const CopperArea &area : image.copperAreas())
        areas.append(writeCopperArea(area));
    object.insert(QStringLiteral("copper_areas"), areas);

    object.insert(QStringLiteral("trace_width_calibration_px"), image.traceWidthCalibrationPixels());
    insertPair(&object, "trace_width_calibration_start_x", "trace_width_calibration_start_y",
               image.traceWidthCalibrationStart());
    insertPair(&object, "trace_width_calibration_end_x", "trace_width_calibration_end_y",
               image.traceWidthCalibrationEnd());
    object.insert(QStringLiteral("via_calibration_points"), pointArray(image.viaCalibrationPoints()));
    object.insert(QStringLiteral("solder_calibration_points"), pointArray(image.solderCalibrationPoints()));
    // Boxes that were derived while reading are written like stored ones, so the next reading
    // finds them in the file and does not derive them again.
    object.insert(QStringLiteral("via_calibration_bounds"), rectArray(image.viaCalibrationBounds()));
    object.insert(QStringLiteral("solder_calibration_bounds"), rectArray(image.solderCalibrationBounds()));
    return object;
}

} // namespace

// An unknown key selects List::None, which behaves as an empty list. The scale is asked for once,
// here, rather than for each VIA; for the other lists it is not needed and stays 0.0. Its
// initializer reads m_list, so m_list has to be declared before it in the class.
RecordListWriter::RecordListWriter(const ProjectImage &image, const QString &key)
    : m_image(image), m_list(key == QLatin1String("traces") ? List::Traces
                             : key == QLatin1String("pads") ? List::Pads
                             : key == QLatin1String("vias") ? List::Vias
                                                            : List::None),
      m_millimetersPerPixel(m_list == List::Vias ? image.millimetersPerPixel() : 0.0) {}

// Gives 0 for an unknown key, so a loop up to count() does not reach element().
qsizetype RecordListWriter::count() const {
    switch (m_list) {
    case List::Traces:
        return m_image.traces().size();
    case List::Pads:
        return m_image.pads().size();
    case List::Vias:
        return m_image.vias().size();
    case List::None:
        break;
    }
    return 0;
}

// The index must lie between 0 and count() - 1: QList's at() checks it only in builds with
// assertions. Each call builds a new object, so a long list can be written without holding all its
// elements in JSON form at once.
QJsonObject RecordListWriter::element(qsizetype index) const {
    switch (m_list) {
    case List::Traces:
        return writeCadTrace(m_image.traces().at(index));
    case List::Pads:
        return writeCadPad(m_image.pads().at(index));
    case List::Vias:
        return writeCadVia(m_image.vias().at(index), m_millimetersPerPixel);
    case List::None:
        break;
    }
    return QJsonObject();
}

// Gives an element's ID, or with link set the inter-layer link of a VIA, without building its JSON
// object. Traces and pads have no link and answer with an empty text. The result refers to the
// text inside the record, so do not keep it beyond a change of that list.
const QString &RecordListWriter::ownText(qsizetype index, bool link) const {
    // Static because the function returns a reference; an ordinary local string would be gone when
    // the caller reads it.
    static const QString none;
    switch (m_list) {
    case List::Traces:
        return link ? none : m_image.traces().at(index).id;
    case List::Pads:
        return link ? none : m_image.pads().at(index).id;
    case List::Vias:
        return link ? m_image.vias().at(index).inter_layer_link_id : m_image.vias().at(index).id;
    case List::None:
        break;
    }
    return none;
}

// Gives a record for any object, even an empty one, which yields the defaults. A caller that needs
// to refuse bad input has to check the JSON itself.
ProjectImage readProjectLayer(const QJsonObject &object) {
    return readRecord(object, RecordKind::Layer);
}

QJsonObject writeProjectLayer(const ProjectImage &layer) {
    return writeRecord(layer, RecordKind::Layer);
}

// Keys that belong to layers alone are ignored if a photo record contains them, and its VIAs keep
// the radius they were stored with.
ProjectImage readProjectPhoto(const QJsonObject &object) {
    return readRecord(object, RecordKind::Photo);
}

QJsonObject writeProjectPhoto(const ProjectImage &photo) {
    return writeRecord(photo, RecordKind::Photo);
}

// Accepts two forms: an empty object, which stands for base 0 and the identity matrix, or one with
// all five numbers. If one of them is missing or not a number the answer is false and the image
// has not been touched. Otherwise the answer is that of setDirectionalCalibration, which can still
// refuse the values.
bool readDirectionalCalibration(ProjectImage *image, const QJsonObject &object) {
    static const char *const kKeys[] = {"base", "xx", "xy", "yx", "yy"};
    if (!object.isEmpty()) {
        for (const char *key : kKeys) {
            if (!object.value(QLatin1String(key)).isDouble())
                return false;
        }
    }
    // The fallbacks take effect for the empty object only, as any other has been shown to hold all
    // five numbers. xx, xy, yx and yy go to m11, m12, m21 and m22, the same assignment the writer
    // uses.
    const double base = number(object, "base", 0.0);
    const QTransform matrix(number(object, "xx", 1.0), number(object, "xy", 0.0), number(object, "yx", 0.0),
                            number(object, "yy", 1.0), 0.0, 0.0);
    return image->setDirectionalCalibration(base, matrix);
}

// Without a "source_view" object the three settings get their defaults: no rotation and no
// mirroring.
void readSourceView(const QJsonObject &record, ProjectImage *image) {
    const QJsonObject view = record.value(QLatin1String("source_view")).toObject();
    int rotation = integer(view, "rotation", 0);
    // Only quarter turns are kept: 45 becomes 0, while -90 and 450 pass this test and are left to
    // normalizeRotationDegrees.
    if (rotation % 90 != 0)
        rotation = 0;
    image->sourceViewRotationDegrees = ProjectImage::normalizeRotationDegrees(rotation);
    image->sourceViewMirrorHorizontal = flag(view, "mirror_horizontal", false);
    image->sourceViewMirrorVertical = flag(view, "mirror_vertical", false);
}

// Writes the view even when it is neutral, under the keys that readSourceView expects.
void writeSourceView(QJsonObject *record, const ProjectImage &image) {
    QJsonObject view;
    view.insert(QStringLiteral("rotation"), image.sourceViewRotationDegrees);
    view.insert(QStringLiteral("mirror_horizontal"), image.sourceViewMirrorHorizontal);
    view.insert(QStringLiteral("mirror_vertical"), image.sourceViewMirrorVertical);
    record->insert(QStringLiteral("source_view"), view);
}
