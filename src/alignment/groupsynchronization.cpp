/*
 * Moves the transforms and millimetre calibration of a synchronization group between its layers,
 * with the MASTER frame as the common ground. checkLayerSynchronization rebases the transforms of
 * a group onto another member; propagateCalibrationInGroupAt maps one member's calibration into
 * the MASTER frame and back out through each member's inverse transform.
 * propagateCalibrationInGroup only turns a pointer into an index for it. Both writers first copy
 * what they need out of the list, because the first write may move the records.
 */
#include "groupsynchronization.h"

#include "boardcoordinatesystem.h"
#include "pointhelpers.h"
#include "projectimage.h"

#include <QLineF>

#include <cmath>
#include <functional>

namespace {

// Lengths and directions do not depend on where a layer lies on the board, so the translation is
// dropped before a directional calibration is carried between frames.
QTransform linearPart(const QTransform &t) {
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0.0, 0.0);
}

bool positiveFinite(double value) {
    return std::isfinite(value) && value > 0.0;
}

} // namespace

void copyLayerSynchronization(ProjectImage &target, const ProjectImage &source) {
    target.setSynchronizationGroupId(source.synchronizationGroupId());
    target.setSynchronizationReferenceLayerId(source.synchronizationReferenceLayerId());
    target.setSynchronizationTransform(source.synchronizationTransform());
    target.setSynchronizationPoints(source.synchronizationPoints());
    target.setSynchronizationPointCount(source.synchronizationPointCount());
    target.setSynchronizationInlierCount(source.synchronizationInlierCount());
    // The calibration segment stays behind, so the source's effective scale has to travel as a
    // number.
    target.setSynchronizedMillimetersPerPixel(source.millimetersPerPixel());
    target.setDirectionalCalibration(source.directionalCalibrationBase(), source.directionalCalibrationTransform());
}

bool checkLayerSynchronization(QList<ProjectImage> &layers, const ProjectImage *selected, QString *error) {
    auto fail = [error](const char *text) {
        if (error)
            *error = QString::fromLatin1(text);
        return false;
    };
    if (!selected)
        return fail("No layer was selected.");
    // Both ids are copied here because the selected layer may be a record of this very list, which
    // the loop below rewrites.
    const QString groupId = selected->synchronizationGroupId();
    const QString masterId = selected->id();
    if (groupId.isEmpty())
        return fail("The selected layer is not synchronized.");
    bool invertible = false;
    const QTransform toNewMaster = selected->synchronizationTransform().inverted(&invertible);
    if (!invertible)
        return fail("The selected layer transform is not invertible.");

    bool changed = false;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).synchronizationGroupId() != groupId)
            continue;
        ProjectImage &member = layers[i];
        // QTransform products apply the left factor first: member to old MASTER, then old MASTER
        // to the new one. If the member scales by 2 and the selected layer by 4, the member ends
        // with 0.5. The selected layer's own product is the identity, up to rounding, which is
        // what a MASTER needs.
        member.setSynchronizationTransform(member.synchronizationTransform() * toNewMaster);
        member.setSynchronizationReferenceLayerId(masterId);
        changed = true;
    }
    if (!changed)
        return fail("The synchronization group is empty.");
    if (error)
        error->clear();
    return true;
}

void propagateCalibrationInGroupAt(QList<ProjectImage> &layers, qsizetype index) {
    if (index < 0 || index >= layers.size())
        return;
    const QString groupId = layers.at(index).synchronizationGroupId();
    if (groupId.isEmpty())
        return;

    // The layer at the index wins when it is calibrated, even if an earlier member is too; the
    // search runs only while no source has been found.
    qsizetype sourceIndex = layers.at(index).isCalibrated() ? index : -1;
    for (qsizetype i = 0; sourceIndex < 0 && i < layers.size(); ++i) {
        if (layers.at(i).synchronizationGroupId() == groupId && layers.at(i).isCalibrated())
            sourceIndex = i;
    }
    if (sourceIndex < 0)
        return;
    // A value copy: the writes below detach the list.
    const ProjectImage source = layers.at(sourceIndex);

    const QTransform t = source.synchronizationTransform();
    const double millimeters = source.calibrationMillimeters();
    const QPointF a = t.map(QPointF(source.calibrationStart()));
    QPointF b = t.map(QPointF(source.calibrationEnd()));
    const bool hasControlPoint = source.hasControlPoint();
    const QPointF controlPoint = t.map(QPointF(source.controlPoint()));
    // Scale of the source in MASTER units per source pixel; multiplying the measured pixel length
    // by it gives the length in the MASTER frame.
    const double masterScale = transformScale(t);
    const double masterLength = source.calibrationPixels() * masterScale;
    const double mappedLength = QLineF(a, b).length();
    // The steps below divide by both lengths, and a zero or NaN would spread to the whole group,
    // so the group is left as it is unless all three values hold.
    if (!positiveFinite(millimeters) || !positiveFinite(masterLength) || !positiveFinite(mappedLength))
        return;

    // The segment keeps its direction in the MASTER frame and takes the length the calibration measured.
    b = a + (b - a) * (masterLength / mappedLength);
    const bool directional = source.hasDirectionalCalibration();
    // A source with 100 calibration pixels, scale 2 and 10 mm spans 200 MASTER units, which gives
    // 0.05 mm per unit. The directional base counts per source pixel, so it is divided by the same
    // scale.
    const double millimetersPerMasterUnit =
        directional ? source.directionalCalibrationBase() / masterScale : millimeters / masterLength;
    const QTransform masterDirectional = source.synchronizedDirectionalCalibration();

    // The source is rewritten along with the others, so its end point can move when its stored
    // pixel length differs from the distance between its two points.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).synchronizationGroupId() != groupId)
            continue;
        const QTransform ti = layers.at(i).synchronizationTransform();
        bool invertible = false;
        const QTransform back = ti.inverted(&invertible);
        if (!invertible)
            continue;
        const double memberScale = transformScale(ti);
        if (!positiveFinite(memberScale))
            continue;
        ProjectImage &member = layers[i];
        member.setCalibrationStart(roundPointClamped(back.map(a)));
        member.setCalibrationEnd(roundPointClamped(back.map(b)));
        // Taken from the exact length rather than measured between the rounded end points, so
        // rounding does not change the scale. A MASTER length of 200 on a member of scale 0.5
        // gives 400 pixels, and with 10 mm the line below stores 0.025 mm per pixel.
        member.setCalibrationPixels(masterLength / memberScale);
        member.setCalibrationMillimeters(millimeters);
        member.setSynchronizedMillimetersPerPixel(memberScale * millimetersPerMasterUnit);
        if (directional) {
            const QTransform li = linearPart(ti);
            // Read from left to right: a member offset goes into the MASTER frame, is corrected
            // there, and returns to member pixels. The base passed with it is the member's own
            // millimetres per pixel.
            member.setDirectionalCalibration(memberScale * millimetersPerMasterUnit,
                                             li * masterDirectional * linearPart(back));
        }
        if (hasControlPoint)
            member.setControlPoint(roundPointClamped(back.map(controlPoint)));
    }
}

void propagateCalibrationInGroup(QList<ProjectImage> &layers, const ProjectImage *layer) {
    if (!layer)
        return;
    // Found again by its place in the list, or by its id when it is a copy kept elsewhere.
    const std::less<const ProjectImage *> before;
    // std::less orders even pointers into unrelated arrays, which the plain operators do not
    // promise. The const access matters too: a detach here would move the records, and a pointer
    // into the old ones would no longer fall in the range.
    const ProjectImage *begin = std::as_const(layers).constData();
    if (!before(layer, begin) && before(layer, begin + layers.size())) {
        propagateCalibrationInGroupAt(layers, layer - begin);
        return;
    }
    // When several records carry this id, the first one in the list is used; when none does,
    // nothing changes.
    const QString id = layer->id();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id() == id) {
            propagateCalibrationInGroupAt(layers, i);
            return;
        }
    }
}

bool shouldSwapFixedReference(const ProjectImage &first, const ProjectImage &second) {
    if (!first.hasSynchronizationGroup())
        return second.hasSynchronizationGroup();
    // Two layers of different groups never swap here, and neither do two members of one group when
    // the first is its MASTER.
    return second.hasSynchronizationGroup() && first.synchronizationGroupId() == second.synchronizationGroupId() &&
           isSynchronizationMaster(second) && !isSynchronizationMaster(first);
}

bool isSynchronizationMaster(const ProjectImage &layer) {
    return layer.hasSynchronizationGroup() && layer.id() == layer.synchronizationReferenceLayerId();
}
