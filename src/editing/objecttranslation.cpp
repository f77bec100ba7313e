/*
 * Moves objects by fractions of a pixel while their stored geometry stays on whole pixels. One
 * helper splits offset plus displacement into an integer shift and a rest, and each translate
 * function applies that shift to all the object's points. VIAs skip the split, as they store an
 * exact centre.
 */
#include "objecttranslation.h"

#include "pointhelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The total displacement split into whole pixels (returned) and the rest (left in the offset).
QPoint takeWholePixels(QPointF &offset, const QPointF &displacement) {
    // Two moves of 0.4 from offset 0: the first shifts 0 and keeps 0.4; the second totals 0.8,
    // shifts 1 and keeps -0.2.
    const QPointF total = finiteOffsetOrZero(offset) + displacement;
    const QPoint shift = roundPointClamped(total);
    offset = total - QPointF(shift);
    return shift;
}

} // namespace

void translateTrace(CADTrace &trace, const QPointF &displacement) {
    const QPoint shift = takeWholePixels(trace.placement_offset_px, displacement);
    const QPointF exactShift(shift);
    for (QPoint &point : trace.points)
        point += shift;
    for (QPointF &point : trace.precise_points)
        point += exactShift;
    for (OutlineControl &control : trace.outline_controls)
        control.point += exactShift;
    for (QPoint &point : trace.corner_control_points)
        point += shift;
}

void translateCopperArea(CopperArea &area, const QPointF &displacement) {
    const QPoint shift = takeWholePixels(area.placement_offset_px, displacement);
    const QPointF exactShift(shift);
    for (QPoint &point : area.outline)
        point += shift;
    for (QPointF &point : area.void_points)
        point += exactShift;
}

void translatePad(CADPad &pad, const QPointF &displacement) {
    pad.rect.translate(takeWholePixels(pad.placement_offset_px, displacement));
}

void setViaCenter(CADVia &via, const QPointF &point) {
    via.precise_image_center = point;
    via.center = roundPointClamped(point);
}

QRect centredPixelRect(const QPoint &centre, const QSize &size) {
    // The sums are done in double so they cannot overflow an int. QRect's right edge is inclusive,
    // hence the -1: centre 10 and width 5 give 8 to 12.
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    const double left = std::clamp(double(centre.x()) - std::floor(size.width() / 2.0), low, high);
    const double top = std::clamp(double(centre.y()) - std::floor(size.height() / 2.0), low, high);
    const double right = std::clamp(left + size.width() - 1.0, low, high);
    const double bottom = std::clamp(top + size.height() - 1.0, low, high);
    return QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom)));
}
