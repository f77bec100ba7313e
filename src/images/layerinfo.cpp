/*
 * Builds the property table shown for one photo or layer by reading a ProjectImage and turning
 * each value into text. Small helpers word the flags, the pivot and the mirroring, and a collector
 * gathers the rows in the order they are added, which is the order of the returned list. The
 * picture size comes from the record, with a header probe of the stored bytes as fallback. Records
 * of the CAD kind get a further block of rows at the end.
 */
#include "layerinfo.h"

#include "imagedecoding.h"
#include "layerstack.h"
#include "projectimage.h"

#include <QSize>

#include <cmath>

namespace {

// Fixed-point text with a decimal point, whatever the locale.
QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString setText(bool set) {
    return set ? QStringLiteral("Set") : QStringLiteral("Not set");
}

QString yesNo(bool yes) {
    return yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The value 2 has no case of its own and, like any number not listed, reads as the center.
QString pivotText(int anchor) {
    switch (anchor) {
    case 0:
        return QStringLiteral("Top left");
    case 1:
        return QStringLiteral("Top right");
    case 3:
        return QStringLiteral("Bottom left");
    case 4:
        return QStringLiteral("Bottom right");
    default:
        return QStringLiteral("Center");
    }
}

QString mirrorText(bool horizontal, bool vertical) {
    if (horizontal && vertical)
        return QStringLiteral("Horizontal + Vertical");
    if (horizontal)
        return QStringLiteral("Horizontal");
    if (vertical)
        return QStringLiteral("Vertical");
    return QStringLiteral("None");
}

// Collects the rows and marks how each value is to be treated: text() leaves valueIsData at its
// default of false for wording of the program, data() sets it for values shown as written.
// Choosing the wrong one changes whether the value follows the interface language.
class Rows {
public:
    void text(const char *property, const QString &value) { m_rows.append({QString::fromLatin1(property), value}); }
    void data(const char *property, const QString &value) {
        m_rows.append({QString::fromLatin1(property), value, true});
    }
    // Moves the list out, so it has to be the last call on the collector.
    QList<LayerInfoRow> take() { return std::move(m_rows); }

private:
    QList<LayerInfoRow> m_rows;
};

} // namespace

QList<LayerInfoRow> layerInfoRows(const ProjectImage &record) {
    QSize size(record.imageWidth(), record.imageHeight());
    qint64 decodedBytes = qint64(size.width()) * qint64(size.height()) * 4;
    // Reached when the recorded width or height is negative and there are bytes to ask. The probe
    // reads only the header. If it fails, size stays invalid and decodedBytes is 0, so both the
    // resolution and the memory row say Unknown.
    if (!size.isValid() && !record.imageData().isEmpty()) {
        const ImageProbe probe = probeImage(record.imageData());
        size = probe.size;
        decodedBytes = probe.decodedBytes;
    }

    Rows rows;
    rows.data("Source image", record.originalFilename());
    if (size.isValid())
        rows.data("Resolution", QStringLiteral("%1 x %2 px").arg(size.width()).arg(size.height()));
    else
        rows.text("Resolution", QStringLiteral("Unknown"));
    // An invalid size is not high resolution, so a picture of unknown size is listed as Standard.
    rows.text("Resolution mode",
              isHighResolution(size) ? QStringLiteral("High Resolution") : QStringLiteral("Standard"));
    // Megabytes of 1048576 bytes: 4000 x 3000 pixels take 48000000 bytes and show as ~45.8 MB.
    if (decodedBytes >= 1)
        rows.text("Decoded memory", QStringLiteral("~%1 MB").arg(fixed(double(decodedBytes) / 1048576.0, 1)));
    else
        rows.text("Decoded memory", QStringLiteral("Unknown"));
    rows.data("Calibration (mm)", fixed(record.calibrationMillimeters(), 3));
    rows.data("Calibration pixels", fixed(record.calibrationPixels(), 3));
    // The scale is measured, not read: the distance in millimetres of a one-pixel step along each
    // axis. X and Y are kept apart because the two steps may differ.
    rows.data("Scale (mm/px)", QStringLiteral("X %1 / Y %2")
                                   .arg(fixed(record.distanceMillimeters(QPointF(0, 0), QPointF(1, 0)), 6),
                                        fixed(record.distanceMillimeters(QPointF(0, 0), QPointF(0, 1)), 6)));

    // Coordinates are read only when the point is set; otherwise a dash keeps the row in place, so
    // the table has the same rows either way.
    const bool control = record.hasControlPoint();
    rows.text("Control point", setText(control));
    rows.data("Control point X (px)", control ? QString::number(record.controlPoint().x()) : QStringLiteral("-"));
    rows.data("Control point Y (px)", control ? QString::number(record.controlPoint().y()) : QStringLiteral("-"));
    const bool alignment = record.hasAlignmentPoint();
    rows.text("Alignment point", setText(alignment));
    rows.data("Alignment point X (px)", alignment ? QString::number(record.alignmentPoint().x()) : QStringLiteral("-"));
    rows.data("Alignment point Y (px)", alignment ? QString::number(record.alignmentPoint().y()) : QStringLiteral("-"));

    const bool synchronized = record.hasSynchronizationGroup();
    rows.text("Synchronization group",
              synchronized ? QStringLiteral("Synchronized") : QStringLiteral("Not synchronized"));
    rows.data("Synchronization points",
              synchronized ? QString::number(record.synchronizationPointCount()) : QStringLiteral("-"));
    rows.data("Synchronization inliers",
              synchronized ? QString::number(record.synchronizationInlierCount()) : QStringLiteral("-"));

    rows.text("Canvas rotation", QStringLiteral("%1 degrees").arg(record.canvasRotationDegrees()));
    const double fineRotation = record.canvasFineRotationDegrees();
    // The plus sign is added by hand because the number supplies only a minus: 0.5 gives +0.500,
    // -0.5 gives -0.500, and zero has no sign.
    rows.text("Fine rotation", QStringLiteral("%1%2 degrees")
                                   .arg(fineRotation > 0.0 ? QStringLiteral("+") : QString(), fixed(fineRotation, 3)));
    // A factor shown as a percentage: 1.0 reads 100.0000%. The last percent sign has no digit
    // after it, so arg() leaves it alone.
    rows.data("Fine scale", QStringLiteral("%1%").arg(fixed(record.canvasFineScale() * 100.0, 4)));
    rows.data("Fine translation X", QStringLiteral("%1 px").arg(fixed(record.canvasFineTranslationX(), 3)));
    rows.data("Fine translation Y", QStringLiteral("%1 px").arg(fixed(record.canvasFineTranslationY(), 3)));
    rows.text("Rotation pivot", pivotText(record.rotationPivotAnchor()));
    rows.text("Canvas mirror", mirrorText(record.isMirroredHorizontally(), record.isMirroredVertically()));

    if (record.layerKind() == QLatin1String("CAD")) {
        rows.data("Layer kind", record.layerKind());
        const QString stackName =
            layerStackEntryFor(record.gerberLayerType(), record.gerberLayerSide(), record.gerberLayerIndex()).name;
        // A name found in the layer stack is wording of the program and goes in as text. Without
        // one, the record's own slot is shown, and that is data.
        if (stackName.isEmpty())
            rows.data("Gerber layer", record.slot());
        else
            rows.text("Gerber layer", stackName);
        rows.data("Gerber type", record.gerberLayerType());
        rows.data("Gerber side", record.gerberLayerSide());
        rows.text("Visible", yesNo(record.isVisible()));
        rows.text("Locked", yesNo(record.isLocked()));
        rows.data("Color", record.color());
        // Rounded to the nearest whole percent, so 0.333 shows as 33%.
        rows.data("Opacity", QStringLiteral("%1%").arg(std::lround(record.opacity() * 100.0)));
        rows.data("Crop background", record.processingSourceLayerId());
        rows.data("Traces", QString::number(record.traces().size()));
        rows.data("Pads", QString::number(record.pads().size()));
        rows.data("Vias", QString::number(record.vias().size()));
        rows.data("Copper areas", QString::number(record.copperAreas().size()));
    }
    return rows.take();
}
