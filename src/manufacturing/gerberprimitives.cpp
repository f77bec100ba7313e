/*
 * Turns the traces, pads, VIAs and footprint pads of a CAD layer into draws and flashes of a
 * Gerber layer, and gives component instances their reference designators. Each add function
 * checks its object, maps it to board millimetres with Y up, gets an aperture id from
 * ensureAperture and appends one primitive that refers to it. Every failure returns before the
 * Gerber layer or the statistics are touched, so a refused object leaves nothing half added. Ids
 * are derived from keys of the properties and not from a counter, so equal input gives equal ids
 * in whatever order objects arrive. The caches for attribute maps and aperture ids are per thread
 * and need no locking.
 */
#include "gerberprimitives.h"

#include "gerberidentity.h"
#include "inversecalibrationwithoffset.h"
#include "manufacturinglayers.h"
#include "objectidentity.h"

#include <QLineF>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace Gerber {

namespace {

// Joins the parts of a key, so that neighbouring parts cannot run together: "a" with "bc" and "ab"
// with "c" stay different keys.
constexpr QChar kUnitSeparator(0x001F);
// Largest distance of a synchronized VIA from its MASTER centre that is still snapped onto it (0.05 mm plus the
// margin that lets a value printed as the limit pass).
constexpr double kMasterSnapMillimeters = 0.050001;
// 180 / pi, for the radians that atan2 returns.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Returns false in every case, so a caller can write `return fail(...)`; a null `error` only drops
// the message.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool isFinite(double value) {
    return std::isfinite(value);
}

bool isFinitePoint(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// Trimmed and in upper case, so stray blanks or lower case in the stored text do not change which
// layer type is recognised.
QString layerType(const ProjectImage &layer) {
    return layer.gerberLayerType().trimmed().toUpper();
}

// Footprint pads have no kind here: addFootprintPadFlashes chooses their function itself.
enum class ObjectKind { Trace, Pad, Via };

// The "AperFunction" of a drawn object by the type of the CAD layer it lies on; empty for none.
QString apertureFunction(const QString &typeText, ObjectKind kind) {
    using ManufacturingLayers::Type;
    // A type text that is not recognised is no error: the aperture just gets no "AperFunction".
    const std::optional<Type> type = ManufacturingLayers::typeFromText(typeText);
    if (!type)
        return QString();
    switch (*type) {
    case Type::Copper:
        switch (kind) {
        case ObjectKind::Trace:
            return QStringLiteral("Conductor");
        case ObjectKind::Pad:
            return QStringLiteral("OtherPad,Manual");
        case ObjectKind::Via:
            return QStringLiteral("ViaPad");
        }
        // The inner switch returns for each of its three kinds; the break keeps any other value
        // from falling into the next layer type and leads to the empty result at the end.
        break;
    case Type::SolderMask:
        switch (kind) {
        case ObjectKind::Trace:
            return QString();
        case ObjectKind::Pad:
            return QStringLiteral("OtherPad,MaskOpening");
        case ObjectKind::Via:
            return QStringLiteral("ViaPad");
        }
        break;
    case Type::SolderPaste:
        switch (kind) {
        case ObjectKind::Trace:
            return QString();
        case ObjectKind::Pad:
            return QStringLiteral("SMDPad,CuDef");
        case ObjectKind::Via:
            return QStringLiteral("OtherPad,PasteOpening");
        }
        break;
    case Type::Silkscreen:
        // On a legend layer only pads and VIAs carry a function; a trace's aperture goes without
        // one, as on mask and paste layers.
        return kind == ObjectKind::Trace ? QString() : QStringLiteral("Other,Legend");
    case Type::BoardOutline:
        switch (kind) {
        case ObjectKind::Trace:
            return QStringLiteral("Profile");
        case ObjectKind::Pad:
            return QStringLiteral("OtherPad,Manual");
        case ObjectKind::Via:
            return QStringLiteral("Other,Legend");
        }
        break;
    }
    return QString();
}

// The one-entry map for an aperture, or an empty map when the function is empty. The result is
// returned by value, so a caller such as addPadFlashes can add entries to its own map without
// changing the one kept here.
AttributeMap functionAttributes(const QString &function) {
    // The objects of a layer ask for one function after the other: the map made last is handed out again, shared.
    thread_local QString lastFunction;
    thread_local AttributeMap last;
    thread_local bool made = false;
    if (made && function == lastFunction)
        return last;
    AttributeMap attributes;
    if (!function.isEmpty())
        attributes.insert(QStringLiteral("AperFunction"), function);
    lastFunction = function;
    last = attributes;
    made = true;
    return attributes;
}

// A trace's attributes: its object type and its status. Most traces of a layer have the same, so the map made last
// on a thread is handed out again (shared) while they stay the same.
AttributeMap traceAttributes(bool boardOutline, const QString &status) {
    thread_local bool lastOutline = false;
    thread_local QString lastStatus;
    thread_local AttributeMap last;
    // A finished map always has two entries, so an empty one means that nothing was made yet on
    // this thread. QString treats a null and an empty text as equal; the isNull comparison keeps a
    // trace with one of them from getting the map made for the other.
    if (!last.isEmpty() && boardOutline == lastOutline && status == lastStatus &&
        status.isNull() == lastStatus.isNull())
        return last;
    AttributeMap attributes;
    attributes.insert(QStringLiteral("ObjectType"),
                      boardOutline ? QStringLiteral("BOARD_OUTLINE") : QStringLiteral("TRACE"));
    attributes.insert(QStringLiteral("Status"), status);
    lastOutline = boardOutline;
    lastStatus = status;
    last = attributes;
    return attributes;
}

// The aperture's shape stays Rectangle and only these attributes mark it as rounded. They belong
// to the aperture key, so they must be set before ensureAperture is called; two pads of equal size
// but different radius then get two apertures.
void setRoundedRectangle(AttributeMap &attributes, double radiusMillimeters) {
    attributes.insert(QStringLiteral("GerberMacroShape"), QStringLiteral("RoundedRectangle"));
    attributes.insert(QStringLiteral("CornerRadiusMillimeters"), formatAttributeNumber(radiusMillimeters));
}

// These names go into apertureKey, and so into the digest: changing one changes the id of every
// aperture of that shape.
QString shapeName(ApertureShape shape) {
    switch (shape) {
    case ApertureShape::Circle:
        return QStringLiteral("CIRCLE");
    case ApertureShape::Rectangle:
        return QStringLiteral("RECTANGLE");
    case ApertureShape::Obround:
        return QStringLiteral("OVAL");
    case ApertureShape::Polygon:
        return QStringLiteral("POLYGON");
    }
    return QStringLiteral("UNKNOWN");
}

// Into [0, 360); 0 for a value that is not finite. Adding 0.0 turns -0 into 0, so both share one key.
double normalizedRotation(double degrees) {
    return normalizeDegrees360(degrees) + 0.0;
}

// The angle in degrees of the board vector from `from` to `to`.
double boardAngle(const QPointF &from, const QPointF &to) {
    // The result lies in -180 to 180 degrees; ensureAperture brings it into [0, 360). From (0, 0)
    // to (0, -1) gives -90, which is stored as 270.
    const QPointF d = to - from;
    return std::atan2(d.y(), d.x()) * kDegreesPerRadian;
}

// Fills in a primitive without checking anything. The polarity is always dark: nothing built here
// clears what lies below it.
Primitive makePrimitive(const QString &id, PrimitiveKind kind, const QString &apertureId, const QList<QPointF> &points,
                        const QString &cadLayerId, const QString &objectId, const AttributeMap &attributes) {
    Primitive primitive;
    primitive.id = id;
    primitive.kind = kind;
    primitive.apertureId = apertureId;
    primitive.points = points;
    primitive.darkPolarity = true;
    primitive.sourceLayerId = cadLayerId;
    primitive.sourceObjectId = objectId;
    primitive.attributes = attributes;
    return primitive;
}

// Identifies an object within its layer, so that the same object id on two CAD layers leads to two
// primitive ids.
QString objectKey(const QString &cadLayerId, const QString &objectId) {
    return cadLayerId + kUnitSeparator + objectId;
}

} // namespace

// The text that decides whether two apertures are the same: shape, width, height, rotation and
// then every attribute as name=value, in the order of the map. The rotation is normalized first,
// so -90 and 270 degrees give one key. An attribute added to an aperture therefore splits it from
// those without it, even at equal size.
QString apertureKey(ApertureShape shape, const QSizeF &size, double rotationDegrees, const AttributeMap &attributes) {
    QString key = shapeName(shape) + kUnitSeparator + formatAttributeNumber(size.width()) + kUnitSeparator +
                  formatAttributeNumber(size.height()) + kUnitSeparator +
                  formatAttributeNumber(normalizedRotation(rotationDegrees));
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        key += kUnitSeparator + it.key() + QLatin1Char('=') + it.value();
    return key;
}

namespace {

// The ids of the apertures a thread asked for last. An id is the digest of a key of many formatted numbers, and
// most objects of a layer share a handful of apertures: an id asked for again with the same properties (the same
// bits) is taken from here.
class RecentApertureIds {
public:
    // Looks through the few kept entries and, on a miss, computes the id and overwrites the entry
    // whose turn it is. A miss only costs time: the id depends on the arguments alone, so it comes
    // out the same whether or not it was kept.
    QString idOf(ApertureShape shape, const QSizeF &size, double rotationDegrees, const AttributeMap &attributes) {
        // Bits are compared instead of values, so a hit means exactly the same numbers. 0 and -0,
        // or -90 and 270 degrees, may take up two entries, but apertureKey still gives both the
        // same id.
        const std::array<quint64, 3> bits{std::bit_cast<quint64>(size.width()), std::bit_cast<quint64>(size.height()),
                                          std::bit_cast<quint64>(rotationDegrees)};
        for (const Entry &entry : m_entries) {
            // An empty id marks an entry that was never filled; without this test the default
            // values of a fresh entry could match a request and return an empty id.
            if (!entry.id.isEmpty() && entry.shape == shape && entry.bits == bits && entry.attributes == attributes)
                return entry.id;
        }
        // Entries are replaced in turn, 0 to 7 and then 0 again, regardless of how recently one
        // was hit.
        Entry &entry = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        entry.shape = shape;
        entry.bits = bits;
        entry.attributes = attributes;
        entry.id = stablePrimitiveId(QStringLiteral("aperture"), apertureKey(shape, size, rotationDegrees, attributes));
        return entry.id;
    }

private:
    struct Entry {
        ApertureShape shape = ApertureShape::Circle;
        std::array<quint64, 3> bits{};
        AttributeMap attributes;
        QString id;
    };
    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
};

} // namespace

// Returns the id of an aperture with these properties and appends it to the layer only if it is
// not there yet, so objects with equal properties share one definition. The order of
// `layer.apertures` is the order of first use.
QString ensureAperture(Layer &layer, ApertureShape shape, const QSizeF &size, double rotationDegrees,
                       const AttributeMap &attributes) {
    // Kept per thread and not per layer: the id does not depend on the layer, so it can be reused
    // from one layer to the next.
    thread_local RecentApertureIds recent;
    const QString id = recent.idOf(shape, size, rotationDegrees, attributes);
    // A kept id says nothing about this layer, as it may have been asked for on another one. The
    // layer's own list has to be searched each time.
    const bool present = std::any_of(layer.apertures.cbegin(), layer.apertures.cend(),
                                     [&](const Aperture &aperture) { return aperture.id == id; });
    if (!present) {
        Aperture aperture;
        aperture.id = id;
        aperture.shape = shape;
        aperture.size = size;
        aperture.vertexCount = 0;
        // Stored in the same normalized form that went into the key, so the definition does not
        // depend on which of two equal angles came first.
        aperture.rotationDegrees = normalizedRotation(rotationDegrees);
        aperture.attributes = attributes;
        layer.apertures.append(aperture);
    }
    return id;
}

// The pad's rectangle in layer pixels, moved by its placement offset. addPadFlashes takes both the
// flash position and the fallback size from it.
QRectF padRectPixels(const CADPad &pad) {
    return QRectF(pad.rect).translated(finiteOffsetOrZero(pad.placement_offset_px));
}

// Adds the whole trace as one draw through all its points, with a round aperture as wide as the
// trace. Returns true for a skipped trace as well; false means that the trace is invalid or cannot
// be mapped.
bool addTraceDraws(const ProjectImage &cadLayer, const CADTrace &trace, const BoardCoordinateSystem &coordinates,
                   Layer &gerberLayer, MappedDocument &mapped, QString *error) {
    // Only a message needs the description.
    const auto description = [&trace] { return describeObject(QStringLiteral("TRACE"), trace.id); };
    // Comes before the validity check on purpose of order: an unfinished trace may still have a
    // single point or no width, and must lead to a note and not to an error.
    if (trace.unfinished) {
        ++mapped.statistics.skippedUnfinishedTraceCount;
        mapped.notes.append(QStringLiteral("Skipped unfinished ") + description() + QStringLiteral(" on layer '") +
                            cadLayer.id() + QStringLiteral("'."));
        return true;
    }
    // Two points are the least that make a line. The separate test for a finite width is needed
    // because NaN would pass `<= 0.0`.
    if (trace.id.trimmed().isEmpty() || trace.points.size() < 2 || !isFinite(trace.width_mm) || trace.width_mm <= 0.0)
        return fail(error, QStringLiteral("Invalid ") + description() + QStringLiteral(" on CAD layer '") +
                               cadLayer.id() + "'.");

    QList<QPointF> points;
    const QPolygonF polygon = tracePolygon(trace);
    points.reserve(polygon.size());
    for (const QPointF &pixel : polygon) {
        // One point that cannot be mapped refuses the whole trace; leaving it out would join its
        // neighbours by a line that was never drawn.
        const std::optional<QPointF> board = coordinates.toBoardYUp(pixel);
        if (!board)
            return fail(error, QStringLiteral("Cannot transform ") + description() + QLatin1Char('.'));
        points.append(*board);
    }

    const QString type = layerType(cadLayer);
    // An unrecognised type text yields an empty optional, which is unequal to BoardOutline, so
    // such a layer's traces are marked as TRACE.
    const AttributeMap attributes = traceAttributes(
        ManufacturingLayers::typeFromText(type) == ManufacturingLayers::Type::BoardOutline, trace.status);
    const QString apertureId =
        ensureAperture(gerberLayer, ApertureShape::Circle, QSizeF(trace.width_mm, trace.width_mm), 0.0,
                       functionAttributes(apertureFunction(type, ObjectKind::Trace)));
    gerberLayer.primitives.append(
        makePrimitive(stablePrimitiveId(QStringLiteral("draw"), objectKey(cadLayer.id(), trace.id)),
                      PrimitiveKind::Draw, apertureId, points, cadLayer.id(), trace.id, attributes));
    ++mapped.statistics.traceDrawCount;
    return true;
}

// Adds one flash at the pad's centre. Size and rotation go into the aperture, the pin number and
// status into the primitive, so pads that differ only in pin number still share an aperture.
bool addPadFlashes(const ProjectImage &cadLayer, const CADPad &pad, const BoardCoordinateSystem &coordinates,
                   Layer &gerberLayer, MappedDocument &mapped, QString *error) {
    // Only a message needs the description.
    const auto description = [&pad] { return describeObject(QStringLiteral("PAD"), pad.id); };
    if (pad.id.trimmed().isEmpty())
        return fail(error, QStringLiteral("Invalid ") + description() + QStringLiteral(" on CAD layer '") +
                               cadLayer.id() + "'.");

    const QRectF pixels = padRectPixels(pad);
    // A positive stored size wins; otherwise the pixel size is scaled. With no stored width, 20
    // pixels at a scale of 0.05 mm per pixel give 1.0 mm. Width and height are decided separately,
    // so one may be stored and the other scaled.
    const double width =
        isFinite(pad.width_mm) && pad.width_mm > 0.0 ? pad.width_mm : pixels.width() * coordinates.calibrationScale;
    const double height =
        isFinite(pad.height_mm) && pad.height_mm > 0.0 ? pad.height_mm : pixels.height() * coordinates.calibrationScale;
    // Checked after the fallback, so it also catches an empty rectangle or an unusable scale.
    if (!isFinite(width) || !isFinite(height) || width <= 0.0 || height <= 0.0 || !isFinite(pad.rotation_degrees))
        return fail(error, QStringLiteral("Invalid size or rotation of ") + description() + QLatin1Char('.'));

    const QString shapeText = pad.shape.trimmed().toUpper();
    // A rounded pad needs a radius above zero and below half its shorter side: for 2.0 x 1.0 mm,
    // 0.4 passes and 0.5 is refused.
    const bool rounded = shapeText == QLatin1String("ROUNDED_RECT") || shapeText == QLatin1String("ROUNDED_RECTANGLE");
    // The writer would refuse such a radius later, naming only an aperture hash.
    if (rounded && !(isFinite(pad.corner_radius_mm) && pad.corner_radius_mm > 0.0 &&
                     pad.corner_radius_mm < std::min(width, height) * 0.5))
        return fail(error, QStringLiteral("Invalid corner radius of ") + description() +
                               QStringLiteral(" on CAD layer '") + cadLayer.id() + QStringLiteral("'."));

    const QPointF centerPixel = pixels.center();
    const std::optional<QPointF> center = coordinates.toBoardYUp(centerPixel);
    if (!center)
        return fail(error, QStringLiteral("Cannot transform ") + description() + QLatin1Char('.'));

    // The pad's rotation is measured in the layer's calibrated pixel axes; its direction is carried onto the board.
    const double radians = pad.rotation_degrees * std::numbers::pi / 180.0;
    // A unit vector along the pad's width, taken into layer pixels. It is added to the centre and
    // both points are mapped, so the angle between them includes every flip or turn of the board
    // mapping. If that mapping only flips Y, a direction of 30 degrees arrives as -30 and is
    // stored as 330.
    const QPointF direction =
        inverseCalibrationWithOffset(cadLayer, QPointF()).map(QPointF(std::cos(radians), std::sin(radians)));
    const std::optional<QPointF> along = coordinates.toBoardYUp(centerPixel + direction);
    if (!along)
        return fail(error, QStringLiteral("Cannot transform ") + description() + QLatin1Char('.'));
    const double rotation = boardAngle(*center, *along);

    const QString type = layerType(cadLayer);
    AttributeMap apertureAttributes = functionAttributes(apertureFunction(type, ObjectKind::Pad));
    // Any shape text not matched below stays a rectangle without an error. A rounded pad stays one
    // too and differs only by its attributes.
    ApertureShape shape = ApertureShape::Rectangle;
    if (shapeText == QLatin1String("ROUND") || shapeText == QLatin1String("CIRCLE"))
        shape = ApertureShape::Circle;
    else if (shapeText == QLatin1String("OVAL"))
        shape = ApertureShape::Obround;
    else if (rounded)
        setRoundedRectangle(apertureAttributes, pad.corner_radius_mm);

    AttributeMap attributes;
    attributes.insert(QStringLiteral("ObjectType"), QStringLiteral("PAD"));
    attributes.insert(QStringLiteral("PinNumber"), pad.pin_number);
    attributes.insert(QStringLiteral("Status"), pad.status);
    // Must follow setRoundedRectangle, because the id is computed from the finished attributes.
    const QString apertureId = ensureAperture(gerberLayer, shape, QSizeF(width, height), rotation, apertureAttributes);
    gerberLayer.primitives.append(
        makePrimitive(stablePrimitiveId(QStringLiteral("flash"), objectKey(cadLayer.id(), pad.id)),
                      PrimitiveKind::Flash, apertureId, {*center}, cadLayer.id(), pad.id, attributes));
    ++mapped.statistics.padFlashCount;
    return true;
}

// Adds one round flash for the VIA. With a known link its position is that of the MASTER VIA, so
// linked VIAs on different layers come out at exactly the same coordinates and not merely close to
// each other.
bool addViaFlashes(const ProjectImage &cadLayer, const CADVia &via, const BoardCoordinateSystem &coordinates,
                   const QHash<QString, QPointF> &linkCenters, Layer &gerberLayer, MappedDocument &mapped,
                   QString *error) {
    // Only a message needs the description.
    const auto description = [&via] { return describeObject(QStringLiteral("VIA"), via.id); };
    // The pixel radius must be valid even when the VIA has a stored diameter.
    if (via.id.trimmed().isEmpty() || !isFinite(via.radius_px) || via.radius_px <= 0.0)
        return fail(error, QStringLiteral("Invalid ") + description() + QStringLiteral(" on CAD layer '") +
                               cadLayer.id() + "'.");

    // The precise centre is preferred when there is one, as it feeds the distance check against
    // the MASTER below.
    const QPointF pixel = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
    std::optional<QPointF> center = coordinates.toBoardYUp(pixel);
    if (!center)
        return fail(error, QStringLiteral("Cannot transform ") + description() + QLatin1Char('.'));

    const QString link = via.inter_layer_link_id.trimmed();
    // An empty link is never looked up. A VIA without a link, or with one that has no stored
    // centre, keeps its own position.
    const auto master = link.isEmpty() ? linkCenters.cend() : linkCenters.constFind(link);
    if (master != linkCenters.cend()) {
        if (!isFinitePoint(*master))
            return fail(error, QStringLiteral("Synchronized VIA link '") + link +
                                   QStringLiteral("' has an invalid canonical manufacturing center."));
        const double distance = QLineF(*center, *master).length();
        // Written as a negated `<=` so that a NaN distance is refused too. A VIA 0.04 mm away is
        // moved onto the MASTER centre; one 0.06 mm away is an error, since moving it would hide a
        // wrong pairing.
        if (!(distance <= kMasterSnapMillimeters))
            return fail(error, QStringLiteral("Synchronized VIA link '%1' differs by %2 mm from its MASTER center "
                                              "(allowed %3 mm). Correct the VIA pairing or layer synchronization.")
                                   .arg(link, QString::number(distance, 'f', 3), QString::number(0.05, 'f', 3)));
        center = *master;
    }

    // One rule for the VIA's copper everywhere: its stored diameter, else its radius at the layer's own scale.
    const double diameter = viaCopperDiameterMillimeters(via, cadLayer.millimetersPerPixel());
    AttributeMap attributes;
    attributes.insert(QStringLiteral("ObjectType"), QStringLiteral("VIA"));
    // The attribute keeps the link id as stored, while the lookup above used the trimmed text.
    attributes.insert(QStringLiteral("InterLayerLinkId"), via.inter_layer_link_id);
    attributes.insert(QStringLiteral("Status"), via.status);
    const QString apertureId =
        ensureAperture(gerberLayer, ApertureShape::Circle, QSizeF(diameter, diameter), 0.0,
                       functionAttributes(apertureFunction(layerType(cadLayer), ObjectKind::Via)));
    gerberLayer.primitives.append(
        makePrimitive(stablePrimitiveId(QStringLiteral("flash"), objectKey(cadLayer.id(), via.id)),
                      PrimitiveKind::Flash, apertureId, {*center}, cadLayer.id(), via.id, attributes));
    ++mapped.statistics.viaFlashCount;
    return true;
}

// Adds one flash for a pad of a placed component. The pad is given in footprint millimetres, so
// its centre and two of its corners are placed through the instance first and then mapped like any
// other point. `referenceDesignator` is passed in and copied as it is.
bool addFootprintPadFlashes(const ProjectImage &cadLayer, const ComponentLibrary::ComponentInstance &instance,
                            const ComponentLibrary::FootprintPad &pad, const QString &referenceDesignator,
                            const BoardCoordinateSystem &coordinates, Layer &gerberLayer, MappedDocument &mapped,
                            QString *error) {
    // Only a message needs the description.
    const auto naming = [&] {
        return QStringLiteral("footprint PAD '") + pad.id + QStringLiteral("' in component instance '") + instance.id +
               "'.";
    };
    // Made from the instance id and the pad id; it serves as the source object id, since a pad id
    // alone does not tell which component it belongs to.
    const QString componentPadId = makeComponentPadId(instance.id, pad.id);
    const double width = pad.size_mm.width();
    const double height = pad.size_mm.height();
    if (instance.id.trimmed().isEmpty() || pad.id.trimmed().isEmpty() || componentPadId.isEmpty() || !isFinite(width) ||
        !isFinite(height) || width <= 0.0 || height <= 0.0 || !isFinite(instance.rotation_degrees) ||
        !isFinite(pad.rotation_degrees))
        return fail(error, QStringLiteral("Invalid ") + naming());

    // The way to the board leads through the layer's pixels, so without a valid scale the pad
    // cannot be placed, even though its size is already in millimetres.
    const double mmPerPixel = cadLayer.millimetersPerPixel();
    if (!isFinite(mmPerPixel) || mmPerPixel <= 0.0)
        return fail(error, QStringLiteral("Cannot transform footprint PAD '") + pad.id +
                               QStringLiteral("' because CAD layer '") + cadLayer.id() +
                               QStringLiteral("' has no valid calibration."));

    // Footprint millimetres are placed in the layer's millimetre frame, then taken to its pixels and the board.
    const auto toBoard = [&](const QPointF &layerMillimeters) {
        return coordinates.toBoardYUp(cadLayer.mapMillimetersToPixel(layerMillimeters));
    };
    const std::optional<QPointF> center = toBoard(mapFootprintPadCenterToBoard(instance, pad));
    if (!center)
        return fail(error, QStringLiteral("Cannot transform ") + naming());

    AttributeMap apertureAttributes;
    // Does not depend on the type of the CAD layer, unlike the function of traces, pads and VIAs.
    apertureAttributes.insert(QStringLiteral("AperFunction"), QStringLiteral("SMDPad,CuDef"));
    ApertureShape shape = ApertureShape::Rectangle;
    switch (pad.shape) {
    case ComponentLibrary::PadShape::ROUNDED_RECTANGLE: {
        const double ratio = pad.roundrect_radius_ratio;
        // The ratio is the corner radius divided by the shorter side, so 0.5 is the largest that
        // fits.
        if (!isFinite(ratio) || ratio < 0.0 || ratio > 0.5)
            return fail(error, QStringLiteral("Invalid corner radius ratio for ") + naming());
        // At 0.5 the short ends are full half circles, which is an obround. Below that the radius
        // is computed: 2.0 x 1.0 mm at a ratio of 0.25 gives 0.25 mm. A ratio of 0 leaves a plain
        // rectangle.
        if (ratio == 0.5)
            shape = ApertureShape::Obround;
        else if (ratio > 0.0)
            setRoundedRectangle(apertureAttributes, std::min(width, height) * ratio);
        break;
    }
    case ComponentLibrary::PadShape::ROUND:
        shape = ApertureShape::Circle;
        break;
    case ComponentLibrary::PadShape::OVAL:
        shape = ApertureShape::Obround;
        break;
    case ComponentLibrary::PadShape::RECTANGLE:
    default:
        break;
    }
    // A drilled pad replaces the SMD function set above. The drill diameter becomes part of the
    // aperture key, so pads of equal copper but different drills do not share an aperture.
    if (pad.drill_diameter_mm > 0.0) {
        apertureAttributes.insert(QStringLiteral("AperFunction"), QStringLiteral("ComponentPad"));
        apertureAttributes.insert(QStringLiteral("DrillDiameterMillimeters"),
                                  formatAttributeNumber(pad.drill_diameter_mm));
    }

    // The direction of the pad's width on the board, from its first two placed corners.
    const QPolygonF corners = footprintPadBoardPolygon(instance, pad);
    // corners.at(0) and corners.at(1) below rely on this check.
    if (corners.size() != 4)
        return fail(error, QStringLiteral("Cannot determine orientation of ") + naming());
    const std::optional<QPointF> first = toBoard(corners.at(0));
    const std::optional<QPointF> second = toBoard(corners.at(1));
    // Two corners that fall together have no direction, and atan2 would turn rounding noise into
    // an angle. The negated comparison refuses a NaN length as well.
    if (!first || !second || !(QLineF(*first, *second).length() > 1e-6))
        return fail(error, QStringLiteral("Cannot transform orientation of ") + naming());
    const double rotation = boardAngle(*first, *second);

    AttributeMap attributes;
    attributes.insert(QStringLiteral("ObjectType"), QStringLiteral("FOOTPRINT_PAD"));
    attributes.insert(QStringLiteral("ComponentInstanceId"), instance.id);
    attributes.insert(QStringLiteral("ReferenceDesignator"), referenceDesignator);
    attributes.insert(QStringLiteral("PinNumber"), pad.pin_number);
    const QString apertureId = ensureAperture(gerberLayer, shape, QSizeF(width, height), rotation, apertureAttributes);
    // The prefix differs from the "flash" of drawn pads and VIAs, which keeps the ids of the two
    // groups apart.
    gerberLayer.primitives.append(
        makePrimitive(stablePrimitiveId(QStringLiteral("component_flash"), objectKey(cadLayer.id(), componentPadId)),
                      PrimitiveKind::Flash, apertureId, {*center}, cadLayer.id(), componentPadId, attributes));
    ++mapped.statistics.footprintPadFlashCount;
    return true;
}

// Maps each instance id to its designator: the trimmed given one, or a new FP number for a
// placeholder. It takes two passes, because the numbers already in use must all be known before
// the first is handed out. Given "FP7", "REF**", "R1" and an empty text, the placeholders become
// FP8 and FP9. Given designators that repeat are kept as they are.
QHash<QString, QString> resolveReferenceDesignators(const QList<ComponentLibrary::ComponentInstance> &instances) {
    // Matched against upper-case text, so "fp7" counts as number 7 too.
    static const QRegularExpression fpNumber(QStringLiteral("^FP([0-9]+)$"));
    const auto isPlaceholder = [](const QString &designator) {
        const QString text = designator.trimmed().toUpper();
        return text.isEmpty() || text == QLatin1String("REF**");
    };

    QHash<QString, QString> resolved;
    QSet<QString> used;
    qint64 highest = 0;
    for (const ComponentLibrary::ComponentInstance &instance : instances) {
        if (isPlaceholder(instance.reference_designator))
            continue;
        const QString designator = instance.reference_designator.trimmed();
        resolved.insert(instance.id, designator);
        const QString upper = designator.toUpper();
        // Collected in upper case, so a new "FP8" is also held to collide with a given "fp8".
        used.insert(upper);
        const QRegularExpressionMatch match = fpNumber.match(upper);
        if (match.hasMatch()) {
            bool ok = false;
            // `ok` turns false when the digits do not fit 64 bits; such a number is left out of
            // the count.
            const qint64 number = match.captured(1).toLongLong(&ok);
            // Numbers too large to count on from cannot collide with the candidates counted up from the highest.
            if (ok && number < std::numeric_limits<qint64>::max() / 2)
                highest = std::max(highest, number);
        }
    }
    // Without any given FP number this starts at 1.
    qint64 next = highest + 1;
    for (const ComponentLibrary::ComponentInstance &instance : instances) {
        if (!isPlaceholder(instance.reference_designator))
            continue;
        QString candidate = QStringLiteral("FP") + QString::number(next++);
        // `next` starts above every counted number; the loop steps over any designator that is
        // nevertheless taken.
        while (used.contains(candidate))
            candidate = QStringLiteral("FP") + QString::number(next++);
        used.insert(candidate);
        resolved.insert(instance.id, candidate);
    }
    return resolved;
}

} // namespace Gerber
