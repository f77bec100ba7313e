/*
 * Keeps the settings of one photo or layer record within range and converts its pixels to
 * millimetres. Setters normalize or clamp what they are given, so the getters can rely on stored
 * values. The manufacturing type, side and index are worked out from the layer kind and slot when
 * none is stored, each getter building on the one before. The mapping methods share one transform,
 * built from the control point, the directional calibration and the scale, so a change to any of
 * these shifts every measurement.
 */
#include "projectimage.h"

#include "manufacturinglayers.h"

#include <QLineF>

#include <cmath>

namespace {

// max(min(x, upper), lower) with NaN storing the lower bound.
double clampOrLower(double value, double lower, double upper) {
    // Both comparisons below are false for NaN, so without this test NaN would be returned and
    // stored.
    if (std::isnan(value))
        return lower;
    return value < lower ? lower : (value > upper ? upper : value);
}

QTransform linearPart(const QTransform &t) {
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0.0, 0.0);
}

// A transform that cannot be inverted gives the identity, so callers get their input back
// unchanged instead of a failure.
QTransform invertedOrIdentity(const QTransform &t) {
    bool invertible = false;
    const QTransform inverse = t.inverted(&invertible);
    return invertible ? inverse : QTransform();
}

} // namespace

void ProjectImage::setPhotoUnderlayLayerId(const QString &id) {
    if (id != m_photoUnderlayLayerId) {
        // The previous replacement-photo fit no longer applies to another photo.
        m_photoUnderlayFitPoints.clear();
        m_photoUnderlayOffset = QPointF(0.0, 0.0);
        m_photoUnderlayRotationDegrees = 0.0;
        m_photoUnderlayRotationPivot = 0;
    }
    // Setting the same id again keeps the fit.
    m_photoUnderlayLayerId = id;
}

// Case and surrounding spaces are ignored, so " cad " stores CAD; any other text, empty included,
// becomes WORKING_COPY.
void ProjectImage::setLayerKind(const QString &kind) {
    const QString normalized = kind.trimmed().toUpper();
    if (normalized == QLatin1String("CROP") || normalized == QLatin1String("CAD"))
        m_layerKind = normalized;
    else
        m_layerKind = QStringLiteral("WORKING_COPY");
}

void ProjectImage::setColor(const QString &color) {
    const QString trimmed = color.trimmed();
    m_color = trimmed.isEmpty() ? QStringLiteral("#ffdc00") : trimmed;
}

void ProjectImage::setOpacity(double opacity) {
    m_opacity = clampOrLower(opacity, 0.0, 1.0);
}

QString ProjectImage::gerberLayerType() const {
    if (!m_gerberLayerType.isEmpty())
        return m_gerberLayerType;
    return m_layerKind == QLatin1String("CAD") ? ManufacturingLayers::text(ManufacturingLayers::Type::Copper)
                                               : QString();
}

QString ProjectImage::gerberLayerSide() const {
    if (!m_gerberLayerSide.isEmpty())
        return m_gerberLayerSide;
    // Only CAD layers get a derived side. The slot decides first, and the layer type is asked only
    // when the slot names no side.
    if (m_layerKind != QLatin1String("CAD"))
        return QString();
    using ManufacturingLayers::Side;
    const QString s = m_slot.trimmed().toUpper();
    if (s == QLatin1String("TOP"))
        return ManufacturingLayers::text(Side::Top);
    if (s == QLatin1String("BOTTOM"))
        return ManufacturingLayers::text(Side::Bottom);
    if (s.startsWith(QLatin1String("MIDDLE")))
        return ManufacturingLayers::text(Side::Inner);
    // A type that lies on one side only (the board outline) is on that side.
    if (const std::optional<ManufacturingLayers::Type> type = ManufacturingLayers::typeFromText(gerberLayerType())) {
        if (const ManufacturingLayers::RoleRow *role = ManufacturingLayers::onlyRoleOf(*type))
            return ManufacturingLayers::text(role->side);
    }
    return QString();
}

// A stored index wins whatever the side. Otherwise only inner layers have one, read from the slot:
// "MIDDLE_3" gives 3, while a plain "MIDDLE" leaves no number and gives 1.
int ProjectImage::gerberLayerIndex() const {
    if (m_gerberLayerIndex >= 1)
        return m_gerberLayerIndex;
    if (gerberLayerSide() != ManufacturingLayers::text(ManufacturingLayers::Side::Inner))
        return 0;
    QString s = m_slot.trimmed().toUpper();
    s.remove(QStringLiteral("MIDDLE"));
    s.remove(QLatin1Char('_'));
    bool ok = false;
    const int n = s.toInt(&ok, 10);
    return (!ok || n < 1) ? 1 : n;
}

// An unknown type is stored as empty, which makes the getter derive the type again.
void ProjectImage::setGerberLayerType(const QString &type) {
    const QString normalized = type.trimmed().toUpper();
    m_gerberLayerType = ManufacturingLayers::typeFromText(normalized) ? normalized : QString();
}

void ProjectImage::setGerberLayerSide(const QString &side) {
    const QString normalized = side.trimmed().toUpper();
    m_gerberLayerSide = ManufacturingLayers::sideFromText(normalized) ? normalized : QString();
}

void ProjectImage::setGerberLayerIndex(int index) {
    m_gerberLayerIndex = index < 1 ? 0 : index;
}

// All checks come before the first assignment, so a refused call leaves the earlier calibration as
// it was. A base of 0 stores the identity, but the matrix passed with it must still be valid.
bool ProjectImage::setDirectionalCalibration(double base, const QTransform &matrix) {
    if (!std::isfinite(base) || base < 0.0)
        return false;
    if (!matrix.isAffine())
        return false;
    if (!std::isfinite(matrix.m11()) || !std::isfinite(matrix.m12()) || !std::isfinite(matrix.m21()) ||
        !std::isfinite(matrix.m22()))
        return false;
    if (matrix.dx() != 0.0 || matrix.dy() != 0.0)
        return false;
    const double determinant = matrix.m11() * matrix.m22() - matrix.m12() * matrix.m21();
    // Written as a negated comparison so that a NaN determinant, possible when huge finite entries
    // overflow, is refused too. Mirroring matrices have a negative determinant and fail here.
    if (!(determinant > 1e-12))
        return false;
    if (!matrix.isInvertible())
        return false;
    m_directionalCalibrationBase = base;
    m_directionalCalibrationTransform = base > 0.0 ? matrix : QTransform();
    return true;
}

void ProjectImage::setControlPoint(const QPoint &point) {
    m_controlPoint = point;
    m_hasControlPoint = true;
}

void ProjectImage::setAlignmentPoint(const QPoint &point) {
    m_alignmentPoint = point;
    m_hasAlignmentPoint = true;
}

void ProjectImage::clearAlignmentPoint() {
    m_alignmentPoint = QPoint(0, 0);
    m_hasAlignmentPoint = false;
}

void ProjectImage::setTraceWidthCalibrationLine(const QPoint &start, const QPoint &end) {
    m_traceWidthCalibrationStart = start;
    m_traceWidthCalibrationEnd = end;
}

int ProjectImage::normalizeRotationDegrees(int degrees) {
    // The remainder of a negative number is negative in C++, hence the added turn: -90 gives -90,
    // then 270; 360 gives 0.
    return ((degrees % 360) + 360) % 360;
}

void ProjectImage::setCanvasRotationDegrees(int degrees) {
    m_canvasRotationDegrees = normalizeRotationDegrees(degrees);
}

void ProjectImage::setCanvasFineRotationDegrees(double degrees) {
    m_canvasFineRotationDegrees = clampOrLower(degrees, -180.0, 180.0);
}

void ProjectImage::setCanvasFineScale(double scale) {
    m_canvasFineScale = clampOrLower(scale, 0.01, 10.0);
}

void ProjectImage::setCanvasFineTranslationX(double x) {
    m_canvasFineTranslationX = clampOrLower(x, -1000000.0, 1000000.0);
}

void ProjectImage::setCanvasFineTranslationY(double y) {
    m_canvasFineTranslationY = clampOrLower(y, -1000000.0, 1000000.0);
}

void ProjectImage::setRotationPivotAnchor(int anchor) {
    m_rotationPivotAnchor = anchor < 1 ? 0 : (anchor > 4 ? 4 : anchor);
}

// Looks at the measured line alone; a record scaled by directional calibration or synchronization
// can have a positive scale and still return false here.
bool ProjectImage::isCalibrated() const {
    return m_calibrationPixels > 0.0 && m_calibrationMillimeters > 0.0 && m_calibrationStart != m_calibrationEnd;
}

// The first positive source wins: directional base, synchronized scale, then the measured line,
// where 25.4 mm over 508 pixels gives 0.05. Zero means that no scale is known.
double ProjectImage::millimetersPerPixel() const {
    if (m_directionalCalibrationBase > 0.0)
        return m_directionalCalibrationBase;
    if (m_synchronizedMillimetersPerPixel > 0.0)
        return m_synchronizedMillimetersPerPixel;
    if (m_calibrationPixels > 0.0)
        return m_calibrationMillimeters / m_calibrationPixels;
    return 0.0;
}

QTransform ProjectImage::pixelToMillimeterTransform() const {
    const QPointF c = m_hasControlPoint ? QPointF(m_controlPoint) : QPointF(0.0, 0.0);
    const QTransform directional = hasDirectionalCalibration() ? m_directionalCalibrationTransform : QTransform();
    const double s = millimetersPerPixel();
    // Qt applies the left factor first: move the control point to the origin, correct directions,
    // then scale. With control point (100, 50), scale 0.05 and no directional matrix, pixel (300,
    // 50) becomes (200, 0), then (10, 0).
    return QTransform::fromTranslate(-c.x(), -c.y()) * directional * QTransform::fromScale(s, s);
}

QPointF ProjectImage::mapPixelToMillimeters(const QPointF &pixel) const {
    return pixelToMillimeterTransform().map(pixel);
}

QPointF ProjectImage::mapMillimetersToPixel(const QPointF &millimeters) const {
    // With no known scale the transform collapses everything to one point and has no inverse, so
    // the millimetre values come back unchanged.
    return invertedOrIdentity(pixelToMillimeterTransform()).map(millimeters);
}

// Both ends are mapped before measuring, because a directional matrix can stretch one axis more
// than another and a pixel length times the scale would miss that.
double ProjectImage::distanceMillimeters(const QPointF &a, const QPointF &b) const {
    const QTransform t = pixelToMillimeterTransform();
    return QLineF(t.map(a), t.map(b)).length();
}

QTransform ProjectImage::synchronizedDirectionalCalibration() const {
    const QTransform linear = linearPart(m_synchronizationTransform);
    const QTransform directional = hasDirectionalCalibration() ? m_directionalCalibrationTransform : QTransform();
    // Takes a synchronized vector back to the record's own pixel directions, corrects it there,
    // and turns it forward again.
    return invertedOrIdentity(linear) * directional * linear;
}

QPointF ProjectImage::synchronizedOffsetMillimeters(const QPointF &pixel) const {
    const QTransform &s = m_synchronizationTransform;
    // The length of one pixel step along x after synchronization. Dividing by it keeps the
    // synchronization's own scaling out of the result: if it doubles sizes, 0.05 becomes 0.025,
    // and 200 pixels, now 400, still measure 10 mm.
    const double e = QLineF(s.map(QPointF(0.0, 0.0)), s.map(QPointF(1.0, 0.0))).length();
    const double f = e > 0.0 ? millimetersPerPixel() / e : 0.0;
    const QPointF c = m_hasControlPoint ? QPointF(m_controlPoint) : QPointF(0.0, 0.0);
    // Subtracting the mapped control point cancels the synchronization's shift, leaving an offset
    // that keeps its rotation.
    const QPointF v = s.map(pixel) - s.map(c);
    return synchronizedDirectionalCalibration().map(v) * f;
}
